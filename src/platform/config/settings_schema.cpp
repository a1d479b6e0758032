// settings_schema.cpp -- the platform's user settings in listing order, and the three launch presets.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/config/config.h"
#include "platform/config/settings_storage.h"

// Defines the global variables that hold the user settings and a table that describes each of them
// once: key, type, scope, default, range, options and texts. At registration each table row is
// turned into one typed registry call that hands over the address of its global, so other code can
// read the plain variable while the registry works on the same memory. Environment variable names
// and command-line hints are built on the way, into static buffers. A second pass marks the rarely
// needed keys as advanced. The launch presets are lists of key and text value pairs that go
// through an apply function by key, so registration belongs before them.
int32_t g_cfgWindowW = 1440;
int32_t g_cfgWindowH = 810;
// The value -1 means centred on the selected display, and it is also the lowest value the schema
// row allows, so other negative positions are outside the range.
int32_t g_cfgWindowX = -1;
int32_t g_cfgWindowY = -1;
int32_t g_cfgDisplayIndex = 0;
int32_t g_cfgHiDpi = 0;
// Zero in the three fullscreen fields means no request for that part of the mode, which is why
// their ranges start at 0 and not at a real size or rate.
int32_t g_cfgFullscreenW = 0;
int32_t g_cfgFullscreenH = 0;
int32_t g_cfgFullscreenRefresh = 0;
// Holds the number paired with the option text in kWindowModeOptions: 0 windowed, 1 borderless, 2
// exclusive. The three enum texts never reach this variable, only their numbers.
int32_t g_windowMode = 0;
// Starts at 2, the adaptive option. It has three states, so a test for nonzero treats "on" and
// "adaptive" alike.
int32_t g_vsyncMode = 2;
// Holds the frame rate itself and not an option index: 30 or 60. Zero stands for the display's own
// refresh rate, so it must be handled before the value is used as a divisor.
int32_t g_frameCapMode = 60;
int32_t g_pcFpsOverlay = 1;
float g_pcVideoGamma = 1.0f;
float g_pcVideoSaturation = 1.15f;
float g_pcVideoContrast = 1.08f;
float g_pcVideoBrightness = 0.04f;
int32_t g_pcOutputDither = 1;
float g_pcVignette = 0.15f;
int32_t g_pcBloom = 1;
float g_pcBloomThreshold = 0.8f;
float g_pcBloomIntensity = 0.5f;
int32_t g_pcSsao = 0;
// The option numbers start at 1 and there is no 0, because switching the effect off is the job of
// g_pcSsao.
int32_t g_pcSsaoMode = 1;
float g_pcSsaoRadius = 0.5f;
float g_pcSsaoIntensity = 1.0f;
float g_pcSsaoBias = 0.15f;
float g_pcSsaoPower = 3.0f;
float g_pcSsaoFarCutoff = 800.0f;
float g_pcSsaoNearCut = 0.02f;
float g_pcSsaoSkyCut = 0.9999f;
int32_t g_pcSsaoHalfRes = 0;
int32_t g_pcSsaoBlur = 0;
float g_pcSsaoBlurDepthSharp = 8.0f;
int32_t g_pcEnvSmoothNormals = 0;
// Shared by two features: it blends the smoothed relighting of g_pcEnvSmoothNormals and is also
// the strength of g_pcPerPixelLight, so a new default changes the look of both.
float g_pcEnvRelightBlend = 0.6f;
int32_t g_pcSunShadow = 0;
// Registered as a plain integer from 1024 to 4096, so values between the powers of two, such as
// 3000, are within the range.
int32_t g_pcSunShadowRes = 2048;
float g_pcSunShadowRadius = 500.0f;
float g_pcSunShadowBias = 0.0015f;
float g_pcSunShadowUmbra = 0.55f;
int32_t g_pcPerPixelLight = 0;
int32_t g_pcSceneDecor = 0;
// The buffer must have exactly the capacity that registerRow passes for string rows,
// SETTINGS_PATH_CAPACITY; a smaller array would let a long path run past its end.
char g_pcSceneDecorDir[SETTINGS_PATH_CAPACITY] = "assets/decor";
int32_t g_pcFxaa = 1;
int32_t g_pcSmaa = 0;
float g_pcSharpen = 0.15f;
int32_t g_pcGradePresets = 1;
int32_t g_pcTonemap = 1;
int32_t g_pcRemasterFX = 1;
// Applies to each axis, so the cost grows with the square: at 2.0 a 1440x810 window gives a
// 2880x1620 scene, four times the pixels.
float g_pcRenderScale = 2.0f;
// Holds the sample count itself. Only 0, 2, 4 and 8 are options.
int32_t g_pcMsaaSamples = 0;
float g_pcFovY = 50.0f;
// Zero is a special value here, meaning follow the world field of view. The range therefore runs
// down to 0, while g_pcFovY starts at 45, so a reader must test for 0 before projecting with it.
float g_pcViewmodelFov = 50.0f;
// Zero means follow g_pcFovY, as with the viewmodel field of view. Otherwise cinematics keep this
// angle whatever the gameplay camera uses.
float g_pcCutsceneFovY = 60.0f;
float g_pcFogDensity = 1.0f;
char g_pcTexturePack[SETTINGS_PATH_CAPACITY] = "";
// Not a boolean: 0 is auto, 1 is off and 2 is on, so a plain nonzero test would read "off" as
// enabled.
int32_t g_pcRetroFilterMode = 0;
float g_pcMouseSensitivity = 0.15f;
float g_pcMouseSensAim = 0.05f;
int32_t g_pcInvertY = 0;
float g_pcGamepadLookSpeed = 8.0f;
float g_pcGamepadLookCurve = 1.5f;
float g_pcGamepadDeadzone = 0.15f;
int32_t g_pcGamepadRadialDeadzone = 1;
int32_t g_pcGamepadFpsScale = 1;
int32_t g_pcSteadyView = 1;
int32_t g_pcRumble = 1;
int32_t g_pcRumbleIntensity = 100;
int32_t g_pcFireRateAuthentic = 1;
// Counts simulation ticks per rendered frame on a 60 Hz base, so 3 gives 60 / 3 = 20 frames per
// second and 2 gives 30. It matters only while g_pcFireRateAuthentic is 1.
int32_t g_pcFireRateOstraFrameCost = 3;
int32_t g_pcAdsEnabled = 0;
float g_pcAdsSensitivity = 1.0f;
int32_t g_pcAdsFovCoupleSens = 1;
int32_t g_pcAdsCenterCrosshair = 1;
int32_t g_pcAdsSpreadEnabled = 1;
int32_t g_pcAdsMovePenalty = 1;
float g_pcAdsMoveScale = 1.0f;
float g_pcAdsStrafeScale = 1.0f;
int32_t g_pcAdsFaithfulZoom = 0;
int32_t g_pcAdsModelPose = 1;
float g_pcAdsRecoilReduce = 0.0f;
int32_t g_pcAdsModernReticle = 1;
int32_t g_pcAdsSteadyView = 1;
float g_pcAdsBobFloor = 0.15f;
float g_pcViewmodelSway = 1.0f;
int32_t g_pcModernCrosshair = 1;
int32_t g_pcHitMarkers = 1;
int32_t g_pcReticleTargetFeedback = 1;
int32_t g_pcMinimapEnabled = 1;
// A choice of three modes kept as an integer from 0 to 2, so config files and overrides give it as
// a number and not as a name.
int32_t g_pcMinimapMode = 0;
int32_t g_pcMinimapObjectives = 1;
int32_t g_pcMinimapEnemyFireReveal = 1;
int32_t g_pcMinimapShowAllEnemies = 0;
float g_pcMinimapOpacity = 0.85f;
float g_pcMinimapSize = 1.0f;
int32_t g_pcMinimapSharpOverlay = 1;
int32_t g_pcIntroSkipStyle = 0;
int32_t g_pcCheckForUpdates = 1;
// The numbers run the other way from kRetroFilterOptions: here 1 is on and 2 is off. Compare with
// the exact value and don't carry a test over from the other setting.
int32_t g_uiLauncherFullscreen = 0;
float g_uiScale = 1.0f;

