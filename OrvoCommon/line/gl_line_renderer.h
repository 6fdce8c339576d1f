// The single-colour and single-texture line renderer of the polyline
// overlay, and the base of the colour-list, texture-list and engine
// renderers. It keeps one tessellated mesh per integer zoom level, each
// built from that level's reduced point set; every frame it picks the level
// mesh, culls its segments against the view, writes the visible vertices as
// float offsets from the map centre, and draws each visible run with one to
// three draw commands (the line, the erased part, the footprint stamps),
// using the stencil so a translucent line never blends its erased part over
// the part still shown.
//
// Threads: the thread that draws the overlay layer (the overlay hands its
// setters' values over in its own Draw).
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/line/gl_line_constants.h"
#include "OrvoCommon/line/gl_line_mesh.h"
#include "OrvoCommon/line/gl_line_simplifier.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLOverlayMapContext;
class GLTexture;

// How the part of a line before its shown range is drawn.
struct EraseSettings {
  bool visible = false;
  orvo_common::ColorF color{1.0f, 1.0f, 1.0f, 1.0f};
  orvo_common::ImageRef image;
};

// A visible run of consecutive segments of the level mesh.
struct LineRun {
  int32_t firstSegment = 0;
  int32_t segmentCount = 0;
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
};

// The style configuration's line image kind for a dash style and width.
int32_t LineImageKind(int32_t dash, double widthPixels);

// The runs of `mesh` that meet the view rectangle (x, y, width, height)
// enlarged by half its size on every side, x shifted by `shift`: a segment
// with both ends beyond one side is dropped; a mesh of fewer than three
// points is one run; a closed mesh ends with the run of its closing segment.
void CullLineMesh(const GLLineMesh& mesh, const double visible[4], double shift, std::vector<LineRun>* runs);
// Appends to `out` (emptied first) the stamps (kStampVertices vertices each)
// among `count` vertices at `stamps` whose centre lies in the view rectangle
// (x, y, width, height) enlarged by half its size on every side, x shifted
// by `shift`; a partial stamp at the end is left out.
void StampsInView(const LineStampVertex* stamps, int32_t count, const double visible[4], double shift,
                  std::vector<LineStampVertex>* out);
// Writes the centre-line point of every vertex of `runs` relative to `origin`.
void RebaseLineRuns(GLLineMesh* mesh, const std::vector<LineRun>& runs, const double origin[2]);
// Rebases the distances of each whole triangle of `vertices` on the whole
// texture periods below its smallest, so the shader's fract stays precise far
// along a long line. Nothing for a period that is not positive. `Vertex` has
// a `distance` and a `rebasedDistance` (a LineVertex, or a kept form of it).
template <typename Vertex>
void RebaseTriangleDistances(Vertex* vertices, size_t count, double period) {
  if (!(period > 0.0)) return;
  for (size_t t = 0; t + 2 < count; t += orvo_common::kVerticesPerTriangle) {
    Vertex* v = vertices + t;
    const double base = std::min({v[0].distance, v[1].distance, v[2].distance});
    const double shift = period * floor(base / period);
    for (int32_t k = 0; k < orvo_common::kVerticesPerTriangle; ++k)
      v[k].rebasedDistance = static_cast<float>(v[k].distance - shift);
  }
}
// The mesh of `points` tessellated with the given join, cap, closing, miter
// limit and width (world units); built in `reuse` (a level's previous mesh,
// whose vertex buffer is kept) when given.
std::unique_ptr<GLLineMesh> TessellateLinePoints(const GLLinePointSet& points, int32_t join, int32_t cap, bool closed,
                                                 double miterLimit, float width,
                                                 std::unique_ptr<GLLineMesh> reuse = nullptr);
// The texture of the style configuration's line image of `kind`; null
// without a style, an image or a texture manager.
std::shared_ptr<GLTexture> LoadLineImageTexture(GLOverlayMapContext* context, int32_t kind);

class GLLineRenderer {
 public:
  GLLineRenderer();
  virtual ~GLLineRenderer();
  GLLineRenderer(const GLLineRenderer&) = delete;
  GLLineRenderer& operator=(const GLLineRenderer&) = delete;

  // (x, y) doubles in world units, not copied; they must stay valid while
  // the renderer draws them.
  virtual void SetPoints(const double* xy, int32_t count);
  virtual void SetMapContext(GLOverlayMapContext* context) { mapContext_ = context; }
  virtual void SetJoinType(int32_t join);
  virtual void SetCapType(int32_t cap);
  virtual void SetDashStyle(int32_t dash);
  virtual void SetWidth(double pixels) { widthPixels_ = pixels; }
  virtual void SetMiterLimit(double limit);
  virtual void SetTexture(orvo_common::ImageRef image);
  virtual void SetFootprintImage(orvo_common::ImageRef image);
  virtual void SetFootprintGap(float gap);
  virtual void SetColor(const orvo_common::ColorF& color) { color_ = color; }
  virtual void SetOpacity(float opacity) { opacity_ = opacity; }
  virtual void SetClosed(bool closed);
  virtual void SetCrossesAntimeridian(bool crosses) { crossesAntimeridian_ = crosses; }
  // A change rebuilds the level meshes (with or without a simplifier).
  virtual void SetReducePoints(bool reduce) {
    if (reduce == reducePoints_) return;
    reducePoints_ = reduce;
    geometryChanged_ = true;
  }
  virtual void SetSimplifyTolerance(float pixels) { simplifyTolerance_ = pixels; }
  virtual void SetShowRangeEnabled(bool enabled) { showRangeEnabled_ = enabled; }
  virtual void SetShowRange(double begin, double end);
  virtual void SetErase(const EraseSettings& erase);
  // A simplifier the caller keeps (used instead of an own one); null for none.
  virtual void SetSimplifier(GLLineSimplifier* simplifier) { externalSimplifier_ = simplifier; }

