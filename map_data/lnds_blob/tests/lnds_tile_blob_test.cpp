// The lane tile blob decoder against bit-writer streams: building blocks,
// value payloads and section records through the record decoder, and whole
// blobs (directory, sections, feature lists) through the decode entry
// point, with damaged and truncated blobs.
#include "map_data/lnds_blob/lnds_tile_blob.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <vector>

#include "devkit/fixture/lnds_bit_writer.h"
#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_tile_blob_codes.h"
#include "map_data/lnds_blob/lnds_tile_decoder.h"

namespace veld {
namespace lnds {
namespace {

using fixture::BitWriter;

// A root in an arena with small dictionaries, and a decoder over a stream.
class RecordHarness {
 public:
  // Valid indexes are 0-3 for u32Dict, 0-2 for u8Dict and 0-1 for idA and idB. Each value differs
  // from its index (index 2 gives 102 in one and 12 in another), so a decoder that stores the raw
  // index or looks in the wrong dictionary is noticed.
  RecordHarness() {
    BlobArena::initBlock(&arena_, 1 << 20, nullptr, nullptr);
    root_ = static_cast<LndsTileRecord*>(BlobArena::alloc(&arena_, sizeof(LndsTileRecord)));
    AllocList(&arena_, 4, &root_->u32Dict);
    root_->u32DictCount = 4;
    for (uint32_t i = 0; i < 4; ++i) root_->u32Dict[i] = 100 + i;
    AllocList(&arena_, 3, &root_->u8Dict);
    root_->u8DictCount = 3;
    for (uint8_t i = 0; i < 3; ++i) root_->u8Dict[i] = static_cast<uint8_t>(10 + i);
    LndsTileSection1Base& base = root_->section1.base;
    AllocList(&arena_, 2, &base.idA);
    base.idACount = 2;
    base.idA[0] = 0xA0;
    base.idA[1] = 0xA1;
    AllocList(&arena_, 2, &base.idB);
    base.idBCount = 2;
    base.idB[0] = 0xB0;
    base.idB[1] = 0xB1;
  }
  // Decoded records and their lists live in this arena, so whatever a test reads from them must be
  // read while the harness exists.
  ~RecordHarness() { BlobArena::releaseChain(&arena_); }

