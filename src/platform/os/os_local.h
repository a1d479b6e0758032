// os_local.h -- what only the OS layer's own files share.
#pragma once

// The built-in platform frame used until the pacing module installs the real one.
void osFrameSyncSeam();
