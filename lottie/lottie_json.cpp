#include "lottie/lottie_json.h"

#include <math.h>

namespace orvo {
namespace lottie {

bool ReadJsonNumber(const cJSON* object, const char* key, double* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsNumber(item) || !isfinite(item->valuedouble)) return false;
  *out = item->valuedouble;
  return true;
}

bool ReadJsonInt(const cJSON* object, const char* key, int32_t* out) {
  double v = 0.0;
  if (!ReadJsonNumber(object, key, &v) || !(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ReadJsonFloat(const cJSON* object, const char* key, float* out) {
  double v = 0.0;
  if (!ReadJsonNumber(object, key, &v) || fabs(v) > 3.0e38) return false;
  *out = static_cast<float>(v);
  return true;
}

}  // namespace lottie
}  // namespace orvo
