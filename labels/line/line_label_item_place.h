// The line label item's steps into the placement along lines and into the
// line label styles: the layout check, the placement at an anchor (or of
// the stored glyphs of a route's road name), the glyph angles, the
// re-spacing of navigation labels, the glyph and candidate boxes, the hit
// test, the glyph scale check and the style update. The item's layout pass,
// candidate boxes, hit test and style update call them.
//
// Threads: as the item's.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/label_collision_state.h"
#include "glyph/label_base/label_style_context.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

class LineLabelItem;
struct LineGlyphRecord;
struct RoadLabelAnchor;

bool CheckLineLabelLayout(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera);
// Places the glyphs at `anchor` into the current (or candidate) set; a
// label of stored glyphs without an anchor projects its stored glyphs.
bool PlaceLineLabelAnchor(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera,
                          const RoadLabelAnchor* anchor, bool toCurrent);
void ComputeLineLabelGlyphAngles(LineLabelItem& item, bool toCurrent);
// Projects the stored offsets of a navigation label and re-spaces its
// screen points by the perspective; false when that fails.
bool RespaceLineLabel(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera);
void BuildLineLabelGlyphBoxes(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera);
bool BuildLineLabelCandidateBoxes(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera,
                                  const RoadLabelAnchor* anchor, std::vector<LabelCandidatePoint>* boxes,
                                  bool toCurrent);
bool HitTestLineLabel(LineLabelItem& item, vitrel::Framework* framework, float x, float y);
// The glyph scale check of glyph `index` between the cameras of two views.
bool CheckLineLabelGlyphScale(LineLabelItem& item, vitrel::Framework* framework1, vitrel::Framework* framework2,
                              LineGlyphRecord* record, int32_t index, float* scale);
void UpdateLineLabelStyle(LineLabelItem& item, const LabelStyleContext& context);

}  // namespace veld
