/*
 * Keeps shared images in a hash map by id, guarded by one optional mutex; an image is either
 * copied into an entry of the list's own or shared as the caller's object.
 */
#include "glyph/resource/map_image_list.h"

namespace zrc {

std::shared_ptr<CZvMapImage> MapImageList::Put(const CZvMapImage& image) {
  auto lock = Lock();
  std::shared_ptr<CZvMapImage>& entry = m_images[image.GetId()];
  if (entry == nullptr) entry = std::make_shared<CZvMapImage>();
  // The entry may be the very image passed in, which needs no copy onto itself.
  if (entry.get() != &image) entry->Assign(image);
  return entry;
}

bool MapImageList::InsertIfAbsent(const std::shared_ptr<CZvMapImage>& image) {
  if (image == nullptr) return false;
  auto lock = Lock();
  return !m_images.emplace(image->GetId(), image).second;
}

std::shared_ptr<CZvMapImage> MapImageList::Find(uint64_t id) const {
  auto lock = Lock();
  auto it = m_images.find(id);
  return it == m_images.end() ? nullptr : it->second;
}

bool MapImageList::Erase(uint64_t id) {
  auto lock = Lock();
  return m_images.erase(id) != 0;
}

void MapImageList::TakeExpired(uint64_t now, uint64_t maxAge, std::vector<uint64_t>* ids) {
  auto lock = Lock();
  for (auto it = m_images.begin(); it != m_images.end();) {
    // With `now` 100 and `maxAge` 30 a stamp of 70 stays and one of 69 goes; a null entry counts
    // as stamp 0.
    const uint64_t time = it->second != nullptr ? it->second->GetTime() : 0;
    // An image stamped after `now` (a clock step back) is not old.
    if (time < now && now - time > maxAge) {
      if (ids != nullptr) ids->push_back(it->first);
      it = m_images.erase(it);
    } else {
      ++it;
    }
  }
}

void MapImageList::ForEach(const Visitor& visit) const {
  // The visitor runs under the lock, so with locking on it must not call back into the list.
  auto lock = Lock();
  for (const auto& entry : m_images) visit(entry.first, entry.second);
}

size_t MapImageList::Count() const {
  auto lock = Lock();
  return m_images.size();
}

void MapImageList::Clear() {
  auto lock = Lock();
  m_images.clear();
}

}  // namespace zrc
