// The line label item's calls into the placement along lines and into the
// line label styles.
//
// Placeholder: the placement along lines (glyph offsets, anchor placement,
// glyph angles, glyph boxes, candidate boxes, hit test, perspective checks)
// and the style update of line labels are not in this tree yet. Until they
// are, every hook here answers failure: no anchor is placed, no candidate
// box or glyph box is built, nothing is hit, and the style update drops the
// item's styles, so a line label never lays out or draws.
#include "labels/line/line_label_item.h"

bool LineLabelItem::CheckLayoutHook(vitrel::Framework* framework, vitrel::Camera* camera) {
  (void)framework;
  (void)camera;
  return false;
}

bool LineLabelItem::PlaceAnchorHook(vitrel::Framework* framework, vitrel::Camera* camera,
                                    const veld::RoadLabelAnchor* anchor, bool toCurrent) {
  (void)framework;
  (void)camera;
  (void)anchor;
  (void)toCurrent;
  return false;
}

void LineLabelItem::ComputeGlyphAnglesHook(bool currentSet) { (void)currentSet; }

bool LineLabelItem::RespaceHook(vitrel::Framework* framework, vitrel::Camera* camera) {
  (void)framework;
  (void)camera;
  return false;
}

void LineLabelItem::BuildGlyphBoxesHook(vitrel::Framework* framework, vitrel::Camera* camera) {
  (void)framework;
  (void)camera;
  glyphBoxSizes.clear();
}

bool LineLabelItem::BuildCandidateBoxesHook(vitrel::Framework* framework, vitrel::Camera* camera,
                                            const veld::RoadLabelAnchor* anchor,
                                            std::vector<LabelCandidatePoint>* boxes, bool toCurrent) {
  (void)framework;
  (void)camera;
  (void)anchor;
  (void)toCurrent;
  if (boxes != nullptr) boxes->clear();
  return false;
}

bool LineLabelItem::HitTestHook(vitrel::Framework* framework, float x, float y) {
  (void)framework;
  (void)x;
  (void)y;
  return false;
}

bool LineLabelItem::CheckGlyphScaleHook(vitrel::Framework* framework1, vitrel::Framework* framework2,
                                        veld::LineGlyphRecord* record, int32_t index, float* scale) {
  (void)framework1;
  (void)framework2;
  (void)record;
  (void)index;
  (void)scale;
  return false;
}

void LineLabelItem::UpdateStyleHook(const LabelStyleContext& context) {
  (void)context;
  DropStyles();
}
