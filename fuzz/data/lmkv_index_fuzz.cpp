// The persisted key index of an index-mode lmkv store as it is read back from
// a store file: a 20-byte header followed by the slot array. The capacity is
// taken from the slot bytes (a remainder makes the length check fail).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "map_data/lmkv/lmkv_bytes.h"
#include "map_data/lmkv/lmkv_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lmkv;
  const size_t headerSize = size < kIndexHeaderBytes ? size : kIndexHeaderBytes;
  const uint8_t* slotBytes = data + headerSize;
  const size_t slotSize = size - headerSize;
  size_t capacity = slotSize / kIndexSlotBytes;
  if (capacity == 0) capacity = 1;
  if (capacity > static_cast<size_t>(kMaxIndexCapacity)) return 0;
  // The header's own version, so that inputs reach the shape and slot checks.
  const uint64_t version = headerSize == kIndexHeaderBytes ? getLe64(data) : 0;

  IndexHeader header;
  std::vector<IndexSlot> slots;
  const IndexError error =
      decodeIndex(data, headerSize, slotBytes, slotSize, version, static_cast<int32_t>(capacity), &header, &slots);
  if (error != IndexError::kNone) return 0;
  if (slots.size() != capacity) __builtin_trap();
  if (header.usedSlots < 0 || header.usedSlots > static_cast<int32_t>(capacity)) __builtin_trap();
  if (header.ringPosition < 0 || header.ringPosition >= static_cast<int32_t>(capacity)) __builtin_trap();

  // What was accepted writes back to the same bytes.
  uint8_t again[kIndexHeaderBytes];
  encodeIndexHeader(header, again);
  if (memcmp(again, data, kIndexHeaderBytes) != 0) __builtin_trap();
  const std::vector<uint8_t> slotsAgain = encodeIndexSlots(slots);
  if (slotsAgain.size() != slotSize || memcmp(slotsAgain.data(), slotBytes, slotSize) != 0) __builtin_trap();

  // Every slot the store would enter names a value row the header allows.
  int32_t visited = 0;
  forEachLiveSlot(header, slots, [&](int32_t position, const IndexSlot& slot) {
    if (position < 0 || position >= header.usedSlots) __builtin_trap();
    if (slot.size <= 0 || slot.row < kFirstValueRowIndexed || slot.row >= header.nextRow) __builtin_trap();
    ++visited;
  });
  if (visited > header.usedSlots) __builtin_trap();
  return 0;
}
