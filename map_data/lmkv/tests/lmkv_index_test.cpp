/*
 * Checks how the ring index is turned into bytes, read back and walked. Encoding gives a 20-byte
 * header and 16 bytes per slot; decoding takes both, with the version and capacity the reader
 * expects, and names the first kind of mismatch as an IndexError. The walk over live slots is
 * tested on its own, on a header and slots that never pass through the codec.
 */
#include "map_data/lmkv/lmkv_index.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lmkv {
namespace {

// Header and slots stay apart so that a test can damage one and leave the other whole.
struct Encoded {
  std::vector<uint8_t> header;
  std::vector<uint8_t> slots;
};

// Encoding accepts headers and slots that decoding must refuse; the refusal cases rely on this to
// build their input.
Encoded encode(const IndexHeader& h, const std::vector<IndexSlot>& slots) {
  Encoded e;
  e.header.resize(kIndexHeaderBytes);
  encodeIndexHeader(h, e.header.data());
  e.slots = encodeIndexSlots(slots);
  return e;
}

// The version and capacity are the reader's expectations, passed separately from what the bytes
// say.
IndexError decode(const Encoded& e, uint64_t version, int32_t capacity, IndexHeader* h, std::vector<IndexSlot>* s) {
  return decodeIndex(e.header.data(), e.header.size(), e.slots.data(), e.slots.size(), version, capacity, h, s);
}

TEST(LmkvIndexCodecTest, RoundTripsLittleEndian) {
  IndexHeader h;
  h.version = 0x0102030405060708ull;
  h.usedSlots = 3;
  h.ringPosition = 0;
  h.nextRow = 7;
  std::vector<IndexSlot> slots = {{-5, 2, 10}, {0x1122334455667788ll, 3, 1}, {9, 6, 0}};
  const Encoded e = encode(h, slots);
  ASSERT_EQ(20u, e.header.size());
  // The version fills bytes 0 to 7 with the lowest byte first, so 0x08 leads and 0x01 ends it. The
  // used count starts at byte 8 and the next row at byte 16.
  EXPECT_EQ(0x08, e.header[0]);
  EXPECT_EQ(0x01, e.header[7]);
  EXPECT_EQ(3, e.header[8]);
  EXPECT_EQ(7, e.header[16]);
  ASSERT_EQ(48u, e.slots.size());
  // Byte 16 starts the second slot, and 0x88 is the lowest byte of its key. Its row follows the 8
  // key bytes.
  EXPECT_EQ(0x88, e.slots[16]);
  EXPECT_EQ(3, e.slots[16 + 8]);

  IndexHeader back;
  std::vector<IndexSlot> got;
  ASSERT_EQ(IndexError::kNone, decode(e, h.version, 3, &back, &got));
  EXPECT_EQ(h.usedSlots, back.usedSlots);
  EXPECT_EQ(h.nextRow, back.nextRow);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(0x1122334455667788ll, got[1].key);
  EXPECT_EQ(-5, got[0].key);
}

TEST(LmkvIndexCodecTest, RefusesWhatCannotBeARing) {
  // With next row 5, the rows 2, 3 and 4 are exactly those a value may occupy.
  const std::vector<IndexSlot> slots = {{1, 2, 4}, {2, 3, 4}, {3, 4, 4}};
  auto with = [&](int32_t used, int32_t pos, int32_t next) {
    IndexHeader h;
    h.version = 5;
    h.usedSlots = used;
    h.ringPosition = pos;
    h.nextRow = next;
    return encode(h, slots);
  };
  struct Case {
    const char* what;
    Encoded bytes;
    uint64_t version;
    int32_t capacity;
    IndexError expected;
  };
  Encoded shortHeader = with(3, 0, 5);
  shortHeader.header.pop_back();
  Encoded longSlots = with(3, 0, 5);
  // Three slots take 48 bytes, so 49 matches no whole number of slots.
  longSlots.slots.push_back(0);
  std::vector<IndexSlot> badRow = slots;
  badRow[1].row = 1;  // rows 0 and 1 hold the index itself
  std::vector<IndexSlot> rowPastEnd = slots;
  // Next row 5 has not been written yet, so row 4 is the highest a slot may name.
  rowPastEnd[2].row = 5;
  std::vector<IndexSlot> negative = slots;
  negative[0].size = -1;
  IndexHeader full;
  full.version = 5;
  full.usedSlots = 3;
  full.nextRow = 5;
  const Case cases[] = {
      {"ok, full", with(3, 1, 5), 5, 3, IndexError::kNone},
      {"ok, filling", with(2, 2, 5), 5, 3, IndexError::kNone},
      {"ok, empty", with(0, 0, 2), 5, 3, IndexError::kNone},
      {"header one byte short", shortHeader, 5, 3, IndexError::kHeaderLength},
      {"slot bytes not capacity x 16", longSlots, 5, 3, IndexError::kSlotsLength},
      {"stored for a larger ring", with(3, 0, 5), 5, 2, IndexError::kSlotsLength},
      {"capacity 0", with(0, 0, 2), 5, 0, IndexError::kSlotsLength},
      {"version differs", with(3, 0, 5), 6, 3, IndexError::kVersion},
      {"position past capacity", with(3, 3, 5), 5, 3, IndexError::kShape},
      {"negative position", with(3, -1, 5), 5, 3, IndexError::kShape},
      {"used neither position nor full", with(2, 1, 5), 5, 3, IndexError::kShape},
      {"used past capacity", with(4, 0, 5), 5, 3, IndexError::kShape},
      {"next row inside the index rows", with(0, 0, 1), 5, 3, IndexError::kShape},
      {"slot names row 1", encode(full, badRow), 5, 3, IndexError::kSlot},
      {"slot names a row not yet written", encode(full, rowPastEnd), 5, 3, IndexError::kSlot},
      {"negative size", encode(full, negative), 5, 3, IndexError::kSlot},
  };
  for (const Case& c : cases) {
    IndexHeader h;
    std::vector<IndexSlot> got;
    // The case name is printed on failure, since all cases share this line.
    EXPECT_EQ(c.expected, decode(c.bytes, c.version, c.capacity, &h, &got)) << c.what;
  }
  // A slot past the used count is never looked at.
  std::vector<IndexSlot> junkTail = slots;
  // Row -9 and size -9 would be refused in a live slot, but with two slots used, index 2 lies
  // outside the checked range.
  junkTail[2] = {77, -9, -9};
  IndexHeader filling;
  filling.version = 5;
  filling.usedSlots = 2;
  filling.ringPosition = 2;
  filling.nextRow = 5;
  IndexHeader h;
  std::vector<IndexSlot> got;
  EXPECT_EQ(IndexError::kNone, decode(encode(filling, junkTail), 5, 3, &h, &got));
}

TEST(LmkvIndexCodecTest, LiveSlotsComeOldestFirst) {
  // Capacity 4, wrapped: position 1 is the oldest.
  std::vector<IndexSlot> slots = {{40, 6, 1}, {10, 3, 1}, {20, 4, 0}, {30, 5, 1}};
  IndexHeader h;
  h.usedSlots = 4;
  h.ringPosition = 1;
  h.nextRow = 7;
  std::vector<std::pair<int32_t, int64_t>> seen;
  // The walk visits positions 1, 2, 3, 0 and passes over position 2, whose size is 0, leaving keys
  // 10, 30 and 40.
  forEachLiveSlot(h, slots, [&](int32_t pos, const IndexSlot& s) { seen.emplace_back(pos, s.key); });
  const std::vector<std::pair<int32_t, int64_t>> wrapped = {{1, 10}, {3, 30}, {0, 40}};
  EXPECT_EQ(wrapped, seen);

  seen.clear();
  h.usedSlots = 2;
  h.ringPosition = 2;
  // While the ring is filling, the walk starts at position 0 and ends before 2. Key 30 at position
  // 3 has a nonzero size and would show up if the walk ran past the used count.
  forEachLiveSlot(h, slots, [&](int32_t pos, const IndexSlot& s) { seen.emplace_back(pos, s.key); });
  const std::vector<std::pair<int32_t, int64_t>> filling = {{0, 40}, {1, 10}};
  EXPECT_EQ(filling, seen);
}

}  // namespace
}  // namespace lmkv
