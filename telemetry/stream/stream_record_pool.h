// Storage for records on their way to the recorder's thread. A burst of
// records is copied faster than the recorder's thread writes them; taking
// each copy from the heap grows it page by page for the burst and gives the
// pages back after it, and every caller that touches a fresh page waits for
// the kernel. The pool hands out fixed-size blocks from chunks it allocates
// and touches whole, one chunk at a time when every block is out, and keeps
// for its life: a caller takes a block, the recorder's thread gives it back
// after the write, and the next burst finds the chunks already there. The
// chunks are bounded; past them take() fails and the caller falls back to
// the heap.
//
// Lock-free, any number of takers and givers: the free list is a stack of
// block numbers under a head that carries a tag counting every change, so a
// block taken and given back between a taker's read of the head and its
// exchange does not pass for the same head.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

namespace orvo_stream {

class StreamRecordPool {
 public:
  // Chunks of `chunkBlocks` blocks of `blockBytes` each (rounded up to 64),
  // at most `maxChunks` of them; the first is allocated here.
  StreamRecordPool(uint32_t chunkBlocks, uint32_t blockBytes, uint32_t maxChunks);
  ~StreamRecordPool();
  StreamRecordPool(const StreamRecordPool&) = delete;
  StreamRecordPool& operator=(const StreamRecordPool&) = delete;

  // A free block (blockBytes() bytes, 64-byte aligned), allocating a chunk
  // when none is free; null when every block of the last chunk is out.
  void* take();
  // Gives back a block take() returned; anything else aborts.
  void give(void* block);
  // Whether `block` is the start of one of this pool's blocks.
  bool owns(const void* block) const;

  uint32_t blockBytes() const { return blockBytes_; }
  // Blocks of the chunks allocated so far.
  uint32_t blockCount() const;
  uint32_t maxBlocks() const { return chunkBlocks_ * maxChunks_; }
  // Blocks free now (exact only while nobody takes or gives).
  uint32_t freeCount() const { return free_.load(std::memory_order_relaxed); }

 private:
  static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
  static uint64_t Head(uint32_t tag, uint32_t number) { return (static_cast<uint64_t>(tag) << 32) | number; }

  struct Chunk;
  // Allocates a chunk, frees all its blocks but the first and returns that
  // one; null when the chunks are used up.
  void* grow();
  // Puts the blocks `first` to `last` (linked through next already) on top.
  void pushChain(uint32_t first, uint32_t last);
  unsigned char* blockAt(uint32_t number) const;
  // The number of `block`, or kNoBlock when it is not a block start here.
  uint32_t numberOf(const void* block) const;
  std::atomic<uint32_t>& nextOf(uint32_t number) const;

  uint32_t chunkBlocks_;
  uint32_t blockBytes_;
  uint32_t maxChunks_;
  // Published in order; a chunk stays until the pool goes.
  std::unique_ptr<std::atomic<Chunk*>[]> chunks_;
  std::atomic<uint32_t> chunkCount_{0};
  // (tag << 32) | number of the top block, kNoBlock when empty.
  std::atomic<uint64_t> head_;
  std::atomic<uint32_t> free_{0};
};

}  // namespace orvo_stream
