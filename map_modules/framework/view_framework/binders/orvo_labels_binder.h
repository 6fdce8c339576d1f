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
#include "map_modules/framework/view_framework/binders/orvo_labels_binder_records.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel
namespace maco {
class LabelStyleProvider;
}  // namespace maco
namespace veld {
class PointLabelItem;
}  // namespace veld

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

// The text card: its label style (id, sub-id, level) and display levels.
inline constexpr uint32_t kTextCardStyleId = 10001;
inline constexpr uint32_t kTextCardStyleSubId = 1;
inline constexpr int32_t kTextCardStyleLevel = 20;
inline constexpr float kTextCardMinLevel = 3.0f;
inline constexpr float kTextCardMaxLevel = 20.0f;
// The label refresh source of the map core's requests.
inline constexpr int32_t kLabelsBinderRefreshSource = 5;

// What a text card request carries: an existing card to move or place, or
// the two texts of a new one at (x, y) in world units.
struct TextCardLabelRecord {
  vitrel::SmartPtr<veld::PointLabelItem> existing;
  // With an existing card: (x, y) is an offset to move it by, else its new
  // position.
  bool move = false;
  int32_t x = 0;
  int32_t y = 0;
  std::string first;  // UTF-8
  std::string second;
};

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

// The application-side label binder: it publishes its operations as the
// labels binder component (orvo_labels_binder_records.h) in the
// framework's object registry, registers a line callback through which the
// map core hands over the named road lines of its road tiles and turns
// each into a road-name label with the anchors along its line; with it the
// line label style service over the map core's style records.
class OrvoLabelsBinder : public vitrel::RefCounted {
 public:
  explicit OrvoLabelsBinder(vitrel::Framework* framework);
  ~OrvoLabelsBinder() override;

  // The component leaves the object registry (once); its operations stay
  // bound until the binder goes.
  void ReleaseRegistration();
  bool IsRegistered() const;
  maco::LabelsBinderComponent* GetComponent() const { return component_.Get(); }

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
  static vitrel::SmartPtr<veld::LineLabelItem> CreateRoadNameLabel(const RoadNameLabelParams& params);
  // The line callback's work for one line record: its anchors.
  static void OnLine(veld::RoadLabelLineRecord& record);
  // The road names of one tile: a label per named line that gets anchors,
  // with the line's anchor group as its anchor set.
  void MakeRoadNameLabels(vitrel::Framework* framework, const maco::RoadNameLines& lines,
                          std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels);
  // Takes the line callback and the style service out of the framework's
  // registry (once).
  void ReleaseLineCallback();

  // The view's label styles (not owned; null: no point label is made).
  void SetStyleProvider(maco::LabelStyleProvider* provider) { provider_ = provider; }
  // A text card, or the existing card moved or placed (the same item). Null
  // for a first text that gives no or more than kTextCardMaxUnits UTF-16
  // units, markup longer than kTextCardMaxMarkup, or no card style.
  vitrel::SmartPtr<veld::PointLabelItem> CreateTextCardLabel(const TextCardLabelRecord& record);
  // Asks the view's label refresh for an immediate refresh (source 5);
  // nothing without the view's user parameters.
  void RefreshLabels();
  // Whether the view's labels still want a refresh (this frame's decision
  // or an immediate request).
  bool IsLabelRefreshPending() const;

  // ---- the map core's label requests (orvo_labels_binder_requests.cpp);
  // each answers null when a required input is missing.
  // A POI's point label with its localized name (at most 128 bytes).
  vitrel::SmartPtr<veld::PointLabelItem> CreatePointLabel(const CreatePointLabelParam& request);
  // A point label whose text joins the names of the record's POIs.
  vitrel::SmartPtr<veld::PointLabelItem> CreatePoiListLabel(const CreatePoiListLabelParam& request);
  // A line label in the text style of a style element (type 0x20020).
  vitrel::SmartPtr<veld::LineLabelItem> CreateStyledLineLabel(const StyledLineLabelRecord& record);
  // A point label of a style element of type 10008.
  vitrel::SmartPtr<veld::PointLabelItem> CreateStyleElementLabel(const StyleElementLabelParam& request);
  // A point label with its own level range, position and card text.
  vitrel::SmartPtr<veld::PointLabelItem> CreateStyledPointLabel(const StyledPointLabelParam& request);
  // A point label whose size follows the record; a level rule of its style
  // may raise its minimum level.
  vitrel::SmartPtr<veld::PointLabelItem> CreateRankedPointLabel(const RankedPointLabelParam& request);
  // The depth information label of a traffic tile.
  vitrel::SmartPtr<veld::PointLabelItem> CreateDepthInfoLabel(const DepthInfoLabelRecord& record);
  // Lays each label of the group along its line (anchors and the levels
  // that have them); the number of labels that got anchors.
  int32_t LayoutLineLabels(LineLabelGroup& group);
  // The map core's level rules (empty: no rule raises a level).
  void SetLevelRuleProvider(MapCoreLevelRuleProvider provider) { levelRules_ = std::move(provider); }

  // The size of a ranked point label: in low-device mode 4.219 times the
  // record percent (in hundredths), else 0; label types other than 0x10008
  // and 0x10800 take 6.698324 x (scale x valueA + valueB) instead.
  static float RankedLabelSize(bool lowDevice, int32_t labelType, float percent, float scale, float valueA,
                               float valueB);

 private:
  class LineCallback;
  // Anchors the label along the line; false when it gets none.
  static bool AnchorAlongLine(veld::LineLabelItem* item, vitrel::Framework* framework, const float* points,
                              size_t pointCount, int32_t stride, double originX, double originY, int32_t styleClass);
  // The view language of the user parameters ("" without them) and
  // integer engine parameter 44.
  std::string ViewLanguage() const;
  bool PrefersExtraNames() const;
  void BindComponent();

  vitrel::Framework* framework_;
  vitrel::SmartPtr<maco::LabelsBinderComponent> component_;
  MapCoreLevelRuleProvider levelRules_;
  maco::LabelStyleProvider* provider_ = nullptr;
  vitrel::SmartPtr<LineCallback> lineCallback_;
  bool lineCallbackAdded_ = false;
  vitrel::SmartPtr<veld::LineLabelStyleService> styles_;
  bool stylesAdded_ = false;
};