  // The writer's bytes are copied first because the reader keeps a pointer to them and the writer
  // may go away. The decoder works on reader_ itself, so reader().bitPos() afterwards shows how
  // far it read.
  LndsTileDecoder& over(const BitWriter& w) {
    bytes_ = w.bytes();
    reader_.reset(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    decoder_ = std::make_unique<LndsTileDecoder>(reader_, &arena_, root_);
    return *decoder_;
  }
  const BitReader& reader() const { return reader_; }
  LndsTileRecord* root() { return root_; }

 private:
  BlobArena arena_;
  LndsTileRecord* root_ = nullptr;
  std::vector<uint8_t> bytes_;
  BitReader reader_;
  std::unique_ptr<LndsTileDecoder> decoder_;
};

// Small numbers take 4 bits and have an escape to wider fields. For a count the escape is 0, for
// an extended value it is 15; in both, 255 in the following 8 bits leads on to 16 bits. So a count
// of 300 is 0, 255, 300 in 28 bits, and a count of 5 may also be written the long way as 0, 5.
TEST(LndsTileRecords, CountsAndExtendedValues) {
  struct Case {
    std::function<void(BitWriter&)> write;
    uint16_t expected;
  };
  const Case counts[] = {
      {[](BitWriter& w) { w.bits(0, 4).bits(255, 8).bits(300, 16); }, 300},
      {[](BitWriter& w) { w.bits(3, 4); }, 3},
      {[](BitWriter& w) { w.bits(0, 4).bits(5, 8); }, 5},
  };
  for (const Case& c : counts) {
    RecordHarness h;
    BitWriter w;
    c.write(w);
    LndsCount count{};
    h.over(w).count(count);
    EXPECT_EQ(count.count, c.expected);
    // Comparing positions catches a decoder that finds the right value but reads too few or too
    // many bits, which would shift every field after it.
    EXPECT_EQ(h.reader().bitPos(), w.bitCount());
  }
  const Case values[] = {
      {[](BitWriter& w) { w.bits(15, 4).bits(7, 8); }, 7},
      {[](BitWriter& w) { w.bits(7, 4); }, 7},
      {[](BitWriter& w) { w.bits(15, 4).bits(255, 8).bits(4000, 16); }, 4000},
  };
  for (const Case& c : values) {
    RecordHarness h;
    BitWriter w;
    c.write(w);
    LndsExtValue value{};
    h.over(w).extValue(value);
    EXPECT_EQ(value.value, c.expected);
    EXPECT_EQ(h.reader().bitPos(), w.bitCount());
  }
}

// The three 5-bit widths are stored one less than the bits used. 20 gives 21 bits for x and y of
// the first point, 7 gives 8 bits for x and y of the later points, and 3 gives 4 bits for z
// everywhere. The chosen coordinates include the ends of the ranges, such as -128 and 127 in 8
// bits and -8 in 4 bits.
TEST(LndsTileRecords, PolylinePointWidths) {
  BitWriter w;
  w.bits(20, 5).bits(7, 5).bits(3, 5);
  w.signedBits(-1000000, 21).signedBits(999999, 21).signedBits(-8, 4);  // first point
  w.bits(2, 4);                                                         // count 2
  w.signedBits(-128, 8).signedBits(127, 8).signedBits(7, 4);
  w.signedBits(1, 8).signedBits(-1, 8).signedBits(0, 4);
  RecordHarness h;
  LndsPolyline line{};
  ASSERT_EQ(h.over(w).polyline(line), kLndsDecodeOk);
  EXPECT_EQ(h.reader().bitPos(), w.bitCount());
  // The widths are kept packed in one word, 5 bits each with the first one lowest: 20 + 224 + 3072
  // = 3316.
  EXPECT_EQ(line.widths, 20 | (7 << 5) | (3 << 10));
  EXPECT_EQ(line.first.x, -1000000);
  EXPECT_EQ(line.first.y, 999999);
  EXPECT_EQ(line.first.z, -8);
  ASSERT_EQ(line.count.count, 2);
  EXPECT_EQ(line.points[0].x, -128);
  EXPECT_EQ(line.points[0].y, 127);
  EXPECT_EQ(line.points[0].z, 7);
  EXPECT_EQ(line.points[1].y, -1);
}

// The 3-bit kind decides what follows. Kinds 0 and 6 have no payload. Kinds 3 and 4 start with a
// 5-bit width that is used as it stands, unlike a polyline's: width 4 gives two 4-bit numbers, and
// width 0 gives numbers that take no bits. Kind 2 holds two extended values, here 5 directly and 9
// through the escape.
TEST(LndsTileRecords, RangeSpecsByKind) {
  struct Case {
    uint32_t kind;
    std::function<void(BitWriter&)> rest;
  };
  const Case cases[] = {
      {6, [](BitWriter&) {}},
      {0, [](BitWriter&) {}},
      {3, [](BitWriter& w) { w.bits(4, 5).bits(3, 4).bits(12, 4); }},
      {4, [](BitWriter& w) { w.bits(0, 5); }},
      {2, [](BitWriter& w) { w.bits(5, 4).bits(15, 4).bits(9, 8); }},
  };
  for (const Case& c : cases) {
    BitWriter w;
    w.bits(c.kind, 3);
    c.rest(w);
    RecordHarness h;
    LndsRangeSpec spec{};
    h.over(w).rangeSpec(spec);
    EXPECT_EQ(h.reader().bitPos(), w.bitCount()) << c.kind;
    EXPECT_EQ(spec.kind, c.kind);
    if (c.kind == 3) {
      EXPECT_EQ(spec.range.a, 3u);
      EXPECT_EQ(spec.range.b, 12u);
    }
    if (c.kind == 2) {
      EXPECT_EQ(spec.pair.first.value, 5);
      EXPECT_EQ(spec.pair.second.value, 9);
    }
  }
}

// A local reference is a flag bit and a varint, stored as (number << 1) | flag in 32 bits. The
// shift pushes out the top bit of the number: 0x80000001 with flag 1 becomes 2 | 1 = 3. Without
// the flag, 5 becomes 10.
TEST(LndsTileRecords, LocalReferencesKeepThirtyOneBits) {
  BitWriter w;
  w.bit(1).var(0x80000001u).bit(0).var(5);
  RecordHarness h;
  LndsTileDecoder& d = h.over(w);
  EXPECT_EQ(d.localRef(), 0x00000003u);
  EXPECT_EQ(d.localRef(), 10u);
}

// Fewer than four points is invalid, and that case stops right after the count. Otherwise n3 and
// n4 are both read, but their values follow only when the counts fit the points: with 6 points, 4
// and 2 bring both lists, while 3 and 1 bring neither. With 4 points, an n3 of 2 brings values3
// alone. The pointers stay null for a list that is not in the stream.
TEST(LndsTileRecords, MeshPartValueListsOnlyWhenCountsMatch) {
  struct Case {
    uint32_t n2, n3, n4;
    int32_t status;
    bool values3, values4;
  };
  const Case cases[] = {
      {3, 0, 0, kLndsDecodeInvalid, false, false},
      {6, 4, 2, kLndsDecodeOk, true, true},
      {6, 3, 1, kLndsDecodeOk, false, false},
      {4, 2, 0, kLndsDecodeOk, true, false},
  };
  // Point widths are again one less than the bits used: 3 gives 4 bits for x and y, 2 gives 3 bits
  // for z. The last two are exact and apply crosswise, 9 bits for values3 and 6 bits for values4.
  const uint8_t widths[4] = {3, 2, 6, 9};
  for (const Case& c : cases) {
    BitWriter w;
    w.var(1).var(77).bits(5, 3);  // one pair
    w.var(c.n2);
    if (c.n2 >= 4) {
      for (uint32_t i = 0; i < c.n2; ++i) w.signedBits(-2, 4).signedBits(3, 4).signedBits(1, 3);
      w.var(c.n3);
      if (c.values3) {
        for (uint32_t i = 0; i < c.n3; ++i) w.bits(500 + i, 9);
      }
      w.var(c.n4);
      if (c.values4) {
        for (uint32_t i = 0; i < c.n4; ++i) w.bits(40 + i, 6);
      }
    }
    RecordHarness h;
    LndsMeshPart part{};
    EXPECT_EQ(h.over(w).meshPart(widths, part), c.status) << c.n2;
    // A refused part is not inspected further, since its lists may not have been filled.
    if (c.status != kLndsDecodeOk) continue;
    EXPECT_EQ(h.reader().bitPos(), w.bitCount()) << c.n2 << "/" << c.n3 << "/" << c.n4;
    EXPECT_EQ(part.pairs[0].id, 77u);
    EXPECT_EQ(part.points[c.n2 - 1].x, -2);
    EXPECT_EQ(part.values3 != nullptr, c.values3);
    EXPECT_EQ(part.values4 != nullptr, c.values4);
    if (c.values3) EXPECT_EQ(part.values3[c.n3 - 1], 500 + c.n3 - 1);
    if (c.values4) EXPECT_EQ(part.values4[1], 41u);
  }
}

// Both counts come first, then the n1 numbers, then the n2 numbers, and last a 3-bit field for
// each of the n2. The two number lists start at 1000 and 2000 so that a mix-up shows in the value.
void writeShapeLists(BitWriter& w, uint32_t n1, uint32_t n2) {
  w.bits(n1, 8).bits(n2, 8);
  for (uint32_t i = 0; i < n1; ++i) w.var(1000 + i);
  for (uint32_t i = 0; i < n2; ++i) w.var(2000 + i);
  for (uint32_t i = 0; i < n2; ++i) w.bits(i, 3);
}

// One complete lane of fixed shape; only its last number varies, which lets a test tell lanes
// apart. The range uses kind 6 because that kind has no payload, and its key is an index into idA,
// so index 1 is read back as 0xA1.
void writeLane(BitWriter& w, uint32_t value) {
  w.bits(2, 3);
  writeShapeLists(w, 1, 2);
  w.bits(1, 8).var(1).bits(6, 3);  // one range: idA[1], kind 6
  w.bit(1).bit(0).var(99);         // hasExtra, an extra id
  w.var(value);
}

// The hasBoundaries bit exists only when there are lanes. A decoder that read it for n = 0 would
// take one bit from the dictionary indexes 2 and 1 and miss the values 102 and 11.
TEST(LndsTileRecords, LaneSectionsWithAndWithoutLanes) {
  // n = 0: no hasBoundaries bit, then the dictionary pair.
  {
    BitWriter w;
    w.var(42).bit(0).var(0).var(2).var(1);
    RecordHarness h;
    LndsLaneSection section{};
    ASSERT_EQ(h.over(w).laneSection(section), kLndsDecodeOk);
    EXPECT_EQ(h.reader().bitPos(), w.bitCount());
    EXPECT_EQ(section.id, 42u);
    EXPECT_EQ(section.u32Value, 102u);
    EXPECT_EQ(section.u8Value, 11);
  }
  // n = 3 with boundaries: six of them, two a lane.
  BitWriter w;
  // After the id, the first 1 says that ends follow, with counts 1 and 0. The entry's own bits are
  // a flag, a 0 that selects a local reference, the reference's flag 0 and the number 3, which is
  // stored as 3 << 1 = 6.
  w.var(7).bit(1).var(1).var(0).bit(1).bit(0).bit(0).var(3);  // ends: one flagged local ref
  w.var(3);
  for (uint32_t i = 0; i < 3; ++i) writeLane(w, 10 + i);
  w.bit(1);
  // Kind 4 carries an id and kind 0 carries nothing, so alternating them proves that the payload
  // depends on the kind. An id read for kind 0 would shift all that follows.
  for (uint32_t i = 0; i < 6; ++i) {
    if (i % 2 == 0) {
      w.bits(4, 3).var(500 + i);
    } else {
      w.bits(0, 3);
    }
  }
  w.var(0).var(0);
  RecordHarness h;
  LndsLaneSection section{};
  ASSERT_EQ(h.over(w).laneSection(section), kLndsDecodeOk);
  EXPECT_EQ(h.reader().bitPos(), w.bitCount());
  // Bit 0 stands for the ends and bit 1 for the boundaries; both were written.
  EXPECT_EQ(section.flags, 0x3);
  ASSERT_EQ(section.n, 3);
  EXPECT_EQ(section.ends.n1, 1);
  EXPECT_EQ(section.ends.first[0].ref.local, 6u);
  EXPECT_EQ(section.lanes[2].value, 12u);
  EXPECT_EQ(section.lanes[0].ranges[0].key, 0xA1u);
  EXPECT_EQ(section.lanes[0].extraId, 99u);
  EXPECT_EQ(section.lanes[0].shape.second[1], 2001u);
  EXPECT_EQ(section.boundaries[4].id, 504u);
  EXPECT_EQ(section.boundaries[5].kind, 0);
}

// Lists that must not be empty and indexes beyond a dictionary make the record invalid. The bit
// reader yields zeros past its end instead of failing, so these refusals have to come from the
// decoder's own checks on counts and indexes.
TEST(LndsTileRecords, RequiredListsAndDictionaryIndexes) {
  struct Case {
    const char* name;
    std::function<void(BitWriter&)> write;
    std::function<int32_t(LndsTileDecoder&)> decode;
  };
  // Builds a marking writer from the three numbers under test and keeps the rest well formed, so a
  // refusal can only come from the number that was varied. Range kind 6 keeps the range without
  // payload. The boundary indexes are exact: 2 is the first one beyond idB, and 4 the first beyond
  // u32Dict.
  const auto marking = [](uint32_t idIndex, uint32_t u32Index, uint32_t u8Count) {
    return [=](BitWriter& w) {
      w.var(idIndex).bit(0).bit(0).bit(0).bit(0).bit(0).bit(0).bits(6, 3);
      w.bits(1, 32).bits(2, 32).var(u32Index).bits(u8Count, 8);
      for (uint32_t i = 0; i < u8Count; ++i) w.var(i);
      w.var(3);
    };
  };
  const auto decodeMarking = [](LndsTileDecoder& d) {
    LndsBoundaryMarking m{};
    return d.boundaryMarking(m);
  };
  const Case cases[] = {
      {"marking without u8 values", marking(0, 0, 0), decodeMarking},
      {"marking idB out of range", marking(2, 0, 1), decodeMarking},
      {"marking u32 out of range", marking(0, 4, 1), decodeMarking},
      {"lane without ranges",
       [](BitWriter& w) {
         w.bits(0, 3);
         writeShapeLists(w, 0, 0);
         w.bits(0, 8);
       },
       [](LndsTileDecoder& d) {
         LndsLane lane{};
         return d.lane(lane);
       }},
      {"boundary part without markings", [](BitWriter& w) { w.bits(0, 8); },
       [](LndsTileDecoder& d) {
         LndsBoundaryPart part{};
         return d.boundaryPart(part);
       }},
      {"empty lane id list", [](BitWriter& w) { w.var(0); },
       [](LndsTileDecoder& d) {
         LndsFeatureValue v{};
         return d.value(kCodeLaneIdList, v);
       }},
      {"empty keyed reference set", [](BitWriter& w) { w.var(1).bits(0, 2).var(0); },
       [](LndsTileDecoder& d) {
         LndsFeatureValue v{};
         return d.value(kCodeKeyedRefSet, v);
       }},
      {"render point variant 5", [](BitWriter& w) { w.var(1).bits(0, 64).bits(5, 4); },
       [](LndsTileDecoder& d) {
         LndsTileSection3 s{};
         return d.section3List(2, s);
       }},
      {"curb line without u32 values", [](BitWriter& w) { w.var(1).bits(0, 64).bits(0, 8).bits(0, 8); },
       [](LndsTileDecoder& d) {
         LndsTileSection3 s{};
         return d.section3List(1, s);
       }},
  };
  for (const Case& c : cases) {
    BitWriter w;
    c.write(w);
    RecordHarness h;
    EXPECT_EQ(c.decode(h.over(w)), kLndsDecodeInvalid) << c.name;
  }
  // The same marking with valid indexes and values decodes.
  BitWriter w;
  // Index 1 is the last entry of idB and index 3 the last of u32Dict, so this also guards against
  // a limit that is one too strict. The u8 indexes 0 and 1 become 10 and 11.
  marking(1, 3, 2)(w);
  RecordHarness h;
  LndsBoundaryMarking m{};
  ASSERT_EQ(h.over(w).boundaryMarking(m), kLndsDecodeOk);
  EXPECT_EQ(m.id, 0xB1u);
  EXPECT_EQ(m.u32Value, 103u);
  ASSERT_EQ(m.m, 2);
  EXPECT_EQ(m.u8Values[1], 11);
  EXPECT_EQ(m.tail, 3u);
}

// 300 does not fit in a byte; a count cut to 8 bits would be 44. Checking the last element as well
// as the count shows that the whole list was read, and the bit position shows that nothing of it
// was left behind.
TEST(LndsTileRecords, ListsOfThreeHundredAreReadWhole) {
  {
    BitWriter w;
    w.bits(1, 8);                                                         // kind
    // All widths are 0, so each coordinate is a single bit: three bits for the first point, a
    // 4-bit count of 1, and three bits for the second point.
    w.bits(0, 5).bits(0, 5).bits(0, 5).bits(0, 3).bits(1, 4).bits(0, 3);  // polyline of two points
    w.var(300);
    for (uint32_t i = 0; i < 300; ++i) w.bits(i, 16);
    w.var(300);
    for (uint32_t i = 0; i < 300; ++i) w.bits(1000 + i, 16);
    w.var(4).var(2);
    RecordHarness h;
    LndsFeatureOutline outline{};
    ASSERT_EQ(h.over(w).featureOutline(outline), kLndsDecodeOk);
    EXPECT_EQ(h.reader().bitPos(), w.bitCount());
    ASSERT_EQ(outline.n, 300u);
    EXPECT_EQ(outline.nValues[299], 299);
    EXPECT_EQ(outline.mValues[299], 1299);
    EXPECT_EQ(outline.u8Value, 12);
  }
  {
    BitWriter w;
    w.var(0).bits(0, 8).var(7).var(300);
    // Each label is a number and a length-prefixed string, so these entries are built from
    // variable-length parts, unlike the 16-bit lists above.
    for (uint32_t i = 0; i < 300; ++i) w.var(i).str("n");
    for (int i = 0; i < 6; ++i) w.bits(0, 16);
    w.bits(0, 5).bits(0, 5).bits(0, 3);
    w.bits(0, 5).bits(0, 5).bits(0, 3);
    w.bits(0xBEEF, 16);
    RecordHarness h;
    LndsPointItem item{};
    ASSERT_EQ(h.over(w).pointItem(item), kLndsDecodeOk);
    EXPECT_EQ(h.reader().bitPos(), w.bitCount());
    ASSERT_EQ(item.n, 300);
    EXPECT_EQ(item.labels[299].number, 299);
    EXPECT_STREQ(item.labels[299].text, "n");
    EXPECT_EQ(item.tail, 0xBEEF);
  }
  {
    BitWriter w;
    w.bits(0, 5).bits(0, 5).bits(0, 5).bits(0, 5).bit(0).var(300);
    for (uint32_t i = 0; i < 300; ++i) {
      // Each part has no pairs and four points, the smallest number accepted. Its two value counts
      // are 0, which does not fit four points, so no values follow them.
      w.var(0).var(4);
      for (int p = 0; p < 4; ++p) w.bits(0, 3);
      w.var(0).var(0);
    }
    RecordHarness h;
    LndsMesh mesh{};
    ASSERT_EQ(h.over(w).mesh(mesh), kLndsDecodeOk);
    EXPECT_EQ(h.reader().bitPos(), w.bitCount());
    EXPECT_EQ(mesh.n, 300);
    EXPECT_EQ(mesh.parts[299].n2, 4);
  }
}

// Each code fixes both how many bits its value takes and where the value is kept: in the
// union-like fields u8, u32 and u64, or in an arena record. The first code takes no bits and its
// presence alone gives 1.
TEST(LndsTileRecords, InlineValuesAndBitGroups) {
  struct Case {
    uint16_t code;
    std::function<void(BitWriter&)> write;
    std::function<void(const LndsFeatureValue&)> check;
  };
  const Case cases[] = {
      {kCodeSignalStart32338, [](BitWriter&) {}, [](const LndsFeatureValue& v) { EXPECT_EQ(v.u8, 1); }},
      {kCodeLinkFlag, [](BitWriter& w) { w.bit(1); }, [](const LndsFeatureValue& v) { EXPECT_EQ(v.u8, 1); }},
      {kCodeAttributeByte1, [](BitWriter& w) { w.bits(9, 4); }, [](const LndsFeatureValue& v) { EXPECT_EQ(v.u8, 9); }},
      {kCodeSectionValueIndex, [](BitWriter& w) { w.var(1ull << 40).var(77); },
       [](const LndsFeatureValue& v) {
         EXPECT_EQ(v.u64, 1ull << 40);
         EXPECT_EQ(v.u32, 77u);
       }},
      {kCodeBits8, [](BitWriter& w) { w.bits(0x80, 8); },
       [](const LndsFeatureValue& v) { EXPECT_EQ(static_cast<LndsBits8*>(v.record)->bits, 1); }},
      {kCodeBits13, [](BitWriter& w) { w.bits(0x0001, 13); },
       [](const LndsFeatureValue& v) { EXPECT_EQ(static_cast<LndsBits13*>(v.record)->bits, 1 << 12); }},
      {kCodeValue14x2, [](BitWriter& w) { w.bits(3, 14).bits(5, 14); },
       [](const LndsFeatureValue& v) { EXPECT_EQ(static_cast<LndsValue14x2*>(v.record)->word, 3u | (5u << 14)); }},
      {kCodeRoadAttributeWord,
       [](BitWriter& w) { w.bits(1, 4).bits(2, 5).bits(3, 2).bits(4, 3).bits(5, 3).bits(6, 3).var(9); },
       [](const LndsFeatureValue& v) {
         const auto* r = static_cast<LndsRoadAttributeWord*>(v.record);
         EXPECT_EQ(r->word, 1u | (2u << 4) | (3u << 9) | (4u << 11) | (5u << 14) | (6u << 17));
         EXPECT_EQ(r->value, 9u);
       }},
      {kCodeSimpleSectionBackward, [](BitWriter& w) { w.var(5).bit(0).bit(1).var(3).var(4).bits(35, 8); },
       [](const LndsFeatureValue& v) {
         const auto* s = static_cast<LndsSimpleSection*>(v.record);
         EXPECT_EQ(s->flags, 0x2);
         EXPECT_EQ(s->ends, nullptr);
         EXPECT_EQ(s->extent->b, 4);
         EXPECT_EQ(s->width, 35);
       }},
      {9999, [](BitWriter&) {}, [](const LndsFeatureValue& v) { EXPECT_EQ(v.record, nullptr); }},
  };
  for (const Case& c : cases) {
    BitWriter w;
    c.write(w);
    RecordHarness h;
    LndsFeatureValue value{};
    ASSERT_EQ(h.over(w).value(c.code, value), kLndsDecodeOk) << c.code;
    EXPECT_EQ(h.reader().bitPos(), w.bitCount()) << c.code;
    EXPECT_EQ(value.code, c.code);
    // The check runs inside the loop body because the records it casts to belong to the arena of
    // this round's harness.
    c.check(value);
  }
}

// ---------------------------------------------------------------------------
// Whole blobs

struct FeatureEntrySpec {
  // An entry with codes and no group keeps offset 0 in the stream, so a null group is used here
  // only together with an empty code list.
  std::vector<uint16_t> codes;
  uint32_t keyKind;
  std::function<void(BitWriter&)> group;  // null: no group written
};

// Writes a feature list whose groups follow the entries.
void writeFeatureList(BitWriter& w, const std::vector<FeatureEntrySpec>& entries) {
  // Two passes are needed: all entries come first, and where each group starts is known only once
  // the earlier groups are written. The offset slot is not aligned; with one code it starts 8 + 16
  // + 4 = 28 bits after its entry, which is why patchOffset works bit by bit.
  w.var(entries.size());
  std::vector<size_t> slots;
  for (const FeatureEntrySpec& e : entries) {
    w.bits(e.codes.size(), 8);
    for (uint16_t code : e.codes) w.bits(code, 16);
    w.bits(e.keyKind, 4);
    slots.push_back(w.rawSlot());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].group) continue;
    // here() aligns to a byte before it answers, so the group must be written directly after this
    // line. Offsets count from the start of the stream, and blob() puts its 8 prefix bytes in
    // front only later, so they do not include the prefix.
    w.patchOffset(slots[i], w.here());
    entries[i].group(w);
  }
}

using SectionWriter = std::function<void(BitWriter&)>;

// A blob with the given sections present; the dictionaries hold u32 100-103
// and u8 10-12.
std::vector<uint8_t> writeTile(const SectionWriter& s1, const SectionWriter& s2, const SectionWriter& s3,
                               uint32_t furtherPresence = 0) {
  BitWriter w;
  // The three section bits and the 29 further ones form a 32-bit presence word. One 32-bit offset
  // follows for each bit that is set, in bit order, and then the dictionaries.
  w.bit(s1 ? 1 : 0).bit(s2 ? 1 : 0).bit(s3 ? 1 : 0).bits(furtherPresence, 29);
  std::vector<size_t> slots(3, 0);
  if (s1) slots[0] = w.offsetSlot();
  if (s2) slots[1] = w.offsetSlot();
  if (s3) slots[2] = w.offsetSlot();
  // These slots keep offset 0. They still take up room before the dictionaries, so a decoder that
  // does not step over them reads the wrong bytes as dictionary counts.
  for (uint32_t i = 0; i < static_cast<uint32_t>(__builtin_popcount(furtherPresence)); ++i) w.offsetSlot();
  w.var(4);
  for (uint32_t i = 0; i < 4; ++i) w.bits(100 + i, 32);
  w.var(3);
  for (uint32_t i = 0; i < 3; ++i) w.bits(10 + i, 8);
  const SectionWriter* sections[3] = {&s1, &s2, &s3};
  for (int i = 0; i < 3; ++i) {
    if (!*sections[i]) continue;
    w.patchOffset(slots[i], w.here());
    (*sections[i])(w);
  }
  return w.blob();
}

// Section 1 with parts for the given presence bits q0-q7 (offsets in the
// stream order q0, q2, q1, q3 ... q7); idA holds 0xA0, 0xA1.
SectionWriter section1(std::vector<std::pair<uint32_t, SectionWriter>> parts) {
  // `parts` is captured by value because the returned writer runs later, when the caller's list is
  // gone. Parts are written in the order given, and their offsets, not their position, tell the
  // decoder which is which.
  return [parts](BitWriter& w) {
    uint32_t presence = 0;
    for (const auto& p : parts) presence |= 1u << p.first;
    for (uint32_t bit = 0; bit < 8; ++bit) w.bit((presence >> bit) & 1u);
    w.bits(0, 24);
    size_t slots[8] = {};
    // Bit 2 has its offset before bit 1. A decoder that followed plain bit order would swap the
    // two parts whenever both are present.
    for (uint32_t bit : {0u, 2u, 1u, 3u, 4u, 5u, 6u, 7u}) {
      if ((presence >> bit) & 1u) slots[bit] = w.offsetSlot();
    }
    // valueA, the 3-bit valueB and the idA and idB lists form the base, which is written whatever
    // parts are present. The 3-bit field leaves the stream unaligned, so the id lists are not on
    // byte boundaries.
    w.bits(7, 32).bits(5, 3);
    w.var(2).bits(0xA0, 64).bits(0xA1, 64);
    w.var(2).bits(0xB0, 64).bits(0xB1, 64);
    for (const auto& p : parts) {
      w.patchOffset(slots[p.first], w.here());
      p.second(w);
    }
  };
}

// Record i has key firstKey + i and a local reference to i. The first 0 bit selects the local form
// and the second is its flag, so the stored reference is 2 * i.
SectionWriter keyedRefList(uint64_t firstKey, uint32_t count) {
  return [=](BitWriter& w) {
    w.var(count);
    for (uint32_t i = 0; i < count; ++i) w.var(firstKey + i).bit(0).bit(0).var(i);
  };
}

// Decodes in the constructor and releases in the destructor, so a test that stops at a failed
// ASSERT still gives the tile back. After a failure root() is null, and ReleaseLndsTile accepts
// that.
class TileBlob {
 public:
  explicit TileBlob(std::vector<uint8_t> bytes, uint32_t mask = 7) : bytes_(std::move(bytes)) {
    // The source must take its pointer and size from bytes_, since the parameter has already been
    // moved from.
    LndsTileSource source{bytes_.data(), static_cast<int32_t>(bytes_.size()), mask, nullptr, nullptr};
    status_ = DecodeLndsTileBlob(source, &root_);
  }
  ~TileBlob() { ReleaseLndsTile(root_); }
  int32_t status() const { return status_; }
  const LndsTileRecord* root() const { return root_; }

