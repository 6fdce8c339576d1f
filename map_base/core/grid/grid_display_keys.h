// The display keys of a common grid: the unwrapped keys (world copies) at
// which the grid is drawn. The cull visitors write the working list on the
// logic thread; the layout reads a published copy on other threads, which is
// replaced under a read-write lock. Also the frame step's note of a change
// in the number of keys, which makes the grid lay its copies out again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <shared_mutex>
#include <utility>
#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

// An immutable list of display keys, shared with the layout.
class DisplayKeyList : public vitrel::RefCounted {
 public:
  explicit DisplayKeyList(std::vector<uint64_t> keys) : keys_(std::move(keys)) {}
  ~DisplayKeyList() override {}
  const std::vector<uint64_t>& Keys() const { return keys_; }

 private:
  const std::vector<uint64_t> keys_;
};

class GridDisplayKeys {
 public:
  // At most this many keys (the layout numbers the copies with 16 bits).
  static constexpr size_t kMaxDisplayKeys = 65535;

  GridDisplayKeys();
  ~GridDisplayKeys();
  GridDisplayKeys(const GridDisplayKeys&) = delete;
  GridDisplayKeys& operator=(const GridDisplayKeys&) = delete;

  // The working list (logic thread).
  const std::vector<uint64_t>& Keys() const { return keys_; }
  bool Has(uint64_t key) const;
  // Appends `key` unless it is there already or the list is full; true when
  // appended.
  bool Add(uint64_t key);
  // Empties the working list and the published copy.
  void Clear();
  // Replaces the published copy by the working list. A list with the same
  // keys as the published copy, or as the copy the last Clear took off, is
  // not copied again (a still view's culls publish the same keys every
  // frame without allocating).
  void Publish();
  // Any thread: the published keys; null while there are none.
  vitrel::SmartPtr<const DisplayKeyList> Published() const;

  // The keys changed since the flag was last cleared (initially true).
  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

  // The grid's frame step: notes a change in the number of keys since the
  // last step, and publishes the working list when it changed since it was
  // last published (whichever cull wrote it).
  void FrameStep();

 private:
  std::vector<uint64_t> keys_;
  // The working list changed since it was last published.
  bool dirty_ = false;
  bool changed_ = true;
  // Number of keys at the last frame step.
  uint16_t count_ = 0;
  mutable std::shared_mutex lock_;
  // Null while empty; guarded by lock_.
  vitrel::SmartPtr<const DisplayKeyList> published_;
  // The list the last Clear took off, until the next Publish (writer only).
  vitrel::SmartPtr<const DisplayKeyList> cleared_;
};

}  // namespace maco
