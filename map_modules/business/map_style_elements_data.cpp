/*
 * Reads the two JSON texts into maps keyed by point id, and merges a point's own values with its
 * properties into one look. Small readers accept loosely typed members and leave the default in
 * place when a value does not fit. Both parsers add to the map they are given without clearing it,
 * and they fail only on the outer shape, skipping unusable entries. Float ranks become keys
 * through one shared conversion, which a nonzero explicit key bypasses.
 */
#include "map_modules/business/map_style_elements_data.h"

#include <cJSON.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <memory>

#include "map_base/core/keys/base36.h"

namespace veld {

namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// A scalar as text: a string unchanged, a number or boolean formatted.
bool ScalarText(const cJSON* item, std::string& out) {
  if (item == nullptr) return false;
  if (cJSON_IsString(item)) {
    out = item->valuestring != nullptr ? item->valuestring : "";
    return true;
  }
  if (cJSON_IsBool(item)) {
    out = cJSON_IsTrue(item) ? "true" : "false";
    return true;
  }
  if (cJSON_IsNumber(item)) {
    char buffer[32];
    const double value = item->valuedouble;
    // Doubles hold whole numbers exactly up to 2^53, about 9.007e15, so below this limit the
    // digits are exact and have no exponent: 12345 gives "12345". Other values use 17 significant
    // digits, enough to restore the same double. Both forms fit the 32 bytes.
    if (value == floor(value) && fabs(value) < 9.0e15) {
      snprintf(buffer, sizeof(buffer), "%.0f", value);
    } else {
      snprintf(buffer, sizeof(buffer), "%.17g", value);
    }
    out = buffer;
    return true;
  }
  return false;
}

// A number (booleans as 1 and 0).
bool NumberOf(const cJSON* item, double& out) {
  if (item == nullptr) return false;
  if (cJSON_IsBool(item)) {
    out = cJSON_IsTrue(item) ? 1.0 : 0.0;
    return true;
  }
  if (!cJSON_IsNumber(item)) return false;
  out = item->valuedouble;
  return true;
}

template <typename T>
void ReadInteger(const cJSON* object, const char* key, T& out) {
  double value = 0.0;
  if (!NumberOf(cJSON_GetObjectItemCaseSensitive(object, key), value) || !isfinite(value)) return;
  const double low = static_cast<double>(std::numeric_limits<T>::min());
  const double high = static_cast<double>(std::numeric_limits<T>::max());
  // The range is checked before the cast because converting an out-of-range double to an integer
  // is undefined. For an int16_t zoom, 40000 keeps the default, while 12.7 is truncated to 12.
  if (value < low || value > high) return;
  out = static_cast<T>(value);
}

bool UnsignedDecimal(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  // strtoull alone would accept leading blanks and signs and turn "-1" into the largest 64-bit
  // value, so anything but digits is refused first.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good value. 18446744073709551616, one past the maximum, fails here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 10);
  if (errno == ERANGE || end == nullptr || *end != '\0') return false;
  out = value;
  return true;
}

const cJSON* ArrayOf(const cJSON* root, const char* key) {
  // A failed parse arrives as null, for which cJSON_IsObject is false, so the parsers need no
  // check of their own.
  if (!cJSON_IsObject(root)) return nullptr;
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, key);
  return cJSON_IsArray(array) ? array : nullptr;
}

bool NonEmptyId(const cJSON* entry, std::string& id) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(entry, "id");
  // A numeric id is accepted as text, so 12 and "12" name the same point.
  return item != nullptr && !cJSON_IsNull(item) && ScalarText(item, id) && !id.empty();
}

}  // namespace