namespace {

// Each option pairs the text used for the setting with the number stored in its global. The order
// of entries is free as far as the numbers go, but each row in kSchema repeats the entry count as
// a literal, so adding an option here means raising that count too.
constexpr ConfigEnumOption kWindowModeOptions[] = {{"windowed", 0}, {"borderless", 1}, {"exclusive", 2}};
constexpr ConfigEnumOption kVSyncOptions[] = {{"off", 0}, {"on", 1}, {"adaptive", 2}};
// The paired numbers are frame rates, not positions. That is why the default in the schema row is
// 60 and why "display" can take 0, a rate nobody could ask for.
constexpr ConfigEnumOption kFrameCapOptions[] = {{"30", 30}, {"60", 60}, {"display", 0}};
constexpr ConfigEnumOption kSsaoModeOptions[] = {{"planar", 1}, {"hemisphere", 2}};
// The texts are digits and equal the numbers they stand for, so the preset value "0" matches the
// first entry. Using an enum instead of a range keeps out counts such as 3.
constexpr ConfigEnumOption kMSAAOptions[] = {{"0", 0}, {"2", 2}, {"4", 4}, {"8", 8}};
constexpr ConfigEnumOption kRetroFilterOptions[] = {{"auto", 0}, {"off", 1}, {"on", 2}};
constexpr ConfigEnumOption kLauncherFullscreenOptions[] = {{"auto", 0}, {"on", 1}, {"off", 2}};

// One setting as plain data, wide enough for all four types; registerRow reads only the fields
// that suit the type. The rows are filled by position, so a field added in the middle or moved
// shifts every later value in each row, and some of those shifts would still compile.
struct SchemaRow {
    // Written as "Section.Name". The part after the first dot also yields the environment variable
    // when envVar is null, so renaming a key changes that name as well.
    const char* key;
    // Picks the registration call and with it the cast applied to storage. It must agree with the
    // real type of the global: the void pointer hides a mismatch from the compiler, and a float
    // marked as an integer would have its bits read as an integer.
    int32_t type;
    int32_t scope;
    // Address of the global, which must outlive the registry's use of it. Scalars are given with
    // an ampersand, while the character arrays decay to a pointer to their first element.
    void* storage;
    double def; // numbers of int, float and enum rows (exact in a double)
    // Used for integer and float rows only. Enum rows carry 0 for both limits because their
    // options bound them, and string rows carry 0 because they have no numeric range.
    double min;
    double max;
    // Set for enum rows and null elsewhere. The tables it points to have static storage, so the
    // pointer stays valid for the run.
    const ConfigEnumOption* options;
    // Typed by hand in each row and not taken from the option table. Too large a count would read
    // past the table, and too small a count would hide its last options.
    int32_t optionCount;
    const char* defaultText; // string rows
    // Needed where the derived name differs from the wanted one. Video.VSync would give
    // HALVO_V_SYNC, so its row names HALVO_VSYNC; UI.Scale would lose its section and become
    // HALVO_SCALE, so its row names HALVO_UI_SCALE.
    const char* envVar;      // null: derived from the key
    // Shown after the equals sign in the command-line hint, as "0|1" or "PATH". It only informs
    // the reader and puts no limit on what is accepted.
    const char* cliValue;    // null: "VALUE"
    const char* label;
    const char* help;
};

// Rows are registered from top to bottom, and the row index also selects the text buffers. Each
// default repeats the initial value of its global, so the two must be changed together; otherwise
// code that runs before registration sees another value than the registered default. Float
// defaults are written with the f suffix, so widening to double and casting back gives the very
// same float.
const SchemaRow kSchema[] = {
    {"Video.WindowWidth", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgWindowW, 1440, 320, 3840, nullptr, 0, nullptr,
     nullptr, nullptr, "Window width",
     "Game window width in pixels when windowed. Applies at the next start."},
    {"Video.WindowHeight", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgWindowH, 810, 240, 2160, nullptr, 0, nullptr,
     nullptr, nullptr, "Window height",
     "Game window height in pixels when windowed. Applies at the next start."},
    {"Video.WindowX", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgWindowX, -1, -1, 32767, nullptr, 0, nullptr,
     nullptr, nullptr, "Window X",
     "Window X position relative to the selected display; -1 centers it."},
    {"Video.WindowY", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgWindowY, -1, -1, 32767, nullptr, 0, nullptr,
     nullptr, nullptr, "Window Y",
     "Window Y position relative to the selected display; -1 centers it."},
    {"Video.Display", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgDisplayIndex, 0, 0, 31, nullptr, 0, nullptr,
     nullptr, nullptr, "Display",
     "Zero-based SDL display index for window and fullscreen placement."},
    {"Video.HiDPI", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgHiDpi, 0, 0, 1, nullptr, 0, nullptr,
     "HALVO_HIDPI", "0|1", "HiDPI",
     "Ask for a high-DPI drawable on displays that scale the desktop. 0 = off."},
    {"Video.FullscreenWidth", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgFullscreenW, 0, 0, 7680, nullptr, 0, nullptr,
     nullptr, nullptr, "Fullscreen width",
     "Exclusive fullscreen mode width; 0 uses SDL/default."},
    {"Video.FullscreenHeight", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgFullscreenH, 0, 0, 4320, nullptr, 0, nullptr,
     nullptr, nullptr, "Fullscreen height",
     "Exclusive fullscreen mode height; 0 uses SDL/default."},
    {"Video.FullscreenRefresh", SETTING_INT, SETTING_SCOPE_RESTART, &g_cfgFullscreenRefresh, 0, 0, 1000, nullptr, 0, nullptr,
     nullptr, nullptr, "Fullscreen refresh",
     "Exclusive fullscreen refresh rate in Hz; 0 accepts any/default."},
    {"Video.WindowMode", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_windowMode, 0, 0, 0, kWindowModeOptions, 3, nullptr,
     nullptr, nullptr, "Window mode",
     "How the game window is shown: windowed, borderless fullscreen at desktop size, or exclusive fullscreen."},
    {"Video.VSync", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_vsyncMode, 2, 0, 0, kVSyncOptions, 3, nullptr,
     "HALVO_VSYNC", nullptr, "VSync",
     "Synchronise buffer swaps with the display. adaptive lets late frames swap at once to avoid stutter."},
    {"Video.FrameCap", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_frameCapMode, 60, 0, 0, kFrameCapOptions, 3, nullptr,
     nullptr, nullptr, "Frame cap",
     "Frame-rate limit of the game window: 30, 60, or the display's refresh rate."},
    {"Video.FpsOverlay", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcFpsOverlay, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "FPS overlay",
     "Small top-right overlay showing the current FPS, frame time (ms), and 1%-low FPS. 0 = off. (Automatically hidden during benchmark and screenshot runs.)"},
    {"Video.Gamma", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcVideoGamma, 1.0f, 0.5f, 2.5f, nullptr, 0, nullptr,
     nullptr, nullptr, "Gamma",
     "Output gamma applied by the post-processing pass. 1.0 = unchanged."},
    {"Video.Saturation", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcVideoSaturation, 1.15f, 0.0f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Saturation",
     "Colour saturation of the final image. 1.0 = unchanged."},
    {"Video.Contrast", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcVideoContrast, 1.08f, 0.5f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Contrast",
     "Contrast of the final image around mid grey. 1.0 = unchanged."},
    {"Video.Brightness", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcVideoBrightness, 0.04f, -0.5f, 0.5f, nullptr, 0, nullptr,
     nullptr, nullptr, "Brightness",
     "Brightness offset added to the final image. 0 = unchanged."},
    {"Video.OutputDither", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcOutputDither, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Output dither",
     "Adds a faint dither to the final image to hide colour banding. 0 = off."},
    {"Video.Vignette", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcVignette, 0.15f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Vignette",
     "Strength of the darkening toward the screen corners. 0 = off."},
    {"Video.Bloom", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcBloom, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Bloom",
     "Glow around bright areas of the scene. 0 = off."},
    {"Video.BloomThreshold", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcBloomThreshold, 0.8f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Bloom threshold",
     "Brightness above which a pixel contributes to bloom."},
    {"Video.BloomIntensity", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcBloomIntensity, 0.5f, 0.0f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Bloom intensity",
     "Strength of the bloom glow added to the image."},
    {"Video.Ssao", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSsao, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO",
     "Screen-space ambient occlusion: darkens creases and corners of the scene. 0 = off."},
    {"Video.SsaoMode", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_pcSsaoMode, 1, 0, 0, kSsaoModeOptions, 2, nullptr,
     nullptr, "planar|hemisphere", "SSAO mode",
     "AO reconstruction: planar (depth-only). This OpenGL build draws hemisphere as planar too."},
    {"Video.SsaoRadius", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoRadius, 0.5f, 0.05f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO radius",
     "Sampling radius of the ambient occlusion in world units relative to the scene scale."},
    {"Video.SsaoIntensity", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoIntensity, 1.0f, 0.0f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO intensity",
     "Strength of the ambient-occlusion darkening."},
    {"Video.SsaoBias", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoBias, 0.15f, 0.0f, 0.5f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO bias",
     "Depth bias that keeps flat surfaces from occluding themselves."},
    {"Video.SsaoPower", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoPower, 3.0f, 0.5f, 4.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO power",
     "Exponent applied to the occlusion term; higher values give darker, tighter contact shadows."},
    {"Video.SsaoFarCutoff", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoFarCutoff, 800.0f, 8.0f, 4096.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO far cutoff",
     "Distance beyond which ambient occlusion fades out."},
    {"Video.SsaoNearCut", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoNearCut, 0.02f, 0.0f, 0.5f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO near cut",
     "Near depth below which ambient occlusion is skipped."},
    {"Video.SsaoSkyCut", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoSkyCut, 0.9999f, 0.9f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO sky cut",
     "Depth above which a pixel counts as sky and gets no ambient occlusion."},
    {"Video.SsaoHalfRes", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSsaoHalfRes, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO half-res",
     "Compute ambient occlusion at half resolution for speed. 0 = full resolution."},
    {"Video.SsaoBlur", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSsaoBlur, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO blur",
     "Blur the occlusion term with a depth-aware filter to hide noise. 0 = off."},
    {"Video.SsaoBlurDepthSharp", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSsaoBlurDepthSharp, 8.0f, 0.5f, 64.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "SSAO blur depth sharpness",
     "How strongly the occlusion blur stops at depth edges; higher keeps edges sharper."},
    {"Video.EnvSmoothNormals", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcEnvSmoothNormals, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Smooth env normals",
     "Relight room geometry with smoothed normals. 0 = off."},
    {"Video.EnvRelightBlend", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcEnvRelightBlend, 0.6f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Env relight blend",
     "How much of the smoothed relighting is blended over the original vertex shading."},
    {"Video.SunShadow", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSunShadow, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Sun shadow map",
     "Shadow map cast by the stage's sun on outdoor stages. 0 = off."},
    {"Video.SunShadowRes", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSunShadowRes, 2048, 1024, 4096, nullptr, 0, nullptr,
     nullptr, nullptr, "Sun shadow resolution",
     "Resolution in texels of the sun shadow map."},
    {"Video.SunShadowRadius", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSunShadowRadius, 500.0f, 32.0f, 4000.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Sun shadow radius",
     "Radius covered by the sun shadow map, in world units."},
    {"Video.SunShadowBias", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSunShadowBias, 0.0015f, 0.0f, 0.02f, nullptr, 0, nullptr,
     nullptr, nullptr, "Sun shadow bias",
     "Depth bias of the sun shadow test that prevents shadow acne."},
    {"Video.SunShadowUmbra", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSunShadowUmbra, 0.55f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Sun shadow darkness",
     "How dark sun shadows are. 0 = no darkening."},
    {"Video.PerPixelLight", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcPerPixelLight, 0, 0, 1, nullptr, 0, nullptr,
     "HALVO_PERPIXEL_LIGHT", nullptr, "Per-pixel directional light",
     "Per-pixel directional lighting of room geometry; reuses Video.EnvRelightBlend as the strength and supersedes Video.EnvSmoothNormals when on. 0 = off (identity)."},
    {"Video.SceneDecor", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSceneDecor, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "3D scene decoration",
     "Places glTF decoration models into stages from the decor manifests. 0 = off."},
    {"Video.SceneDecorDir", SETTING_STRING, SETTING_SCOPE_LIVE, g_pcSceneDecorDir, 0, 0, 0, nullptr, 0, "assets/decor",
     nullptr, "PATH", "Scene decoration dir",
     "Directory holding <level>.decor.txt manifests and their glTF models."},
    {"Video.Fxaa", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcFxaa, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "FXAA",
     "Fast approximate anti-aliasing on the final image. 0 = off."},
    {"Video.Smaa", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSmaa, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "SMAA",
     "Has no effect on this OpenGL build, which uses FXAA for post-process anti-aliasing. 0 = off."},
    {"Video.Sharpen", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcSharpen, 0.15f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Sharpen",
     "Strength of the sharpening filter on the final image. 0 = off."},
    {"Video.GradePresets", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcGradePresets, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Per-level grade",
     "Use the colour grade tuned for each level. 0 = one neutral grade everywhere."},
    {"Video.Tonemap", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcTonemap, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Filmic tonemap",
     "Filmic tone mapping of the final image. 0 = off."},
    {"Video.RemasterFX", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcRemasterFX, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Remaster post-FX (master)",
     "Master switch for the cinematic post-FX (grade/tonemap/bloom/vignette/sharpen/dither/FXAA). 0 = faithful original look (HD textures + SSAA still apply via their own settings)."},
    {"Video.RenderScale", SETTING_FLOAT, SETTING_SCOPE_RESTART, &g_pcRenderScale, 2.0f, 1.0f, 4.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Render scale",
     "Scene framebuffer scale. 1.0 matches the window; up to 4.0 supersamples (clamped to GPU texture/renderbuffer limits)."},
    {"Video.MSAA", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_pcMsaaSamples, 0, 0, 0, kMSAAOptions, 4, nullptr,
     nullptr, nullptr, "MSAA",
     "Multisample anti-aliasing samples of the scene framebuffer. 0 = off."},
    {"Video.FovY", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcFovY, 50.0f, 45.0f, 105.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Vertical FOV",
     "Vertical field of view of the gameplay camera in degrees."},
    {"Video.ViewmodelFov", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcViewmodelFov, 50.0f, 0.0f, 90.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Viewmodel FOV",
     "Vertical FOV used to project the first-person weapon. Fixed reference so the gun does not warp at wide world FOV. 0 follows world FOV (vanilla)."},
    {"Video.CutsceneFovY", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcCutsceneFovY, 60.0f, 0.0f, 105.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Cutscene vertical FOV",
     "Vertical FOV for authored intro/outro/death cinematics. 60 matches the Ostra's original cinematic framing regardless of the gameplay Video.FovY. 0 = follow Video.FovY."},
    {"Video.FogDensity", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcFogDensity, 1.0f, 0.25f, 4.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Fog density",
     "Multiplier of the stage fog density. 1.0 = as authored."},
    {"Video.TexturePack", SETTING_STRING, SETTING_SCOPE_RESTART, g_pcTexturePack, 0, 0, 0, nullptr, 0, "",
     nullptr, "PATH", "HD texture pack",
     "Directory of an HD texture pack (textures/tok####.png), built by tools/texpack from your own ROM dump. Empty = off (stock)."},
    {"Video.RetroFilter", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_pcRetroFilterMode, 0, 0, 0, kRetroFilterOptions, 3, nullptr,
     nullptr, nullptr, "Retro filter",
     "Retro texture filtering: auto decides per frame, off never applies it, on always does."},
    {"Input.MouseSensitivity", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcMouseSensitivity, 0.15f, 0.01f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Mouse sensitivity",
     "Mouse look speed."},
    {"Input.MouseSensitivityAim", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcMouseSensAim, 0.05f, 0.005f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Aim mouse sensitivity",
     "Mouse speed while aiming with the crosshair."},
    {"Input.InvertY", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcInvertY, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Invert Y axis",
     "Invert vertical look for mouse and gamepad. 0 = off."},
    {"Input.GamepadLookSpeed", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcGamepadLookSpeed, 8.0f, 1.0f, 30.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Gamepad look speed",
     "Turn speed of the gamepad's look stick."},
    {"Input.GamepadLookCurve", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcGamepadLookCurve, 1.5f, 1.0f, 4.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Gamepad look curve",
     "Response curve exponent of the look stick; 1.0 is linear, higher gives finer aim near the centre."},
    {"Input.GamepadDeadzone", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcGamepadDeadzone, 0.15f, 0.0f, 0.9f, nullptr, 0, nullptr,
     nullptr, nullptr, "Gamepad deadzone",
     "Fraction of stick travel ignored around the centre."},
    {"Input.GamepadRadialDeadzone", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcGamepadRadialDeadzone, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Radial deadzone",
     "Apply the deadzone to the stick's distance from the centre rather than to each axis. 0 = per axis."},
    {"Input.GamepadFpsScale", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcGamepadFpsScale, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "FPS-independent gamepad",
     "Scale gamepad look by frame time so turn speed does not depend on the frame rate. 0 = off."},
    {"Input.SteadyView", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcSteadyView, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Steady view",
     "Reduce head bob and view sway while moving. 0 = off."},
    {"Input.Rumble", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcRumble, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Rumble",
     "Gamepad vibration. 0 = off."},
    {"Input.RumbleIntensity", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcRumbleIntensity, 100, 0, 100, nullptr, 0, nullptr,
     nullptr, nullptr, "Rumble intensity",
     "Vibration strength as a percentage (0-100). 0 is the same as Rumble off."},
    {"Input.FireRateAuthentic", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcFireRateAuthentic, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Authentic full-auto fire rate",
     "Scale full-auto cadence to the faithful Ostra per-frame rate (default ON). 0 = legacy vanilla 60Hz (~3x faster) cadence."},
    {"Input.FireRateOstraFrameCost", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcFireRateOstraFrameCost, 3, 2, 4, nullptr, 0, nullptr,
     nullptr, nullptr, "Ostra frame cost (fire rate)",
     "Assumed Ostra sim-ticks per rendered frame for authentic fire cadence (2=30fps, 3=20fps combat, 4=15fps). Only used when Input.FireRateAuthentic=1."},
    {"Input.AdsEnabled", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsEnabled, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Enable ADS",
     "Aim down sights with the aim button. 0 = classic aiming only."},
    {"Input.AdsSensitivity", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcAdsSensitivity, 1.0f, 0.1f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS sensitivity",
     "Look sensitivity multiplier while aiming down sights."},
    {"Input.AdsFovCoupleSens", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsFovCoupleSens, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "FOV-coupled ADS sens",
     "Scale aiming sensitivity with the zoomed field of view. 0 = off."},
    {"Input.AdsCenterCrosshair", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsCenterCrosshair, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS center crosshair",
     "Centre the crosshair while aiming down sights. 0 = off."},
    {"Input.AdsSpreadEnabled", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsSpreadEnabled, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS spread tighten",
     "Tighten weapon spread while aiming down sights. 0 = off."},
    {"Input.AdsMovePenalty", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsMovePenalty, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS movement penalty",
     "Slow movement while aiming down sights. 0 = off."},
    {"Input.AdsMoveScale", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcAdsMoveScale, 1.0f, 0.1f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS move scale",
     "Forward and backward speed multiplier while aiming down sights."},
    {"Input.AdsStrafeScale", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcAdsStrafeScale, 1.0f, 0.1f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS strafe scale",
     "Sideways speed multiplier while aiming down sights."},
    {"Input.AdsFaithfulZoom", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsFaithfulZoom, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Faithful ADS zoom",
     "Use the original zoom while aiming down sights. 0 = off."},
    {"Input.AdsModelPose", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsModelPose, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS model pose",
     "Raise the weapon model into a sighted pose while aiming. 0 = off."},
    {"Input.AdsRecoilReduce", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcAdsRecoilReduce, 0.0f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS recoil reduce",
     "Fraction of weapon recoil removed while aiming down sights."},
    {"Input.AdsModernReticle", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsModernReticle, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS modern reticle",
     "Show the modern reticle while aiming down sights. 0 = classic crosshair."},
    {"Input.AdsSteadyView", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcAdsSteadyView, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS steady view",
     "Steady the view while aiming down sights. 0 = off."},
    {"Input.AdsBobFloor", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcAdsBobFloor, 0.15f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "ADS bob floor",
     "Fraction of head bob that remains while aiming down sights."},
    {"Input.ViewmodelSway", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcViewmodelSway, 1.0f, 0.0f, 3.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Viewmodel sway",
     "Strength of the weapon model's sway with movement and look. 0 = off."},
    {"Input.ModernCrosshair", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcModernCrosshair, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Modern crosshair",
     "Draw a modern crosshair in the centre of the screen. 0 = classic."},
    {"Input.HitMarkers", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcHitMarkers, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Hit markers",
     "Flash a marker when a shot hits. 0 = off."},
    {"Input.ReticleTargetFeedback", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcReticleTargetFeedback, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Reticle target feedback",
     "Tint the reticle when it is over a target. 0 = off."},
    {"Input.MinimapEnabled", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcMinimapEnabled, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap",
     "Show the minimap overlay. 0 = off."},
    {"Input.MinimapMode", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcMinimapMode, 0, 0, 2, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap mode",
     "0 = local tactical north-up; 1 = floor overview north-up; 2 = local rotating player-up."},
    {"Input.MinimapObjectives", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcMinimapObjectives, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap objectives",
     "Mark mission objectives on the minimap. 0 = off."},
    {"Input.MinimapEnemyFireReveal", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcMinimapEnemyFireReveal, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap enemy fire",
     "Show enemies on the minimap briefly when they fire. 0 = off."},
    {"Input.MinimapShowAllEnemies", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcMinimapShowAllEnemies, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap all enemies",
     "Show every enemy on the minimap at all times. 0 = off."},
    {"Input.MinimapOpacity", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcMinimapOpacity, 0.85f, 0.0f, 1.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap opacity",
     "Opacity of the minimap overlay."},
    {"Input.MinimapSize", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_pcMinimapSize, 1.0f, 0.5f, 2.0f, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap size",
     "Size multiplier of the minimap overlay."},
    {"Input.MinimapSharpOverlay", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcMinimapSharpOverlay, 1, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Minimap sharp overlay",
     "Draw the minimap as a sharp overlay. 0 = off."},
    {"Game.IntroSkipStyle", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcIntroSkipStyle, 0, 0, 1, nullptr, 0, nullptr,
     nullptr, nullptr, "Intro skip style",
     "0 = stock staged skip (a new press of A/B/Z/Start/L/R advances the level-intro camera one stage at a time; the stick never skips). 1 = the native any-button/any-stick instant full skip to first-person."},
    {"Game.CheckForUpdates", SETTING_INT, SETTING_SCOPE_LIVE, &g_pcCheckForUpdates, 1, 0, 1, nullptr, 0, nullptr,
     "HALVO_UPDATE_CHECK", nullptr, "Check for updates",
     "Let the launcher check once for a newer release at start. 0 = never check; the check never runs under automation or --deterministic."},
    {"UI.LauncherFullscreen", SETTING_ENUM, SETTING_SCOPE_LIVE, &g_uiLauncherFullscreen, 0, 0, 0, kLauncherFullscreenOptions, 3, nullptr,
     nullptr, nullptr, "Launcher fullscreen",
     "auto fills the screen on small or high-DPI handheld panels and floats in a resizable window on desktops; on always fills the display; off always uses a resizable window. Affects only the launcher; the game window follows Video.WindowMode."},
    {"UI.Scale", SETTING_FLOAT, SETTING_SCOPE_LIVE, &g_uiScale, 1.0f, 0.75f, 2.0f, nullptr, 0, nullptr,
     "HALVO_UI_SCALE", nullptr, "UI scale",
     "Scales the launcher and in-game overlay text, padding and buttons. Applies live."},
};

// Taken from the table at compile time, so a new row extends both the registration loop and the
// text buffers without another edit.
constexpr int kSchemaRows = static_cast<int>(std::size(kSchema));

// Keys of settings to be flagged as advanced after registration. They are matched by text, so each
// must be spelled exactly as in kSchema, and a renamed key has to be renamed here too. The master
// switches, such as Video.Ssao, Video.SunShadow and Input.AdsEnabled, are left out while most of
// their tuning values are listed.
const char* const kAdvancedKeys[] = {
    "Video.SsaoMode",         "Video.SsaoRadius",         "Video.SsaoIntensity",     "Video.SsaoBias",
    "Video.SsaoPower",        "Video.SsaoFarCutoff",      "Video.SsaoNearCut",       "Video.SsaoSkyCut",
    "Video.SsaoHalfRes",      "Video.SsaoBlur",           "Video.SsaoBlurDepthSharp", "Video.SunShadowRes",
    "Video.SunShadowRadius",  "Video.SunShadowBias",      "Video.SunShadowUmbra",    "Video.PerPixelLight",
    "Video.EnvSmoothNormals", "Video.EnvRelightBlend",    "Video.BloomThreshold",    "Video.BloomIntensity",
    "Video.WindowX",          "Video.WindowY",            "Input.MinimapObjectives", "Input.MinimapShowAllEnemies",
    "Input.MinimapSharpOverlay", "Input.AdsFovCoupleSens", "Input.AdsCenterCrosshair", "Input.AdsSpreadEnabled",
    "Input.AdsMovePenalty",   "Input.AdsMoveScale",       "Input.AdsStrafeScale",    "Input.AdsFaithfulZoom",
    "Input.AdsModelPose",     "Input.AdsRecoilReduce",    "Input.AdsSteadyView",     "Input.AdsBobFloor",
};

// The registry keeps pointers to these texts, so they live for the run.
constexpr size_t kEnvNameSize = 64;
// Has to hold the fixed 18-character prefix, the key, an equals sign and the value hint.
// Input.FireRateOstraFrameCost, a long key, needs 18 + 28 + 1 + 5 = 52 characters, well under the
// limit.
constexpr size_t kCliHintSize = 96;
// One slot per schema row, so no name overwrites another. Slots of rows that give their own envVar
// stay unused and zero-filled.
char s_envNames[kSchemaRows][kEnvNameSize];
// Filled for every row, since the hint contains the key and is never a ready-made literal.
char s_cliHints[kSchemaRows][kCliHintSize];

// One assignment of a preset. The value is text whatever the setting's type is, so it has to be
// written in the form the setting accepts: an enum value by its option text, a float with a point.
struct PresetRow {
    const char* key;
    const char* value;
};

// Only the settings listed here are sent to the apply function; the preset says nothing about the
// others. Video.RenderScale and Video.TexturePack have restart scope, unlike the other Video and
// Input rows here. Audio.OutputFilter is not a key of kSchema, so registering that table does not
// by itself make it known.
const PresetRow kFaithfulRows[] = {
    {"Video.RemasterFX", "0"},
    {"Video.RenderScale", "1"},
    {"Video.MSAA", "0"},
    {"Video.TexturePack", ""},
    {"Video.FovY", "60"},
    {"Video.ViewmodelFov", "60"},
    {"Video.CutsceneFovY", "60"},
    {"Input.ModernCrosshair", "0"},
    {"Input.HitMarkers", "0"},
    {"Input.ReticleTargetFeedback", "0"},
    {"Input.ViewmodelSway", "0"},
    {"Input.GamepadLookCurve", "1.0"},
    {"Input.GamepadDeadzone", "0.2441"},
    {"Input.GamepadRadialDeadzone", "0"},
    {"Input.GamepadFpsScale", "0"},
    {"Input.MinimapEnabled", "0"},
    {"Audio.OutputFilter", "0"},
};

// The faithful look at a higher render scale; the texture pack and the audio filter stay as loaded.
const PresetRow kFaithfulHdRows[] = {
    {"Video.RemasterFX", "0"},
    {"Video.RenderScale", "2"},
    {"Video.MSAA", "0"},
    {"Video.FovY", "60"},
    {"Video.ViewmodelFov", "60"},
    {"Video.CutsceneFovY", "60"},
    {"Input.ModernCrosshair", "0"},
    {"Input.HitMarkers", "0"},
    {"Input.ReticleTargetFeedback", "0"},
    {"Input.ViewmodelSway", "0"},
    {"Input.GamepadLookCurve", "1.0"},
    {"Input.GamepadDeadzone", "0.2441"},
    {"Input.GamepadRadialDeadzone", "0"},
    {"Input.GamepadFpsScale", "0"},
    {"Input.MinimapEnabled", "0"},
};

// Repeats the schema defaults, with one exception: Video.Ssao is 1 here and 0 by default. A
// changed default for the look of the image should therefore be considered here too. There are no
// rows for field of view, crosshair, gamepad or minimap, so choosing this preset after a faithful
// one does not send new values for those.
const PresetRow kRemasterRows[] = {
    {"Video.RemasterFX", "1"},
    {"Video.Ssao", "1"},
    {"Video.Bloom", "1"},
    {"Video.Fxaa", "1"},
    {"Video.Tonemap", "1"},
    {"Video.GradePresets", "1"},
    {"Video.RenderScale", "2"},
    {"Video.MSAA", "0"},
    {"Video.Saturation", "1.15"},
    {"Video.Contrast", "1.08"},
    {"Video.Brightness", "0.04"},
    {"Video.Vignette", "0.15"},
    {"Video.Sharpen", "0.15"},
    {"Video.OutputDither", "1"},
    {"Video.Gamma", "1"},
    {"Video.SsaoRadius", "0.5"},
    {"Video.SsaoIntensity", "1.0"},
};

// Takes the array by reference so that its length comes from the type; the tables need no count
// and no end marker. The apply function is a parameter because the faithful and remaster presets
// write through different settings calls.
template <size_t N>
int applyPreset(const PresetRow (&rows)[N], int (*apply)(const char*, const char*)) {
    // Adds up whatever the apply function returns, so the result is a count of applied rows as
    // long as that function returns 1 for success and 0 otherwise.
    int applied = 0;
    // A row that returns 0 does not stop the loop; the rows after it are still tried, in table
    // order.
    for (const PresetRow& row : rows) applied += apply(row.key, row.value);
    return applied;
}

// Translates one schema row into the matching registry call. The index must be from 0 to
// kSchemaRows - 1, as it addresses the table and both text buffers without a check.
void registerRow(int index) {
    const SchemaRow& r = kSchema[index];
    const char* env = r.envVar;
    // Only a null envVar asks for a derived name. The result goes into this row's static slot and
    // not into a local array, because the pointer is used after this function returns.
    if (!env) {
        settingsDeriveEnvVar(r.key, s_envNames[index], kEnvNameSize);
        env = s_envNames[index];
    }
    // Builds a hint such as "--config-override Video.FovY=VALUE". snprintf cuts an overlong text
    // and still ends it with a zero, so a long key costs the end of the hint but no memory beyond
    // the slot.
    std::snprintf(s_cliHints[index], kCliHintSize, "--config-override %s=%s", r.key, r.cliValue ? r.cliValue : "VALUE");
    const char* cli = s_cliHints[index];
    // Each branch casts storage back to the type that the row's type constant promises, and
    // narrows the double fields to that type.
    switch (r.type) {
    case SETTING_INT:
        // The double holds every 32-bit integer exactly, so limits such as 32767 come back
        // unchanged.
        settingsRegisterInt(r.key, static_cast<int32_t*>(r.storage), static_cast<int32_t>(r.def),
                            static_cast<int32_t>(r.min), static_cast<int32_t>(r.max), r.scope, env, cli, r.label,
                            r.help);
        break;
    case SETTING_FLOAT:
        // The casts to float lose nothing, because the table values began as float literals: 1.15f
        // widened to double returns to the same 1.15f.
        settingsRegisterFloat(r.key, static_cast<float*>(r.storage), static_cast<float>(r.def),
                              static_cast<float>(r.min), static_cast<float>(r.max), r.scope, env, cli, r.label, r.help);
        break;
    case SETTING_ENUM:
        // Passes the options and their count where the numeric types pass limits. The default is
        // an option's number, not its position: 60 for Video.FrameCap, whose entry is the second
        // of three.
        settingsRegisterEnum(r.key, static_cast<int32_t*>(r.storage), static_cast<int32_t>(r.def), r.options,
                             r.optionCount, r.scope, env, cli, r.label, r.help);
        break;
    case SETTING_STRING:
        // Hands over one common capacity for every string setting, so any new string global must
        // be an array of SETTINGS_PATH_CAPACITY characters. The default comes from defaultText,
        // and the numeric def is ignored.
        settingsRegisterString(r.key, static_cast<char*>(r.storage), SETTINGS_PATH_CAPACITY, r.defaultText, r.scope,
                               env, cli, r.label, r.help);
        break;
    // A row with an unknown type is skipped without a message, so a new type constant needs its
    // own branch here before rows can use it.
    default: break;
    }
}

} // namespace

