// update_check_test.cpp -- the release check: versions, tags, skips, the curl command line, answers from
// a loopback server, a child that never ends, and the banner with its dismissal.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imgui_headless.h"
#include "launcher/app_config.h"
#include "launcher/app_host.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "launcher/update_check.h"
#include "launcher/update_check_local.h"
#include "platform/env/port_env.h"
#include "support/loopback_http.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::LoopbackHttp;
using testsupport::TempDir;

// One line serves every way of getting no answer: a refused address, an HTTP error, an empty body,
// no curl to run or a deadline that passed.
constexpr const char* kNoResponse = "[update] no response (offline / curl unavailable); no banner\n";
constexpr const char* kUpToDate = "[update] up to date (current 0.4.0-alpha.3)\n";

// Sets or unsets a variable for the test's scope; the switch registry reads it afresh.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may not survive a
        // later setenv. An empty optional means the variable was unset, which is different from
        // being set to nothing.
        if (const char* old = std::getenv(name)) old_ = old;
        apply(value);
    }
    // Puts back the old value, or unsets the variable if it had none. Several guards in one scope
    // unwind in reverse order, so two on the same name still end at the original value.
    ~ScopedEnv() { apply(old_ ? old_->c_str() : nullptr); }
    // Copying is off because a second guard would restore the same variable again at another time.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const char* value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
        // Needed after every change, on restoring too; otherwise the registry could go on
        // answering with the value it read earlier.
        port_env_reset_for_tests();
    }
    // Only the pointer is kept, so the name must outlive the guard. The tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The script must be executable to be found as a command through PATH, hence the mode 0755.
void writeScript(const std::filesystem::path& p, const std::string& body) {
    ASSERT_TRUE(testsupport::writeFile(p, "#!/bin/sh\n" + body));
    ASSERT_EQ(chmod(p.c_str(), 0755), 0);
}

// Runs the check on the calling thread, not through UpdateCheck_start, so its stderr line, its
// done flag and its banner can be examined as soon as this returns.
std::string runWorker(const char* envUrl) {
    testing::internal::CaptureStderr();
    UpdateCheck_runWorker(envUrl);
    return testing::internal::GetCapturedStderr();
}

// An empty string means there is no banner to show. The buffer has room for the longest tag the
// check keeps, 127 characters and a terminator.
std::string bannerTag() {
    char tag[128];
    return UpdateCheck_bannerTag(tag, sizeof tag) ? tag : "";
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy taken from the environment could catch requests meant for the loopback server.
        // The preferences folder is then redirected before AppConfig::load(), so the load does not
        // touch the user's own file.
        testsupport::unsetProxyVariables();
        setenv("XDG_DATA_HOME", home.str().c_str(), 1);
        UpdateCheck_resetForTest();
        AppConfig::load();
    }
    void TearDown() override {
        // The clock is handed over by address and lives in a test's body, which has already ended
        // here, so the pointer is dropped first.
        UpdateCheck_setClock(nullptr);
        UpdateCheck_resetForTest();
    }
    TempDir home;
};

