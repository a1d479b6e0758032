// music.cpp -- the audio boot, the three music slots (play, stop, volumes, fades) and the music trace.
#include "game/music/music.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/rom_image_format.h"
#include "game/rzip/rzip.h"
#include "game/snd/snd.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_frame.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"

// Runs the game's music: a boot step builds banks, synthesizer and players on one audio heap, and
// three slots then play, stop and fade tracks. Playing a track copies its compressed bytes from
// the ROM image, inflates them in a temporary block, moves the result to the slot's buffer and
// starts the slot's player on it. The volume sent to a player is the product of track default,
// slot volume and music bus volume, and musicFadeTick moves the slot volume step by step.
// musicSeqPlayerInit has to come first; musicReloadTracks exchanges only the track data and leaves
// banks and players in place.
SoundBank* g_musicSfxBufferPtr = nullptr;
SoundBank* g_musicInstrumentBufferPtr = nullptr;
MusicTrackTable* g_musicDataTable = nullptr;
MusicTrackSlot g_musicSlots[3];

// Gain per track number in 1/32768ths, so 26213 is about 0.8. The table changes during a run:
// slotSaveDefault writes to it and musicReset does not restore it.
int16_t g_musicDefaultTrackVolume[65] = {
    26213, 29490, 29490, 31128, 29490, 22936, 26213, 26213, 26213, 26213, 29490, 26213, 29490,
    26213, 26213, 29490, 29490, 26213, 16383, 26213, 26213, 16383, 26213, 26213, 26213, 26213,
    26213, 31128, 26213, 22936, 26213, 26213, 26213, 26213, 26213, 26213, 26213, 22936, 26213,
    13106, 26213, 29490, 29490, 22936, 29490, 26213, 26213, 26213, 26213, 26213, 26213, 26213,
    27851, 26213, 26213, 26213, 26213, 26213, 26213, 26213, 29490, 26213, 29490, 31128, -1};