// Builds an environment variable name by dropping the section, splitting the rest into words and
// putting it in capitals after a fixed prefix. Video.SsaoHalfRes becomes HALVO_SSAO_HALF_RES. As
// the section is lost, two keys with the same name in different sections would get the same
// result, and one of them needs an explicit envVar.
void settingsDeriveEnvVar(const char* key, char* buf, size_t size) {
    // Without room for even the terminator nothing can be written, so the buffer is left alone.
    if (!buf || size == 0) return;
    // Ends the string before the key is checked, so a null key leaves the caller with an empty
    // text and not with old contents.
    buf[0] = '\0';
    if (!key) return;
    // Only the first dot separates the section. A key without a dot is used whole, and any later
    // dot would be copied into the name.
    const char* dot = std::strchr(key, '.');
    const char* name = dot ? dot + 1 : key;
    size_t used = 0;
    auto put = [&](char c) {
        // Keeps one byte back for the terminator and drops characters that no longer fit. With a
        // size of 8, Video.WindowWidth gives "HALVO_W" and the zero byte.
        if (used + 1 < size) buf[used++] = c;
    };
    for (const char* p = "HALVO_"; *p; ++p) put(*p);
    for (size_t i = 0; name[i]; ++i) {
        // The character functions need a value in the range of unsigned char; a plain char may be
        // negative, which is undefined behaviour for them.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The first letter never gets an underscore, since the prefix already ends in one. The
        // index test also keeps name[i - 1] from reading before the start of a key that has no
        // section.
        if (i > 0 && std::isupper(c)) {
            const unsigned char prev = static_cast<unsigned char>(name[i - 1]);
            // Always within the string: at the last letter this is the terminator, which is not a
            // small letter. So in RemasterFX the X gets no underscore and the name ends in
            // REMASTER_FX, while in VSync the S is followed by a small y and is split off.
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            // A word starts after a small letter or digit, or where a capital begins a capitalised
            // word after an acronym ("RemasterFX" stays one word after "Remaster").
            if (std::islower(prev) || std::isdigit(prev) || (std::isupper(prev) && std::islower(next))) put('_');
        }
        put(static_cast<char>(std::toupper(c)));
    }
    // Needed because put writes over the first terminator and adds none itself. The index is at
    // most size - 1, so this write stays inside the buffer.
    buf[used] = '\0';
}

