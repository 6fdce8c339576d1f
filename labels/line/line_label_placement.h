// Placement of a line label's glyphs along its road: the anchor is projected
// to the screen, the projected line is walked in both directions by each
// glyph's screen distance from the label centre, and every screen point is
// turned back into a world offset from the label origin. The result is then
// checked (glyph spacing, smoothness of the line, perspective). The same
// calculator holds the label's other geometric operations: label length and
// font size, glyph offsets, glyph angles with the upside-down rule, glyph
// boxes and candidate boxes.
//
// The calculator works on a LineLabelLayout (the per-glyph arrays that a
// line label keeps) and the LineLabelTraits the label fills in for it, so
// it can be driven by the label item or on its own.
//
// Threads: the view's logic thread, inside a label's layout pass. Placing
// allocates nothing; the arrays are sized once for the glyph count.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "labels/line/road_label_anchor_set.h"
#include "render/math/math.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

// Engine parameters read by line label placement and styles.
inline constexpr int32_t kFloatParamTextScale = 0;
inline constexpr int32_t kFloatParamTextNameScale = 96;
inline constexpr int32_t kFloatParamGlyphMargin = 10;
inline constexpr int32_t kBoolParamTextScaleExt = 43;
inline constexpr int32_t kBoolParamGlobeMode = 55;

// Label type of labels whose glyph positions come stored with their data.
inline constexpr uint32_t kLineLabelTypeStoredGlyphs = 0x800000;
// Largest label font size.
inline constexpr int32_t kLineLabelMaxFontSize = 255;
// A stretched mountain name must keep this many pixels of font size.
inline constexpr int32_t kLineLabelMinStretchedSize = 6;
// Maximum turn of the line under a candidate, radians (40 degrees).
inline constexpr float kLineLabelMaxTurn = 0.6981317f;
// Shown labels tolerate this much glyph overlap, pixels.
inline constexpr float kLineLabelShownOverlapTolerance = 2.0f;
// Fractions by which a polyline point behind the camera is approached.
inline constexpr int32_t kLineLabelApproachSteps = 5;
// Width of the world at level 20, world units.
inline constexpr double kLabelWorldWidth = 268435456.0;
// Collision state of a shown label.
inline constexpr int32_t kLineLabelCollisionShown = 1;

// The size and metrics of one glyph of a line label.
struct LineGlyphInfo {
  // The character (its first UTF-16 unit).
  uint16_t character = 0;
  // Size of the glyph cell in pixels (its run's size scaled to the font
  // size, or the record's stored advance and height).
  float width = 0.0f;
  float height = 0.0f;
  // Metrics of labels with per-glyph metrics, at the font's own size.
  float advance = 0.0f;
  float metricHeight = 0.0f;
  float descent = 0.0f;
};

// One placement of the glyphs: world offsets from the label origin, screen
// points (x, y, depth) and angles in degrees, each in text order and in
// reversed order.
struct LineLabelPlacementSet {
  std::vector<vitrel::Vector3f> worldOffsets;
  std::vector<vitrel::Vector3f> reversedWorldOffsets;
  std::vector<vitrel::Vector3f> screenPoints;
  std::vector<vitrel::Vector3f> reversedScreenPoints;
  std::vector<float> angles;
  std::vector<float> reversedAngles;

  void Allocate(int32_t n);
};

// The oriented screen box of a glyph: four corners (x, y, 0).
using LineGlyphBox = std::array<vitrel::Vector3f, 4>;

// The per-glyph arrays of a line label.
struct LineLabelLayout {
  // Offsets from the label centre: along the line, across it.
  std::vector<vitrel::Vector2f> forwardOffsets;
  std::vector<vitrel::Vector2f> reversedOffsets;
  std::vector<LineGlyphInfo> glyphs;
  LineLabelPlacementSet current;
  LineLabelPlacementSet candidate;
  std::vector<LineGlyphBox> boxes;
  std::vector<vitrel::Vector2f> boxSizes;
  bool flipped = false;
  bool vertical = false;
  float layoutScale = 1.0f;
  float placementAlpha = 1.0f;

  // Sizes every array for `n` glyphs (boxes zero-filled).
  void Allocate(int32_t n);
  int32_t Count() const { return static_cast<int32_t>(glyphs.size()); }
  LineLabelPlacementSet& Set(bool toCurrent) { return toCurrent ? current : candidate; }
};

