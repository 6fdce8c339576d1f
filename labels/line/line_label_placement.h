// Placement of a line label's glyphs along its road: the anchor is projected
// to the screen, the projected line is walked in both directions by each
// glyph's screen distance from the label centre, and every screen point is
// turned back into a world offset from the label origin. The result is then
// checked (glyph spacing, smoothness of the line). The same calculator holds
// the label's other geometric operations: label length and font size, glyph
// offsets, glyph angles with the upside-down rule, glyph boxes and
// candidate boxes.
//
// Threads: the view's logic thread, inside a label's layout pass, and the
// collision thread on the pass's own copy of a label. Placing allocates nothing but the temporary vectors of
// the per-glyph-metrics path; the item's arrays are sized once for the
// glyph count.
#pragma once

#include <stdint.h>

#include <vector>

#include "labels/line/line_anchor_set.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_style.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Engine parameters read by line label placement (the text scale ones are
// the styles', line_label_style.h).
inline constexpr int32_t kFloatParamGlyphMargin = 10;
inline constexpr int32_t kBoolParamGlobeMode = 55;

// Largest label font size.
inline constexpr int32_t kLineLabelMaxFontSize = 255;
// A stretched mountain name must keep this many pixels of font size.
inline constexpr int32_t kLineLabelMinStretchedSize = 6;
// Shown labels tolerate this much glyph overlap, pixels.
inline constexpr float kLineLabelShownOverlapTolerance = 2.0f;
// Perspective check of glyphs: local y is flattened by this factor, a
// record's own ratio must keep 0.6 and grows by 1.3, and no ratio may fall
// below 0.5.
inline constexpr float kGlyphScaleFlatten = 0.6f;
inline constexpr float kGlyphScaleRecordMin = 0.6f;
inline constexpr float kGlyphScaleRecordGrowth = 1.3f;
inline constexpr float kGlyphScaleMin = 0.5f;
// Hit tests reach this far around a glyph box, pixels.
inline constexpr float kLineLabelHitMargin = 25.0f;
// Candidate boxes grow by this many pixels.
inline constexpr int32_t kLineLabelCandidateBoxGrowth = 2;
// Fractions by which a polyline point behind the camera is approached.
inline constexpr int32_t kLineLabelApproachSteps = 5;

// The glyph engine's measurements of a label with per-glyph metrics: for
// every glyph its advance, height and descent at the font's own size, the
// font's ascent and own size, the engine's margin flag and the width of the
// whole text.
struct LineTextMetrics {
  std::vector<float> advances;
  std::vector<float> heights;
  std::vector<float> descents;
  float fontAscent = 0.0f;
  float fontOwnSize = 0.0f;
  float textWidth = 0.0f;
  bool marginFlag = false;
};

// The camera values the placement reads: world units per pixel and the
// pitch angle in degrees. Both 0 without a map-core camera.
struct LineLabelCameraValues {
  float pixelToWorld = 0.0f;
  float pitchDegrees = 0.0f;
};
LineLabelCameraValues ReadLineLabelCameraValues(const vitrel::Camera* camera);

// `point` (x, y as integers) plus the origin, projected by the camera; false
// when the projection fails.
bool ProjectAnchorPoint(vitrel::Camera* camera, const vitrel::Vector3f& point, double originX, double originY,
                        vitrel::Vector3f& screenOut);
// The camera's screen-to-world conversion (ground plane) minus the origin.
vitrel::Vector3f ScreenToLabelWorld(vitrel::Camera* camera, const vitrel::Vector3f& screen, double originX,
                                    double originY);
// A world point projected by the camera; with `wrap`, x moves by whole world
// widths to the copy nearest the camera centre; with `globe` as well, the
// point is taken onto the globe first. Returns the camera's success flag.
bool ProjectWorldPoint(vitrel::Camera* camera, const vitrel::Vector3d& point, vitrel::Vector3f& screenOut, bool globe,
                       bool wrap);

// The camera's projections for one placement. For the map-core camera they
// run here, without its virtual calls, as the camera's own steps in the same
// order and precision (the answers are the camera's to the bit); any other
// camera is asked. The camera must not change while the projector is used.
class LinePlacementProjector {
 public:
  explicit LinePlacementProjector(vitrel::Camera* camera);

  // Camera::WorldToScreen with clipping.
  bool WorldToScreen(vitrel::Vector3f& out, const vitrel::Vector3d& world) const;
  // Camera::ScreenToWorld.
  void ScreenToWorld(vitrel::Vector3d& out, const vitrel::Vector2f& screen, float altitude) const;
  bool IsDirect() const { return direct_; }

