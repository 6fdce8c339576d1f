// Renderer pool records: per renderer kind of a render effect, a small
// counted record, found by its id in the framework's pool table, that marks
// whether renderers were made from it and owns a list of recycled blocks.
// A pinned record keeps its blocks when released.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <utility>

#include "map_base/core/style/style_ids.h"
#include "render/base/ref_counted.h"

namespace maco {

// One recycled block of a pool record.
struct RendererPoolBlock {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  std::unique_ptr<RendererPoolBlock> next;
};

class RendererPoolRecordBase : public vitrel::RefCounted {
 public:
  explicit RendererPoolRecordBase(uint16_t kind) : kind_(kind) {}
  ~RendererPoolRecordBase() override;
  RendererPoolRecordBase(const RendererPoolRecordBase&) = delete;
  RendererPoolRecordBase& operator=(const RendererPoolRecordBase&) = delete;

  // The pool's release (named apart from the counted base's Release): 0
  // while pinned; else ReleaseAll().
  virtual uint32_t ReleasePool();
  // Frees every block, clears the handle and returns its former value.
  uint32_t ReleaseAll();

  // Puts a block of `size` bytes at the head of the list.
  void AddBlock(size_t size);
  uint16_t GetBlockCount() const { return block_count_; }

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  uint32_t GetHandle() const { return handle_; }
  void SetHandle(uint32_t handle) { handle_ = handle; }
  int32_t GetLimit() const { return limit_; }
  bool IsUsed() const { return used_ != 0; }
  void MarkUsed() { used_ = 1; }
  uint16_t GetKind() const { return kind_; }
  int32_t GetPinned() const { return pinned_; }
  void SetPinned(int32_t pinned) { pinned_ = pinned; }

  // Marks the record used and makes a renderer of the effect's renderer
  // class for it; the caller owns the renderer.
  template <class Renderer>
  std::unique_ptr<Renderer> CreateRenderer() {
    MarkUsed();
    return std::make_unique<Renderer>(this);
  }

 private:
  int32_t id_ = kRendererPoolNoId;
  uint32_t handle_ = 0;
  int32_t limit_ = kRendererPoolLimit;
  uint8_t used_ = 0;
  std::unique_ptr<RendererPoolBlock> blocks_;
  uint16_t kind_;
  uint16_t block_count_ = 0;
  int32_t pinned_ = 0;
};

// The two pool records of the render effects; they differ only in their
// identity.
class RendererPoolRecord final : public RendererPoolRecordBase {
 public:
  explicit RendererPoolRecord(uint16_t kind) : RendererPoolRecordBase(kind) {}
};

class SecondaryRendererPoolRecord final : public RendererPoolRecordBase {
 public:
  explicit SecondaryRendererPoolRecord(uint16_t kind) : RendererPoolRecordBase(kind) {}
};

}  // namespace maco
