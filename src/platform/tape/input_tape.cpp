// input_tape.cpp -- input tapes: the file format, the in-memory recorder written once at exit, the
// reader, and the record and playback hooks of the controller layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/input_tape_format.h"
#include "formats/little_endian.h"
#include "platform/config/config.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/simhash/simhash.h"
#include "platform/tape/tape.h"

namespace {

namespace le = littleendian;

// Both paths are kept as plain pointers, not copies, so the strings must live as long as the
// session uses them. Setting one only makes a request: nothing opens until inputTapeInstallHooks
// acts on it.
const char* s_recordPath = nullptr;
const char* s_playPath = nullptr;
int32_t s_sessionLevel = -1;
int32_t s_sessionDifficulty = 0;
// Non-null while a recording is under way. flushRecording takes it away before writing, so of the
// run-end callback and the exit handler only the first to arrive writes the file.
InputTapeWriter* s_writer = nullptr;
// Stays set after a failed open or append, so inputTapeInstallHooks does not try again at each
// call.
bool s_writerFailed = false;
bool s_exitHandlerRegistered = false;
InputTape* s_tape = nullptr;
bool s_tapeFailed = false;
// Index of the next record to play, which is also the number of records already consumed.
uint32_t s_playCursor = 0;
// Set by the first played tick, which fixes the two bases below. From then on only distances from
// those bases are compared.
bool s_alignInit = false;
uint32_t s_baseTick = 0;
uint32_t s_baseGlobal = 0;
// Stays set after the first timing mismatch: it limits the warning to one line and turns the final
// exit code from 0 into 4.
bool s_diverged = false;
bool s_finished = false;
// A copy of the controller layer's hooks. Each may be null and is tested before it is called.
InputTapeControllerHooks s_controller = {};

// Records read from the file at a time.
constexpr size_t kReadChunkRecords = 4096;

// Unsigned, so the difference of two readings stays right when the timer wraps.
uint32_t liveTimer() { return static_cast<uint32_t>(platformGameGlobalTimer()); }

// std::exit runs the atexit handlers, so a recording still open is written on this way out too.
void endProcess(int code) { std::exit(platformRunExitCode(code)); }

// Guards the opening of a writer. The channel count is the stride of the writer's sample array and
// sizes each record in the file, so it has to be in range before anything is stored.
bool headerAcceptable(const InputTapeHeader& h) {
    return std::memcmp(h.magic, tapefmt::kMagic, sizeof h.magic) == 0 && h.channels >= tapefmt::kMinChannels &&
           h.channels <= tapefmt::kMaxChannels;
}

// The result is cut at 255 characters.
std::string format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string systemReason(const char* what, int errnum) { return format("%s: %s", what, std::strerror(errnum)); }

// Verbs that complete "cannot <verb> <temporary path>: <reason>" in inputTapeWriterClose.
const char* stageName(AtomicFileStage stage) {
    switch (stage) {
    case AtomicFileStage::Open: return "create";
    case AtomicFileStage::Write: return "write";
    case AtomicFileStage::Flush: return "flush";
    case AtomicFileStage::Close: return "close";
    case AtomicFileStage::Replace: return "rename over the tape";
    case AtomicFileStage::Target: return "replace";
    default: return "write";
    }
}

// The tick count is a separate argument because the writer's header keeps 0 there; the real number
// is known only when the recording closes.
void encodeHeader(uint8_t* p, const InputTapeHeader& h, uint32_t tickCount) {
    std::memcpy(p + tapefmt::kMagicAt, h.magic, sizeof h.magic);
    le::write32(p + tapefmt::kVersionAt, h.version);
    le::write32(p + tapefmt::kStageAt, h.stage);
    le::write32(p + tapefmt::kDifficultyAt, h.difficulty);
    le::write64(p + tapefmt::kSeedAt, h.seed);
    le::write32(p + tapefmt::kTimerRateAt, h.timerRate);
    le::write32(p + tapefmt::kReservedAt, h.reserved);
    le::write32(p + tapefmt::kChannelsAt, h.channels);
    le::write32(p + tapefmt::kControllersAt, h.controllers);
    le::write32(p + tapefmt::kTickCountAt, tickCount);
}

// Only unpacks the fields and judges none of them. inputTapeRead must check the counts before it
// uses them as sizes.
InputTapeHeader decodeHeader(const uint8_t* p) {
    InputTapeHeader h{};
    std::memcpy(h.magic, p + tapefmt::kMagicAt, sizeof h.magic);
    h.version = le::read32(p + tapefmt::kVersionAt);
    h.stage = le::read32(p + tapefmt::kStageAt);
    h.difficulty = le::read32(p + tapefmt::kDifficultyAt);
    h.seed = le::read64(p + tapefmt::kSeedAt);
    h.timerRate = le::read32(p + tapefmt::kTimerRateAt);
    h.reserved = le::read32(p + tapefmt::kReservedAt);
    h.channels = le::read32(p + tapefmt::kChannelsAt);
    h.controllers = le::read32(p + tapefmt::kControllersAt);
    h.tickCount = le::read32(p + tapefmt::kTickCountAt);
    return h;
}

// A channel is four bytes: buttons in little-endian order, then the two stick axes as single
// bytes. Buttons 0x1234 with stick (-1, 5) become 34 12 FF 05.
void encodeRecord(uint8_t* p, uint32_t timer, const InputTapeChannel* ch, uint32_t channels) {
    le::write32(p + tapefmt::kTimerAt, timer);
    for (uint32_t c = 0; c < channels; ++c) {
        uint8_t* q = p + tapefmt::channelAt(c);
        le::write16(q, ch[c].buttons);
        q[2] = static_cast<uint8_t>(ch[c].stickX);
        q[3] = static_cast<uint8_t>(ch[c].stickY);
    }
}

// The int8_t casts bring back the sign of the stick axes: byte 0xFF is read as -1, not 255.
void decodeRecord(const uint8_t* p, uint32_t* timer, InputTapeChannel* ch, uint32_t channels) {
    *timer = le::read32(p + tapefmt::kTimerAt);
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* q = p + tapefmt::channelAt(c);
        ch[c] = InputTapeChannel{le::read16(q), static_cast<int8_t>(q[2]), static_cast<int8_t>(q[3])};
    }
}