 private:
  std::vector<uint8_t> bytes_;
  int32_t status_ = 0;
  LndsTileRecord* root_ = nullptr;
};

TEST(LndsTileBlob, DirectoryAndMask) {
  // Only section 2 present and the mask without bit 1: an empty root, the
  // dictionaries read all the same.
  const auto s2 = [](BitWriter& w) { w.bits(0, 32).bit(0).var(0); };
  // Mask 5 is binary 101, which leaves out section 2 although the blob has it. The decode still
  // succeeds, and the section's record stays empty.
  TileBlob skipped(writeTile(nullptr, s2, nullptr), 5);
  ASSERT_EQ(skipped.status(), kLndsDecodeOk);
  ASSERT_NE(skipped.root(), nullptr);
  EXPECT_EQ(skipped.root()->sectionMask, 5u);
  EXPECT_EQ(skipped.root()->u32DictCount, 4);
  EXPECT_EQ(skipped.root()->u32Dict[3], 103u);
  EXPECT_EQ(skipped.root()->u8Dict[2], 12);
  EXPECT_EQ(skipped.root()->section2.features.count, 0);
  EXPECT_GT(skipped.root()->arenaUsed, 0);

  // Further presence bits carry offsets that are read and ignored.
  const auto s2b = [](BitWriter& w) { w.bits(1234, 32).bit(1).var(1).bits(9, 32).var(0); };
  // 0x5 sets two further presence bits and so adds two offsets. Index 3 and the section contents
  // come out right only if both were stepped over.
  TileBlob further(writeTile(nullptr, s2b, nullptr, 0x5), 7);
  ASSERT_EQ(further.status(), kLndsDecodeOk);
  EXPECT_EQ(further.root()->section2.baseHeight, 1234u);
  ASSERT_EQ(further.root()->section2.u32List.count, 1);
  EXPECT_EQ(further.root()->section2.u32List.values[0], 9u);

  // Empty and null blobs hand out nothing.
  LndsTileRecord* root = nullptr;
  // A null pointer counts as empty even with a length of 10: the status is Ok and the root stays
  // null, so callers cannot rely on the status alone.
  LndsTileSource none{nullptr, 10, 7, nullptr, nullptr};
  EXPECT_EQ(DecodeLndsTileBlob(none, &root), kLndsDecodeOk);
  EXPECT_EQ(root, nullptr);
  ReleaseLndsTile(nullptr);
}

TEST(LndsTileBlob, SectionOneOffsetsAndTheCombinedReferenceList) {
  // These ids are plain 32-bit fields and the reference lists are varint records, so a swap of the
  // offsets for bits 1 and 2 would give neither part its expected values.
  const auto tileIds = [](BitWriter& w) { w.var(2).bits(0x11, 32).bits(0x22, 32); };
  TileBlob blob(writeTile(section1({{1, tileIds},
                                    {2, keyedRefList(500, 2)},
                                    {6, keyedRefList(600, 3)},
                                    {7, keyedRefList(700, 1)},
                                    {5, [](BitWriter& w) { w.var(1).str("Main"); }}}),
                          nullptr, nullptr));
  ASSERT_EQ(blob.status(), kLndsDecodeOk);
  const LndsTileSection1& s = blob.root()->section1;
  // Bits 1, 2, 5, 6 and 7 give 0x02 + 0x04 + 0x20 + 0x40 + 0x80 = 0xE6. Part 5 was written last,
  // which the decoder must not mind.
  EXPECT_EQ(s.presence, 0xE6u);
  EXPECT_EQ(s.base.valueA, 7u);
  EXPECT_EQ(s.base.valueB, 5);
  ASSERT_EQ(s.tileIds.count, 2);
  EXPECT_EQ(s.tileIds.values[1], 0x22u);
  // q2's two records first, then q6's three.
  ASSERT_EQ(s.refsA.count, 5u);
  EXPECT_EQ(s.refsA.items[0].key, 500u);
  EXPECT_EQ(s.refsA.items[1].key, 501u);
  EXPECT_EQ(s.refsA.items[2].key, 600u);
  EXPECT_EQ(s.refsA.items[4].key, 602u);
  EXPECT_EQ(s.refsA.items[4].ref.local, 4u);
  ASSERT_EQ(s.refsB.count, 1u);
  EXPECT_EQ(s.refsB.items[0].key, 700u);
  ASSERT_EQ(s.strings.count, 1);
  EXPECT_STREQ(s.strings.items[0], "Main");

  // Only q6: that part alone.
  TileBlob alone(writeTile(section1({{6, keyedRefList(600, 3)}}), nullptr, nullptr));
  ASSERT_EQ(alone.status(), kLndsDecodeOk);
  EXPECT_EQ(alone.root()->section1.refsA.count, 3u);
}

TEST(LndsTileBlob, CombinedReferenceCountsDoNotWrapAtSixteenBits) {
  // Two counts whose sum passes 65,535: the list holds them all.
  TileBlob blob(writeTile(section1({{2, keyedRefList(1, 40000)}, {6, keyedRefList(100000, 30000)}}), nullptr, nullptr));
  // 40,000 + 30,000 = 70,000 would become 4,464 in 16 bits, and a list allocated for that many
  // could not hold the records. Items 39,999 and 69,999 are the last of each part: 1 + 39,999 =
  // 40,000 and 100,000 + 29,999 = 129,999.
  ASSERT_EQ(blob.status(), kLndsDecodeOk);
  const LndsKeyedObjectRefList& refs = blob.root()->section1.refsA;
  ASSERT_EQ(refs.count, 70000u);
  EXPECT_EQ(refs.items[39999].key, 40000u);
  EXPECT_EQ(refs.items[69999].key, 129999u);
}

// Wraps item bytes in a group of kind 0, the plain single items. `n` is only the announced count;
// `items` has to write that many items itself, each with its key and the alignment around it.
FeatureEntrySpec singleGroupEntry(std::vector<uint16_t> codes, uint32_t keyKind, std::function<void(BitWriter&)> items,
                                  uint32_t n = 1) {
  return {codes, keyKind, [items, n](BitWriter& w) {
            w.bits(0, 2).var(n);
            items(w);
          }};
}

TEST(LndsTileBlob, FeatureListsEntriesGroupsAndKeys) {
  // The entries without codes still take their full place in the stream, with a code count of 0, a
  // key kind and an offset slot. They are read and then dropped, so six written entries become
  // four, and groups[1] belongs to the third one written.
  std::vector<FeatureEntrySpec> entries;
  // keyKind 1, f = 1, id 5; values of 32338 (no bits) and 133 (one bit).
  entries.push_back(
      singleGroupEntry({kCodeSignalStart32338}, 1, [](BitWriter& w) { w.align().bit(1).var(5).align(); }));
  entries.push_back({{}, 3, nullptr});  // no codes: dropped
  // Key kind 5 is a 16-bit number and a varint, kept as a and b. The two values then follow in the
  // order of the codes, one bit for the first and a varint for the second.
  entries.push_back(singleGroupEntry({kCodeLinkFlag, kCodeGroupValue64}, 5, [](BitWriter& w) {
    w.align().bits(0x1234, 16).var(9).align().bit(1).var(1ull << 50);
  }));
  // A group of kind 3 consumes its count and stays empty.
  entries.push_back({{kCodeRangeByte}, 0, [](BitWriter& w) { w.bits(3, 2).var(4); }});
  // A group of kind 2: one absent item (one bit), one item of two sub-items.
  entries.push_back({{kCodeRangeByte}, 1, [](BitWriter& w) {
                       w.bits(2, 2).var(2);
                       // An absent item is a single 0 bit. A present one has a second flag, an
                       // 8-bit number of sub-items and padding, and then a flag and a value for
                       // each sub-item. No key is written here, although the entry's key kind is
                       // 1.
                       w.bit(0);
                       w.bit(1).bit(1).bits(2, 8).align();
                       w.bit(1).bit(0);  // sub-item flags and values
                       w.bit(0).bit(1);
                     }});
  entries.push_back({{}, 0, nullptr});  // the last entry without codes
  const auto s1 = section1({{0, [&entries](BitWriter& w) { writeFeatureList(w, entries); }}});
  TileBlob blob(writeTile(s1, nullptr, nullptr));
  ASSERT_EQ(blob.status(), kLndsDecodeOk);
  const LndsFeatureList& list = blob.root()->section1.features;
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.entries[1].codeCount, 2);
  EXPECT_EQ(list.entries[1].keyKind, 5);

