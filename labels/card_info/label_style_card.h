// The card styles of a point label's card: what the card record reads of
// the card style table of the label's style (the style service read it from
// the style file; the label's style holder hands it over).
//
// - The card: the card style of the label's key chooses, for the label's
//   level and state, a template by its rules from the keys the label binds
//   (card_template.h); the expanded card (the template's layout text with
//   the attributes its elements give the views, and the sub-cards the rules
//   map the label's values to) becomes the POI card the label shows, and its
//   content key the card's template id.
// - Icons: the icon style of an icon key (card_style_sheet.proto) gives the
//   icon's URL.
// - Animations: elements named as the animations a card's views name
//   describe them (card_style_sheet.proto gives their attributes).
//
// Logic thread (the label's).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/card/card_animation_descriptor.h"
#include "labels/card/card_label_data.h"
#include "map_modules/components/card_poi/poi_card_style_reader.h"
#include "style/card/card_style_table.h"

namespace veld {

// Attributes of an animation element.
inline constexpr char kCardAnimationProperty[] = "property";
inline constexpr char kCardAnimationDuration[] = "duration";
inline constexpr char kCardAnimationFrom[] = "from";
inline constexpr char kCardAnimationTo[] = "to";
inline constexpr char kCardAnimationCurve[] = "curve";
inline constexpr char kCardAnimationRepeat[] = "repeat";
// Values of "property".
inline constexpr char kCardAnimationAlpha[] = "alpha";
inline constexpr char kCardAnimationScale[] = "scale";
// The longest animation and the most repeats an element may ask for.
inline constexpr float kCardAnimationMaxDurationMs = 60000.0f;
inline constexpr int32_t kCardAnimationMaxRepeat = 1000;

// What card label data reads of a label's card styles: the one table, the
// label's level as zoom and the view's density.
class StyleCardFramework : public CardLabelFramework {
 public:
  StyleCardFramework(const CZvCardStyleTable* table, float zoom, float density)
      : table_(table), zoom_(zoom), density_(density) {}
  const CZvCardStyleTable* CardStyleTable(int64_t) override { return table_; }
  float CameraZoomLevel() const override { return zoom_; }
  float DensityScale() const override { return density_; }

 private:
  const CZvCardStyleTable* table_;
  float zoom_;
  float density_;
};

// The marker render data of a label's binding: its element map (the
// parameters the rules map to sub-cards) holds every bound key with its
// first value.
class BindingMarkerData : public CardMarkerRenderData {
 public:
  void ResetTemplateState() override { elements_.clear(); }
  void Prepare(const CardKeyList& keys, const CardValueLists& strings, const CardIntegerLists& integers,
               float zoom) override;
  const CardParameterMap* ElementMap() const override { return &elements_; }
  void SetChangedNames(const std::vector<std::string>&) override {}
  void Reprepare(const CardKeyList&, const CardValueLists&, const CardIntegerLists&, float) override {}

 private:
  CardParameterMap elements_;
};

// The POI card of an expanded card: the root's template with its elements
// as the views it styles, its anchor and sub-style, and each sub-card under
// its name. `table` is the table the card was expanded from (its child
// table of the sub-style holds the templates when it is loaded). Null
// without a root.
PoiCardStyleSetRef PoiCardOfContent(const CardContentResult& content,
                                    const std::shared_ptr<const CZvCardStyleTable>& table);

// The descriptor an animation element describes; false (with a log line)
// when an attribute is missing or out of its range.
bool ReadCardAnimationElement(const CardStyleElement& element, CardAnimationDescriptor* out);

}  // namespace veld
