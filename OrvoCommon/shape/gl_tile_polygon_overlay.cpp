#include "OrvoCommon/shape/gl_tile_polygon_overlay.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

using orvo_common::kTypePolygon;

GLTilePolygonOptions::GLTilePolygonOptions() : GLOverlayOptions(kTypePolygon) {}

void GLTilePolygonOptions::SetOutlines(std::vector<Outline> outlines) {
  outlines_ = std::move(outlines);
  ++revision_;
}

void GLTilePolygonOptions::SetMasks(std::vector<Outline> masks) {
  masks_ = std::move(masks);
  ++revision_;
}

GLTilePolygonOverlay::GLTilePolygonOverlay() = default;

GLTilePolygonOverlay::~GLTilePolygonOverlay() = default;

void GLTilePolygonOverlay::Rebuild(const GLTilePolygonOptions& options) {
  for (auto& ring : rings_) ring->Release();
  rings_.clear();
  ringOptions_.clear();
  for (const GLTilePolygonOptions::Outline& outline : options.Outlines()) {
    const int32_t count = static_cast<int32_t>(outline.xy.size() / 2);
    if (count < 3) continue;
    auto ringOptions = std::make_unique<GLPolygonOptions>(kTypePolygon);
    ringOptions->SetPoints(outline.xy.data(), count, true);
    auto ring = std::make_unique<GLPolygonOverlay>();
    ring->SetOptions(ringOptions.get());
    ringOptions_.push_back(std::move(ringOptions));
    rings_.push_back(std::move(ring));
  }
  builtRevision_ = options.Revision();
  built_ = true;
}

void GLTilePolygonOverlay::Draw() {
  if (released_ || IsHidden()) return;
  GLOverlayMapContext* context = GetMapContext();
  const auto* options = dynamic_cast<const GLTilePolygonOptions*>(GetOptions());
  if (context == nullptr || options == nullptr) return;
  if (!built_ || builtRevision_ != options->Revision()) Rebuild(*options);
  const orvo_common::ColorF& stroke = GetColor();
  for (auto& ring : rings_) {
    ring->SetMapContext(context);
    ring->SetFillColor(fillColor_.r, fillColor_.g, fillColor_.b, fillColor_.a);
    ring->SetColor(stroke.r, stroke.g, stroke.b, stroke.a);
    ring->SetWidth(GetWidth());
    ring->SetAlpha(GetAlpha());
    ring->Draw();
  }
}

void GLTilePolygonOverlay::Release() {
  released_ = true;
  for (auto& ring : rings_) ring->Release();
  rings_.clear();
  ringOptions_.clear();
  built_ = false;
}
