// The parts of one labelled road line joined for the line labels: parts are
// numbered, each part's elements get running indexes, the parts' key lists
// are merged into global lists and the boxes into one. Running indexes are
// 16-bit, so a collection holds at most 65,535 elements; a merge that would
// pass that is refused.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

// An element of a line part (what it holds is the owner's).
class LinePartElement {
 public:
  virtual ~LinePartElement() = default;
};

struct LineBox {
  double min_x = 2147483647.0;
  double min_y = 2147483647.0;
  double max_x = -2147483647.0;
  double max_y = -2147483647.0;
  bool Valid() const { return min_x < max_x && min_y < max_y; }
};

class LinePart {
 public:
  LinePart() = default;
  // Frees the data buffer, deletes the elements, then the key lists.
  ~LinePart();
  LinePart(const LinePart&) = delete;
  LinePart& operator=(const LinePart&) = delete;

  // True when the data buffer exists and the part has elements.
  bool HasElements() const { return data_ != nullptr && !elements_.empty(); }
  // Stores (x0, y0, x1, y1) as the box and widens it by 1 on every side.
  void SetBox(double x0, double y0, double x1, double y1);
  const LineBox& Box() const { return box_; }

  int32_t number = 0;
  // The part's data buffer (what it holds is the owner's).
  std::unique_ptr<uint8_t[]> data_;
  LineBox box_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> key_lists;
  std::vector<std::unique_ptr<LinePartElement>> elements_;
};

class LinePartCollection : public vitrel::RefCounted {
 public:
  LinePartCollection();
  ~LinePartCollection() override;

  // Takes the part: merges its key lists at the running offset, appends its
  // start index, numbers it and unites the boxes. Refused (false, the part
  // is deleted) when the running element count or a key's running index
  // would pass 65,535.
  bool Merge(std::unique_ptr<LinePart> part);
  // Part number and local index of running index n; false when n is not
  // an element of the collection. Safe from several threads.
  bool Locate(uint32_t n, int32_t* part_number, int32_t* local_index) const;
  // The element at running index n, or null.
  LinePartElement* ElementAt(uint32_t n) const;
  // The part, or null for a number at or beyond the part count.
  LinePart* PartAt(uint32_t number) const;
  // The 16-bit start index of a part, or -1.
  int32_t StartIndexOf(int32_t number) const;
  // The key's running index list, or null.
  const std::vector<uint32_t>* KeyList(uint32_t key) const;

  const LineBox& Box() const { return box_; }
  const std::vector<std::unique_ptr<LinePart>>& Parts() const { return parts_; }
  const std::vector<uint16_t>& StartIndexes() const { return start_indexes_; }

 private:
  LineBox box_;
  std::vector<std::unique_ptr<LinePart>> parts_;
  std::vector<uint16_t> start_indexes_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> key_lists_;
  // The index cache: written by Locate, guarded by its mutex.
  mutable std::mutex cache_mutex_;
  mutable std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> cache_;
};

// A copy of a polyline's points (layout 2: pairs; else triples).
class LinePointList {
 public:
  // No change for a null source; else copies layout, count and points.
  void CopyFrom(uint8_t layout, uint32_t point_count, const int32_t* values);
  // Point i; false when there are no points or i is outside [0, count).
  bool PointAt(int32_t i, int32_t out[3]) const;
  uint32_t Count() const { return count_; }

 private:
  uint8_t layout_ = 0;
  uint32_t count_ = 0;
  std::unique_ptr<int32_t[]> points_;
};

}  // namespace maco