  const LndsFeatureGroup& first = list.groups[0];
  ASSERT_EQ(first.count, 1);
  // The key is packed like a local reference: (5 << 1) | 1 = 11.
  EXPECT_EQ(first.singles[0].key.word, 11u);
  EXPECT_EQ(first.singles[0].values[0].u8, 1);

  const LndsSingleItem& second = list.groups[1].singles[0];
  EXPECT_EQ(second.key.a, 0x1234);
  EXPECT_EQ(second.key.b, 9);
  EXPECT_EQ(second.values[0].u8, 1);
  EXPECT_EQ(second.values[1].u64, 1ull << 50);

  // The unsupported kind 3 is reported as kind 0 with no items, so readers of the list need no
  // extra case for it.
  EXPECT_EQ(list.groups[2].kind, 0);
  EXPECT_EQ(list.groups[2].count, 0);

  const LndsFeatureGroup& optional = list.groups[3];
  EXPECT_EQ(optional.kind, 2);
  ASSERT_EQ(optional.count, 2);
  EXPECT_EQ(optional.optionals[0].flags, 0);
  // Both flag bits of the present item are set, the first in bit 0. The absent item still has its
  // place in the list, with flags 0, so positions match the stream.
  EXPECT_EQ(optional.optionals[1].flags, 0x3);
  ASSERT_EQ(optional.optionals[1].count, 2);
  EXPECT_EQ(optional.optionals[1].subItems[0].flag, 1);
  EXPECT_EQ(optional.optionals[1].subItems[0].values[0].u8, 0);
  EXPECT_EQ(optional.optionals[1].subItems[1].values[0].u8, 1);
}

TEST(LndsTileBlob, SectionTwoAcceptsOnlyItsOwnCodes) {
  const std::vector<FeatureEntrySpec> entries = {
      {{kCodeLaneSectionForward}, 0, [](BitWriter& w) { w.bits(0, 2).var(1).align().var(1).align(); }},
      {{kCodeMarkingArrow}, 0, [](BitWriter& w) {
         w.bits(0, 2).var(1).align().var(8).align();
         w.var(77).bits(4, 8).var(2);
         w.bits(0, 5).bits(0, 5).bits(0, 5).bits(0, 3).bits(1, 4).bits(0, 3);
         w.var(1).var(2);
       }}};
  const auto s2 = [&entries](BitWriter& w) {
    w.bits(10, 32).bit(0);
    writeFeatureList(w, entries);
  };
  TileBlob blob(writeTile(nullptr, s2, nullptr));
  ASSERT_EQ(blob.status(), kLndsDecodeOk);
  const LndsFeatureList& list = blob.root()->section2.features;
  ASSERT_EQ(list.count, 2);
  // 32301 belongs to section 1's lists: its group stays empty here.
  EXPECT_EQ(list.groups[0].count, 0);
  ASSERT_EQ(list.groups[1].count, 1);
  const auto* arrow = static_cast<LndsMarkingArrow*>(list.groups[1].singles[0].values[0].record);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->id, 77u);
  EXPECT_EQ(arrow->u32Value, 101u);
  EXPECT_EQ(arrow->u8Value, 12);
  // Key kind 0 is a plain varint, so 8 is stored as it is, without the shift and flag of kind 1.
  EXPECT_EQ(list.groups[1].singles[0].key.word, 8u);
}