TEST(UpdateVersion, NewerThanTheRunningPreRelease) {
    struct Case {
        const char* available;
        int newer;
    };
    // The three numbers decide first, and missing ones count as zero, so "0.4" equals 0.4.0. On
    // equal numbers a plain release beats the running alpha, but another suffix does not: alpha.4
    // is not newer than alpha.3. Text without a leading number is never newer, and a number too
    // large for an int still counts as large.
    const Case cases[] = {
        {"0.4.0", 1},         {"v0.4.0", 1},        {"V0.4.0", 1},     {" \tv0.4.0", 1},  {"0.4.0-alpha.4", 0},
        {"0.4.0-alpha.2", 0}, {"0.4.0+build", 0},   {"0.4.1-beta", 1}, {"0.3.9", 0},      {"0.4", 1},
        {"1", 1},             {"0.5.x", 1},         {"0.4.0.9", 1},    {"", 0},           {"release", 0},
        {"v", 0},             {"99999999999.0.0", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qelt_update_remote_is_newer(c.available, "0.4.0-alpha.3"), c.newer) << '"' << c.available << '"';
    EXPECT_EQ(qelt_update_remote_is_newer(nullptr, "0.4.0-alpha.3"), 0);
    // Against a final release, equal numbers are no longer enough: neither the same version nor
    // its release candidate is newer.
    EXPECT_EQ(qelt_update_remote_is_newer("0.4.1", "0.4.0"), 1);
    EXPECT_EQ(qelt_update_remote_is_newer("0.4.0", "0.4.0"), 0);
    EXPECT_EQ(qelt_update_remote_is_newer("0.4.0-rc.1", "0.4.0"), 0);
}

TEST(UpdateVersion, ADevelopmentBuildNeverSeesABanner) {
    // A version counts as a development build when it contains "dev" in any letter case, when its
    // numbers are all zero, or when it has no number at all. Even 99.0.0 is then not newer. 0.0.1
    // below shows that one nonzero part is enough to be a release.
    for (const char* current : {"0.5.0-dev", "0.5.0-DEV.2", "Dev build", "dEv", "0.0.0", "v0.0", "", "nightly"}) {
        EXPECT_EQ(qelt_update_version_is_dev(current), 1) << '"' << current << '"';
        EXPECT_EQ(qelt_update_remote_is_newer("99.0.0", current), 0) << '"' << current << '"';
    }
    EXPECT_EQ(qelt_update_version_is_dev(nullptr), 1);
    EXPECT_EQ(qelt_update_version_is_dev("0.4.0-alpha.3"), 0);
    EXPECT_EQ(qelt_update_version_is_dev("0.0.1"), 0);
}

TEST(UpdateTag, ReadsTheFirstTagNameString) {
    const std::string longTag(200, 'a');
    struct Case {
        std::string text;
        int found;
        std::string tag;
    };
    const std::vector<Case> cases = {
        {R"({"tag_name":"v0.4.1"})", 1, "v0.4.1"},
        {"{\"tag_name\" \r\n:\t \"1.2.3_rc+4\"}", 1, "1.2.3_rc+4"},
        {R"({"tag_name": 12, "next": {"tag_name": "v9.0.0"}})", 0, ""}, // only the first member counts
        {R"({"tag_name":"v 1"})", 0, ""},
        {R"({"tag_name":"rel/1.0"})", 0, ""},
        {R"({"tag_name":"v1\b"})", 0, ""},
        {R"({"tag_name":"v1\f"})", 0, ""},
        {R"({"tag_name":"v1\n"})", 0, ""},
        {R"({"tag_name":"v1\r"})", 0, ""},
        {R"({"tag_name":"v1\t"})", 0, ""},
        {R"({"tag_name":"v1\u0041"})", 0, ""},
        {R"({"tag_name":"v1\"x"})", 0, ""},
        {R"({"tag_name":"v1\/x"})", 0, ""},
        {R"({"tag_name":"v0\.4\-x"})", 1, "v0.4-x"}, // an escaped allowed byte stands for itself
        {R"({"tag_name":""})", 0, ""},
        {R"({"tag_name" "v1"})", 0, ""},
        {R"({"tag_name": v1})", 0, ""},
        {R"({"name":"v1"})", 0, ""},
        {R"({"tag_name":"v3)", 1, "v3"}, // the end of the data closes the value
        {R"({"tag_name":"v3\)", 0, ""},  // a backslash with nothing after it
        {"{\"tag_name\":\"" + longTag + "\"}", 1, longTag.substr(0, 127)},
        {"{\"tag_name\":\"" + longTag + " \"}", 0, ""}, // bytes past the buffer are still checked
        {"  \"tag_name\"\n:\n\"\xC3\xA9\"", 0, ""},
    };
    for (const Case& c : cases) {
        char out[128];
        // The buffer is filled with x so that a call which finds nothing must still write a
        // terminator; otherwise the comparison with the empty tag would read the old bytes.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(qelt_update_extract_tag(c.text.data(), static_cast<int>(c.text.size()), out, sizeof out), c.found)
            << c.text;
        EXPECT_EQ(std::string(out), c.tag) << c.text;
    }
}

