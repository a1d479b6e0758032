// log_budget.cpp -- the registry of line budgets.
#include "platform/log/log_budget.h"

#include <cstring>

namespace {
// Constant-initialised, so budgets defined at namespace scope in any file may register in any order.
LogBudget* s_first = nullptr;
} // namespace

// Links the budget in at the head of the registry. The name is kept as a pointer, so its text must
// outlive the budget.
LogBudget::LogBudget(LogArea area, const char* name, int32_t lines)
    : area_(area), name_(name), initialLines_(lines), lines_(lines), next_(s_first) {
    s_first = this;
}

LogBudget::LogBudget(LogArea area, const char* name, int32_t lines, int32_t every, int32_t until)
    : LogBudget(area, name, lines) {
    every_ = every;
    until_ = until;
}

LogBudget::~LogBudget() {
    // Walks the links themselves, so removing the first budget needs no special case.
    for (LogBudget** at = &s_first; *at; at = &(*at)->next_)
        if (*at == this) {
            *at = next_;
            break;
        }
}

bool LogBudget::take() {
    events_++;
    // With 2 lines, every 10 and until 30, events 1, 2, 10, 20 and 30 print. Testing every_ first
    // avoids a modulo by zero.
    const bool sampled = every_ > 0 && events_ % every_ == 0 && (until_ < 0 || events_ <= until_);
    if (!left() && !sampled) {
        dropped_++;
        return false;
    }
    printed_++;
    return true;
}

bool LogBudget::left(uint64_t epoch) {
    // epochSeen_ makes the first epoch count as new even when it is 0. Dropped and event counts
    // carry on across epochs.
    if (!epochSeen_ || epoch != epoch_) {
        epochSeen_ = true;
        epoch_ = epoch;
        printed_ = 0;
    }
    return left();
}

bool LogBudget::take(uint64_t epoch) {
    left(epoch);
    return take();
}

void LogBudget::reset() {
    // Undoes any setLines as well.
    lines_ = initialLines_;
    printed_ = dropped_ = events_ = 0;
    epochSeen_ = false;
}

void logBudgetReset(LogArea area) {
    for (LogBudget* b = s_first; b; b = b->next_)
        if (b->area_ == area) b->reset();
}

void logBudgetResetAll() {
    for (LogBudget* b = s_first; b; b = b->next_) b->reset();
}

const LogBudget* logBudgetFind(const char* name) {
    // Newest budgets come first, so of two sharing a name the later registered one is found.
    for (const LogBudget* b = s_first; b; b = b->next_)
        if (std::strcmp(b->name_, name) == 0) return b;
    return nullptr;
}
