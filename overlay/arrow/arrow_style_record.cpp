/*
 * Parses JSON arrow styles into an ArrowStyleRecord and answers which entry serves a given level.
 * ParseArrowStyleText builds the JSON tree and hands it to the parser of its kind;
 * StyleParseDocument then walks the array, and a per-kind reader overlays each object's members on
 * that kind's defaults. addEntry files the entry under its listed levels, and sortLevels must run
 * after the last one, because selectEntry searches the list through FindStyleLevel, which relies
 * on ascending order.
 */
#include "overlay/arrow/arrow_style_record.h"

#include <cjson/cJSON.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

namespace veld {

namespace {

// Member names match without regard to ASCII case, first match first.
const cJSON* StyleMember(const cJSON* object, const char* name) { return cJSON_GetObjectItem(object, name); }

// A float member: a number that a float can hold; anything else keeps the
// default.
void StyleReadFloat(const cJSON* object, const char* name, float* out) {
  // A missing member comes back as null, which cJSON_IsNumber rejects, so absent and wrongly typed
  // members take the same way out.
  const cJSON* item = StyleMember(object, name);
  if (!cJSON_IsNumber(item)) return;
  const double value = item->valuedouble;
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with values too large for a float.
  if (!(fabs(value) <= static_cast<double>(FLT_MAX))) return;
  *out = static_cast<float>(value);
}

// `value` as a float, held within the float range.
float StyleToFloat(double value) {
  constexpr double kLimit = static_cast<double>(FLT_MAX);
  return static_cast<float>(value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value));
}

// The low 32 bits of a number's 64-bit integer value (the value saturated to
// the int64 range first).
uint32_t StyleLowBits(double value) {
  // 2^63 is exact as a double while INT64_MAX is not, so the limits are tested with >= and <=
  // against it. The cast below is undefined outside the int64 range.
  constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
  int64_t whole = 0;
  // NaN would fail both limit tests and reach the cast, so it is sorted out first.
  if (value != value) whole = 0;
  else if (value >= kInt64Limit) whole = INT64_MAX;
  else if (value <= -kInt64Limit) whole = INT64_MIN;
  else whole = static_cast<int64_t>(value);
  // Going through 64 bits keeps both signed and unsigned spellings: -1 gives 0xFFFFFFFF, and so
  // does 4294967295.
  return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

// An integer member: a number, or a string of hexadecimal digits with an
// optional "0x"; anything else keeps the default.
bool StyleReadBits(const cJSON* object, const char* name, uint32_t* out) {
  const cJSON* item = StyleMember(object, name);
  if (cJSON_IsNumber(item)) {
    *out = StyleLowBits(item->valuedouble);
    return true;
  }
  if (cJSON_IsString(item) && item->valuestring != nullptr) {
    // Base 16 makes strtoul accept the prefix itself: "0x1F" and "1F" both give 31. The string
    // "10" therefore reads as 16, while the number 10 stays 10.
    const unsigned long value = strtoul(item->valuestring, nullptr, 16);
    *out = static_cast<uint32_t>(value);
    return true;
  }
  return false;
}

void StyleReadInt(const cJSON* object, const char* name, int32_t* out) {
  uint32_t bits = 0;
  // The bits are reinterpreted as signed, so a number -1 comes back as -1. When nothing was read,
  // the default in `out` stays.
  if (StyleReadBits(object, name, &bits)) *out = static_cast<int32_t>(bits);
}

// Expects an entry whose constructor has already set its kind's defaults, since members that are
// absent or unreadable are left as they are.
void StyleReadCommon(const cJSON* object, ArrowStyleEntry* entry) {
  StyleReadInt(object, "type", &entry->type);
  StyleReadFloat(object, "width", &entry->width);
  StyleReadFloat(object, "headWidthRate", &entry->headWidthRate);
  StyleReadFloat(object, "headAngle", &entry->headAngle);
  StyleReadFloat(object, "hang", &entry->hang);
  StyleReadFloat(object, "height", &entry->height);
}

// Distance styles give widths in metres; they are kept in world units.
void StyleNormaliseWidth(ArrowStyleEntry* entry) {
  // Needs type and width to be final, so the readers call it after StyleReadCommon. A default
  // width is scaled too when the object gives only the type. It must run once per entry, as a
  // second call would scale again.
  if (entry->type == kArrowStyleTypeDistance) entry->width *= kArrowLengthScale;
}

std::unique_ptr<ArrowStyleEntry> StyleReadTwist(const cJSON* object) {
  auto entry = std::make_unique<TwistArrowStyleEntry>();
  StyleReadCommon(object, entry.get());
  StyleReadFloat(object, "purfleWidthRatio", &entry->purfleWidthRatio);
  StyleReadFloat(object, "tailArrowLengthRatio", &entry->tailArrowLengthRatio);
  StyleReadFloat(object, "headFittleScale", &entry->headFittleScale);
  StyleReadFloat(object, "bodyInnerFittleScale", &entry->bodyInnerFittleScale);
  StyleReadFloat(object, "bodyOuterFittleScale", &entry->bodyOuterFittleScale);
  StyleReadFloat(object, "rotateStepRatio", &entry->rotateStepRatio);
  StyleReadFloat(object, "gradientStartRatioBeforeAnchorPoint", &entry->gradientStartRatioBeforeAnchorPoint);
  StyleReadFloat(object, "gradientEndRatioAfterAnchorPoint", &entry->gradientEndRatioAfterAnchorPoint);
  StyleReadFloat(object, "tailFittleScale", &entry->tailFittleScale);
  StyleNormaliseWidth(entry.get());
  // Border bands never reach the edge of the head.
  if (2.0f * entry->purfleWidthRatio + 1.0f >= 2.0f * entry->headWidthRate) {
    // The test amounts to purfleWidthRatio >= headWidthRate - 0.5. With headWidthRate 1.5, a ratio
    // of 1.0 or more is replaced by 2.0 x kArrowPurfleLimitFactor. The product is formed in double
    // and then clamped, so a huge headWidthRate cannot overflow the float.
    entry->purfleWidthRatio =
        StyleToFloat((2.0 * static_cast<double>(entry->headWidthRate) - 1.0) * kArrowPurfleLimitFactor);
  }
  return entry;
}

std::unique_ptr<ArrowStyleEntry> StyleReadWing(const cJSON* object) {
  auto entry = std::make_unique<WingArrowStyleEntry>();
  StyleReadCommon(object, entry.get());
  // The result can be ignored: on false the default colour has not been touched.
  StyleReadBits(object, "surfaceColor", &entry->surfaceColor);
  StyleReadBits(object, "wallColor", &entry->wallColor);
  StyleNormaliseWidth(entry.get());
  return entry;
}

std::unique_ptr<ArrowStyleEntry> StyleRead3D(const cJSON* object) {
  auto entry = std::make_unique<Arrow3DStyleEntry>();
  StyleReadCommon(object, entry.get());
  StyleReadFloat(object, "purfleWidthRatio1", &entry->purfleWidthRatio1);
  StyleReadFloat(object, "purfleWidthRatio2", &entry->purfleWidthRatio2);
  StyleReadFloat(object, "shadowPurfleWidthRatio", &entry->shadowPurfleWidthRatio);
  StyleReadBits(object, "surfaceColor", &entry->surfaceColor);
  StyleReadBits(object, "purfleColor1", &entry->purfleColor1);
  StyleReadBits(object, "purfleColor2", &entry->purfleColor2);
  StyleReadBits(object, "wallColor", &entry->wallColor);
  StyleReadBits(object, "shadowColor", &entry->shadowColor);
  StyleReadFloat(object, "shadowAngle", &entry->shadowAngle);
  StyleReadFloat(object, "shadowOffsetRate", &entry->shadowOffsetRate);
  StyleReadFloat(object, "headFittleScale", &entry->headFittleScale);
  StyleReadFloat(object, "bodyInnerFittleScale", &entry->bodyInnerFittleScale);
  StyleReadFloat(object, "bodyOuterFittleScale", &entry->bodyOuterFittleScale);
  StyleNormaliseWidth(entry.get());
  return entry;
}

using StyleEntryReader = std::unique_ptr<ArrowStyleEntry> (*)(const cJSON*);

// `read` decides the entry type; everything else about a document is the same for the three kinds.
bool StyleParseDocument(const cJSON* root, ArrowStyleRecord* record, StyleEntryReader read) {
  if (record == nullptr || !cJSON_IsArray(root)) return false;
  record->clear();
  std::vector<double> listed;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, root) {
    // Skipped elements take no index, so entry indices count the objects only, not the array
    // positions.
    if (!cJSON_IsObject(element)) continue;
    // The buffer is reused between elements; without this an entry would also be filed under the
    // levels of the one before it.
    listed.clear();
    const cJSON* levels = StyleMember(element, "level");
    if (cJSON_IsArray(levels)) {
      const cJSON* level = nullptr;
      cJSON_ArrayForEach(level, levels) {
        // A level that is not a number (or not a finite one) lists nothing.
        if (cJSON_IsNumber(level) && isfinite(level->valuedouble)) listed.push_back(level->valuedouble);
      }
    }
    // An object without a usable level is still added. It counts in entryCount and can be reached
    // by entryAt, but no key leads to it, so selectEntry does not return it.
    record->addEntry(read(element), listed);
  }
  record->sortLevels();
  // Entries alone are not enough: [{"width": 5}] fills one entry but lists no level, and so fails.
  return !record->levelMap().empty();
}

}  // namespace

