// The line label item's calls into the placement along lines and into the
// line label styles.
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/line_label_style.h"
#include "map_base/core/camera/map_core_camera.h"

bool LineLabelItem::CheckLayoutHook(vitrel::Framework* framework, vitrel::Camera* camera) {
  return LineLabelStyler::CheckLayout(framework, camera, *this);
}

bool LineLabelItem::PlaceAnchorHook(vitrel::Framework* framework, vitrel::Camera* camera,
                                    const veld::RoadLabelAnchor* anchor, bool toCurrent) {
  return LabelCalculatorNew::PlaceAnAnchor(framework, camera, this, LabelCalculatorNew::GroupOf(*this, anchor), anchor,
                                           toCurrent);
}

void LineLabelItem::ComputeGlyphAnglesHook(bool currentSet) {
  LabelCalculatorNew::ComputeGlyphAngles(*this, currentSet);
}

bool LineLabelItem::RespaceHook(vitrel::Framework* framework, vitrel::Camera* camera) {
  // Placeholder: the perspective re-spacing of navigation labels is not
  // built; their layout fails rather than drawing unspaced glyphs.
  (void)framework;
  (void)camera;
  return false;
}

void LineLabelItem::BuildGlyphBoxesHook(vitrel::Framework* framework, vitrel::Camera* camera) {
  LabelCalculatorNew::BuildGlyphBoxes(this, camera, HasPerGlyphMetrics(),
                                      LabelCalculatorNew::GlyphMargin(framework, *this));
}

bool LineLabelItem::BuildCandidateBoxesHook(vitrel::Framework* framework, vitrel::Camera* camera,
                                            const veld::RoadLabelAnchor* anchor,
                                            std::vector<LabelCandidatePoint>* boxes, bool toCurrent) {
  return LabelCalculatorNew::BuildCandidateBoxes(framework, camera, this, anchor, boxes, toCurrent);
}

bool LineLabelItem::HitTestHook(vitrel::Framework* framework, float x, float y) {
  return LabelCalculatorNew::HitTest(framework, framework != nullptr ? framework->GetCamera() : nullptr, this, x, y);
}

bool LineLabelItem::CheckGlyphScaleHook(vitrel::Framework* framework1, vitrel::Framework* framework2,
                                        veld::LineGlyphRecord* record, int32_t index, float* scale) {
  return LabelCalculatorNew::CheckGlyphScale(framework1 != nullptr ? framework1->GetCamera() : nullptr,
                                             framework2 != nullptr ? framework2->GetCamera() : nullptr, this, record,
                                             index, scale);
}

void LineLabelItem::UpdateStyleHook(const LabelStyleContext& context) {
  vitrel::SmartPtr<LineLabelStyleService> service = FindLineLabelStyleService(context.framework);
  const auto* camera =
      context.framework != nullptr ? dynamic_cast<const maco::MapCoreCamera*>(context.framework->GetCamera()) : nullptr;
  LineLabelStyler::UpdateStyle(*this, context, service.Get(), camera != nullptr ? camera->GetZoomLevel() : 0.0f);
}
