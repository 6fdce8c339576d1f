// The tables of the smart-map text and value functions: the base64
// variant's alphabet, the packed-value table, the direction codes of card
// anchors and the font weights of the style indexes. Code and tests read
// them from here.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {

// The alphabet of the smart-map payloads (the smart-map data loader, the
// scene package loader, the external style elements and their fixtures):
// RFC 4648's standard base64 alphabet.
inline constexpr char kSmartMapBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr size_t kSmartMapBase64AlphabetSize = 64;
static_assert(sizeof(kSmartMapBase64Alphabet) == kSmartMapBase64AlphabetSize + 1, "64 characters and the NUL");

// A packed value v is q * kPackedValueDivisor + r; q from 0 to
// kPackedValueTableSize - 1 names an entry of kPackedValueTable.
inline constexpr int32_t kPackedValueDivisor = 1000;
inline constexpr int32_t kPackedValueTableSize = 18;
inline constexpr float kPackedValueTable[kPackedValueTableSize] = {40.0f,  51.0f,  249.0f, 338.0f, 410.0f, 899.0f,
                                                                   899.0f, 390.0f, 40.0f,  51.0f,  249.0f, 338.0f,
                                                                   166.0f, 410.0f, 410.0f, 249.0f, 890.0f, 295.0f};

// Anchor fractions that mean "no anchor", and the tolerances of the tests.
inline constexpr double kAnchorUnset = -1e9;
inline constexpr double kAnchorUnsetTolerance = 1e-8;
inline constexpr double kAnchorTolerance = 1e-6;
// Direction codes of an anchor, named by where the anchor lies on its card
// (y grows downwards: "lower" is y > 0.5).
inline constexpr int32_t kDirectionNone = 0;
inline constexpr int32_t kDirectionLowerRight = 1;
inline constexpr int32_t kDirectionBottom = 2;
inline constexpr int32_t kDirectionLowerLeft = 3;
inline constexpr int32_t kDirectionLeft = 4;
inline constexpr int32_t kDirectionUpperLeft = 5;
inline constexpr int32_t kDirectionTop = 6;
inline constexpr int32_t kDirectionUpperRight = 7;
inline constexpr int32_t kDirectionRight = 8;
inline constexpr int32_t kDirectionUnknown = -1;

// Font weights by style index, and the weight of any other index.
inline constexpr int32_t kWeightTableSize = 11;
inline constexpr int32_t kWeightTable[kWeightTableSize] = {300, 100, 200, 300, 400, 500, 600, 700, 700, 800, 900};
inline constexpr int32_t kWeightDefault = 700;

// Offset of the smart-map ids from the render engine's id counter.
inline constexpr uint32_t kSmartIdOffset = 47;
// Seconds values that accumulateSeconds takes: above 0, below this.
inline constexpr float kAccumulateSecondsLimit = 999999.0f;
inline constexpr float kMillisecondsPerSecond = 1000.0f;

// The service field that makeMapStateJson adds with its flag set.
inline constexpr const char* kMapStateServiceValue = "ozk";
// The category query's fixed type.
inline constexpr int32_t kCategoryQueryType = 1;

}  // namespace veld