TEST(LndsTileBlob, SectionThreeLists) {
  const auto s3 = [](BitWriter& w) {
    // Offsets come in bit order, so the first slot belongs to bit 5, the u32 list, and the second
    // to bit 12, the name styles. The bodies are written the other way round to show that only the
    // offsets count.
    const uint32_t presence = (1u << 5) | (1u << 12);
    for (uint32_t bit = 0; bit < 14; ++bit) w.bit((presence >> bit) & 1u);
    w.bits(0, 18);
    const size_t u32Slot = w.offsetSlot();
    const size_t styleSlot = w.offsetSlot();
    w.bits(55, 32);
    w.patchOffset(styleSlot, w.here());
    // 70,000 needs more than 16 bits, so a style value kept in a 16-bit field would come back as
    // 4,464.
    w.var(2).var(1).var(70000).var(2).var(3);
    w.patchOffset(u32Slot, w.here());
    w.var(1).bits(0xCAFE, 32);
  };
  TileBlob blob(writeTile(nullptr, nullptr, s3));
  ASSERT_EQ(blob.status(), kLndsDecodeOk);
  const LndsTileSection3& s = blob.root()->section3;
  EXPECT_EQ(s.baseHeight, 55u);
  ASSERT_EQ(s.nameStyles.count, 2);
  EXPECT_EQ(s.nameStyles.items[0].value, 70000u);
  ASSERT_EQ(s.u32List.count, 1);
  EXPECT_EQ(s.u32List.values[0], 0xCAFEu);
}

