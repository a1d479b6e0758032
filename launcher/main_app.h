// main_app.h -- the program entry: picks one of seven roads and runs it.
#pragma once
#include <functional>

struct AppHost;
struct Launcher;
struct QeltBootConfig;

enum class AppRoad { SelfTest, Headless, SchemaDump, Autoplay, Smoke, Handheld, Launcher };

using AppEnvFn = const char* (*)(const char* name);

// The road a command line and environment lead to, in the fixed order of precedence.
AppRoad appChooseRoad(int argc, char** argv, AppEnvFn env);
// Frames of a smoke run for the variable's value: 0 when it starts none (unset or empty), else at least 1.
int appSmokeFrameCount(const char* value);
// Hands the window and GL context to the engine, installs the overlay and boots; returns the engine's code.
int appBootStep(AppHost& host, const char* programPath, const QeltBootConfig& cfg);
// One frame of the launcher loop; false once the loop should end (closed, quit, or after a boot).
bool appLauncherFrame(AppHost& host, Launcher& launcher, const std::function<void(const QeltBootConfig&)>& boot);
// The whole program; returns the process exit code.
int appMain(int argc, char** argv);
