// version.h -- the program's version string.
#pragma once

const char* platformVersion();
