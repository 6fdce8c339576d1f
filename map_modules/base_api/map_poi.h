// The picked-POI record: what a tap on a point of interest hands to the host.
//
// The view's selector fills it from a base-map label, the overlays facet from
// an overlay item with POI content, the smart map from its scene objects; the
// gesture object reads it to decide between candidates and the tap messages
// turn it into the host's POI message. Texts are owned copies; the name is a
// fixed buffer of 16-bit Unicode units that always ends with a terminator.
//
// Threads: made, read and freed on the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace veld {

// Longest POI name in 16-bit Unicode units (one more unit holds the
// terminator).
inline constexpr int32_t kMapPoiNameMaxUnits = 255;
// The constant the selector stores in every record it fills.
inline constexpr int32_t kMapPoiRecordConstant = 400;
// POI types of the record.
inline constexpr int32_t kMapPoiTypeNatural = 2;
inline constexpr int32_t kMapPoiTypeSubway = 3;
inline constexpr int32_t kMapPoiTypeBusiness = 4;
inline constexpr int32_t kMapPoiTypeSmartFirst = 5;
inline constexpr int32_t kMapPoiTypeSmartLast = 7;
inline constexpr int32_t kMapPoiTypeImmersive = 8;
inline constexpr int32_t kMapPoiTypeNatureLine = 9;
// The GIS type of a GIS POI.
inline constexpr int32_t kMapPoiGisTypePoi = 6;
// Function keys with a meaning of their own.
inline constexpr const char* kMapPoiFunctionHookMainMap = "hook_mainmap";
inline constexpr const char* kMapPoiFunctionInteresting = "interesting";

struct MapPoi {
  // The label's 64-bit id as upper-case base-36 text (empty: no id).
  std::string poiId;
  // The name: nameLength units followed by a terminator.
  uint8_t nameLength = 0;
  char16_t name[kMapPoiNameMaxUnits + 1] = {};
  int32_t labelCode = 0;
  // The anchor in the window and in world units (level 20); the height
  // times the global height scale.
  int32_t winx = 0;
  int32_t winy = 0;
  int32_t mapx = 0;
  int32_t mapy = 0;
  int32_t mapz = 0;
  // The projected icon rectangle in window pixels.
  int32_t iconXMin = 0;
  int32_t iconXMax = 0;
  int32_t iconYMin = 0;
  int32_t iconYMax = 0;
  // The high and the low half of the label's key.
  int32_t mainKey = 0;
  int32_t subKey = 0;
  int32_t poiType = 0;
  int32_t subType = 0;
  // The style's mark and the label's own flag.
  uint8_t styleFlag = 0;
  uint8_t labelFlag = 0;
  std::string secondText;
  int32_t recordConstant = 0;
  std::string dataText;
  int32_t category = 0;
  std::string attachedText;
  // What a click on it selects: the id, the kind (1 line label, 2 styled
  // POI, 6 highlighted POI) and the label's style word.
  std::string clickId;
  int32_t clickKind = 0;
  uint16_t styleWord = 0;
  std::string firstText;

  // What the decision, the gate and the messages read.
  int32_t renderPriority = 0;
  // Smart POIs: the tap is theirs whatever lies under it; the gate never
  // suppresses their taps.
  uint8_t isClickType = 0;
  uint8_t passFlag = 0;
  uint8_t isFocus = 0;
  uint8_t isExposured = 0;
  int32_t styleState = 0;
  int32_t entityType = 0;
  std::string gisId;
  std::string gisName;
  int32_t gisType = 0;
  std::vector<std::string> gisHighlightIds;
  // The tap position in degrees.
  double clickLon = 0.0;
  double clickLat = 0.0;
  std::string functionKey;
  // The info text (for smart POIs a JSON document with its map events) and
  // the text used instead for POI types 4 to 6.
  std::string info;
  std::string infoText;
  std::string featureCode;
  std::string extendParam;
  // Smart POIs: the object's extend information asks for an immersive
  // entrance; the id of the clicked data item (INT32_MAX: none); the
  // item's events (name, value) handed to business taps.
  uint8_t immersive = 0;
  int32_t clickedItemId = INT32_MAX;
  std::vector<std::pair<std::string, std::string>> events;

  bool hasId() const { return !poiId.empty(); }
  bool isGisPoi() const { return !gisId.empty() && gisType == kMapPoiGisTypePoi; }
  // The name as a 16-bit text.
  std::u16string nameText() const { return std::u16string(name, nameLength); }
  // Copies at most kMapPoiNameMaxUnits units of `text` and terminates them;
  // answers whether the text had to be cut.
  bool setName(const std::u16string& text) {
    const size_t n = text.size() < size_t{kMapPoiNameMaxUnits} ? text.size() : size_t{kMapPoiNameMaxUnits};
    text.copy(name, n);
    name[n] = u'\0';
    nameLength = static_cast<uint8_t>(n);
    return n < text.size();
  }
};

}  // namespace veld
