// trace_dumps.cpp -- the one-shot stage dumps: the stage characters' state, each written once per
// process on the first traced frame that reaches its frame switch.
#include <cstdio>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// Never reset: a later stage of the same run is not dumped again.
bool s_stageChrDumpDone = false;

// The AI bytes a chr line shows from the current offset: the command and six arguments.
constexpr int kAiBytesShown = 7;
constexpr size_t kMetaLineBytes = 160;

int32_t dumpFrame(const PortSwitchInt& sw) {
    const int32_t frame = sw.integer(1);
    return frame > 0 ? frame : 1;
}

// The first line of every dump.
const char* metaLine(char (&buf)[kMetaLineBytes], int32_t frame) {
    const int32_t difficulty = lvlGetSelectedDifficulty();
    std::snprintf(buf, sizeof buf,
                  "{\"scope\":\"meta\",\"kind\":\"stage\",\"level\":%d,\"difficulty\":%d,\"difficulty_mask\":"
                  "\"0x%08X\",\"frame\":%d}",
                  bossGetStageNum(), difficulty, 1u << ((difficulty + 4) & 31), frame);
    return buf;
}

// Whether a dump is due this frame; a due dump is marked done before it writes.
bool due(bool* done, const char* path, TraceStageDump dump, const PortSwitchInt& frameSwitch, int32_t frame) {
    if (*done || !path || !traceStageDumpOpen(dump) || frame < dumpFrame(frameSwitch)) return false;
    *done = true;
    return true;
}

void chrLine(const char* kind, int32_t slot, const ChrRecord& chr, bool withProp) {
    int32_t global = 0;
    const int32_t list = chr.ailist ? chraiGetAIListID(chr.ailist, &global) : -1;
    int32_t ai[kAiBytesShown];
    for (int i = 0; i < kAiBytesShown; ++i) ai[i] = chr.ailist ? chr.ailist[chr.aioffset + i] : -1;
    const PropRecord* prop = withProp ? chr.prop : nullptr;
    const int32_t room = prop && prop->floorTile ? prop->floorTile->room : -1;
    traceStageChrDumpWriteLine(
        "{\"scope\":\"stage\",\"kind\":\"%s\",\"slot\":%d,\"chrnum\":%d,\"hidden\":%d,\"alive\":%d,\"action\":%d,"
        "\"alert\":%d,\"sleep\":%d,\"damage\":%.4f,\"maxdamage\":%.4f,\"padpreset1\":%d,\"ai\":{\"list\":%d,"
        "\"global\":%d,\"offset\":%d,\"return\":%d,\"cmd\":%d,\"arg0\":%d,\"arg1\":%d,\"arg2\":%d,\"arg3\":%d,"
        "\"arg4\":%d,\"arg5\":%d},\"prop\":{\"present\":%d,\"room\":%d,\"x\":%.2f,\"y\":%.2f,\"z\":%.2f}}",
        kind, slot, chr.chrnum, chr.hidden ? 1 : 0, chr.maxdamage > chr.damage ? 1 : 0, chr.action, chr.alert,
        chr.sleep, chr.damage, chr.maxdamage, chr.padpreset1, list, global, chr.aioffset, chr.aireturnlist, ai[0],
        ai[1], ai[2], ai[3], ai[4], ai[5], ai[6], prop ? 1 : 0, room, prop ? prop->pos.x : 0.0f,
        prop ? prop->pos.y : 0.0f, prop ? prop->pos.z : 0.0f);
}

void stageChrDump(int32_t frame) {
    char meta[kMetaLineBytes];
    traceStageChrDumpWriteLine("%s", metaLine(meta, frame));
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        const ChrRecord& chr = g_ChrSlots[i];
        if (chr.chrnum >= 0 && chr.chrnum <= TRACE_CHRNUM_LIMIT) chrLine("chr", i, chr, true);
    }
    // Background AI records have no prop of their own.
    for (int32_t i = 0; g_ActiveChrs && i < g_ActiveChrsCount; ++i) chrLine("active_chr", i, g_ActiveChrs[i], false);
}

} // namespace

void traceStageDumpsReset() { s_stageChrDumpDone = false; }

void traceStageDumps(int32_t frame) {
    if (due(&s_stageChrDumpDone, traceStageChrDumpPath(), TraceStageDump::StageChrs, sw::HALVO_DUMP_STAGE_CHRS_FRAME,
            frame)) {
        stageChrDump(frame);
        traceStageDumpFlush(TraceStageDump::StageChrs);
    }
}
