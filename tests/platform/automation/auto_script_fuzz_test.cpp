// A short deterministic fuzz run of the automation item and pattern parsers: seed scripts mutated,
// random texts over the syntax's own characters, and long lists past every capacity. The harness
// aborts when a capacity is passed or a guard record is touched; the sanitizer build catches reads
// past the text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/auto_script_harness.h"
#include "support/byte_mutate.h"

namespace {

// The parsers report every malformed list; the run's thousands of lines go nowhere.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(2)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr() {
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_;
};

void runText(uint8_t capacityByte, const std::string& text) {
    std::vector<uint8_t> in(1 + text.size());
    in[0] = capacityByte;
    std::copy(text.begin(), text.end(), in.begin() + 1);
    autofuzz::run(in.data(), in.size());
}

} // namespace

TEST(AutoScriptFuzz, MutatedAndRandomTextsKeepToTheirCapacities) {
    const std::vector<std::string> seeds = {
        "10:1,20:2", "10:1;20:2 x 30:3", "20-18:7:0x10:1.5:left:3:2.5::", "1-100000:1",
        "100:3 200, 300:0,400:,x", "1:0xFFFFFFFFFFFFFFFF;2:18446744073709551616", "1:1e99,2:nan,3:.5e-3,4:0x1p3",
        "-2147483648-2147483647:1:2:3.0:cover", "5:1:-1:1e-45:sidestep:::",
        "18-20:1:2:3::-10,20-18:1:2:3", "10-12:1:2:3:90:-5:0.5:10003", "11:1::45,12:1:50:", "death_mp", "0x5",
        "30-28:1:0:0:0:725;40:1:1:2:3:4:10001:1", "10:1:sidestepping,11:1:2b,12:1:drop_fresh_right,13:1:0x6",
        "20:clone:1:1:-1:-1:0x401:0x10:1,21:chr:1", "all:3, 5-2, 18-40:1:300,-4- 2", "10:1:Left,11:1:",
    };
    const std::string alphabet = "0123456789::--,,;;  \t\txX.eE+abcdfilnortvLRBsw_";
    std::mt19937 rng(0xA070);
    QuietStderr quiet;
    for (const std::string& s : seeds) runText(63, s);
    for (int iter = 0; iter < 20000; ++iter) {
        std::string text;
        const int kind = int(rng() % 5);
        if (kind == 0) {
            text.resize(rng() % 64);
            for (char& c : text) c = alphabet[rng() % alphabet.size()];
        } else if (kind == 1) {
            text = seeds[rng() % seeds.size()];
            const int edits = 1 + int(rng() % 6);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const size_t at = rng() % text.size();
                switch (rng() % 3) {
                case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
                case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                default: text.erase(at, 1); break;
                }
            }
        } else if (kind == 2) {
            text.resize(rng() % 48);
            for (char& c : text) c = char(rng());
        } else if (kind == 3) {
            const std::string& seed = seeds[rng() % seeds.size()];
            const std::vector<uint8_t> bytes = testsupport::mutateBytes({seed.begin(), seed.end()}, rng);
            text.assign(bytes.begin(), bytes.end());
        } else {
            // Long lists: more items and ranges than any array or pattern holds.
            const int items = 100 + int(rng() % 100);
            for (int k = 0; k < items; ++k) {
                text += std::to_string(rng() % 5000);
                if (rng() % 4 == 0) text += "-" + std::to_string(rng() % 5000);
                text += ":" + std::to_string(rng() % 9) + (rng() % 2 ? "," : " ");
            }
        }
        runText(uint8_t(rng()), text);
    }
    SUCCEED();
}
