// Number fields of Lottie and style JSON, read with their range checked:
// documents come from outside, and a conversion out of range would be
// undefined.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

namespace orvo {
namespace lottie {

// The largest side of an image or layer size.
inline constexpr int32_t kLottieMaxSide = 16384;

// A number within 32 bits, truncated.
bool ReadJsonInt(const cJSON* object, const char* key, int32_t* out);
// A finite number within the float range.
bool ReadJsonFloat(const cJSON* object, const char* key, float* out);
// A finite number.
bool ReadJsonNumber(const cJSON* object, const char* key, double* out);

}  // namespace lottie
}  // namespace orvo