namespace {

// Everything the boot allocates comes out of this one block: banks, track table, slot buffers,
// synthesizer and players. Larger buffers leave less for what is built after them.
constexpr int32_t kAudioHeapBytes = 0x8A000;
// Spare room behind each slot's sequence. slotPlay clears the buffer and copies no track data into
// this part, so zeros follow the sequence.
constexpr uint32_t kSlotTail = 256;
// Least buffer size per slot, used when the tracks are shorter or no table could be read.
constexpr uint32_t kSlotMinimum[3] = {6344, 2000, 4000};
constexpr int32_t kDeathSting = 1;
// Bounds the stop loop, so a player that never reports itself stopped cannot hang the game.
constexpr int32_t kForcedStopRuns = 8;

AudioHeap g_musicHeap;
uint16_t g_musicTrackLength[64];
uint16_t g_musicTrackCompressedLength[64];
RzWorkArea s_inflateWork;

FILE* g_musicTraceFile = nullptr;
bool g_musicTraceInitialized = false;
bool g_musicTraceSnapshotEnabled = false;
// The unmapped-track warning prints once a run.
LogBudget warned_unmapped_track{LogArea::Game, "warned_unmapped_track", 1};

void musicTraceInit() {
    if (g_musicTraceInitialized) return;
    // Set before the file is opened, so a failed open is not tried again at every event.
    g_musicTraceInitialized = true;
    const char* path = sw::HALVO_MUSIC_TRACE.text();
    if (path && *path) {
        // A trace that cannot be opened is reported (one line) and fails the run's exit code there.
        g_musicTraceFile = platformOpenTraceFile(path, false);
    }
    const char* snap = sw::HALVO_MUSIC_TRACE_SNAPSHOT.text();
    // Any text that does not start with '0' turns the snapshots on.
    g_musicTraceSnapshotEnabled = snap && *snap && snap[0] != '0';
}

void musicTraceEvent(const char* event, int32_t slot, int32_t track, int32_t previous, const MusicTrackSlot& s) {
    musicTraceInit();
    if (!g_musicTraceFile) return;
    const int32_t state = s.playerExists ? alCSPGetState(&s.seqPlayer) : -1;
    std::fprintf(g_musicTraceFile, "{\"frame\":%d,\"event\":\"%s\",\"slot\":%d,\"track\":%d,\"previous\":%d,\"state\":%d}\n",
                 g_frame_count_diag, event, slot, track, previous, state);
    // Flushed line by line so that the events before a crash are in the file.
    std::fflush(g_musicTraceFile);
}

void setEffectiveVolume(MusicTrackSlot& s) {
    if (!s.playerExists) return;
    const int32_t track = s.currentTrackNum;
    const int32_t def = (track >= 0 && track < 65) ? g_musicDefaultTrackVolume[track] : 0;
    // Dividing between the two products keeps each within 32 bits: 32767 * 65535 is just below
    // 2^31. Track default 26213 at slot volume 32767 gives 26212 before the bus volume is applied.
    const int32_t v = (def * int32_t(s.volume)) / 32768 * portAudioGetMusicBusVolumeQ15() / 32768;
    alCSPSetVol(&s.seqPlayer, int16_t(v));
}

// Stops a player at once: its own stop first, then its handler run directly, then by force.
void forceStop(SeqPlayer* seqp) {
    alCSPStop(seqp);
    // The stop request is carried out by the player's handler, which is called here directly
    // instead of waiting for the audio side to run it.
    for (int i = 0; i < kForcedStopRuns && seqp->state != AL_CSP_STOPPED; ++i) seqp->node.handler(&seqp->node);
    if (seqp->state == AL_CSP_STOPPED) return;
    // Pending events are dropped first, since a leftover one could act on a player now marked as
    // stopped. The next event becomes a plain tick one frame ahead, so the player starts from a
    // known state.
    alEvtqFlush(&seqp->evtq);
    seqp->state = AL_CSP_STOPPED;
    seqp->nextDelta = seqp->frameTime > 0 ? seqp->frameTime : AL_CSP_FRAME_TIME;
    seqp->nextEvent.type = AL_SEQP_TICK_EVT;
}

void slotStop(int n) {
    MusicTrackSlot& s = g_musicSlots[n - 1];
    musicTraceEvent("stop", n, s.currentTrackNum, s.currentTrackNum, s);
    // A fade left running would go on changing the volume of whatever plays in the slot next.
    s.fade = 0;
    if (s.playerExists && s.seqPlayer.state != AL_CSP_STOPPED) forceStop(&s.seqPlayer);
    // Track number 0 marks the slot as empty. The slot's volume is kept for the next track.
    s.currentTrackNum = 0;
}

// Rounds up to a multiple of 16: 17 gives 32, and 32 stays 32.
uint32_t roundUp16(uint32_t v) { return (v + 15) & ~15u; }

int32_t tableCount() {
    if (!g_musicDataTable) return 0;
    return std::min<int32_t>(g_musicDataTable->count, MUSIC_MAX_TRACKS);
}

// A track has data when its compressed bytes lie inside the image.
bool trackHasData(int32_t track) {
    const MusicTrackEntry& e = g_musicDataTable->entries[track];
    // The length is compared with what remains behind the address, so a large address cannot wrap
    // the sum around.
    return e.compressedLength != 0 && e.address <= g_romSize && e.compressedLength <= g_romSize - e.address;
}

void slotPlay(int n, int32_t track) {
    MusicTrackSlot& s = g_musicSlots[n - 1];
    const bool ready = g_musicDataTable && s.seqData && s.seqDataCapacity != 0;
    // Slots 2 and 3 ignore the request without a buffer or table. Slot 1 goes on, so that the old
    // track still stops and the new number is recorded.
    if (n != 1 && !ready) return;
    if (s.currentTrackNum != 0) slotStop(n);
    musicTraceEvent("play", n, track, s.currentTrackNum, s);
    s.currentTrackNum = track;
    // slotFadeIn can start a player in a slot numbered 0, which the stop above passes over. The
    // player must be at rest before its buffer is refilled.
    if (s.playerExists && s.seqPlayer.state != AL_CSP_STOPPED) forceStop(&s.seqPlayer);
    if (!ready) return;
    if (track < 0 || track >= tableCount()) {
        std::fprintf(stderr, "[MUSIC] track %d is outside the track table (0-%d); slot %d stays silent\n", track,
                     tableCount() - 1, n);
        s.currentTrackNum = 0;
        return;
    }
    if (!trackHasData(track)) {
        if (n == 1 && warned_unmapped_track.take()) {
            std::fprintf(stderr,
                         "[MUSIC] track %d has no mapped ROM address (< ROM_MUSIC_START_OFFSET); substituting the "
                         "death sting. If this is a mission-end/complete track its data did not map.\n",
                         track);
        }
        // Every slot falls back to the sting, though only slot 1 warns. The check ends the
        // recursion after one step when the sting itself has no data.
        if (track != kDeathSting) slotPlay(n, kDeathSting);
        return;
    }
    const MusicTrackEntry& e = g_musicDataTable->entries[track];
    const uint32_t need = roundUp16(e.length) + 64;
    const uint32_t raised = roundUp16(e.compressedLength);
    // Room for the padded output, the slot's capacity or the compressed input, whichever is
    // largest, plus the tail.
    const uint32_t size = std::max({need, s.seqDataCapacity, raised}) + kSlotTail;
    auto* work = static_cast<uint8_t*>(std::calloc(1, size));
    if (!work) return;
    // The compressed bytes sit behind the room the output needs, so decoding in place never overtakes them.
    const uint32_t at = need >= raised ? need - raised : size - raised;
    romCopy(work + at, uint32_t(e.address), e.compressedLength);
    const uint32_t inflated = decompressdata(work + at, e.compressedLength, work, size, &s_inflateWork);
    if (inflated == 0) {
        std::fprintf(stderr, "[MUSIC] track %d does not inflate (error %u); slot %d stays silent\n", track,
                     rz_last_error, n);
        std::free(work);
        return;
    }
    // Clears the previous track, so none of its bytes remain behind a shorter one.
    std::memset(s.seqData, 0, s.seqDataCapacity);
    const uint32_t usable = s.seqDataCapacity > kSlotTail ? s.seqDataCapacity - kSlotTail : s.seqDataCapacity;
    // The smallest of the table's length, the buffer without its tail and what was really
    // inflated. A capacity of 6600 leaves 6344 usable bytes.
    const uint32_t copied = std::min<uint32_t>({e.length, usable, inflated});
    std::memcpy(s.seqData, work, copied);
    // The sequence reads from the slot's buffer while it plays, so that buffer must stay in place;
    // the work block is no longer needed.
    native_alCSeqNewBounded(&s.seq, s.seqData, copied);
    alCSPSetSeq(&s.seqPlayer, &s.seq);
    // Set before the start, so the track does not begin at the level of the one before it.
    setEffectiveVolume(s);
    alCSPPlay(&s.seqPlayer);
    std::free(work);
}

void slotApplyVolume(int n, uint16_t volume) {
    MusicTrackSlot& s = g_musicSlots[n - 1];
    // Kept even when there is no player, so the level holds for the next track.
    s.volume = volume;
    setEffectiveVolume(s);
}

void slotSaveDefault(int n) {
    const MusicTrackSlot& s = g_musicSlots[n - 1];
    // Sends nothing to the player; the new default counts from the next volume change, fade step
    // or play.
    if (s.currentTrackNum >= 0 && s.currentTrackNum < 65) g_musicDefaultTrackVolume[s.currentTrackNum] = int16_t(s.volume);
}

void slotFadeOut(int n, float seconds) {
    MusicTrackSlot& s = g_musicSlots[n - 1];
    // fade is -1 while fading out, 1 while fading in and 0 at rest. A repeated call must not
    // restart the count or save a volume that is already half faded.
    if (s.fade == -1) return;
    s.fade = -1;
    // Saved so that a later fade-in with target 0xFFFF can return to it.
    s.preFadeSavedVolume = s.volume;
    s.fadeToVolume = 0;
    // Counts 60 steps a second, so 1.5 seconds is 90 calls of musicFadeTick; the real time depends
    // on that being called 60 times a second.
    s.fadeRemainingFrames = int32_t(seconds * 60.0f);
}

void slotFadeIn(int n, float seconds, uint16_t target) {
    MusicTrackSlot& s = g_musicSlots[n - 1];
    if (s.fade == 1) return;
    // A finished fade-out has stopped the player, so it must run again before the volume rises.
    if (s.playerExists) alCSPPlay(&s.seqPlayer);
    s.fade = 1;
    // 0xFFFF is a marker for the saved volume and cannot be asked for as a level. It must be
    // resolved before the next line clears that volume.
    s.fadeToVolume = target == 0xFFFF ? s.preFadeSavedVolume : target;
    s.preFadeSavedVolume = 0;
    s.fadeRemainingFrames = int32_t(seconds * 60.0f);
}

void slotFadeStep(MusicTrackSlot& s) {
    if (s.fade == 0) return;
    const int32_t frames = s.fadeRemainingFrames;
    // The step is worked out anew from what is left, so cutting it to an integer never adds up.
    // From 100 to 0 in 3 frames the volume goes 67, 34, 0, and the last step lands exactly on the
    // target.
    const float step = frames != 0 ? float(int32_t(s.fadeToVolume) - int32_t(s.volume)) / float(frames)
                                   : float(int32_t(s.fadeToVolume) - int32_t(s.volume));
    // A fade of 0 frames ends at once with the volume unchanged.
    if (frames > 0) s.volume = uint16_t(int32_t(s.volume) + int32_t(step));
    setEffectiveVolume(s);
    s.fadeRemainingFrames = frames - 1;
    if (s.fadeRemainingFrames <= 0) {
        // Silence stops the player but leaves the track number, so a later fade-in picks the same
        // track up again.
        if (s.volume == 0 && s.playerExists) alCSPStop(&s.seqPlayer);
        s.fadeRemainingFrames = 0;
        s.fade = 0;
    }
}

int countVoices(const SeqPlayer& p) {
    int n = 0;
    // The limit ends the count if the list ever runs in a circle; the queue count below has one
    // for the same reason.
    for (const SeqVoiceState* v = p.vAllocHead; v && n < 1024; v = v->next) ++n;
    return n;
}

int countQueued(const SeqPlayer& p) {
    int n = 0;
    for (const ALLink* l = p.evtq.pendingList.next; l && n < 4096; l = l->next) ++n;
    return n;
}

// Reads the table's header and entries from the image into the run-time table.
bool loadTrackTable() {
    const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::MusicTracks);
    uint8_t header[4] = {};
    // The first four bytes come alone because the count in them decides how much to read next.
    // Numbers in the image are big-endian.
    if (!romCopy(header, region.start, 4)) return false;
    const uint32_t count = uint32_t(header[0]) << 8 | header[1];
    auto* table = static_cast<MusicTrackTable*>(alHeapAlloc(&g_musicHeap, 1, sizeof(MusicTrackTable)));
    if (!table) return false;
    table->header2 = uint16_t(uint32_t(header[2]) << 8 | header[3]);
    // The read runs count x 8 + 19 bytes cut to a multiple of 16, inside the region.
    const uint32_t readLen = std::min<uint32_t>((count * 8 + 19) & ~15u, region.length);
    // Entries that really fit behind the 4-byte header: 63 tracks give a read of 512 bytes, and
    // (512 - 4) / 8 is 63.
    const uint32_t fits = readLen >= 4 ? (readLen - 4) / 8 : 0;
    const uint32_t kept = std::min<uint32_t>({count, fits, uint32_t(MUSIC_TABLE_MAX_ENTRIES)});
    if (kept < count)
        std::fprintf(stderr, "[MUSIC] track table lists %u tracks; %u fit its region\n", count, kept);
    auto* raw = static_cast<uint8_t*>(std::calloc(1, readLen + 16));
    if (!raw) return false;
    if (readLen) romCopy(raw, region.start, readLen);
    // Holds the number of entries filled in, not the number the image claims, so later loops never
    // reach an unread one.
    table->count = uint16_t(kept);
    for (uint32_t i = 0; i < kept; ++i) {
        const uint8_t* p = raw + 4 + 8 * i;
        table->entries[i].address = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        table->entries[i].length = uint16_t(p[4] << 8 | p[5]);
        table->entries[i].compressedLength = uint16_t(p[6] << 8 | p[7]);
    }
    std::free(raw);
    // Addresses in the table count from the start of the region; from here on they are places in
    // the image.
    musicSeqFileNew(table, region.start);
    // Published only once complete; any failure before this leaves the pointer null, and slotPlay
    // then treats the slots as not ready.
    g_musicDataTable = table;
    return true;
}

