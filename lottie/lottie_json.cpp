/*
 * Reads cJSON nodes in two layers. JsonReadInt and JsonReadFloat accept a null node and fall back
 * to 0, and the point and keyed readers build on them, with JsonToFloat narrowing each result that
 * is stored as a float. The checked readers bypass this leniency and test the node themselves, so
 * they refuse what the others would convert. No function keeps state or takes ownership of a node.
 */
#include "lottie/lottie_json.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

// Infinities give 0 just as NaN does, while finite values beyond the range stop at the nearest
// limit. The cast drops the fraction towards zero, so -2.9 gives -2.
int32_t SaturateToInt(double v) {
  if (!isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t JsonReadInt(const cJSON* node) {
  if (node == nullptr || cJSON_IsInvalid(node)) return 0;
  if (cJSON_IsFalse(node)) return 0;
  if (cJSON_IsTrue(node)) return 1;
  if (cJSON_IsNumber(node)) return SaturateToInt(node->valuedouble);
  if (cJSON_IsString(node)) {
    if (node->valuestring == nullptr) return 0;
    errno = 0;
    const long long v = strtoll(node->valuestring, nullptr, 10);
    // strtoll stops at the 64-bit limits, so even a longer run of digits ends at the right 32-bit
    // limit. It reads up to the first non-digit: "1e3" gives 1 here but 1000 in JsonReadFloat.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
  }
  return 0;
}

double JsonReadFloat(const cJSON* node) {
  if (node == nullptr || cJSON_IsInvalid(node)) return 0.0;
  if (cJSON_IsFalse(node)) return 0.0;
  if (cJSON_IsTrue(node)) return 1.0;
  double v = 0.0;
  if (cJSON_IsNumber(node)) {
    v = node->valuedouble;
  } else if (cJSON_IsString(node) && node->valuestring != nullptr) {
    v = strtod(node->valuestring, nullptr);
  }
  // strtod accepts texts such as "inf" and "nan" and overflows to infinity, so the result is
  // tested here even for strings.
  return isfinite(v) ? v : 0.0;
}

float JsonToFloat(double value) {
  if (!isfinite(value)) return 0.0f;
  // The limit lies just below the largest float, so the narrowing cannot overflow to infinity.
  if (value > kLottieMaxFloat) return static_cast<float>(kLottieMaxFloat);
  if (value < -kLottieMaxFloat) return static_cast<float>(-kLottieMaxFloat);
  return static_cast<float>(value);
}

float JsonUtils::valueFromObject(const cJSON* node) {
  if (node == nullptr) return 0.0f;
  // An empty array has a null child, which reads as 0. An element may be a numeric string or
  // boolean, though the same node outside an array is logged and gives 0.
  if (cJSON_IsArray(node)) return JsonToFloat(JsonReadFloat(node->child));
  if (cJSON_IsNumber(node)) return JsonToFloat(JsonReadFloat(node));
  LOTTIE_LOGI("invalid cJson type: %d\n", node->type);
  return 0.0f;
}

bool JsonUtils::jsonToPoint(const cJSON* node, Vector2_f* out) {
  if (node == nullptr) return false;
  if (cJSON_IsNumber(node)) {
    out->x = JsonToFloat(JsonReadFloat(node));
    // The node is taken as the first of two siblings; without a second one, y is 0.
    out->y = JsonToFloat(JsonReadFloat(node->next));
    return true;
  }
  if (cJSON_IsObject(node)) {
    const cJSON* x = cJSON_GetObjectItemCaseSensitive(node, "x");
    const cJSON* y = cJSON_GetObjectItemCaseSensitive(node, "y");
    // Both members are needed. On failure `out` keeps its old content, so callers must look at the
    // answer before using the point.
    if (x == nullptr || y == nullptr) return false;
    out->x = valueFromObject(x);
    out->y = valueFromObject(y);
    return true;
  }
  if (cJSON_IsArray(node)) return jsonArrayToPoint(node, out);
  LOTTIE_LOGI("invalid cJson type: %d\n", node->type);
  return false;
}

bool JsonUtils::jsonArrayToPoint(const cJSON* node, Vector2_f* out) {
  if (cJSON_IsArray(node) && node->child != nullptr && node->child->next != nullptr) {
    out->x = JsonToFloat(JsonReadFloat(node->child));
    out->y = JsonToFloat(JsonReadFloat(node->child->next));
    return true;
  }
  LOTTIE_LOGI("cJson array size too small\n");
  return false;
}

void JsonUtils::jsonToPoints(const cJSON* node, std::vector<Vector2_f>* out) {
  if (!cJSON_IsArray(node)) return;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, node) {
    Vector2_f p;
    if (jsonToPoint(element, &p)) out->push_back(p);
  }
}

bool ReadJsonNumber(const cJSON* object, const char* key, double* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  // A missing key leaves `out` alone, so a default set by the caller survives. A key that is
  // present with null or an object overwrites it with 0.
  if (item == nullptr) return false;
  *out = JsonReadFloat(item);
  return true;
}

bool ReadJsonInt(const cJSON* object, const char* key, int32_t* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (item == nullptr) return false;
  *out = JsonReadInt(item);
  return true;
}

bool ReadJsonFloat(const cJSON* object, const char* key, float* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (item == nullptr) return false;
  *out = JsonToFloat(JsonReadFloat(item));
  return true;
}

bool ReadCheckedInt(const cJSON* object, const char* key, int32_t* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsNumber(item) || !isfinite(item->valuedouble)) return false;
  // Out-of-range values are refused, not saturated, but a fraction is still cut off: 2.5 is stored
  // as 2.
  if (!(item->valuedouble >= -2147483648.0 && item->valuedouble <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(item->valuedouble);
  return true;
}

bool ReadCheckedFloat(const cJSON* object, const char* key, float* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  // cJSON_IsNumber is false for null, so a missing key ends here before the node is read.
  if (!cJSON_IsNumber(item) || !isfinite(item->valuedouble) || fabs(item->valuedouble) > kLottieMaxFloat) return false;
  *out = static_cast<float>(item->valuedouble);
  return true;
}

std::string StringJsonMember(const cJSON* object, const char* key) {
  const cJSON* item = JsonMember(object, key);
  // The text is copied, so the result outlives the cJSON tree.
  return cJSON_IsString(item) && item->valuestring != nullptr ? std::string(item->valuestring) : std::string();
}

const cJSON* ArrayOrNull(const cJSON* node) { return cJSON_IsArray(node) ? node : nullptr; }

}  // namespace lottie
}  // namespace orvo
