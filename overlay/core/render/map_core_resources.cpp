/*
 * Keeps textures in two separate maps behind one mutex: by (kind, id), where a miss can be filled
 * by decoding a PNG resource file, and by a 64-bit key, where callers put in the textures
 * themselves. Uploads go to the framework's resource queue and are held in maps of their own.
 * Look-ups answer counted references, so a texture removed from its map lives on with whoever
 * still holds it. Misses load nothing until setResourceFiles has given a framework and a source.
 */
#include "overlay/core/render/map_core_resources.h"

#include <utility>

#include "qtk/codec/image_decoder.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr char kMapCoreResourcesTag[] = "mapcore_resources";
// The trace id of the textures loaded from resource files.
constexpr int32_t kMapCoreResourceTraceId = 2009;

}  // namespace

MapCoreResourceComponent::MapCoreResourceComponent() = default;

MapCoreResourceComponent::~MapCoreResourceComponent() = default;

void MapCoreResourceComponent::setResource(int32_t kind, int32_t id, vitrel::Texture* texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (texture == nullptr) {
    // The pair stays in m_fileTried if its file was asked for, so after the removal getResource
    // answers null for it until setResourceFiles clears that set.
    m_resources.erase({kind, id});
    return;
  }
  m_resources[{kind, id}] = vitrel::SmartPtr<vitrel::Texture>(texture);
}

void MapCoreResourceComponent::setResourceFiles(vitrel::Framework* framework, ResourceFileSource source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_framework = framework;
  m_fileSource = std::move(source);
  // A new source may have files the old one lacked, so each pair gets another try. Textures
  // already in m_resources stay and are still found first.
  m_fileTried.clear();
}

std::string MapCoreResourceComponent::ResourceFileName(int32_t kind, int32_t id) {
  return std::string(kMapCoreResourceFolder) + std::to_string(kind) + "_" + std::to_string(id) + ".png";
}

vitrel::SmartPtr<vitrel::Texture> MapCoreResourceComponent::getResource(int32_t kind, int32_t id) {
  vitrel::Framework* framework = nullptr;
  ResourceFileSource source;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_resources.find({kind, id});
    if (it != m_resources.end()) return it->second;
    // insert answers false for a pair already in the set, so a single caller goes on to load; a
    // second thread asking while that load runs gets null instead of waiting. The tests run left
    // to right, so a pair asked for before a framework and source are set is not marked as tried.
    if (m_framework == nullptr || !m_fileSource || !m_fileTried.insert({kind, id}).second) {
      return vitrel::SmartPtr<vitrel::Texture>();
    }
    // Copied out so that the source, the decoder and the queue run without the mutex.
    // loadResourceFile locks it again to keep the upload, which would deadlock if it were still
    // held here.
    framework = m_framework;
    source = m_fileSource;
  }
  vitrel::SmartPtr<vitrel::Texture> loaded = loadResourceFile(kind, id, framework, source);
  std::lock_guard<std::mutex> lock(m_mutex);
  // An image registered meanwhile wins.
  auto it = m_resources.find({kind, id});
  if (it != m_resources.end()) {
    // Drops the reference to the upload of the file's texture, since the registered one is
    // answered instead.
    m_fileUploads.erase({kind, id});
    return it->second;
  }
  if (loaded) m_resources[{kind, id}] = loaded;
  return loaded;
}

vitrel::SmartPtr<vitrel::Texture> MapCoreResourceComponent::loadResourceFile(int32_t kind, int32_t id,
                                                                             vitrel::Framework* framework,
                                                                             const ResourceFileSource& source) {
  std::vector<uint8_t> bytes;
  const std::string name = ResourceFileName(kind, id);
  // An empty file counts as none, and the limit itself is allowed: 4194304 bytes pass, 4194305 do
  // not.
  if (!source(name, &bytes) || bytes.empty() || bytes.size() > kMapCoreResourceMaxFileBytes) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  vitrel::RenderSystem* renderSystem = framework->GetRenderSystem();
  vitrel::ResourceQueue* queue = framework->GetResourceQueue();
  if (renderSystem == nullptr || queue == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::ImageDecoder decoder;
  if (!decoder.CreateFromPNG(bytes.data(), static_cast<uint32_t>(bytes.size())) || decoder.width == 0 ||
      decoder.height == 0 || decoder.pixels.data() == nullptr) {
    VITREL_LOGE(kMapCoreResourcesTag, "map-core resource %s does not decode (%zu bytes)", name.c_str(), bytes.size());
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem->CreateTexture());
  if (!texture) return texture;
  vitrel::ImageData image;
  image.format = static_cast<vitrel::PixelFormat>(decoder.format);
  image.width = decoder.width;
  image.height = decoder.height;
  // The resource keeps its own copy of the pixels.
  if (!image.data.SetData(decoder.pixels.data(), decoder.pixels.size(), vitrel::kDataBlockBorrow)) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource->Initialize(texture.Get(), image, true, kMapCoreResourceTraceId, vitrel::GPU_RES_TEXTURE) ||
      !queue->Commit(resource.Get(), false)) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fileUploads[{kind, id}] = resource;
  return texture;
}

vitrel::SmartPtr<vitrel::Texture> MapCoreResourceComponent::findTexture(uint64_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_keyed.find(key);
  return it == m_keyed.end() ? vitrel::SmartPtr<vitrel::Texture>() : it->second;
}

vitrel::SmartPtr<vitrel::Texture> MapCoreResourceComponent::addTexture(uint64_t key, vitrel::Texture* texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_keyed.find(key);
  if (it != m_keyed.end()) return it->second;
  if (texture == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<vitrel::Texture>& kept = m_keyed[key];
  kept = vitrel::SmartPtr<vitrel::Texture>(texture);
  return kept;
}

void MapCoreResourceComponent::removeTexture(uint64_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_keyed.erase(key);
  m_uploads.erase(key);
}

void MapCoreResourceComponent::keepUpload(uint64_t key, vitrel::TextureResource* upload) {
  if (upload == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_uploads[key] = vitrel::SmartPtr<vitrel::TextureResource>(upload);
}

// Does nothing for a key without an upload from keepUpload. A dropped upload met with a null queue
// stays in the map, as does one in any state not handled below, so the call can be repeated until
// the texture is created.
void MapCoreResourceComponent::recommitDroppedUpload(uint64_t key, vitrel::ResourceQueue* queue) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_uploads.find(key);
  if (it == m_uploads.end()) return;
  const int32_t state = it->second->GetState();
  if (state == vitrel::kResourceCreated) {
    m_uploads.erase(it);
  } else if (state == vitrel::kResourceNotCreated && queue != nullptr) {
    queue->Commit(it->second.Get(), false);
  }
}

vitrel::SmartPtr<MapCoreResourceComponent> GetMapCoreComponent(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kMapCoreResourcesService);
}

}  // namespace maco
