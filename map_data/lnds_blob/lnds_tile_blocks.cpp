// Building blocks of the lane tile blob records: points, counts, ranges,
// polylines, references, small lists, line geometry and dictionaries.
#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_tile_decoder.h"

namespace veld {
namespace lnds {

namespace {

// Reads the pieces that tile records share from one bit reader, so the order of the reads is the
// format itself and cannot be changed. Points, counts and references nest into polylines, meshes
// and lists, whose arrays come from the arena. Pieces that allocate or check something return a
// status, and list and LNDS_TRY stop at the first one that is not 0. The look-ups at the end
// resolve indices against tables held by the root, which must be filled before a record that
// refers to them is decoded.
constexpr uint32_t kWidthMask = 0x1Fu;
constexpr uint32_t kCountEscapeBits = 4;
constexpr uint32_t kCountExtensionBits = 8;
constexpr uint32_t kCountWideBits = 16;
constexpr uint32_t kCountWideEscape = 255;
constexpr uint32_t kExtValueEscape = 15;
constexpr uint32_t kRangeKindBits = 3;
constexpr uint8_t kRangeKindPair = 2;
constexpr uint8_t kRangeKindFractionA = 3;
constexpr uint8_t kRangeKindFractionB = 4;
constexpr uint32_t kShapeKindBits = 3;
constexpr uint32_t kMeshPairKindBits = 3;
constexpr uint16_t kMeshMinPoints = 4;
constexpr uint16_t kMeshValues3Gap = 2;
constexpr uint16_t kMeshValues4Gap = 4;
constexpr uint32_t kMeshOriginXY = 31;
constexpr uint32_t kMeshOriginZ = 15;
constexpr uint8_t kMeshOriginBit = 0x20;
constexpr uint32_t kLocalIdShift = 1;

}  // namespace

// Each coordinate takes one bit more than the given width, so width 0 still reads one bit per
// coordinate and width 31 reads a full 32.
void LndsRecordDecoder::point3(uint32_t wXY, uint32_t wZ, LndsPoint3& out) {
  out.x = r_.readSigned(wXY + 1);
  out.y = r_.readSigned(wXY + 1);
  out.z = r_.readSigned(wZ + 1);
}

namespace {

// The extension behind a 4-bit escape: 8 bits, or 16 behind their own
// escape (counts and extended values share it).
template <typename Record, typename Bits>
void ReadExtension(Record& out, Bits bits) {
  // c8 and c16 keep the raw fields, while extension holds the result of either form. Since 255 is
  // the escape, a value of exactly 255 needs the 16-bit form.
  out.c8 = static_cast<uint8_t>(bits(kCountExtensionBits));
  if (out.c8 == kCountWideEscape) {
    out.c16 = static_cast<uint16_t>(bits(kCountWideBits));
    out.extension = out.c16;
  } else {
    out.extension = out.c8;
  }
}

}  // namespace

// A first field of 0 is the escape here. A count of 7 is just the field 7, 20 is 0 then the byte
// 20, and 300 is 0, the byte 255, then 300 in 16 bits. An empty list is therefore 0 followed by a
// zero byte.
void LndsRecordDecoder::count(LndsCount& out) {
  out.c4 = static_cast<uint8_t>(b(kCountEscapeBits));
  if (out.c4 != 0) {
    out.count = out.c4;
    return;
  }
  ReadExtension(out, [this](uint32_t n) { return b(n); });
  out.count = out.extension;
}

// Unlike in count, the escape is 15, so 0 to 14 are stored directly and 15 itself is the field 15
// followed by the byte 15.
void LndsRecordDecoder::extValue(LndsExtValue& out) {
  out.v4 = static_cast<uint8_t>(b(kCountEscapeBits));
  if (out.v4 != kExtValueEscape) {
    out.value = out.v4;
    return;
  }
  ReadExtension(out, [this](uint32_t n) { return b(n); });
  out.value = out.extension;
}

void LndsRecordDecoder::fractionRange(LndsFractionRange& out) {
  out.w = static_cast<uint8_t>(b(kWidthBits));
  // With width 0 no bounds follow and a and b stay 0. Consumers must test w before dividing, as
  // 2^0 - 1 is 0; with w = 8, a = 51 stands for 51 / 255 = 0.2.
  if (out.w == 0) return;
  out.a = b(out.w);
  out.b = b(out.w);
}

// Kinds other than 2, 3 and 4 have no body, so range and pair stay zero for them.
void LndsRecordDecoder::rangeSpec(LndsRangeSpec& out) {
  out.kind = static_cast<uint8_t>(b(kRangeKindBits));
  if (out.kind == kRangeKindFractionA || out.kind == kRangeKindFractionB) {
    fractionRange(out.range);
  } else if (out.kind == kRangeKindPair) {
    extValue(out.pair.first);
    extValue(out.pair.second);
  }
}

// The count covers only the points after the first, so the line has count + 1 points. The points
// array holds the deltas as read, not absolute positions.
int32_t LndsRecordDecoder::polyline(LndsPolyline& out) {
  const uint32_t w0 = b(kWidthBits);
  const uint32_t w1 = b(kWidthBits);
  const uint32_t w2 = b(kWidthBits);
  out.widths = static_cast<uint16_t>(w0 | (w1 << kWidthBits) | (w2 << (2 * kWidthBits)));
  point3(w0, w2, out.first);
  count(out.count);
  return list(out.count.count, &out.points, [this, w1, w2](LndsPoint3& p) {
    point3(w1, w2, p);
    return 0;
  });
}

LndsLocalRef LndsRecordDecoder::localRef() {
  const uint32_t flag = b(1);
  // The flag comes first in the stream, and reading both parts into locals fixes that order. Flag
  // 1 with id 5 gives 11; the shift leaves 31 bits for the id.
  const uint32_t id = r_.readVarU32();
  return flag | (id << kLocalIdShift);
}

void LndsRecordDecoder::objectRef(LndsObjectRef& out) {
  out.sel = static_cast<uint8_t>(b(1));
  // For an object of this tile number stays 0, which is also a valid table position, so sel must
  // be checked before number is used.
  if (out.sel != 0) out.number = r_.readVarU16();
  out.local = localRef();
}

void LndsRecordDecoder::flaggedRef(LndsFlaggedObjectRef& out) {
  out.flag = static_cast<uint8_t>(b(1));
  objectRef(out.ref);
}

void LndsRecordDecoder::keyedRef(LndsKeyedObjectRef& out) {
  out.key = r_.readVarU64();
  objectRef(out.ref);
}

// The caller must provide room for n elements in into; nothing is allocated here.
int32_t LndsRecordDecoder::keyedRefs(uint64_t n, LndsKeyedObjectRef* into) {
  for (uint64_t i = 0; i < n; ++i) keyedRef(into[i]);
  return kLndsDecodeOk;
}

int32_t LndsRecordDecoder::keyedRefList(LndsKeyedObjectRefList& out) {
  out.count = r_.readVarU16();
  LNDS_TRY(AllocList(arena_, out.count, &out.items));
  return keyedRefs(out.count, out.items);
}

int32_t LndsRecordDecoder::u32List(LndsU32List& out) {
  out.count = r_.readVarU16();
  return list(out.count, &out.values, [this](uint32_t& v) {
    v = b(kBitReaderMaxWidth);
    return 0;
  });
}

int32_t LndsRecordDecoder::u64List(LndsU64List& out) {
  out.count = r_.readVarU16();
  // An empty list is an error here, whereas u32List accepts one.
  if (out.count == 0) return kLndsDecodeInvalid;
  return list(out.count, &out.values, [this](uint64_t& v) {
    v = r_.readVarU64();
    return 0;
  });
}

int32_t LndsRecordDecoder::halfVec2List(LndsHalfVec2List& out) {
  out.count = r_.readVarU32();
  return list(out.count, &out.values, [this](LndsHalfVec2& v) {
    v.x = r_.readHalfFloat();
    v.y = r_.readHalfFloat();
    return 0;
  });
}

int32_t LndsRecordDecoder::u16List(LndsU16List& out) {
  out.count = r_.readVarU32();
  return list(out.count, &out.values, [this](uint16_t& v) {
    v = static_cast<uint16_t>(b(16));
    return 0;
  });
}

int32_t LndsRecordDecoder::string(char** out) {
  *out = r_.readString(arena_);
  return *out != nullptr ? kLndsDecodeOk : kLndsDecodeNoMemory;
}

int32_t LndsRecordDecoder::numberedString(LndsNumberedString& out) {
  out.number = r_.readVarU16();
  return string(&out.text);
}

int32_t LndsRecordDecoder::numberedStrings(uint16_t n, LndsNumberedString** out) {
  return list(n, out, [this](LndsNumberedString& s) { return numberedString(s); });
}

int32_t LndsRecordDecoder::shapeLists(LndsShapeLists& out) {
  out.n1 = static_cast<uint8_t>(b(kBitsPerByte));
  out.n2 = static_cast<uint8_t>(b(kBitsPerByte));
  const auto readId = [this](uint64_t& v) {
    v = r_.readVarU64();
    return 0;
  };
  LNDS_TRY(list(out.n1, &out.first, readId));
  LNDS_TRY(list(out.n2, &out.second, readId));
  // The kinds follow after all the ids of the second list instead of alternating with them;
  // secondKinds[i] belongs to second[i].
  return list(out.n2, &out.secondKinds, [this](uint8_t& v) {
    v = static_cast<uint8_t>(b(kShapeKindBits));
    return 0;
  });
}

void LndsRecordDecoder::idSelector(LndsIdSelector& out) {
  out.sel = static_cast<uint8_t>(b(1));
  if (out.sel != 0) out.number = r_.readVarU16();
  out.id = r_.readVarU32();
}

void LndsRecordDecoder::triple16(LndsTriple16& out) {
  for (uint16_t& v : out.v) v = static_cast<uint16_t>(b(16));
}

// Only the chosen member is filled; the other stays zero.
int32_t LndsRecordDecoder::lineGeometry(LndsLineGeometry& out) {
  out.isMesh = static_cast<uint8_t>(b(1));
  return out.isMesh != 0 ? mesh(out.mesh) : polyline(out.polyline);
}

int32_t LndsRecordDecoder::mesh(LndsMesh& out) {
  for (uint8_t& w : out.widths) w = static_cast<uint8_t>(b(kWidthBits));
  if (b(1) != 0) {
    // The flag shares its byte with a 5-bit width, so meshPart masks the widths before use: width
    // 9 with an origin is held as 0x29.
    out.widths[3] |= kMeshOriginBit;
    point3(kMeshOriginXY, kMeshOriginZ, out.origin);
  }
  out.n = r_.readVarU16();
  return list(out.n, &out.parts, [this, &out](LndsMeshPart& part) { return meshPart(out.widths, part); });
}

int32_t LndsRecordDecoder::meshPart(const uint8_t widths[4], LndsMeshPart& out) {
  const uint32_t w0 = widths[0] & kWidthMask;
  const uint32_t w1 = widths[1] & kWidthMask;
  const uint32_t w2 = widths[2] & kWidthMask;
  const uint32_t w3 = widths[3] & kWidthMask;
  out.n1 = r_.readVarU16();
  LNDS_TRY(list(out.n1, &out.pairs, [this](LndsMeshPair& pair) {
    pair.id = r_.readVarU32();
    pair.kind = static_cast<uint8_t>(b(kMeshPairKindBits));
    return 0;
  }));
  out.n2 = r_.readVarU16();
  if (out.n2 < kMeshMinPoints) return kLndsDecodeInvalid;
  LNDS_TRY(list(out.n2, &out.points, [this, w0, w1](LndsPoint3& p) {
    point3(w0, w1, p);
    return 0;
  }));
  out.n3 = r_.readVarU16();
  // On a mismatch no values are read and decoding goes on with n4. With n2 = 6, n3 = 4 reads four
  // values and n3 = 5 none, yet n3 keeps its number, so consumers must test values3 for null
  // rather than rely on n3.
  if (uint32_t{out.n3} + kMeshValues3Gap == out.n2) {
    LNDS_TRY(list(out.n3, &out.values3, [this, w3](uint32_t& v) {
      v = b(w3);
      return 0;
    }));
  }
  out.n4 = r_.readVarU16();
  // With n2 = 4 an n4 of 0 would satisfy the sum, so the test for 0 is needed to treat it as
  // absent. These values use w2, those of values3 use w3.
  if (out.n4 != 0 && uint32_t{out.n4} + kMeshValues4Gap == out.n2) {
    LNDS_TRY(list(out.n4, &out.values4, [this, w2](uint32_t& v) {
      v = b(w2);
      return 0;
    }));
  }
  return kLndsDecodeOk;
}

void LndsRecordDecoder::pointPair(LndsPointPair& out) {
  out.number = r_.readVarU16();
  // One pair of widths serves both points, so it has to suit the larger coordinates of the two.
  const uint32_t wXY = b(kWidthBits);
  const uint32_t wZ = b(kWidthBits);
  point3(wXY, wZ, out.a);
  point3(wXY, wZ, out.b);
}

// The output is written only on success; on failure it keeps what the caller had there.
int32_t LndsRecordDecoder::u32At(uint32_t index, uint32_t& out) const {
  if (index >= root_->u32DictCount || root_->u32Dict == nullptr) return kLndsDecodeInvalid;
  out = root_->u32Dict[index];
  return kLndsDecodeOk;
}

int32_t LndsRecordDecoder::u8At(uint32_t index, uint8_t& out) const {
  if (index >= root_->u8DictCount || root_->u8Dict == nullptr) return kLndsDecodeInvalid;
  out = root_->u8Dict[index];
  return kLndsDecodeOk;
}

// A failed first look-up does not stop the second, so u8 may be filled although the status is an
// error.
int32_t LndsRecordDecoder::u32u8At(uint32_t i, uint32_t j, uint32_t& u32, uint8_t& u8) const {
  const int32_t first = u32At(i, u32);
  const int32_t second = u8At(j, u8);
  return first != kLndsDecodeOk ? first : second;
}

// Depends on the id table of section 1; while its count is 0, every index is rejected.
int32_t LndsRecordDecoder::idAAt(uint32_t index, uint64_t& out) const {
  const LndsTileSection1Base& base = root_->section1.base;
  if (index >= base.idACount || base.idA == nullptr) return kLndsDecodeInvalid;
  out = base.idA[index];
  return kLndsDecodeOk;
}

int32_t LndsRecordDecoder::idBAt(uint32_t index, uint64_t& out) const {
  const LndsTileSection1Base& base = root_->section1.base;
  if (index >= base.idBCount || base.idB == nullptr) return kLndsDecodeInvalid;
  out = base.idB[index];
  return kLndsDecodeOk;
}

int32_t LndsRecordDecoder::dictPair(uint32_t& u32, uint8_t& u8) {
  // Both indices are read before either look-up, so the reader stands behind the pair even when an
  // index is out of range.
  const uint32_t i = r_.readVarU16();
  const uint32_t j = r_.readVarU16();
  return u32u8At(i, j, u32, u8);
}

}  // namespace lnds
}  // namespace veld
