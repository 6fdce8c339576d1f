// The line label item's calls into the placement along lines and into the
// line label styles.
#include "labels/line/line_label_item_place.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "labels/line/line_label_item.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/line_label_respace.h"
#include "labels/line/line_label_style.h"
#include "map_base/core/camera/map_core_camera.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

// The layout pass stops when this returns false and, for a label that is not a navigation label,
// marks it for a new layout unless it is placing the previous anchor. TakeCollisionCopy ignores
// the result and calls it for its effect on the glyph arrays, which must be up to date before they
// are copied.
bool CheckLineLabelLayout(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera) {
  return LineLabelStyler::CheckLayout(framework, camera, item);
}

// The layout pass calls this for navigation labels after RespaceLineLabel, because the re-spacing
// moves screen points whose angles were already computed during placement.
void ComputeLineLabelGlyphAngles(LineLabelItem& item, bool toCurrent) {
  LabelCalculatorNew::ComputeGlyphAngles(item, toCurrent);
}

namespace {

// Projects one set of stored world offsets from the origin into screen
// points (the offsets' x and y truncated to integers with `whole`); false
// when any point does not project.
bool ProjectStoredOffsets(vitrel::Camera* camera, bool globe, double originX, double originY,
                          const std::vector<vitrel::Vector3f>& offsets, std::vector<vitrel::Vector3f>* screens,
                          bool whole) {
  // The output is never resized here, so the caller must have sized it to match. Points are
  // written as they project, so a failure at index 3 leaves 0 to 2 already overwritten.
  if (screens->size() != offsets.size()) return false;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const vitrel::Vector3f& w = offsets[i];
    // The cast drops the fraction toward zero: 12.7 becomes 12 and -12.7 becomes -12. Only the
    // offset is cut; the origin keeps its fraction and z stays as stored. The sum is made in
    // double because a float cannot hold every integer above 16,777,216.
    const double dx = whole ? static_cast<double>(static_cast<int32_t>(w.x)) : static_cast<double>(w.x);
    const double dy = whole ? static_cast<double>(static_cast<int32_t>(w.y)) : static_cast<double>(w.y);
    const vitrel::Vector3d world(originX + dx, originY + dy, w.z);
    if (!ProjectWorldPoint(camera, world, (*screens)[i], globe, true)) return false;
  }
  return true;
}

// What the view gives the re-spacing: the map-core camera's tilt and
// viewport, the sky row the camera publishes (the horizon) and the row
// scale of view state 34.
veld::PerspectiveRespaceView ReadRespaceView(vitrel::Framework* framework, vitrel::Camera* camera) {
  veld::PerspectiveRespaceView view;
  const float pitch = ReadLineLabelCameraValues(camera).pitchDegrees;
  view.tilted = pitch > 0.0f;
  view.elevationDegrees = pitch;
  // The label's camera is the camera control's camera in this view.
  view.viewportHeight = static_cast<float>(camera->GetViewport().height);
  view.controlViewportHeight = view.viewportHeight;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Without a state machine the horizon row and the row scale keep the defaults of the view
  // struct, while tilt and viewport are already filled in.
  if (states == nullptr) return view;
  view.horizonRow = states->GetFloat(veld::kRespaceSkyRowState);
  const vitrel::Value& scale = states->GetValue(veld::kRespaceRowScaleState);
  // Kind, size and pointer are all checked before the bytes are read; a value that fails any of
  // them leaves the default row scale in place.
  if (scale.GetKind() == veld::kRespaceRowScaleKind && scale.GetSize() >= 2 * sizeof(float) &&
      scale.Data() != nullptr) {
    float pair[2];
    // Copied instead of read through a cast pointer, so the bytes need no float alignment. Only
    // the second float of the pair is used.
    memcpy(pair, scale.Data(), sizeof(pair));
    view.rowScale = pair[1];
  }
  return view;
}

