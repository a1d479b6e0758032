// ramrom_local.h -- inside demos: the recording area's contents as the stream writer left them.
#pragma once
#include <cstdint>
#include <span>

// The recording area's bytes up to the furthest one written (empty before any recording).
std::span<const uint8_t> ramromRecordingArea();
