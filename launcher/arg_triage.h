// arg_triage.h -- whether a command line asks for the headless automation road.
#pragma once

// 1 when any argument after the program name is exactly one of the automation options, else 0.
int qelt_is_automation_invocation(int argc, char** argv);
