#include "junction/vector_cross_scene.h"

#include "map_base/core/node/render_command_keys.h"
#include "map_base/core/node/render_commands.h"
#include "render/framework/layout/layout_parameter.h"

namespace {

constexpr float kColorScale = 1.0f / 255.0f;
// Draw order of the scene's quad among the overlay's draws.
constexpr int64_t kSceneQuadKey = (8000002LL << 32) | (2LL << 24) | 210014LL;

}  // namespace

CZvVectorCrossScene::CZvVectorCrossScene() {}

CZvVectorCrossScene::~CZvVectorCrossScene() {}

void CZvVectorCrossScene::Begin(veld::IMapView* view) { (void)view; }

void CZvVectorCrossScene::End() {}

int32_t CZvVectorCrossScene::SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* scene,
                                           CrossViewParams* params) {
  std::lock_guard<std::mutex> lock(mutex_);
  has_data_ = false;
  if (data == nullptr || length < 1 || scene == nullptr || params == nullptr) return -1;
  params->areaRect.xmin = scene->attr.minX;
  params->areaRect.ymin = scene->attr.minY;
  params->areaRect.xmax = scene->attr.maxX;
  params->areaRect.ymax = scene->attr.maxY;
  has_data_ = true;
  return 0;
}

void CZvVectorCrossScene::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  has_data_ = false;
}

bool CZvVectorCrossScene::DrawScene(vitrel::LayoutParameter* layout) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!has_data_ || layout == nullptr) return false;
  // The previous frame's quad is reused once the render side let it go.
  if (!quad_ || quad_->GetRefCount() > 1) {
    quad_ = vitrel::MakeSmart<maco::ClearRenderObj>(true);
    quad_->mask = maco::kClearMaskColor;
    quad_->target_count = 1;
    quad_->colors[0] =
        vitrel::Vector4f{kVectorCrossSceneColor[0] * kColorScale, kVectorCrossSceneColor[1] * kColorScale,
                         kVectorCrossSceneColor[2] * kColorScale, 1.0f};
  }
  vitrel::RenderObjectCommiter commiter(layout);
  return quad_->Commit(&commiter, kSceneQuadKey);
}

bool CZvVectorCrossScene::DrawExitLabels(vitrel::LayoutParameter* layout) {
  (void)layout;
  return false;
}

bool CZvVectorCrossScene::ConvertCarPosition(double x, double y, int32_t zoomLevel, double height, double out[3]) {
  (void)x;
  (void)y;
  (void)zoomLevel;
  (void)height;
  (void)out;
  return false;
}

void CZvVectorCrossScene::Notify(int32_t code, const void* data) {
  (void)data;
  if (code == kVectorCrossNotifyFinished) Clear();
}
