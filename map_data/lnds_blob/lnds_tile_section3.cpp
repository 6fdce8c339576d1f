// The fourteen record lists of section 3 of a lane tile blob.
#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_tile_decoder.h"

namespace veld {
namespace lnds {

namespace {

// Decodes one of the record lists of section 3 per call, chosen by a bit number, into the matching
// member of LndsTileSection3. Most cases read a count, store it beside the items and let list run
// a lambda for each item. The lambdas read from the decoder's shared stream, so the order of their
// statements is the order of the data, and nested lists must be consumed in full before the next
// field. Items that hold dictionary indexes get the looked-up values instead.
constexpr uint32_t kVariantKindBits = 4;
constexpr uint8_t kVariantValues = 0;
constexpr uint8_t kVariantByte = 1;
constexpr uint8_t kVariantGroup = 2;
constexpr uint32_t kNamedKindBits = 4;
constexpr uint8_t kNamedLocalRefs = 0;
constexpr uint8_t kNamedIds = 1;
// Fixed widths for shared object points, whose items carry none in the stream.
constexpr uint32_t kSharedXY = 15;
constexpr uint32_t kSharedZ = 15;

// The values are the bit numbers that section3List switches on, counted up from 0: kU32List is 5
// and kLinkedAreas is 13. A new name in the middle would renumber all those after it.
enum Section3Bit : uint32_t {
  kRoadAreas = 0,
  kCurbLines,
  kRenderPoints,
  kSharedObjects,
  kRangeValues,
  kU32List,
  kSegmentSets,
  kLinearObjects,
  kObjectIdEntries,
  kNamedObjects,
  kSequences,
  kLanguages,
  kNameStyles,
  kLinkedAreas,
};

}  // namespace

// Fills only the member that belongs to bit. A number outside the enum reads nothing and still
// returns kLndsDecodeOk. LNDS_TRY inside a lambda leaves that lambda only, so a failure reaches
// the caller through the status of list.
int32_t LndsTileDecoder::section3List(uint32_t bit, LndsTileSection3& s) {
  const auto id64 = [this]() { return r_.readBits64(kBitReaderMaxWidth64); };
  const auto b8 = [this]() { return static_cast<uint8_t>(b(kBitsPerByte)); };
  switch (bit) {
    case kRoadAreas:
      s.roadAreas.count = r_.readVarU16();
      return list(s.roadAreas.count, &s.roadAreas.items, [&](LndsRoadArea& a) {
        a.id = id64();
        a.kind = b8();
        LNDS_TRY(dictPair(a.u32Value, a.u8Value));
        LNDS_TRY(polyline(a.line));
        LNDS_TRY(halfVec2List(a.vectors));
        return u16List(a.values);
      });
    case kCurbLines:
      s.curbLines.count = r_.readVarU16();
      return list(s.curbLines.count, &s.curbLines.items, [&](LndsCurbLine& c) {
        c.id = id64();
        c.kind = b8();
        c.n1 = b8();
        // Both dictionary lists of a curb line need at least one entry; a zero in either count
        // makes the data invalid.
        if (c.n1 == 0) return kLndsDecodeInvalid;
        // The stream holds one index for each entry, resolved at once, so u32Values holds values
        // and not indexes.
        LNDS_TRY(list(c.n1, &c.u32Values, [this](uint32_t& v) { return u32At(r_.readVarU16(), v); }));
        c.n2 = b8();
        if (c.n2 == 0) return kLndsDecodeInvalid;
        LNDS_TRY(list(c.n2, &c.u8Values, [this](uint8_t& v) { return u8At(r_.readVarU16(), v); }));
        LNDS_TRY(polyline(c.line));
        fractionRange(c.range);
        // The reference list, its count included, is in the stream only when this bit is set.
        c.hasRefs = static_cast<uint8_t>(b(1));
        if (c.hasRefs != 0) return keyedRefList(c.refs);
        return kLndsDecodeOk;
      });
    case kRenderPoints:
      s.renderPoints.count = r_.readVarU16();
      return list(s.renderPoints.count, &s.renderPoints.items, [&](LndsRenderPoint& p) {
        p.id = id64();
        LndsRenderPointVariant& v = p.variant;
        // The kind decides how many bits the variant takes: 0 is a byte and two numbers, 1 is a
        // byte alone, 2 is a group with its own items.
        v.kind = static_cast<uint8_t>(b(kVariantKindBits));
        if (v.kind == kVariantValues) {
          v.byteValue = b8();
          v.a = r_.readVarU16();
          v.b = r_.readVarU16();
        } else if (v.kind == kVariantByte) {
          v.byteValue = b8();
        } else if (v.kind == kVariantGroup) {
          LndsRenderPointGroup& g = v.group;
          g.kind = b8();
          g.number = r_.readVarU16();
          keyedRef(g.ref);
          g.n = b8();
          LNDS_TRY(list(g.n, &g.items, [&](LndsRenderPointItem& item) {
            item.id1 = id64();
            item.id2 = id64();
            item.b1 = b8();
            item.b2 = b8();
            const uint32_t wA = b(kWidthBits);
            const uint32_t wB = b(kWidthBits);
            // Keeps both widths in one word, the first in the low kWidthBits bits. They are read
            // into locals first because point3 needs them separately.
            item.word = static_cast<uint16_t>(wA | (wB << kWidthBits));
            point3(wA, wB, item.point);
            item.a = r_.readVarU16();
            item.b = r_.readVarU16();
            item.c = b8();
            return dictPair(item.u32Value, item.u8Value);
          }));
        } else {
          // An unknown kind has no known length, so the fields after it couldn't be located;
          // decoding stops here.
          return kLndsDecodeInvalid;
        }
        LNDS_TRY(dictPair(p.u32Value, p.u8Value));
        p.wA = static_cast<uint8_t>(b(kWidthBits));
        p.wB = static_cast<uint8_t>(b(kWidthBits));
        point3(p.wA, p.wB, p.point);
        p.number = r_.readVarU16();
        return kLndsDecodeOk;
      });
    case kSharedObjects:
      // This count takes one byte, so at most 255 objects, while most other lists here use a
      // variable-length count.
      s.sharedObjects.count = b8();
      return list(s.sharedObjects.count, &s.sharedObjects.items, [&](LndsSharedObject& o) {
        o.kind = b8();
        o.n = r_.readVarU32();
        LNDS_TRY(list(o.n, &o.points, [this](LndsPoint3& p) {
          point3(kSharedXY, kSharedZ, p);
          return 0;
        }));
        LNDS_TRY(halfVec2List(o.vectors));
        return u16List(o.values);
      });
    case kRangeValues:
      s.rangeValues.count = r_.readVarU16();
      return list(s.rangeValues.count, &s.rangeValues.items, [&](LndsRangeValue& v) {
        v.id = id64();
        // Bit 0x1 is kept as read and controls nothing in this reader; 0x2 records that a
        // reference follows the range.
        uint32_t flags = b(1);
        fractionRange(v.range);
        if (b(1) != 0) {
          flags |= 0x2;
          keyedRef(v.ref);
        }
        v.flags = static_cast<uint8_t>(flags);
        return 0;
      });
    case kU32List:
      return u32List(s.u32List);
    case kSegmentSets:
      s.segmentSets.count = r_.readVarU16();
      return list(s.segmentSets.count, &s.segmentSets.items, [&](LndsSegmentSet& set) {
        set.id1 = id64();
        set.id2 = id64();
        // The indexes of the set stand before its parts but are resolved after them. They are held
        // in i and j, apart from pi and pj, which belong to a single part.
        const uint32_t i = r_.readVarU16();
        const uint32_t j = r_.readVarU16();
        set.n = b8();
        LNDS_TRY(list(set.n, &set.parts, [&](LndsSetSegment& part) {
          part.id = id64();
          const uint32_t pi = r_.readVarU16();
          const uint32_t pj = r_.readVarU16();
          LNDS_TRY(polyline(part.line));
          return u32u8At(pi, pj, part.u32Value, part.u8Value);
        }));
        return u32u8At(i, j, set.u32Value, set.u8Value);
      });
    case kLinearObjects:
      s.linearObjects.count = r_.readVarU16();
      return list(s.linearObjects.count, &s.linearObjects.items, [&](LndsLinearObject& o) {
        o.id1 = id64();
        o.id2 = id64();
        o.v1 = b(kBitReaderMaxWidth);
        // The index pair lies between v1 and v2 in the stream; its lookup waits until the line has
        // been read.
        const uint32_t i = r_.readVarU16();
        const uint32_t j = r_.readVarU16();
        o.v2 = b(kBitReaderMaxWidth);
        o.v3 = b(kBitReaderMaxWidth);
        LNDS_TRY(polyline(o.line));
        return u32u8At(i, j, o.u32Value, o.u8Value);
      });
    case kObjectIdEntries:
      s.objectIdEntries.count = b8();
      return list(s.objectIdEntries.count, &s.objectIdEntries.items, [&](LndsObjectIdEntry& e) {
        e.kind = b8();
        // Here the outer count is one byte and the inner one variable-length, so an entry can hold
        // more ids than there can be entries.
        e.n = r_.readVarU16();
        return list(e.n, &e.ids, [&](uint64_t& id) {
          id = id64();
          return 0;
        });
      });
    case kNamedObjects:
      s.namedObjects.count = r_.readVarU16();
      return list(s.namedObjects.count, &s.namedObjects.items, [&](LndsNamedObject& o) {
        o.kind = static_cast<uint8_t>(b(kNamedKindBits));
        // Kind 1 brings full 64-bit ids and kind 0 local references. Both use idCount, so kind has
        // to be checked to know which array was filled. Other kinds have no such list and go
        // straight on to the strings, unlike a render point, where an unknown kind is an error.
        if (o.kind == kNamedIds) {
          o.idCount = r_.readVarU16();
          LNDS_TRY(list(o.idCount, &o.ids, [&](uint64_t& id) {
            id = id64();
            return 0;
          }));
        } else if (o.kind == kNamedLocalRefs) {
          o.idCount = r_.readVarU16();
          LNDS_TRY(list(o.idCount, &o.localRefs, [this](LndsLocalRef& ref) {
            ref = localRef();
            return 0;
          }));
        }
        o.n = r_.readVarU16();
        LNDS_TRY(numberedStrings(o.n, &o.strings));
        const uint32_t i = r_.readVarU16();
        const uint32_t j = r_.readVarU16();
        o.number = r_.readVarU16();
        return u32u8At(i, j, o.u32Value, o.u8Value);
      });
    case kSequences:
      s.sequences.count = r_.readVarU16();
      return list(s.sequences.count, &s.sequences.items, [&](LndsObjectSequence& q) {
        q.id = id64();
        q.m = b8();
        return list(q.m, &q.items, [&](LndsSequenceItem& item) {
          item.a = static_cast<uint16_t>(b(16));
          item.b = static_cast<uint16_t>(b(16));
          const uint32_t i = r_.readVarU16();
          const uint32_t j = r_.readVarU16();
          // The lookup status is held until objectRef has read the reference, so an item's fields
          // are all consumed even when the lookup fails.
          const int32_t looked = u32u8At(i, j, item.u32Value, item.u8Value);
          objectRef(item.ref);
          return looked;
        });
      });
    // One table instead of a plain list: a language string comes first, then the counted names,
    // each with two lists of variable-length numbers.
    case kLanguages: {
      LndsNameLanguageTable& t = s.languages;
      LNDS_TRY(string(&t.language));
      t.n = r_.readVarU16();
      const auto readU32v = [this](uint32_t& v) {
        v = r_.readVarU32();
        return 0;
      };
      return list(t.n, &t.names, [&](LndsNameLanguage& name) {
        LNDS_TRY(string(&name.text));
        name.index = r_.readVarU16();
        name.n1 = r_.readVarU32();
        LNDS_TRY(list(name.n1, &name.first, readU32v));
        name.n2 = r_.readVarU32();
        return list(name.n2, &name.second, readU32v);
      });
    }
    case kNameStyles:
      s.nameStyles.count = r_.readVarU16();
      return list(s.nameStyles.count, &s.nameStyles.items, [&](LndsNameStyleIndex& n) {
        n.index = r_.readVarU16();
        n.value = r_.readVarU32();
        return 0;
      });
    case kLinkedAreas:
      s.linkedAreas.count = r_.readVarU16();
      // Same layout as a road area except for the second id in front.
      return list(s.linkedAreas.count, &s.linkedAreas.items, [&](LndsLinkedArea& a) {
        a.id1 = id64();
        a.id2 = id64();
        a.kind = b8();
        LNDS_TRY(dictPair(a.u32Value, a.u8Value));
        LNDS_TRY(polyline(a.line));
        LNDS_TRY(halfVec2List(a.vectors));
        return u16List(a.values);
      });
    default:
      return kLndsDecodeOk;
  }
}

}  // namespace lnds
}  // namespace veld
