// The dependency script on a machine that lacks packages, run against stand-in package tools first
// on PATH, so the install path is exercised without touching the machine's packages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tree_dirs.h"

namespace {

namespace fs = std::filesystem;

// The package list as the script itself holds it, so it is named in one place only.
std::vector<std::string> scriptPackages() {
    const std::string text = testsupport::readFile(testsupport::sourceDir() + "/scripts/install-deps.sh");
    // When the marker is absent, open is npos and the search for the bracket from there gives npos
    // too, so the check below returns an empty list, which the test's size assertion then refuses.
    const size_t open = text.find("PACKAGES=(");
    const size_t close = text.find(')', open);
    std::vector<std::string> names;
    if (open == std::string::npos || close == std::string::npos) return names;
    // The marker is 10 characters long, so for "PACKAGES=(a b)" open is 0 and close is 13, and the
    // substring from 10 of length 3 is "a b". Splitting on whitespace lets the list span several
    // lines.
    std::istringstream in(text.substr(open + 10, close - open - 10));
    for (std::string name; in >> name;) names.push_back(name);
    return names;
}

// The interpreter is an absolute path because the script's PATH holds no bash. A failed assertion
// leaves only this function; the caller goes on to the next tool.
void writeTool(const fs::path& path, const std::string& body) {
    ASSERT_TRUE(testsupport::writeFile(path, "#!/bin/bash\n" + body));
    chmod(path.c_str(), 0755);
}

// Stand-ins: dpkg-query reports $MISSING as unknown and exits 1 as the real one does; apt-get records
// its arguments and fails when $APT_FAIL is set; sudo records itself and runs the rest; id answers $UID_ANSWER.
void writeStandIns(const fs::path& bin, bool withSudo) {
    // The first two arguments are dropped and the rest are package names. The spaces around both
    // sides make the match whole-word, so a missing "ab" does not make "a" missing.
    writeTool(bin / "dpkg-query",
              "shift 2\nrc=0\nfor p in \"$@\"; do\n"
              "  if [[ \" $MISSING \" == *\" $p \"* ]]; then echo \"dpkg-query: no packages found matching $p\" >&2; rc=1;\n"
              "  else echo \"$p install ok installed\"; fi\ndone\nexit $rc\n");
    // The call is recorded before the failure is decided, so a failed install still shows in the
    // calls. Only install fails; other subcommands exit 0.
    writeTool(bin / "apt-get",
              "echo \"apt-get $*\" >> \"$CALLS\"\n"
              "if [ -n \"$APT_FAIL\" ] && [ \"$1\" = install ]; then echo 'E: Unable to locate package' >&2; exit 100; fi\n");
    writeTool(bin / "id", "echo \"$UID_ANSWER\"\n");
    if (withSudo) writeTool(bin / "sudo", "echo sudo >> \"$CALLS\"\nexec \"$@\"\n");
    // Only the ordinary tools the script needs, so that no real sudo or apt-get can be found.
    for (const char* tool : {"awk", "grep", "mktemp", "tail", "tr", "rm", "cat"}) {
        for (const char* dir : {"/usr/bin", "/bin"}) {
            const fs::path real = fs::path(dir) / tool;
            if (fs::exists(real)) {
                fs::create_symlink(real, bin / tool);
                // Where /bin is a link to /usr/bin both paths exist, and creating the same link
                // twice would throw.
                break;
            }
        }
    }
}

struct Result {
    // Stays -1 when the script did not exit by itself, for instance when a signal ended it.
    int exitCode = -1;
    std::string output;
    std::string calls;
};

// Each env entry is a whole "NAME=value" string. The child gets these plus PATH and CALLS and
// inherits nothing else, so the machine's own settings cannot change the outcome.
Result runScript(const fs::path& dir, const std::vector<std::string>& env) {
    const fs::path out = dir / "out.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> envText = env;
        envText.push_back("PATH=" + (dir / "bin").string());
        envText.push_back("CALLS=" + (dir / "calls.txt").string());
        std::vector<char*> envp;
        // These pointers reach into envText's strings, so nothing may be added to envText from
        // here on.
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string script = testsupport::sourceDir() + "/scripts/install-deps.sh";
        const std::string outPath = out.string();
        // Standard error is joined to the same file, so messages from either stream end up in
        // output. _exit leaves without flushing the buffers or running the exit handlers copied
        // from the test process.
        if (!freopen(outPath.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
        execle("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.output = testsupport::readFile(out);
    r.calls = testsupport::readFile(dir / "calls.txt");
    return r;
}

struct Case {
    const char* name;
    int missingCount; // the script's second and last packages, as many as asked
    bool root;
    bool sudo;
    bool aptFails;
    bool succeeds;
    // Null where the output is not checked for a particular text.
    const char* lineNeeded;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InstallDeps : public testing::TestWithParam<Case> {};

TEST_P(InstallDeps, InstallsExactlyTheMissingPackagesOrSaysWhyNot) {
    const Case& c = GetParam();
    const std::vector<std::string> packages = scriptPackages();
    // With only two packages the second would also be the last, and the two-missing rows would
    // name it twice.
    ASSERT_GE(packages.size(), 3u);
    std::vector<std::string> missing;
    if (c.missingCount >= 1) missing.push_back(packages[1]);
    if (c.missingCount >= 2) missing.push_back(packages.back());

    testsupport::TempDir dir;
    fs::create_directory(dir / "bin");
    writeStandIns(dir / "bin", c.sudo);
    std::string missingText;
    for (const std::string& m : missing) missingText += (missingText.empty() ? "" : " ") + m;
    std::vector<std::string> env = {"MISSING=" + missingText, std::string("UID_ANSWER=") + (c.root ? "0" : "1000")};
    if (c.aptFails) env.push_back("APT_FAIL=1");

    const Result r = runScript(dir.path(), env);
    if (c.succeeds) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
    } else {
        EXPECT_NE(r.exitCode, 0) << r.output;
    }
    if (c.lineNeeded) {
        EXPECT_NE(r.output.find(c.lineNeeded), std::string::npos) << r.output;
    }
    // Not even a package index update may run when everything is installed.
    if (missing.empty()) {
        EXPECT_EQ(r.calls, "") << "nothing to install, yet: " << r.calls;
        return;
    }
    for (const std::string& m : missing) {
        if (!c.succeeds) {
            EXPECT_NE(r.output.find(m), std::string::npos) << "the failure line names " << m << ": " << r.output;
        }
    }
    // Without root or sudo the script has to stop before it calls apt-get at all.
    if (!c.root && !c.sudo) {
        EXPECT_EQ(r.calls, "");
        return;
    }
    std::string install = "apt-get install -y -qq --no-install-recommends";
    for (const std::string& m : missing) install += " " + m;
    // The closing newline makes the match run to the end of the recorded line, so an extra package
    // after the missing ones fails the test. The row where apt-get fails is checked here too.
    EXPECT_NE(r.calls.find(install + "\n"), std::string::npos) << r.calls;
    EXPECT_EQ(r.calls.find("sudo") != std::string::npos, !c.root) << r.calls;
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Machines, InstallDeps,
    testing::Values(Case{"NoneMissing", 0, true, false, false, true, nullptr},
                    Case{"TwoMissing", 2, true, false, false, true, "[deps] installing:"},
                    Case{"TwoMissingThroughSudo", 2, false, true, false, true, nullptr},
                    Case{"AptFails", 2, true, false, true, false, "could not install"},
                    Case{"NotRootAndNoSudo", 2, false, false, false, false, "as root or install sudo"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