// Reads the track table and gives each slot a buffer for the longest of the first tracks.
void loadTracks() {
    g_musicDataTable = nullptr;
    std::memset(g_musicTrackLength, 0, sizeof g_musicTrackLength);
    std::memset(g_musicTrackCompressedLength, 0, sizeof g_musicTrackCompressedLength);
    uint32_t longest = 0;
    if (loadTrackTable()) {
        for (int i = 0; i < MUSIC_MAX_TRACKS && i < g_musicDataTable->count; ++i) {
            const MusicTrackEntry& e = g_musicDataTable->entries[i];
            // Lengths are rounded up to even, and the longest decides the size of every slot's
            // buffer.
            g_musicTrackLength[i] = uint16_t(e.length + (e.length & 1));
            g_musicTrackCompressedLength[i] = uint16_t(e.compressedLength + (e.compressedLength & 1));
            longest = std::max<uint32_t>(longest, g_musicTrackLength[i]);
        }
    }
    for (int n = 0; n < 3; ++n) {
        MusicTrackSlot& s = g_musicSlots[n];
        // With a longest track of 5000, slot 1 gets 6344 + 256 = 6600 bytes and slots 2 and 3 get
        // 5256 each.
        s.seqDataCapacity = std::max(longest, kSlotMinimum[n]) + kSlotTail;
        s.seqData = static_cast<uint8_t*>(alHeapAlloc(&g_musicHeap, 1, int32_t(s.seqDataCapacity)));
        // Capacity 0 marks a slot without a buffer, which slotPlay checks for.
        if (!s.seqData) s.seqDataCapacity = 0;
    }
}

