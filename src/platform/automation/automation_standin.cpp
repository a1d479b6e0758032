// automation_standin.cpp -- stand-in for the diagnostics' guard spawn script until it lands: no
// guard spawn events.
#include "platform/automation/automation.h"

void pcInitScriptedGuardSpawn() {}
int pcScriptedGuardSpawnCount() { return 0; }
PcScriptedGuardSpawnEvent* pcScriptedGuardSpawnEvents() { return nullptr; }
