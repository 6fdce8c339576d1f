#include "telemetry/stream/stream_record_pool.h"

#include <stdlib.h>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_services.h"

namespace orvo_stream {

namespace {

constexpr uint32_t kPoolAlign = 64;

}  // namespace

struct StreamRecordPool::Chunk {
  Chunk(uint32_t blocks, uint32_t blockBytes)
      // Value-initialised: every page is touched here, in one call, not by
      // the callers that take its blocks.
      : storage(std::make_unique<unsigned char[]>(static_cast<size_t>(blocks) * blockBytes + kPoolAlign)),
        next(std::make_unique<std::atomic<uint32_t>[]>(blocks)) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage.get());
    base = storage.get() + ((kPoolAlign - raw % kPoolAlign) % kPoolAlign);
  }
  std::unique_ptr<unsigned char[]> storage;
  unsigned char* base = nullptr;  // storage aligned to 64
  // The block under each block in the free stack (kNoBlock at the bottom).
  std::unique_ptr<std::atomic<uint32_t>[]> next;
};

StreamRecordPool::StreamRecordPool(uint32_t chunkBlocks, uint32_t blockBytes, uint32_t maxChunks)
    : chunkBlocks_(chunkBlocks),
      blockBytes_((blockBytes + kPoolAlign - 1) / kPoolAlign * kPoolAlign),
      maxChunks_(maxChunks),
      head_(Head(0, kNoBlock)) {
  if (chunkBlocks_ == 0 || maxChunks_ == 0 || static_cast<uint64_t>(chunkBlocks_) * maxChunks_ >= kNoBlock) {
    ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: record pool of %u chunks of %u blocks", maxChunks_, chunkBlocks_);
    abort();
  }
  chunks_ = std::make_unique<std::atomic<Chunk*>[]>(maxChunks_);
  for (uint32_t i = 0; i < maxChunks_; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
  give(grow());
}

StreamRecordPool::~StreamRecordPool() {
  for (uint32_t i = 0; i < maxChunks_; ++i) {
    std::unique_ptr<Chunk> owned(chunks_[i].load(std::memory_order_acquire));
  }
}

uint32_t StreamRecordPool::blockCount() const {
  uint32_t chunks = 0;
  while (chunks < maxChunks_ && chunks_[chunks].load(std::memory_order_acquire) != nullptr) ++chunks;
  return chunks * chunkBlocks_;
}

unsigned char* StreamRecordPool::blockAt(uint32_t number) const {
  const Chunk* chunk = chunks_[number / chunkBlocks_].load(std::memory_order_acquire);
  return chunk->base + static_cast<size_t>(number % chunkBlocks_) * blockBytes_;
}

std::atomic<uint32_t>& StreamRecordPool::nextOf(uint32_t number) const {
  return chunks_[number / chunkBlocks_].load(std::memory_order_acquire)->next[number % chunkBlocks_];
}

uint32_t StreamRecordPool::numberOf(const void* block) const {
  const auto* at = static_cast<const unsigned char*>(block);
  const size_t span = static_cast<size_t>(chunkBlocks_) * blockBytes_;
  for (uint32_t i = 0; i < maxChunks_; ++i) {
    const Chunk* chunk = chunks_[i].load(std::memory_order_acquire);
    if (chunk == nullptr) break;
    if (at < chunk->base || at >= chunk->base + span) continue;
    const size_t offset = static_cast<size_t>(at - chunk->base);
    if (offset % blockBytes_ != 0) return kNoBlock;
    return i * chunkBlocks_ + static_cast<uint32_t>(offset / blockBytes_);
  }
  return kNoBlock;
}

bool StreamRecordPool::owns(const void* block) const { return numberOf(block) != kNoBlock; }

void* StreamRecordPool::grow() {
  // Chunk slots are claimed in turn; a claim past the last is given up.
  uint32_t slot = chunkCount_.load(std::memory_order_relaxed);
  do {
    if (slot >= maxChunks_) return nullptr;
  } while (!chunkCount_.compare_exchange_weak(slot, slot + 1, std::memory_order_relaxed));
  auto chunk = std::make_unique<Chunk>(chunkBlocks_, blockBytes_);
  const uint32_t first = slot * chunkBlocks_;
  for (uint32_t i = 0; i + 1 < chunkBlocks_; ++i) chunk->next[i].store(first + i + 1, std::memory_order_relaxed);
  chunk->next[chunkBlocks_ - 1].store(kNoBlock, std::memory_order_relaxed);
  chunks_[slot].store(chunk.release(), std::memory_order_release);
  if (chunkBlocks_ > 1) {
    free_.fetch_add(chunkBlocks_ - 1, std::memory_order_relaxed);
    pushChain(first + 1, first + chunkBlocks_ - 1);
  }
  return blockAt(first);
}

void StreamRecordPool::pushChain(uint32_t first, uint32_t last) {
  uint64_t head = head_.load(std::memory_order_relaxed);
  for (;;) {
    nextOf(last).store(static_cast<uint32_t>(head), std::memory_order_relaxed);
    const uint64_t moved = Head(static_cast<uint32_t>(head >> 32) + 1, first);
    if (head_.compare_exchange_weak(head, moved, std::memory_order_release, std::memory_order_relaxed)) return;
  }
}

void* StreamRecordPool::take() {
  uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t number = static_cast<uint32_t>(head);
    if (number == kNoBlock) return grow();
    // May be stale when another taker got the block first; then the tag
    // has moved on and the exchange fails.
    const uint32_t below = nextOf(number).load(std::memory_order_relaxed);
    const uint64_t moved = Head(static_cast<uint32_t>(head >> 32) + 1, below);
    if (head_.compare_exchange_weak(head, moved, std::memory_order_acquire, std::memory_order_acquire)) {
      free_.fetch_sub(1, std::memory_order_relaxed);
      return blockAt(number);
    }
  }
}

void StreamRecordPool::give(void* block) {
  const uint32_t number = block != nullptr ? numberOf(block) : kNoBlock;
  if (number == kNoBlock) {
    ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: a block given back to the record pool is not one of its own");
    abort();
  }
  free_.fetch_add(1, std::memory_order_relaxed);
  pushChain(number, number);
}

}  // namespace orvo_stream
