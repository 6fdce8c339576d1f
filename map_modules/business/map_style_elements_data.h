// The style elements a host business hands to the style-elements facet:
// each element carries encoded scene data of point records and two JSON
// texts, the element properties of its points (zoom range, rank, type,
// style slots) and notes for them. This header reads the JSON texts, turns
// point ids into label keys and computes the rank keys of the points.
//
// Pure functions; any thread.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace veld {

// Version text of the element format the facet reads.
inline constexpr char kStyleElementsVersion[] = "1610";
// Scene key under which element data is loaded.
inline constexpr char kStyleElementsSceneKey[] = "ExStyleElements";
// Module name whose items carry kStyleElementsRecommendModuleValue.
inline constexpr char kStyleElementsRecommendModule[] = "poi_recommend_module";
inline constexpr int32_t kStyleElementsRecommendModuleValue = 11;
// Rank keys made from a rank: rank * kStyleElementsRankScale (truncated)
// plus kStyleElementsRankBase.
inline constexpr double kStyleElementsRankScale = 1000000.0;
inline constexpr uint64_t kStyleElementsRankBase = 0xE600000000000000ull;
// A real "only_attribution" is true above this magnitude.
inline constexpr double kStyleElementsTrueEpsilon = 1e-8;
// Source kind and tracking code of the facet's point labels.
inline constexpr int32_t kStyleElementsSourceKind = 8;
inline constexpr char kStyleElementsTrackingCode[] = "QXT100099";
// Render request reason of an element update.
inline constexpr int32_t kStyleElementsRenderReason = 213;
// Attribute name of a point's foreign name.
inline constexpr char kStyleElementsForeignName[] = "foreignName";

// One element of a business.
struct MapStyleElementData {
  std::string data;
  std::string properties;
  std::string extNotes;
};

// The properties of one point; a key that is absent or of another kind
// keeps its default.
struct StyleElementProperties {
  int32_t elementType = 0;
  int16_t minZoom = -1;
  int16_t maxZoom = -1;
  float rank = -1.0f;
  uint64_t rankKey = 0;
  std::map<std::string, std::string> styleSlots;
};

struct StyleElementNote {
  bool onlyAttribution = false;
  std::string extendNote;
};

using StyleElementPropertiesMap = std::unordered_map<std::string, StyleElementProperties>;
using StyleElementNotesMap = std::unordered_map<std::string, StyleElementNote>;

// Reads {"element_properties": [{"id": ..., ...}, ...]}; entries without a
// non-empty id are skipped, and the first entry of an id stays. False when
// the text is not such an object.
bool ParseStyleElementProperties(const std::string& json, StyleElementPropertiesMap& out);
// Reads {"poi_ex_notes": [{"id", "extend_note", "only_attribution"}, ...]};
// an entry needs "id" and "extend_note"; a later entry of an id overwrites.
// False when the text is not such an object.
bool ParseStyleElementNotes(const std::string& json, StyleElementNotesMap& out);

// The label key of a point id: the id read as a base-36 number (0 for ids
// of 11 or more characters).
uint64_t StyleElementPointKey(const std::string& id);
// The rank key of a rank: rank * 1,000,000 (truncated) + 0xE600000000000000.
uint64_t StyleElementRankKey(float rank);

// A point record of an element's scene data.
struct StyleElementPoint {
  std::string id;
  int64_t styleKey = 0;
  int32_t priority = 0;
  int16_t minZoom = -1;
  int16_t maxZoom = -1;
  float rank = 0.0f;
  uint64_t rankKey = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string name;
  double longitude = 0.0;
  double latitude = 0.0;
  double height = 0.0;
  bool skipped = false;
};

// What a point gives its label item.
struct StyleElementPointLook {
  int32_t elementType = 0;
  int16_t minZoom = -1;
  int16_t maxZoom = -1;
  uint64_t rankKey = 0;
  std::map<std::string, std::string> textAttributes;
  std::string foreignName;
};

// The look of a point with its element properties (null: none): the
// point's zoom range and rank key, its attribute pairs ("foreignName"
// giving the foreign name), then the properties' style slots over the
// attributes, their element type, their zoom bounds where at least 1 and
// their rank key ("rankStr", else a positive "rank").
StyleElementPointLook StyleElementLookOf(const StyleElementPoint& point, const StyleElementProperties* properties);

}  // namespace veld
