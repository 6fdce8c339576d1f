// Many separate lines of one style drawn as one: GLMultiLineOptions carries
// the lines (a list of point arrays), GLTileLineOverlay draws them through
// GLTileLineRenderer, which keeps a simplifier per line like the line
// renderer does for one, and a vertex array per zoom slot holding every
// line's tessellation for a single line draw per frame. A slot's array is
// drawn as it is while the view moves: its positions are from a point of
// the lines fixed when they are set, and the frame's centre goes into the
// view matrix; only a new line image period (another zoom or width)
// rebases its distances, in place. Of each vertex it keeps what the line
// program reads (32 of 56 bytes); the meshes and reduced points are not
// kept once a slot is built. With the
// stencil clip on, the lines show only where another overlay has written 2
// into the stencil buffer. No taps, shown ranges, erase styles or stamps.
//
// Threads: the thread that draws the overlay layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/line/gl_line_renderer.h"

// One line of a multi-line options object: its points and their count.
using GLLineGroup = std::pair<const double*, int32_t>;

class GLMultiLineOptions : public GLLineOptions {
 public:
  // Reports itself as polyline options.
  GLMultiLineOptions();
  // With `copy` the groups are copied (groups without points are left
  // out); without, the list is the caller's pairs as given. Marks the points
  // changed.
  void SetLineGroups(const std::vector<GLLineGroup>& groups, bool copy);
  const std::vector<GLLineGroup>& GetLineGroups() const { return groups_; }

 private:
  std::vector<GLLineGroup> groups_;
  std::vector<std::unique_ptr<double[]>> owned_;
};

class GLTileLineRenderer {
 public:
  GLTileLineRenderer() = default;
  GLTileLineRenderer(const GLTileLineRenderer&) = delete;
  GLTileLineRenderer& operator=(const GLTileLineRenderer&) = delete;

