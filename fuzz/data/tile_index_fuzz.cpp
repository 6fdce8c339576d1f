// Index tile bytes as the data service delivers them: the index message
// decoder on its own, then the whole parse into an index resource whose
// octree is walked and whose nodes are read.
#include <stddef.h>
#include <stdint.h>

#include <limits>
#include <vector>

#include "map_base/core/index/index_octree.h"
#include "map_base/core/index/index_resource.h"
#include "map_base/core/index/indexed_parser.h"
#include "render/base/ref_counted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  maco::IndexProtocol protocol;
  const bool decoded = maco::DecodeIndexProtocol(data, size, &protocol);
  // At most one layer is kept, and only from a message that had one.
  if (protocol.layers.size() > 1 || protocol.layers.size() > protocol.layer_count) __builtin_trap();
  if (decoded && !protocol.layers.empty()) {
    for (const auto& block : protocol.layers.front().tiles) {
      if (block.bitmap.size() > size) __builtin_trap();
    }
  }

  auto resource = vitrel::MakeSmart<maco::IndexResource>(vitrel::Vector3d(0, 0, -1e6),
                                                         vitrel::Vector3d(268435456.0, 268435456.0, 1e6));
  resource->SetDataType(39);
  const std::vector<uint8_t> levels = {4, 8, 12, 30};
  maco::IndexedParser::ParseInto(resource.Get(), levels, data, static_cast<int32_t>(size));

  // Every stored node is counted once, and every key it lists came from a
  // marked bit (at most 8 per input byte, times the levels plus its own).
  const size_t key_limit = 8 * size * (levels.size() + 1);
  size_t keys = 0;
  int32_t stored = 0;
  std::vector<const maco::IndexOctreeNode*> stack{resource->GetOctree().GetRoot()};
  while (!stack.empty()) {
    const maco::IndexOctreeNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    for (const vitrel::IntrusiveListNode* link = node->GetElements().Head(); link != nullptr; link = link->next) {
      ++stored;
      const maco::IndexNode* index = static_cast<const maco::IndexOctreeElement*>(link)->GetIndexNode();
      for (const auto& level : index->GetLevelMap()) keys += level.second.size();
    }
    for (int32_t i = 0; i < maco::kIndexOctreeChildren; ++i) stack.push_back(node->GetChild(i));
  }
  if (stored != resource->GetOctree().GetRoot()->GetSubtreeCount()) __builtin_trap();
  if (keys > key_limit) __builtin_trap();
  return 0;
}