TEST(UpdateTag, TheLengthBoundsTheSearchAndTheOutputIsAlwaysUsable) {
    const std::string text = R"({"tag_name":"v0.4.1"})";
    // Starts with other text so that the empty result below shows a failed search clears it.
    char out[8] = "junk";
    // The key cut off by the length is not found.
    EXPECT_EQ(qelt_update_extract_tag(text.data(), 10, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(qelt_update_extract_tag(text.data(), 13, out, sizeof out), 0); // value not begun
    EXPECT_EQ(qelt_update_extract_tag(text.data(), 16, out, sizeof out), 1);
    EXPECT_STREQ(out, "v0.");
    // Here the buffer sets the limit, not the length: four bytes hold three characters and the
    // terminator.
    EXPECT_EQ(qelt_update_extract_tag(text.data(), static_cast<int>(text.size()), out, 4), 1);
    EXPECT_STREQ(out, "v0.");
    // Null text, a negative length, a null buffer and a buffer of size zero all answer 0.
    EXPECT_EQ(qelt_update_extract_tag(nullptr, 10, out, sizeof out), 0);
    EXPECT_EQ(qelt_update_extract_tag(text.data(), -1, out, sizeof out), 0);
    EXPECT_EQ(qelt_update_extract_tag(text.data(), static_cast<int>(text.size()), nullptr, 8), 0);
    EXPECT_EQ(qelt_update_extract_tag(text.data(), static_cast<int>(text.size()), out, 0), 0);
}

TEST_F(UpdateCheck, SkipsWriteTheirLineAndFinishAtOnce) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* updateCheck;
        const char* line;
    };
    // A null updateCheck unsets the variable, so in the first case the --deterministic argument
    // alone causes the skip.
    const Case cases[] = {
        {"automation", {"halvo", "game.z64", "--deterministic"}, nullptr, "[update] skipped: automation invocation\n"},
        {"switch", {"halvo"}, "0", "[update] skipped: HALVO_UPDATE_CHECK=0\n"},
    };
    for (const Case& c : cases) {
        // Only the first start after a reset does anything, so each case needs a fresh state.
        UpdateCheck_resetForTest();
        ScopedEnv sw("HALVO_UPDATE_CHECK", c.updateCheck);
        testing::internal::CaptureStderr();
        UpdateCheck_start(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        // No waiting is needed here: a skip marks the check as done before UpdateCheck_start
        // returns.
        EXPECT_EQ(UpdateCheck_isDone(), 1) << c.name;
        EXPECT_EQ(bannerTag(), "") << c.name;
    }
}

TEST_F(UpdateCheck, TwoZeroDigitsDoNotSkipAndASecondStartDoesNothing) {
    // A refused address ends the thread at once without any network.
    ScopedEnv sw("HALVO_UPDATE_CHECK", "00");
    ScopedEnv url("HALVO_UPDATE_CHECK_URL", "ftp://h/x");
    char prog[] = "halvo";
    char* argv[] = {prog, nullptr};
    testing::internal::CaptureStderr();
    UpdateCheck_start(1, argv);
    // The check runs on its own thread; this only waits for it to end.
    for (int i = 0; i < 2000 && !UpdateCheck_isDone(); ++i) SDL_Delay(5);
    // The thread must have ended before the environment is changed again below, because setenv is
    // not safe beside another thread that reads it.
    ASSERT_EQ(UpdateCheck_isDone(), 1);
    // Were the second start to do anything, this value would make it print the skip line. The
    // captured text holding only the first run's line proves that it returned early.
    ScopedEnv off("HALVO_UPDATE_CHECK", "0");
    UpdateCheck_start(1, argv);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kNoResponse);
}