// A blob touching the records of every section, for damage tests.
std::vector<uint8_t> richTile() {
  std::vector<FeatureEntrySpec> entries;
  entries.push_back(singleGroupEntry({kCodeLaneSectionForward, kCodeLaneIdList}, 2, [](BitWriter& w) {
    w.align().var(3).align();
    w.var(42).bit(0).var(1);
    writeLane(w, 5);
    w.bit(1);
    // Kind 1 is followed by a 7-bit part count and the part itself. The lane has two boundaries;
    // the second one is the short kind 4 with only an id.
    w.bits(1, 3).bits(1, 7);  // boundary with one part
    w.bits(1, 8).var(0).bit(0).bit(0).bit(0).bit(0).bit(0).bit(0).bits(0, 3);
    w.bits(0, 32).bits(0, 32).var(0).bits(1, 8).var(0).var(0);  // its marking
    // The first and third bits are set, which gives the part's flags 0x5. The number after them is
    // index 0 of the lines that part 3 of section 1 supplies.
    w.bit(1).bit(0).bit(1).var(0);                              // shared line 0
    w.bits(4, 3).var(9);
    w.var(0).var(0);
    w.var(2).var(11).var(12);
  }));
  const auto s1 = section1({{0, [entries](BitWriter& w) { writeFeatureList(w, entries); }},
                            {3,
                             [](BitWriter& w) {
                               // Width 2 means 3 bits per coordinate. The first point is all
                               // zeros, and the six fields of value 1 are the x, y and z of the
                               // two points that the count announces.
                               w.var(1).bit(0).bits(2, 5).bits(2, 5).bits(2, 5);
                               w.bits(0, 3).bits(0, 3).bits(0, 3).bits(2, 4);
                               for (int i = 0; i < 6; ++i) w.bits(1, 3);
                             }},
                            {5, [](BitWriter& w) { w.var(2).str("A").str("BC"); }}});
  const auto s3 = [](BitWriter& w) {
    w.bit(1);
    // Only bit 0 of the 14 is set, so section 3 has one offset, which leads to its road areas.
    for (int i = 1; i < 14; ++i) w.bit(0);
    w.bits(0, 18);
    const size_t slot = w.offsetSlot();
    w.bits(0, 32);
    w.patchOffset(slot, w.here());
    w.var(1).bits(9, 64).bits(1, 8).var(0).var(0);
    w.bits(0, 5).bits(0, 5).bits(0, 5).bits(0, 3).bits(1, 4).bits(0, 3);
    // One vector of two half floats, 0x3C00 = 1.0 and 0xC000 = -2.0, and then a list with the
    // single 16-bit value 7.
    w.var(1).bits(0x3C00, 16).bits(0xC000, 16).var(1).bits(7, 16);
  };
  return writeTile(s1, nullptr, s3);
}

