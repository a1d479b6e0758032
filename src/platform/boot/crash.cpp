// crash.cpp -- crash hooks: report the signal and the last display-list and texture state, then end
// by the signal.
// Everything here runs inside a signal handler: stack buffers, a formatter of our own and write(2).
#include "platform/boot/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

// Turns a fatal signal into a short text report and then lets that signal end the process. The
// globals hold the last known display-list command and texture values; code here only reads them,
// so the report is as fresh as their last update. crashInstallHandlers must run first; after that
// a signal goes through onSignal to crashHandler, which formats each message in a Line on the
// stack and hands it to writeCrashOutputs. A descriptor of -1 means that output is not set.
int32_t g_diagLogRealErrFd = -1;
int32_t g_diagLogFileFd = -1;
int32_t g_frame_count_diag = 0;
int32_t g_crashRecoveryCount = 0;
uint8_t g_lastDlOpcode = 0;
uint32_t g_lastDlW0 = 0;
uint64_t g_lastDlW1 = 0;
const void* g_lastDlCmd = nullptr;
const void* g_diag_current_cmd_addr = nullptr;
const void* g_diag_tex_addr = nullptr;
uint32_t g_diag_tex_size_bytes = 0;
uint32_t g_diag_tex_needed = 0;
uint8_t g_diag_tex_fmt = 0, g_diag_tex_siz = 0, g_diag_tex_slot = 0, g_diag_tex_tile = 0;

namespace {

// A bounded text buffer; appends past its end are dropped.
struct Line {
    char* buf;
    size_t cap;
    size_t len = 0;
    void put(char c) {
        // One byte stays unused, so a 64-byte buffer holds at most 63 characters. No terminator is
        // written; readers must use len.
        if (len + 1 < cap) buf[len++] = c;
    }
    void str(const char* s) {
        while (*s) put(*s++);
    }
    // Digits come out lowest first, so they are stored in tmp and emitted backwards. The do-while
    // makes zero print as "0", and 24 bytes cover the 20 digits of the largest value.
    void udec(uint64_t v) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) put(tmp[--n]);
    }
    void sdec(int64_t v) {
        if (v < 0) {
            put('-');
            // Negating as unsigned keeps the lowest int64_t value defined, where -v would
            // overflow.
            udec(uint64_t(0) - uint64_t(v));
        } else {
            udec(uint64_t(v));
        }
    }
    // min_digits pads with leading zeros, so 5 with 2 gives "05"; it must not exceed 16, the size
    // of tmp.
    void hex(uint64_t v, int min_digits) {
        char tmp[16];
        int n = 0;
        do {
            tmp[n++] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        } while (v);
        while (n < min_digits) tmp[n++] = '0';
        while (n) put(tmp[--n]);
    }
    void ptr(const void* p) {
        if (!p) {
            str("(nil)");
            return;
        }
        str("0x");
        char tmp[16];
        int n = 0;
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v);
        while (n) put(tmp[--n]);
    }
};

void writeAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        // A short write continues from where it stopped; an error or zero drops the rest, so the
        // handler cannot loop here forever.
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void writeCrashOutputs(const char* s, size_t n) {
    if (n == 0) return;
    bool any = false;
    if (g_diagLogRealErrFd >= 0) {
        writeAll(g_diagLogRealErrFd, s, n);
        any = true;
    }
    if (g_diagLogFileFd >= 0) {
        writeAll(g_diagLogFileFd, s, n);
        any = true;
    }
    // Standard error is used only when neither descriptor is set, not when a write to one fails.
    if (!any) writeAll(2, s, n);
}

// Static storage gives the handler room to run even when the normal stack has overflowed.
alignas(16) char s_altStack[64 * 1024];

void onSignal(int sig) { crashHandler(sig); }

} // namespace

void crashWriteDlTexDiag() {
    char buf[768];
    Line l{buf, sizeof buf};
    l.str("[CRASH-DL] frame=");
    l.sdec(g_frame_count_diag);
    l.str(" op=0x");
    l.hex(g_lastDlOpcode, 2);
    l.str(" w0=0x");
    l.hex(g_lastDlW0, 8);
    l.str(" w1=0x");
    l.hex(g_lastDlW1, 1);
    l.str(" cmd=");
    l.ptr(g_lastDlCmd);
    l.str(" diag_cmd=");
    l.ptr(g_diag_current_cmd_addr);
    l.str("\n[CRASH-TEX] addr=");
    l.ptr(g_diag_tex_addr);
    l.str(" size_bytes=");
    l.udec(g_diag_tex_size_bytes);
    l.str(" needed=");
    l.udec(g_diag_tex_needed);
    l.str(" fmt=");
    l.udec(g_diag_tex_fmt);
    l.str(" siz=");
    l.udec(g_diag_tex_siz);
    l.str(" slot=");
    l.udec(g_diag_tex_slot);
    l.str(" tile=");
    l.udec(g_diag_tex_tile);
    l.put('\n');
    writeCrashOutputs(buf, l.len);
}

void crashHandler(int sig) {
    char buf[64];
    Line l{buf, sizeof buf};
    l.str("\n[CRASH] Signal ");
    l.sdec(sig);
    l.str(" (unrecoverable)\n");
    // Written before the diagnostics, so the signal number is already out if reading them faults.
    writeCrashOutputs(buf, l.len);
    crashWriteDlTexDiag();
    // Ended by the signal itself, so the shell sees 128 + N rather than 1, the code of a failed write.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    // A signal is normally blocked while its handler runs; unblocking it lets raise take effect at
    // once. For signal 11 the shell then reports 139.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig); // not reached for the signals the handler is installed for
}

void crashInstallHandlers() {
    stack_t ss{};
    ss.ss_sp = s_altStack;
    ss.ss_size = sizeof s_altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a repeat of the same signal inside the
    // handler ends the process instead of recursing.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}
