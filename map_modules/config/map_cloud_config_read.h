// The cloud document's reading rules, shared by the readers of its
// sections (the section files of map_cloud_config): member look-up ignores
// ASCII letter case, and every helper accepts a null item or object.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <set>
#include <string>

#include "map_base/core/param/map_mode_state.h"

namespace veld {

// The log tag of the cloud configuration.
inline constexpr char kCloudTag[] = "config";

// A member of an object, letter case ignored; null for a null object.
inline const cJSON* CloudMember(const cJSON* object, const char* key) {
  return object != nullptr ? cJSON_GetObjectItem(object, key) : nullptr;
}

// Integer rule with a 64-bit result (numbers truncate, true is 1).
int64_t CloudConfigInt64(const cJSON* item);

// Overwrites `*target` only when the member is present.
void CloudReadBool(const cJSON* object, const char* key, bool* target);
void CloudReadInt(const cJSON* object, const char* key, int32_t* target);
void CloudReadFloat(const cJSON* object, const char* key, float* target);
// Overwrites `*target` only when the member is a string.
void CloudReadString(const cJSON* object, const char* key, std::string* target);

// The map-state key of (mode, time, state): the low 8 bits of each.
inline int32_t CloudStateKey(int32_t mode, int32_t time, int32_t state) {
  return MapModeTimeStateKey(mode, time, state);
}

// An element's "mode", "time" and "state" (missing parts 0) as a key.
int32_t CloudElementKey(const cJSON* element, const char* mode, const char* time, const char* state);

}  // namespace veld
