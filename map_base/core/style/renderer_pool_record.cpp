#include "map_base/core/style/renderer_pool_record.h"

namespace maco {

RendererPoolRecordBase::~RendererPoolRecordBase() { ReleaseAll(); }

uint32_t RendererPoolRecordBase::ReleasePool() {
  if (pinned_ != 0) return 0;
  return ReleaseAll();
}

uint32_t RendererPoolRecordBase::ReleaseAll() {
  // Unlinked one by one so that a long list never recurses through the
  // blocks' destructors.
  while (blocks_ != nullptr) {
    std::unique_ptr<RendererPoolBlock> head = std::move(blocks_);
    blocks_ = std::move(head->next);
    --block_count_;
  }
  uint32_t handle = handle_;
  handle_ = 0;
  return handle;
}

void RendererPoolRecordBase::AddBlock(size_t size) {
  auto block = std::make_unique<RendererPoolBlock>();
  block->bytes = std::make_unique<uint8_t[]>(size);
  block->size = size;
  block->next = std::move(blocks_);
  blocks_ = std::move(block);
  ++block_count_;
}

}  // namespace maco
