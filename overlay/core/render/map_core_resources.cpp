#include "overlay/core/render/map_core_resources.h"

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
}

vitrel::SmartPtr<MapCoreResourceComponent> GetMapCoreComponent(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kMapCoreResourcesService);
}

}  // namespace maco
