// main_app.h -- the program entry: picks one of seven roads and runs it.
#pragma once

enum class AppRoad { SelfTest, Headless, SchemaDump, Autoplay, Smoke, Handheld, Launcher };

using AppEnvFn = const char* (*)(const char* name);

// The road a command line and environment lead to, in the fixed order of precedence.
AppRoad appChooseRoad(int argc, char** argv, AppEnvFn env);
// Frames of a smoke run for the variable's value: 0 when it starts none (unset or empty), else at least 1.
int appSmokeFrameCount(const char* value);
// The whole program; returns the process exit code.
int appMain(int argc, char** argv);