// Reads exactly n bytes; false on an error or an early end.
bool readExactly(int fd, uint8_t* out, size_t n) {
    // read() may deliver less than was asked, so the loop goes on from where it stopped. A call
    // interrupted by a signal is repeated; a return of 0 is the end of the file and fails. After a
    // failure the buffer may be partly filled.
    while (n > 0) {
        const ssize_t got = read(fd, out, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Every block here comes from the malloc family, so free() matches. Arrays never allocated are
// still null, which free() ignores, so a writer that is only half built can be passed in.
void freeWriter(InputTapeWriter* w) {
    if (!w) return;
    std::free(w->path);
    std::free(w->timers);
    std::free(w->channels);
    std::free(w);
}

// The header of the recording this run makes.
InputTapeHeader recordingHeader() {
    InputTapeHeader h{};
    std::memcpy(h.magic, tapefmt::kMagic, sizeof h.magic);
    h.version = tapefmt::kVersion;
    // With no level set, -1 is stored as 4294967295.
    h.stage = static_cast<uint32_t>(s_sessionLevel);
    h.difficulty = static_cast<uint32_t>(s_sessionDifficulty);
    h.seed = tapefmt::kSeed;
    h.timerRate = tapefmt::kTimerRate;
    h.reserved = 0;
    // All channels are recorded however many controllers are connected, which keeps the header in
    // step with the fixed-width array tapeRecordFunc appends.
    h.channels = tapefmt::kMaxChannels;
    // A missing hook, or a count of zero or less, is recorded as one controller.
    const int8_t controllers = static_cast<int8_t>(s_controller.controllerCount ? s_controller.controllerCount() : 0);
    h.controllers = controllers <= 0 ? 1u : static_cast<uint32_t>(controllers);
    h.tickCount = 0;
    return h;
}

// Detaches and writes the recording; false when it could not be written (the lines are printed).
bool flushRecording() {
    // Taken out of s_writer first because inputTapeWriterClose frees the writer whether or not the
    // write succeeds. A second call finds null and reports success without touching the file.
    InputTapeWriter* w = s_writer;
    s_writer = nullptr;
    if (!w) return true;
    std::string why;
    const bool ok = inputTapeWriterClose(w, &why) == 0;
    const char* path = s_recordPath ? s_recordPath : "(null)";
    if (ok) {
        std::fprintf(stderr, "[INPUT-TAPE] recording flushed to %s\n", path);
    } else {
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: failed to flush recording to %s\n", path);
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: %s\n", why.c_str());
        platformOutputFailed(nullptr, path, why.c_str());
    }
    return ok;
}

// Input the game took beside the pads (look, reload, ...) is not on the tape: a replay would end
// elsewhere, so the recording run says what is missing and fails.
void reportInputBesidePads() {
    const uint32_t used = inputBesidePadsUsed();
    if (!used) return;
    static const struct {
        uint32_t bit;
        const char* name;
    } kKinds[] = {{INPUT_BESIDE_PADS_LOOK, "look"},
                  {INPUT_BESIDE_PADS_RELOAD, "reload"},
                  {INPUT_BESIDE_PADS_WEAPON_CYCLE, "weapon cycling"},
                  {INPUT_BESIDE_PADS_CROUCH, "crouch"}};
    std::string names;
    // Joins the names of the set bits in table order: look and crouch together give "look,
    // crouch".
    for (const auto& k : kKinds) {
        if (!(used & k.bit)) continue;
        if (!names.empty()) names += ", ";
        names += k.name;
    }
    const char* path = s_recordPath ? s_recordPath : "(null)";
    std::fprintf(stderr, "[INPUT-TAPE] ERROR: %s holds only the controller pads; this run's %s will not replay "
                         "from it\n", path, names.c_str());
    platformOutputFailed(nullptr, path, "input beside the pads");
}

// Tests s_writer first, so a run whose recording was already flushed, for example after a failed
// append, gets no report here. The flush result can be dropped because flushRecording has printed
// and reported any failure itself.
void flushAtRunEnd() {
    if (s_writer) reportInputBesidePads();
    (void)flushRecording();
}

// Opening the writer only allocates memory; no file is created yet. A path that cannot be written
// therefore shows up at the flush, not here.
void startRecording() {
    const InputTapeHeader h = recordingHeader();
    s_writer = inputTapeWriterOpen(s_recordPath, &h);
    if (!s_writer) {
        s_writerFailed = true;
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: cannot open %s for recording\n", s_recordPath);
        platformOutputFailed(nullptr, s_recordPath, "cannot open for recording");
        return;
    }
    // Written before the run's exit code is chosen; the exit handler catches the other ways out.
    platformOnRunEnd(flushAtRunEnd);
    // An atexit registration cannot be taken back, so the flag keeps it to one per process.
    // inputTapeReset leaves it set for the same reason.
    if (!s_exitHandlerRegistered) {
        std::atexit(inputTapeFinishRecording);
        s_exitHandlerRegistered = true;
    }
    std::fprintf(stderr, "[INPUT-TAPE] recording -> %s (level=%u diff=%u seed=0x%08llX controllers=%u)\n",
                 s_recordPath, h.stage, h.difficulty, static_cast<unsigned long long>(h.seed), h.controllers);
}

// Loads the tape, then compares it with this run. Every refusal asks for exit code 2, which sets
// it apart from a tape that played out of step (4). The messages go out before endProcess because
// nothing after it runs.
void startPlayback() {
    std::string why;
    s_tape = inputTapeRead(s_playPath, &why);
    if (!s_tape) {
        s_tapeFailed = true;
        // A replay that never ran must not end as if it had.
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: cannot read tape %s: %s\n", s_playPath, why.c_str());
        endProcess(2);
        return;
    }
    const InputTapeHeader& h = s_tape->header;
    if (!g_deterministic) {
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: --play-tape requires --deterministic\n");
        endProcess(2);
        return;
    }
    // recordingHeader stores this same constant, so a tape recorded here passes; the check catches
    // tapes made with another seed.
    if (h.seed != tapefmt::kSeed) {
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: tape seed 0x%016llX != deterministic seed 0x%016llX\n",
                     static_cast<unsigned long long>(h.seed), static_cast<unsigned long long>(tapefmt::kSeed));
        endProcess(2);
        return;
    }
    // A negative session level means none was requested, and then a tape of any stage is accepted.
    if (s_sessionLevel >= 0 && static_cast<uint32_t>(s_sessionLevel) != h.stage) {
        std::fprintf(stderr, "[INPUT-TAPE] ERROR: tape level %u != requested --level %d\n", h.stage, s_sessionLevel);
        endProcess(2);
        return;
    }
    // The stage has already started at the run's difficulty: played at another, the tape would
    // drift from its first tick, so it is refused like a tape of another stage.
    if (static_cast<int32_t>(h.difficulty) != s_sessionDifficulty) {
        std::fprintf(stderr,
                     "[INPUT-TAPE] ERROR: tape difficulty %u != this run's difficulty %d; play it with --difficulty %u\n",
                     h.difficulty, s_sessionDifficulty, h.difficulty);
        endProcess(2);
        return;
    }
    std::fprintf(stderr, "[INPUT-TAPE] playback <- %s (level=%u diff=%u ticks=%u controllers=%u)\n", s_playPath,
                 h.stage, h.difficulty, h.tickCount, h.controllers);
}

} // namespace

// ---- Requests ----

void inputTapeConfigureRecord(const char* path) { s_recordPath = path; }
void inputTapeConfigurePlayback(const char* path) { s_playPath = path; }
int inputTapeIsRecordingRequested() { return s_recordPath != nullptr; }
int inputTapeIsPlaybackRequested() { return s_playPath != nullptr; }

// Must come before the first inputTapeInstallHooks of a session: startRecording copies these
// values into the header once, and startPlayback compares them once.
void inputTapeSetSessionParams(int32_t levelId, int32_t difficulty) {
    s_sessionLevel = levelId;
    s_sessionDifficulty = difficulty;
}

// The struct is copied, so the caller's need not outlive the call. Null clears every hook.
void inputTapeSetControllerHooks(const InputTapeControllerHooks* hooks) {
    s_controller = hooks ? *hooks : InputTapeControllerHooks{};
}

// ---- Hooks ----

void inputTapeInstallHooks() {
    // Meant to be called repeatedly: the writer and the tape are each started once, while the hook
    // functions are set again on every call.
    if (s_recordPath && !s_writerFailed) {
        if (!s_writer) startRecording();
        // Another hook may have taken the place since the last poll.
        if (s_writer && s_controller.setRecordFunc) s_controller.setRecordFunc(tapeRecordFunc);
    }
    if (s_playPath && !s_tapeFailed) {
        if (!s_tape) startPlayback();
        if (s_tape && s_controller.setPlaybackFunc)
            s_controller.setPlaybackFunc(tapePlaybackFunc, static_cast<int32_t>(s_tape->header.controllers));
    }
}

// Appends every sample added to the ring since the last call, from the slot after previous up to
// and including newest, wrapping at the end. In a ring of 20 slots, previous 18 and newest 1
// append slots 19, 0 and 1. Equal indices mean nothing new.
void tapeRecordFunc(const ContSampleSlot* samples, int32_t previous, int32_t newest) {
    if (!s_writer || !samples || previous == newest) return;
    // The loop below ends only when i reaches newest, so an index outside the ring would never be
    // met and the walk would not stop.
    if (previous < 0 || previous >= CONT_RING_SLOTS || newest < 0 || newest >= CONT_RING_SLOTS) return;
    // Read once, so all samples taken by one call carry the same timer value.
    const uint32_t timer = liveTimer();
    for (int32_t i = (previous + 1) % CONT_RING_SLOTS;; i = (i + 1) % CONT_RING_SLOTS) {
        InputTapeChannel ch[tapefmt::kMaxChannels];
        for (uint32_t c = 0; c < tapefmt::kMaxChannels; ++c)
            ch[c] = InputTapeChannel{samples[i][c].buttons, samples[i][c].stickX, samples[i][c].stickY};
        // Fails when the tape is full or memory runs out. The ticks stored before that are intact
        // and are still written by the flush below.
        if (inputTapeWriterAppendTick(s_writer, timer, ch, tapefmt::kMaxChannels) != 0) {
            std::fprintf(stderr, "[INPUT-TAPE] ERROR: append failed; stopping recording\n");
            // Without this, the next inputTapeInstallHooks would find no writer and start a new
            // recording over the file just flushed.
            s_writerFailed = true;
            if (s_controller.setRecordFunc) s_controller.setRecordFunc(nullptr);
            // Only a failed flush ends the process; otherwise the game goes on without recording.
            if (!flushRecording()) endProcess(1);
            return;
        }
        if (i == newest) break;
    }
}

// Plays one record per call into the slot after last and returns that slot as the newest. With no
// tape it returns last unchanged, so the ring gains nothing.
int32_t tapePlaybackFunc(ContSampleSlot* samples, int32_t last) {
    if (!s_tape || !samples) return last;
    const InputTapeHeader& h = s_tape->header;
    if (s_playCursor < h.tickCount) {
        const uint32_t live = liveTimer();
        // The timer need not start at the value it had while recording. With tape timers 500 and
        // 502 and live readings 20 and 22, the second tick compares 2 with 2 and agrees.
        if (!s_alignInit) {
            s_baseTick = s_tape->timers[0];
            s_baseGlobal = live;
            s_alignInit = true;
        }
        const uint32_t expected = s_tape->timers[s_playCursor] - s_baseTick;
        const uint32_t got = live - s_baseGlobal;
        // A mismatch does not stop playback: the remaining records are still fed in order, and the
        // outcome is reported at the tape's end.
        if (expected != got && !s_diverged) {
            s_diverged = true;
            std::fprintf(stderr,
                         "[INPUT-TAPE] WARNING: tick misalignment at record %u (expected rel %u, got %u; "
                         "g_GlobalTimer=%d)\n",
                         s_playCursor, expected, got, static_cast<int32_t>(live));
        }
        // A negative last counts as slot 0, so the first sample then goes into slot 1.
        const int32_t slot = ((last < 0 ? 0 : last) + 1) % CONT_RING_SLOTS;
        // Records lie end to end, h.channels entries each: with 4 channels, record 3 starts at
        // entry 12.
        const InputTapeChannel* rec = s_tape->channels + size_t(s_playCursor) * h.channels;
        // Controllers the tape does not hold get neutral pads; otherwise whatever the ring slot
        // held before would be taken as their input.
        for (uint32_t c = 0; c < JOY_MAX_CONTROLLERS; ++c) {
            samples[slot][c] = c < h.channels ? ContPad{rec[c].buttons, rec[c].stickX, rec[c].stickY, 0}
                                              : ContPad{0, 0, 0, 0};
        }
        s_playCursor++;
        if (s_controller.setContDataIndex) s_controller.setContDataIndex(1);
        return slot;
    }
    // Reached on the call after the last record, not on the one that delivers it, so the last
    // record is handed over before the run ends.
    if (!s_finished) {
        s_finished = true;
        std::fprintf(stderr, "[INPUT-TAPE] playback complete: %u ticks consumed%s\n", s_playCursor,
                     s_diverged ? " (TICK MISALIGNMENT DETECTED)" : "");
        std::fflush(stdout);
        // The platform frame, as a run ended by its screenshot reports it: a replay of a recording names
        // the frame the recording named.
        simStateHashEmitIfRequested(g_frameSyncCallCount, "tape");
        platformReportUntakenScreenshot("The tape's end");
        std::fflush(stderr);
        endProcess(s_diverged ? 4 : 0);
    }
    return last;
}

void inputTapeFinishRecording() {
    // Has to be worked out before flushRecording, which clears s_writer.
    const bool besidePads = s_writer && inputBesidePadsUsed();
    if (besidePads) reportInputBesidePads();
    // flushRecording stands first in the test so the tape is written even when input beside the
    // pads makes the run fail. If the run-end callback already wrote it, there is nothing left to
    // do and this returns.
    if (flushRecording() && !besidePads) return;
    // Called while the process exits: another exit() here would be undefined, so end at once.
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit does not empty the stdio buffers, hence the two flushes above.
    _exit(1);
}

// ---- Writer ----

InputTapeWriter* inputTapeWriterOpen(const char* path, const InputTapeHeader* header) {
    if (!path || !header || !headerAcceptable(*header)) return nullptr;
    // Zeroed memory gives an empty writer: count and capacity are 0 and both arrays null, so the
    // first append allocates them through realloc.
    auto* w = static_cast<InputTapeWriter*>(std::calloc(1, sizeof(InputTapeWriter)));
    if (!w) return nullptr;
    w->header = *header;
    // The caller's tick count is dropped; the writer counts its own ticks and stores that number
    // at close.
    w->header.tickCount = 0;
    // The writer owns its own copy of the path, so it does not depend on the caller's string.
    w->path = strdup(path);
    if (!w->path) {
        freeWriter(w);
        return nullptr;
    }
    return w;
}

int inputTapeWriterAppendTick(InputTapeWriter* w, uint32_t timer, const InputTapeChannel* channels,
                              uint32_t channelCount) {
    // The channel count must match the header because ticks are stored at that fixed stride;
    // another width would shift every later record.
    if (!w || !channels || channelCount != w->header.channels) return -1;
    if (w->count >= tapefmt::kMaxTicks) return -1;
    if (w->count >= w->capacity) {
        // Doubling keeps reallocations rare: room for 1024 ticks, then 2048 at tick 1025, then
        // 4096.
        const uint32_t cap = w->capacity == 0 ? 1024 : w->capacity * 2;
        auto* timers = static_cast<uint32_t*>(std::realloc(w->timers, size_t(cap) * sizeof(uint32_t)));
        if (!timers) return -1;
        // Stored at once, since realloc may have freed the old block. If the second realloc then
        // fails, capacity keeps its old value, so both arrays still hold at least that many ticks.
        w->timers = timers;
        auto* ch = static_cast<InputTapeChannel*>(
            std::realloc(w->channels, size_t(cap) * w->header.channels * sizeof(InputTapeChannel)));
        if (!ch) return -1;
        w->channels = ch;
        w->capacity = cap;
    }
    w->timers[w->count] = timer;
    std::memcpy(w->channels + size_t(w->count) * channelCount, channels, channelCount * sizeof(InputTapeChannel));
    w->count++;
    return 0;
}

int inputTapeWriterClose(InputTapeWriter* w, std::string* why) {
    // No writer counts as success. Any other writer is freed on every path below, so the caller
    // must not use the pointer again.
    if (!w) return 0;
    const uint32_t channels = w->header.channels;
    const size_t recBytes = tapefmt::recordBytes(channels);
    // The whole file is built in one buffer so that it can be handed over in a single atomic
    // write.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(tapefmt::kHeaderBytes + size_t(w->count) * recBytes));
    int result = -1;
    if (!bytes) {
        if (why) *why = systemReason(w->path, ENOMEM);
    } else {
        encodeHeader(bytes, w->header, w->count);
        for (uint32_t i = 0; i < w->count; ++i)
            encodeRecord(bytes + tapefmt::kHeaderBytes + size_t(i) * recBytes, w->timers[i],
                         w->channels + size_t(i) * channels, channels);
        AtomicFileError err;
        if (platformWriteFileAtomicEx(w->path, bytes, tapefmt::kHeaderBytes + size_t(w->count) * recBytes, &err)) {
            result = 0;
        } else if (why) {
            *why = format("cannot %s %s: %s", stageName(err.stage), err.tmpPath.c_str(), platformAtomicFileReason(err));
        }
        std::free(bytes);
    }
    freeWriter(w);
    return result;
}

// ---- Reader ----

InputTape* inputTapeRead(const char* path, std::string* why) {
    // Doubles as the failure flag: text in it after the load means the tape is dropped and null
    // returned.
    std::string reason;
    InputTape* tape = nullptr;
    // Opened without waiting, so a FIFO in the tape's place is refused rather than waited on.
    const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat st{};
    uint8_t head[tapefmt::kHeaderBytes];
    if (fd < 0) {
        reason = path ? systemReason("cannot open", errno) : "no path";
    } else if (fstat(fd, &st) != 0) {
        reason = systemReason("cannot stat", errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
    } else if (!readExactly(fd, head, sizeof head)) {
        reason = format("shorter than the %zu-byte header", tapefmt::kHeaderBytes);
    } else {
        const InputTapeHeader h = decodeHeader(head);
        // The bytes the ticks need, once the counts are known to be in range.
        auto need = [&h] { return tapefmt::kHeaderBytes + uint64_t(h.tickCount) * tapefmt::recordBytes(h.channels); };
        if (h.tickCount > tapefmt::kMaxTicks) {
            reason = format("%u ticks, more than a tape holds (%u)", h.tickCount, tapefmt::kMaxTicks);
        } else if (std::memcmp(h.magic, tapefmt::kMagic, sizeof h.magic) != 0) {
            reason = "not an input tape (bad magic)";
        } else if (h.version != tapefmt::kVersion) {
            reason = format("version %u, expected %u", h.version, tapefmt::kVersion);
        } else if (h.channels < tapefmt::kMinChannels || h.channels > tapefmt::kMaxChannels) {
            reason = format("%u channels, expected %u to %u", h.channels, tapefmt::kMinChannels, tapefmt::kMaxChannels);
        } else if (h.timerRate != tapefmt::kTimerRate) {
            // The replay runs the game at this rate only: a tape timed at another would drift at once.
            reason = format("a timer rate of %u, expected %u", h.timerRate, tapefmt::kTimerRate);
        } else if (h.reserved != 0) {
            reason = format("reserved word 0x%08X, expected 0", h.reserved);
        } else if (h.controllers < tapefmt::kMinChannels || h.controllers > tapefmt::kMaxChannels) {
            reason = format("%u controllers, expected %u to %u", h.controllers, tapefmt::kMinChannels,
                            tapefmt::kMaxChannels);
        } else if (h.tickCount == 0) {
            // Nothing to replay: ending at once with success would report a replay that never ran.
            reason = "no ticks";
        } else if (uint64_t(st.st_size) < need()) {
            // Checked before anything is allocated: a short file never costs the memory its header claims.
            reason = format("truncated: %lld bytes, %u ticks need %llu", static_cast<long long>(st.st_size),
                            h.tickCount, static_cast<unsigned long long>(need()));
        } else {
            tape = static_cast<InputTape*>(std::calloc(1, sizeof(InputTape)));
            if (tape) {
                tape->header = h;
                if (h.tickCount > 0) {
                    tape->timers = static_cast<uint32_t*>(std::malloc(size_t(h.tickCount) * sizeof(uint32_t)));
                    tape->channels = static_cast<InputTapeChannel*>(
                        std::malloc(size_t(h.tickCount) * h.channels * sizeof(InputTapeChannel)));
                }
            }
            const size_t recBytes = tapefmt::recordBytes(h.channels);
            // One buffer of kReadChunkRecords records is reused for every read, so the undecoded
            // file is never held in memory whole.
            uint8_t* chunk = h.tickCount ? static_cast<uint8_t*>(std::malloc(kReadChunkRecords * recBytes)) : nullptr;
            // The allocations are tested together. Each pointer is either valid or null, so the
            // clean-up below handles any mix.
            if (!tape || (h.tickCount && (!tape->timers || !tape->channels || !chunk))) {
                reason = "out of memory";
            } else {
                for (uint32_t done = 0; done < h.tickCount;) {
                    // A tape of 10000 ticks is read as 4096, 4096 and 1808 records.
                    const uint32_t n = std::min<uint32_t>(h.tickCount - done, kReadChunkRecords);
                    // Can still fail after the size check, on a read error or when the file
                    // shrinks in between.
                    if (!readExactly(fd, chunk, size_t(n) * recBytes)) {
                        reason = format("truncated: ends within record %u of %u", done, h.tickCount);
                        break;
                    }
                    for (uint32_t i = 0; i < n; ++i)
                        decodeRecord(chunk + size_t(i) * recBytes, &tape->timers[done + i],
                                     tape->channels + size_t(done + i) * h.channels, h.channels);
                    done += n;
                }
            }
            std::free(chunk);
            // A tape filled only in part is never returned.
            if (!reason.empty()) {
                inputTapeFree(tape);
                tape = nullptr;
            }
        }
    }
    if (fd >= 0) close(fd);
    // *why is written only on failure; after a success it keeps whatever it held.
    if (!tape && why) *why = reason;
    return tape;
}

// Accepts null and a tape whose arrays were never allocated, which inputTapeRead relies on when
// memory runs out.
void inputTapeFree(InputTape* tape) {
    if (!tape) return;
    std::free(tape->timers);
    std::free(tape->channels);
    std::free(tape);
}

// Discards a recording in progress without writing it; the exit handler, if registered, then finds
// no writer and does nothing. The controller hooks stay installed in s_controller, so a new
// session can start without setting them again.
void inputTapeReset() {
    s_recordPath = s_playPath = nullptr;
    s_sessionLevel = -1;
    s_sessionDifficulty = 0;
    freeWriter(s_writer);
    s_writer = nullptr;
    s_writerFailed = false;
    inputTapeFree(s_tape);
    s_tape = nullptr;
    s_tapeFailed = false;
    s_playCursor = 0;
    s_alignInit = false;
    s_baseTick = s_baseGlobal = 0;
    s_diverged = s_finished = false;
}