TEST(LndsTileBlob, RichTileDecodes) {
  TileBlob blob(richTile());
  ASSERT_EQ(blob.status(), kLndsDecodeOk);
  const LndsTileRecord& root = *blob.root();
  const LndsSingleItem& item = root.section1.features.groups[0].singles[0];
  EXPECT_EQ(item.key.word, 3u);
  const auto* section = static_cast<LndsLaneSection*>(item.values[0].record);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->n, 1);
  EXPECT_EQ(section->boundaries[0].parts[0].flags, 0x5);
  EXPECT_EQ(section->boundaries[1].id, 9u);
  const auto* ids = static_cast<LndsU64List*>(item.values[1].record);
  ASSERT_EQ(ids->count, 2);
  EXPECT_EQ(ids->values[1], 12u);
  EXPECT_EQ(root.section1.lines.count, 1u);
  EXPECT_EQ(root.section1.lines.items[0].polyline.count.count, 2);
  EXPECT_STREQ(root.section1.strings.items[1], "BC");
  ASSERT_EQ(root.section3.roadAreas.count, 1);
  EXPECT_EQ(root.section3.roadAreas.items[0].vectors.values[0].x, 1.0f);
  EXPECT_EQ(root.section3.roadAreas.items[0].vectors.values[0].y, -2.0f);
  EXPECT_EQ(root.section3.roadAreas.items[0].values.values[0], 7);
}

