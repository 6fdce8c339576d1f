// Value payloads of the lane tile blob feature lists: the inline values and
// the payload record of every value code.
#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_tile_blob_codes.h"
#include "map_data/lnds_blob/lnds_tile_decoder.h"

namespace veld {
namespace lnds {

namespace {

// Decodes the payload that follows a feature's value code, reading one bit stream strictly
// forward. value picks the layout by code: small values go straight into u8, u32 or u64 of the
// result, larger ones into a record that out.record points to. The nested methods below it fill
// the parts of the bigger records, with list running a reader over repeated items. All of them
// share the reader r_ and its position, so one field read out of order or with a wrong width
// shifts everything after it.
constexpr uint32_t kLaneKindBits = 3;
// This flag and the next sit directly above the 3-bit lane kind, so kind and flags share one byte.
// A lane of kind 2 with an inline shape gives 2 | 0x08 | 0x10 = 0x1A.
constexpr uint8_t kLaneHasExtra = 0x08;
constexpr uint8_t kLaneIsShape = 0x10;
constexpr uint32_t kBoundaryKindBits = 3;
constexpr uint8_t kBoundaryKindParts = 1;
constexpr uint8_t kBoundaryKindId = 4;
// Seven bits limit a boundary to 127 parts.
constexpr uint32_t kBoundaryPartCountBits = 7;
constexpr uint32_t kMarkingV11Bits = 11;
constexpr uint32_t kMarkingV4Bits = 4;
// Equals the width of the 11-bit field below it, so the 4-bit field lands in bits 11 to 14 of the
// marking word without overlap.
constexpr uint32_t kMarkingV4aShift = 11;
constexpr uint32_t kKeyedRefSetKindBits = 2;
constexpr uint32_t kSpanB4Bits = 4;
constexpr uint32_t kSpanB5Bits = 5;
constexpr uint32_t kSpanB5Shift = 4;
// Follows from the two fields below: 4 + 5 bits put the single top bit at position 9.
constexpr uint32_t kSpanB1Shift = 9;
constexpr uint32_t kValue14Bits = 14;
constexpr uint32_t kValue3Bits = 3;
constexpr uint32_t kValue6Bits = 6;

// Road attribute word fields: widths, in stream order.
constexpr uint32_t kRoadAttributeWidths[6] = {4, 5, 2, 3, 3, 3};

// Packs three consecutive fields into ten bits, the first one lowest. Fields 3, 2 and 1 give 3 |
// (2 << 4) | (1 << 9) = 547. The separate locals fix the read order, which C++ would leave open if
// the reads were operands of one expression.
uint16_t spanWord(LndsRecordDecoder& d) {
  const uint32_t b4 = d.b(kSpanB4Bits);
  const uint32_t b5 = d.b(kSpanB5Bits);
  const uint32_t b1 = d.b(1);
  return static_cast<uint16_t>(b4 | (b5 << kSpanB5Shift) | (b1 << kSpanB1Shift));
}

// Reads n single bits and makes the first one bit 0, so the sequence 1, 1, 0 gives 3. n must not
// exceed 32, because a larger shift of a 32-bit value is undefined.
uint32_t bitsLowFirst(LndsRecordDecoder& d, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= d.b(1) << i;
  return v;
}

}  // namespace

int32_t LndsTileDecoder::value(uint16_t code, LndsFeatureValue& out) {
  out.code = code;
  switch (code) {
    case kCodeSignalStart95:
    case kCodeSignalStart245:
    case kCodeSignalStart32310:
    case kCodeSignalStart32319:
    case kCodeSignalStart32324:
    case kCodeSignalStart32325:
    case kCodeSignalStart32326:
    case kCodeSignalStart32338:
      // These codes carry no payload bits: the presence of the code is itself the value, so u8 is
      // set to 1 without touching the stream.
      out.u8 = 1;
      return kLndsDecodeOk;
    case kCodeLinkFlag:
    case kCodeRangeByte:
    case kCodeSignalValue8:
      out.u8 = static_cast<uint8_t>(b(1));
      return kLndsDecodeOk;
    case kCodeSignalByte4:
    case kCodeAttributeByte2:
    case kCodeAttributeByte1:
      out.u8 = static_cast<uint8_t>(b(4));
      return kLndsDecodeOk;
    case kCodeSignalByte8:
    case kCodeAttributeByte3:
    case kCodeAttributeByte4:
      out.u8 = static_cast<uint8_t>(b(kBitsPerByte));
      return kLndsDecodeOk;
    case kCodeGroupValue64:
    case kCodeSignalItemKey:
      out.u64 = r_.readVarU64();
      return kLndsDecodeOk;
    case kCodeSectionValueIndex:
      // The one inline case that fills two fields: u64 comes first in the stream, then u32.
      out.u64 = r_.readVarU64();
      out.u32 = r_.readVarU32();
      return kLndsDecodeOk;
    case kCodeValueBytes4: {
      LndsValueBytes4* v = nullptr;
      LNDS_TRY(record(&v));
      for (uint8_t& byte : v->bytes) byte = static_cast<uint8_t>(b(kBitsPerByte));
      v->last = static_cast<uint8_t>(b(1));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeValueSpan1: {
      LndsValueSpan1* v = nullptr;
      LNDS_TRY(record(&v));
      v->a = static_cast<uint16_t>(b(16));
      // spanWord takes the decoder itself, so its reads continue at the same stream position,
      // right after the 16 bits of a.
      v->word = spanWord(*this);
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeValueSpan2: {
      LndsValueSpan2* v = nullptr;
      LNDS_TRY(record(&v));
      v->a = static_cast<uint16_t>(b(16));
      // Each 16-bit value is followed at once by its own span word; the two pairs are interleaved,
      // not grouped by field.
      v->wordA = spanWord(*this);
      v->c = static_cast<uint16_t>(b(16));
      v->wordC = spanWord(*this);
      v->last = static_cast<uint8_t>(b(1));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeBits8:
    case kCodeSlotBits8: {
      LndsBits8* v = nullptr;
      LNDS_TRY(record(&v));
      // Packs the eight bits into one byte, unlike the slot array codes further down, which spend
      // a whole byte on each bit.
      v->bits = static_cast<uint8_t>(bitsLowFirst(*this, 8));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeSlotBits7: {
      LndsBits7* v = nullptr;
      LNDS_TRY(record(&v));
      v->bits = static_cast<uint8_t>(bitsLowFirst(*this, 7));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeBits13: {
      LndsBits13* v = nullptr;
      LNDS_TRY(record(&v));
      v->bits = static_cast<uint16_t>(bitsLowFirst(*this, 13));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeBits32: {
      LndsBits32* v = nullptr;
      LNDS_TRY(record(&v));
      v->bits = bitsLowFirst(*this, 32);
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeSlotArrayA:
    case kCodeSlotArrayB: {
      LndsBitArray8* v = nullptr;
      LNDS_TRY(record(&v));
      for (uint8_t& bit : v->bits) bit = static_cast<uint8_t>(b(1));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeValue14x2: {
      LndsValue14x2* v = nullptr;
      LNDS_TRY(record(&v));
      // The low half needs its own statement: as operands of one | expression, the two reads could
      // run in either order and swap the halves. Halves 1 and 1 give 1 | (1 << 14) = 16385.
      const uint32_t low = b(kValue14Bits);
      v->word = low | (b(kValue14Bits) << kValue14Bits);
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeValue3And1: {
      LndsValue3And1* v = nullptr;
      LNDS_TRY(record(&v));
      // Three low bits and then one bit above them, so 5 followed by 1 gives 5 | 8 = 13.
      const uint32_t low = b(kValue3Bits);
      v->value = static_cast<uint8_t>(low | (b(1) << kValue3Bits));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeValue6And1: {
      LndsValue6And1* v = nullptr;
      LNDS_TRY(record(&v));
      // Same scheme with six low bits: the last bit adds 64, which makes 127 the highest value.
      const uint32_t low = b(kValue6Bits);
      v->value = static_cast<uint8_t>(low | (b(1) << kValue6Bits));
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeLaneSectionForward:
    case kCodeLaneSectionBackward: {
      LndsLaneSection* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      return laneSection(*v);
    }
    case kCodeMarkingArrow: {
      LndsMarkingArrow* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->id = r_.readVarU64();
      v->kind = static_cast<uint8_t>(b(kBitsPerByte));
      v->subKind = r_.readVarU16();
      LNDS_TRY(polyline(v->line));
      // Ends the record with a pair of values that dictPair fills in; its status becomes the
      // result of the whole case.
      return dictPair(v->u32Value, v->u8Value);
    }
    case kCodeMarkingText: {
      LndsMarkingText* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->id = r_.readVarU64();
      // The text sits between the id and the kind, so the kind can only be reached once the string
      // has been read.
      LNDS_TRY(string(&v->text));
      v->kind = r_.readVarU16();
      LNDS_TRY(polyline(v->line));
      return dictPair(v->u32Value, v->u8Value);
    }
    case kCodeReferenceLine: {
      LndsPolyline* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      return polyline(*v);
    }
    case kCodeRoadAttributeWord: {
      LndsRoadAttributeWord* v = nullptr;
      LNDS_TRY(record(&v));
      uint32_t shift = 0;
      // Places each field right above the previous one: the widths 4, 5, 2, 3, 3, 3 give the
      // shifts 0, 4, 9, 11, 14, 17 and a 20-bit word. The |= builds on what the record already
      // holds, so word has to be zero at the start.
      for (uint32_t width : kRoadAttributeWidths) {
        v->word |= b(width) << shift;
        shift += width;
      }
      v->value = r_.readVarU32();
      out.record = v;
      return kLndsDecodeOk;
    }
    case kCodeKeyedRefSet: {
      LndsKeyedRefSet* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->id = r_.readVarU64();
      v->kind = static_cast<uint8_t>(b(kKeyedRefSetKindBits));
      v->n = r_.readVarU16();
      // An empty set is rejected as invalid, whereas the counted lists in the cases after this one
      // pass a zero count on to list.
      if (v->n == 0) return kLndsDecodeInvalid;
      // The array is allocated here and then filled by keyedRefs as a block, instead of going
      // through list with a reader for each item.
      LNDS_TRY(AllocList(arena_, v->n, &v->refs));
      return keyedRefs(v->n, v->refs);
    }
    case kCodePairLists: {
      LndsPairLists* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      // Reader shared by both lists. A reader returns a status to list, and one that has nothing
      // to check returns 0.
      const auto readId = [this](uint64_t& id) {
        id = r_.readVarU64();
        return 0;
      };
      v->id = r_.readVarU64();
      v->n1 = static_cast<uint8_t>(b(kBitsPerByte));
      LNDS_TRY(list(v->n1, &v->first, readId));
      // The second count stands after the items of the first list, so it can't be read ahead.
      // sectionEnds differs: there both counts come first.
      v->n2 = static_cast<uint8_t>(b(kBitsPerByte));
      return list(v->n2, &v->second, readId);
    }
    case kCodeNumberedStrings: {
      LndsNumberedStrings* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->number = static_cast<uint16_t>(b(16));
      v->n = r_.readVarU16();
      return numberedStrings(v->n, &v->strings);
    }
    case kCodeRangeList: {
      LndsRangeList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      return rangeList(*v);
    }
    case kCodeIdSelectorList: {
      LndsIdSelectorList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      // Takes a fixed 64 bits, while the ids of the marking, pair list and keyed set records are
      // variable-length. The two forms are not interchangeable.
      v->id = r_.readBits64(kBitReaderMaxWidth64);
      v->n = static_cast<uint8_t>(b(kBitsPerByte));
      return list(v->n, &v->items, [this](LndsIdSelector& s) {
        idSelector(s);
        return 0;
      });
    }
    case kCodePointGroup:
    // Both codes share one layout, so bits under the second code are consumed in the same way.
    case kCodePointGroupUnused: {
      LndsPointGroup* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->id1 = r_.readBits64(kBitReaderMaxWidth64);
      v->id2 = r_.readBits64(kBitReaderMaxWidth64);
      v->n = static_cast<uint8_t>(b(kBitsPerByte));
      LNDS_TRY(list(v->n, &v->items, [this](LndsPointItem& item) { return pointItem(item); }));
      // The stream holds an index, which u32At resolves into u32Value; a failed lookup fails the
      // whole group even though its items have been read.
      return u32At(r_.readVarU16(), v->u32Value);
    }
    case kCodeLaneIdList: {
      LndsU64List* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      return u64List(*v);
    }
    case kCodeGroupFeature: {
      LndsGroupFeature* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      return groupFeature(*v);
    }
    case kCodeByteAndId: {
      LndsByteAndId* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->value = static_cast<uint8_t>(b(kBitsPerByte));
      v->id = r_.readVarU64();
      return kLndsDecodeOk;
    }
    case kCodeConnectorList: {
      LndsConnectorList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->count = r_.readVarU16();
      // Two levels of lists: every connector brings its own reference and shape count, and its
      // shapes are read in full before the next connector starts.
      return list(v->count, &v->items, [this](LndsConnector& c) {
        flaggedRef(c.ref);
        c.n = r_.readVarU16();
        return list(c.n, &c.shapes, [this](LndsShapeLists& s) { return shapeLists(s); });
      });
    }
    case kCodeRefRangeList: {
      LndsRefRangeList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->count = r_.readVarU16();
      return list(v->count, &v->items, [this](LndsRefRange& item) {
        flaggedRef(item.ref);
        fractionRange(item.range);
        return 0;
      });
    }
    case kCodePointMarkList: {
      LndsPointMarkList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->count = r_.readVarU16();
      // Same leading fields as an item of the reference range list, plus one byte at the end.
      return list(v->count, &v->items, [this](LndsPointMark& item) {
        flaggedRef(item.ref);
        fractionRange(item.range);
        item.value = static_cast<uint8_t>(b(kBitsPerByte));
        return 0;
      });
    }
    case kCodeRangeListWithBits: {
      LndsRangeListWithBits* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      // The four bits read first stay in the low half of flags, and the presence bits found later
      // fill 0x10 to 0x80. Leading bits 0101 with bits8 and arrayA present give 0x05 | 0x10 | 0x40
      // = 0x55.
      uint32_t flags = b(4);
      LNDS_TRY(record(&v->ranges));
      LNDS_TRY(rangeList(*v->ranges));
      // Each presence bit stands directly before its optional part, so the next one can only be
      // found after that part has been consumed. A part that is absent gets no record.
      if (b(1) != 0) {
        flags |= 0x10;
        LNDS_TRY(record(&v->bits8));
        v->bits8->bits = static_cast<uint8_t>(bitsLowFirst(*this, 8));
      }
      if (b(1) != 0) {
        flags |= 0x20;
        LNDS_TRY(record(&v->bits7));
        v->bits7->bits = static_cast<uint8_t>(bitsLowFirst(*this, 7));
      }
      if (b(1) != 0) {
        flags |= 0x40;
        LNDS_TRY(record(&v->arrayA));
        for (uint8_t& bit : v->arrayA->bits) bit = static_cast<uint8_t>(b(1));
      }
      if (b(1) != 0) {
        flags |= 0x80;
        LNDS_TRY(record(&v->arrayB));
        for (uint8_t& bit : v->arrayB->bits) bit = static_cast<uint8_t>(b(1));
      }
      v->flags = static_cast<uint8_t>(flags);
      v->tail = static_cast<uint8_t>(b(4));
      return kLndsDecodeOk;
    }
    case kCodeKeyedLists: {
      LndsKeyedLists* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      // The head of the record has the same shape as the list items, a variable-length id and
      // eight bits of value, but is read into the record's own fields.
      const auto readPair = [this](LndsKeyedValue& kv) {
        kv.id = r_.readVarU64();
        kv.value = b(kBitsPerByte);
        return 0;
      };
      v->id = r_.readVarU64();
      v->value = b(kBitsPerByte);
      v->n1 = static_cast<uint8_t>(b(kBitsPerByte));
      LNDS_TRY(list(v->n1, &v->first, readPair));
      v->n2 = static_cast<uint8_t>(b(kBitsPerByte));
      return list(v->n2, &v->second, readPair);
    }
    case kCodeGroupTag: {
      LndsGroupTag* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->value = b(kBitReaderMaxWidth);
      v->byte = static_cast<uint8_t>(b(kBitsPerByte));
      return rangeList(v->ranges);
    }
    case kCodeStopList: {
      LndsStopList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->count = r_.readVarU16();
      return list(v->count, &v->items, [this](LndsStop& s) { return stop(s); });
    }
    case kCodeGroupObjectList: {
      LndsGroupObjectList* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->count = r_.readVarU16();
      return list(v->count, &v->items, [this](LndsGroupObject& o) {
        // The extra part precedes the object reference in the stream. Here it is embedded in the
        // item, whereas stop allocates it as a separate record only when it is present.
        LNDS_TRY(stopExtra(o.extra));
        objectRef(o.ref);
        return 0;
      });
    }
    case kCodeSimpleSectionForward:
    case kCodeSimpleSectionBackward: {
      LndsSimpleSection* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      return simpleSection(*v);
    }
    case kCodeStopIndex: {
      LndsIdNumberValue* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      // A fixed 64-bit key followed by a variable-length subKey also opens the group detail, stop
      // point and stop extra layouts.
      v->key = r_.readBits64(kBitReaderMaxWidth64);
      v->subKey = r_.readVarU16();
      v->value = b(kBitReaderMaxWidth);
      return kLndsDecodeOk;
    }
    case kCodeGroupDetail: {
      LndsGroupDetail* v = nullptr;
      LNDS_TRY(record(&v));
      out.record = v;
      v->key = r_.readBits64(kBitReaderMaxWidth64);
      v->subKey = r_.readVarU16();
      v->v1 = static_cast<uint16_t>(b(16));
      v->id2 = r_.readBits64(kBitReaderMaxWidth64);
      // The name is stored in place as a string, while a stop point holds only a nameIndex.
      LNDS_TRY(string(&v->name));
      v->a = b(kBitReaderMaxWidth);
      v->b = b(kBitReaderMaxWidth);
      v->c = b(kBitReaderMaxWidth);
      return kLndsDecodeOk;
    }
    default:
      // A code without a payload consumes no bits.
      return kLndsDecodeOk;
  }
}

// Reads both counts before either list, so the first list starts after n2. Used by laneSection on
// an embedded member and by simpleSection on an optional record.
int32_t LndsTileDecoder::sectionEnds(LndsSectionEnds& out) {
  out.n1 = r_.readVarU16();
  out.n2 = r_.readVarU16();
  const auto readRef = [this](LndsFlaggedObjectRef& ref) {
    flaggedRef(ref);
    return 0;
  };
  LNDS_TRY(list(out.n1, &out.first, readRef));
  return list(out.n2, &out.second, readRef);
}

// Reads the id, optional ends, lanes with optional boundaries, and a closing dictionary pair.
// flags records which optional parts were there: 0x1 for ends, 0x2 for boundaries.
int32_t LndsTileDecoder::laneSection(LndsLaneSection& out) {
  out.id = r_.readVarU64();
  uint8_t flags = 0;
  if (b(1) != 0) {
    flags |= 0x1;
    LNDS_TRY(sectionEnds(out.ends));
  }
  out.n = r_.readVarU16();
  // With no lanes, the boundary presence bit is not in the stream either; reading it anyway would
  // shift the closing pair by one bit.
  if (out.n > 0) {
    LNDS_TRY(list(out.n, &out.lanes, [this](LndsLane& l) { return lane(l); }));
    if (b(1) != 0) {
      flags |= 0x2;
      // The boundary count isn't stored but follows from the lanes, two for each: n = 3 means six
      // entries. Code that walks boundaries has to use 2 * n as well.
      LNDS_TRY(list(uint64_t{out.n} * 2, &out.boundaries, [this](LndsLaneBoundary& bd) { return laneBoundary(bd); }));
    }
  }
  out.flags = flags;
  return dictPair(out.u32Value, out.u8Value);
}

// Reads one lane of a section. The 3-bit kind becomes the base of flags, to which the extra bits
// are added before it is stored.
int32_t LndsTileDecoder::lane(LndsLane& out) {
  uint32_t flags = b(kLaneKindBits);
  LNDS_TRY(shapeLists(out.shape));
  out.m = static_cast<uint8_t>(b(kBitsPerByte));
  // A lane needs at least one range, so a zero count ends the decoding as invalid.
  if (out.m == 0) return kLndsDecodeInvalid;
  LNDS_TRY(list(out.m, &out.ranges, [this](LndsLaneRange& range) {
    // The range key is an index in the stream, replaced here by the id that idAAt finds. A failed
    // lookup stops this reader before its spec is read.
    LNDS_TRY(idAAt(r_.readVarU16(), range.key));
    rangeSpec(range.spec);
    return 0;
  }));
  if (b(1) != 0) {
    flags |= kLaneHasExtra;
    // The second bit exists only if the first was set. It chooses between a line stored in place,
    // in its own record, and a 32-bit extraId; kLaneIsShape tells users of the lane which of the
    // two was filled.
    if (b(1) != 0) {
      flags |= kLaneIsShape;
      LNDS_TRY(record(&out.line));
      LNDS_TRY(lineGeometry(*out.line));
    } else {
      out.extraId = r_.readVarU32();
    }
  }
  out.flags = static_cast<uint8_t>(flags);
  out.value = r_.readVarU32();
  return kLndsDecodeOk;
}

// The kind decides what follows: 4 brings an id, 1 a counted list of parts, and other values
// nothing at all. Zero parts are accepted here, unlike zero markings inside a part.
int32_t LndsTileDecoder::laneBoundary(LndsLaneBoundary& out) {
  out.kind = static_cast<uint8_t>(b(kBoundaryKindBits));
  if (out.kind == kBoundaryKindId) {
    out.id = r_.readVarU32();
  } else if (out.kind == kBoundaryKindParts) {
    out.m = static_cast<uint8_t>(b(kBoundaryPartCountBits));
    return list(out.m, &out.parts, [this](LndsBoundaryPart& part) { return boundaryPart(part); });
  }
  return kLndsDecodeOk;
}

// Reads the markings of one part and then an optional line. The possible flags are 0 for no line,
// 1 or 5 for an index, and 3 for a line stored in place.
int32_t LndsTileDecoder::boundaryPart(LndsBoundaryPart& out) {
  out.n = static_cast<uint8_t>(b(kBitsPerByte));
  if (out.n == 0) return kLndsDecodeInvalid;
  LNDS_TRY(list(out.n, &out.markings, [this](LndsBoundaryMarking& m) { return boundaryMarking(m); }));
  uint8_t flags = 0;
  if (b(1) != 0) {
    flags |= 0x1;
    if (b(1) != 0) {
      flags |= 0x2;
      // flags has to be stored before this early return, since the assignment at the end is
      // skipped. An inline line has neither the 0x4 bit nor an index in the stream.
      out.flags = flags;
      LNDS_TRY(record(&out.line));
      return lineGeometry(*out.line);
    }
    if (b(1) != 0) flags |= 0x4;
    out.index = r_.readVarU32();
  }
  out.flags = flags;
  return kLndsDecodeOk;
}

// Reads one marking: an id looked up by index, six flag bits with their optional fields, then the
// fixed fields and a list of looked-up bytes.
int32_t LndsTileDecoder::boundaryMarking(LndsBoundaryMarking& out) {
  LNDS_TRY(idBAt(r_.readVarU16(), out.id));
  // The first two bits are plain flags with no field behind them. Separate statements keep their
  // order in the stream.
  uint32_t flags = b(1);
  flags |= b(1) << 1;
  uint32_t word = 0;
  if (b(1) != 0) {
    flags |= 0x4;
    word = b(kMarkingV11Bits);
  }
  if (b(1) != 0) {
    flags |= 0x8;
    // Joins the 11-bit and 4-bit fields in one word: 5 and 3 give 5 | (3 << 11) = 6149. An absent
    // field leaves zeros, so only flags 0x4 and 0x8 tell absent from a stored zero.
    word |= b(kMarkingV4Bits) << kMarkingV4aShift;
  }
  if (b(1) != 0) {
    flags |= 0x10;
    out.v4b = static_cast<uint8_t>(b(kMarkingV4Bits));
  }
  if (b(1) != 0) {
    flags |= 0x20;
    out.n16 = r_.readVarU16();
  }
  out.flags = static_cast<uint8_t>(flags);
  out.word = static_cast<uint16_t>(word);
  rangeSpec(out.spec);
  out.a = b(kBitReaderMaxWidth);
  out.b = b(kBitReaderMaxWidth);
  LNDS_TRY(u32At(r_.readVarU16(), out.u32Value));
  out.m = static_cast<uint8_t>(b(kBitsPerByte));
  // At least one looked-up byte is required; zero is invalid, as with the ranges of a lane.
  if (out.m == 0) return kLndsDecodeInvalid;
  LNDS_TRY(list(out.m, &out.u8Values, [this](uint8_t& v) { return u8At(r_.readVarU16(), v); }));
  out.tail = r_.readVarU32();
  return kLndsDecodeOk;
}

// Shared by the range list, the range list with bits and the group tag. The id is in the stream
// only when hasId is 1; the count always follows.
int32_t LndsTileDecoder::rangeList(LndsRangeList& out) {
  out.hasId = static_cast<uint8_t>(b(1));
  if (out.hasId != 0) out.id = r_.readVarU64();
  out.n = r_.readVarU16();
  return list(out.n, &out.specs, [this](LndsRangeSpec& spec) {
    rangeSpec(spec);
    return 0;
  });
}

// Reads one item of a point group, with two points of separate precision.
int32_t LndsTileDecoder::pointItem(LndsPointItem& out) {
  LNDS_TRY(u8At(r_.readVarU16(), out.kind));
  out.subKind = static_cast<uint8_t>(b(kBitsPerByte));
  out.value = r_.readVarU32();
  out.n = r_.readVarU16();
  LNDS_TRY(numberedStrings(out.n, &out.labels));
  triple16(out.t1);
  triple16(out.t2);
  // Both widths must be known before the coordinates can be read, and each point has its own pair.
  // They stay in the item next to the point they were used for.
  out.wA = static_cast<uint8_t>(b(kWidthBits));
  out.wB = static_cast<uint8_t>(b(kWidthBits));
  point3(out.wA, out.wB, out.p1);
  out.wC = static_cast<uint8_t>(b(kWidthBits));
  out.wD = static_cast<uint8_t>(b(kWidthBits));
  point3(out.wC, out.wD, out.p2);
  out.tail = static_cast<uint16_t>(b(16));
  return kLndsDecodeOk;
}

// Reads one point of a group feature with an outline and two lists of 16-bit values, each count
// standing directly before its list.
int32_t LndsTileDecoder::featurePoint(LndsFeaturePoint& out) {
  const auto read16 = [this](uint16_t& v) {
    v = static_cast<uint16_t>(b(16));
    return 0;
  };
  out.kind = static_cast<uint8_t>(b(kBitsPerByte));
  out.subKind = static_cast<uint8_t>(b(kBitsPerByte));
  out.wA = static_cast<uint8_t>(b(kWidthBits));
  out.wB = static_cast<uint8_t>(b(kWidthBits));
  point3(out.wA, out.wB, out.position);
  out.a = r_.readVarU16();
  out.b = r_.readVarU16();
  out.n = r_.readVarU32();
  LNDS_TRY(list(out.n, &out.outline, [this](LndsPoint3& p) {
    // Outline points have no widths in the stream; all use the fixed pair 15, 15, unlike position
    // above.
    point3(15, 15, p);
    return 0;
  }));
  out.m = r_.readVarU32();
  LNDS_TRY(list(out.m, &out.mValues, read16));
  out.k = r_.readVarU32();
  LNDS_TRY(list(out.k, &out.kValues, read16));
  return u8At(r_.readVarU16(), out.u8Value);
}

// Unlike the points, parts and anchors around it, the outline has no count: groupFeature reads
// exactly one.
int32_t LndsTileDecoder::featureOutline(LndsFeatureOutline& out) {
  const auto read16 = [this](uint16_t& v) {
    v = static_cast<uint16_t>(b(16));
    return 0;
  };
  out.kind = static_cast<uint8_t>(b(kBitsPerByte));
  LNDS_TRY(polyline(out.line));
  out.n = r_.readVarU32();
  LNDS_TRY(list(out.n, &out.nValues, read16));
  out.m = r_.readVarU32();
  LNDS_TRY(list(out.m, &out.mValues, read16));
  out.number = r_.readVarU16();
  return u8At(r_.readVarU16(), out.u8Value);
}

int32_t LndsTileDecoder::featurePart(LndsFeaturePart& out) {
  out.kind = static_cast<uint8_t>(b(kBitsPerByte));
  LNDS_TRY(polyline(out.line));
  out.value = static_cast<uint16_t>(b(16));
  return u8At(r_.readVarU16(), out.u8Value);
}

int32_t LndsTileDecoder::featureAnchor(LndsFeatureAnchor& out) {
  out.wA = static_cast<uint8_t>(b(kWidthBits));
  out.wB = static_cast<uint8_t>(b(kWidthBits));
  point3(out.wA, out.wB, out.point);
  out.number = r_.readVarU16();
  return u8At(r_.readVarU16(), out.u8Value);
}

// Reads the counted points, the single outline, the counted parts and two anchor lists, in that
// order, each count right before its own list. Counts are one byte, so a list holds at most 255
// items.
int32_t LndsTileDecoder::groupFeature(LndsGroupFeature& out) {
  out.id = r_.readBits64(kBitReaderMaxWidth64);
  out.n1 = static_cast<uint8_t>(b(kBitsPerByte));
  LNDS_TRY(list(out.n1, &out.points, [this](LndsFeaturePoint& p) { return featurePoint(p); }));
  LNDS_TRY(featureOutline(out.outline));
  out.n2 = static_cast<uint8_t>(b(kBitsPerByte));
  LNDS_TRY(list(out.n2, &out.parts, [this](LndsFeaturePart& p) { return featurePart(p); }));
  const auto anchor = [this](LndsFeatureAnchor& a) { return featureAnchor(a); };
  out.n3 = static_cast<uint8_t>(b(kBitsPerByte));
  LNDS_TRY(list(out.n3, &out.firstAnchors, anchor));
  out.n4 = static_cast<uint8_t>(b(kBitsPerByte));
  LNDS_TRY(list(out.n4, &out.secondAnchors, anchor));
  LNDS_TRY(u32At(r_.readVarU16(), out.u32Value));
  out.hasRef = static_cast<uint8_t>(b(1));
  if (out.hasRef != 0) keyedRef(out.ref);
  return kLndsDecodeOk;
}

// Serves both an optional record of a stop and an embedded member of a group object. In the
// entries, b is in the stream only when has is 1, while c always follows.
int32_t LndsTileDecoder::stopExtra(LndsStopExtra& out) {
  out.key = r_.readBits64(kBitReaderMaxWidth64);
  out.subKey = r_.readVarU16();
  out.n = r_.readVarU16();
  LNDS_TRY(list(out.n, &out.entries, [this](LndsStopExtraEntry& e) {
    e.a = static_cast<uint16_t>(b(16));
    e.has = static_cast<uint8_t>(b(1));
    if (e.has != 0) e.b = static_cast<uint16_t>(b(16));
    e.c = b(kBitReaderMaxWidth);
    return 0;
  }));
  out.hasRange = static_cast<uint8_t>(b(1));
  if (out.hasRange != 0) {
    // The range gets its own record only if it is present, so test hasRange before following the
    // pointer.
    LNDS_TRY(record(&out.range));
    fractionRange(*out.range);
  }
  return kLndsDecodeOk;
}

int32_t LndsTileDecoder::stop(LndsStop& out) {
  LndsStopPoint& p = out.point;
  p.key = r_.readBits64(kBitReaderMaxWidth64);
  p.subKey = r_.readVarU16();
  p.v1 = static_cast<uint16_t>(b(16));
  p.id2 = r_.readBits64(kBitReaderMaxWidth64);
  LNDS_TRY(dictPair(p.u32Value, p.u8Value));
  p.nameIndex = r_.readVarU16();
  // These widths are used for the point and then dropped, whereas a point item keeps them.
  const uint32_t wXY = b(kWidthBits);
  const uint32_t wZ = b(kWidthBits);
  point3(wXY, wZ, p.point);
  p.v2 = static_cast<uint16_t>(b(16));
  p.v3 = static_cast<uint16_t>(b(16));
  out.hasExtra = static_cast<uint8_t>(b(1));
  if (out.hasExtra != 0) {
    LNDS_TRY(record(&out.extra));
    return stopExtra(*out.extra);
  }
  return kLndsDecodeOk;
}

// Like laneSection, it opens with an id and optional ends, but keeps ends and extent in separate
// records, allocated only when flags 0x1 or 0x2 is set. The width byte follows in every case.
int32_t LndsTileDecoder::simpleSection(LndsSimpleSection& out) {
  out.id = r_.readVarU64();
  uint8_t flags = 0;
  if (b(1) != 0) {
    flags |= 0x1;
    LNDS_TRY(record(&out.ends));
    LNDS_TRY(sectionEnds(*out.ends));
  }
  if (b(1) != 0) {
    flags |= 0x2;
    LNDS_TRY(record(&out.extent));
    out.extent->a = r_.readVarU16();
    out.extent->b = r_.readVarU16();
  }
  out.flags = flags;
  out.width = static_cast<uint8_t>(b(kBitsPerByte));
  return kLndsDecodeOk;
}

}  // namespace lnds
}  // namespace veld
