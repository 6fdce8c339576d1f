// The envelope of a junction data buffer: four bytes the engine does not
// read, a version tag, a flag byte and the payload: one blob (versions 0 and
// 2) or a count, a length table and that many blobs back to back (version
// 3). All integers little-endian, at any alignment.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "junction/junction_blob.h"

namespace svc {

inline constexpr uint32_t kJunctionVersionOffset = 4;
inline constexpr uint32_t kJunctionFlagsOffset = 5;
inline constexpr uint32_t kJunctionPayloadOffset = 6;
// Bytes of the envelope before a several-blob payload's length table.
inline constexpr uint32_t kJunctionTableOffset = 10;
// Flag bit: the buffer carries vector data.
inline constexpr uint8_t kJunctionFlagVector = 0x02;
// Version tags.
inline constexpr uint8_t kJunctionVersionSingle = 0;
inline constexpr uint8_t kJunctionVersionSingleAlt = 2;
inline constexpr uint8_t kJunctionVersionSeveral = 3;
// Largest blob count of a several-blob buffer.
inline constexpr uint32_t kJunctionMaxBlobs = 19;

// True when the buffer holds the flag byte with the vector bit set.
bool JunctionBufferHasVectorFlag(const uint8_t* data, uint32_t length);

// Splits the envelope and parses every blob into `models` (emptied first),
// in buffer order. kCrossResultOk, or a code of cross_result_codes.h; on
// failure `models` is empty. `self` only tags the log lines.
int32_t ReadJunctionBuffer(const void* self, const uint8_t* data, uint32_t length,
                           std::vector<std::unique_ptr<SvcModel>>* models);

}  // namespace svc