TEST_F(UpdateCheck, OnlyWebAddressesReachCurlAndAlwaysWithTheSameCommandLine) {
    TempDir bin;
    const std::filesystem::path args = bin / "args.txt";
    // This fake curl writes each argument on its own line. It uses only the shell's for and
    // printf, so it works although PATH is cut down to its folder.
    writeScript(bin / "curl", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() + "'\n");
    ScopedEnv path("PATH", bin.str().c_str());
    LoopbackHttp server;
    const std::string local = server.url("/x");
    struct Case {
        std::string url;
        bool runs;
    };
    const Case cases[] = {
        {"-o/tmp/x", false},          {"file:///etc/passwd", false}, {"ftp://h/x", false},
        {"https://h/\"x", false},     {"https://h/x\\", false},      {"HTTP://h/x", false},
        {" https://h/x", false},      {"https://h/x", true},         {local, true},
    };
    for (const Case& c : cases) {
        // Any list left by the case before is removed, so the file's existence tells whether this
        // case ran curl.
        std::filesystem::remove(args);
        UpdateCheck_resetForTest();
        // The stand-in prints nothing, so every case ends without a response.
        EXPECT_EQ(runWorker(c.url.c_str()), kNoResponse) << c.url;
        ASSERT_EQ(std::filesystem::exists(args), c.runs) << c.url;
        if (c.runs) {
            // curl honours -q, which ignores the user's configuration file, only as the first
            // argument, so the order is checked along with the content. The address comes last,
            // after the -- marker.
            EXPECT_EQ(testsupport::readFile(args), "-q\n-fsS\n--max-time\n3\n--proto\n=http,https\n--\n" + c.url + "\n");
        }
    }
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(UpdateCheck, AnswersFromALoopbackServer) {
    LoopbackHttp server;
    ASSERT_NE(server.port(), 0);
    const std::string url = server.url("/repos/orvex/releases/latest");
    TempDir empty;
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool emptyPath;
        std::string line;
        std::string tag;
    };
    // An answer without a tag counts as up to date, while a 404 or an empty body counts as no
    // response. The "no curl" case would be a newer release if its request were made.
    const Case cases[] = {
        {"newer", 200, R"({"url":"x","tag_name":"v0.4.1","name":"Spring"})", false,
         "[update] newer release available: v0.4.1 (current 0.4.0-alpha.3)\n", "v0.4.1"},
        {"older", 200, R"({"tag_name":"0.3.9"})", false, kUpToDate, ""},
        {"no tag", 200, R"({"message":"nothing"})", false, kUpToDate, ""},
        {"not found", 404, R"({"message":"Not Found"})", false, kNoResponse, ""},
        {"empty answer", 200, "", false, kNoResponse, ""},
        {"no curl", 200, R"({"tag_name":"v0.4.1"})", true, kNoResponse, ""},
    };
    for (const Case& c : cases) {
        UpdateCheck_resetForTest();
        server.setAnswer(c.status, c.body);
        // The optional lets a single case replace PATH; its destructor restores the old value at
        // the end of that round.
        std::optional<ScopedEnv> path;
        if (c.emptyPath) path.emplace("PATH", empty.str().c_str());
        EXPECT_EQ(runWorker(url.c_str()), c.line) << c.name;
        EXPECT_EQ(UpdateCheck_isDone(), 1) << c.name;
        EXPECT_EQ(bannerTag(), c.tag) << c.name;
    }
    // Six cases ran, but the one with an empty PATH never reached the server.
    EXPECT_EQ(server.requests(), 5);

    // Once the launcher is gone the thread stays quiet, and the result still stands.
    UpdateCheck_resetForTest();
    server.setAnswer(200, R"({"tag_name":"v0.4.1"})");
    UpdateCheck_quiesce();
    EXPECT_EQ(runWorker(url.c_str()), "");
    EXPECT_EQ(bannerTag(), "v0.4.1");
}