// The stored glyphs of `item` projected into its current (or candidate)
// set's screen points, with their angles; false when any does not project.
bool PlaceStoredGlyphs(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera, bool toCurrent) {
  const int32_t n = item.Glyphs().Count();
  if (n < 1 || camera == nullptr) return false;
  const size_t count = static_cast<size_t>(n);
  veld::LineGlyphPlacement& set = toCurrent ? item.Glyphs().currentSet : item.Glyphs().candidateSet;
  // Both arrays must already hold one entry per glyph; this function fills them but does not size
  // them.
  if (set.worldOffsets.size() != count || set.screenPoints.size() != count) return false;
  // Scale and placement alpha are reset before anything is projected. The layout pass multiplies
  // placementAlpha into the drawn alpha, so a value left from an earlier placement would otherwise
  // dim the label.
  item.SetLayoutScale(1.0f);
  item.placementAlpha = 1.0f;
  const bool globe = framework != nullptr && framework->GetStateMachine() != nullptr &&
                     framework->GetStateMachine()->GetBool(kBoolParamGlobeMode);
  if (!ProjectStoredOffsets(camera, globe, item.world_x, item.world_y, set.worldOffsets, &set.screenPoints, false)) {
    return false;
  }
  // The reversed set is optional: sizes that do not match skip it without failing. Once it is
  // taken up, though, one reversed point that does not project fails the whole placement.
  if (item.Options().perGlyphMetrics && set.worldOffsetsReversed.size() == count &&
      set.screenPointsReversed.size() == count) {
    if (!ProjectStoredOffsets(camera, globe, item.world_x, item.world_y, set.worldOffsetsReversed,
                              &set.screenPointsReversed, false)) {
      return false;
    }
    // Set only after every reversed point has projected, since the layout pass relies on this flag
    // when it picks the reversed points of a flipped label.
    set.hasReversedScreenPoints = true;
  }
  LabelCalculatorNew::ComputeGlyphAngles(item, toCurrent);
  return true;
}

}  // namespace

// A given anchor takes precedence: even a label of stored glyphs is placed through its anchor when
// it has one. The layout pass lets only navigation labels get here with a null anchor.
bool PlaceLineLabelAnchor(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera,
                          const veld::RoadLabelAnchor* anchor, bool toCurrent) {
  // A label whose glyph positions come stored with its data (a route's
  // road name) has no anchor: its stored glyphs are projected.
  if (anchor == nullptr && item.label_type == veld::kLineLabelTypeStoredGlyphs) {
    return PlaceStoredGlyphs(item, framework, camera, toCurrent);
  }
  return LabelCalculatorNew::PlaceAnAnchor(framework, camera, &item, LabelCalculatorNew::GroupOf(item, anchor), anchor,
                                           toCurrent);
}

