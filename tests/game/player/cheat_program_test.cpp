// The built program on the fixture image: the invincibility sequence entered through the scripted
// buttons, one press per mask, shows its message in the bottom area; with one mask changed it does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "formats/cheat_table.h"
#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/stage_run.h"
#include "support/standard_image.h"

namespace {

constexpr int kFirstPress = 30, kPressGap = 4, kPressFrames = 2;
constexpr int kShotFrame = kFirstPress + cheatfmt::kPresses * kPressGap + 6;

// Near-white pixels in the lower left of the picture, where the bottom message is written; -1 when the
// picture cannot be read.
int whiteLowerLeft(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return -1;
    const int w = pic.width(), h = pic.height();
    int white = 0;
    for (int y = h * 3 / 5; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const testsupport::BmpPixel p = pic.at(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
        }
    return white;
}

// The scripted-button variables of the sequence's masks: each press held two frames, frames apart, its
// shoulders held with it.
std::vector<std::string> patterns(int id, int changedPress) {
    using namespace cheatfmt::buttons;
    const std::pair<uint16_t, const char*> names[] = {
        {A, "A"},          {B, "B"},           {L, "L"},          {R, "R"},
        {CU, "CUP"},       {CD, "CDOWN"},      {CL, "CLEFT"},     {CR, "CRIGHT"},
        {DU, "DPAD_UP"},   {DD, "DPAD_DOWN"},  {DL, "DPAD_LEFT"}, {DR, "DPAD_RIGHT"},
    };
    std::map<std::string, std::string> ranges;
    const cheatfmt::CheatSequenceRow* row = cheatfmt::cheatSequenceFor(id);
    for (int i = 0; row && i < cheatfmt::kPresses; ++i) {
        uint16_t m = row->masks[i];
        if (i == changedPress) m = uint16_t((m & cheatfmt::kShoulders) | (m & A ? B : A));
        for (const auto& [bit, name] : names) {
            if (!(m & bit)) continue;
            std::string& r = ranges[name];
            if (!r.empty()) r += ",";
            r += std::to_string(kFirstPress + i * kPressGap) + ":" + std::to_string(kPressFrames);
        }
    }
    std::vector<std::string> env;
    for (const auto& [name, r] : ranges) env.push_back("HALVO_AUTO_" + name + "=" + r);
    return env;
}

int runAndCountWhite(int changedPress) {
    testsupport::ProgramOptions options;
    options.setEnv = patterns(2, changedPress);
    options.setEnv.push_back("SDL_AUDIODRIVER=dummy");
    testsupport::ProgramRun run;
    const std::string shot = testsupport::smallStageShot(testsupport::standardImage(), kShotFrame, options, &run);
    const int white = whiteLowerLeft(shot);
    EXPECT_GE(white, 0) << run.log;
    return white;
}

TEST(CheatProgram, TheInvincibilitySequenceShowsItsMessageAndOneChangedPressShowsNone) {
    EXPECT_GT(runAndCountWhite(-1), 0);
    EXPECT_EQ(runAndCountWhite(6), 0);
}

} // namespace