void ArrowStyleJsonDeleter::operator()(cJSON* json) const { cJSON_Delete(json); }

TwistArrowStyleEntry::TwistArrowStyleEntry() : ArrowStyleEntry(kArrowStyleKindTwist) {
  // These members belong to the base struct, so they are assigned in the body; the kind's own
  // members take their defaults from the header.
  type = kTwistStyleDefaultType;
  width = kTwistStyleDefaultWidth;
  headWidthRate = kTwistStyleDefaultHeadWidthRate;
  headAngle = kTwistStyleDefaultHeadAngle;
  hang = kTwistStyleDefaultHang;
  height = kTwistStyleDefaultHeight;
}

std::unique_ptr<ArrowStyleEntry> TwistArrowStyleEntry::clone() const {
  // Copying through the concrete type keeps the kind's own members, which a copy through the base
  // would cut off.
  return std::make_unique<TwistArrowStyleEntry>(*this);
}

WingArrowStyleEntry::WingArrowStyleEntry() : ArrowStyleEntry(kArrowStyleKindWing) {
  type = kWingStyleDefaultType;
  width = kWingStyleDefaultWidth;
  headWidthRate = kWingStyleDefaultHeadWidthRate;
  headAngle = kWingStyleDefaultHeadAngle;
  hang = kWingStyleDefaultHang;
  height = kWingStyleDefaultHeight;
}

