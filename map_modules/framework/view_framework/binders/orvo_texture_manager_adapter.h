// The texture manager component of a view: what the map core's areas,
// buildings, ground, background, image lighting, back layers and models
// ask for when they need a texture. Named requests of the image kinds (18,
// an image file by URI, and 68, a texture name of a style record) are the
// view's texture binder's style textures; requests without a name of the
// numbered kinds are the map core's numbered textures (by the request's
// variant, else its kind).
// It also hands out the placeholder textures the effects bind where a
// technique samples a texture the style does not have (0: clear, 2: white)
// and one-pixel colour textures.
//
// Threads: the view's logic thread (layout and style updates).
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "map_base/core/param/view_services.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

// What the component asks of the view's texture binder (which implements
// it).
class StyleTextureSource {
 public:
  virtual ~StyleTextureSource() = default;
  // The style texture of `name` (the caller's file name), loading it when
  // missing; null when there is none.
  virtual vitrel::SmartPtr<vitrel::TextureResource> RequireStyleTexture(const std::string& name) = 0;
  // The texture kept under `guid` (null when none); never starts a load.
  virtual vitrel::SmartPtr<vitrel::TextureResource> FindByGuid(uint64_t guid) = 0;
};

// Kinds of named requests.
inline constexpr int32_t kTextureKindImageUri = 18;
inline constexpr int32_t kTextureKindStyleName = 68;
// Kinds of nameless requests answered by the map core's numbered textures
// (the back layer's first and second, the ground image, blur and ripple).
inline constexpr int32_t kNumberedTextureKinds[] = {1, 2, 18, 26, 29};
// Placeholder textures.
inline constexpr int32_t kPlaceholderTextureClear = 0;
inline constexpr int32_t kPlaceholderTextureWhite = 2;
// Trace ids of the textures the component makes itself.
inline constexpr int32_t kTracePlaceholderTexture = 2016;
inline constexpr int32_t kTraceColorTexture = 2017;
// Colour textures kept; when full they are all let go (a style keeps its
// own reference) and made again on request.
inline constexpr size_t kMaxColorTextures = 256;

class OrvoTextureManagerAdapter : public maco::TextureManagerComponent {
 public:
  // `binder` (may be null: named requests answer none) and `framework` are
  // not owned; Detach before either goes.
  OrvoTextureManagerAdapter(vitrel::Framework* framework, StyleTextureSource* binder);
  ~OrvoTextureManagerAdapter() override;

  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest& request) override;
  // A binder's texture holds source data while it is loading or loaded (a
  // source without bytes or a failed decode: none); a numbered texture
  // once it has its GPU texture.
  bool HasSourceData(const vitrel::RefCounted* texture) override;
  // `abgr`: bytes alpha, blue, green, red from high to low.
  vitrel::SmartPtr<vitrel::RefCounted> MakeColorTexture(uint32_t abgr) override;
  bool IsTextureLoaded(const vitrel::RefCounted* texture) override;
  vitrel::SmartPtr<vitrel::RefCounted> GetPlaceholderTexture(int32_t n) override;

  // Forgets the binder and the framework and lets its own textures go;
  // every request answers none afterwards.
  void Detach();

 private:
  // A one-pixel RGBA texture of `rgba` (bytes red, green, blue, alpha),
  // committed to the framework's resource queue; null without a queue or a
  // render system.
  vitrel::SmartPtr<vitrel::TextureResource> MakePixel(const uint8_t rgba[4], int32_t trace_id);

  vitrel::Framework* framework_;
  StyleTextureSource* binder_;
  vitrel::SmartPtr<vitrel::TextureResource> placeholders_[2];
  std::map<uint32_t, vitrel::SmartPtr<vitrel::TextureResource>> colors_;
};
