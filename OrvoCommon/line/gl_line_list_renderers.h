// Line renderers that change a line's look along its length, and the one
// that hands the line to the map engine:
//
// - GLMultiColorLineRenderer: a colour per run of segments from a colour
//   list, flat or blended by distance along the line ("polyline.multiColor").
// - GLTextureListLineRenderer: a texture per run from an image list, one
//   draw per group of triangles of one texture ("polyline.texture").
// - GLEngineLineRenderer: draws nothing itself; it asks the owner engine for
//   one polyline overlay of its own and sends it the points and width.
//
// The segment index list says where each list entry begins: walking the
// points from the first, the first entry is in use; each time the point
// index reaches the next non-zero list entry the next entry takes over;
// past the last entry the last one stays. Entries outside 0..count - 1 are
// left out.
//
// Threads: the thread that draws the overlay layer.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_engine_line_params.h"
#include "OrvoCommon/line/gl_line_renderer.h"

class GLOverlayTaskList;
class OverlayContainerOwner;

// The list entry in use at each of `count` points.
std::vector<int32_t> LineListEntries(const std::vector<int32_t>& indexes, int32_t count, int32_t entries);

class GLMultiColorLineRenderer : public GLLineRenderer {
 public:
  void SetClosed(bool) override {}
  void Draw() override;
  void SetColorList(std::vector<orvo_common::ColorF> colors);
  void SetIndexList(std::vector<int32_t> indexes);
  void SetGradient(bool gradient);
  // The colour of each input point (after a Draw).
  const std::vector<orvo_common::ColorF>& PointColors() const { return pointColors_; }

 protected:
  bool BuildLevelPoints(GLLinePointSet* points, int32_t level) override;
  void FrameHook() override;
  int32_t ColorMode() const override { return orvo_common::kLineColorList; }

 private:
  void ComputePointColors();

  std::vector<orvo_common::ColorF> colors_;
  std::vector<int32_t> indexes_;
  bool gradient_ = false;
  bool colorsChanged_ = true;
  bool indexesChanged_ = true;
  std::vector<orvo_common::ColorF> pointColors_;
};

class GLTextureListLineRenderer : public GLLineRenderer {
 public:
  void SetClosed(bool) override {}
  void Draw() override;
  void ReleaseResources() override;
  void SetTextureList(std::vector<orvo_common::ImageRef> images);
  void SetIndexList(std::vector<int32_t> indexes);

 protected:
  bool BuildLevelPoints(GLLinePointSet* points, int32_t level) override;
  void FrameHook() override;
  void PrepareLineTexture() override {}
  void DrawLinePass(const LineVertexRange& range, bool useStencil, int32_t stencilMode, bool erasePass) override;
  int32_t ColorMode() const override { return orvo_common::kLineColorTexture; }
  void LineTextureSize(double* width, double* height) const override;

 private:
  std::vector<orvo_common::ImageRef> images_;
  std::vector<std::shared_ptr<GLTexture>> textures_;
  std::vector<int32_t> indexes_;
  bool texturesChanged_ = true;
  bool indexesChanged_ = true;
  // The texture of each input point.
  std::vector<GLTexture*> pointTextures_;
};

class GLEngineLineRenderer : public GLLineRenderer {
 public:
  GLEngineLineRenderer() = default;
  // Removes the engine overlay it made (the renderer's line goes with it).
  ~GLEngineLineRenderer() override;

  void SetWidth(double pixels) override;
  void Draw() override;
  // Schedules the removal of the engine overlay on the render thread.
  void ReleaseResources() override;
  bool HitTest(double, double, double) override { return false; }

  bool Created() const { return created_; }
  const std::string& OverlayName() const { return name_; }
  const EnginePolylineParams& Params() const { return params_; }

 private:
  void ScheduleRemoval();

  bool created_ = false;
  bool sendPending_ = false;
  std::string name_;
  EnginePolylineParams params_;
  // Where the removal runs, kept from the frame that made the overlay.
  OverlayContainerOwner* engine_ = nullptr;
  std::shared_ptr<GLOverlayTaskList> tasks_;
};