std::unique_ptr<ArrowStyleEntry> WingArrowStyleEntry::clone() const {
  return std::make_unique<WingArrowStyleEntry>(*this);
}

Arrow3DStyleEntry::Arrow3DStyleEntry() : ArrowStyleEntry(kArrowStyleKind3D) {
  type = kArrow3DStyleDefaultType;
  width = kArrow3DStyleDefaultWidth;
  headWidthRate = kArrow3DStyleDefaultHeadWidthRate;
  headAngle = kArrow3DStyleDefaultHeadAngle;
  hang = kArrow3DStyleDefaultHang;
  height = kArrow3DStyleDefaultHeight;
}

std::unique_ptr<ArrowStyleEntry> Arrow3DStyleEntry::clone() const { return std::make_unique<Arrow3DStyleEntry>(*this); }

namespace {

// trunc(scaled) within the int32 range; NaN gives 0.
int32_t StyleKeyOfScaled(double scaled) {
  if (scaled != scaled) return 0;
  // The limits are tested before the cast, which is undefined for a double outside the int32
  // range.
  if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

int32_t ArrowStyleLevelKey(double level) { return StyleKeyOfScaled(level * kArrowLevelKeyScale); }

// `levels` must be ascending. With {3, 10, 15}: level 2 takes 3, level 12 takes 10, level 20 takes
// 15, and level 10 takes 10.
bool FindStyleLevel(int32_t level, const std::vector<float>& levels, float* taken) {
  if (levels.empty() || taken == nullptr) return false;
  const float c = static_cast<float>(level);
  const size_t n = levels.size();
  if (levels[0] > c) {
    *taken = levels[0];
    return true;
  }
  if (levels[n - 1] < c) {
    *taken = levels[n - 1];
    return true;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    // The first test covers a level strictly between two neighbours and takes the lower one; a
    // level that meets a listed one is caught by the epsilon tests.
    if ((levels[i] < c && c < levels[i + 1]) || fabsf(c - levels[i]) <= kArrowLevelEpsilon) {
      *taken = levels[i];
      return true;
    }
    if (fabsf(c - levels[i + 1]) <= kArrowLevelEpsilon) {
      *taken = levels[i + 1];
      return true;
    }
  }
  // A list of one level that equals `level` ends here, as the loop needs a pair. selectEntry then
  // uses firstKeyEntry, which gives the entry of that single level.
  return false;
}

void ArrowStyleRecord::clear() {
  m_entries.clear();
  m_levels.clear();
  m_levelMap.clear();
}

void ArrowStyleRecord::swap(ArrowStyleRecord& other) {
  if (&other == this) return;
  // Emptying this record first means the other receives empty containers instead of the old
  // content. The self check above keeps this from wiping the only copy.
  clear();
  m_entries.swap(other.m_entries);
  m_levels.swap(other.m_levels);
  m_levelMap.swap(other.m_levelMap);
}

void ArrowStyleRecord::copyFrom(const ArrowStyleRecord& other) {
  if (&other == this) return;
  clear();
  m_entries.reserve(other.m_entries.size());
  // Clones are appended in the same order, so the indices in the copied level map stay valid.
  for (const auto& entry : other.m_entries) m_entries.push_back(entry->clone());
  m_levels = other.m_levels;
  m_levelMap = other.m_levelMap;
}

void ArrowStyleRecord::scaleWidths(float factor) {
  if (!(factor > 0.0f) || m_entries.empty()) return;
  // The first entry speaks for the whole record, even if later entries have another type. Distance
  // widths were already turned into world units at parse time.
  if (m_entries.front()->type == kArrowStyleTypeDistance) return;
  // Widths change in place, so calls accumulate: factors 2 and 3 give 6 times the width. Records
  // already handed over are shared, so this belongs on a private copy.
  for (auto& entry : m_entries) entry->width *= factor;
}

const ArrowStyleEntry* ArrowStyleRecord::entryOfIndex(size_t index) const {
  return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

const ArrowStyleEntry* ArrowStyleRecord::entryAt(size_t index) const { return entryOfIndex(index); }

const ArrowStyleEntry* ArrowStyleRecord::firstKeyEntry() const {
  return m_levelMap.empty() ? nullptr : entryOfIndex(m_levelMap.begin()->second);
}

const ArrowStyleEntry* ArrowStyleRecord::selectEntry(int32_t level) const {
  if (m_levels.empty() || m_levelMap.empty()) return nullptr;
  float taken = 0.0f;
  if (!FindStyleLevel(level, m_levels, &taken)) return firstKeyEntry();
  // The key is taken in float, as the listed level is held.
  const float scaled = taken * static_cast<float>(kArrowLevelKeyScale);
  const auto it = m_levelMap.find(StyleKeyOfScaled(static_cast<double>(scaled)));
  // addEntry made the keys in double, so the float product can miss one. A listed 16777217 is
  // stored under 167772170 but held as 16777216, which looks up 167772160.
  if (it == m_levelMap.end()) return entryOfIndex(m_levelMap.rbegin()->second);
  return entryOfIndex(it->second);
}

void ArrowStyleRecord::addEntry(std::unique_ptr<ArrowStyleEntry> entry, const std::vector<double>& listed) {
  if (entry == nullptr) return;
  // Taken before the push, so it is the position the new entry gets.
  const size_t index = m_entries.size();
  m_entries.push_back(std::move(entry));
  for (double level : listed) {
    // The last entry to claim a key wins, and levels that truncate alike share one: 12.31 and
    // 12.38 both give 123. The level list still keeps both values.
    m_levelMap[ArrowStyleLevelKey(level)] = index;
    m_levels.push_back(StyleToFloat(level));
  }
}

void ArrowStyleRecord::sortLevels() { std::sort(m_levels.begin(), m_levels.end()); }

bool parseTwistArrowStyle(const cJSON* root, ArrowStyleRecord* record) {
  return StyleParseDocument(root, record, StyleReadTwist);
}

bool parseWingArrowStyle(const cJSON* root, ArrowStyleRecord* record) {
  return StyleParseDocument(root, record, StyleReadWing);
}

bool parseArrow3DStyle(const cJSON* root, ArrowStyleRecord* record) {
  return StyleParseDocument(root, record, StyleRead3D);
}

vitrel::SmartPtr<ArrowStyleRecord> ParseArrowStyleText(ArrowStyleKind kind, const uint8_t* text, size_t length) {
  if (text == nullptr || length == 0) return nullptr;
  // The copy supplies the terminator that cJSON_Parse needs. A NUL inside the text ends the parse
  // there.
  const std::string copy(reinterpret_cast<const char*>(text), length);
  // Frees the tree on every return path. The entries hold plain converted values, so the record
  // does not depend on the tree afterwards.
  std::unique_ptr<cJSON, ArrowStyleJsonDeleter> root(cJSON_Parse(copy.c_str()));
  if (root == nullptr) return nullptr;
  auto record = vitrel::MakeSmart<ArrowStyleRecord>();
  bool parsed = false;
  switch (kind) {
    case kArrowStyleKindTwist:
      parsed = parseTwistArrowStyle(root.get(), record.Get());
      break;
    case kArrowStyleKindWing:
      parsed = parseWingArrowStyle(root.get(), record.Get());
      break;
    case kArrowStyleKind3D:
      parsed = parseArrow3DStyle(root.get(), record.Get());
      break;
    // An unknown kind leaves `parsed` false and ends in null.
    default:
      break;
  }
  if (!parsed) return nullptr;
  return record;
}

}  // namespace veld
