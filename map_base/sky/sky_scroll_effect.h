// The scrolling cloud band of the sky layout (MapSkyScrollRenderEffect): it
// keeps the textures of the current and the previous sky between frames,
// takes them from the map-core resource provider's sky textures (kind 71),
// hands the ones it no longer shows back, and lays the band out as the draw
// of one frame: geometry, transform, the two textures, the blend weight and
// the texture count.
//
// Threads: the logic thread lays out; resource callbacks may change the
// textures, hence the lock held for a whole load and layout.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>

#include "map_base/sky/env_scene.h"
#include "map_base/sky/sky_scroll_geometry.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace maco {

// The resource kind of the sky textures.
inline constexpr int32_t kSkyTextureKind = 71;
// Draw-order key of the scrolling band.
inline constexpr int32_t kScrollSkyDrawKey = 211013;
// The size a sky texture that reports none is taken to have.
inline constexpr int32_t kDefaultSkyTextureWidth = 1024;
inline constexpr int32_t kDefaultSkyTextureHeight = 512;

// The sky texture id of a sky type (1 -> 1203, 2 -> 1201, 3 -> 1204,
// 4 -> 1202, 5 -> 1221, 6 -> 1222); 0 for type 0 and types above 6.
int32_t SkyTextureIdForType(int32_t type);

// A texture of the resource provider as the sky sees it.
class SkyTexture : public vitrel::RefCounted {
 public:
  ~SkyTexture() override {}
  virtual bool IsReady() const = 0;
  // 0 when the texture does not know its size yet.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // The texture the band draws with (no new reference); null while the
  // provider has none.
  virtual vitrel::Texture* GetRenderTexture() const { return nullptr; }
};

// The side of the map-core resource provider the sky uses.
class SkyTextureSource {
 public:
  virtual ~SkyTextureSource() = default;
  // A new reference to the texture of `id` of `kind`, or null.
  virtual vitrel::SmartPtr<SkyTexture> GetTexture(int32_t kind, int32_t id) = 0;
  // Hands a texture the sky no longer shows back to the recycler.
  virtual void Recycle(int32_t kind, SkyTexture* texture) = 0;
};

// Where the sky types of a frame come from.
struct ScrollSkyTypes {
  int32_t skyOverride = 0;  // the framework's sky override; 0 none
  int32_t currentType = 0;
  int32_t previousType = 0;
  bool mixEnabled = false;  // the scroll-sky setting enableMix
  bool mixAllowed = false;  // boolean engine parameter 278
  int64_t mixStartMs = -1;  // the environment scene's mix start
};

// The band of one frame, ready for the sky renderer.
struct ScrollSkyDraw {
  const ScrollSkyGeometry* geometry = nullptr;
  float matrix[16] = {};
  SkyTexture* textures[2] = {nullptr, nullptr};
  float blendWeight = 0.0f;
  int32_t textureCount = 1;
  int32_t drawKey = kScrollSkyDrawKey;
};

class MapSkyScrollRenderEffect {
 public:
  explicit MapSkyScrollRenderEffect(SkyTextureSource* source) : source_(source) {}
  ~MapSkyScrollRenderEffect();
  MapSkyScrollRenderEffect(const MapSkyScrollRenderEffect&) = delete;
  MapSkyScrollRenderEffect& operator=(const MapSkyScrollRenderEffect&) = delete;

  // Fills the two slots for the frame's sky types (an override switches to
  // the looping layout with four bands for good) and sizes the buffers from
  // the current texture. False, with a log line, without a ready current
  // texture: the layout then draws the regular sky.
  bool LoadScrollSkyRes(const ScrollSkyTypes& types);
  // The ready texture of a sky type, noting its size as the pending size;
  // null for type 0, for types above 6 (logged) and for textures not ready.
  vitrel::SmartPtr<SkyTexture> RequireTextureBySkyType(int32_t type);
  // The band of the frame at sky depth `depth`; false (logged) unless the
  // current texture is ready and the buffers exist.
  bool Layout(const ScrollSkyView& view, float depth, float mixProgress, ScrollSkyDraw* out);
  // The regular sky is drawn instead: the previous texture goes.
  void DropPreviousTexture();

  bool IsLooping() const { return looping_; }
  int32_t GetBandCount() const { return bands_; }
  int32_t GetTextureWidth() const { return width_; }
  int32_t GetTextureHeight() const { return height_; }
  SkyTexture* GetCurrentTexture() const { return current_.Get(); }
  SkyTexture* GetPreviousTexture() const { return previous_.Get(); }

 private:
  void RecycleUnlessKept(SkyTexture* texture);

  SkyTextureSource* source_;
  std::mutex lock_;
  bool looping_ = false;
  int32_t bands_ = 2;
  vitrel::SmartPtr<SkyTexture> current_;
  vitrel::SmartPtr<SkyTexture> previous_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pending_width_ = 0;
  int32_t pending_height_ = 0;
  std::unique_ptr<ScrollSkyGeometry> buffers_;
};

// Whether the sky layout uses the scrolling band: boolean engine parameter
// 262 on, the scroll-sky setting enable set, and its state set empty or
// holding `modeTimeStateKey`.
bool UsesScrollSky(bool scrollSkyParameter, const ScrollSkyConfig& config, int32_t modeTimeStateKey);

}  // namespace maco
