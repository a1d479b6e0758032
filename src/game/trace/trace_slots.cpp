// trace_slots.cpp -- the state trace's stage slots: the objectives, the alarm, the save folders and
// the demo playback snapshot, each formatted into a fixed buffer of its own.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/chr/chr.h"
#include "game/file/file.h"
#include "game/objective/objective.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// Limits the arrays only. With 12 objectives, count says 12 and each array has at most ten
// elements.
constexpr int32_t kObjectivesListed = 10;
constexpr int32_t kSaveFolders = 4;

// The line's slots point into these buffers rather than owning text, so a slot is good until the
// next gather overwrites it.
char s_objJson[TRACE_OBJ_JSON_BYTES];
char s_alarmJson[TRACE_ALARM_JSON_BYTES];
char s_saveJson[TRACE_SAVE_JSON_BYTES];
char s_ramromJson[TRACE_RAMROM_JSON_BYTES];

// One number array in its own buffer: "[", whole elements, "]".
class TraceArray {
public:
    // Writes two bytes at once, and close may write at cap - 2, so cap must be at least 2.
    TraceArray(char* buf, size_t cap) : buf_(buf), cap_(cap) {
        buf_[0] = '[';
        buf_[1] = '\0';
    }
    // The element's text with its separator, when it fits with the terminator; empty when it does not.
    bool format(int32_t value, char (&piece)[16]) const {
        // A length above 1 means an element already follows the bracket, so a comma is needed. The
        // longest piece, a comma and -2147483648, takes 13 bytes with its terminator.
        const int n = std::snprintf(piece, sizeof piece, len_ > 1 ? ",%d" : "%d", value);
        // The strict comparison leaves a byte for the terminator. With cap 8 and length 5, a
        // two-character piece fits and a three-character one does not.
        return n > 0 && len_ + size_t(n) < cap_;
    }
    // Does no bounds check of its own: the piece must be one that format has just accepted at the
    // current length. The extra byte copied is the terminator.
    void append(const char* piece) {
        const size_t n = std::strlen(piece);
        std::memcpy(buf_ + len_, piece, n + 1);
        len_ += n;
    }
    // A "]" that no longer fits takes the last two bytes.
    void close() {
        if (len_ + 1 < cap_) {
            buf_[len_++] = ']';
            buf_[len_] = '\0';
        } else {
            buf_[cap_ - 2] = ']';
            buf_[cap_ - 1] = '\0';
        }
    }

private:
    char* buf_;
    size_t cap_;
    // Starts past the opening bracket, so an array without elements closes as [].
    size_t len_ = 1;
};

// Builds N arrays together, element i of each from value(array, i); the first element that does not
// fit in one of them ends all of them, so they always hold the same number of elements.
template <int N, typename Value>
void buildArrays(TraceArray (&arrays)[N], int32_t count, Value value) {
    for (int32_t i = 0; i < count; ++i) {
        char pieces[N][16];
        bool fits = true;
        // format stands on the left of the &&, so it runs for each array even after one has
        // failed, and a later success cannot undo the failure.
        for (int a = 0; a < N; ++a) fits = arrays[a].format(value(a, i), pieces[a]) && fits;
        if (!fits) break;
        // Appending waits until all N pieces are known to fit; doing it in the loop above could
        // leave one array an element longer than the others.
        for (int a = 0; a < N; ++a) arrays[a].append(pieces[a]);
    }
    // Runs after an early break too, so a shortened array is still complete JSON.
    for (TraceArray& a : arrays) a.close();
}

// The text, or the empty slot when it did not fit: the line never carries half a slot.
const char* finish(TraceText& t, char* buf) {
    if (!t.ok()) t.replace("");
    return buf;
}

} // namespace

// A negative count is treated as none. The printed count is the full number, which shows a reader
// when the arrays were shortened.
const char* traceBuildObjectivesJson(char* buf, size_t cap) {
    const int32_t count = std::max(objectiveGetCount(), 0);
    // Ten numbers of full width would not fit, but typical short ones do. If one array runs out,
    // buildArrays ends all three at the same objective.
    char statuses[64], textIds[96], difficulties[64];
    TraceArray arrays[3] = {{statuses, sizeof statuses}, {textIds, sizeof textIds}, {difficulties, sizeof difficulties}};
    // The lambda's index a follows the order of the arrays above: status, text id, difficulty.
    // Changing one order means changing the other.
    buildArrays(arrays, std::min(count, kObjectivesListed), [](int a, int32_t i) -> int32_t {
        if (a == 0) return get_status_of_objective(i);
        if (a == 1) return objectiveGetTextId(i);
        return get_difficulty_for_objective(i);
    });
    TraceText t(buf, cap);
    t.put("\"obj\":{\"count\":%d,\"all_complete\":%d,\"flags\":\"0x%08X\",\"statuses\":%s,\"text_ids\":%s,"
          "\"difficulties\":%s},",
          count, objectiveIsAllComplete(), objectiveregisters1, statuses, textIds, difficulties);
    return finish(t, buf);
}

// The timer is printed as it stands, whether or not the alarm is active.
const char* traceBuildAlarmJson(char* buf, size_t cap) {
    TraceText t(buf, cap);
    t.put("\"alarm\":{\"active\":%d,\"timer\":%d},", alarmIsActive() ? 1 : 0, alarm_timer);
    return finish(t, buf);
}