// Registers the whole schema and then sets the advanced flags. It belongs before any lookup or
// preset that names these keys.
void platformRegisterConfig() {
    for (int i = 0; i < kSchemaRows; ++i) registerRow(i);
    // Runs as a second pass so that every key in the list is already registered when it is marked,
    // wherever its row stands in the table.
    for (const char* key : kAdvancedKeys) settingsMarkAdvanced(key);
}

// Has no row in kSchema and is not written by any preset here, so neither the defaults nor the
// presets of this table change it; it stays 0 until other code sets it.
int32_t g_pcFaithfulSim = 0;

// Sends the full faithful list, including a render scale of 1, the texture pack path and the audio
// filter. Returns the sum of the apply results.
int platformApplyFaithfulPreset() { return applyPreset(kFaithfulRows, settingsApplyFaithfulValue); }

// Uses the same apply function as the plain faithful preset, so the two differ only in their
// tables: here the render scale is 2 instead of 1, and two rows are absent.
int platformApplyFaithfulHdPreset() { return applyPreset(kFaithfulHdRows, settingsApplyFaithfulValue); }

// Goes through its own apply function, not the faithful one, so a change to how faithful values
// are applied does not reach this preset.
int platformApplyRemasterPreset() { return applyPreset(kRemasterRows, settingsApplyRemasterValue); }
