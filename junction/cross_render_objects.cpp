/*
 * Lays out the junction view's screen objects for one frame. LayoutAll walks the group in
 * ascending key order; the sky object projects its world point with the camera's matrices and
 * queues a textured band down to about that height, while the guide line object passes the call on
 * to the service. Camera, service and resource manager are held as plain pointers and have to
 * outlive their use here.
 */
#include "junction/cross_render_objects.h"

#include <algorithm>

#include "junction/cross_item_renderers.h"
#include "junction/cross_view_service.h"
#include "render/framework/layout/layout_parameter.h"

CZvVectorCrossRenderObj::~CZvVectorCrossRenderObj() = default;

void CZvVectorCrossRenderObj::SetData(const CrossCardDataList& data, CZvVectorCrossRenderResourceManager* resources) {
  if (&data != &data_) data_ = data;
  resources_ = resources;
}

void CZvVectorCrossSkyRenderObj::Layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr || camera_ == nullptr || layout->GetRenderSystem() == nullptr) return;
  vitrel::SmartPtr<vitrel::Texture> texture = GetProviderTexture(layout->GetRenderSystem(), resources_);
  if (!texture) return;
  const CrossViewport& viewport = camera_->GetViewport();
  const float left = viewport.x;
  const float top = viewport.y;
  const float width = viewport.width;
  const float height = viewport.height;
  if (width <= 0.0f || height <= 0.0f) return;
  // Clip coordinates of the sky point: screen y (top down) and depth.
  vitrel::Matrix4x4f view, projection, viewProjection;
  std::copy(camera_->GetViewMatrix(), camera_->GetViewMatrix() + 16, view.m);
  std::copy(camera_->GetProjectionMatrix(), camera_->GetProjectionMatrix() + 16, projection.m);
  vitrel::Matrix4x4f::Multiply(viewProjection, view, projection);
  const float point[4] = {worldPoint_.x, worldPoint_.y, worldPoint_.z, 1.0f};
  const vitrel::Vector4f clip = vitrel::Matrix4x4f::TransformVector4(point, viewProjection);
  // A w of 0 would divide by zero below; nothing is queued then, and the last height and corners
  // stay.
  if (clip.w == 0.0f) return;
  const float y = top + (1.0f - clip.y / clip.w) * 0.5f * height;
  lastSkyHeight_ = y;
  // With top 0 and height 1000, a projected y of 250 lies within 100 to 330 and gives 262.5; a y
  // of 500 is cut to 330 and gives 346.5, which becomes yB = 0.307 below.
  const float bottom =
      std::min(std::max(y, kCrossSkyMinShare * height), kCrossSkyMaxShare * height) * kCrossSkyEdgeGrowth;
  if (texcoords_.empty()) {
    texcoords_ = {vitrel::Vector2f{0.0f, 0.0f}, vitrel::Vector2f{kCrossSkyUvEdge, 0.0f},
                  vitrel::Vector2f{0.0f, kCrossSkyUvEdge}, vitrel::Vector2f{kCrossSkyUvEdge, kCrossSkyUvEdge}};
  }
  const float xL = -2.0f * left / width - 1.0f;
  const float xR = 2.0f * (width - left) / width - 1.0f;
  const float yT = 1.0f + 2.0f * top / height;
  const float yB = 1.0f - 2.0f * (bottom - top) / height;
  // Capped at the far plane, beyond which the band would be clipped away.
  const float z = std::min(clip.z / clip.w, 1.0f);
  const std::vector<vitrel::Vector3f> corners = {vitrel::Vector3f(xL, yT, z), vitrel::Vector3f(xR, yT, z),
                                                 vitrel::Vector3f(xL, yB, z), vitrel::Vector3f(xR, yB, z)};
  const bool same = band_ && bandTexture_ == texture.Get() && corners.size() == vertices_.size() &&
                    std::equal(corners.begin(), corners.end(), vertices_.begin(),
                               [](const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
                                 return a.x == b.x && a.y == b.y && a.z == b.z;
                               });
  // Stored before the quad is made, since AddScreenQuad is given vertices_.
  vertices_ = corners;
  if (same) {
    layout->AddRenderer(band_.Get());
    return;
  }
  band_ = AddScreenQuad(layout->GetRenderSystem(), 0, layout, texture.Get(), vertices_.data(), texcoords_.data(),
                        kCrossOrderSky);
  // Without a band the texture is cleared too, so the next layout tries again.
  bandTexture_ = band_ ? texture.Get() : nullptr;
}

void CZvVectorCrossGuideLineRenderObj::Layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr || service_ == nullptr) return;
  service_->LayoutGuideLine(layout);
}

void CZvVectorCrossRenderSource::LayoutAll(vitrel::LayoutParameter* layout) {
  // An empty group counts as complete; one incomplete object clears the flag without stopping the
  // rest.
  complete_ = true;
  for (auto& entry : group_) {
    if (!entry.second) continue;
    entry.second->Layout(layout);
    if (!entry.second->IsRenderComplete()) complete_ = false;
  }
}
