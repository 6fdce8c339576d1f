// The readers that turn cJSON nodes into numbers and points for every
// Lottie parser (documents, package configurations, play parameters).
// Numbers, booleans and numeric strings count; anything else reads as 0.
// Documents come from outside: every conversion is range-checked, so a
// huge or non-finite value never reaches an undefined cast.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "lottie/lottie_matrix.h"

namespace orvo {
namespace lottie {

// The largest side of an image or layer size.
inline constexpr int32_t kLottieMaxSide = 16384;
// The largest magnitude a float member keeps; larger values are clamped.
inline constexpr double kLottieMaxFloat = 3.0e38;

// No node or another kind: 0; false/true 0/1; a number truncated and
// saturated to 32 bits; a string its decimal value (saturated).
int32_t JsonReadInt(const cJSON* node);
// The same with the double value; non-finite values read as 0.
double JsonReadFloat(const cJSON* node);
// A double narrowed to a float, clamped to +-kLottieMaxFloat.
float JsonToFloat(double value);

class JsonUtils {
 public:
  // An array: its first element; a number: its value; else 0 (logged).
  static float valueFromObject(const cJSON* node);
  // A number and its next sibling, an object with "x" and "y", or an
  // array of at least two elements.
  static bool jsonToPoint(const cJSON* node, Vector2_f* out);
  static bool jsonArrayToPoint(const cJSON* node, Vector2_f* out);
  // Every element that gives a point.
  static void jsonToPoints(const cJSON* node, std::vector<Vector2_f>* out);
};

// The member `key` of an object; null for none or no object.
inline const cJSON* JsonMember(const cJSON* object, const char* key) {
  return cJSON_GetObjectItemCaseSensitive(object, key);
}

// Keyed forms for objects: true when `key` is present, and then the reader
// of its node is stored.
bool ReadJsonInt(const cJSON* object, const char* key, int32_t* out);
bool ReadJsonFloat(const cJSON* object, const char* key, float* out);
bool ReadJsonNumber(const cJSON* object, const char* key, double* out);

// Checked forms for configurations whose members must be numbers: true
// only for a number in range (integers within 32 bits, finite floats within
// the float range); anything else leaves `out`.
bool ReadCheckedInt(const cJSON* object, const char* key, int32_t* out);
bool ReadCheckedFloat(const cJSON* object, const char* key, float* out);

// The string member `key` of an object; empty for none or another kind.
std::string StringJsonMember(const cJSON* object, const char* key);
// The node when it is an array, else null (walks nothing).
const cJSON* ArrayOrNull(const cJSON* node);

}  // namespace lottie
}  // namespace orvo