uint64_t g_fakeNow = 0;
int g_fakeSleeps = 0;
// Each look at the clock after the first finds the deadline passed.
uint64_t fakeNowMs() {
    // Returns 0, then 4000, then 8000 and so on, which lets the deadline pass without any real
    // waiting.
    const uint64_t t = g_fakeNow;
    g_fakeNow += 4000;
    return t;
}
void fakeSleepMs(uint32_t) { ++g_fakeSleeps; }

TEST_F(UpdateCheck, AChildStillRunningAtTheDeadlineIsKilledAndReaped) {
    TempDir bin;
    writeScript(bin / "curl", "printf '{\"tag_name\":\"v9.0.0\"'\nexec sleep 60\n");
    ScopedEnv path("PATH", bin.str().c_str());
    const UpdateCheckClock clock{fakeNowMs, fakeSleepMs};
    UpdateCheck_setClock(&clock);
    EXPECT_EQ(runWorker("http://127.0.0.1:9/x"), kNoResponse);
    EXPECT_EQ(bannerTag(), "");
    // The deadline is found to have passed before the first pause between looks, so the fake sleep
    // is never called.
    EXPECT_EQ(g_fakeSleeps, 0);
    int status = 0;
    errno = 0;
    // Asking for any child fails with ECHILD only if none is left, running or ended but not yet
    // waited for. errno is cleared first so that the value can only come from this call.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The launcher's child window whose name holds `part` and that was drawn in the last frame.
ImGuiWindow* drawnChild(const char* part) {
    // ImGui keeps windows in its list after they stop being drawn, so the name alone is not
    // enough; the last active frame must be the current one.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, part) && w->LastFrameActive == GImGui->FrameCount) return w;
    return nullptr;
}

class ReleaseBanner : public UpdateCheck {
protected:
    // The base goes first because it redirects the preferences and loads them. The ImGui context
    // must exist before frame() is called.
    void SetUp() override {
        UpdateCheck::SetUp();
        unsetenv("ORVEX_APP_PANEL");
        setenv("HOME", home.str().c_str(), 1);
        RomPanel_resetForTest();
        headless::newContext();
        launcherInitDefaults(launcher);
    }
    void TearDown() override {
        ImGui::DestroyContext();
        UpdateCheck::TearDown();
    }
    void frame() {
        ImGui::NewFrame();
        launcher.draw(host);
        ImGui::Render();
    }
    // Starts the real program with the same XDG_DATA_HOME as this process, so it reads the
    // preferences, and thus the dismissal, that the test saved. The switch and the proxy variables
    // are unset so that nothing in the caller's environment blocks the request.
    testsupport::ProgramRun selfTest(const std::string& url) {
        testsupport::ProgramOptions options;
        options.unsetEnv = {"HALVO_UPDATE_CHECK", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                            "all_proxy", "ALL_PROXY"};
        options.setEnv = {"ORVEX_UPDATE_CHECK_SELFTEST=1", "HALVO_UPDATE_CHECK_URL=" + url,
                          "XDG_DATA_HOME=" + home.str(), "HOME=" + home.str()};
        options.limit = std::chrono::seconds(60);
        return testsupport::runProgram(work.str(), {}, options);
    }

    TempDir work;
    AppHost host; // no window: the frame only takes dropped files from it
    Launcher launcher;
};

TEST_F(ReleaseBanner, ShowsTheTagUntilDismissedAndTheDismissalOutlivesTheRun) {
    LoopbackHttp server;
    server.setAnswer(200, R"({"tag_name":"v0.4.1"})");
    const std::string url = server.url("/latest");

    frame();
    EXPECT_EQ(drawnChild("/##updatebanner_"), nullptr) << "no banner before the check ends";
    runWorker(url.c_str());
    frame();
    ImGuiWindow* banner = drawnChild("/##updatebanner_");
    ASSERT_NE(banner, nullptr);

    // A button's ID is its label hashed with the window's ID as seed, so the same hash addresses
    // it without a mouse. ActivateItem takes effect in the next frame.
    ImGui::ActivateItem(ImHashStr("Dismiss", 0, banner->ID));
    // The banner is already being drawn in the frame that handles the press; the second frame is
    // the first one without it.
    frame();
    frame();
    EXPECT_EQ(drawnChild("/##updatebanner_"), nullptr);
    // The newlines on both sides make this match a whole line of the file, not part of another key
    // or a longer tag.
    EXPECT_NE(testsupport::readFile(AppConfig::path()).find("\nupdate.dismissed_tag=v0.4.1\n"), std::string::npos)
        << testsupport::readFile(AppConfig::path());

    // Later runs: the same answer shows nothing, a newer tag shows its banner.
    testsupport::ProgramRun run = selfTest(url);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[selftest] no banner\n"), std::string::npos) << run.log;
    // A dismissal covers one tag only: v0.4.2 differs from the stored v0.4.1 and is shown again.
    server.setAnswer(200, R"({"tag_name":"v0.4.2"})");
    run = selfTest(url);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[selftest] banner: v0.4.2\n"), std::string::npos) << run.log;
}

TEST_F(ReleaseBanner, TheSelfTestAsksTheServerAndPrintsTheBanner) {
    LoopbackHttp server;
    server.setAnswer(200, R"({"tag_name":"v0.4.1"})");
    const testsupport::ProgramRun run = selfTest(server.url("/latest"));
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[update] newer release available: v0.4.1 (current 0.4.0-alpha.3)\n"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("[selftest] banner: v0.4.1\n"), std::string::npos) << run.log;
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ReleaseBanner, TheSettingTurnsTheCheckOff) {
    LoopbackHttp server;
    server.setAnswer(200, R"({"tag_name":"v0.4.1"})");
    // The user's settings file, in the working folder the save folder is chosen from.
    ASSERT_TRUE(testsupport::writeFile(work / "halvo.ini", "[Game]\nCheckForUpdates=0\n"));
    // selfTest leaves HALVO_UPDATE_CHECK unset, so the setting alone decides. The server's answer
    // would be a newer release, which makes the zero requests below meaningful.
    const testsupport::ProgramRun run = selfTest(server.url("/latest"));
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[update] skipped: Game.CheckForUpdates=0\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[selftest] no banner\n"), std::string::npos) << run.log;
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(UpdateCheck, ADismissalKeepsOnlyPrintableBytesAndLastsTheRunWhenItCannotBeSaved) {
    // The newline and the 0x01 byte are dropped, which leaves v1.2. A newline kept in the value
    // would split the line in the preferences file. Loading again makes the check read what was
    // saved.
    UpdateCheck_dismiss("v1\n.2\x01");
    AppConfig::load();
    EXPECT_EQ(AppConfig::get("update.dismissed_tag", ""), "v1.2");
    UpdateCheck_dismiss(std::string(300, 'b').c_str());
    AppConfig::load();
    EXPECT_EQ(AppConfig::get("update.dismissed_tag", ""), std::string(127, 'b'));

    // A preferences path that cannot be written: the banner still goes for this run.
    LoopbackHttp server;
    server.setAnswer(200, R"({"tag_name":"v0.4.1"})");
    runWorker(server.url("/latest").c_str());
    // The stored dismissal is 127 letters b, not this tag, so the banner must be up before the
    // failing save is tried.
    ASSERT_EQ(bannerTag(), "v0.4.1");
    const std::filesystem::path prefs = AppConfig::path();
    std::filesystem::remove(prefs);
    ASSERT_TRUE(std::filesystem::create_directory(prefs)); // a folder where the file would be
    UpdateCheck_dismiss("v0.4.1");
    // The dismissal is held in memory as well, so the banner goes even though nothing could be
    // written.
    EXPECT_EQ(bannerTag(), "");
    EXPECT_TRUE(std::filesystem::is_directory(prefs));
}

} // namespace
