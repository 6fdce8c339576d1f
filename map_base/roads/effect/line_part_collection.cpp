/*
 * Joins line parts into one numbered collection and maps a running element index back to its part.
 * Merge appends a part and stores the running end index, Locate searches those ends and remembers
 * what it found, and ElementAt goes through Locate and PartAt. Locate's cached answers stay right
 * because Merge appends and leaves earlier starts as they are. LinePointList is separate: a flat
 * copy of points read by index.
 */
#include "map_base/roads/effect/line_part_collection.h"

#include <string.h>

#include <algorithm>

#include "map_base/roads/effect/line_effect_constants.h"

namespace maco {

LinePart::~LinePart() {
  // The buffer is freed before the elements are destroyed; implicit member destruction would run
  // the other way round.
  data_.reset();
  elements_.clear();
  key_lists.clear();
}

void LinePart::SetBox(double x0, double y0, double x1, double y1) {
  // The margin lets a single point pass LineBox::Valid: (5, 5, 5, 5) becomes 4..6 on both axes.
  box_.min_x = x0 - 1;
  box_.min_y = y0 - 1;
  box_.max_x = x1 + 1;
  box_.max_y = y1 + 1;
}

// The leading 0 keeps back() valid with no parts and makes entry i the start of part i.
LinePartCollection::LinePartCollection() : start_indexes_{0} {}

LinePartCollection::~LinePartCollection() {
  parts_.clear();
  cache_.clear();
  key_lists_.clear();
}

bool LinePartCollection::Merge(std::unique_ptr<LinePart> part) {
  if (!part) return false;
  const uint32_t a = start_indexes_.back();
  const uint64_t end = static_cast<uint64_t>(a) + part->elements_.size();
  // Running indexes are 16-bit: a part that would pass them is refused
  // whole, so no index of the collection wraps.
  if (end > kMaxIndex16) return false;
  // The key indexes are checked before anything is stored, so a refused part leaves the collection
  // unchanged.
  for (const auto& entry : part->key_lists) {
    for (uint32_t local : entry.second) {
      if (static_cast<uint64_t>(a) + local > kMaxIndex16) return false;
    }
  }
  for (const auto& entry : part->key_lists) {
    std::vector<uint32_t>& list = key_lists_[entry.first];
    for (uint32_t local : entry.second) list.push_back(a + local);
  }
  start_indexes_.push_back(static_cast<uint16_t>(end));
  const LineBox part_box = part->Box();
  part->number = static_cast<int32_t>(parts_.size());
  parts_.push_back(std::move(part));
  // A part whose box was not set still has min above max, so it is left out of the union.
  if (part_box.Valid()) {
    box_.min_x = std::min(box_.min_x, part_box.min_x);
    box_.min_y = std::min(box_.min_y, part_box.min_y);
    box_.max_x = std::max(box_.max_x, part_box.max_x);
    box_.max_y = std::max(box_.max_y, part_box.max_y);
  }
  return true;
}

bool LinePartCollection::Locate(uint32_t n, int32_t* part_number, int32_t* local_index) const {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  auto cached = cache_.find(n);
  if (cached != cache_.end()) {
    if (part_number) *part_number = cached->second.first;
    if (local_index) *local_index = cached->second.second;
    return true;
  }
  if (n >= start_indexes_.back()) return false;
  for (size_t i = 1; i < start_indexes_.size(); ++i) {
    // Skipping on equality passes over empty parts: sizes 3, 0, 4 give starts 0, 3, 3, 7, and
    // index 3 resolves to part 2, local 0.
    if (n >= start_indexes_[i]) continue;
    const int32_t part = static_cast<int32_t>(i - 1);
    const int32_t local = static_cast<int32_t>(n - start_indexes_[i - 1]);
    cache_.emplace(n, std::make_pair(part, local));
    if (part_number) *part_number = part;
    if (local_index) *local_index = local;
    return true;
  }
  return false;
}

LinePartElement* LinePartCollection::ElementAt(uint32_t n) const {
  int32_t part = 0;
  int32_t local = 0;
  if (!Locate(n, &part, &local)) return nullptr;
  const LinePart* p = PartAt(static_cast<uint32_t>(part));
  if (!p || local < 0 || static_cast<size_t>(local) >= p->elements_.size()) return nullptr;
  return p->elements_[local].get();
}

LinePart* LinePartCollection::PartAt(uint32_t number) const {
  return number < parts_.size() ? parts_[number].get() : nullptr;
}

int32_t LinePartCollection::StartIndexOf(int32_t number) const {
  // There is one more start than there are parts, so the part count itself returns the total
  // element count.
  if (number < 0 || static_cast<size_t>(number) >= start_indexes_.size()) return -1;
  return start_indexes_[number];
}

const std::vector<uint32_t>* LinePartCollection::KeyList(uint32_t key) const {
  auto it = key_lists_.find(key);
  return it == key_lists_.end() ? nullptr : &it->second;
}

void LinePointList::CopyFrom(uint8_t layout, uint32_t point_count, const int32_t* values) {
  if (!values) return;
  layout_ = layout;
  count_ = point_count;
  const size_t per = layout == kPointLayoutPairs ? 2 : 3;
  const size_t n = static_cast<size_t>(point_count) * per;
  // A count of 0 drops the old points, and PointAt then returns false.
  points_.reset(n ? new int32_t[n]() : nullptr);
  if (n) memcpy(points_.get(), values, n * sizeof(int32_t));
}

bool LinePointList::PointAt(int32_t i, int32_t out[3]) const {
  if (!points_ || count_ == 0 || i < 0 || static_cast<uint32_t>(i) >= count_) return false;
  const size_t per = layout_ == kPointLayoutPairs ? 2 : 3;
  const int32_t* p = points_.get() + static_cast<size_t>(i) * per;
  out[0] = p[0];
  out[1] = p[1];
  // Pairs have no third value, so the caller gets 0 there.
  out[2] = per == 3 ? p[2] : 0;
  return true;
}

}  // namespace maco
