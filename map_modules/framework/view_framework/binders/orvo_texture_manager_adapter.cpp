#include "map_modules/framework/view_framework/binders/orvo_texture_manager_adapter.h"

#include "map_base/core/effect/map_core_images.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder_tables.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace {

const vitrel::TextureResource* AsResource(const vitrel::RefCounted* texture) {
  return dynamic_cast<const vitrel::TextureResource*>(texture);
}

// Kinds whose nameless requests are the map core's numbered textures: the
// back layer's two (by kind), the ground image, the blur and the ripple
// texture (by the request's image id). The image-based light's kinds have
// no source here and answer none.
bool IsNumberedKind(int32_t kind) {
  for (int32_t numbered : kNumberedTextureKinds) {
    if (kind == numbered) return true;
  }
  return false;
}

}  // namespace

OrvoTextureManagerAdapter::OrvoTextureManagerAdapter(vitrel::Framework* framework, StyleTextureSource* binder)
    : framework_(framework), binder_(binder) {}

OrvoTextureManagerAdapter::~OrvoTextureManagerAdapter() = default;

void OrvoTextureManagerAdapter::Detach() {
  framework_ = nullptr;
  binder_ = nullptr;
  for (auto& placeholder : placeholders_) placeholder = nullptr;
  colors_.clear();
}

vitrel::SmartPtr<vitrel::RefCounted> OrvoTextureManagerAdapter::RequestTexture(int32_t kind,
                                                                               const maco::TextureRequest& request) {
  if (framework_ == nullptr) return nullptr;
  if (!request.name.empty()) {
    // Both named kinds are the caller's own file names, which the binder
    // resolves as style textures (sampled with repeat).
    if ((kind != kTextureKindImageUri && kind != kTextureKindStyleName) || binder_ == nullptr) return nullptr;
    return vitrel::SmartPtr<vitrel::RefCounted>(binder_->RequireStyleTexture(request.name).Get());
  }
  if (!IsNumberedKind(kind)) return nullptr;
  const int32_t id = request.variant > 0 ? request.variant : kind;
  vitrel::SmartPtr<maco::MapCoreTextureComponent> numbered = maco::GetMapCoreTextures(framework_);
  if (!numbered) return nullptr;
  vitrel::SmartPtr<vitrel::RenderTexture> texture;
  if (numbered->Get(framework_, id, &texture) != maco::MapCoreImageState::kReady) return nullptr;
  return vitrel::SmartPtr<vitrel::RefCounted>(texture.Get());
}

bool OrvoTextureManagerAdapter::HasSourceData(const vitrel::RefCounted* texture) {
  if (const vitrel::TextureResource* resource = AsResource(texture)) {
    // A wrapper whose source had no bytes (idle) or did not decode holds
    // no pixels and gets none; one loading or loaded does.
    const int32_t state = resource->GetState();
    return resource->GetTexture() && state != maco::kTextureStateIdle && state != maco::kTextureStateFailed;
  }
  const auto* numbered = dynamic_cast<const vitrel::RenderTexture*>(texture);
  return numbered != nullptr && numbered->GetTexture() != nullptr;
}

bool OrvoTextureManagerAdapter::IsTextureLoaded(const vitrel::RefCounted* texture) {
  const vitrel::TextureResource* resource = AsResource(texture);
  if (resource == nullptr) return dynamic_cast<const vitrel::RenderTexture*>(texture) != nullptr;
  // A style's wrapper over a binder texture carries that texture's guid:
  // the pixels are there once the binder's decode has landed.
  if (resource->GetGuid() != 0 && binder_ != nullptr) {
    vitrel::SmartPtr<vitrel::TextureResource> source = binder_->FindByGuid(resource->GetGuid());
    if (source) return source->GetState() == maco::kTextureStateLoaded;
  }
  return resource->GetState() == vitrel::kResourceCreated;
}

vitrel::SmartPtr<vitrel::TextureResource> OrvoTextureManagerAdapter::MakePixel(const uint8_t rgba[4],
                                                                               int32_t trace_id) {
  vitrel::ResourceQueue* queue = framework_ != nullptr ? framework_->GetResourceQueue() : nullptr;
  vitrel::RenderSystem* render_system = framework_ != nullptr ? framework_->GetRenderSystem() : nullptr;
  if (queue == nullptr || render_system == nullptr) return nullptr;
  // The texture object is made here, so the render thread only fills it:
  // layouts read the wrapper's texture while the render side creates it.
  const vitrel::SmartPtr<vitrel::Texture> gpu =
      vitrel::SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  if (!gpu) return nullptr;
  vitrel::ImageData image;
  image.width = 1;
  image.height = 1;
  image.format = vitrel::kPixelFormatRGBA8;
  // The wrapper copies the image.
  uint8_t pixel[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  if (!image.data.Attach(pixel, sizeof pixel)) return nullptr;
  auto texture = vitrel::MakeSmart<vitrel::TextureResource>();
  texture->SetTraceId(trace_id);
  if (!texture->Initialize(gpu.Get(), image, false, maco::kBinderGraphId, vitrel::GPU_RES_TEXTURE)) return nullptr;
  if (!queue->Commit(texture.Get(), true)) return nullptr;
  return texture;
}

vitrel::SmartPtr<vitrel::RefCounted> OrvoTextureManagerAdapter::GetPlaceholderTexture(int32_t n) {
  static constexpr uint8_t kClear[4] = {0, 0, 0, 0};
  static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
  int32_t slot = -1;
  if (n == kPlaceholderTextureClear) slot = 0;
  if (n == kPlaceholderTextureWhite) slot = 1;
  if (slot < 0) return nullptr;
  if (!placeholders_[slot]) placeholders_[slot] = MakePixel(slot == 0 ? kClear : kWhite, kTracePlaceholderTexture);
  return vitrel::SmartPtr<vitrel::RefCounted>(placeholders_[slot].Get());
}

vitrel::SmartPtr<vitrel::RefCounted> OrvoTextureManagerAdapter::MakeColorTexture(uint32_t abgr) {
  auto found = colors_.find(abgr);
  if (found != colors_.end()) return vitrel::SmartPtr<vitrel::RefCounted>(found->second.Get());
  if (colors_.size() >= kMaxColorTextures) colors_.clear();
  const uint8_t rgba[4] = {static_cast<uint8_t>(abgr & 0xFFu), static_cast<uint8_t>((abgr >> 8) & 0xFFu),
                           static_cast<uint8_t>((abgr >> 16) & 0xFFu), static_cast<uint8_t>(abgr >> 24)};
  vitrel::SmartPtr<vitrel::TextureResource> texture = MakePixel(rgba, kTraceColorTexture);
  if (!texture) return nullptr;
  colors_[abgr] = texture;
  return vitrel::SmartPtr<vitrel::RefCounted>(texture.Get());
}