const char* traceBuildSaveJson(char* buf, size_t cap) {
    int32_t level[kSaveFolders], difficulty[kSaveFolders];
    for (int32_t f = 0; f < kSaveFolders; ++f) {
        // Set before the call, so a folder for which the call writes nothing shows -1 instead of
        // an uninitialised value.
        level[f] = difficulty[f] = -1;
        // One call yields both numbers, while buildArrays asks for one at a time, so the pairs are
        // gathered first.
        fileGetHighestStageDifficultyCompletedForFolder(f, &level[f], &difficulty[f]);
    }
    // Four full-width numbers need 44 characters, 3 commas, 2 brackets and a terminator, 50 bytes
    // in all, so the two 64-byte arrays cannot be cut short.
    char valid[32], levels[64], difficulties[64];
    TraceArray arrays[3] = {{valid, sizeof valid}, {levels, sizeof levels}, {difficulties, sizeof difficulties}};
    buildArrays(arrays, kSaveFolders, [&](int a, int32_t f) -> int32_t {
        if (a == 0) return fileGetSaveForFoldernum(f) ? 1 : 0;
        return a == 1 ? level[f] : difficulty[f];
    });
    TraceText t(buf, cap);
    t.put("\"save\":{\"valid\":%s,\"level\":%s,\"difficulty\":%s,\"copy_count\":%d,\"copy_source\":%d,"
          "\"copy_target\":%d,\"copy_result\":%d,\"delete_count\":%d,\"delete_folder\":%d,\"delete_result\":%d},",
          valid, levels, difficulties, port_save_copy_count, port_save_copy_source, port_save_copy_target,
          port_save_copy_result, port_save_delete_count, port_save_delete_folder, port_save_delete_result);
    return finish(t, buf);
}

const char* traceBuildRamromJson(char* buf, size_t cap) {
    // Zeroed first, so a member the call does not set prints as 0.
    RamromTraceState s{};
    pcRamromGetTraceState(&s);
    // Passing a null pointer to %s is undefined, so a missing symbol or reason becomes an empty
    // string.
    const char* symbol = s.symbol ? s.symbol : "";
    const char* reason = s.stopReason ? s.stopReason : "";
    TraceText t(buf, cap);
    // Opens the ramrom object, which only the last put closes. The block, rng and stop members are
    // nested in it, so the four calls must stay in this order.
    t.put("\"ramrom\":{\"active\":%d,\"playback_pending\":%d,\"demo_related\":%d,\"recording\":%d,\"symbol\":\"%s\","
          "\"stage\":%d,\"difficulty\":%d,\"size_cmds\":%d,\"total_time\":%d,\"file_size\":%d,\"base_offset\":%u,"
          "\"cursor_offset\":%u,\"input_stream_offset\":%u,",
          s.active, s.playbackPending, s.demoRelated, s.recording, symbol, s.stage, s.difficulty, s.sizeCmds,
          s.totalTime, s.fileSize, s.baseOffset, s.cursorOffset, s.inputStreamOffset);
    t.put("\"block\":{\"count\":%d,\"speedframes\":%d,\"randseed\":%d,\"check\":%d},", s.blockCount,
          s.blockSpeedFrames, s.blockRandSeed, s.blockCheck);
    t.put("\"rng\":{\"call_count\":%llu,\"call_base\":%llu,\"calls_since_restore\":%llu,\"restored_seed\":"
          "\"0x%016llX\",\"seed_low\":%d},",
          (unsigned long long)s.callCount, (unsigned long long)s.callBase, (unsigned long long)s.callsSinceRestore,
          (unsigned long long)s.restoredSeed, s.seedLow);
    t.put("\"stop\":{\"reason\":\"%s\",\"event_count\":%d,\"input_stream_offset\":%u,\"random_call_count\":%llu,"
          "\"random_calls_since_restore\":%llu,\"random_seed\":\"0x%016llX\",\"abort_buttons\":%d,"
          "\"randseed_expected\":%d,\"randseed_actual\":%d,\"checksum_expected\":%d,\"checksum_actual\":%d}},",
          reason, s.stopEventCount, s.stopInputStreamOffset, (unsigned long long)s.stopRandomCallCount,
          (unsigned long long)s.stopRandomCallsSinceRestore, (unsigned long long)s.stopRandomSeed, s.abortButtons,
          s.randSeedExpected, s.randSeedActual, s.checksumExpected, s.checksumActual);
    return finish(t, buf);
}

// The objectives and alarm are built only with a player present, the save and demo slots every
// time. A slot that is not built keeps whatever the line already held, so the line should arrive
// with its slots cleared.
void traceGatherStageSlots(TraceStateLine* l) {
    // Returns a reference to the slot's pointer, which is what lets the assignments below write
    // into the line.
    auto slot = [l](TraceSlot s) -> const char*& { return l->slots[static_cast<int>(s)]; };
    if (l->playerPresent) {
        // Unlike the others, this slot also depends on its switch being present.
        if (sw::HALVO_TRACE_OBJECTIVES.present()) slot(TraceSlot::Obj) = traceBuildObjectivesJson(s_objJson, sizeof s_objJson);
        slot(TraceSlot::Alarm) = traceBuildAlarmJson(s_alarmJson, sizeof s_alarmJson);
    }
    slot(TraceSlot::Save) = traceBuildSaveJson(s_saveJson, sizeof s_saveJson);
    slot(TraceSlot::Ramrom) = traceBuildRamromJson(s_ramromJson, sizeof s_ramromJson);
}