bool ParseStyleElementProperties(const std::string& json, StyleElementPropertiesMap& out) {
  JsonPtr root(cJSON_ParseWithLength(json.data(), json.size()));
  const cJSON* array = ArrayOf(root.get(), "element_properties");
  if (array == nullptr) return false;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, array) {
    std::string id;
    // The order matters: NonEmptyId fills id before the lookup uses it. Ids already in the
    // caller's map count as taken too.
    if (!cJSON_IsObject(entry) || !NonEmptyId(entry, id) || out.count(id) != 0) continue;
    StyleElementProperties properties;
    ReadInteger(entry, "element_type", properties.elementType);
    ReadInteger(entry, "min_zoom", properties.minZoom);
    ReadInteger(entry, "max_zoom", properties.maxZoom);
    double rank = 0.0;
    if (NumberOf(cJSON_GetObjectItemCaseSensitive(entry, "rank"), rank)) properties.rank = static_cast<float>(rank);
    std::string rankText;
    uint64_t rankKey = 0;
    // Sending the key as a string keeps all 64 bits; as a JSON number it passes through a double,
    // and 1e17 becomes "1e+17", which is refused.
    if (ScalarText(cJSON_GetObjectItemCaseSensitive(entry, "rankStr"), rankText) &&
        UnsignedDecimal(rankText, rankKey)) {
      properties.rankKey = rankKey;
    }
    const cJSON* slots = cJSON_GetObjectItemCaseSensitive(entry, "style_slots");
    if (cJSON_IsObject(slots)) {
      const cJSON* slot = nullptr;
      // cJSON_ArrayForEach walks an object's members too, with slot->string as the key. Nested
      // objects, arrays and nulls are dropped, and a repeated key keeps its last value.
      cJSON_ArrayForEach(slot, slots) {
        std::string value;
        if (slot->string != nullptr && ScalarText(slot, value)) properties.styleSlots[slot->string] = value;
      }
    }
    out.emplace(id, std::move(properties));
  }
  return true;
}

bool ParseStyleElementNotes(const std::string& json, StyleElementNotesMap& out) {
  JsonPtr root(cJSON_ParseWithLength(json.data(), json.size()));
  const cJSON* array = ArrayOf(root.get(), "poi_ex_notes");
  if (array == nullptr) return false;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, array) {
    std::string id;
    StyleElementNote note;
    // Unlike the id, an empty extend_note is accepted.
    if (!cJSON_IsObject(entry) || !NonEmptyId(entry, id) ||
        !ScalarText(cJSON_GetObjectItemCaseSensitive(entry, "extend_note"), note.extendNote)) {
      continue;
    }
    const cJSON* only = cJSON_GetObjectItemCaseSensitive(entry, "only_attribution");
    if (cJSON_IsBool(only)) {
      note.onlyAttribution = cJSON_IsTrue(only);
    } else if (cJSON_IsNumber(only)) {
      note.onlyAttribution = fabs(only->valuedouble) > kStyleElementsTrueEpsilon;
    }
    out[id] = std::move(note);
  }
  return true;
}

uint64_t StyleElementPointKey(const std::string& id) { return maco::DecodeBase36(id.c_str()); }

uint64_t StyleElementRankKey(float rank) {
  // For example, rank 1.5 gives 1500000 units and the key 0xE60000000016E360. NaN fails both
  // comparisons below and ends at 0 units.
  const double scaled = static_cast<double>(rank) * kStyleElementsRankScale;
  // Below 0 or past 64 bits the truncation has no value: 0 stands in.
  const uint64_t units = scaled >= 0.0 && scaled < 1.8e19 ? static_cast<uint64_t>(scaled) : 0;
  return units + kStyleElementsRankBase;
}

StyleElementPointLook StyleElementLookOf(const StyleElementPoint& point, const StyleElementProperties* properties) {
  StyleElementPointLook look;
  look.minZoom = point.minZoom;
  look.maxZoom = point.maxZoom;
  look.rankKey = point.rankKey != 0 ? point.rankKey : StyleElementRankKey(point.rank);
  for (const auto& pair : point.attributes) {
    if (pair.first == kStyleElementsForeignName) {
      look.foreignName = pair.second;
    } else {
      look.textAttributes[pair.first] = pair.second;
    }
  }
  if (properties != nullptr) {
    // Slots are written after the attributes so that they win on equal names. A slot called
    // "foreignName" lands among the text attributes and leaves look.foreignName alone.
    for (const auto& slot : properties->styleSlots) look.textAttributes[slot.first] = slot.second;
    look.elementType = properties->elementType;
    // Each bound is replaced on its own: a point range of 5 to 18 with property bounds -1 and 16
    // becomes 5 to 16.
    if (properties->minZoom >= 1) look.minZoom = properties->minZoom;
    if (properties->maxZoom >= 1) look.maxZoom = properties->maxZoom;
    // Zero means no explicit key. With neither a key nor a positive rank in the properties, the
    // point's own rank key stays.
    if (properties->rankKey != 0) {
      look.rankKey = properties->rankKey;
    } else if (properties->rank > 0.0f) {
      look.rankKey = StyleElementRankKey(properties->rank);
    }
  }
  return look;
}

}  // namespace veld
