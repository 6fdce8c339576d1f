/*
 * Keeps one entry per share key under one mutex and tracks whether its texture is untouched,
 * decoding or created. Get makes the entry and tells one caller to decode; that caller ends in
 * Publish or MarkFailed while the others poll GetBindState. Flush takes the published wrappers,
 * creates them and writes the outcomes back to the entries. An outcome counts only while the entry
 * still holds the very texture the wrapper was made over.
 */
#include "map_modules/framework/view_framework/binders/shared_texture_manager.h"

#include "render/framework/graphics_resource.h"
#include "render/system/render_system.h"

namespace veld {

bool SharedTextureManager::IsEnabled() const {
  qtk::AutoLock lock(&m_mutex);
  return m_enabled;
}

void SharedTextureManager::SetEnabled(bool enabled) {
  qtk::AutoLock lock(&m_mutex);
  m_enabled = enabled;
}

vitrel::SmartPtr<vitrel::SharedTexture> SharedTextureManager::Get(uint64_t shareKey, vitrel::RenderSystem* renderSystem,
                                                                  bool* first) {
  if (first != nullptr) *first = false;
  qtk::AutoLock lock(&m_mutex);
  if (!m_enabled) return vitrel::SmartPtr<vitrel::SharedTexture>();
  auto found = m_entries.find(shareKey);
  if (found == m_entries.end()) {
    if (renderSystem == nullptr) return vitrel::SmartPtr<vitrel::SharedTexture>();
    vitrel::SmartPtr<vitrel::SharedTexture> made =
        vitrel::SmartPtr<vitrel::SharedTexture>::Adopt(renderSystem->CreateSharedTexture());
    // A failed creation adds no entry, so the next request for the key tries again.
    if (!made) return made;
    found = m_entries.emplace(shareKey, Entry()).first;
    found->second.texture = made;
  }
  Entry& entry = found->second;
  // Three calls in a row for a new key give first as true, false, false: decoding stays set until
  // Flush, and created blocks the branch after that.
  if (!entry.created && !entry.decoding) {
    entry.decoding = true;
    if (first != nullptr) *first = true;
  }
  return entry.texture;
}

void SharedTextureManager::Remove(uint64_t shareKey) {
  qtk::AutoLock lock(&m_mutex);
  m_entries.erase(shareKey);
}

void SharedTextureManager::Publish(vitrel::TextureResource* wrapper) {
  if (wrapper == nullptr || wrapper->GetSharedTexture() == nullptr) return;
  qtk::AutoLock lock(&m_mutex);
  m_published.emplace_back(wrapper);
}

void SharedTextureManager::MarkFailed(uint64_t shareKey) {
  qtk::AutoLock lock(&m_mutex);
  m_entries.erase(shareKey);
}

SharedTextureManager::BindState SharedTextureManager::GetBindState(uint64_t shareKey,
                                                                   const vitrel::SharedTexture* shared) const {
  qtk::AutoLock lock(&m_mutex);
  auto found = m_entries.find(shareKey);
  // After a removal the key may hold a newer texture, so the pointer is compared as well; a bind
  // to the old one must stop waiting.
  if (found == m_entries.end() || found->second.texture.Get() != shared) return BindState::kGivenUp;
  return found->second.created ? BindState::kCreated : BindState::kWaiting;
}

void SharedTextureManager::Flush(vitrel::RenderSystem* renderSystem) {
  if (renderSystem == nullptr) return;
  std::vector<vitrel::SmartPtr<vitrel::TextureResource>> published;
  {
    qtk::AutoLock lock(&m_mutex);
    // Wrappers published during the creation below land in the emptied list and wait for the next
    // Flush.
    published.swap(m_published);
  }
  if (published.empty()) return;
  // The GL work runs outside the lock; the results go in under it.
  std::vector<bool> made(published.size(), false);
  vitrel::MemoryUsageParameter memory;
  memory.render_system = renderSystem;
  for (size_t i = 0; i < published.size(); ++i) made[i] = published[i]->Create(&memory);
  qtk::AutoLock lock(&m_mutex);
  for (size_t i = 0; i < published.size(); ++i) {
    const uint64_t key = published[i]->GetGuid();
    auto found = m_entries.find(key);
    // The lock was free during creation, so the entry may be gone or remade; an old result must
    // not mark a new texture as created.
    if (found == m_entries.end() || found->second.texture.Get() != published[i]->GetSharedTexture()) continue;
    if (made[i]) {
      found->second.created = true;
      found->second.decoding = false;
    } else {
      m_entries.erase(found);
    }
  }
}

size_t SharedTextureManager::GetTextureCount() const {
  qtk::AutoLock lock(&m_mutex);
  return m_entries.size();
}

size_t SharedTextureManager::GetPublishedCount() const {
  qtk::AutoLock lock(&m_mutex);
  return m_published.size();
}

}  // namespace veld
