// ui_diag.cpp -- the Diagnostics panel: the live log and a one-click export for bug reports.
#include <SDL.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <imgui.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/app_config.h"
#include "launcher/app_theme.h"
#include "launcher/diag_log.h"
#include "launcher/ui_common.h"
#include "launcher/ui_diag_local.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/savedir/savedir.h"

namespace fs = std::filesystem;

namespace {

// Placeholder until the project has a public tracker; the reserved .invalid domain never resolves.
constexpr const char* kBugReportUrl = "https://orvex.invalid/issues/new";
// Shows the running log and gathers logs, settings and a system description into one folder for a
// bug report. Each frame the draw call copies the log into a static buffer, masks unprintable
// bytes and scrolls down when new bytes have come in. A click on the export button rebuilds the
// folder, copies what exists, writes the description and hands the folder's URL to the opener.
// That opener is a replaceable function pointer, also used for the bug report link, so a test can
// record the URL and start nothing.
constexpr int kLogViewBytes = 65536;
constexpr double kMiB = 1048576.0;

int sdlOpenUrl(const char* url) { return SDL_OpenURL(url); }
DiagUrlOpener s_opener = sdlOpenUrl;

char s_logView[kLogViewBytes];
uint64_t s_prevReceived = 0;

const char* glText(GLenum name) {
    // glGetString needs a current context; without one the report shows "?".
    if (!SDL_GL_GetCurrentContext()) return "?";
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "?";
}

bool copyInto(const std::string& source, const fs::path& target) {
    if (source.empty()) return false;
    std::error_code ec;
    // A log or settings file that does not exist is passed over, and the export goes on without
    // it.
    if (!fs::is_regular_file(source, ec)) return false;
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Fresh file in a folder this export just made; false with errno set on failure.
bool writeText(const fs::path& p, const std::string& text) {
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take only part of the text, so the loop carries on from the bytes already done; a
    // call interrupted by a signal is simply repeated.
    while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // close can overwrite errno, so the cause is saved first for the caller's message. A
            // write of zero bytes sets no errno and is reported as EIO.
            const int e = w < 0 ? errno : EIO;
            close(fd);
            errno = e;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // close can report a late write error, so its result counts as well.
    return close(fd) == 0;
}

// Every byte the view cannot show as it is becomes "?", so no log content can upset the text layout.
void sanitize(char* s, int n) {
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '\t' && c != '\n' && (c < 32 || c > 126)) s[i] = '?';
    }
}

void drawLogView() {
    const int n = DiagLog_snapshot(s_logView, sizeof s_logView);
    sanitize(s_logView, n);
    ImGui::BeginChild("##log", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushFont(AppTheme::fonts()[2]);
    // The end pointer bounds the text, so drawing does not depend on a terminator.
    ImGui::TextUnformatted(s_logView, s_logView + n);
    ImGui::PopFont();
    // Bytes received rather than bytes shown: the shown count stops changing once the view is full.
    const uint64_t received = DiagLog_received();
    // This must come after the text, where the cursor stands at its end, and before EndChild. With
    // no new bytes the scroll position is left alone, so the user can read back.
    if (received != s_prevReceived) ImGui::SetScrollHereY(1.0f);
    s_prevReceived = received;
    ImGui::EndChild();
}

} // namespace

void DiagPanel_setUrlOpener(DiagUrlOpener opener) { s_opener = opener ? opener : sdlOpenUrl; }

const char* DiagPanel_shownLog() { return s_logView; }