SoundBank* loadBank(romfmt::RomRegion bankRegion, romfmt::RomRegion waveRegion, const char* what) {
    const romfmt::RomRegionRow& bank = romfmt::romRegion(bankRegion);
    const romfmt::RomRegionRow& waves = romfmt::romRegion(waveRegion);
    // The bank is taken to run up to the start of its wave data, so the wave region must follow
    // the bank region in the image.
    const uint32_t size = waves.start - bank.start;
    auto* file = static_cast<uint8_t*>(alHeapAlloc(&g_musicHeap, 1, int32_t(size)));
    if (!file || !romCopy(file, bank.start, size)) {
        std::fprintf(stderr, "[MUSIC] the %s bank could not be read\n", what);
        return nullptr;
    }
    // The size has to be known before alBnkfNew goes through the bank.
    portSetBankCtlSize(int32_t(size));
    // Only the bank itself is copied to the heap; the wave data is given by its place in the
    // image.
    SoundBank* b = alBnkfNew(file, waves.start) ? native_alBnkfBank(file, 0) : nullptr;
    if (!b) std::fprintf(stderr, "[MUSIC] the %s bank could not be built; its sounds stay silent\n", what);
    return b;
}

} // namespace

void musicSeqFileNew(MusicTrackTable* table, uint64_t base) {
    if (!table) return;
    // Adds the base to each address in place, so it must run exactly once for each table that is
    // read.
    for (int i = 0; i < table->count; ++i) table->entries[i].address += base;
}