// Runs after the placement and projects the stored offsets again, replacing the screen points the
// placement wrote. It needs at least two glyphs. On false the layout pass gives up on this layout
// without asking for a new one.
bool RespaceLineLabel(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera) {
  const int32_t n = item.Glyphs().Count();
  if (n < 2 || camera == nullptr) return false;
  const size_t count = static_cast<size_t>(n);
  veld::LineGlyphPlacement& set = item.Glyphs().currentSet;
  const std::vector<uint8_t>& glyphAdvances = item.Glyphs().glyphAdvances;
  // The advances may outnumber the glyphs, and only the first `count` are read; the point arrays
  // must match exactly.
  if (set.worldOffsets.size() != count || set.screenPoints.size() != count || glyphAdvances.size() < count) {
    return false;
  }
  const bool globe = framework != nullptr && framework->GetStateMachine() != nullptr &&
                     framework->GetStateMachine()->GetBool(kBoolParamGlobeMode);
  // Unlike PlaceStoredGlyphs, this projects truncated offsets, so an x offset of 3.9 is placed at
  // 3.
  if (!ProjectStoredOffsets(camera, globe, item.world_x, item.world_y, set.worldOffsets, &set.screenPoints, true)) {
    return false;
  }
  const bool reversed = set.worldOffsetsReversed.size() == count && set.screenPointsReversed.size() == count;
  if (reversed) {
    if (!ProjectStoredOffsets(camera, globe, item.world_x, item.world_y, set.worldOffsetsReversed,
                              &set.screenPointsReversed, true)) {
      return false;
    }
    set.hasReversedScreenPoints = true;
  }
  const veld::PerspectiveRespaceView view = ReadRespaceView(framework, camera);
  const LabelText* text = item.GetLabelText();
  // A label without text gets a scale of 0.
  const float textScale = static_cast<float>(text != nullptr ? text->percentage : 0) * veld::kRespacePercent;
  // Advances in text order; the reversed points run from the last glyph.
  // Kept per thread, so the layout pass allocates only once.
  static thread_local std::vector<float> advances;
  std::vector<float>& forward = advances;
  // Every entry is rewritten on each call, which also clears the reversed order an earlier label
  // may have left in this buffer.
  forward.assign(count, 0.0f);
  for (size_t i = 0; i < count; ++i) forward[i] = static_cast<float>(glyphAdvances[i]);
  if (!veld::RespacePoints(&set.screenPoints, forward, textScale, view)) return false;
  if (!reversed) return true;
  // Reverses the shared buffer in place, so it must come after the forward re-spacing: advances
  // 10, 20, 30 become 30, 20, 10 to match points that start at the last glyph.
  std::reverse(forward.begin(), forward.end());
  return veld::RespacePoints(&set.screenPointsReversed, forward, textScale, view);
}

// Must run after the glyphs are placed and before DrawGlyphs, which draws nothing while the item
// has no glyph boxes. The margin comes from the same helper that fills the collision copy's
// glyphMargin.
void BuildLineLabelGlyphBoxes(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera) {
  LabelCalculatorNew::BuildGlyphBoxes(&item, camera, item.Options().perGlyphMetrics,
                                      LabelCalculatorNew::GlyphMargin(framework, item));
}

// CollectCandidateBoxes calls this once per candidate anchor with `toCurrent` false, and drops an
// anchor when the result is false or no boxes come out.
bool BuildLineLabelCandidateBoxes(LineLabelItem& item, vitrel::Framework* framework, vitrel::Camera* camera,
                                  const veld::RoadLabelAnchor* anchor, std::vector<veld::LabelCandidatePoint>* boxes,
                                  bool toCurrent) {
  return LabelCalculatorNew::BuildCandidateBoxes(framework, camera, &item, anchor, boxes, toCurrent);
}

bool HitTestLineLabel(LineLabelItem& item, vitrel::Framework* framework, float x, float y) {
  return LabelCalculatorNew::HitTest(framework, framework != nullptr ? framework->GetCamera() : nullptr, &item, x, y);
}

// Each camera is taken from its own view, and a null view passes a null camera on for that side
// alone.
bool CheckLineLabelGlyphScale(LineLabelItem& item, vitrel::Framework* framework1, vitrel::Framework* framework2,
                              veld::LineGlyphRecord* record, int32_t index, float* scale) {
  return LabelCalculatorNew::CheckGlyphScale(framework1 != nullptr ? framework1->GetCamera() : nullptr,
                                             framework2 != nullptr ? framework2->GetCamera() : nullptr, &item, record,
                                             index, scale);
}

// Works from the context's framework alone, not from the one the item remembers. The zoom level is
// 0 when there is no framework or its camera is not a map-core camera. The local smart pointer
// holds the service for the whole update.
void UpdateLineLabelStyle(LineLabelItem& item, const veld::LabelStyleContext& context) {
  vitrel::SmartPtr<LineLabelStyleService> service = FindLineLabelStyleService(context.framework);
  const auto* camera =
      context.framework != nullptr ? dynamic_cast<const maco::MapCoreCamera*>(context.framework->GetCamera()) : nullptr;
  LineLabelStyler::UpdateStyle(item, context, service.Get(), camera != nullptr ? camera->GetZoomLevel() : 0.0f);
}

}  // namespace veld
