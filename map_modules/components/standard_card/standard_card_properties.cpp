/*
 * Turns a card item's key and value table into one StandardCardProperties record. Each entry runs
 * through a single chain of key tests that writes straight into the record, so a later accepted
 * value replaces an earlier one, while the maps gather names across entries. JSON values are
 * parsed for the span of one entry and their members copied out as text, from which numbers are
 * then read. The widget id list is split only after the whole table has been read.
 */
#include "map_modules/components/standard_card/standard_card_properties.h"

#include <cjson/cJSON.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "map_modules/components/card/style_values.h"
#include "map_modules/components/card/text_slice.h"

namespace veld {
namespace {

constexpr double kAlphaPercent = 100.0;
// "${" + at least one character + "}".
constexpr size_t kMinCardTemplateKeyLength = 4;

// Frees the whole parse tree on each return path. Member pointers taken from the tree are borrowed
// and die with the CardJsonRef, so text has to be copied out before it goes.
struct CardJsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using CardJsonRef = std::unique_ptr<cJSON, CardJsonDeleter>;

// The object a value holds; null when it is no JSON object.
CardJsonRef ParseObject(const std::string& text) {
  // The length is passed along, so the parse stops at the end of the string's bytes. Empty or
  // malformed text gives null, which callers treat as an entry that changes nothing.
  CardJsonRef json(cJSON_ParseWithLength(text.data(), text.size()));
  if (json && !cJSON_IsObject(json.get())) json.reset();
  return json;
}

// A member's value as text: strings as they are, numbers and booleans
// printed; false for anything else (arrays, objects, null).
bool MemberText(const cJSON* member, std::string* out) {
  // The cJSON type tests answer false for a null pointer, so an absent member falls through to the
  // final false and `out` stays untouched.
  if (cJSON_IsString(member)) {
    *out = member->valuestring != nullptr ? member->valuestring : "";
    return true;
  }
  if (cJSON_IsBool(member)) {
    *out = cJSON_IsTrue(member) ? "true" : "false";
    return true;
  }
  if (cJSON_IsNumber(member)) {
    // Printing makes the number 3 and the string "3" the same text, so callers read both alike.
    // The printed buffer belongs to the caller and is released once copied.
    char* printed = cJSON_PrintUnformatted(member);
    if (printed == nullptr) return false;
    *out = printed;
    cJSON_free(printed);
    return true;
  }
  return false;
}

// The named member's text, "" when absent or not text.
std::string MemberTextOf(const cJSON* object, const char* name) {
  std::string text;
  if (!MemberText(cJSON_GetObjectItemCaseSensitive(object, name), &text)) text.clear();
  return text;
}

// The text members of an object value, by name. A member without a name
// (a key of "" or one that starts with a NUL byte) names no div, style or
// template key and is skipped.
template <typename Sink>
void ForEachTextMember(const std::string& value, Sink sink) {
  // The tree lives until the last sink call, and the sink gets string copies it may keep. A name
  // that occurs twice reaches the sink twice, so in a map the later one stays.
  CardJsonRef json = ParseObject(value);
  if (!json) return;
  const cJSON* member = nullptr;
  cJSON_ArrayForEach(member, json.get()) {
    std::string text;
    if (member->string == nullptr || member->string[0] == '\0') continue;
    if (MemberText(member, &text)) sink(std::string(member->string), text);
  }
}

// The integer of a text as atoi reads it, clamped to 32 bits (atoi itself
// is undefined past them).
int32_t IntOf(const std::string& text) {
  // Reading stops at the first character that is no digit: "12px" gives 12, "" and "abc" give 0.
  // strtoll saturates on longer numbers, so "3000000000" and anything larger end as INT32_MAX.
  const long long value = strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A refused value leaves the flag not given, so or_ still answers its fallback. "0" counts as
// given and off, "2" as given and on, while "-1" and "true" are refused.
bool TakeDigitFlag(const std::string& value, CardPropertyFlag* flag) {
  if (!IsCardDigitText(value)) return false;
  flag->take(IntOf(value) > 0);
  return true;
}

void ReadIconSource(const std::string& value, CardIconSource* icon) {
  CardJsonRef json = ParseObject(value);
  if (!json) return;
  icon->given = true;
  icon->categoryName = MemberTextOf(json.get(), "ttag");
  icon->brandText = MemberTextOf(json.get(), "brand");
  icon->background = IntOf(MemberTextOf(json.get(), "hasBackground")) > 0;
  icon->mainKey = static_cast<uint32_t>(IntOf(MemberTextOf(json.get(), "mainKey")));
  icon->subKey = static_cast<uint32_t>(IntOf(MemberTextOf(json.get(), "subKey")));
  // Presence is tested apart from the value because an absent member would read as 0 and replace
  // the -1 that means no state. When it is absent, the state from an earlier entry also stays.
  const cJSON* state = cJSON_GetObjectItemCaseSensitive(json.get(), "state");
  if (state != nullptr) icon->iconState = IntOf(MemberTextOf(json.get(), "state"));
}

void ReadFillColors(const std::string& value, StandardCardProperties* out) {
  CardJsonRef json = ParseObject(value);
  if (!json) return;
  const int32_t mode = IntOf(MemberTextOf(json.get(), "mode"));
  // Mode 1 selects RGBA; any other mode, an absent one included since it reads as 0, selects ARGB.
  // The same format then applies to the widget colours.
  const int32_t format = mode == 1 ? card::kColorFormatRgba : card::kColorFormatArgb;
  const std::string main = MemberTextOf(json.get(), "main");
  uint32_t argb = 0;
  if (!main.empty() && card::parseColor(card::TextSlice(main), format, &argb)) {
    out->hasMainFill = true;
    out->mainFill = argb;
  }
  const cJSON* widgets = cJSON_GetObjectItemCaseSensitive(json.get(), "widgets");
  // The main colour is already stored here, so a missing or non-object "widgets" costs only the
  // widget colours.
  if (!cJSON_IsObject(widgets)) return;
  const cJSON* member = nullptr;
  cJSON_ArrayForEach(member, widgets) {
    std::string text;
    if (member->string == nullptr || !MemberText(member, &text)) continue;
    // Each widget stands alone: one colour that does not parse is passed over and the rest are
    // still read.
    if (card::parseColor(card::TextSlice(text), format, &argb)) out->widgetFills[member->string] = argb;
  }
}

void SplitWidgetIds(const std::string& text, std::vector<std::pair<std::string, std::string>>* pairs) {
  size_t start = 0;
  // For "a.1,b,c.2.3,d.4" the pairs are (a, 1) and (d, 4): "b" has no dot and "c.2.3" has two. The
  // last entry sets `comma` to the text size, so `start` moves one past it and ends the loop;
  // empty text yields one empty entry, which is dropped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string entry = text.substr(start, comma - start);
    const size_t dot = entry.find('.');
    if (dot != std::string::npos && entry.find('.', dot + 1) == std::string::npos) {
      pairs->emplace_back(entry.substr(0, dot), entry.substr(dot + 1));
    }
    start = comma + 1;
  }
}

bool IsTemplateKey(const std::string& key) {
  // "${a}" is the shortest key that passes; "${}" has three characters and is refused.
  return key.size() >= kMinCardTemplateKeyLength && key.compare(0, 2, "${") == 0 && key.back() == '}';
}

// One entry; the rules in the order the table is matched.
void ReadEntry(const std::string& key, const std::string& value, StandardCardProperties* out) {
  // A key that matches a branch is spent there even when its value is refused; it does not go on
  // to later branches.
  if (key == "labelHeight") {
    // The digit test comes before atof, so "12" is taken but "12.5" and "-3" are not.
    if (IsCardDigitText(value)) {
      out->hasLabelHeight = true;
      out->labelHeight = atof(value.c_str());
    }
  } else if (key == "playTweenOn3D") {
    TakeDigitFlag(value, &out->tweenOn3D);
  } else if (IsTemplateKey(key)) {
    // Stored under the full key, braces included. This test stands before the "replaceDiv" search,
    // so "${replaceDiv}" is a template value.
    out->templateValues[key] = value;
  } else if (key == "foreignName") {
    out->foreignName = value;
  } else if (key == "immersiveEntrace") {
    TakeDigitFlag(value, &out->immersiveEntrance);
  } else if (key == "immersiveInModel") {
    TakeDigitFlag(value, &out->immersiveInModel);
  } else if (key == "waitingResource") {
    TakeDigitFlag(value, &out->waitingResource);
  } else if (key == "animationEnable") {
    TakeDigitFlag(value, &out->animationEnable);
  } else if (key == "trafficEvent") {
    TakeDigitFlag(value, &out->trafficEvent);
  } else if (key == "billboard") {
    TakeDigitFlag(value, &out->billboard);
  } else if (key == "earthBarrage") {
    TakeDigitFlag(value, &out->earthBarrage);
  } else if (key == "buildingAlpha") {
    TakeDigitFlag(value, &out->buildingAlpha);
  } else if (key == "styleIconSource") {
    ReadIconSource(value, &out->iconSource);
  } else if (key.find("replaceDiv") != std::string::npos) {
    // The key only has to contain "replaceDiv", so differently named keys feed one map. Members
    // "3" and "03" share index 3 and the later replaces the earlier; the pair keeps the name as
    // written.
    ForEachTextMember(value, [out](const std::string& name, const std::string& text) {
      out->divReplacements[IntOf(name)] = std::make_pair(name, text);
    });
  } else if (key == "updateDivStyle") {
    ForEachTextMember(value,
                      [out](const std::string& name, const std::string& text) { out->divStyleUpdates[name] = text; });
  } else if (key == "initAlpha") {
    if (IsCardDigitText(value)) {
      out->hasAlpha = true;
      // The divisor is a double, so "50" gives 0.5 and not an integer quotient of 0.
      out->alpha = IntOf(value) / kAlphaPercent;
    }
  } else if (key == "updateDivValue") {
    ForEachTextMember(value,
                      [out](const std::string& name, const std::string& text) { out->divValueUpdates[name] = text; });
  } else if (key == "lottieIconSource") {
    ForEachTextMember(value, [out](const std::string& name, const std::string& text) {
      out->lottieIconSources[name] = text;
      // The source also becomes a template value under its bare member name, with no "${" and "}"
      // required, and replaces an earlier value of that name.
      out->templateValues[name] = text;
    });
  } else if (key == "updateStyleCollision") {
    ForEachTextMember(value, [out](const std::string& name, const std::string& text) {
      out->collisionStyleUpdates[IntOf(name)] = text;
    });
  } else if (key == "enableMarkStyle") {
    // Unlike the CardPropertyFlag keys there is no digit test: "abc" reads as 0 and turns off a
    // style that is on by default.
    out->markStyle = IntOf(value) > 0;
  } else if (key == "styleWidgetId") {
    out->hasStyleWidgetIds = true;
    out->styleWidgetIds = value;
  } else if (key == "indoorData") {
    CardJsonRef json = ParseObject(value);
    if (!json) return;
    const std::string building = MemberTextOf(json.get(), "building_id");
    const std::string floor = MemberTextOf(json.get(), "floor_name");
    // An empty or absent member keeps what an earlier entry gave.
    if (!building.empty()) out->buildingIdText = building;
    if (!floor.empty()) out->floorNameText = floor;
  } else if (key == "animationToken") {
    if (IsCardDigitText(value)) out->animationToken = IntOf(value);
  } else if (key == "scale") {
    out->hasScale = true;
    // No digit test here, so fractions such as "1.5" are accepted.
    out->scale = static_cast<float>(atof(value.c_str()));
  } else if (key == "noteSpm") {
    out->hasNote = true;
    out->noteSpm = value;
  } else if (key == "noteExtraParam") {
    out->hasNote = true;
    out->noteExtraParam = value;
  } else if (key == "fillColor") {
    ReadFillColors(value, out);
  } else if (key == "businessType") {
    out->hasBusinessType = true;
    out->businessType = value;
  } else if (key == "poiInfo") {
    CardJsonRef json = ParseObject(value);
    if (!json) return;
    out->hasPoiInfo = true;
    out->poiFlag = IntOf(MemberTextOf(json.get(), "poiFlag")) > 0;
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(json.get(), "poiId");
    // Only a JSON string counts as the id; a number gives "", where MemberTextOf would have
    // printed it.
    out->poiId2 = cJSON_IsString(id) && id->valuestring != nullptr ? id->valuestring : "";
  }
}

}  // namespace

bool IsCardDigitText(const std::string& text) {
  // Empty text is refused first, since the loop would otherwise accept it.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

StandardCardProperties ReadStandardCardProperties(const CardParamList& table) {
  StandardCardProperties out;
  for (const auto& entry : table) ReadEntry(entry.first, entry.second, &out);
  // Split after the loop because a later "styleWidgetId" replaces the earlier string; splitting
  // per entry would mix the pairs of both.
  if (out.hasStyleWidgetIds) SplitWidgetIds(out.styleWidgetIds, &out.widgetIdPairs);
  return out;
}

}  // namespace veld
