// Result codes of the junction view's data calls: the scene's checks and
// the data service's buffer envelope.
#pragma once

#include <stdint.h>

inline constexpr int32_t kCrossResultOk = 0;
// Null or short buffer, zero length, or a missing parameter record.
inline constexpr int32_t kCrossResultNoData = -1;
// Unknown envelope version tag.
inline constexpr int32_t kCrossResultBadVersion = 252;
// Blob count of a several-blob envelope outside 1..19.
inline constexpr int32_t kCrossResultBadCount = 253;
// The first model slot is empty after parsing.
inline constexpr int32_t kCrossResultNoFirstModel = 254;
// A blob failed to parse (or its length runs past the buffer), or no blob
// was parsed.
inline constexpr int32_t kCrossResultBadBlob = 255;
// The buffer's vector flag is clear.
inline constexpr int32_t kCrossResultNoVectorFlag = 4000;
// The cloud resource directory is missing, empty or holds hidden files only.
inline constexpr int32_t kCrossResultNoResources = 10101;
// The junction bounds gave a zero scale.
inline constexpr int32_t kCrossResultZeroScale = 10102;
// The vector style flag has not been set.
inline constexpr int32_t kCrossResultNoStyle = 10103;
