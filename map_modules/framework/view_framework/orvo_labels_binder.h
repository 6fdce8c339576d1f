// The labels binder: the map core's grids make label items through it
// without knowing the label classes: the road names of road tiles (through
// the line callback it registers) and the choice of a feature's name among
// its localized names; with it the line label style service over the map
// core's style records.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "labels/line/line_label_item.h"
#include "labels/line/line_label_style.h"
#include "labels/line/road_label_anchor_builder.h"
#include "map_base/roads/road/road_name_labels.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

// One localized name of a feature.
struct MapCoreLocalizedName {
  std::string language;  // "zh-Hans", "zh-Hant", "en", ...
  std::string text;      // UTF-8
  // Glyph information of the name; the second serves the right-to-left and
  // the Ethiopic scripts (see UsesSecondGlyphs).
  std::vector<uint8_t> glyphs;
  std::vector<uint8_t> secondGlyphs;
  bool hasPosition = false;
};

// The text card's markup and its bounds: the first text must give at least
// one and at most kTextCardMaxUnits UTF-16 units, and the whole markup at
// most kTextCardMaxMarkup characters.
inline constexpr size_t kTextCardMaxUnits = 64;
inline constexpr size_t kTextCardMaxMarkup = 511;
inline constexpr char kTextCardMarkup[] =
    "<div style='display:flex;flex-direction:column;width:auto;height:auto;align-items:center;show-border:true'>"
    "<label id='map_text' style='align-self:center;font-size:15px;color:#ffff00ff;font-weight:bold;' "
    "text='%s'></label><label id='map_text2' style='align-self:center;font-size:15px;color:#ffff00ff;"
    "font-weight:bold;' text='%s'></label></div>";

// Label types the binder gives road names: ordinary road names, mountain
// labels and the two further classes.
inline constexpr int32_t kRoadNameLabelType = 0x20001;
inline constexpr int32_t kMountainLabelType = 0x20010;
inline constexpr int32_t kRoadNameClassAType = 0x20002;
inline constexpr int32_t kRoadNameClassBType = 0x20004;
// Most UTF-8 bytes of a road name handed to the label.
inline constexpr int32_t kRoadNameMaxBytes = 128;
// The source pair of the road names of road tiles.
inline constexpr int32_t kRoadNameSourceA = 1;
inline constexpr int32_t kRoadNameSourceB = 20001;

// What a road-name label is made with.
struct RoadNameLabelParams {
  // UTF-8, cut to kRoadNameMaxBytes on a character boundary.
  const char* name = nullptr;
  int32_t type = kRoadNameLabelType;
  // 0 an ordinary road name, 1 and 2 the two further classes.
  int32_t labelClass = 0;
  bool mountain = false;
  bool mountainHitTest = false;
  bool firstCandidate = false;
  int64_t featureId = 0;
  uint16_t priority = veld::kLineLabelDefaultPriority;
  int32_t sourceA = kRoadNameSourceA;
  int32_t sourceB = kRoadNameSourceB;
  bool secondSuppression = false;
};

// The application-side label binder: it registers a line callback with the
// framework through which the map core hands over the named road lines of
// its road tiles, and turns each into a road-name label with the anchors
// along its line; with it the line label style service over the map core's
// style records.
class OrvoLabelsBinder : public CZvRegisteredComponent {
 public:
  explicit OrvoLabelsBinder(vitrel::Framework* framework);
  ~OrvoLabelsBinder() override;

  // The name a feature shows in `viewLanguage`, or null (see the .cpp).
  // `extra` (may be null) is the feature's entry of the extra name list,
  // preferred when `preferExtra` (integer engine parameter 44) is set;
  // the winner's language goes to `languageOut` (may be null).
  static const MapCoreLocalizedName* SelectLocalizedName(const std::vector<MapCoreLocalizedName>* names,
                                                         const std::vector<MapCoreLocalizedName>* extra,
                                                         const std::string& viewLanguage, bool preferExtra,
                                                         std::string* languageOut);
  // Whether a language code takes a name's second glyph information.
  static bool UsesSecondGlyphs(const std::string& language);
  // The text card markup of two UTF-8 texts, with markup characters
  // escaped; false for an empty first text, a first text of more than
  // kTextCardMaxUnits UTF-16 units, or markup longer than
  // kTextCardMaxMarkup (a text is refused rather than cut).
  static bool BuildTextCardMarkup(const std::string& first, const std::string& second, std::string* out);

  // A road-name label; null for a name without text.
  static vitrel::SmartPtr<LineLabelItem> CreateRoadNameLabel(const RoadNameLabelParams& params);
  // The line callback's work for one line record: its anchors.
  static void OnLine(RoadLabelLineRecord& record);
  // The road names of one tile: a label per named line that gets anchors,
  // with the line's anchor group as its anchor set.
  void MakeRoadNameLabels(vitrel::Framework* framework, const maco::RoadNameLines& lines,
                          std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels);
  // Takes the line callback and the style service out of the framework's
  // registry (once).
  void ReleaseLineCallback();

 private:
  class LineCallback;

  vitrel::Framework* framework_;
  vitrel::SmartPtr<LineCallback> lineCallback_;
  bool lineCallbackAdded_ = false;
  vitrel::SmartPtr<LineLabelStyleService> styles_;
  bool stylesAdded_ = false;
};
