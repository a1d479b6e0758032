// folder_menu_program.h -- the built program walked through the folder menus: file select reached by the
// first pass from boot, A tapped every 16 frames from frame 8, a screenshot armed for one menu; and the
// folder picture's colour in a screenshot.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_wallet.h"

namespace fronttest {

// A taps: one frame from `first`, then every `every` frames before `last`; the run's safety exit.
struct FolderMenuPresses {
    int first = 8, every = 16, last = 600;
    int exitFrame = 800;
};

// Writes the image (the standard one when none is given) and the save file when given into `dir` and runs
// the program there.
inline testsupport::ProgramRun runFolderMenus(const testsupport::TempDir& dir, int menu, const fixture::FxSave* save,
                                             const std::vector<std::string>& extraEnv = {},
                                             FolderMenuPresses taps = {}, const fixture::Image* image = nullptr) {
    std::string err;
    if (!fixture::fxWriteFile(image ? *image : testsupport::standardImage(), (dir / "fixture.z64").string(),
                              fixture::ByteOrder::Z64, &err) ||
        (save && !fixture::fxWriteSaveFile(*save, dir.str(), &err))) {
        ADD_FAILURE() << err;
        return {};
    }
    std::string presses = "HALVO_AUTO_A=";
    for (int f = taps.first; f < taps.last; f += taps.every) presses += std::to_string(f) + ":1,";
    testsupport::ProgramOptions options;
    // The first pass draws the eye intro's rows in software: slow on a loaded machine.
    options.limit = std::chrono::seconds(600);
    options.unsetEnv = {"APPDATA", "HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTOLOAD_DAM"};
    options.setEnv = {presses, "SDL_AUDIODRIVER=dummy", "HALVO_AUTO_EXIT_FRAME=" + std::to_string(taps.exitFrame),
                      "HALVO_DIAG_MENU_SCREENSHOT_MENU=" + std::to_string(menu)};
    options.setEnv.insert(options.setEnv.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> args = {"fixture.z64",       "--savedir", ".", "--deterministic", "--screenshot-exit",
                                     "--config-override", "Video.RemasterFX=0"};
    return testsupport::runProgram(dir.str(), args, options);
}

inline bool colourNear(testsupport::BmpPixel p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}
// The fixture folder's picture (its character picture quad).
inline bool isFolderPicture(testsupport::BmpPixel p) {
    constexpr uint32_t c = fixture::fxwallet::kPictureColour;
    return colourNear(p, c >> 24, c >> 16 & 0xFF, c >> 8 & 0xFF, 24);
}

// Where the open folder's picture puts the 440 x 330 menu screen in a screenshot: the model at a quarter
// size, 700 away at 60 degrees, the eye 190 units above its centre.
struct MenuFrame {
    double left = 0, top = 0, scale = 0;
    int x(double menuX) const { return int(left + menuX * scale); }
    int y(double menuY) const { return int(top + menuY * scale); }
};

inline MenuFrame locateFolder(const testsupport::BmpPicture& shot) {
    constexpr double kPerViewUnit = 165.0 / (700.0 * 0.5773503), kUnit = 0.25 * kPerViewUnit;
    constexpr double kPictureLeft = 220.0 - 1000 * kUnit, kPictureRight = 220.0 + 1000 * kUnit;
    constexpr double kPictureTop = 165.0 + 190.0 * kPerViewUnit - 800 * kUnit;
    int left = shot.width(), right = -1, top = shot.height();
    for (int y = 0; y < shot.height(); y++)
        for (int x = 0; x < shot.width(); x++)
            if (isFolderPicture(shot.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y);
            }
    MenuFrame f;
    if (right < left) return f;
    f.scale = (right - left + 1) / (kPictureRight - kPictureLeft);
    f.left = left - kPictureLeft * f.scale;
    f.top = top - kPictureTop * f.scale;
    return f;
}

} // namespace fronttest
