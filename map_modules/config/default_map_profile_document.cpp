/*
 * Builds the built-in map profile as JSON text by appending formatted records to one string.
 * DefaultMapProfileDocument folds the default content bits into a word and hands it to
 * MapProfileDocumentWithContent, which writes the four camera tables, then the content table, then
 * the grid table.
 */
#include "map_modules/config/default_map_profile_document.h"

#include <stdarg.h>
#include <stdio.h>

namespace veld {

namespace {

// The camera-table slots of the document (landscape flag of each).
struct DmpdCameraSlot {
  const char* key;
  int32_t landscape;
};

constexpr DmpdCameraSlot kDmpdCameraSlots[] = {
    {"CONFIG_TYPE_STATE_VERTICAL", 0},
    {"CONFIG_TYPE_STATE_VERTICAL_NAVI", 0},
    {"CONFIG_TYPE_STATE_LANDSCAPE", 1},
    {"CONFIG_TYPE_STATE_LANDSCAPE_NAVI", 1},
};

// A content record's order is its show-option bit plus one.
constexpr int32_t kDmpdContentOrderBase = 1;
constexpr int32_t kDmpdContentPriority = 1;
constexpr int32_t kDmpdContentBits = 32;
// A record that needs more than 159 characters is cut, which would break the JSON, so a new field
// must leave its record below that.
constexpr size_t kDmpdRecordSize = 160;

void DmpdAppend(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DmpdAppend(std::string* out, const char* format, ...) {
  char record[kDmpdRecordSize];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(record, sizeof record, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs, so a result of 160 or more means that just
  // 159 characters are in the buffer.
  if (n > 0) out->append(record, static_cast<size_t>(n) < sizeof record ? static_cast<size_t>(n) : sizeof record - 1);
}

}  // namespace

uint32_t DefaultProfileContent() {
  uint32_t content = 0;
  // The unsigned one keeps shifts up to bit 31 well defined; the built-in list yields 0x4001903B.
  for (int32_t bit : kDefaultProfileContentBits) content |= uint32_t{1} << bit;
  return content;
}

std::string DefaultMapProfileDocument() { return MapProfileDocumentWithContent(DefaultProfileContent()); }

std::string MapProfileDocumentWithContent(uint32_t content) {
  std::string out = "{";
  for (const DmpdCameraSlot& slot : kDmpdCameraSlots) {
    DmpdAppend(&out, "\"%s\":[", slot.key);
    for (int32_t level = 0; level < kDefaultProfileLevels; ++level) {
      // Levels 0 to 15 get 60 degrees, levels 16 to 20 get 75.
      const float pitch = level >= kDefaultProfileHighLevel ? kDefaultProfileHighMaxPitch : kDefaultProfileLowMaxPitch;
      DmpdAppend(&out,
                 "%s{\"SenceLandscape\":%d,\"SenceLevel\":%d,\"MaxPitchAngle\":%.1f,\"FovAngle\":%.1f,"
                 "\"HorizonFar\":%.1f}",
                 level == 0 ? "" : ",", slot.landscape, level, pitch, kDefaultProfileFov, kDefaultProfileHorizonFar);
    }
    // The comma needs no condition because the content table follows the last camera table.
    out += "],";
  }
  out += "\"CONFIG_TYPE_CONTENT\":[";
  bool first = true;
  for (int32_t bit = 0; bit < kDmpdContentBits; ++bit) {
    if ((content & (uint32_t{1} << bit)) == 0) continue;
    // Bit 30, for example, is written with order 31 and the name bit30.
    DmpdAppend(&out, "%s{\"order\":%d,\"value\":1,\"name\":\"bit%d\",\"priority\":%d}", first ? "" : ",",
               bit + kDmpdContentOrderBase, bit, kDmpdContentPriority);
    first = false;
  }
  out += "],\"CONFIG_TYPE_GRID\":[";
  first = true;
  int32_t order = 0;
  for (int32_t limit : kDefaultProfileGrid) {
    DmpdAppend(&out, "%s{\"order\":%d,\"value\":%d,\"name\":\"grid%d\"}", first ? "" : ",", order, limit, order);
    first = false;
    ++order;
  }
  out += "]}";
  return out;
}

}  // namespace veld
