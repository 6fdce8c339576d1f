// Ground overlays of the SDK overlay engine: one image laid flat over a
// rectangle of the map, turned by a bearing about an anchor point and faded
// by the overlay's alpha. The options hold the rectangle in level-20 world
// units; the overlay holds the image, its bearing and its anchor, and draws
// with the program "GroundShader", which carries every level-20 coordinate
// as two floats (hi x 10000 + lo) so that the image stays exact at any zoom.
//
// Threads: written by the overlay layer's peer under its lock (the bridge's
// reader) and drawn by the thread that renders the layer (GL calls).
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLRenderContext;
class GLTexture;

// Bearings closer than this to the held one change nothing (degrees).
inline constexpr double kGroundBearingEpsilon = 0.0000001;

// Change bits of the ground overlay.
inline constexpr uint32_t kGroundBearingChanged = 0x1;
inline constexpr uint32_t kGroundAnchorChanged = 0x2;
inline constexpr uint32_t kGroundGeometryBuilt = 0x4;
inline constexpr uint32_t kGroundImageChanged = 0x10;

// The split of a level-20 coordinate: hi = trunc(c / 10000) and lo = c mod
// 10000 (with the sign of c), so that c = hi x 10000 + lo exactly in floats.
inline constexpr double kGroundSplitUnit = 10000.0;
void SplitGroundCoordinate(double c, float* hi, float* lo);

// Vertices of the drawn rectangle: two triangles.
inline constexpr int kGroundVertices = 6;

class GLGroundOverlayOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLGroundOverlayOptions();

  // Two opposite corners (x1, y1), (x2, y2) in level-20 world units. When
  // the rectangle differs from the stored one it is stored with its minimum
  // corner and size (the options' bounds) and marked changed.
  void SetBounds(double x1, double y1, double x2, double y2);
  double X1() const { return x1_; }
  double Y1() const { return y1_; }
  double X2() const { return x2_; }
  double Y2() const { return y2_; }
  // Whether a rectangle was ever given; without one nothing is built.
  bool HasBounds() const { return hasBounds_; }
  bool BoundsChanged() const { return boundsChanged_; }
  void ClearBoundsChanged() { boundsChanged_ = false; }

 private:
  double x1_ = 0.0;
  double y1_ = 0.0;
  double x2_ = 0.0;
  double y2_ = 0.0;
  bool hasBounds_ = false;
  bool boundsChanged_ = false;
};

// What a ground overlay's draw reads of its map: the render context and the
// camera state its container copied for the pass.
struct GLGroundView {
  GLRenderContext* renderContext = nullptr;
  const double* mapCenter = nullptr;  // level-20 x, y
  const float* viewMatrix = nullptr;
  const float* projectionMatrix = nullptr;
};

class GLGroundOverlay : public GLOverlay, public GLSetterLog {
 public:
  GLGroundOverlay();
  ~GLGroundOverlay() override;

  // Brought into [0, 360) (float precision); stored and marked changed when
  // it differs by more than kGroundBearingEpsilon. A bearing that is not
  // finite is ignored.
  void SetBearing(double degrees);
  double Bearing() const { return bearing_; }
  // Fractions of the rectangle, u from the west edge, v from the north edge.
  void SetAnchor(double u, double v);
  double AnchorU() const { return anchorU_; }
  double AnchorV() const { return anchorV_; }
  // May be null or empty: the overlay then shows no image.
  void SetImage(orvo_common::ImageRef image);
  const orvo_common::ImageRef& Image() const { return image_; }

  void SetHidden(bool hidden) override;
  void SetAlpha(float alpha) override;

  // Draws with the render context and the camera state of its map context
  // (nothing without one).
  void Draw() override;
  // The container's removal: the texture goes back to the texture manager.
  void Release() override;
  // Draws the image over the rectangle with the view: rebuilds the corners
  // when the rectangle, bearing, anchor or image changed, takes the image's
  // texture from the render context, and submits one draw command.
  void DrawWith(const GLGroundView& view);
  // Drops the texture (its GL name goes back to the texture manager).
  void ReleaseTexture();

  // The kind's change bits not yet applied by a draw.
  uint32_t Changes() const { return changes_; }
  // The six vertices: (x hi, y hi, x lo, y lo) each.
  const float* Vertices() const { return vertices_.get(); }

 private:
  void BuildGeometry(const GLGroundOverlayOptions& options);

  uint32_t changes_ = 0;
  double bearing_ = 0.0;
  double anchorU_ = 0.5;
  double anchorV_ = 0.5;
  orvo_common::ImageRef image_;
  std::shared_ptr<GLTexture> texture_;
  std::unique_ptr<float[]> vertices_;
  GLDrawCommand command_;
};
