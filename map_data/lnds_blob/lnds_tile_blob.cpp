// The lane tile blob container: section directory, dictionaries, the three
// sections and the feature lists with their groups, items and keys; the
// decode entry point and the release.
#include "map_data/lnds_blob/lnds_tile_blob.h"

#include <stdlib.h>

#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_tile_blob_codes.h"
#include "map_data/lnds_blob/lnds_tile_decoder.h"

namespace veld {
namespace lnds {

namespace {

// Each directory's presence word is 32 bits, split into bits decoded here and further bits whose
// offsets are only skipped: 3 + 29, 8 + 24, 14 + 18.
constexpr uint32_t kRootPresenceBits = 3;
constexpr uint32_t kRootFurtherBits = 29;
constexpr uint32_t kSection1PresenceBits = 8;
constexpr uint32_t kSection1FurtherBits = 24;
constexpr uint32_t kSection3PresenceBits = 14;
constexpr uint32_t kSection3FurtherBits = 18;
constexpr uint32_t kKeyKindBits = 4;
constexpr uint32_t kGroupKindBits = 2;
constexpr uint32_t kCodeCountBits = 8;
constexpr uint32_t kCodeBits = 16;
constexpr uint32_t kOffsetBits = 32;

constexpr uint8_t kGroupSingle = 0;
constexpr uint8_t kGroupMulti = 1;
constexpr uint8_t kGroupOptional = 2;

constexpr uint8_t kOptionalPresent = 0x1;
constexpr uint8_t kOptionalSeveral = 0x2;

int popcount(uint32_t v) { return __builtin_popcount(v); }

bool inRange(uint16_t code, uint16_t low, uint16_t high) { return code >= low && code <= high; }

}  // namespace

// An allow-list per list type; both ends of a range count as accepted, and a list type other than
// these two accepts no code. featureList asks with an entry's first code only.
bool LndsFeatureCodeAccepted(uint32_t listType, uint16_t code) {
  if (listType == kLndsListTypeSection1) {
    return code == kCodeSignalStart95 || code == kCodeLinkFlag || code == kCodeSignalStart245 ||
           code == kCodeLaneSectionForward || inRange(code, kCodeReferenceLine, kCodeSignalStart32310) ||
           code == kCodeNumberedStrings || code == kCodeIdSelectorList ||
           inRange(code, kCodeLaneIdList, kCodeSignalStart32319) ||
           inRange(code, kCodeSignalByte8, kCodeSignalStart32326) ||
           inRange(code, kCodeConnectorList, kCodePointMarkList) ||
           inRange(code, kCodeRangeListWithBits, kCodeSectionValueIndex);
  }
  if (listType == kLndsListTypeSection2) {
    return code == kCodeMarkingArrow || code == kCodeMarkingText || code == kCodePointGroup ||
           code == kCodeGroupFeature;
  }
  return false;
}

// Moves to the next byte boundary before reading, so the call also consumes any padding bits and
// must happen in stream order.
uint32_t LndsTileDecoder::offset() {
  r_.alignTo(kBitsPerByte);
  return r_.readBits(kOffsetBits);
}

// The product is formed in 64 bits: an offset of 0x20000000 times 8 is 2^32, which 32 bits would
// wrap to 0.
void LndsTileDecoder::seekOffset(uint32_t offset) { r_.seekToByte(uint64_t{offset} * kBitsPerByte); }

int32_t LndsTileDecoder::decodeRoot(uint32_t sectionMask) {
  root_->sectionMask = sectionMask;
  uint32_t presence = 0;
  // The first bit read becomes bit 0, the reverse of what one multi-bit MSB-first read would give.
  for (uint32_t bit = 0; bit < kRootPresenceBits; ++bit) presence |= b(1) << bit;
  const uint32_t further = b(kRootFurtherBits);
  presence |= further << kRootPresenceBits;
  uint32_t offsets[kRootPresenceBits] = {};
  for (uint32_t bit = 0; bit < kRootPresenceBits; ++bit) {
    if ((presence >> bit) & 1u) offsets[bit] = offset();
  }
  // Offsets of the further bits are read and dropped, since the dictionary count starts right
  // behind them; further = 0b101 skips two.
  for (int i = 0; i < popcount(further); ++i) offset();

  // Both dictionaries have no offset of their own, so they must be read here, before a section
  // seek moves the reader away.
  root_->u32DictCount = r_.readVarU16();
  LNDS_TRY(list(root_->u32DictCount, &root_->u32Dict, [this](uint32_t& v) {
    v = b(kBitReaderMaxWidth);
    return 0;
  }));
  root_->u8DictCount = r_.readVarU16();
  LNDS_TRY(list(root_->u8DictCount, &root_->u8Dict, [this](uint8_t& v) {
    v = static_cast<uint8_t>(b(kBitsPerByte));
    return 0;
  }));

  // A section is decoded only when the blob has it and the caller asked for it: presence 0b111
  // with mask 0b101 decodes sections 1 and 3 and leaves section 2 zero-filled.
  if ((presence & 1u) && (sectionMask & 1u)) {
    seekOffset(offsets[0]);
    LNDS_TRY(section1());
  }
  if ((presence & 2u) && (sectionMask & 2u)) {
    seekOffset(offsets[1]);
    LNDS_TRY(section2());
  }
  if ((presence & 4u) && (sectionMask & 4u)) {
    seekOffset(offsets[2]);
    LNDS_TRY(section3());
  }
  root_->arenaUsed = arena_->used;
  return kLndsDecodeOk;
}

int32_t LndsTileDecoder::section1() {
  LndsTileSection1& s = root_->section1;
  uint32_t presence = 0;
  for (uint32_t bit = 0; bit < kSection1PresenceBits; ++bit) presence |= b(1) << bit;
  const uint32_t further = b(kSection1FurtherBits);
  presence |= further << kSection1PresenceBits;
  // Offsets in the order q0, q2, q1, q3 ... q7.
  static constexpr uint32_t kOffsetOrder[kSection1PresenceBits] = {0, 2, 1, 3, 4, 5, 6, 7};
  // Indexed by presence bit, not by reading order: with bits 1 and 2 set, the first offset read
  // lands in offsets[2] and the second in offsets[1].
  uint32_t offsets[kSection1PresenceBits] = {};
  for (uint32_t bit : kOffsetOrder) {
    if ((presence >> bit) & 1u) offsets[bit] = offset();
  }
  for (int i = 0; i < popcount(further); ++i) offset();
  s.presence = presence;

  // The base fields follow the directory directly and are read in sequence; the parts after them
  // are each reached by a seek.
  LndsTileSection1Base& base = s.base;
  base.valueA = b(kBitReaderMaxWidth);
  base.valueB = static_cast<uint8_t>(b(3));
  base.idACount = r_.readVarU16();
  LNDS_TRY(list(base.idACount, &base.idA, [this](uint64_t& v) {
    v = r_.readBits64(kBitReaderMaxWidth64);
    return 0;
  }));
  base.idBCount = r_.readVarU16();
  LNDS_TRY(list(base.idBCount, &base.idB, [this](uint64_t& v) {
    v = r_.readBits64(kBitReaderMaxWidth64);
    return 0;
  }));

  const auto has = [presence](uint32_t bit) { return ((presence >> bit) & 1u) != 0; };
  if (has(0)) {
    seekOffset(offsets[0]);
    LNDS_TRY(featureList(kLndsListTypeSection1, s.features));
  }
  if (has(2) && has(6)) {
    // One list of both parts, q2's records first. The sum is held in 32
    // bits: two 16-bit counts never wrap it.
    seekOffset(offsets[6]);
    // Both counts are needed before the one allocation. Reading q2's count last leaves the reader
    // at q2's first record, so keyedRefs can start without another seek. With c2 = 3 and c6 = 2,
    // q2 fills items 0 to 2 and q6 items 3 and 4.
    const uint32_t c6 = r_.readVarU16();
    seekOffset(offsets[2]);
    const uint32_t c2 = r_.readVarU16();
    LNDS_TRY(AllocList(arena_, uint64_t{c2} + c6, &s.refsA.items));
    s.refsA.count = c2 + c6;
    LNDS_TRY(keyedRefs(c2, s.refsA.items));
    seekOffset(offsets[6]);
    // Read again only to step over the count; its value is already in c6.
    r_.readVarU16();
    LNDS_TRY(keyedRefs(c6, s.refsA.items + c2));
  } else if (has(2) || has(6)) {
    seekOffset(offsets[has(2) ? 2 : 6]);
    LNDS_TRY(keyedRefList(s.refsA));
  }
  if (has(7)) {
    seekOffset(offsets[7]);
    LNDS_TRY(keyedRefList(s.refsB));
  }
  if (has(1)) {
    seekOffset(offsets[1]);
    LNDS_TRY(u32List(s.tileIds));
  }
  if (has(3)) {
    seekOffset(offsets[3]);
    // The line count is a 32-bit varint, unlike the 16-bit counts of the point pairs and strings
    // below.
    s.lines.count = r_.readVarU32();
    LNDS_TRY(list(s.lines.count, &s.lines.items, [this](LndsLineGeometry& g) { return lineGeometry(g); }));
  }
  if (has(4)) {
    seekOffset(offsets[4]);
    s.pointPairs.count = r_.readVarU16();
    LNDS_TRY(list(s.pointPairs.count, &s.pointPairs.items, [this](LndsPointPair& p) {
      pointPair(p);
      return 0;
    }));
  }
  if (has(5)) {
    seekOffset(offsets[5]);
    s.strings.count = r_.readVarU16();
    LNDS_TRY(list(s.strings.count, &s.strings.items, [this](char*& text) { return string(&text); }));
  }
  return kLndsDecodeOk;
}

// This section has no directory: its fields follow one another, so the optional list must be
// consumed before the feature list can be found.
int32_t LndsTileDecoder::section2() {
  LndsTileSection2& s = root_->section2;
  s.baseHeight = b(kBitReaderMaxWidth);
  s.hasU32List = b(1);
  if (s.hasU32List != 0) LNDS_TRY(u32List(s.u32List));
  return featureList(kLndsListTypeSection2, s.features);
}

// Laid out like section 1, but with its offsets in plain bit order. The base height sits behind
// the skipped offsets and has to be read before the first seek.
int32_t LndsTileDecoder::section3() {
  LndsTileSection3& s = root_->section3;
  uint32_t presence = 0;
  for (uint32_t bit = 0; bit < kSection3PresenceBits; ++bit) presence |= b(1) << bit;
  const uint32_t further = b(kSection3FurtherBits);
  presence |= further << kSection3PresenceBits;
  uint32_t offsets[kSection3PresenceBits] = {};
  for (uint32_t bit = 0; bit < kSection3PresenceBits; ++bit) {
    if ((presence >> bit) & 1u) offsets[bit] = offset();
  }
  for (int i = 0; i < popcount(further); ++i) offset();
  s.presence = presence;
  s.baseHeight = b(kBitReaderMaxWidth);
  for (uint32_t bit = 0; bit < kSection3PresenceBits; ++bit) {
    if (((presence >> bit) & 1u) == 0) continue;
    seekOffset(offsets[bit]);
    LNDS_TRY(section3List(bit, s));
  }
  return kLndsDecodeOk;
}

// Works in two passes: the first reads the whole entry table in sequence, the second seeks to each
// entry's group. Seeking during the first pass would lose the place in the table.
int32_t LndsTileDecoder::featureList(uint32_t listType, LndsFeatureList& out) {
  const uint16_t n = r_.readVarU16();
  LndsFeatureEntry* entries = nullptr;
  LNDS_TRY(AllocList(arena_, n, &entries));
  uint16_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // The slot index advances only for kept entries: of three entries with an empty middle one,
    // the first and third end up in slots 0 and 1.
    LndsFeatureEntry& entry = entries[kept];
    entry.codeCount = static_cast<uint8_t>(b(kCodeCountBits));
    LNDS_TRY(list(entry.codeCount, &entry.codes, [this](uint16_t& code) {
      code = static_cast<uint16_t>(b(kCodeBits));
      return 0;
    }));
    // Read even for an entry without codes, because the next entry starts behind these fields.
    entry.keyKind = static_cast<uint8_t>(b(kKeyKindBits));
    entry.groupOffset = b(kOffsetBits);
    // An entry without codes is dropped; the kept ones stay packed.
    if (entry.codeCount == 0) {
      // Clears the key kind and offset just read, so the unused slot stays zero if no later entry
      // takes it.
      entry = LndsFeatureEntry{};
      continue;
    }
    ++kept;
  }
  out.count = kept;
  out.entries = kept > 0 ? entries : nullptr;
  if (kept == 0) return kLndsDecodeOk;
  // Groups run parallel to the kept entries: groups[i] belongs to entries[i]. An entry whose code
  // is not accepted keeps a zero-filled group, whose kind equals kGroupSingle, so its count of 0
  // is what marks it as empty.
  LNDS_TRY(AllocList(arena_, kept, &out.groups));
  for (uint16_t i = 0; i < kept; ++i) {
    const LndsFeatureEntry& entry = out.entries[i];
    if (!LndsFeatureCodeAccepted(listType, entry.codes[0])) continue;
    seekOffset(entry.groupOffset);
    LNDS_TRY(featureGroup(entry, out.groups[i]));
  }
  return kLndsDecodeOk;
}

int32_t LndsTileDecoder::featureGroup(const LndsFeatureEntry& entry, LndsFeatureGroup& out) {
  const uint8_t kind = static_cast<uint8_t>(b(kGroupKindBits));
  const uint16_t n = r_.readVarU16();
  // An empty group, or kind 3, the one 2-bit value without a meaning here, succeeds and leaves the
  // group zero-filled.
  if (n == 0 || kind > kGroupOptional) return kLndsDecodeOk;
  out.kind = kind;
  out.count = n;
  if (kind == kGroupSingle) {
    return list(n, &out.singles, [this, &entry](LndsSingleItem& item) {
      r_.alignTo(kBitsPerByte);
      LNDS_TRY(featureKey(entry.keyKind, item.key));
      r_.alignTo(kBitsPerByte);
      return featureValues(entry, &item.values);
    });
  }
  if (kind == kGroupMulti) {
    // One set of values serves all keys of the item. The key count, the key list and the values
    // each start on a byte boundary, but the keys within the list are not aligned one by one.
    return list(n, &out.multis, [this, &entry](LndsMultiItem& item) {
      r_.alignTo(kBitsPerByte);
      item.keyCount = r_.readVarU16();
      r_.alignTo(kBitsPerByte);
      LNDS_TRY(list(item.keyCount, &item.keys,
                    [this, &entry](LndsFeatureKey& key) { return featureKey(entry.keyKind, key); }));
      r_.alignTo(kBitsPerByte);
      return featureValues(entry, &item.values);
    });
  }
  return list(n, &out.optionals, [this, &entry](LndsOptionalItem& item) {
    // An absent item takes this single bit and stays zero, with no alignment before the next item.
    if (b(1) == 0) return 0;
    const uint32_t several = b(1);
    uint32_t m = 1;
    if (several != 0) {
      m = b(kBitsPerByte);
      r_.alignTo(kBitsPerByte);
      // The reader is aligned before this return, so the next item is still found; the item itself
      // looks like an absent one.
      if (m == 0) return 0;
    } else {
      r_.alignTo(kBitsPerByte);
    }
    // A lone sub-item gives flags 1 and count 1; a counted list of three gives flags 3 and count
    // 3.
    item.flags = static_cast<uint8_t>(kOptionalPresent | (several != 0 ? kOptionalSeveral : 0));
    item.count = static_cast<uint8_t>(m);
    return list(m, &item.subItems, [this, &entry](LndsOptionalSubItem& sub) {
      // Only these key kinds put something in front of the values; for the others the values start
      // at once.
      if (entry.keyKind == 1 || entry.keyKind == 3) sub.flag = static_cast<uint8_t>(b(1));
      if (entry.keyKind == 5) sub.number = r_.readVarU16();
      return featureValues(entry, &sub.values);
    });
  });
}

// The kind is stored with the key because it tells which fields were filled: word alone, a with b,
// or word with c.
int32_t LndsTileDecoder::featureKey(uint8_t keyKind, LndsFeatureKey& out) {
  out.keyKind = keyKind;
  switch (keyKind) {
    case 0:
    case 2:
    case 4:
    case 11:
      out.word = r_.readVarU32();
      break;
    case 1:
    case 3:
      out.word = localRef();
      break;
    case 5:
    case 12:
      out.a = static_cast<uint16_t>(b(16));
      out.b = r_.readVarU16();
      break;
    case 13:
      out.word = localRef();
      out.c = r_.readVarU16();
      break;
    case 14:
      out.word = r_.readVarU32();
      out.c = r_.readVarU16();
      break;
    // Kinds 6 to 10 and 15 take no bits from the stream and leave the other key fields zero.
    default:
      break;
  }
  return kLndsDecodeOk;
}

// Values follow the order of the entry's codes, so (*out)[i] is read as codes[i] demands and
// codeCount is the length of both arrays.
int32_t LndsTileDecoder::featureValues(const LndsFeatureEntry& entry, LndsFeatureValue** out) {
  LNDS_TRY(AllocList(arena_, entry.codeCount, out));
  for (uint32_t i = 0; i < entry.codeCount; ++i) LNDS_TRY(value(entry.codes[i], (*out)[i]));
  return kLndsDecodeOk;
}

int32_t DecodeLndsTileRoot(BitReader& reader, BlobArena* arena, LndsTileRecord* root, uint32_t sectionMask) {
  LndsTileDecoder decoder(reader, arena, root);
  return decoder.decodeRoot(sectionMask);
}

int64_t LndsTileInitialArenaSize(int64_t length, uint32_t mask) {
  const auto roundUp = [](int64_t v) { return (v + kArenaBlockRound - 1) / kArenaBlockRound * kArenaBlockRound; };
  // Masking to three bits keeps the count within 0 to 3, the indexes of the factor tables.
  const int bits = popcount(mask & kLaneSectionBits);
  if (length < kLaneArenaTinyLength) return kLaneArenaTinyBlock;
  if (length < kLaneArenaSmallLength) return kLaneArenaSmallBlock;
  if (length < kLaneArenaMediumLength) return kLaneArenaMediumBlock;
  // For example, 2000 bytes with all three sections give 7 x 2000 = 14000, rounded up to 14336.
  if (length < kLaneArenaLargeLength) return roundUp(kLaneArenaFactorMedium[bits] * length);
  if (length < kLaneArenaHugeLength) return roundUp(kLaneArenaFactorLarge[bits] * length);
  return roundUp(kLaneArenaFactorHuge * length);
}

int32_t DecodeLndsTileBlob(const LndsTileSource& source, LndsTileRecord** out) {
  if (source.length <= 0 || source.data == nullptr) return kLndsDecodeOk;
  // The first block is sized from the blob but never beyond the arena limit.
  int64_t first = LndsTileInitialArenaSize(source.length, source.sectionMask);
  // initBlock refuses a larger capacity, so without this a blob of 12,000,000 bytes, estimated at
  // 72,000,000, would fail before decoding began.
  if (first > kArenaMaxBytes) first = kArenaMaxBytes;
  BlobArena* block = BlobArena::newHeader(source.allocate, source.release);
  if (block == nullptr) return kLndsDecodeNoMemory;
  if (!BlobArena::initBlock(block, first, source.allocate, source.release)) {
    BlobArena::deleteHeader(block, source.allocate, source.release);
    return kLndsDecodeNoMemory;
  }
  auto* root = static_cast<LndsTileRecord*>(BlobArena::alloc(block, sizeof(LndsTileRecord)));
  if (root == nullptr) {
    // releaseChain leaves the first header to its owner, hence the separate deleteHeader.
    BlobArena::releaseChain(block);
    BlobArena::deleteHeader(block, source.allocate, source.release);
    return kLndsDecodeNoMemory;
  }
  // Set before decoding, because the failure path below releases everything through root->arena.
  root->arena = block;
  const uint32_t length = static_cast<uint32_t>(source.length);
  // A blob no longer than the prefix is skipped whole: 5 bytes give skip 5 and an empty stream,
  // not a wrapped length.
  const uint32_t skip = length > kLndsBlobPrefixBytes ? kLndsBlobPrefixBytes : length;
  BitReader reader(source.data + skip, length - skip);
  const int32_t status = DecodeLndsTileRoot(reader, block, root, source.sectionMask);
  if (status != kLndsDecodeOk) {
    ReleaseLndsTile(root);
    return status;
  }
  *out = root;
  return kLndsDecodeOk;
}

void ReleaseLndsTile(LndsTileRecord* root) {
  if (root == nullptr) return;
  BlobArena* block = root->arena;
  root->arena = nullptr;
  if (block == nullptr) return;
  // Copied while the header still exists; deleteHeader needs the same pair that newHeader was
  // given.
  const BlobAllocateFn allocate = block->allocate;
  const BlobReleaseFn release = block->release;
  // The root lives in the first block: nothing of it is touched from here.
  BlobArena::releaseChain(block);
  BlobArena::deleteHeader(block, allocate, release);
}

}  // namespace lnds
}  // namespace veld