// The test does not ask which inputs fail, only that the decoder ends with a known status and that
// a root exists exactly when the status is Ok. TileBlob releases each result, so records built
// from damaged bytes also go through the release path.
TEST(LndsTileBlob, EveryTruncationAndEveryByteDamageIsSafe) {
  const std::vector<uint8_t> full = richTile();
  // A cut blob decodes into zero-filled records or fails; a root is handed
  // out exactly on success (an empty blob hands out none).
  for (size_t size = 1; size <= full.size(); ++size) {
    TileBlob blob(std::vector<uint8_t>(full.begin(), full.begin() + size));
    EXPECT_TRUE(blob.status() == kLndsDecodeOk || blob.status() == kLndsDecodeInvalid ||
                blob.status() == kLndsDecodeNoMemory)
        << size;
    EXPECT_EQ(blob.status() == kLndsDecodeOk, blob.root() != nullptr) << size;
  }
  // The first 8 bytes are the blob's prefix, so the damage starts at the presence word. In a
  // varint, 0x00 ends the number, 0x80 continues it with no value bits, and 0xFF continues it with
  // all of them set, which turns counts and offsets into extreme ones.
  for (size_t at = 8; at < full.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}}) {
      std::vector<uint8_t> damaged = full;
      damaged[at] = value;
      TileBlob blob(std::move(damaged));
      EXPECT_EQ(blob.status() == kLndsDecodeOk, blob.root() != nullptr);
    }
  }
}

// Stands in for a block pool and keeps the number of blocks handed out and not yet returned. The
// counter is static because the callbacks receive no context, so each test has to reset it before
// use.
struct PoolCounter {
  static int live;
  static void* allocate(size_t bytes) {
    ++live;
    return malloc(bytes);
  }
  static void release(void* memory, size_t) {
    --live;
    free(memory);
  }
};
int PoolCounter::live = 0;

// Checks that a decode through pooled callbacks leaves nothing behind, neither when it fails late
// nor when a finished tile is released.
TEST(LndsTileBlob, FailedDecodesReturnEveryPooledBlock) {
  // A lane id list that must not be empty, after enough records to need a
  // second block: the decode fails and every block and header goes back.
  std::vector<FeatureEntrySpec> entries;
  entries.push_back(singleGroupEntry(
      {kCodeLaneIdList}, 0,
      [](BitWriter& w) {
        // With key kind 0 each item is an aligned varint key, followed here by a list of one id.
        // The last item, key 400, has an empty list, so the failure comes only after 400 records
        // have been built.
        for (int i = 0; i < 400; ++i) w.align().var(i).align().var(1).var(i);
        w.align().var(400).align().var(0);
      },
      401));
  const auto s1 = section1({{0, [entries](BitWriter& w) { writeFeatureList(w, entries); }}});
  std::vector<uint8_t> bytes = writeTile(s1, nullptr, nullptr);
  PoolCounter::live = 0;
  LndsTileRecord* root = nullptr;
  LndsTileSource source{bytes.data(), static_cast<int32_t>(bytes.size()), 7, PoolCounter::allocate,
                        PoolCounter::release};
  EXPECT_EQ(DecodeLndsTileBlob(source, &root), kLndsDecodeInvalid);
  EXPECT_EQ(root, nullptr);
  // On failure the caller receives no root and so has nothing to release; the decoder must have
  // returned every block by itself.
  EXPECT_EQ(PoolCounter::live, 0);
  // Without the failing item the same tile decodes through the pool and is
  // released whole.
  entries[0] = singleGroupEntry(
      {kCodeLaneIdList}, 0,
      [](BitWriter& w) {
        for (int i = 0; i < 400; ++i) w.align().var(i).align().var(1).var(i);
      },
      400);
  const auto ok = section1({{0, [entries](BitWriter& w) { writeFeatureList(w, entries); }}});
  bytes = writeTile(ok, nullptr, nullptr);
  // `bytes` now has another buffer and length, so the old source must not be used again.
  source =
      LndsTileSource{bytes.data(), static_cast<int32_t>(bytes.size()), 7, PoolCounter::allocate, PoolCounter::release};
  ASSERT_EQ(DecodeLndsTileBlob(source, &root), kLndsDecodeOk);
  // These two checks make the final zero meaningful: the tile really holds several pool
  // allocations, including a second arena block. They must come before the release, which ends the
  // root's life.
  EXPECT_GT(PoolCounter::live, 2);
  EXPECT_EQ(root->arena->next != nullptr, true);
  ReleaseLndsTile(root);
  EXPECT_EQ(PoolCounter::live, 0);
}

}  // namespace
}  // namespace lnds
}  // namespace veld