void musicReset() {
    g_musicSfxBufferPtr = nullptr;
    g_musicInstrumentBufferPtr = nullptr;
    g_musicDataTable = nullptr;
    // Forgets the players and buffers without freeing them; they lie in the audio heap, which the
    // next boot starts over.
    for (MusicTrackSlot& s : g_musicSlots) s = MusicTrackSlot{};
    platformCloseTraceFile(g_musicTraceFile);
    // Lets the next event read the trace switches again and reopen the file.
    g_musicTraceInitialized = false;
    g_musicTraceSnapshotEnabled = false;
}

int32_t musicSeqPlayerInit() {
    // One heap for the run: a second boot starts it over instead of leaving the first one behind. Setting
    // the heap up again releases what the first boot took from it, the synthesizer included, so that
    // one is forgotten first and rebuilt below.
    static uint8_t* heapBase = nullptr;
    if (heapBase) {
        alClose(nullptr);
        std::memset(heapBase, 0, kAudioHeapBytes);
    }
    else heapBase = static_cast<uint8_t*>(std::calloc(1, kAudioHeapBytes));
    if (!heapBase) {
        std::fprintf(stderr, "[MUSIC] the audio heap could not be allocated\n");
        // Nothing has been set up at this point, so the slots have no players and play requests
        // stay silent.
        return 0;
    }
    alHeapInit(&g_musicHeap, heapBase, kAudioHeapBytes);
    // A bank that fails to load is only reported; the boot goes on and the rest still works.
    g_musicSfxBufferPtr = loadBank(romfmt::RomRegion::SfxBank, romfmt::RomRegion::SfxWaveData, "sound-effect");
    g_musicInstrumentBufferPtr =
        loadBank(romfmt::RomRegion::InstrumentBank, romfmt::RomRegion::InstrumentWaveData, "instrument");

    for (MusicTrackSlot& s : g_musicSlots) {
        s = MusicTrackSlot{};
        // Full slot volume, which leaves the track defaults and the bus volume to set the level.
        s.volume = 0x7FFF;
    }
    loadTracks();

    // Static, so that its address remains valid after the boot returns.
    static SynthConfig config;
    config = SynthConfig{0, 24, 128, 0, nullptr, &g_musicHeap, 0, 6, nullptr};
    // The synthesizer must exist before the players below, which attach themselves to it.
    amCreateAudioManager(&config);

    const SeqPlayerConfig pc{16, 64, 16, 0, &g_musicHeap, nullptr, nullptr, nullptr};
    for (MusicTrackSlot& s : g_musicSlots) {
        alCSPNew(&s.seqPlayer, &pc);
        alSeqpSetBank(&s.seqPlayer, g_musicInstrumentBufferPtr);
        // Opens the slot to the volume, fade and stop code, so it is set only after the player has
        // been created.
        s.playerExists = true;
    }
    const SoundPlayerConfig sc{64, 64, 8, &g_musicHeap};
    const int32_t delta = sndNewPlayerInit(&sc);
    // Started last, so the audio thread never meets a player that is only half built.
    amStartAudioThread();
    return delta;
}

