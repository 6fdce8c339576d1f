// The shelf packer of the image atlas: regions of a fixed-size atlas handed
// out by id, each on a shelf (a full-width strip of one height, opened top
// to bottom) or in a freed region of an earlier image. Freed regions are
// reused before shelves, exact fits first; the atlas never grows.
//
// Not thread-safe: the atlas controller calls it on the logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace zrc {

struct AtlasRegion {
  int32_t id = 0;
  int32_t width = 0;  // the size asked for (margin included)
  int32_t height = 0;
  int32_t slotWidth = 0;  // the space the region holds on its shelf
  int32_t slotHeight = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t refCount = 0;
};

struct AtlasShelf {
  int32_t usedWidth = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t freeWidth = 0;
  // In placement order; the shelf owns them (freed ones included).
  std::vector<std::unique_ptr<AtlasRegion>> regions;
};

class AtlasPacker {
 public:
  // A side of 0 or less becomes 64.
  AtlasPacker(int32_t width, int32_t height);
  AtlasPacker(const AtlasPacker&) = delete;
  AtlasPacker& operator=(const AtlasPacker&) = delete;

  // A region of w x h for `id`; -1 takes the next automatic id. An id that
  // already has a region gets it with one more reference. Null when nothing
  // fits.
  AtlasRegion* allocate(int32_t id, int32_t w, int32_t h);
  // Drops one reference; at 0 the id is forgotten and the region becomes
  // free for reuse. Nothing for a region without references.
  void release(AtlasRegion* region);
  AtlasRegion* find(int32_t id) const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<std::unique_ptr<AtlasShelf>>& shelves() const { return shelves_; }
  size_t freeRegionCount() const { return free_.size(); }

 private:
  AtlasRegion* placeOnShelf(AtlasShelf& shelf, int32_t id, int32_t w, int32_t h);
  AtlasRegion* reuseFree(size_t index, int32_t id, int32_t w, int32_t h);

  int32_t width_;
  int32_t height_;
  int32_t lastAutoId_ = 0;
  std::vector<std::unique_ptr<AtlasShelf>> shelves_;
  std::unordered_map<int32_t, AtlasRegion*> regions_;
  std::vector<AtlasRegion*> free_;
};

}  // namespace zrc
