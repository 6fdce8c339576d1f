/*
 * Picks the textures of the scrolling sky, holds them across frames and fills the draw of each
 * frame. LoadScrollSkyRes has to succeed before Layout can produce a draw, and DropPreviousTexture
 * ends a fade by emptying the previous slot. These three take lock_, while the two texture helpers
 * leave locking to their caller. A filled draw points at textures and geometry owned here, and the
 * next Layout writes the same geometry again.
 */
#include "map_base/sky/sky_scroll_effect.h"

#include "render/base/log.h"

namespace maco {

namespace {

constexpr int32_t kHighestSkyType = kSkyExtraSecond;

}  // namespace

int32_t SkyTextureIdForType(int32_t type) {
  switch (type) {
    case kSkyDawn:
      return 1203;
    case kSkyDay:
      return 1201;
    case kSkyDusk:
      return 1204;
    case kSkyNight:
      return 1202;
    case kSkyExtraFirst:
      return 1221;
    case kSkyExtraSecond:
      return 1222;
    default:
      return 0;
  }
}

MapSkyScrollRenderEffect::~MapSkyScrollRenderEffect() = default;

// Null covers an unknown type, a missing source and a texture that is not ready yet. Only a type
// above the highest is logged; other unknown types end quietly through id 0.
vitrel::SmartPtr<SkyTexture> MapSkyScrollRenderEffect::RequireTextureBySkyType(int32_t type) {
  if (type > kHighestSkyType) {
    VITREL_LOGI(kSkyLogTag, "[this=%p]not fout sky resource id. skyType:%d", static_cast<void*>(this), type);
    return nullptr;
  }
  const int32_t id = SkyTextureIdForType(type);
  if (id == 0 || source_ == nullptr) return nullptr;
  vitrel::SmartPtr<SkyTexture> texture = source_->GetTexture(kSkyTextureKind, id);
  if (texture == nullptr || !texture->IsReady()) return nullptr;
  pending_width_ = texture->GetWidth();
  pending_height_ = texture->GetHeight();
  return texture;
}

// Call this after the slots have their new values. A sky that moved from current to previous is
// then still found in a slot and is not recycled.
void MapSkyScrollRenderEffect::RecycleUnlessKept(SkyTexture* texture) {
  if (texture == nullptr || texture == current_.Get() || texture == previous_.Get()) return;
  if (source_ != nullptr) source_->Recycle(kSkyTextureKind, texture);
}

bool MapSkyScrollRenderEffect::LoadScrollSkyRes(const ScrollSkyTypes& types) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t current = types.currentType;
  int32_t previous = 0;
  if (types.skyOverride != 0) {
    // The override's looping layout stays once chosen.
    looping_ = true;
    bands_ = 4;
    current = types.skyOverride;
  } else if (types.mixEnabled && types.mixAllowed && types.mixStartMs >= 1) {
    previous = types.previousType;
  }
  vitrel::SmartPtr<SkyTexture> nextPrevious = RequireTextureBySkyType(previous);
  vitrel::SmartPtr<SkyTexture> nextCurrent = RequireTextureBySkyType(current);
  // These copies keep the old textures alive while the slots are overwritten, so that they can be
  // compared and recycled afterwards.
  vitrel::SmartPtr<SkyTexture> oldPrevious = previous_;
  vitrel::SmartPtr<SkyTexture> oldCurrent = current_;
  // RequireTextureBySkyType answers ready textures only: the previous slot
  // follows it (emptied when no fade runs), the current slot keeps what it
  // shows until the new sky is ready.
  previous_ = nextPrevious;
  if (nextCurrent != nullptr) current_ = nextCurrent;
  RecycleUnlessKept(oldPrevious.Get());
  // Both slots may have held the same texture, which must go back to the source only once.
  if (oldCurrent != oldPrevious) RecycleUnlessKept(oldCurrent.Get());

  if (current_ == nullptr) {
    VITREL_LOGI(kSkyLogTag, "load cloudRes failed. skyType:%d", current);
    return false;
  }
  int32_t width = current_->GetWidth();
  int32_t height = current_->GetHeight();
  if (width <= 0 || height <= 0) {
    width = kDefaultSkyTextureWidth;
    height = kDefaultSkyTextureHeight;
  }
  // A change of size replaces the geometry, so a draw filled earlier must not be used after this
  // point.
  if (width != width_ || height != height_ || buffers_ == nullptr) {
    width_ = width;
    height_ = height;
    buffers_ = std::make_unique<ScrollSkyGeometry>();
  }
  return true;
}

void MapSkyScrollRenderEffect::DropPreviousTexture() {
  std::lock_guard<std::mutex> guard(lock_);
  vitrel::SmartPtr<SkyTexture> old = previous_;
  previous_ = nullptr;
  // When the current slot holds the same texture, it is not recycled and goes on showing.
  RecycleUnlessKept(old.Get());
}

bool MapSkyScrollRenderEffect::Layout(const ScrollSkyView& view, float depth, float mixProgress, ScrollSkyDraw* out) {
  std::lock_guard<std::mutex> guard(lock_);
  const bool valid = current_ != nullptr && current_->IsReady();
  if (!valid || buffers_ == nullptr || out == nullptr) {
    VITREL_LOGI(kSkyLogTag, "texture valid=%d, m_vertexDataSkyScroll=%p, return.", valid ? 1 : 0,
                static_cast<void*>(buffers_.get()));
    return false;
  }
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  // On failure here `out` is only partly written, so the caller must not use it when the answer is
  // false.
  if (!ComputeScrollSkyTransform(looping_, w, h, bands_, view, out->matrix)) return false;
  BuildScrollSkyGeometry(looping_, w, h, bands_, depth, buffers_.get());
  const bool withPrevious = previous_ != nullptr && previous_->IsReady();
  out->geometry = buffers_.get();
  out->textures[0] = current_.Get();
  // The second slot repeats the current sky when there is no ready previous one, so it is not
  // null. Readers must go by textureCount to tell whether a fade runs.
  out->textures[1] = withPrevious ? previous_.Get() : current_.Get();
  out->textureCount = withPrevious ? 2 : 1;
  out->blendWeight = withPrevious ? ScrollSkyBlendWeight(mixProgress) : 0.0f;
  out->drawKey = kScrollSkyDrawKey;
  return true;
}

bool UsesScrollSky(bool scrollSkyParameter, const ScrollSkyConfig& config, int32_t modeTimeStateKey) {
  if (!scrollSkyParameter || config.enable == 0) return false;
  // An empty set of states allows every state; otherwise the key must be listed.
  return config.states.empty() || config.states.count(modeTimeStateKey) != 0;
}

}  // namespace maco
