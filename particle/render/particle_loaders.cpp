/*
 * Turns package paths into textures and model bytes, refusing a path that IsPackagePath rejects
 * before the file source is asked. An image goes from file bytes through the PNG decoder to an
 * empty texture and a queued upload; nothing is cached, so each call decodes again. Model files
 * stay in a map by path, and the pointers given out lead into that map.
 */
#include "particle/render/particle_loaders.h"

#include <limits>

#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_texture.h"
#include "qtk/codec/image_decoder.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace particle {

namespace {

// A texture and the resource that uploads it.
class QueuedParticleTexture : public ParticleTexture {
 public:
  QueuedParticleTexture(vitrel::Texture* texture, vitrel::TextureResource* resource)
      : ParticleTexture(texture), resource_(resource) {}

 private:
  // Held so that the upload resource lives at least as long as this wrapper.
  vitrel::SmartPtr<vitrel::TextureResource> resource_;
};

}  // namespace

bool IsPackagePath(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (path[0] == u'/' || path[0] == u'\\') return false;
  // Reading path[1] is in bounds because path[0] is not the terminator.
  if (path[1] == u':') return false;
  // A ".." component anywhere.
  const char16_t* start = path;
  // "a/../b" is refused, while "a..b/c" passes because a component must be exactly two dots. The
  // terminator is tested before the break so that a trailing ".." is caught too.
  for (const char16_t* p = path;; ++p) {
    if (*p == 0 || *p == u'/' || *p == u'\\') {
      if (p - start == 2 && start[0] == u'.' && start[1] == u'.') return false;
      if (*p == 0) break;
      start = p + 1;
    }
  }
  return true;
}

ParticleTextureLoader::ParticleTextureLoader(vitrel::Framework* framework, ParticleFileSourceRef files)
    : framework_(framework), files_(std::move(files)) {}

ParticleTextureLoader::~ParticleTextureLoader() = default;

TextureRef ParticleTextureLoader::Load(const char16_t* path) {
  if (files_ == nullptr || framework_ == nullptr || !IsPackagePath(path)) return nullptr;
  std::vector<uint8_t> bytes;
  if (!files_->Read(path, &bytes) || bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
    return nullptr;
  }
  vitrel::ImageDecoder image;
  if (!image.DecodeByType(vitrel::kImageTypePNG, bytes.data(), static_cast<uint32_t>(bytes.size()))) return nullptr;
  vitrel::RenderSystem* rs = framework_->GetRenderSystem();
  vitrel::ResourceQueue* queue = framework_->GetResourceQueue();
  if (rs == nullptr || queue == nullptr) return nullptr;
  // The empty texture makes no GPU call; the queue's render thread uploads
  // the pixels and makes the mipmaps.
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (texture == nullptr) return nullptr;
  vitrel::ImageData data;
  data.width = image.width;
  data.height = image.height;
  data.format = static_cast<vitrel::PixelFormat>(image.format);
  data.unpack_alignment = image.unpack_alignment;
  if (!data.data.Attach(image.pixels.data(), image.pixels.size())) return nullptr;
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>(0);
  if (!resource->Initialize(texture.Get(), data, true, kParticleTraceId, vitrel::GPU_RES_TEXTURE) ||
      !queue->Commit(resource.Get(), true)) {
    return nullptr;
  }
  return vitrel::MakeSmart<QueuedParticleTexture>(texture.Get(), resource.Get());
}

void ParticleTextureLoader::Unload(const TextureRef& texture) { (void)texture; }

ParticleModelLoader::ParticleModelLoader(ParticleFileSourceRef files) : files_(std::move(files)) {}

ParticleModelLoader::~ParticleModelLoader() = default;

const void* ParticleModelLoader::Load(const char16_t* path, int32_t* size) {
  // Zeroed first, so that every failing return leaves a size of 0.
  if (size != nullptr) *size = 0;
  if (files_ == nullptr || !IsPackagePath(path)) return nullptr;
  const std::u16string key(path);
  auto found = loaded_.find(key);
  if (found == loaded_.end()) {
    std::vector<uint8_t> bytes;
    // The limit keeps the count within the int32_t result. Unlike an image, an empty file is
    // accepted here.
    if (!files_->Read(path, &bytes) || bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    found = loaded_.emplace(key, std::move(bytes)).first;
  }
  if (size != nullptr) *size = static_cast<int32_t>(found->second.size());
  // Map nodes do not move, so the pointer survives loads of other paths and ends with Unload of
  // this one.
  return found->second.data();
}

void ParticleModelLoader::Unload(const char16_t* path) {
  if (path != nullptr) loaded_.erase(std::u16string(path));
}

}  // namespace particle
