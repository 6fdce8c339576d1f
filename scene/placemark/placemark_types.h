// What the point placemark classes share: screen rectangles, label
// directions and their anchors, the view state a point component reads
// each frame, and the collision records its label items fill and read.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veld {

class IconQuadSink;
struct PlacemarkTextRequest;

// Where the texts of a point component go once laid out: the view's
// glyph text builder, in screen space with the component's alpha.
class PlacemarkTextSink {
 public:
  virtual ~PlacemarkTextSink() = default;
  virtual void drawTexts(const std::vector<PlacemarkTextRequest>& texts, float alpha) = 0;
};

// A screen rectangle (minimum x, minimum y, maximum x, maximum y) in
// pixels; a new one is empty.
struct PlacemarkRect {
  static constexpr double kEmptyMin = 2147483647.0;
  static constexpr double kEmptyMax = -2147483647.0;
  double minX = kEmptyMin;
  double minY = kEmptyMin;
  double maxX = kEmptyMax;
  double maxY = kEmptyMax;

  void reset() { *this = PlacemarkRect(); }
  bool empty() const { return !(minX <= maxX && minY <= maxY); }
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
  // Grows the rectangle to hold (x, y), each clamped to +-2147483647.
  void expand(double x, double y);
  // Whether (x, y) lies within the rectangle grown by `tolerance`.
  bool contains(double x, double y, double tolerance) const;
};

// Label directions around a point: 0 centre, 2 above, 4 right, 6 below,
// 8 left, 1, 3, 5, 7 the corners, 9 a free anchor, -1 hidden or none.
inline constexpr int32_t kDirectionNone = -1;
inline constexpr int32_t kDirectionCentre = 0;
inline constexpr int32_t kDirectionAbove = 2;
inline constexpr int32_t kDirectionRight = 4;
inline constexpr int32_t kDirectionBelow = 6;
inline constexpr int32_t kDirectionLeft = 8;
inline constexpr int32_t kDirectionFree = 9;

// An anchor component at this value (within 1e-8) is unset; the styles use
// -999999999.0 for it, which the same test takes.
inline constexpr double kPlacemarkUnsetAnchor = -1e9;
bool IsUnsetAnchorValue(double value);

struct PlacemarkAnchor {
  double x = 0.5;
  double y = 0.5;
};

// The label system's direction of an anchor: 0 for an anchor unset in both
// components; else, clamped to 0..1, the sides (0, 0.5) 4, (1, 0.5) 8,
// (0.5, 1) 2, (0.5, 0) 6, the four quadrants 3, 5, 1, 7, and -1 for the
// centre and the other lines between them.
int32_t AnchorToDirection(double x, double y);

// The text anchor and alignment of each direction 0..8.
struct DirectionAnchor {
  double x;
  double y;
  int32_t alignment;
};
const DirectionAnchor& DirectionAnchorOf(int32_t direction);

// The camera and screen as the point placemarks read them each frame. The
// owner of the components fills it from its view; `project` turns a
// level-20 world point (x, y, height in world units) into a screen point
// and answers false when the point is behind the camera; `foreshortening`
// answers the perspective factor at a screen point (1 without one).
struct PointViewState {
  float zoom = 0.0f;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  float density = 1.0f;
  // Map rotation and pitch in degrees.
  float mapAngle = 0.0f;
  float pitch = 0.0f;
  // The camera's render origin in level-20 world units; local points are
  // world points minus it.
  double origin[3] = {0.0, 0.0, 0.0};
  // Items above the horizon are skipped while set; the horizon lines in
  // screen pixels (the second one counts when it is not negative).
  bool hideAboveHorizon = false;
  float horizon[2] = {0.0f, -1.0f};
  std::function<bool(const double world[3], double screen[2])> project;
  std::function<float(double x, double y)> foreshortening;
  // Where icons and texts are drawn, and what asks the labels for an
  // immediate refresh; each may be null.
  IconQuadSink* icons = nullptr;
  PlacemarkTextSink* texts = nullptr;
  std::function<void()> refreshLabels;

  bool hasCamera() const { return static_cast<bool>(project); }
};