void musicReloadTracks() {
    // Before the first boot there is no heap and nothing to exchange.
    if (!g_musicHeap.base) return;
    for (int n = 1; n <= 3; ++n) {
        MusicTrackSlot& s = g_musicSlots[n - 1];
        if (s.currentTrackNum != 0) slotStop(n);
        // The player must be at rest before its buffer is freed. This also catches one running in
        // a slot numbered 0.
        if (s.playerExists && s.seqPlayer.state != AL_CSP_STOPPED) forceStop(&s.seqPlayer);
        s.fade = 0;
        // The old sequence still points into the buffer that is about to go.
        s.seq = CompressedSeq{};
        alHeapFree(&g_musicHeap, s.seqData);
        s.seqData = nullptr;
        s.seqDataCapacity = 0;
    }
    // loadTracks clears the table pointer first of all, so the freed table is not used again.
    alHeapFree(&g_musicHeap, g_musicDataTable);
    loadTracks();
}

void musicTrack1Play(int32_t track) { slotPlay(1, track); }
void musicTrack2Play(int32_t track) { slotPlay(2, track); }
void musicTrack3Play(int32_t track) { slotPlay(3, track); }
void musicTrack1Stop() { slotStop(1); }
void musicTrack2Stop() { slotStop(2); }
void musicTrack3Stop() { slotStop(3); }
uint16_t musicTrack1GetVolume() { return g_musicSlots[0].volume; }
uint16_t musicTrack2GetVolume() { return g_musicSlots[1].volume; }
uint16_t musicTrack3GetVolume() { return g_musicSlots[2].volume; }
void musicTrack1ApplySeqpVol(uint16_t volume) { slotApplyVolume(1, volume); }
void musicTrack2ApplySeqpVol(uint16_t volume) { slotApplyVolume(2, volume); }
void musicTrack3ApplySeqpVol(uint16_t volume) { slotApplyVolume(3, volume); }
void musicTrack1SaveCurrentVolumeAsTrackDefault() { slotSaveDefault(1); }
void musicTrack2SaveCurrentVolumeAsTrackDefault() { slotSaveDefault(2); }
void musicTrack3SaveCurrentVolumeAsTrackDefault() { slotSaveDefault(3); }
void musicTrack1FadeOut(float seconds) { slotFadeOut(1, seconds); }
void musicTrack2FadeOut(float seconds) { slotFadeOut(2, seconds); }
void musicTrack3FadeOut(float seconds) { slotFadeOut(3, seconds); }
void musicTrack1FadeIn(float seconds, uint16_t target) { slotFadeIn(1, seconds, target); }
void musicTrack2FadeIn(float seconds, uint16_t target) { slotFadeIn(2, seconds, target); }
void musicTrack3FadeIn(float seconds, uint16_t target) { slotFadeIn(3, seconds, target); }