std::string DiagPanel_fileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high four bits pick the first digit and the low four the second: a space, 0x20,
            // becomes "%20", and byte 0xC3 becomes "%C3".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string DiagPanel_sysinfo(const LauncherState& state) {
    char line[512];
    std::string text = "ORVEX diagnostics\n";
    // A line longer than 511 characters is cut here. The GL strings and the image name have no
    // fixed length, so they are appended directly.
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        text += line;
    };
    add("app: v%s (GL)\n", kLauncherVersion);
    add("platform: %s\n", SDL_GetPlatform());
    add("cpu-count: %d\n", SDL_GetCPUCount());
    add("ram-mb: %d\n", SDL_GetSystemRAM());
    SDL_version v;
    SDL_GetVersion(&v);
    add("sdl: %d.%d.%d\n", v.major, v.minor, v.patch);
    text += std::string("gl-renderer: ") + glText(GL_RENDERER) + "\n";
    text += std::string("gl-version: ") + glText(GL_VERSION) + "\n";
    if (state.romPath[0]) {
        // Only the file name goes into the report, not the folders that lead to it.
        const char* slash = std::strrchr(state.romPath, '/');
        text += std::string("rom-file: ") + (slash ? slash + 1 : state.romPath) + "\n";
        add("rom-region: %s\n", state.romValidation.region);
        add("rom-byteorder: %s\n", state.romValidation.format);
        // Bytes to MiB: 12582912 / 1048576 prints as 12.
        add("rom-size-mb: %g\n", state.romValidation.size / kMiB);
        add("rom-valid: %s\n", state.romValidation.ok ? "yes" : "no");
    } else {
        text += "rom: none selected\n";
    }
    return text;
}

std::string DiagPanel_export(const LauncherState& state) {
    // The names are appended as plain text, so a prefix that is not empty must bring its own
    // trailing separator.
    const std::string pref = DiagLog_prefFolder();
    std::error_code ec;
    fs::path folder = pref + "orvex-diagnostics";
    // The opener needs a full path; a working folder that is gone leaves it as it is.
    if (fs::path full = fs::absolute(folder, ec); !ec) folder = full;
    const std::string shown = folder.string();
    // remove_all takes a link away without following it: nothing outside the folder is touched.
    fs::remove_all(folder, ec);
    ec.clear();
    fs::create_directories(folder, ec);
    // When the call gave no error but the path is still not a folder, ec has no message, so
    // ENOTDIR supplies one.
    if (ec || !fs::is_directory(folder)) {
        std::fprintf(stderr, "[diag] could not create %s: %s\n", shown.c_str(),
                     ec ? ec.message().c_str() : std::strerror(ENOTDIR));
        return shown;
    }
    // Each copy adds 1 or 0, so the total counts the files that really arrived.
    int files = 0;
    files += copyInto(DiagLog_path(), folder / "orvex.log");
    files += copyInto(pref + "orvex.prev.log", folder / "orvex.prev.log");
    files += copyInto(savedirPath("halvo.ini"), folder / "halvo.ini");
    files += copyInto(AppConfig::path(), folder / "orvex_app.ini");
    if (writeText(folder / "sysinfo.txt", DiagPanel_sysinfo(state))) {
        // The extra one is sysinfo.txt itself: with all four copies made, the message says 5.
        std::fprintf(stderr, "[diag] exported %d files to %s\n", files + 1, shown.c_str());
    } else {
        std::fprintf(stderr, "[diag] could not write %s: %s\n", (folder / "sysinfo.txt").c_str(), std::strerror(errno));
    }
    const std::string url = DiagPanel_fileUrl(shown);
    // Failing to open the folder is only logged; the files are already written and the path is
    // still returned.
    if (s_opener(url.c_str()) != 0) std::fprintf(stderr, "[diag] could not open %s: %s\n", shown.c_str(), SDL_GetError());
    return shown;
}

void DiagPanel_draw(LauncherState& state, LauncherAction&) {
    ui::SectionHeader("Diagnostics", "Live log, plus a one-click export to attach to a bug report.");
    if (ui::PrimaryButton("Export Diagnostics", ImVec2(200, 40))) DiagPanel_export(state);
    ImGui::SameLine();
    if (ImGui::Button("Report a Bug", ImVec2(160, 40))) s_opener(kBugReportUrl);
    ui::Gap(4);
    ui::TextSubtle("Export writes orvex.log + halvo.ini + sysinfo to a folder (no ROM data) and opens it.");
    ui::Gap(14);
    ImGui::TextUnformatted("Log");
    ui::Gap(4);
    drawLogView();
}