  void SetLines(const std::vector<GLLineGroup>& lines);
  void SetMapContext(GLOverlayMapContext* context) { mapContext_ = context; }
  void SetJoinType(int32_t join);
  void SetCapType(int32_t cap);
  void SetDashStyle(int32_t dash);
  void SetWidth(double pixels) { widthPixels_ = pixels; }
  void SetMiterLimit(double limit);
  void SetColor(const orvo_common::ColorF& color) { color_ = color; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  void SetClosed(bool closed);
  // With `rings` a line whose last point repeats its first is drawn closed,
  // joined where it meets itself (without, such a line has two ends there).
  void SetClosedRings(bool rings);
  void SetReducePoints(bool reduce) { reducePoints_ = reduce; }
  void SetSimplifyTolerance(float pixels) { simplifyTolerance_ = pixels; }
  // Points are reduced as for a zoom level no finer than `level` (until
  // set, the zoom's own level): for lines a tilted view shows smaller than
  // the zoom draws them, far off. A change rebuilds the meshes.
  void SetReduceLevelLimit(int32_t level);
  void SetStencilClip(bool clip) { stencilClip_ = clip; }
  bool IsStencilClip() const { return stencilClip_; }
  void SetCrossesAntimeridian(bool crosses) { crossesAntimeridian_ = crosses; }
  // The lines lie `units` (world units) above the map's plane and are
  // depth-tested against what was drawn before them (a relief), drawn a
  // fraction of their distance nearer the eye so the surface they lie on
  // does not hide them. Until set they lie on the plane without a depth
  // test.
  void SetGroundHeight(double units);
  bool HasGroundHeight() const { return onGround_; }
  double GroundHeight() const { return groundHeight_; }

  void Draw();
  void ReleaseResources();
  // Line draws submitted by the last Draw (one at most).
  int32_t DrawCount() const { return drawCount_; }
  // Lines tessellated, and slot arrays rebased, since the renderer was made.
  int32_t MeshBuilds() const { return meshBuilds_; }
  int32_t Rebases() const { return rebases_; }
  // The bytes of the vertices the built slots hold (every zoom slot).
  size_t VertexBytes() const;

 private:
  // What a slot keeps of a vertex: the first 32 bytes of a LineVertex (the
  // line program's position and texture inputs), the position from the
  // renderer's origin.
  struct SlotVertex {
    float position[2];
    float extrusion[2];
    float u;
    float distance;
    float lengthFactor;
    float rebasedDistance;
  };
  static_assert(sizeof(SlotVertex) == 32 && offsetof(SlotVertex, u) == kLineVertexTextureOffset,
                "a slot vertex holds the line program's two inputs where a LineVertex has them");
  struct Line {
    const double* points = nullptr;
    // Points drawn: a closed ring's last (its first again) is left out.
    int32_t count = 0;
    bool ring = false;
    std::unique_ptr<GLLineSimplifier> simplifier;
  };
  // The zoom slots, and the one of unreduced lines after them.
  static constexpr size_t kSlots = static_cast<size_t>(orvo_common::kLineLevelSlots) + 1;
  struct Slot {
    std::vector<SlotVertex> vertices;
    bool built = false;
    // The period the distances are rebased on (0: not yet).
    double period = 0.0;
  };
  // Tessellates every line for `slot` (reduced for level `level`) into its
  // array.
  void BuildSlot(Slot* slot, int32_t level);
  void PrepareLineTexture();
  void RenderBatched(Slot* slot);

  GLOverlayMapContext* mapContext_ = nullptr;
  std::vector<Line> lines_;
  std::array<Slot, kSlots> slots_;
  // The world point slot positions are taken from.
  double origin_[2] = {0.0, 0.0};
  int32_t join_ = orvo_common::kLineJoinBevel;
  int32_t cap_ = orvo_common::kLineCapButt;
  int32_t dash_ = orvo_common::kLineDashSolid;
  double widthPixels_ = 0.0;
  double miterLimit_ = orvo_common::kDefaultRendererMiterLimit;
  orvo_common::ColorF color_{0.0f, 1.0f, 0.0f, 1.0f};
  float opacity_ = 1.0f;
  bool closed_ = false;
  bool closedRings_ = false;
  bool reducePoints_ = true;
  float simplifyTolerance_ = orvo_common::kDefaultSimplifyTolerance;
  int32_t reduceLevelLimit_ = orvo_common::kLineMaxLevel;
  bool stencilClip_ = false;
  bool crossesAntimeridian_ = false;
  bool onGround_ = false;
  double groundHeight_ = 0.0;
  bool geometryChanged_ = false;
  bool meshesChanged_ = false;
  bool lineTextureReload_ = true;
  int32_t lineTextureKind_ = -1;
  std::shared_ptr<GLTexture> lineTexture_;
  float zoom_ = 0.0f;
  int32_t level_ = 0;
  float widthWorld_ = 0.0f;
  double largestX_ = 0.0;
  bool largestComputed_ = false;
  int32_t drawCount_ = 0;
  int32_t meshBuilds_ = 0;
  int32_t rebases_ = 0;
  // The frame's draw, refilled every frame.
  GLDrawCommand command_;
};

class GLTileLineOverlay : public GLShapeOverlay {
 public:
  GLTileLineOverlay();
  ~GLTileLineOverlay() override;

  void SetClosed(bool closed);
  void SetClosedRings(bool rings) { renderer_->SetClosedRings(rings); }
  void SetStencilClip(bool clip);
  void SetRendererReducePoints(bool reduce) { renderer_->SetReducePoints(reduce); }
  void SetSimplifyTolerance(float pixels) { renderer_->SetSimplifyTolerance(pixels); }
  void SetReduceLevelLimit(int32_t level) { renderer_->SetReduceLevelLimit(level); }
  void SetGroundHeight(double units) { renderer_->SetGroundHeight(units); }

  void Draw() override;
  void Release() override;
  bool HitTest(double, double, double) const override { return false; }

  GLTileLineRenderer* Renderer() const { return renderer_.get(); }

 private:
  std::unique_ptr<GLTileLineRenderer> renderer_;
  bool closed_ = false;
  bool stencilClip_ = false;
};