void musicFadeTick() {
    // Moves every running fade on by one step; slots at rest return at once.
    for (MusicTrackSlot& s : g_musicSlots) slotFadeStep(s);
}

void portMusicTraceSnapshotSlot(int32_t slot, int32_t track, uint16_t volume, int32_t fade, int32_t fadeRemaining,
                                const SeqPlayer* seqp) {
    // Does not open the trace itself, so a caller has to have run musicTraceInit before.
    if (!g_musicTraceFile) return;
    // Without a player or a sequence the fields that come from it are written as -1, or 0 for
    // counts and track bits, so each line keeps the same shape.
    const CompressedSeq* seq = seqp ? seqp->target : nullptr;
    std::fprintf(g_musicTraceFile,
                 "{\"frame\":%d,\"event\":\"snapshot\",\"slot\":%d,\"track\":%d,\"state\":%d,\"volume\":%u,"
                 "\"seqp_volume\":%d,\"fade\":%d,\"fade_remaining\":%d,\"cur_time\":%d,\"next_delta\":%d,\"uspt\":%d,"
                 "\"frame_time\":%d,\"next_event_type\":%d,\"seq_ticks\":%d,\"seq_last_delta_ticks\":%d,"
                 "\"seq_delta_flag\":%d,\"seq_valid_tracks\":%u,\"active_voices\":%d,\"queued_events\":%d}\n",
                 g_frame_count_diag, slot, track, seqp ? seqp->state : -1, unsigned(volume), seqp ? seqp->vol : -1,
                 fade, fadeRemaining, seqp ? seqp->curTime : -1, seqp ? seqp->nextDelta : -1, seqp ? seqp->uspt : -1,
                 seqp ? seqp->frameTime : -1, seqp ? seqp->nextEvent.type : -1, seq ? int32_t(seq->lastTicks) : -1,
                 seq ? int32_t(seq->lastDeltaTicks) : -1, seq ? seq->deltaFlag : -1, seq ? seq->validTracks : 0u,
                 seqp ? countVoices(*seqp) : 0, seqp ? countQueued(*seqp) : 0);
}

void musicPortTraceSnapshotTick() {
    musicTraceInit();
    if (!g_musicTraceFile || !g_musicTraceSnapshotEnabled) return;
    for (int n = 0; n < 3; ++n) {
        const MusicTrackSlot& s = g_musicSlots[n];
        // Slots are numbered from 1 in the trace, the same as in the play and stop events.
        portMusicTraceSnapshotSlot(n + 1, s.currentTrackNum, s.volume, s.fade, s.fadeRemainingFrames,
                                   s.playerExists ? &s.seqPlayer : nullptr);
    }
    // One flush for all three slots, because snapshots come far more often than events.
    std::fflush(g_musicTraceFile);
}