// What the placement reads of the label itself.
struct LineLabelTraits {
  double originX = 0.0;
  double originY = 0.0;
  uint32_t type = 0;
  int32_t kind = 1;
  // The data record's font size in pixels, halo width and word spacing
  // percent.
  float fontSize = 0.0f;
  float haloWidth = 0.0f;
  float borderWidth = 0.0f;
  float styleFontSize = 0.0f;
  float wordSpacingPercent = 0.0f;
  // The record's self-layout flag: glyphs measured one by one.
  bool perGlyphMetrics = false;
  bool mountain = false;
  bool focus = false;
  int32_t collisionState = 2;
  float mountainStretch = 0.0f;
  // Available length of the current anchor, else of the first candidate;
  // 0 without either.
  float anchorAvailableLength = 0.0f;
  // Per-glyph metrics: the text width at the font's own size, that size,
  // the font's ascent and the glyph engine's margin flag.
  float measuredTextWidth = 0.0f;
  float fontOwnSize = 0.0f;
  float fontAscent = 0.0f;
  bool engineMarginFlag = false;
  // The base font size against which glyph run sizes were measured.
  float baseFontSize = 0.0f;
};

// The camera values the placement reads: world units per pixel and the
// pitch angle in degrees. Both 0 without a map-core camera.
struct LineLabelCameraValues {
  float pixelToWorld = 0.0f;
  float pitchDegrees = 0.0f;
};
LineLabelCameraValues ReadLineLabelCameraValues(const vitrel::Camera* camera);

// `point` (x, y as integers) plus `originX/Y`, projected by the camera;
// false when the projection fails.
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
// x moved by whole world widths to the copy nearest `centreX`.
double WrapWorldX(double x, double centreX);

class LabelCalculatorNew {
 public:
  // Font size of the label (mountain labels grow by their halo and word
  // spacing when `mountainSize`), at most 255.
  static int32_t LabelFontSize(const LineLabelTraits& label, int32_t glyphCount, bool mountainSize);
  // Length of the label in world units; 0 when it cannot be measured.
  static float LabelLength(const LineLabelTraits& label, int32_t glyphCount, bool mountainSize, float pixelToWorld);
  // Forward (and for per-glyph metrics reversed) offsets from the label
  // centre; false when nothing can be laid out.
  static bool ComputeGlyphOffsets(const LineLabelTraits& label, LineLabelLayout& layout, float pixelToWorld,
                                  float glyphMargin);
  // Glyph angles of the set and the flipped and vertical flags.
  static void ComputeGlyphAngles(const LineLabelTraits& label, LineLabelLayout& layout, bool currentSet);
  // Whether neighbouring glyphs keep their distance.
  static bool CheckGlyphSpacing(const LineLabelTraits& label, const LineLabelLayout& layout,
                                const std::vector<vitrel::Vector3f>& points, bool reversed, bool tolerant);
  // Glyph margin: 0 without a text batch; see the source for the rules.
  static float GlyphMargin(vitrel::Framework* framework, const LineLabelTraits& label, bool hasTextBatch);

  // Places all glyphs at `anchor` of `group` into the current or the
  // candidate set. `isCurrentAnchor` makes the spacing check tolerant.
  static bool PlaceAnAnchor(vitrel::Framework* framework, vitrel::Camera* camera, const LineLabelTraits& label,
                            LineLabelLayout& layout, const RoadLabelAnchorGroup& group, const RoadLabelAnchor* anchor,
                            bool toCurrent, bool isCurrentAnchor);
  // One glyph `distance` pixels (signed, times `scale`) from the anchor
  // along the line.
  static bool PlaceGlyphAlongLine(const LineLabelTraits& label, const RoadLabelAnchorGroup& group,
                                  const RoadLabelAnchor* anchor, vitrel::Camera* camera, float pixelToWorld,
                                  const vitrel::Vector3f& anchorScreen, float distance, vitrel::Vector3f& worldOut,
                                  vitrel::Vector3f& screenOut, float scale);
  // The oriented boxes of the glyphs of the current set.
  static void BuildGlyphBoxes(const LineLabelTraits& label, LineLabelLayout& layout, float pitchDegrees, bool i18n,
                              float margin);
};