// One text of a point laid out for drawing: the screen position (the
// alignment shift already taken off x), its offset, anchor mode and
// anchor, size, the pixel size of its font, its colours (0xAARRGGBB) and
// border width, and the text itself.
struct PlacemarkTextRequest {
  double screen[2] = {0.0, 0.0};
  double offset[2] = {0.0, 0.0};
  int32_t anchorMode = 0;
  double anchor[2] = {0.5, 0.5};
  float width = 0.0f;
  float height = 0.0f;
  float fontSize = 0.0f;
  uint32_t fillColor = 0xFF000000u;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  std::string text;
};

// One placement candidate of a collision shape: its direction, the main
// shape's anchor, and the candidate's anchor and size.
struct PlacemarkCandidate {
  int32_t direction = 0;
  PlacemarkAnchor mainAnchor;
  PlacemarkAnchor anchor;
  float width = 0.0f;
  float height = 0.0f;
};

// A shape of a point's collision item. The main shape carries the item's
// world position and size; further shapes carry candidates.
struct PlacemarkShape {
  uint32_t itemId = 0;
  int32_t kind = -1;
  int32_t value = -1;
  bool enabled = false;
  bool overlap = false;
  bool secondOverlap = false;
  bool noMapOverlap = false;
  bool cascade = false;
  double world[3] = {0.0, 0.0, 0.0};
  float width = 0.0f;
  float height = 0.0f;
  float recordValue = 0.0f;
  PlacemarkAnchor anchor;
  std::vector<PlacemarkCandidate> candidates;

  // Back to a fresh shape; the candidates' storage stays for the next
  // fill.
  void reset() {
    std::vector<PlacemarkCandidate> kept = std::move(candidates);
    kept.clear();
    *this = PlacemarkShape();
    candidates = std::move(kept);
  }
};

// The collision item of one point: zoom range, priority, id, type mask,
// the main shape and two lists of further shapes (1 for cascading ones).
struct PlacemarkCollisionItem {
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
  uint32_t priority = 0;
  int32_t subPriority = 0;
  uint64_t id = 0;
  uint32_t typeMask = 0;
  int32_t pointSetting = 0;
  PlacemarkShape main;
  std::vector<PlacemarkShape> shapes[2];

  // Empties the main shape and both lists of further shapes; what they
  // held stays as storage for the next fill, which then allocates
  // nothing.
  void clearShapes() {
    main.reset();
    for (int list = 0; list < 2; ++list) {
      for (PlacemarkShape& shape : shapes[list]) spare[list].push_back(std::move(shape));
      shapes[list].clear();
    }
  }
  // A fresh shape at the end of list `list` (0, or 1 for cascading
  // shapes), made from the storage of an earlier fill when there is some.
  PlacemarkShape& addShape(int list) {
    std::vector<PlacemarkShape>& to = shapes[list != 0 ? 1 : 0];
    std::vector<PlacemarkShape>& from = spare[list != 0 ? 1 : 0];
    if (from.empty()) {
      to.emplace_back();
      return to.back();
    }
    to.push_back(std::move(from.back()));
    from.pop_back();
    to.back().reset();
    return to.back();
  }

 private:
  std::vector<PlacemarkShape> spare[2];
};

// What collision decided for one shape: the item id it names, the shape
// kind (0 text or icon, 1 card), the chosen direction (-1 hidden), and the
// shapes it was placed with (width, height and anchor).
struct PlacemarkCollisionRecord {
  uint32_t itemId = 0;
  int32_t shapeKind = 0;
  int32_t direction = kDirectionNone;
  float value = 0.0f;
  bool valid = false;
  std::vector<PlacemarkCandidate> shapes;
};

// The result of a point's collision item: whether it shows, the main
// record and the records of the further shapes.
struct PlacemarkCollisionResult {
  bool visible = false;
  uint32_t itemId = 0;
  PlacemarkCollisionRecord main;
  std::vector<PlacemarkCollisionRecord> further[2];
};

// One card of a direction of a placemark's card label: what the label
// manager filled from a card style.
struct PlacemarkCardRecord {
  int32_t cardId = 0;
  std::string xml;
  std::vector<std::pair<std::string, std::string>> properties;
  float anchor[2] = {0.0f, 0.0f};
  float effectiveAnchor[2] = {0.5f, 0.5f};
  bool overlap = true;
  bool mapOverlap = true;
  bool cascadeCollision = false;
  int32_t reserved = -1;
  bool absoluteAnchor = false;
};

}  // namespace veld
