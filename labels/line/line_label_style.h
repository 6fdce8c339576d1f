// Styles of line labels: the font, colours, border and spacing of a road
// name for the current zoom level, taken from the map-core style records of
// the label's source pair, and the layout check that decides whether the
// glyph records and glyph offsets must be recomputed before the glyphs are
// placed (a new zoom level, text scale or camera pitch).
//
// Threads: the view's logic thread, and the collision thread on the pass's
// own copy of a label.
#pragma once

#include <stdint.h>

#include "glyph/label_base/label_style_context.h"
#include "labels/line/line_label_item.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class Camera;
}

namespace veld {

class LineLabelStyleService;
// The key of the map-core style service of line labels in the view's service
// table, and the service's two style tables (text styles, 3D road styles).
inline constexpr vitrel::ServiceKey<LineLabelStyleService> kLineLabelStyleService{
    vitrel::ServiceSlot::kLineLabelStyles};
inline constexpr int32_t kLineLabelStyleTableText = 1;
inline constexpr int32_t kLineLabelStyleTable3DRoad = 10;
// A minimum display level this close to 3 counts as 1.
inline constexpr float kLineLabelLowestMinLevel = 3.0f;
inline constexpr float kLineLabelLowestMinLevelAs = 1.0f;
// Highest level whose next level is looked up for mountain labels.
inline constexpr int32_t kLineLabelMaxStyleLevel = 21;
// Style modes of a level: normal and focused.
inline constexpr int32_t kLineLabelStyleModeNormal = 0;
inline constexpr int32_t kLineLabelStyleModeFocus = 1;
// Engine parameters of the text scale: the scale, the scale of names and
// the bool of the extended text scale.
inline constexpr int32_t kFloatParamTextScale = 0;
inline constexpr int32_t kFloatParamTextNameScale = 96;
inline constexpr int32_t kBoolParamTextScaleExt = 43;
// The layout check recomputes beyond these changes.
inline constexpr float kLineLabelTextScaleTolerance = 0.01f;
inline constexpr float kLineLabelPitchTolerance = 0.1f;

// The map core's style records of line labels, found in the framework's
// service table under kLineLabelStyleService.
class LineLabelStyleService : public vitrel::RegistryObject {
 public:
  ~LineLabelStyleService() override = default;
  // The style set of a source pair in `table`; null when there is none.
  virtual veld::LineLabelStyleSetRef LookUp(int32_t sourceA, int32_t sourceB, int32_t table) = 0;
  // Whether the map shows 3D roads.
  virtual bool Is3DRoadMode() const = 0;
};

// The view's style service; null when none is registered.
vitrel::SmartPtr<LineLabelStyleService> FindLineLabelStyleService(vitrel::Framework* framework);

// What the layout check compares with the values of its last run.
struct LineLabelLayoutInputs {
  int32_t level = 0;
  bool textScaleExt = false;
  float textScaleProduct = 1.0f;
  float pitchDegrees = 0.0f;
};
// Text scale settings of the view's engine parameters and the camera's
// level and pitch.
LineLabelLayoutInputs ReadLineLabelLayoutInputs(vitrel::Framework* framework, const vitrel::Camera* camera);

class LineLabelStyler {
 public:
  // The style update of `item` for the update's level and style kind;
  // false when the item ends without styles. `zoom` is the camera's
  // fractional zoom (mountain labels interpolate by it).
  static bool UpdateStyle(LineLabelItem& item, const veld::LabelStyleContext& update, LineLabelStyleService* service,
                          float zoom);
  // Whether the glyph records and offsets must be recomputed (and records
  // the inputs when they must).
  static bool NeedsRecompute(LineLabelItem& item, const LineLabelLayoutInputs& inputs, bool arraysJustAllocated);
  // The layout check: allocates the glyph arrays when missing and, when
  // due, refreshes the glyph records and computes the glyph offsets again.
  // True when the layout is current or was recomputed.
  static bool CheckLayout(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem& item);
};

}  // namespace veld
