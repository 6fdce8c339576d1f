/*
 * Turns a ring index into its stored bytes and back, and walks a ring from its oldest slot to its
 * newest. Encoding writes the caller's values as they are; the checks sit in decodeIndex, which
 * tests lengths, version, ring shape and then the used slots. No state is shared, but
 * forEachLiveSlot relies on a used count and position that agree, as decodeIndex ensures for a
 * stored index.
 */
#include "map_data/lmkv/lmkv_index.h"

#include "map_data/lmkv/lmkv_bytes.h"

namespace lmkv {

void encodeIndexHeader(const IndexHeader& header, uint8_t out[kIndexHeaderBytes]) {
  putLe64(out + kIndexHeaderVersionOffset, header.version);
  putLe32(out + kIndexHeaderUsedOffset, static_cast<uint32_t>(header.usedSlots));
  putLe32(out + kIndexHeaderRingOffset, static_cast<uint32_t>(header.ringPosition));
  putLe32(out + kIndexHeaderNextRowOffset, static_cast<uint32_t>(header.nextRow));
}

std::vector<uint8_t> encodeIndexSlots(const std::vector<IndexSlot>& slots) {
  std::vector<uint8_t> out(slots.size() * kIndexSlotBytes);
  for (size_t i = 0; i < slots.size(); ++i) {
    uint8_t* p = out.data() + i * kIndexSlotBytes;
    putLe64(p + kIndexSlotKeyOffset, static_cast<uint64_t>(slots[i].key));
    putLe32(p + kIndexSlotRowOffset, static_cast<uint32_t>(slots[i].row));
    putLe32(p + kIndexSlotSizeOffset, static_cast<uint32_t>(slots[i].size));
  }
  return out;
}

IndexError decodeIndex(const uint8_t* headerBytes, size_t headerSize, const uint8_t* slotBytes, size_t slotSize,
                       uint64_t version, int32_t capacity, IndexHeader* header, std::vector<IndexSlot>* slots) {
  if (headerBytes == nullptr || headerSize != kIndexHeaderBytes) return IndexError::kHeaderLength;
  if (capacity < 1 || capacity > kMaxIndexCapacity) return IndexError::kSlotsLength;
  // The range check comes first because a negative capacity would become a huge size_t here.
  const size_t expected = static_cast<size_t>(capacity) * kIndexSlotBytes;
  if (slotBytes == nullptr || slotSize != expected) return IndexError::kSlotsLength;

  IndexHeader h;
  h.version = getLe64(headerBytes + kIndexHeaderVersionOffset);
  h.usedSlots = static_cast<int32_t>(getLe32(headerBytes + kIndexHeaderUsedOffset));
  h.ringPosition = static_cast<int32_t>(getLe32(headerBytes + kIndexHeaderRingOffset));
  h.nextRow = static_cast<int32_t>(getLe32(headerBytes + kIndexHeaderNextRowOffset));
  if (h.version != version) return IndexError::kVersion;
  // The ring fills 0, 1, 2, ... (used == position) until it is full, then
  // stays full (used == capacity) while the position goes round.
  if (h.ringPosition < 0 || h.ringPosition >= capacity) return IndexError::kShape;
  // With capacity 4, used 2 at position 2 is filling and used 4 at position 1 is full, while used
  // 3 at position 1 is refused. Passing either test also keeps the used count within 0 to
  // capacity.
  const bool filling = h.usedSlots == h.ringPosition;
  const bool full = h.usedSlots == capacity;
  if (!filling && !full) return IndexError::kShape;
  if (h.nextRow < kFirstValueRowIndexed) return IndexError::kShape;

  std::vector<IndexSlot> out(static_cast<size_t>(capacity));
  for (int32_t i = 0; i < capacity; ++i) {
    const uint8_t* p = slotBytes + static_cast<size_t>(i) * kIndexSlotBytes;
    IndexSlot& s = out[static_cast<size_t>(i)];
    s.key = static_cast<int64_t>(getLe64(p + kIndexSlotKeyOffset));
    s.row = static_cast<int32_t>(getLe32(p + kIndexSlotRowOffset));
    s.size = static_cast<int32_t>(getLe32(p + kIndexSlotSizeOffset));
    // Unused slots are copied unchecked; forEachLiveSlot does not reach them.
    if (i >= h.usedSlots) continue;
    if (s.size < 0) return IndexError::kSlot;
    if (s.size > 0 && (s.row < kFirstValueRowIndexed || s.row >= h.nextRow)) return IndexError::kSlot;
  }
  *header = h;
  // The outputs are written only after the whole index has passed, so a refusal leaves the
  // caller's header and slots as they were.
  slots->swap(out);
  return IndexError::kNone;
}

void forEachLiveSlot(const IndexHeader& header, const std::vector<IndexSlot>& slots,
                     const std::function<void(int32_t position, const IndexSlot& slot)>& visit) {
  const int32_t capacity = static_cast<int32_t>(slots.size());
  auto one = [&](int32_t i) {
    const IndexSlot& s = slots[static_cast<size_t>(i)];
    if (s.size > 0) visit(i, s);
  };
  // With capacity 4, used 4 and position 1 the visits run 1, 2, 3, 0. A full ring at position 0
  // also enters here, and the last loop then has nothing left.
  if (header.usedSlots != header.ringPosition) {
    for (int32_t i = header.ringPosition; i < capacity && i < header.usedSlots; ++i) one(i);
  }
  for (int32_t i = 0; i < header.ringPosition && i < capacity; ++i) one(i);
}

}  // namespace lmkv
