// settings_storage.h -- the variables behind the platform's user settings, read by the modules they steer.
#pragma once
#include <cstddef>
#include <cstdint>

// Each starts at its setting's default and changes only through the settings registry and store.

constexpr size_t SETTINGS_PATH_CAPACITY = 1024; // the two folder settings, terminator included

// Video.
extern int32_t g_cfgWindowW;
// Storage for the window and pacing values, down to g_frameCapMode, is defined in
// settings_storage_seam.cpp, which does not include this header. A type changed on one side only
// would therefore pass the compiler, so change both together.
extern int32_t g_cfgWindowH;
// Starts at -1, as does g_cfgWindowY, so the type has to stay signed.
extern int32_t g_cfgWindowX;
extern int32_t g_cfgWindowY;
extern int32_t g_cfgDisplayIndex;
extern int32_t g_cfgHiDpi;
// Width, height and refresh start at 0, so a reader needs a case for 0 before dividing by them, as
// for an aspect ratio.
extern int32_t g_cfgFullscreenW;
extern int32_t g_cfgFullscreenH;
extern int32_t g_cfgFullscreenRefresh;
extern int32_t g_windowMode;   // 0 windowed, 1 borderless desktop fullscreen, 2 exclusive
extern int32_t g_vsyncMode;    // 0 off, 1 on, 2 adaptive
extern int32_t g_frameCapMode; // 30, 60 or 0 (display)
extern int32_t g_pcFpsOverlay;
extern float g_pcVideoGamma;
extern float g_pcVideoSaturation;
extern float g_pcVideoContrast;
extern float g_pcVideoBrightness;
extern int32_t g_pcOutputDither;
extern float g_pcVignette;
extern int32_t g_pcBloom;
extern float g_pcBloomThreshold;
extern float g_pcBloomIntensity;
extern int32_t g_pcSsao;
extern int32_t g_pcSsaoMode;
extern float g_pcSsaoRadius;
extern float g_pcSsaoIntensity;
extern float g_pcSsaoBias;
extern float g_pcSsaoPower;
extern float g_pcSsaoFarCutoff;
extern float g_pcSsaoNearCut;
extern float g_pcSsaoSkyCut;
extern int32_t g_pcSsaoHalfRes;
extern int32_t g_pcSsaoBlur;
extern float g_pcSsaoBlurDepthSharp;
// Also declared in settings_storage_seam.h, like g_pcEnvRelightBlend, g_pcSunShadow,
// g_pcPerPixelLight and g_pcFogDensity. The types must match, or a source including both headers
// fails to compile.
extern int32_t g_pcEnvSmoothNormals;
extern float g_pcEnvRelightBlend;
extern int32_t g_pcSunShadow;
extern int32_t g_pcSunShadowRes;
extern float g_pcSunShadowRadius;
extern float g_pcSunShadowBias;
extern float g_pcSunShadowUmbra;
extern int32_t g_pcPerPixelLight;
extern int32_t g_pcSceneDecor;
// Holds at most 1023 bytes of path plus the terminator. Redeclare it as an array, not a char
// pointer, which would take the path's first bytes for an address.
extern char g_pcSceneDecorDir[SETTINGS_PATH_CAPACITY];
extern int32_t g_pcFxaa;
extern int32_t g_pcSmaa;
extern float g_pcSharpen;
extern int32_t g_pcGradePresets;
extern int32_t g_pcTonemap;
extern int32_t g_pcRemasterFX;
extern float g_pcRenderScale;
extern int32_t g_pcMsaaSamples;
extern float g_pcFovY;
extern float g_pcViewmodelFov;
extern float g_pcCutsceneFovY;
extern float g_pcFogDensity;
extern char g_pcTexturePack[SETTINGS_PATH_CAPACITY];
extern int32_t g_pcRetroFilterMode;

// Input.
extern float g_pcMouseSensitivity;
extern float g_pcMouseSensAim;
extern int32_t g_pcInvertY;
extern float g_pcGamepadLookSpeed;
extern float g_pcGamepadLookCurve;
extern float g_pcGamepadDeadzone;
extern int32_t g_pcGamepadRadialDeadzone;
extern int32_t g_pcGamepadFpsScale;
extern int32_t g_pcSteadyView;
extern int32_t g_pcRumble;
// A whole number, unlike the float scales around it: assigning 0.5 stores 0.
extern int32_t g_pcRumbleIntensity;
extern int32_t g_pcFireRateAuthentic;
extern int32_t g_pcFireRateOstraFrameCost;
extern int32_t g_pcAdsEnabled;
extern float g_pcAdsSensitivity;
extern int32_t g_pcAdsFovCoupleSens;
extern int32_t g_pcAdsCenterCrosshair;
extern int32_t g_pcAdsSpreadEnabled;
extern int32_t g_pcAdsMovePenalty;
extern float g_pcAdsMoveScale;
extern float g_pcAdsStrafeScale;
extern int32_t g_pcAdsFaithfulZoom;
extern int32_t g_pcAdsModelPose;
extern float g_pcAdsRecoilReduce;
extern int32_t g_pcAdsModernReticle;
extern int32_t g_pcAdsSteadyView;
extern float g_pcAdsBobFloor;
extern float g_pcViewmodelSway;
extern int32_t g_pcModernCrosshair;
extern int32_t g_pcHitMarkers;
extern int32_t g_pcReticleTargetFeedback;
extern int32_t g_pcMinimapEnabled;
extern int32_t g_pcMinimapMode;
extern int32_t g_pcMinimapObjectives;
extern int32_t g_pcMinimapEnemyFireReveal;
extern int32_t g_pcMinimapShowAllEnemies;
extern float g_pcMinimapOpacity;
extern float g_pcMinimapSize;
extern int32_t g_pcMinimapSharpOverlay;

// Game.
extern int32_t g_pcIntroSkipStyle;
extern int32_t g_pcCheckForUpdates;

// Launcher and overlay interface.
extern int32_t g_uiLauncherFullscreen;
// Readers must see this as float. Declared int32_t elsewhere, it could still link, and 1.0 would
// read as 1065353216.
extern float g_uiScale;
