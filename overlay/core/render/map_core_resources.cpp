#include "overlay/core/render/map_core_resources.h"

#include "render/framework/frame_resource_queue.h"
#include "render/resources/texture_resource.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace maco {

MapCoreResourceComponent::MapCoreResourceComponent() = default;

MapCoreResourceComponent::~MapCoreResourceComponent() = default;

void MapCoreResourceComponent::setResource(int32_t kind, int32_t id, vitrel::Texture* texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (texture == nullptr) {
    m_resources.erase({kind, id});
    return;
  }
  m_resources[{kind, id}] = vitrel::SmartPtr<vitrel::Texture>(texture);
}

vitrel::SmartPtr<vitrel::Texture> MapCoreResourceComponent::getResource(int32_t kind, int32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_resources.find({kind, id});
  return it == m_resources.end() ? vitrel::SmartPtr<vitrel::Texture>() : it->second;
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