 private:
  vitrel::Camera* camera_;
  bool direct_ = false;
  vitrel::Vector3d target_;
  vitrel::Matrix4x4f viewProj_;
  vitrel::Matrix4x4f invViewProj_;
  vitrel::CameraViewport viewport_;
};

class LabelCalculatorNew {
 public:
  // The glyph count of the label: its glyph arrays' once allocated, else
  // the UTF-16 units of its text.
  static int32_t GlyphCountOf(const LineLabelItem& item);
  // Font size of the label (mountain labels grow by their halo and word
  // spacing when `mountainSize`), at most 255; 0 without a size.
  static int32_t LabelFontSize(const LineLabelItem& item, bool mountainSize);
  // Length of the label in world units; 0 when it cannot be measured (no
  // glyphs, no font size, no pixel ratio, no text to measure). A label with
  // per-glyph metrics is measured by `metrics`, or without them by
  // MeasureTextWidth.
  static float LabelLength(const LineLabelItem& item, bool mountainSize, float pixelToWorld,
                           const LineTextMetrics* metrics = nullptr);
  // The width of the label's text glyph by glyph in the font of its
  // clusters, at that font's own size (`ownSize`); false when nothing could
  // be measured.
  static bool MeasureTextWidth(const LineLabelItem& item, float* width, float* ownSize);
  // Forward (and for per-glyph metrics reversed) offsets from the label
  // centre; false when nothing can be laid out. Labels with per-glyph
  // metrics need `metrics`.
  static bool ComputeGlyphOffsets(vitrel::Framework* framework, LineLabelItem& item, float pixelToWorld,
                                  const LineTextMetrics* metrics = nullptr);
  // Glyph angles of the set and the flipped and vertical flags.
  static void ComputeGlyphAngles(LineLabelItem& item, bool currentSet);
  // Whether neighbouring glyphs keep their distance.
  static bool CheckGlyphSpacing(const LineLabelItem& item, const std::vector<vitrel::Vector3f>& points, bool reversed,
                                bool tolerant);
  // The size of glyph `i` in pixels: its run's size scaled to the label's
  // font, else its record's advance and height.
  static vitrel::Vector2f GlyphSize(const LineLabelItem& item, int32_t i);
  // Glyph margin of the label's boxes: 0 without a glyph sink.
  static float GlyphMargin(vitrel::Framework* framework, const LineLabelItem& item, bool metricMargin = false);

  // Places all glyphs at `anchor` of `group` into the current or the
  // candidate set.
  static bool PlaceAnAnchor(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem* item,
                            const veld::RoadLabelAnchorGroup* group, const veld::RoadLabelAnchor* anchor,
                            bool toCurrent);
  // One glyph `distance` pixels (signed, times `scale`) from the anchor
  // along the line.
  static bool PlaceGlyphAlongLine(LineLabelItem* item, const veld::RoadLabelAnchorGroup* group,
                                  const veld::RoadLabelAnchor* anchor, vitrel::Framework* framework,
                                  vitrel::Camera* camera, const vitrel::Vector3f& anchorScreen, float distance,
                                  vitrel::Vector3f& worldOut, vitrel::Vector3f& screenOut, float scale);
  // The oriented boxes of the glyphs of the current set.
  static void BuildGlyphBoxes(LineLabelItem* item, vitrel::Camera* camera, bool i18n, float margin);
  // The collision boxes of the glyphs at `anchor` (world point, size in
  // pixels), placed into the current or the candidate set; false when the
  // label cannot be placed there.
  static bool BuildCandidateBoxes(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem* item,
                                  const veld::RoadLabelAnchor* anchor, std::vector<veld::LabelCandidatePoint>* boxes,
                                  bool toCurrent);
  // Whether the screen point (x, y) hits the label at its current anchor.
  static bool HitTest(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem* item, float x, float y);
  // The perspective scale of glyph `index` (with its neighbour) under
  // `camera1` against `camera2`: false when the glyphs would shrink below
  // half their size (or, for a record with a reference length, below 0.6
  // of it); `scale` gets the ratio, at most 1.
  static bool CheckGlyphScale(vitrel::Camera* camera1, vitrel::Camera* camera2, LineLabelItem* item,
                              veld::LineGlyphRecord* record, int32_t index, float* scale);
  // The group of the item's anchor set that holds `anchor`; null when none.
  static const veld::RoadLabelAnchorGroup* GroupOf(const LineLabelItem& item, const veld::RoadLabelAnchor* anchor);
};

}  // namespace veld