  virtual void Draw();
  // Drops every texture and image; images come back when pushed again.
  virtual void ReleaseResources();
  // Whether (x, y) in world units lies on the drawn line, `tolerance`
  // pixels narrower than it is.
  virtual bool HitTest(double x, double y, double tolerance);

  // The frame's level and runs (after Draw).
  int32_t CurrentLevel() const { return level_; }
  const std::vector<LineRun>& Runs() const { return runs_; }

  // ceil(zoom), clamped to the levels a line keeps meshes for.
  static int32_t LevelForZoom(float zoom);

 protected:
  struct LevelSlot {
    std::unique_ptr<GLLinePointSet> points;
    std::unique_ptr<GLLineMesh> mesh;
  };

  virtual void PrepareLineTexture();
  // Fills the level's point set; false when the level gets no mesh.
  virtual bool BuildLevelPoints(GLLinePointSet* points, int32_t level);
  virtual GLLineMesh* SelectLevel(int32_t level);
  virtual void CullSegments();
  virtual void RebaseVertices();
  virtual void ClearStencil();
  virtual void RenderRuns();
  virtual void DrawLinePass(const LineVertexRange& range, bool useStencil, int32_t stencilMode, bool erasePass);
  virtual void DrawFootprintPass(const LineRun& run, bool useStencil);
  // Called once a frame before the runs are drawn.
  virtual void FrameHook() {}
  virtual int32_t ColorMode() const;
  virtual const char* ProgramName() const;
  virtual bool HasFootprint() const { return footprintImage_ != nullptr; }
  virtual void LineTextureSize(double* width, double* height) const;
  virtual void SplitLongSegments(LineVertexRange* range);

  // One line draw of `range` with `texture` (nothing without one).
  void SubmitLinePass(const LineVertexRange& range, bool useStencil, int32_t stencilMode, bool erasePass,
                      GLTexture* texture);
  float PixelWidthToWorld() const;
  LevelSlot* CurrentSlot() { return slot_; }
  // Whether the points or the closed flag changed since the last Draw.
  bool GeometryChanged() const { return geometryChanged_; }
  void ClearGeometryChanged() { geometryChanged_ = false; }
  bool ReducePoints() const { return reducePoints_; }
  // The simplifier the level point sets come from (null without reduction).
  GLLineSimplifier* ActiveSimplifier() {
    return externalSimplifier_ != nullptr ? externalSimplifier_ : simplifier_.get();
  }
  std::array<LevelSlot, orvo_common::kLineLevelSlots>& Levels() { return levels_; }
  GLLineMesh* Mesh() { return mesh_; }
  const std::shared_ptr<GLTexture>& EraseTexture() const { return eraseTexture_; }
  // Empties every cached level (points, closed flag or tessellation style changed).
  void DropMeshes();

  GLOverlayMapContext* mapContext_ = nullptr;
  const double* points_ = nullptr;
  int32_t count_ = 0;
  orvo_common::ColorF color_;
  float opacity_ = 1.0f;
  double widthPixels_ = 0.0;
  float lineWidthWorld_ = 0.0f;
  bool showRangeEnabled_ = false;
  double showBegin_ = 0.0;
  double showEnd_ = 0.0;
  EraseSettings erase_;
  std::shared_ptr<GLTexture> customTexture_;
  std::shared_ptr<GLTexture> lineTexture_;
  std::array<LevelSlot, orvo_common::kLineLevelSlots> levels_;
  LevelSlot single_;

 private:
  GLLineMesh* BuildLevelMesh(LevelSlot* slot, int32_t level);
  void UpdateFootprints();
  void RemapShownRange();
  double InputToLevelIndex(double f) const;
  void Submit(GLDrawCommand& command);

  int32_t join_ = orvo_common::kLineJoinBevel;
  int32_t cap_ = orvo_common::kLineCapButt;
  int32_t dash_ = orvo_common::kLineDashSolid;
  double miterLimit_ = orvo_common::kDefaultRendererMiterLimit;
  bool closed_ = false;
  bool crossesAntimeridian_ = false;
  bool reducePoints_ = true;
  float simplifyTolerance_ = orvo_common::kDefaultSimplifyTolerance;
  orvo_common::ImageRef customImage_;
  orvo_common::ImageRef footprintImage_;
  float footprintGap_ = orvo_common::kDefaultFootprintGap;
  GLLineSimplifier* externalSimplifier_ = nullptr;
  std::unique_ptr<GLLineSimplifier> simplifier_;
  std::vector<float> inputDistances_;
  std::shared_ptr<GLTexture> eraseTexture_;
  std::shared_ptr<GLTexture> footprintTexture_;

  bool joinChanged_ = false;
  bool capChanged_ = false;
  bool miterChanged_ = false;
  bool geometryChanged_ = true;
  bool lineTextureReload_ = true;
  int32_t lineTextureKind_ = -1;
  bool eraseTextureChanged_ = false;
  bool footprintTextureChanged_ = false;
  bool customTextureChanged_ = false;

  float zoom_ = 0.0f;
  int32_t level_ = 0;
  double visible_[4] = {};
  double origin_[2] = {};
  double largestX_ = -1.0;
  bool inWrappedCopy_ = false;
  GLLineMesh* mesh_ = nullptr;
  LevelSlot* slot_ = nullptr;
  std::vector<LineRun> runs_;
  // The stamps of a run drawn from its view part only (kStampViewFilterVertices).
  std::vector<LineStampVertex> stampsInView_;
};
