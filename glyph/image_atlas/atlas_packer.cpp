/*
 * Fills shelves from left to right and keeps freed slots for later requests. allocate picks the
 * place, then placeOnShelf or reuseFree fills in the region and records its id. release moves a
 * region with no references left to free_, while its shelf goes on owning it. Pointers therefore
 * outlive a release, but may later describe another id.
 */
#include "glyph/image_atlas/atlas_packer.h"

#include <algorithm>

namespace zrc {

AtlasPacker::AtlasPacker(int32_t width, int32_t height)
    : width_(width > 0 ? width : 64), height_(height > 0 ? height : 64) {}

AtlasRegion* AtlasPacker::find(int32_t id) const {
  auto it = regions_.find(id);
  return it == regions_.end() ? nullptr : it->second;
}

AtlasRegion* AtlasPacker::allocate(int32_t id, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return nullptr;
  if (id == -1) {
    id = lastAutoId_ + 1;
  } else {
    // The held region comes back at its old size; w and h are ignored.
    if (AtlasRegion* held = find(id)) {
      ++held->refCount;
      return held;
    }
  }
  // Waste of the best candidate so far: free regions first, then shelves
  // that would have to beat it.
  int64_t leastWaste = INT64_MAX;
  size_t freeCandidate = SIZE_MAX;
  for (size_t i = 0; i < free_.size(); ++i) {
    const AtlasRegion* r = free_[i];
    if (r->slotWidth == w && r->slotHeight == h) {
      return reuseFree(i, id, w, h);
    }
    if (r->slotWidth >= w && r->slotHeight >= h) {
      const int64_t waste = int64_t{r->slotWidth} * r->slotHeight - int64_t{w} * h;
      if (waste < leastWaste) {
        leastWaste = waste;
        freeCandidate = i;
      }
    }
  }
  AtlasShelf* shelfCandidate = nullptr;
  for (auto& shelf : shelves_) {
    if (shelf->freeWidth < w) continue;
    // An equal height ends the search, even when a larger free region was found above.
    if (shelf->height == h) return placeOnShelf(*shelf, id, w, h);
    if (shelf->height > h) {
      const int64_t waste = int64_t{shelf->height - h} * w;
      if (waste < leastWaste) {
        leastWaste = waste;
        shelfCandidate = shelf.get();
      }
    }
  }
  // A fitting free region wins even if a shelf wastes less: 18 x 8 in a free 20 x 10 slot wastes
  // 56, on a shelf of height 10 only 36.
  if (freeCandidate != SIZE_MAX) return reuseFree(freeCandidate, id, w, h);
  if (shelfCandidate != nullptr) return placeOnShelf(*shelfCandidate, id, w, h);
  int32_t used = 0;
  for (const auto& shelf : shelves_) used += shelf->height;
  if (height_ - used < h || width_ < w) return nullptr;
  auto shelf = std::make_unique<AtlasShelf>();
  shelf->y = used;
  shelf->width = width_;
  shelf->height = h;
  shelf->freeWidth = width_;
  shelves_.push_back(std::move(shelf));
  return placeOnShelf(*shelves_.back(), id, w, h);
}

AtlasRegion* AtlasPacker::placeOnShelf(AtlasShelf& shelf, int32_t id, int32_t w, int32_t h) {
  auto region = std::make_unique<AtlasRegion>();
  region->id = id;
  region->width = w;
  region->height = h;
  region->slotWidth = w;
  // The slot takes the full shelf height, so a taller region can reuse it later.
  region->slotHeight = shelf.height;
  region->x = shelf.usedWidth;
  region->y = shelf.y;
  region->refCount = 1;
  shelf.usedWidth += w;
  shelf.freeWidth -= w;
  AtlasRegion* placed = region.get();
  shelf.regions.push_back(std::move(region));
  regions_[id] = placed;
  lastAutoId_ = std::max(lastAutoId_, id);
  return placed;
}

AtlasRegion* AtlasPacker::reuseFree(size_t index, int32_t id, int32_t w, int32_t h) {
  AtlasRegion* region = free_[index];
  free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(index));
  // Position and slot size stay, so a smaller tenant never shrinks the slot.
  region->id = id;
  region->width = w;
  region->height = h;
  region->refCount = 1;
  regions_[id] = region;
  lastAutoId_ = std::max(lastAutoId_, id);
  return region;
}

void AtlasPacker::release(AtlasRegion* region) {
  // The zero check keeps a region from entering free_ twice.
  if (region == nullptr || region->refCount == 0) return;
  if (--region->refCount != 0) return;
  auto it = regions_.find(region->id);
  if (it != regions_.end() && it->second == region) regions_.erase(it);
  free_.push_back(region);
}

}  // namespace zrc
