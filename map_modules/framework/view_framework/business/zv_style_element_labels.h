// The view's side of the style-elements facet: the point labels a host
// business places through it.
//
// - LoadStyleElementScenePoints reads the points of an element's scene
//   data: a smart-map scene record file (decoded with its bounds) whose
//   documents' placemarks with a point geometry are the points.
// - ViewStyleElementItemMaker makes and updates their point label items
//   (StyleElementLabelItem) from the point's style key in the view's label
//   style provider (the styles of the style the view shows).
// - StyleElementsLabelSource hands the elements of the view's elements
//   manager to the label collector as business labels.
//
// Threads: the view's logic thread (the facet's parse tasks run there; the
// loader reads only its arguments and may run anywhere).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "labels/collector/label_collector_owner.h"
#include "labels/point/point_label_item.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/map_style_elements_data.h"
#include "map_modules/business/map_style_elements_manager.h"
#include "render/math/rectd.h"

class CZvOrvoFramework;

namespace vitrel {
class Framework;
}  // namespace vitrel
namespace maco {
class LabelStyleProvider;
}  // namespace maco

namespace veld {

// The label type the facet's point labels are made with.
inline constexpr uint32_t kStyleElementLabelType = 0x11000;
// The card state the labels are made in.
inline constexpr int32_t kStyleElementLabelBaseState = 0;
// The style slot (or point attribute) naming the label's icon: a positive
// icon code of the view's icon set ("asset://icons/poi_<code>.png").
inline constexpr char kStyleElementIconSlot[] = "icon";
// The level of the world coordinates the labels are placed at.
inline constexpr int32_t kStyleElementWorldLevel = 20;
// The zoom range of a placemark that names none.
inline constexpr int16_t kStyleElementDefaultMinZoom = 3;
inline constexpr int16_t kStyleElementDefaultMaxZoom = 20;
// Coordinates of the scene data are millionths of a degree.
inline constexpr double kStyleElementMicroDegrees = 1e6;

// A point label of a host business.
class StyleElementLabelItem : public PointLabelItem {
 public:
  // The key of its point (the point id in base 36) and the module value of
  // the business that placed it (kStyleElementsRecommendModuleValue for the
  // recommendation module).
  uint64_t elementKey = 0;
  int32_t moduleValue = 0;
  int32_t elementType = 0;
  // The tracking code of its exposure records and tap records.
  std::string trackingCode = kStyleElementsTrackingCode;
  // The note of the business for the point.
  bool hasNote = false;
  StyleElementNote note;

  // The point label's record with the tracking code as the label's
  // function text and the note as its extension.
  bool GetRecordInfo(LabelRecordInfo* out) const override;
  int32_t GetAttributeType() const override { return elementType; }
};

// The points of an element's scene data (see above): id, name, style key,
// priority, rank, rank key (the placemark's 64-bit user value), zoom range,
// position and attribute pairs (the placemark's properties). Placemarks
// without a point geometry or a coordinate are left out. False, `points`
// empty, when the bytes are not such a file (each bound of the scene
// record decoder holds); `styleName` is the style the points are read for.
bool LoadStyleElementScenePoints(const std::vector<uint8_t>& bytes, const std::string& styleName,
                                 std::vector<StyleElementPoint>& points);

class ViewStyleElementItemMaker : public StyleElementItemMaker {
 public:
  // `framework` and `provider` (may be null: no item is made) outlive the
  // maker.
  ViewStyleElementItemMaker(vitrel::Framework* framework, maco::LabelStyleProvider* provider);

  uint64_t KeyOf(BaseLabelItem* item) override;
  // Null, with the "Not find style record" line, when the provider has no
  // style of the point's style key.
  StyleElementRef Create(const StyleElementPoint& point, uint64_t key, int32_t moduleValue,
                         const StyleElementPointLook& look, int32_t zoom) override;
  void Update(BaseLabelItem* item, const StyleElementPoint& point, const StyleElementPointLook& look,
              int32_t zoom) override;
  void ApplyNote(BaseLabelItem* item, const StyleElementNote& note) override;

 private:
  // The style index of a style key; false (logged) without one.
  bool FindStyle(const StyleElementPoint& point, int32_t* index);
  void ApplyLook(StyleElementLabelItem* item, const StyleElementPoint& point, const StyleElementPointLook& look,
                 bool update);

  vitrel::Framework* m_framework;
  maco::LabelStyleProvider* m_provider;
};

// The business labels of a view's elements manager for the label
// collector: every element of every container (the collector keeps those
// of the current zoom). The manager is held weakly: once it goes, the
// source gives nothing.
class StyleElementsLabelSource : public LabelBusinessSource {
 public:
  // `region` gives the view's collect rectangle in world units.
  StyleElementsLabelSource(std::weak_ptr<MapStyleElementsManager> manager, std::function<vitrel::Rectd()> region);

  void UpdateForView() override;
  void FillBusinessLabels(std::vector<BaseLabelItemRef>* out, int32_t mode) override;

 private:
  std::weak_ptr<MapStyleElementsManager> m_manager;
  std::function<vitrel::Rectd()> m_region;
  std::vector<StyleElementRef> m_scratch;
};

// The services the style-elements facet of the view of `framework` takes
// (MapStyleElementsOperatorImpl::setViewServices): the scene loader above,
// an item maker over the view's label style provider, `styleName` (the
// view's current style name), the registration with the view's label
// controller and the label refresh of a commit (refresh source 4, then
// state 260 with a re-collection). `framework` outlives the services.
StyleElementsViewServices MakeStyleElementsViewServices(CZvOrvoFramework* framework,
                                                        std::function<std::string()> styleName);

}  // namespace veld
