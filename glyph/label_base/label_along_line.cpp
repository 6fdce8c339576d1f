/*
 * Gives constant answers from the arguments alone, reading no members; the overrides that fill a
 * vector empty it first, so a reused vector keeps no entries from another label.
 */
#include "glyph/label_base/label_along_line.h"

namespace veld {

bool LabelAlongLine::IsAnchorSetOutside(const vitrel::Rectd& rect) const {
  (void)rect;
  return false;
}

bool LabelAlongLine::HasAnchorsFor(int32_t level) const {
  (void)level;
  return true;
}

bool LabelAlongLine::CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<LabelCandidatePoint>* points) {
  (void)camera;
  // A null vector is accepted, and the answer stays false with or without one.
  if (points != nullptr) points->clear();
  return false;
}

int32_t LabelAlongLine::GetGlyphPointSet(std::vector<LabelCandidatePoint>* points) {
  if (points != nullptr) points->clear();
  // The count matches the vector just emptied above.
  return 0;
}

bool LabelAlongLine::HitTestLine(vitrel::Framework* framework, float x, float y, float radius) {
  (void)framework;
  (void)x;
  (void)y;
  (void)radius;
  return false;
}

bool LabelAlongLine::AnimationChangeLabelAlpha(float durationMs, float alphaEnd) {
  (void)durationMs;
  (void)alphaEnd;
  return false;
}

void LabelAlongLine::GetFilterGlyphs(std::vector<LabelFilterGlyph>* out) const {
  if (out != nullptr) out->clear();
}

}  // namespace veld
