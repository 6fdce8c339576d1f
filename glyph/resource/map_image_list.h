// The image list of the resource side: decoded images by their 64-bit id,
// shared with whoever packs or draws them. The map texture cache keeps the
// images it loads for the atlas here (with a mutex); the image atlas keeps
// its placed images in one of its own (without: it lives on the logic
// thread).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "glyph/resource/map_image.h"

namespace zrc {

class MapImageList {
 public:
  using Visitor = std::function<void(uint64_t id, const std::shared_ptr<CZvMapImage>& image)>;

  explicit MapImageList(bool locked = true) : m_locked(locked) {}
  MapImageList(const MapImageList&) = delete;
  MapImageList& operator=(const MapImageList&) = delete;

  // The entry of the image's id (made when absent) receives a copy of it;
  // returns the entry.
  std::shared_ptr<CZvMapImage> Put(const CZvMapImage& image);
  // Keeps `image` under its id unless the id is taken; true when it was
  // already present (the list is then unchanged).
  bool InsertIfAbsent(const std::shared_ptr<CZvMapImage>& image);
  std::shared_ptr<CZvMapImage> Find(uint64_t id) const;
  bool Erase(uint64_t id);
  // Appends to `ids` the ids of the images whose time stamp is more than
  // `maxAge` seconds before `now`, and erases them.
  void TakeExpired(uint64_t now, uint64_t maxAge, std::vector<uint64_t>* ids);
  void ForEach(const Visitor& visit) const;
  size_t Count() const;
  void Clear();

 private:
  std::unique_lock<std::mutex> Lock() const {
    return m_locked ? std::unique_lock<std::mutex>(m_mutex) : std::unique_lock<std::mutex>();
  }

  bool m_locked;
  mutable std::mutex m_mutex;
  std::unordered_map<uint64_t, std::shared_ptr<CZvMapImage>> m_images;
};

}  // namespace zrc
