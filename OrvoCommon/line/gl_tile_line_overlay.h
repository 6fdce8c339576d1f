// Many separate lines of one style drawn as one: GLMultiLineOptions carries
// the lines (a list of point arrays), GLTileLineOverlay draws them through
// GLTileLineRenderer, which keeps a simplifier and a level cache per line
// like the line renderer does for one, and gathers the visible vertices of
// every line into one array for a single line draw per frame. Its meshes
// keep of each vertex only what the frame's vertex is made from (24 of 56
// bytes). The gathered array is kept with what it was made for (the zoom
// slot, the view's centre and bounds, the line image's period): a frame
// that changes none of them draws it again as it is, without culling or
// gathering. With the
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
  // Meshes tessellated, and frame arrays gathered (culled, filled and
  // rebased), since the renderer was made.
  int32_t MeshBuilds() const { return meshBuilds_; }
  int32_t FrameBuilds() const { return frameBuilds_; }
  // The bytes of the kept frame array.
  size_t FrameBytes() const { return frame_.capacity() * sizeof(LineVertex); }
  // The bytes of the vertices the built meshes hold (every zoom slot).
  size_t VertexBytes() const;

 private:
  // What a mesh vertex keeps: the frame's vertex takes its position from
  // its point and its rebased distance from the frame; the single-colour
  // program reads neither the colour nor the segment.
  struct KeptVertex {
    float extrusion[2];
    float u;
    float distance;
    float lengthFactor;
    int32_t pointIndex;
  };
  struct Line {
    const double* points = nullptr;
    // Points drawn: a closed ring's last (its first again) is left out.
    int32_t count = 0;
    bool ring = false;
    std::unique_ptr<GLLineSimplifier> simplifier;
    std::array<std::unique_ptr<GLLinePointSet>, orvo_common::kLineLevelSlots> levelPoints;
    std::array<std::unique_ptr<GLLineMesh>, orvo_common::kLineLevelSlots> levels;
    std::unique_ptr<GLLinePointSet> singlePoints;
    std::unique_ptr<GLLineMesh> single;
    // The kept vertices of each mesh (the meshes hold none).
    std::array<std::unique_ptr<KeptVertex[]>, orvo_common::kLineLevelSlots> levelVertices;
    std::unique_ptr<KeptVertex[]> singleVertices;
    GLLineMesh* mesh = nullptr;
    const KeptVertex* vertices = nullptr;
    // The frame's origin of the line's positions.
    double origin[2] = {0.0, 0.0};
    std::vector<LineRun> runs;
  };
  GLLineMesh* BuildMesh(Line* line, std::unique_ptr<GLLinePointSet>* points, std::unique_ptr<GLLineMesh>* mesh,
                        std::unique_ptr<KeptVertex[]>* vertices);
  void PrepareLineTexture();
  // Gathers the vertices of the lines' culled runs into the frame array and
  // rebases their distances to `period`.
  void GatherFrame(double period);
  // Draws the frame array; `kept`: the runs are the kept array's, which is
  // gathered again only for another period.
  void RenderBatched(bool kept);

  // What the kept frame array was made for.
  struct FrameKey {
    int32_t level = -1;
    double visible[4] = {0.0, 0.0, 0.0, 0.0};
    double centre[2] = {0.0, 0.0};
    double period = 0.0;
  };

  GLOverlayMapContext* mapContext_ = nullptr;
  std::vector<Line> lines_;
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
  int32_t drawCount_ = 0;
  int32_t meshBuilds_ = 0;
  int32_t frameBuilds_ = 0;
  // The visible vertices of every line, positions from the frame's centre;
  // valid while `frameKept_` and the frame matches `frameKey_`.
  std::vector<LineVertex> frame_;
  FrameKey frameKey_;
  bool frameCrosses_ = false;
  bool frameKept_ = false;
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
