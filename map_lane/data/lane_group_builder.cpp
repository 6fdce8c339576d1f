// The lane group tables of one lane group record: one LaneGroup per
// section (detailed forward, detailed backward, simple forward, simple
// backward), with its lanes, boundaries, signals, stops and the other
// group lists. A simple section gets one default lane and two default
// boundaries. A reference that resolves to no id, a lane id list without
// one id per lane, a signal entry without ranges or an unusable boundary
// line fails the group, and with it the tile.
#include <string.h>

#include "map_lane/data/lane_build_context.h"

namespace lane {

namespace {

using namespace veld::lnds;  // NOLINT(google-build-using-namespace): the decoded records

// Both the kind of a lane and the kind of a boundary are the low three bits of their source byte.
constexpr uint8_t kLaneKindMask = 0x7;
constexpr uint8_t kSectionHasEnds = 0x1;
constexpr uint8_t kSectionHasBoundaries = 0x2;
constexpr uint8_t kSimpleHasEnds = 0x1;
// A part's line flags work together: 0 is no line, 0x3 the part's own line, 0x5 a shared line in
// stored order and 0x1 a shared line reversed.
constexpr uint8_t kPartHasLine = 0x1;
constexpr uint8_t kPartOwnLine = 0x2;
constexpr uint8_t kPartForward = 0x4;
constexpr uint8_t kMarkingFlagA = 0x1;
constexpr uint8_t kMarkingFlagB = 0x2;
constexpr uint8_t kMarkingHasCode11 = 0x4;
constexpr uint8_t kMarkingHasCode4 = 0x8;
constexpr uint8_t kMarkingHasCode4b = 0x10;
constexpr uint8_t kMarkingHasValue16 = 0x20;
// A marking's word holds code11 in bits 0-10 and code4 in bits 11-14. Each counts only when its
// own bit in the flags is set.
constexpr uint32_t kCode11Mask = 0x7FF;
constexpr uint32_t kCode4Shift = 11;
constexpr uint32_t kNibble = 0xF;
constexpr uint16_t kDefaultRangeKey = 1;
constexpr uint32_t kDefaultRangeKind = 1;
constexpr uint8_t kDefaultBoundaryKind = 1;
constexpr uint8_t kDefaultMarkingCode4 = 1;
constexpr uint8_t kDefaultMarkingCode = 2;
constexpr int64_t kDefaultMarkingId = 1;
constexpr size_t kSignalEntryLists = 4;
constexpr size_t kSignalLists = 7;

// Exactly one of detailed and simple is set. buildSection takes the simple path whenever detailed
// is null and then reads simple without a check. reverse is true for the two backward sections.
struct Section {
  int64_t id = 0;
  bool reverse = false;
  const LndsLaneSection* detailed = nullptr;
  const LndsSimpleSection* simple = nullptr;
};

// The table through which the references of a group find their tile. ctx.tile must point to the
// current blob before any group is built.
const LndsU32List& tileIds(const BuildContext& ctx) { return ctx.tile->section1.tileIds; }
// The height that is added to the z of boundary lines and stop positions.
int64_t groupHeight(const BuildContext& ctx) { return ctx.tile->section1.base.valueA; }

// Resolves a list of references, all or nothing: one bad entry returns false and leaves out
// unwritten. A count of 0 succeeds with an empty vector.
bool idList(BuildContext& ctx, const LndsFlaggedObjectRef* refs, uint16_t count,
            flatbuffers::Offset<flatbuffers::Vector<uint64_t>>& out) {
  PoolVector<uint64_t> ids;
  for (uint16_t i = 0; i < count; ++i) {
    // The chain ends at the first link without its bit 0.
    if ((refs[i].flag & 1u) == 0) return false;
    const uint64_t id = RefId(ctx, tileIds(ctx), refs[i].ref);
    // 0 is RefId's answer for a tile index outside the table.
    if (id == 0) return false;
    ids.push_back(id);
  }
  out = ctx.builder.CreateVector(ids.data(), ids.size());
  return true;
}

// Both id vectors are finished before the table that holds them is made, and a failure in either
// list fails the ends.
bool ends(BuildContext& ctx, const LndsSectionEnds& source, flatbuffers::Offset<fb::LaneGroupEnds>& out) {
  flatbuffers::Offset<flatbuffers::Vector<uint64_t>> start;
  flatbuffers::Offset<flatbuffers::Vector<uint64_t>> end;
  if (!idList(ctx, source.first, source.n1, start) || !idList(ctx, source.second, source.n2, end)) return false;
  out = fb::CreateLaneGroupEnds(ctx.builder, start, end);
  return true;
}

bool line(BuildContext& ctx, const LndsLineGeometry& geometry, bool reverse,
          flatbuffers::Offset<fb::LanePolyline>& out) {
  // A mesh is no line of a boundary: the line is unusable.
  if (geometry.isMesh != 0) return false;
  // reverse turns the order of the points, not their positions. A line without deltas, or one that
  // would pass the size limit of the tile, is refused here as well.
  return TileRelativeLine(ctx, geometry.polyline, groupHeight(ctx), reverse, out);
}

// A code whose flag bit is clear is written as 0. With flags 0xC and word 0x1805, code11 is 5 and
// code4 is 3.
flatbuffers::Offset<fb::BoundaryMarking> marking(BuildContext& ctx, const LndsBoundaryMarking& m) {
  auto bytes = ctx.builder.CreateVector(m.u8Values, m.m);
  const fb::LaneRangeSpec spec = RangeSpec(m.spec);
  // FlatBuffers cannot create a vector while a table is open, so the byte vector must be finished
  // before this builder starts. The spec is a struct that is copied into the table, so a local
  // variable is enough for it.
  fb::BoundaryMarkingBuilder b(ctx.builder);
  b.add_objectId(static_cast<int64_t>(m.id));
  b.add_flagA((m.flags & kMarkingFlagA) != 0);
  b.add_flagB((m.flags & kMarkingFlagB) != 0);
  b.add_code4((m.flags & kMarkingHasCode4) != 0 ? static_cast<uint8_t>((m.word >> kCode4Shift) & kNibble) : 0);
  b.add_code11((m.flags & kMarkingHasCode11) != 0 ? (m.word & kCode11Mask) : 0);
  b.add_value16((m.flags & kMarkingHasValue16) != 0 ? static_cast<int16_t>(m.n16) : 0);
  b.add_code4b((m.flags & kMarkingHasCode4b) != 0 ? static_cast<uint8_t>(m.v4b & kNibble) : 0);
  b.add_value32(static_cast<int32_t>(m.u32Value));
  b.add_bytes(bytes);
  b.add_spec(&spec);
  b.add_valueA(m.a);
  b.add_valueB(m.b);
  b.add_valueC(m.tail);
  return b.Finish();
}

// Builds the parts from the inside out: markings, then the line, then the part, and the boundary
// last. A part without markings, or one that names a line that cannot be used, fails the whole
// boundary.
bool boundary(BuildContext& ctx, const LndsLaneBoundary& source, flatbuffers::Offset<fb::LaneBoundary>& out) {
  Offsets<fb::BoundaryPart> parts;
  for (uint8_t p = 0; p < source.m; ++p) {
    const LndsBoundaryPart& part = source.parts[p];
    if (part.n == 0) return false;
    Offsets<fb::BoundaryMarking> markings;
    for (uint8_t k = 0; k < part.n; ++k) markings.push_back(marking(ctx, part.markings[k]));
    // Stays a null offset when the part has no line; the part is then written without geometry,
    // which is not an error.
    flatbuffers::Offset<fb::LanePolyline> geometry;
    if ((part.flags & kPartHasLine) != 0) {
      // A part's own line is written in stored order and kPartForward is not looked at. A shared
      // line belongs to the tile and may serve parts of both directions, so there the flag decides
      // whether it is reversed.
      if ((part.flags & kPartOwnLine) != 0) {
        if (part.line == nullptr || !line(ctx, *part.line, false, geometry)) return false;
      } else {
        const LndsLineGeometryList& shared = ctx.tile->section1.lines;
        // The index comes from the blob and must lie inside the tile's list before it is used.
        if (part.index >= shared.count) return false;
        if (!line(ctx, shared.items[part.index], (part.flags & kPartForward) == 0, geometry)) return false;
      }
    }
    auto markingVector = ctx.builder.CreateVector(markings.data(), markings.size());
    parts.push_back(fb::CreateBoundaryPart(ctx.builder, markingVector, geometry));
  }
  auto partVector = ctx.builder.CreateVector(parts.data(), parts.size());
  out = fb::CreateLaneBoundary(ctx.builder, static_cast<uint8_t>(source.kind & kLaneKindMask), partVector);
  return true;
}

// One part with one marking and no line. The value passed in ends up in valueC of the marking, the
// field that marking() fills from the tail of a decoded one.
flatbuffers::Offset<fb::LaneBoundary> defaultBoundary(BuildContext& ctx, uint32_t connectorValue) {
  const uint8_t code = kDefaultMarkingCode;
  auto bytes = ctx.builder.CreateVector(&code, 1);
  const fb::LaneRangeSpec spec(0, 0, 0, 0);
  fb::BoundaryMarkingBuilder b(ctx.builder);
  b.add_objectId(kDefaultMarkingId);
  b.add_code4(kDefaultMarkingCode4);
  b.add_value32(static_cast<int32_t>(kLaneStyleMainKey));
  b.add_bytes(bytes);
  b.add_spec(&spec);
  b.add_valueC(connectorValue);
  const flatbuffers::Offset<fb::BoundaryMarking> only = b.Finish();
  auto markings = ctx.builder.CreateVector(&only, 1);
  // The geometry argument is left out, so readers must expect a boundary part without a line.
  const flatbuffers::Offset<fb::BoundaryPart> part = fb::CreateBoundaryPart(ctx.builder, markings);
  return fb::CreateLaneBoundary(ctx.builder, kDefaultBoundaryKind, ctx.builder.CreateVector(&part, 1));
}

// The id list belongs to the group but is compared with the lane count of each detailed section. A
// group with two detailed sections and an id list thus needs the same number of lanes in both.
bool lanes(BuildContext& ctx, const GroupRecord& group, const LndsLaneSection& section, Offsets<fb::Lane>& out) {
  // A listed lane id list has one id per lane.
  if (group.laneIds != nullptr && group.laneIds->count != section.n) return false;
  for (uint16_t i = 0; i < section.n; ++i) {
    const LndsLane& lane = section.lanes[i];
    Offsets<fb::LaneRangeItem> ranges;
    for (uint8_t r = 0; r < lane.m; ++r) {
      const fb::LaneRangeSpec spec = RangeSpec(lane.ranges[r].spec);
      // The range items of a lane are finished first and gathered as offsets, since the lane table
      // can only refer to finished objects.
      ranges.push_back(fb::CreateLaneRangeItem(ctx.builder, static_cast<int64_t>(lane.ranges[r].key), &spec));
    }
    auto shape = Shape(ctx, lane.shape);
    auto rangeVector = ctx.builder.CreateVector(ranges.data(), ranges.size());
    // Ids are matched by position: lane i takes values[i]. Without a list every lane gets the id
    // 0.
    const int64_t laneId = group.laneIds != nullptr ? static_cast<int64_t>(group.laneIds->values[i]) : 0;
    out.push_back(fb::CreateLane(ctx.builder, static_cast<int16_t>(lane.flags & kLaneKindMask), shape, rangeVector,
                                 static_cast<int32_t>(lane.value), laneId));
  }
  return true;
}

// The lane has kind 0, no shape and the id 0, plus a single range item that carries the default
// key and kind. The shape is a null offset, so the field is absent, unlike the lanes of a detailed
// section.
flatbuffers::Offset<fb::Lane> defaultLane(BuildContext& ctx, uint32_t value) {
  const fb::LaneRangeSpec spec(kDefaultRangeKind, 0, 0, 0);
  const flatbuffers::Offset<fb::LaneRangeItem> range = fb::CreateLaneRangeItem(ctx.builder, kDefaultRangeKey, &spec);
  return fb::CreateLane(ctx.builder, 0, 0, ctx.builder.CreateVector(&range, 1), static_cast<int32_t>(value), 0);
}

// The slot number alone tells the type behind each void pointer, so whoever fills
// SignalRecord::parts must keep to the order used here; a wrong type would be read without notice.
// A part that is present becomes a vector of one struct, a missing one leaves its field out.
flatbuffers::Offset<fb::SignalParts> signalParts(BuildContext& ctx, const SignalRecord& s) {
  flatbuffers::FlatBufferBuilder& b = ctx.builder;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart0*>> p0;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart1*>> p1;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart2*>> p2;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart3*>> p3;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart4*>> p4;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart5*>> p5;
  flatbuffers::Offset<flatbuffers::Vector<const fb::SignalPart6*>> p6;
  // Splits a word into bits 0-3, bits 4-8 and bit 9. The word 0x2A5 gives 5, 10 and 1.
  const auto span = [](uint16_t value, uint16_t word) {
    return fb::SignalSpan(value, static_cast<uint8_t>(word & 0xF), static_cast<uint8_t>((word >> 4) & 0x1F),
                          static_cast<uint8_t>((word >> 9) & 1), 0);
  };
  if (const auto* v = static_cast<const LndsValueBytes4*>(s.parts[0])) {
    // Each 16-bit value from two source bytes, the first the high byte.
    const uint8_t first[2] = {v->bytes[1], v->bytes[0]};
    // The array is laid out low byte first, so the two source bytes change places: source bytes
    // 0x56, 0x78 are stored as 0x78, 0x56, which reads as 0x5678 in little-endian order.
    const uint8_t second[2] = {v->bytes[3], v->bytes[2]};
    const fb::SignalPart0 part(flatbuffers::span<const uint8_t, 2>(first), flatbuffers::span<const uint8_t, 2>(second),
                               static_cast<uint8_t>(v->last & 1));
    p0 = b.CreateVectorOfStructs(&part, 1);
  }
  if (const auto* v = static_cast<const LndsValue14x2*>(s.parts[1])) {
    // Two 14-bit values share one word, in bits 0-13 and 14-27: 0xC002 gives 2 and 3.
    const fb::SignalPart1 part(v->word & 0x3FFF, (v->word >> 14) & 0x3FFF);
    p1 = b.CreateVectorOfStructs(&part, 1);
  }
  if (const auto* v = static_cast<const LndsValueSpan2*>(s.parts[2])) {
    const fb::SignalPart2 part(span(v->a, v->wordA), span(v->c, v->wordC), static_cast<uint8_t>(v->last & 1), 0);
    p2 = b.CreateVectorOfStructs(&part, 1);
  }
  if (const auto* v = static_cast<const LndsBits8*>(s.parts[3])) {
    // The top bit is a value of its own: 0x85 gives 5 and 1. The 32-bit word of the next part is
    // split the same way, 31 bits and 1.
    const fb::SignalPart3 part(static_cast<uint8_t>(v->bits & 0x7F), static_cast<uint8_t>(v->bits >> 7));
    p3 = b.CreateVectorOfStructs(&part, 1);
  }
  if (const auto* v = static_cast<const LndsBits32*>(s.parts[4])) {
    const fb::SignalPart4 part(v->bits & 0x7FFFFFFFu, static_cast<uint8_t>(v->bits >> 31), 0, 0);
    p4 = b.CreateVectorOfStructs(&part, 1);
  }
  if (const auto* v = static_cast<const LndsValueSpan1*>(s.parts[5])) {
    const fb::SignalPart5 part(span(v->a, v->word));
    p5 = b.CreateVectorOfStructs(&part, 1);
  }
  if (const auto* v = static_cast<const LndsBits13*>(s.parts[6])) {
    // The low twelve bits are the value and bit 12 is separate: 0x1005 gives 5 and 1.
    const fb::SignalPart6 part(static_cast<uint16_t>(v->bits & 0xFFF), static_cast<uint8_t>((v->bits >> 12) & 1), 0);
    p6 = b.CreateVectorOfStructs(&part, 1);
  }
  return fb::CreateSignalParts(b, p0, p1, p2, p3, p4, p5, p6);
}

// signalParts writes its table even when all seven slots are null, so this flag is what tells an
// empty table from a filled one.
bool hasParts(const SignalRecord& s) {
  for (const void* part : s.parts) {
    if (part != nullptr) return true;
  }
  return false;
}

// Bits 0-5 and bit 6 of the value: 0x45 gives (5, 1). A missing extent also gives (0, 0), which is
// why the signal tables store hasExtent next to it.
fb::LaneShort2 extentOf(const SignalRecord& s) {
  if (s.extent == nullptr) return fb::LaneShort2(0, 0);
  return fb::LaneShort2(static_cast<int16_t>(s.extent->value & 0x3F), static_cast<int16_t>((s.extent->value >> 6) & 1));
}

// Whether a signal belongs to the section: its ranges name it or no section.
bool namesSection(const LndsRangeList* ranges, int64_t sectionId) {
  // A signal without ranges, or with ranges that name no id, passes for every section and is
  // written once into each LaneGroup of the group.
  return ranges == nullptr || ranges->hasId == 0 || static_cast<int64_t>(ranges->id) == sectionId;
}

// Goes through the seven lists in slot order: 0-3 become entries and 4-6 become items. The order
// is fixed by the arguments of CreateLaneGroupSignals at the end, so a change to one must be made
// in the other.
bool signals(BuildContext& ctx, const GroupRecord& group, int64_t sectionId,
             flatbuffers::Offset<fb::LaneGroupSignals>& out) {
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::SignalEntry>>> entries[kSignalEntryLists];
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::SignalItem>>> items[kSignalLists - kSignalEntryLists];
  for (size_t list = 0; list < kSignalLists; ++list) {
    Offsets<fb::SignalEntry> entryOffsets;
    Offsets<fb::SignalItem> itemOffsets;
    for (const SignalRecord& s : group.signals[list]) {
      if (!namesSection(s.ranges, sectionId)) continue;
      auto ranges = s.ranges != nullptr ? RangeList(ctx, *s.ranges) : flatbuffers::Offset<fb::LaneRangeList>();
      // Everything a signal refers to is written before its table builder opens below, as
      // FlatBuffers does not allow one table to be built inside another.
      auto parts = signalParts(ctx, s);
      const fb::LaneShort2 extent = extentOf(s);
      if (list < kSignalEntryLists) {
        // An entry must have ranges. A null pointer passes namesSection, so it does reach this
        // test and fails the group; the items of lists 4-6 may lack them.
        if (s.ranges == nullptr) return false;
        const fb::LaneByte2 codes =
            s.codes != nullptr ? fb::LaneByte2(s.codes->value & 0x7, (s.codes->value >> 3) & 1) : fb::LaneByte2(0, 0);
        fb::SignalEntryBuilder e(ctx.builder);
        e.add_ranges(ranges);
        // Without any of the four flag bytes, FlagSet gives 0xFFFF, which is stored as -1 in this
        // signed field.
        e.add_value16(static_cast<int16_t>(FlagSet(s)));
        e.add_value8(s.value8);
        e.add_codes(&codes);
        e.add_hasParts(hasParts(s));
        e.add_parts(parts);
        e.add_hasExtent(s.extent != nullptr);
        e.add_extent(&extent);
        entryOffsets.push_back(e.Finish());
      } else {
        fb::SignalItemBuilder item(ctx.builder);
        item.add_itemKey(static_cast<int64_t>(s.itemKey));
        item.add_value8A(s.value8);
        item.add_value8B(s.byteB);
        item.add_value8C(s.byteC);
        item.add_value16(static_cast<int16_t>(FlagSet(s)));
        item.add_hasParts(hasParts(s));
        item.add_parts(parts);
        item.add_hasExtent(s.extent != nullptr);
        item.add_extent(&extent);
        itemOffsets.push_back(item.Finish());
      }
    }
    if (list < kSignalEntryLists) {
      // Entry lists are absent when empty.
      if (!entryOffsets.empty()) entries[list] = ctx.builder.CreateVector(entryOffsets.data(), entryOffsets.size());
    } else {
      // Unlike the entry lists, the item lists are written even when empty, so a reader finds a
      // vector of length 0 and not a missing field.
      items[list - kSignalEntryLists] = ctx.builder.CreateVector(itemOffsets.data(), itemOffsets.size());
    }
  }
  out = fb::CreateLaneGroupSignals(ctx.builder, entries[0], entries[1], entries[2], entries[3], items[0], items[1],
                                   items[2]);
  return true;
}

// Used for stops and for group objects. The stamp, made of key and subKey, and the items are
// written in all cases; the range is optional.
flatbuffers::Offset<fb::StopExtra> stopExtra(BuildContext& ctx, const LndsStopExtra& extra) {
  PoolVector<fb::StopExtraItem> items;
  for (uint16_t i = 0; i < extra.n; ++i) {
    const LndsStopExtraEntry& e = extra.entries[i];
    items.emplace_back(static_cast<int16_t>(e.a), e.has, 0, static_cast<int16_t>(e.b), 0, static_cast<int32_t>(e.c));
  }
  const fb::LaneKeyStamp stamp(static_cast<int64_t>(extra.key), static_cast<int16_t>(extra.subKey), 0, 0);
  auto itemVector = ctx.builder.CreateVectorOfStructs(items.data(), items.size());
  const fb::LaneFraction2 range =
      extra.hasRange != 0 && extra.range != nullptr ? FractionPair(*extra.range) : fb::LaneFraction2(0, 0);
  fb::StopExtraBuilder b(ctx.builder);
  b.add_stamp(&stamp);
  b.add_items(itemVector);
  // Both the flag and the pointer are needed. Without them the field is left out, so a missing
  // range can be told from a range of (0, 0).
  if (extra.hasRange != 0 && extra.range != nullptr) b.add_range(&range);
  return b.Finish();
}

// The caller must have checked that group.stops is not null. For each stop the extra and the
// position are finished before the point's builder opens, and the entry then joins point and
// extra.
flatbuffers::Offset<fb::LaneGroupStops> stops(BuildContext& ctx, const GroupRecord& group) {
  Offsets<fb::StopEntry> entries;
  for (uint16_t i = 0; i < group.stops->count; ++i) {
    const LndsStop& stop = group.stops->items[i];
    const LndsStopPoint& p = stop.point;
    auto extra = stop.hasExtra != 0 && stop.extra != nullptr ? stopExtra(ctx, *stop.extra)
                                                             : flatbuffers::Offset<fb::StopExtra>();
    const fb::LaneVec3d position = TileRelativePoint(ctx, p.point, groupHeight(ctx));
    auto stopPosition =
        fb::CreateStopPosition(ctx.builder, &position, static_cast<int16_t>(p.v2), static_cast<int16_t>(p.v3));
    const fb::LaneKeyStamp stamp(static_cast<int64_t>(p.key), static_cast<int16_t>(p.subKey), 0, 0);
    fb::StopPointBuilder b(ctx.builder);
    b.add_stamp(&stamp);
    b.add_value16A(static_cast<int16_t>(p.v1));
    b.add_value64(static_cast<int64_t>(p.id2));
    // Name indexes count within one blob while the string table covers the tile, so the strings of
    // earlier blobs are added: index 4 with a base of 100 becomes 104.
    b.add_nameIndex(static_cast<int16_t>(ctx.stringBase + p.nameIndex));
    b.add_position(stopPosition);
    b.add_value32(static_cast<int32_t>(p.u32Value));
    b.add_value8(p.u8Value);
    // The first index record with the same key and subKey wins. When none matches, the field is
    // not set. Adding it while the point's table is open is allowed because it is a plain number
    // and not an object.
    for (const LndsIdNumberValue* index : group.stopIndex) {
      if (index->key == p.key && index->subKey == p.subKey) {
        b.add_indexValue(static_cast<int32_t>(index->value));
        break;
      }
    }
    const flatbuffers::Offset<fb::StopPoint> point = b.Finish();
    entries.push_back(fb::CreateStopEntry(ctx.builder, point, extra));
  }
  return fb::CreateLaneGroupStops(ctx.builder, ctx.builder.CreateVector(entries.data(), entries.size()));
}

// The tables shared by every section of a group (written once per section,
// so that each LaneGroup stands on its own).
struct SharedParts {
  // Stays 0 when the group has no keyed reference set. Of the offsets below, connectorSets and
  // objects are set even for a group without such records, as empty vectors; the others stay null
  // and their fields are then absent.
  uint8_t attributeBits = 0;
  flatbuffers::Offset<flatbuffers::Vector<const fb::LaneObjectRef*>> refs;
  flatbuffers::Offset<fb::LaneGroupMarks> marks;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::ConnectorSet>>> connectorSets;
  flatbuffers::Offset<fb::PointMarks> pointMarks;
  flatbuffers::Offset<fb::LaneGroupStops> stops;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::LaneGroupObject>>> objects;
  flatbuffers::Offset<fb::LaneGroupDetail> detail;
};

// Returns false at the first reference that does not resolve. What was written up to then stays in
// the builder and out is only partly filled, so neither can be used after a failure.
bool sharedParts(BuildContext& ctx, const GroupRecord& group, SharedParts& out) {
  if (group.keyedRefSet != nullptr) {
    PoolVector<fb::LaneObjectRef> refs;
    for (uint16_t i = 0; i < group.keyedRefSet->n; ++i) {
      const LndsKeyedObjectRef& r = group.keyedRefSet->refs[i];
      uint32_t tile = 0;
      const uint64_t id = RefId(ctx, tileIds(ctx), r.ref);
      // The record stores the tile next to the id, so the tile is looked up a second time on its
      // own.
      if (id == 0 || !RefTile(ctx, tileIds(ctx), r.ref, tile)) return false;
      refs.emplace_back(r.key, id, tile, 0);
    }
    out.attributeBits = group.keyedRefSet->kind;
    out.refs = ctx.builder.CreateVectorOfStructs(refs.data(), refs.size());
  }
  if (!group.markEntries.empty()) {
    Offsets<fb::MarkEntry> entries;
    for (const LndsRangeListWithBits* m : group.markEntries) {
      auto ranges = m->ranges != nullptr ? RangeList(ctx, *m->ranges) : flatbuffers::Offset<fb::LaneRangeList>();
      // Two optional bytes share one value: bits8 is the low byte and bits7 goes above it, a
      // missing one counting as 0. 0x12 and 0x03 give 0x0312.
      const uint16_t value16 = static_cast<uint16_t>((m->bits8 != nullptr ? m->bits8->bits : 0) |
                                                     ((m->bits7 != nullptr ? m->bits7->bits : 0) << 8));
      entries.push_back(fb::CreateMarkEntry(ctx.builder, static_cast<uint8_t>(m->flags & kNibble), ranges,
                                            static_cast<int16_t>(value16), static_cast<uint8_t>(m->tail & kNibble)));
    }
    out.marks = fb::CreateLaneGroupMarks(ctx.builder, ctx.builder.CreateVector(entries.data(), entries.size()));
  }
  Offsets<fb::ConnectorSet> sets;
  // The nesting follows the source: one set per list, one connector per item, one shape per entry.
  // A single connector that cannot be resolved fails the group, so no set is written with a gap in
  // it.
  for (const LndsConnectorList* list : group.connectorSets) {
    Offsets<fb::Connector> connectors;
    for (uint16_t i = 0; i < list->count; ++i) {
      const LndsConnector& c = list->items[i];
      const uint64_t id = RefId(ctx, tileIds(ctx), c.ref.ref);
      if (id == 0) return false;
      Offsets<fb::LaneShape> shapes;
      for (uint16_t k = 0; k < c.n; ++k) shapes.push_back(Shape(ctx, c.shapes[k]));
      connectors.push_back(fb::CreateConnector(ctx.builder, static_cast<int64_t>(id),
                                               ctx.builder.CreateVector(shapes.data(), shapes.size())));
    }
    sets.push_back(fb::CreateConnectorSet(ctx.builder, ctx.builder.CreateVector(connectors.data(), connectors.size())));
  }
  out.connectorSets = ctx.builder.CreateVector(sets.data(), sets.size());
  if (group.pointMarks != nullptr) {
    Offsets<fb::PointMark> marks;
    for (uint16_t i = 0; i < group.pointMarks->count; ++i) {
      const LndsPointMark& m = group.pointMarks->items[i];
      const uint64_t id = RefId(ctx, tileIds(ctx), m.ref.ref);
      if (id == 0) return false;
      // The range is a struct copied into the table by the call below, so it may live on the stack
      // of this loop.
      const fb::LaneFraction2 range = FractionPair(m.range);
      marks.push_back(fb::CreatePointMark(ctx.builder, static_cast<int64_t>(id), &range, m.value));
    }
    out.pointMarks = fb::CreatePointMarks(ctx.builder, ctx.builder.CreateVector(marks.data(), marks.size()));
  }
  // stops reads group.stops without a check of its own, so this test must stay in front of the
  // call.
  if (group.stops != nullptr) out.stops = stops(ctx, group);
  Offsets<fb::LaneGroupObject> objects;
  if (group.objects != nullptr) {
    for (uint16_t i = 0; i < group.objects->count; ++i) {
      const LndsGroupObject& o = group.objects->items[i];
      const uint64_t id = RefId(ctx, tileIds(ctx), o.ref);
      if (id == 0) return false;
      // The extra is a member of the object and not a pointer, so it is converted for every
      // object, while a stop may have none.
      auto extra = stopExtra(ctx, o.extra);
      objects.push_back(fb::CreateLaneGroupObject(ctx.builder, extra, static_cast<int64_t>(id)));
    }
  }
  out.objects = ctx.builder.CreateVector(objects.data(), objects.size());
  if (group.detail != nullptr) {
    const LndsGroupDetail& d = *group.detail;
    // A null name leaves the field out; an empty string would still be written as a string.
    auto name = d.name != nullptr ? ctx.builder.CreateString(d.name) : flatbuffers::Offset<flatbuffers::String>();
    const fb::LaneKeyStamp stamp(static_cast<int64_t>(d.key), static_cast<int16_t>(d.subKey), 0, 0);
    out.detail = fb::CreateLaneGroupDetail(ctx.builder, &stamp, static_cast<int16_t>(d.v1), static_cast<int64_t>(d.id2),
                                           name, d.a, d.b, d.c);
  }
  return true;
}

// Writes one LaneGroup. All child tables and vectors are created first and only their offsets are
// kept; the group's own table is opened at the end. A new child object must therefore be created
// above the LaneGroupBuilder.
bool buildSection(BuildContext& ctx, const GroupRecord& group, const GroupRecord* twin, const Section& section) {
  // Checked once per section, because shared tables are written again for each one. A section may
  // still grow past the limit after this test; TileRelativeLine tests again for each line.
  if (ctx.builder.GetSize() > kLaneTileMaxBytes) return false;
  SharedParts shared;
  if (!sharedParts(ctx, group, shared)) return false;
  flatbuffers::Offset<fb::LaneGroupEnds> endsTable;
  Offsets<fb::LaneBoundary> boundaries;
  Offsets<fb::Lane> laneOffsets;
  // The value for the default lane and boundaries: the group's own attribute word, else that of
  // the twin, else 0. The twin may be null.
  const uint32_t defaultValue = group.attributeWord != nullptr                      ? group.attributeWord->value
                                : twin != nullptr && twin->attributeWord != nullptr ? twin->attributeWord->value
                                                                                    : 0;
  if (section.detailed != nullptr) {
    const LndsLaneSection& s = *section.detailed;
    if ((s.flags & kSectionHasEnds) != 0 && !ends(ctx, s.ends, endsTable)) return false;
    if ((s.flags & kSectionHasBoundaries) != 0) {
      // Two boundaries per lane: a section with 3 lanes reads entries 0 to 5. The flag tested
      // above must guard this loop, as the array is read without a null check.
      for (uint32_t b = 0; b < 2u * s.n; ++b) {
        flatbuffers::Offset<fb::LaneBoundary> offset;
        if (!boundary(ctx, s.boundaries[b], offset)) return false;
        boundaries.push_back(offset);
      }
    }
    if (!lanes(ctx, group, s, laneOffsets)) return false;
  } else {
    const LndsSimpleSection& s = *section.simple;
    // A set flag with a null pointer is taken as no ends here and does not fail the section; ends
    // that are present but do not resolve do.
    if ((s.flags & kSimpleHasEnds) != 0 && s.ends != nullptr && !ends(ctx, *s.ends, endsTable)) return false;
    laneOffsets.push_back(defaultLane(ctx, defaultValue));
    // Two boundaries for the one default lane, the same ratio as in a detailed section.
    boundaries.push_back(defaultBoundary(ctx, defaultValue));
    boundaries.push_back(defaultBoundary(ctx, defaultValue));
  }
  flatbuffers::Offset<fb::LaneGroupPairLists> pairLists;
  // The group holds a single record of this kind, and it names one section by id. The other
  // sections of the group are written without the field.
  if (group.pairLists != nullptr && static_cast<int64_t>(group.pairLists->id) == section.id) {
    pairLists =
        fb::CreateLaneGroupPairLists(ctx.builder, ctx.builder.CreateVector(group.pairLists->first, group.pairLists->n1),
                                     ctx.builder.CreateVector(group.pairLists->second, group.pairLists->n2));
  }
  flatbuffers::Offset<fb::LaneGroupRefLists> refLists;
  // The same rule as for the pair lists: only the section whose id the record names gets the two
  // keyed lists.
  if (group.keyedLists != nullptr && static_cast<int64_t>(group.keyedLists->id) == section.id) {
    Offsets<fb::KeyedValue> first;
    Offsets<fb::KeyedValue> second;
    for (uint8_t i = 0; i < group.keyedLists->n1; ++i) {
      first.push_back(fb::CreateKeyedValue(ctx.builder, static_cast<int64_t>(group.keyedLists->first[i].id),
                                           group.keyedLists->first[i].value));
    }
    for (uint8_t i = 0; i < group.keyedLists->n2; ++i) {
      second.push_back(fb::CreateKeyedValue(ctx.builder, static_cast<int64_t>(group.keyedLists->second[i].id),
                                            group.keyedLists->second[i].value));
    }
    refLists = fb::CreateLaneGroupRefLists(ctx.builder, ctx.builder.CreateVector(first.data(), first.size()),
                                           ctx.builder.CreateVector(second.data(), second.size()));
  }
  flatbuffers::Offset<fb::LaneGroupSignals> signalTable;
  if (!signals(ctx, group, section.id, signalTable)) return false;
  Offsets<fb::LaneGroupTag> tags;
  if (section.detailed != nullptr) {
    for (const LndsGroupTag* tag : group.tags) {
      // Stricter than namesSection: a tag that names no section is dropped and not given to all of
      // them. Simple sections get an empty tag vector.
      if (tag->ranges.hasId == 0 || static_cast<int64_t>(tag->ranges.id) != section.id) continue;
      tags.push_back(fb::CreateLaneGroupTag(ctx.builder, tag->value, RangeList(ctx, tag->ranges)));
    }
  }
  uint32_t value32 = 0;
  // The first pair whose key is the section id wins; without one the value stays 0.
  for (const LndsIdPair& pair : group.valueIndex) {
    if (static_cast<int64_t>(pair.key) == section.id) {
      value32 = pair.value;
      break;
    }
  }
  // The presence flag decides, not the value: a group whose own value is 0 keeps it, and the twin
  // is asked only when the group has none.
  const int64_t related = group.hasValue64 ? group.value64 : twin != nullptr && twin->hasValue64 ? twin->value64 : 0;
  // The last objects created before the table opens; from the next builder on, only offsets,
  // numbers and structs may be added.
  auto boundaryVector = ctx.builder.CreateVector(boundaries.data(), boundaries.size());
  auto laneVector = ctx.builder.CreateVector(laneOffsets.data(), laneOffsets.size());
  auto tagVector = ctx.builder.CreateVector(tags.data(), tags.size());
  fb::LaneGroupBuilder b(ctx.builder);
  b.add_sectionId(section.id);
  b.add_groupId(group.id);
  b.add_relatedValue(related);
  b.add_attribute8D(group.attribute8D);
  if (section.detailed != nullptr) {
    b.add_sectionValue32(static_cast<int32_t>(section.detailed->u32Value));
    b.add_sectionValue8(section.detailed->u8Value);
  }
  // Offsets that are still null, such as the ends of a section without any, add no field to the
  // table.
  b.add_ends(endsTable);
  b.add_boundaries(boundaryVector);
  b.add_lanes(laneVector);
  b.add_attributeBits(shared.attributeBits);
  b.add_refs(shared.refs);
  b.add_pairLists(pairLists);
  b.add_refLists(refLists);
  b.add_signals(signalTable);
  b.add_marks(shared.marks);
  b.add_connectorSets(shared.connectorSets);
  b.add_pointMarks(shared.pointMarks);
  b.add_tags(tagVector);
  b.add_stops(shared.stops);
  b.add_objects(shared.objects);
  b.add_detail(shared.detail);
  // The width exists for simple sections only, just as sectionValue32 and sectionValue8 are set
  // only for detailed ones.
  if (section.simple != nullptr) b.add_simpleWidth(section.simple->width);
  b.add_reverse(section.reverse);
  b.add_value32(value32);
  // Reached only when every step above succeeded, so the list holds finished tables.
  ctx.laneGroups.push_back(b.Finish());
  return true;
}

}  // namespace

// The order of the tests below is the order of the group's tables in ctx.laneGroups. The array has
// one place for each of the four slots, so count cannot pass its end. A group without any section
// succeeds and writes nothing.
bool BuildLaneGroups(BuildContext& ctx, GroupRecord& group, const GroupRecord* twin) {
  Section sections[4];
  size_t count = 0;
  if (group.detailedForward != nullptr) {
    // Each entry sets one of the two section pointers and leaves the other null, as buildSection
    // expects.
    sections[count++] = {static_cast<int64_t>(group.detailedForward->id), false, group.detailedForward, nullptr};
  }
  if (group.detailedBackward != nullptr) {
    sections[count++] = {static_cast<int64_t>(group.detailedBackward->id), true, group.detailedBackward, nullptr};
  }
  if (group.simpleForward != nullptr) {
    sections[count++] = {static_cast<int64_t>(group.simpleForward->id), false, nullptr, group.simpleForward};
  }
  if (group.simpleBackward != nullptr) {
    sections[count++] = {static_cast<int64_t>(group.simpleBackward->id), true, nullptr, group.simpleBackward};
  }
  for (size_t i = 0; i < count; ++i) {
    // Stops at the first failure. Sections already built remain in ctx.laneGroups, so after false
    // the whole context has to be dropped, not just this group.
    if (!buildSection(ctx, group, twin, sections[i])) return false;
  }
  return true;
}

}  // namespace lane
