/*
 * Keeps the values in one block that the list owns and frees, and replaces it with a larger one
 * when room runs out. push grows ahead of demand, while append takes just what it needs.
 */
#include "map_base/mesh/u32_list.h"

#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/mesh_memory.h"
#include "render/base/memory.h"

U32List::U32List()
    : values(static_cast<uint32_t*>(vitrel::MemCalloc(sizeof(uint32_t) * maco::kU32ListInitialCapacity))),
      capacity(maco::kU32ListInitialCapacity) {}

U32List::~U32List() { vitrel::FreeAndClear(reinterpret_cast<void**>(&values)); }

void U32List::push(uint32_t v) {
  if (count >= capacity) {
    const int32_t grown =
        capacity > 0 ? maco::CheckedCount(int64_t{capacity} * 2, "value capacity") : maco::kU32ListInitialCapacity;
    values = static_cast<uint32_t*>(
        maco::GrowZeroed(values, sizeof(uint32_t) * capacity, sizeof(uint32_t) * static_cast<size_t>(grown)));
    capacity = grown;
  }
  values[count++] = v;
}

void U32List::append(const U32List& other) {
  // Read before anything changes, so a list appended to itself copies only its original values: 3
  // become 6, in two adjacent runs that do not overlap.
  const int32_t added = other.count;
  if (added <= 0) return;
  const int32_t total = maco::CheckedCount(int64_t{count} + added, "value count");
  if (capacity < total) {
    // Grown first: when `other` is this list its values move with the block.
    values = static_cast<uint32_t*>(
        maco::GrowZeroed(values, sizeof(uint32_t) * capacity, sizeof(uint32_t) * static_cast<size_t>(total)));
    // No slack is left: 30 values plus 10 give capacity 40, and the next push doubles it to 80.
    capacity = total;
  }
  vitrel::MemCopy(values + count, other.values, sizeof(uint32_t) * static_cast<size_t>(added));
  count = total;
}
