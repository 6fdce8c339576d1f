// The recorded form of canvas calls: a page command holds a chain of memory
// pages of packed records (code, payload length, payload padded to four
// bytes), one record per call, written on the caller's thread and read on
// the render thread. Records never leave the process: native byte order,
// IEEE floats, 32-bit integers, 64-bit pointers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "canvas/canvas_command.h"
#include "render/system/texture.h"

namespace canvas_2d {

inline constexpr int32_t kMemoryPageBytes = 4096;
inline constexpr int32_t kRecordHeaderBytes = 8;

// The record's size in the page: header and payload padded to four bytes.
inline int64_t RecordSpan(uint32_t payload) { return kRecordHeaderBytes + ((int64_t{payload} + 3) & ~int64_t{3}); }

struct MemoryPage {
  explicit MemoryPage(int32_t bytes) : capacity(bytes), data(new uint8_t[static_cast<size_t>(bytes)]()) {}
  int32_t capacity;
  int32_t used = 0;
  std::unique_ptr<uint8_t[]> data;
};

// Recorded calls of one batch, delivered to the page executor.
class PageCommand : public CanvasCommand {
 public:
  PageCommand();
  ~PageCommand() override;

  // Reserves `n` contiguous bytes: the current page, then each later one,
  // else a new page of max(4096, n) bytes. Null for a negative or
  // oversized request.
  uint8_t* Reserve(int32_t n);
  // Appends one record; false when it cannot be reserved.
  bool Append(uint32_t code, const void* payload, uint32_t length);
  // Empties every page that holds data (zeroed) for reuse and lets go of
  // the held objects; the pages stay.
  void Empty();
  // Keeps a reference to an object a record names until the page is
  // emptied or destroyed. Nothing for null.
  void Hold(vitrel::RefCounted* object);
  // The same for an engine texture a record names.
  void HoldTexture(vitrel::Texture* texture);
  size_t HeldCount() const { return held_.size() + held_textures_.size(); }

  size_t PageCount() const { return pages_.size(); }
  const MemoryPage* Page(size_t i) const { return i < pages_.size() ? pages_[i].get() : nullptr; }
  int32_t CurrentPage() const { return current_; }
  bool HasRecords() const;
  // Whether every record only draws over what is under it (source-over
  // drawing and its state): no clip, clear, scissor, other composite
  // operation, target binding, render callback, render data or caller
  // string commands. Such a page draws the same pixels straight into the
  // framebuffer as through an empty target copied over it. Emptying the
  // page makes it so again.
  bool OnlyDrawsOver() const { return only_over_; }
  void MarkNotOnlyOver() { only_over_ = false; }

 private:
  std::vector<std::unique_ptr<MemoryPage>> pages_;
  bool only_over_ = true;
  int32_t current_ = 0;
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> held_;
  std::vector<vitrel::SmartPtr<vitrel::Texture>> held_textures_;
};

}  // namespace canvas_2d
