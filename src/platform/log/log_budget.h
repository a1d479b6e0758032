// log_budget.h -- "one line, then a counter": a named limit on how many times a log line prints.
// Each budget registers itself, so one call restarts every budget of an area (its reset) or all of
// them (tests), and what a budget dropped stays countable.
#pragma once
#include <cstdint>

// The area a budget belongs to: an area's reset restarts its own budgets only.
enum class LogArea : uint8_t { Platform, Renderer, Game, Engine, Launcher };

class LogBudget {
public:
    // `lines` lines print; later ones are dropped and counted. A negative count prints without limit.
    LogBudget(LogArea area, const char* name, int32_t lines);
    // The sampled form, "the first lines, then every every-th": every take counts an event; the
    // first `lines` events print, then each event whose number (from 1) is a multiple of `every`, up
    // to event `until` (no end when negative).
    LogBudget(LogArea area, const char* name, int32_t lines, int32_t every, int32_t until = -1);
    ~LogBudget();
    LogBudget(const LogBudget&) = delete;
    LogBudget& operator=(const LogBudget&) = delete;

    // True when the line may print (and spends it); false when the budget is spent (counted dropped).
    bool take();
    // The same, for a budget that restarts whenever `epoch` differs from the one it last saw (a frame
    // number, a stage, the switch registry's generation).
    bool take(uint64_t epoch);
    // True while a line is left, spending nothing.
    bool left() const { return lines_ < 0 || printed_ < lines_; }
    // The same, restarting first when `epoch` differs from the one it last saw (as take(epoch)).
    bool left(uint64_t epoch);

    // Every line left again and nothing dropped (the area's reset).
    void reset();
    // Every line left again; what was dropped stays counted (budgets that restart at a frame or stage).
    void restart() { printed_ = 0; }
    // A budget whose size a switch gives: the size from now on (what was printed still counts).
    void setLines(int32_t lines) { lines_ = lines; }

    const char* name() const { return name_; }
    LogArea area() const { return area_; }
    int32_t printed() const { return printed_; }
    int32_t dropped() const { return dropped_; }
    // Events taken so far, printed or dropped (the number a sampled line shows).
    int32_t events() const { return events_; }

private:
    friend void logBudgetReset(LogArea area);
    friend void logBudgetResetAll();
    friend const LogBudget* logBudgetFind(const char* name);

    LogArea area_;
    const char* name_;
    int32_t initialLines_, lines_;
    int32_t every_ = 0, until_ = -1;
    int32_t printed_ = 0, dropped_ = 0, events_ = 0;
    uint64_t epoch_ = 0;
    bool epochSeen_ = false;
    LogBudget* next_ = nullptr;
};

// Restarts every budget of an area at its first size (the area's reset calls it).
void logBudgetReset(LogArea area);
// Restarts every budget (tests).
void logBudgetResetAll();
// The budget of that name, or null when none has registered yet.
const LogBudget* logBudgetFind(const char* name);

// "Once per key": a line told once for each key (a model, an opcode), remembering the first N keys.
// A new key past those is told every time or never, as the owner chooses. The owner's reset calls
// forget().
template <int N>
class LogOncePerKey {
public:
    enum class WhenFull : uint8_t { TellAlways, TellNever };
    explicit constexpr LogOncePerKey(WhenFull whenFull) : whenFull_(whenFull) {}

    // True when the line for this key is to be told.
    bool first(uintptr_t key) {
        for (int i = 0; i < count_; ++i)
            if (keys_[i] == key) return false;
        if (count_ == N) return whenFull_ == WhenFull::TellAlways;
        keys_[count_++] = key;
        return true;
    }
    bool first(const void* key) { return first(reinterpret_cast<uintptr_t>(key)); }
    void forget() { count_ = 0; }

private:
    uintptr_t keys_[N] = {};
    int count_ = 0;
    WhenFull whenFull_;
};
