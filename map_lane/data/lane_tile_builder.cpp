// The lane tile build: decoding each blob, assembling its lane group
// records from the feature lists, the lane group, group-level and
// tile-level tables, and the root.
#include "map_lane/data/lane_tile_builder.h"

#include <string.h>

#include <algorithm>

#include "map_data/lnds_blob/lnds_tile_blob.h"
#include "map_data/lnds_blob/lnds_tile_blob_codes.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_build_context.h"

namespace lane {

namespace {

using namespace veld::lnds;  // NOLINT(google-build-using-namespace): the decoded records

constexpr uint32_t kAllSections = 0xFFFFFFFFu;
// The low 16 bits of a data type are the blob number. BuildLaneTile and decodeExtension must mask
// alike, since an extension is matched to its blob by this number.
constexpr uint32_t kBlobNumberBits = 0xFFFF;
constexpr uint8_t kKeyDirected = 1;
constexpr uint8_t kKeyUndirected = 2;
constexpr uint8_t kGroupSingles = 0;
constexpr uint8_t kGroupMultis = 1;
// Both ends are inclusive: range bytes 1 to 254 set the in-range flag, while 0 and 255 leave it
// false.
constexpr uint8_t kRangeByteLow = 1;
constexpr uint8_t kRangeByteHigh = 254;
constexpr uint8_t kSimpleHasExtent = 0x2;
constexpr uint8_t kSignalValue8Limit = 2;
constexpr uint8_t kRangeValueHasValue = 0x2;
constexpr uint8_t kRenderKindMask = 0xF;
constexpr uint8_t kRenderValues = 0;
constexpr uint8_t kRenderByte = 1;
constexpr uint8_t kRenderGroup = 2;
constexpr uint8_t kNamedLocalRefs = 0;
constexpr uint8_t kNamedIds = 1;
constexpr uint8_t kObjectIdKind1 = 1;
constexpr uint8_t kObjectIdKind2 = 2;
constexpr uint32_t kVec2HighShift = 32;
constexpr uint32_t kTileIdShift = 32;
constexpr uint32_t kBlobNumberAt = 21;
// Ten bits placed at bit 21 fill bits 21 to 30. Bit 31 stays clear, which matters because
// convertTile flips that bit to find a group's twin.
constexpr uint32_t kBlobNumberLow = 0x3FF;

// Signal lists: entriesA-D, itemsA-C.
int signalList(uint16_t code) {
  // The result indexes GroupRecord::signals, and -1 means the code does not open a signal. Codes
  // 32326 and 32338 share list 5, so the code kept in the record is what still tells them apart.
  // Renumbering the lists also affects applyItem, which demands ranges for lists below 4.
  switch (code) {
    case kCodeSignalStart32310:
      return 0;
    case kCodeSignalStart95:
      return 1;
    case kCodeSignalStart245:
      return 2;
    case kCodeSignalStart32325:
      return 3;
    case kCodeSignalStart32319:
      return 4;
    case kCodeSignalStart32326:
    case kCodeSignalStart32338:
      return 5;
    case kCodeSignalStart32324:
      return 6;
    default:
      return -1;
  }
}

// Each section carries its own base height, and lines must be converted with the one they were
// coded against: height1 serves the group reference line, height2 the other group-level objects,
// height3 the tile-level tables. Mixing them would shift the heights of the result.
int64_t height1(const BuildContext& ctx) { return ctx.tile->section1.base.valueA; }
int64_t height2(const BuildContext& ctx) { return ctx.tile->section2.baseHeight; }
int64_t height3(const BuildContext& ctx) { return ctx.tile->section3.baseHeight; }

// Fills a slot at most once: a null record or a second record for a filled slot is refused, and
// applyItem decides what the refusal means. The cast from void is unchecked, so the code tested in
// storeSlot must match the type of the slot it passes.
template <typename T>
bool takeOnce(const T*& slot, const void* record) {
  if (slot != nullptr || record == nullptr) return false;
  slot = static_cast<const T*>(record);
  return true;
}

// The start value doubles as the mark of a free slot. With start 0, storing 5 and then 7 refuses
// the 7, but storing 0 leaves the slot free for a later value.
bool takeByte(uint8_t& slot, uint8_t start, uint8_t value) {
  if (slot != start) return false;
  slot = value;
  return true;
}

// Stores a value in the group's slots by code; false when no slot takes it.
bool storeSlot(GroupRecord& g, const LndsFeatureValue& v) {
  // Single records go through takeOnce, repeatable ones are appended to lists, and bytes go
  // through takeByte. The pointers stored here refer into the decoded tile and are not owned by
  // the group, so a group must not outlive that tile.
  switch (v.code) {
    case kCodeLaneSectionForward:
      return takeOnce(g.detailedForward, v.record);
    case kCodeLaneSectionBackward:
      return takeOnce(g.detailedBackward, v.record);
    case kCodeSimpleSectionForward:
      return takeOnce(g.simpleForward, v.record);
    case kCodeSimpleSectionBackward:
      return takeOnce(g.simpleBackward, v.record);
    case kCodeReferenceLine:
      return takeOnce(g.referenceLine, v.record);
    case kCodeRoadAttributeWord:
      return takeOnce(g.attributeWord, v.record);
    case kCodeKeyedRefSet:
      return takeOnce(g.keyedRefSet, v.record);
    case kCodePairLists:
      return takeOnce(g.pairLists, v.record);
    case kCodeNumberedStrings:
      return takeOnce(g.names, v.record);
    case kCodeLaneIdList:
      return takeOnce(g.laneIds, v.record);
    case kCodePointMarkList:
      return takeOnce(g.pointMarks, v.record);
    case kCodeKeyedLists:
      return takeOnce(g.keyedLists, v.record);
    case kCodeStopList:
      return takeOnce(g.stops, v.record);
    case kCodeGroupObjectList:
      return takeOnce(g.objects, v.record);
    // Unlike the single-record slots above, a later detail replaces an earlier one instead of
    // being refused.
    case kCodeGroupDetail:
      if (v.record == nullptr) return false;
      g.detail = static_cast<const LndsGroupDetail*>(v.record);
      return true;
    case kCodeIdSelectorList:
      g.linkLists.push_back(static_cast<const LndsIdSelectorList*>(v.record));
      return v.record != nullptr;
    case kCodeConnectorList:
      g.connectorSets.push_back(static_cast<const LndsConnectorList*>(v.record));
      return v.record != nullptr;
    case kCodeRangeListWithBits:
      g.markEntries.push_back(static_cast<const LndsRangeListWithBits*>(v.record));
      return v.record != nullptr;
    case kCodeGroupTag:
      g.tags.push_back(static_cast<const LndsGroupTag*>(v.record));
      return v.record != nullptr;
    case kCodeStopIndex:
      g.stopIndex.push_back(static_cast<const LndsIdNumberValue*>(v.record));
      return v.record != nullptr;
    // This value has no record behind it; the pair is built from the two numbers carried in the
    // value itself.
    case kCodeSectionValueIndex:
      g.valueIndex.push_back(LndsIdPair{v.u64, v.u32});
      return true;
    case kCodeLinkFlag:
      return takeByte(g.linkFlag, 0, v.u8);
    case kCodeRangeByte:
      return takeByte(g.rangeByte, kLaneRangeByteStart, v.u8);
    case kCodeAttributeByte2:
      return takeByte(g.attribute8B, 0, v.u8);
    case kCodeAttributeByte3:
      return takeByte(g.attribute8C, 0, v.u8);
    case kCodeAttributeByte1:
      return takeByte(g.attribute8A, 0, v.u8);
    case kCodeAttributeByte4:
      return takeByte(g.attribute8D, 0, v.u8);
    // A separate flag marks the slot as filled, because 0 is a storable value: a first 0 still
    // blocks a second value.
    case kCodeGroupValue64:
      if (g.hasValue64) return false;
      g.hasValue64 = true;
      g.value64 = static_cast<int64_t>(v.u64);
      return true;
    default:
      return false;
  }
}

// Offers a value to the signal under assembly.
bool offerSignal(SignalRecord& s, bool& started, const LndsFeatureValue& v) {
  // A start code opens the signal and fixes its list. A second start code within one item is
  // refused, and so is a part that comes before the start code, so the order of values inside an
  // item matters.
  if (signalList(v.code) >= 0) {
    if (started) return false;
    started = true;
    s.code = v.code;
    return true;
  }
  if (!started) return false;
  // Parts are not guarded against repeats: when a code comes twice in one item, the later value
  // replaces the earlier one.
  switch (v.code) {
    case kCodeSlotBits8:
      s.flagP = static_cast<const LndsBits8*>(v.record);
      return true;
    case kCodeSlotArrayA:
      s.flagR = static_cast<const LndsBitArray8*>(v.record);
      return true;
    case kCodeSlotBits7:
      s.flagQ = static_cast<const LndsBits7*>(v.record);
      return true;
    case kCodeSlotArrayB:
      s.flagS = static_cast<const LndsBitArray8*>(v.record);
      return true;
    case kCodeRangeList:
      s.ranges = static_cast<const LndsRangeList*>(v.record);
      return true;
    case kCodeSignalItemKey:
      s.hasItemKey = true;
      s.itemKey = v.u64;
      return true;
    case kCodeValueBytes4:
      // parts holds untyped pointers, so the index alone tells a reader which record type it
      // points to. The mapping from code to index 0 to 6 must stay in step with whatever reads the
      // array.
      s.parts[0] = v.record;
      return true;
    case kCodeValue14x2:
      s.parts[1] = v.record;
      return true;
    case kCodeValueSpan2:
      s.parts[2] = v.record;
      return true;
    case kCodeBits8:
      s.parts[3] = v.record;
      return true;
    case kCodeBits32:
      s.parts[4] = v.record;
      return true;
    case kCodeValueSpan1:
      s.parts[5] = v.record;
      return true;
    case kCodeBits13:
      s.parts[6] = v.record;
      return true;
    case kCodeValue3And1:
      s.codes = static_cast<const LndsValue3And1*>(v.record);
      return true;
    case kCodeValue6And1:
      s.extent = static_cast<const LndsValue6And1*>(v.record);
      return true;
    case kCodeSignalValue8:
      // Values 0 and 1 are kept. A larger value is still reported as taken, so it is dropped
      // without failing the build, and hasValue8 stays as it was.
      if (v.u8 < kSignalValue8Limit) {
        s.hasValue8 = true;
        s.value8 = v.u8;
      }
      return true;
    case kCodeSignalByte4:
      s.byteB = v.u8;
      return true;
    case kCodeSignalByte8:
      s.byteC = v.u8;
      return true;
    default:
      return false;
  }
}

bool offerObjects(GroupRecord& g, const LndsFeatureValue& v) {
  // A null record is refused here for every code, after which applyItem offers the value to the
  // other two takers.
  if (v.record == nullptr) return false;
  switch (v.code) {
    case kCodeMarkingArrow:
      g.arrows.push_back(static_cast<const LndsMarkingArrow*>(v.record));
      return true;
    case kCodeMarkingText:
      g.texts.push_back(static_cast<const LndsMarkingText*>(v.record));
      return true;
    case kCodePointGroup:
      g.pointGroups.push_back(static_cast<const LndsPointGroup*>(v.record));
      return true;
    case kCodeGroupFeature:
      g.features.push_back(static_cast<const LndsGroupFeature*>(v.record));
      return true;
    default:
      return false;
  }
}

// Applies one item's values to the group of `id`; false fails the build.
bool applyItem(BuildContext& ctx, int64_t id, const LndsFeatureValue* values, uint8_t count) {
  if (id == 0) return false;
  // The lookup creates the group on first mention, so items with the same id collect in one
  // record, even when they come from different entries or from the feature lists of both sections.
  // The group stays in the map even if the item is then skipped.
  GroupRecord& g = ctx.groups[id];
  g.id = id;
  SignalRecord signal;
  bool started = false;
  for (uint8_t k = 0; k < count; ++k) {
    const LndsFeatureValue& v = values[k];
    // The three takers are tried in this order and the first to accept ends the search. A value
    // refused by all of them has two outcomes, depending on its position in the item.
    const bool taken = offerObjects(g, v) || storeSlot(g, v) || offerSignal(signal, started, v);
    if (taken) continue;
    // A refused first value skips the whole item without an error, which lets unknown item types
    // pass. A refused later value means that the item was partly applied, so the build fails.
    if (k == 0) return true;
    return false;
  }
  if (started) {
    const int list = signalList(signal.code);
    // Signals of lists 0 to 3 must carry ranges, and one without them fails the build; lists 4 to
    // 6 may lack them. The signal is appended only after all values were taken, so a half-read one
    // never reaches the group.
    if (list < 4 && signal.ranges == nullptr) return false;
    g.signals[list].push_back(signal);
  }
  return true;
}

// Turns an item key into the 64-bit group id used as the map key. For a kind that is neither
// directed nor undirected the key word is ignored, so such items of one blob meet in a single
// tile-wide group: tile 5 and blob 3 give (5 << 32) | (3 << 21), which is 0x500600000.
int64_t keyId(const BuildContext& ctx, uint8_t keyKind, const LndsFeatureKey& key) {
  if (keyKind == kKeyDirected) return static_cast<int64_t>(DirectedId(ctx.tileId, ctx.blobNumber, key.word));
  if (keyKind == kKeyUndirected) return static_cast<int64_t>(UndirectedId(ctx.tileId, ctx.blobNumber, key.word));
  return static_cast<int64_t>((uint64_t{ctx.tileId} << kTileIdShift) |
                              (uint64_t{ctx.blobNumber & kBlobNumberLow} << kBlobNumberAt));
}

// Walks two parallel arrays: entries[e] gives the key kind and the number of values per item, and
// groups[e] holds the items. The first item that fails ends the walk and the build. A group kind
// other than the two known ones adds nothing and is no error.
bool assemble(BuildContext& ctx, const LndsFeatureList& list) {
  for (uint16_t e = 0; e < list.count; ++e) {
    const LndsFeatureEntry& entry = list.entries[e];
    const LndsFeatureGroup& group = list.groups[e];
    for (uint16_t i = 0; i < group.count; ++i) {
      if (group.kind == kGroupSingles) {
        const LndsSingleItem& item = group.singles[i];
        if (!applyItem(ctx, keyId(ctx, entry.keyKind, item.key), item.values, entry.codeCount)) return false;
      } else if (group.kind == kGroupMultis) {
        const LndsMultiItem& item = group.multis[i];
        for (uint16_t k = 0; k < item.keyCount; ++k) {
          // One set of values is applied to each key in turn: an item with 3 keys and 2 codes
          // makes three calls with the same two values. The groups then share pointers to the same
          // records, so those records must be treated as read-only.
          if (!applyItem(ctx, keyId(ctx, entry.keyKind, item.keys[k]), item.values, entry.codeCount)) return false;
        }
      }
    }
  }
  return true;
}

flatbuffers::Offset<flatbuffers::Vector<uint64_t>> vec2Values(BuildContext& ctx, const LndsHalfVec2List& list) {
  PoolVector<uint64_t> values;
  for (uint32_t i = 0; i < list.count; ++i) {
    uint32_t x = 0;
    uint32_t y = 0;
    // The copies keep the bit pattern of the components without a numeric conversion. Bits 0x1 in
    // x and 0x2 in y become 0x0000000200000001, with x in the low half.
    memcpy(&x, &list.values[i].x, sizeof(x));
    memcpy(&y, &list.values[i].y, sizeof(y));
    values.push_back(uint64_t{x} | (uint64_t{y} << kVec2HighShift));
  }
  return ctx.builder.CreateVector(values.data(), values.size());
}

// The bits are reused as signed numbers, so 65535 is stored as -1 and a reader must cast back to
// get the unsigned value. The length n counts elements, not bytes.
flatbuffers::Offset<flatbuffers::Vector<int16_t>> values16(BuildContext& ctx, const uint16_t* values, uint32_t n) {
  return ctx.builder.CreateVector(reinterpret_cast<const int16_t*>(values), n);
}

// Writes the group-level tables of one group and appends their offsets to the lists in the
// context. FlatBuffers cannot nest building, so each string, vector and child table must be
// finished before its parent is started; most of the ordering below follows from that. A false
// return leaves unfinished output in the builder, which BuildLaneTile then discards.
bool groupTables(BuildContext& ctx, const GroupRecord& g) {
  flatbuffers::FlatBufferBuilder& b = ctx.builder;
  // The size is tested once per group, before its tables are written, so the check covers what
  // earlier steps produced and not what this call will add.
  if (b.GetSize() > kLaneTileMaxBytes) return false;
  // A group with neither record gets no road table. With only one of the two, the other offset
  // stays null and the builder leaves that field out.
  if (g.attributeWord != nullptr || g.referenceLine != nullptr) {
    flatbuffers::Offset<fb::LanePolyline> line;
    if (g.referenceLine != nullptr && !TileRelativeLine(ctx, *g.referenceLine, height1(ctx), false, line)) return false;
    flatbuffers::Offset<fb::RoadAttributeBits> bits;
    if (g.attributeWord != nullptr) {
      const uint32_t w = g.attributeWord->word;
      // The fields are not passed in bit order: bits 17 to 19 come before bits 14 to 16. The word
      // 0x85253 splits into 3, 5, 1, 2, 4 and 1.
      bits = fb::CreateRoadAttributeBits(b, w & 0xF, (w >> 4) & 0x1F, (w >> 9) & 0x3, (w >> 11) & 0x7, (w >> 17) & 0x7,
                                         (w >> 14) & 0x7, g.attributeWord->value);
    }
    // The name is the first string of the numbered set, and only if the set has the expected
    // number and that string has text. Otherwise an empty string is written, and hasName tells the
    // two cases apart by looking at the first character.
    const char* name = "";
    if (g.names != nullptr && g.names->number == kLaneNameNumber && g.names->n >= 1 && g.names->strings[0].text) {
      name = g.names->strings[0].text;
    }
    auto nameOffset = b.CreateString(name);
    // The forward section wins when both directions exist. It supplies both the width and the
    // extent; without any section the default width is used and the extent is left out.
    const LndsSimpleSection* simple = g.simpleForward != nullptr ? g.simpleForward : g.simpleBackward;
    const float width =
        simple != nullptr ? static_cast<float>(simple->width * kLaneWidthPerDecimetre) : kLaneDefaultWidth;
    // From here to Finish the road table is open, so no string, vector or other table may be
    // created. The extent is a struct stored inline, which is why it can still be made in between.
    fb::LaneGroupRoadBuilder road(b);
    road.add_groupId(g.id);
    road.add_attributes(bits);
    road.add_referenceLine(line);
    road.add_inRangeFlag(g.rangeByte >= kRangeByteLow && g.rangeByte <= kRangeByteHigh);
    road.add_hasName(name[0] != '\0');
    road.add_name(nameOffset);
    road.add_value64(g.value64);
    road.add_attribute8B(g.attribute8B);
    road.add_attribute8C(g.attribute8C);
    road.add_attribute8D(g.attribute8D);
    road.add_attribute8A(g.attribute8A);
    if (simple != nullptr && (simple->flags & kSimpleHasExtent) != 0 && simple->extent != nullptr) {
      const fb::LaneShort2 extent(static_cast<int16_t>(simple->extent->a), static_cast<int16_t>(simple->extent->b));
      road.add_extent(&extent);
    }
    road.add_laneWidth(width);
    ctx.laneGroupRoads.push_back(road.Finish());
  }
  Offsets<fb::LaneGroupLink> links;
  for (const LndsIdSelectorList* list : g.linkLists) {
    PoolVector<uint64_t> ids;
    for (uint8_t i = 0; i < list->n; ++i) {
      const LndsIdSelector& item = list->items[i];
      uint32_t tile = ctx.tileId;
      // Selector 0 means the tile being built; any other value makes number an index into the tile
      // id table of section 1. With a table of {100, 200}, number 1 picks tile 200 and number 2
      // fails the build.
      if (item.sel != 0) {
        const LndsU32List& table = ctx.tile->section1.tileIds;
        if (item.number >= table.count) return false;
        tile = table.values[item.number];
      }
      ids.push_back(UndirectedId(tile, ctx.blobNumber, item.id));
    }
    links.push_back(fb::CreateLaneGroupLink(b, static_cast<int64_t>(list->id), b.CreateVector(ids.data(), ids.size())));
  }
  // Written for each group, even one without link lists, which then has an empty vector next to
  // its flag.
  ctx.laneGroupLinks.push_back(
      fb::CreateLaneGroupLinkSet(b, g.id, g.linkFlag, b.CreateVector(links.data(), links.size())));
  for (const LndsMarkingArrow* arrow : g.arrows) {
    flatbuffers::Offset<fb::LanePolyline> line;
    // A line that cannot be converted fails the whole tile instead of dropping the one arrow. The
    // same holds for the texts, feature parts and feature outlines below.
    if (!TileRelativeLine(ctx, arrow->line, height2(ctx), false, line)) return false;
    ctx.markingArrows.push_back(fb::CreateMarkingArrow(b, static_cast<int64_t>(arrow->id), g.id, arrow->kind,
                                                       static_cast<int16_t>(arrow->subKind), line,
                                                       static_cast<int32_t>(arrow->u32Value), arrow->u8Value));
  }
  for (const LndsMarkingText* text : g.texts) {
    flatbuffers::Offset<fb::LanePolyline> line;
    if (!TileRelativeLine(ctx, text->line, height2(ctx), false, line)) return false;
    // A missing text becomes an empty string, so the field is present either way.
    auto textOffset = b.CreateString(text->text != nullptr ? text->text : "");
    ctx.markingTexts.push_back(fb::CreateMarkingText(b, g.id, textOffset, static_cast<int16_t>(text->kind), line,
                                                     static_cast<int32_t>(text->u32Value), text->u8Value));
  }
  for (const LndsGroupFeature* f : g.features) {
    Offsets<fb::FeaturePoint> points;
    for (uint8_t i = 0; i < f->n1; ++i) {
      const LndsFeaturePoint& p = f->points[i];
      // The position is a struct, not a table: it lives on the stack and is copied inline when the
      // point table is created, so passing its address is enough.
      const fb::LaneVec3d position = TileRelativePoint(ctx, p.position, height2(ctx));
      auto outline = AbsoluteLine(ctx, p.outline, p.n);
      auto a = values16(ctx, p.mValues, p.m);
      auto k = values16(ctx, p.kValues, p.k);
      points.push_back(fb::CreateFeaturePoint(b, p.kind, p.subKind, &position, static_cast<int16_t>(p.a),
                                              static_cast<int16_t>(p.b), outline, a, k, p.u8Value));
    }
    Offsets<fb::FeaturePart> parts;
    for (uint8_t i = 0; i < f->n2; ++i) {
      flatbuffers::Offset<fb::LanePolyline> line;
      if (!TileRelativeLine(ctx, f->parts[i].line, height2(ctx), false, line)) return false;
      parts.push_back(fb::CreateFeaturePart(b, f->parts[i].kind, line, static_cast<int16_t>(f->parts[i].value),
                                            f->parts[i].u8Value));
    }
    // Both anchor lists have the same layout and differ only in source and count, so one helper
    // converts them. It returns a finished vector and therefore must run before the feature table
    // is created.
    const auto anchors = [&ctx, &b](const LndsFeatureAnchor* list, uint8_t n) {
      Offsets<fb::FeatureAnchor> out;
      for (uint8_t i = 0; i < n; ++i) {
        const fb::LaneVec3d position = TileRelativePoint(ctx, list[i].point, height2(ctx));
        out.push_back(fb::CreateFeatureAnchor(b, &position, static_cast<int16_t>(list[i].number), list[i].u8Value));
      }
      return b.CreateVector(out.data(), out.size());
    };
    auto anchorsA = anchors(f->firstAnchors, f->n3);
    auto anchorsB = anchors(f->secondAnchors, f->n4);
    flatbuffers::Offset<fb::LanePolyline> outlineLine;
    if (!TileRelativeLine(ctx, f->outline.line, height2(ctx), false, outlineLine)) return false;
    auto outline = fb::CreateFeatureOutline(
        b, f->outline.kind, outlineLine, values16(ctx, f->outline.nValues, f->outline.n),
        values16(ctx, f->outline.mValues, f->outline.m), static_cast<int16_t>(f->outline.number), f->outline.u8Value);
    // The vector has one entry or none, depending on hasRef.
    PoolVector<fb::LaneObjectRef> refs;
    if (f->hasRef != 0) {
      uint32_t tile = 0;
      // The tile is resolved first and a failure ends the build, so RefId on the next step works
      // with a reference already known to resolve in the same table.
      if (!RefTile(ctx, ctx.tile->section1.tileIds, f->ref.ref, tile)) return false;
      refs.emplace_back(f->ref.key, RefId(ctx, ctx.tile->section1.tileIds, f->ref.ref), tile, 0);
    }
    auto pointVector = b.CreateVector(points.data(), points.size());
    auto partVector = b.CreateVector(parts.data(), parts.size());
    auto refVector = b.CreateVectorOfStructs(refs.data(), refs.size());
    ctx.laneGroupFeatures.push_back(fb::CreateLaneGroupFeature(b, g.id, static_cast<int32_t>(f->u32Value), pointVector,
                                                               partVector, anchorsA, anchorsB, outline, refVector));
  }
  for (const LndsPointGroup* pg : g.pointGroups) {
    Offsets<fb::PointItem> items;
    for (uint8_t i = 0; i < pg->n; ++i) {
      const LndsPointItem& p = pg->items[i];
      flatbuffers::Offset<flatbuffers::Vector<uint8_t>> label;
      if (p.n >= 1 && p.labels[0].text != nullptr && p.labels[0].text[0] != '\0') {
        // The label is stored as bytes including the terminating zero, so "A1" takes three bytes.
        // An empty or missing label leaves the offset null and the field absent.
        label = b.CreateVector(reinterpret_cast<const uint8_t*>(p.labels[0].text), strlen(p.labels[0].text) + 1);
      }
      const fb::LaneShort3 a(static_cast<int16_t>(p.t1.v[0]), static_cast<int16_t>(p.t1.v[1]),
                             static_cast<int16_t>(p.t1.v[2]));
      const fb::LaneShort3 c(static_cast<int16_t>(p.t2.v[0]), static_cast<int16_t>(p.t2.v[1]),
                             static_cast<int16_t>(p.t2.v[2]));
      const fb::LaneVec3d position = TileRelativePoint(ctx, p.p1, height2(ctx));
      const fb::LaneInt3 ints(p.p2.x, p.p2.y, p.p2.z);
      items.push_back(fb::CreatePointItem(b, p.kind, p.subKind, p.value, label, &a, &c, &position, &ints,
                                          static_cast<int16_t>(p.tail)));
    }
    ctx.pointGroups.push_back(fb::CreatePointGroup(b, g.id, static_cast<int64_t>(pg->id1),
                                                   b.CreateVector(items.data(), items.size()),
                                                   static_cast<int32_t>(pg->u32Value)));
  }
  return true;
}

// Resolves references to objects of other tiles and appends those not yet in the list. The list
// belongs to the context and is carried over from blob to blob, so repeats are dropped across
// blobs as well. Each entry is compared with the ones before it, so the cost grows with the square
// of the list length.
bool objectRefs(BuildContext& ctx, const LndsKeyedObjectRefList& list, PoolVector<fb::LaneObjectRef>& out) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const LndsKeyedObjectRef& r = list.items[i];
    // Entries of these lists name objects of other tiles.
    if (r.ref.sel == 0) return false;
    uint32_t tile = 0;
    if (!RefTile(ctx, ctx.tile->section1.tileIds, r.ref, tile)) return false;
    const fb::LaneObjectRef ref(r.key, DirectedId(tile, ctx.blobNumber, r.ref.local), tile, 0);
    const bool seen = std::any_of(out.begin(), out.end(), [&ref](const fb::LaneObjectRef& o) {
      // Two references are equal when key, object and tile agree; the fourth field is a constant 0
      // here and needs no test.
      return o.sourceKey() == ref.sourceKey() && o.objectId() == ref.objectId() && o.tileId() == ref.tileId();
    });
    if (!seen) out.push_back(ref);
  }
  return true;
}

void namedObjects(BuildContext& ctx) {
  flatbuffers::FlatBufferBuilder& b = ctx.builder;
  const LndsTileSection3& s = ctx.tile->section3;
  // The fallback runs in steps: the text of the object's own language entry, then the language of
  // the tile, then the built-in default. An empty text counts as missing at each step.
  const char* defaultLanguage =
      s.languages.language != nullptr && s.languages.language[0] != '\0' ? s.languages.language : kLaneDefaultLanguage;
  // The language entries name their object by index and may come in any order or be missing, so
  // they are first spread into an array with one place per object. An index past the last object
  // is ignored, and of two entries for one object the later wins.
  PoolVector<const LndsNameLanguage*> languages(s.namedObjects.count, nullptr);
  for (uint16_t i = 0; i < s.languages.n; ++i) {
    const LndsNameLanguage& entry = s.languages.names[i];
    if (entry.index < languages.size()) languages[entry.index] = &entry;
  }
  // Styles are spread in the same way, with -1 for an object without one. If entry {index 2, value
  // 0} is present, the third object takes item 0 of the extension.
  PoolVector<int64_t> styles(s.namedObjects.count, -1);
  for (uint16_t i = 0; i < s.nameStyles.count; ++i) {
    const LndsNameStyleIndex& entry = s.nameStyles.items[i];
    if (entry.index < styles.size()) styles[entry.index] = entry.value;
  }
  for (uint16_t i = 0; i < s.namedObjects.count; ++i) {
    const LndsNamedObject& o = s.namedObjects.items[i];
    PoolVector<uint64_t> ids;
    // Local references are turned into directed ids of this tile and blob, whereas the other known
    // kind already carries full ids. An unknown kind keeps the object but gives it an empty id
    // list.
    if (o.kind == kNamedLocalRefs) {
      for (uint16_t k = 0; k < o.idCount; ++k) ids.push_back(DirectedId(ctx.tileId, ctx.blobNumber, o.localRefs[k]));
    } else if (o.kind == kNamedIds) {
      ids.assign(o.ids, o.ids + o.idCount);
    }
    auto idVector = b.CreateVector(ids.data(), ids.size());
    flatbuffers::Offset<flatbuffers::String> name;
    if (o.n >= 1 && o.strings[0].text != nullptr) name = b.CreateString(o.strings[0].text);
    const LndsNameLanguage* entry = languages[i];
    const char* language =
        entry != nullptr && entry->text != nullptr && entry->text[0] != '\0' ? entry->text : defaultLanguage;
    auto languageOffset = b.CreateString(language);
    flatbuffers::Offset<fb::NameRanges> ranges;
    // The ranges depend on the entry and not on its text: an entry with empty text still supplies
    // its ranges while the language falls back to the default.
    if (entry != nullptr) {
      ranges = fb::CreateNameRanges(b, b.CreateVector(reinterpret_cast<const int32_t*>(entry->first), entry->n1),
                                    b.CreateVector(reinterpret_cast<const int32_t*>(entry->second), entry->n2));
    }
    flatbuffers::Offset<fb::NameStyle> style;
    // The upper bound matters because the style index comes from the tile while the items come
    // from the separately decoded extension, which can hold fewer items. An index out of range
    // leaves the style out and does not fail the build.
    if (styles[i] >= 0 && static_cast<uint64_t>(styles[i]) < ctx.extension.items_count) {
      const LndsTileExtensionItem& item = ctx.extension.items[styles[i]];
      auto styleRanges = fb::CreateNameRanges(
          b, b.CreateVector(reinterpret_cast<const int32_t*>(item.lists.firstValues), item.lists.firstValues_count),
          b.CreateVector(reinterpret_cast<const int32_t*>(item.lists.secondValues), item.lists.secondValues_count));
      style = fb::CreateNameStyle(b, b.CreateString(item.secondText != nullptr ? item.secondText : ""),
                                  b.CreateString(item.firstText != nullptr ? item.firstText : ""), styleRanges);
    }
    ctx.namedObjects.push_back(fb::CreateNamedObject(b, o.kind, idVector, name, static_cast<int32_t>(o.u32Value),
                                                     o.u8Value, static_cast<int16_t>(o.number), languageOffset, ranges,
                                                     style));
  }
}

// Writes the tables that belong to the tile as a whole. It appends to lists in the context that
// are shared by all blobs of the tile, and a false return fails the whole build. Lines and points
// here use the base height of section 3.
bool tileTables(BuildContext& ctx) {
  flatbuffers::FlatBufferBuilder& b = ctx.builder;
  if (b.GetSize() > kLaneTileMaxBytes) return false;
  const LndsTileRecord& t = *ctx.tile;
  if (!objectRefs(ctx, t.section1.refsA, ctx.refsA) || !objectRefs(ctx, t.section1.refsB, ctx.refsB)) return false;
  const LndsTileSection3& s = t.section3;
  for (uint16_t i = 0; i < s.roadAreas.count; ++i) {
    const LndsRoadArea& a = s.roadAreas.items[i];
    flatbuffers::Offset<fb::LanePolyline> line;
    if (!TileRelativeLine(ctx, a.line, height3(ctx), false, line)) return false;
    auto vec = vec2Values(ctx, a.vectors);
    auto v16 = values16(ctx, a.values.values, a.values.count);
    ctx.roadAreas.push_back(fb::CreateRoadArea(b, static_cast<int64_t>(a.id), a.kind, static_cast<int32_t>(a.u32Value),
                                               a.u8Value, line, vec, v16));
  }
  for (uint16_t i = 0; i < s.linkedAreas.count; ++i) {
    const LndsLinkedArea& a = s.linkedAreas.items[i];
    flatbuffers::Offset<fb::LanePolyline> line;
    if (!TileRelativeLine(ctx, a.line, height3(ctx), false, line)) return false;
    auto vec = vec2Values(ctx, a.vectors);
    auto v16 = values16(ctx, a.values.values, a.values.count);
    ctx.linkedAreas.push_back(fb::CreateLinkedArea(b, static_cast<int64_t>(a.id1), static_cast<int64_t>(a.id2), a.kind,
                                                   static_cast<int32_t>(a.u32Value), a.u8Value, line, vec, v16));
  }
  for (uint16_t i = 0; i < s.curbLines.count; ++i) {
    const LndsCurbLine& c = s.curbLines.items[i];
    // A curb line must have at least one 32-bit value and one byte; an empty list on either side
    // fails the tile.
    if (c.n1 == 0 || c.n2 == 0) return false;
    flatbuffers::Offset<fb::LanePolyline> line;
    if (!TileRelativeLine(ctx, c.line, height3(ctx), false, line)) return false;
    PoolVector<uint64_t> keys;
    // Only the keys of the references are kept. Without the flag the list is not read and the
    // vector is empty.
    if (c.hasRefs != 0) {
      for (uint32_t k = 0; k < c.refs.count; ++k) keys.push_back(c.refs.items[k].key);
    }
    const fb::LaneFraction2 range = FractionPair(c.range);
    auto values32 = b.CreateVector(reinterpret_cast<const int32_t*>(c.u32Values), c.n1);
    auto bytes = b.CreateVector(c.u8Values, c.n2);
    auto keyVector = b.CreateVector(keys.data(), keys.size());
    ctx.curbLines.push_back(
        fb::CreateCurbLine(b, static_cast<int64_t>(c.id), c.kind, values32, bytes, line, &range, keyVector));
  }
  for (uint16_t i = 0; i < s.segmentSets.count; ++i) {
    const LndsSegmentSet& set = s.segmentSets.items[i];
    Offsets<fb::LaneSegment> segments;
    // The segments are finished first and the set that holds their vector after them; one segment
    // with a bad line fails the tile.
    for (uint8_t k = 0; k < set.n; ++k) {
      const LndsSetSegment& seg = set.parts[k];
      flatbuffers::Offset<fb::LanePolyline> line;
      if (!TileRelativeLine(ctx, seg.line, height3(ctx), false, line)) return false;
      segments.push_back(fb::CreateLaneSegment(b, static_cast<int64_t>(seg.id), static_cast<int32_t>(seg.u32Value),
                                               seg.u8Value, line));
    }
    ctx.laneSegmentSets.push_back(fb::CreateLaneSegmentSet(
        b, static_cast<int64_t>(set.id1), static_cast<int64_t>(set.id2), static_cast<int32_t>(set.u32Value),
        set.u8Value, b.CreateVector(segments.data(), segments.size())));
  }
  for (uint16_t i = 0; i < s.linearObjects.count; ++i) {
    const LndsLinearObject& o = s.linearObjects.items[i];
    flatbuffers::Offset<fb::LanePolyline> line;
    if (!TileRelativeLine(ctx, o.line, height3(ctx), false, line)) return false;
    ctx.linearObjects.push_back(fb::CreateLinearObject(b, static_cast<int64_t>(o.id1), static_cast<int64_t>(o.id2),
                                                       o.v1, static_cast<int32_t>(o.u32Value), o.u8Value, o.v2, o.v3,
                                                       line));
  }
  for (uint16_t i = 0; i < s.sequences.count; ++i) {
    const LndsObjectSequence& q = s.sequences.items[i];
    Offsets<fb::SequenceItem> items;
    for (uint8_t k = 0; k < q.m; ++k) {
      const LndsSequenceItem& item = q.items[k];
      // Sequence references are resolved through the number list of section 3, not through the
      // tile id table of section 1 used by the other references. An id of 0 is taken as unresolved
      // and fails the tile.
      const uint64_t id = RefId(ctx, s.u32List, item.ref);
      if (id == 0) return false;
      items.push_back(fb::CreateSequenceItem(b, static_cast<int16_t>(item.a), static_cast<int16_t>(item.b),
                                             static_cast<int32_t>(item.u32Value), item.u8Value,
                                             static_cast<int64_t>(id)));
    }
    ctx.objectSequences.push_back(
        fb::CreateObjectSequence(b, static_cast<int64_t>(q.id), b.CreateVector(items.data(), items.size())));
  }
  const LndsU32List& table = t.section1.tileIds;
  for (uint16_t i = 0; i < t.section1.pointPairs.count; ++i) {
    const LndsPointPair& p = t.section1.pointPairs.items[i];
    // The number selects the tile that both points are relative to, so they are converted against
    // that tile and not the one being built. The index must be checked before the table is read.
    if (p.number >= table.count) return false;
    const uint32_t tile = table.values[p.number];
    const fb::LaneVec3d from = TileRelativePointOf(tile, p.a, height3(ctx));
    const fb::LaneVec3d to = TileRelativePointOf(tile, p.b, height3(ctx));
    ctx.segmentPairs.push_back(fb::CreateSegmentPair(b, tile, &from, &to));
  }
  for (uint16_t i = 0; i < table.count; ++i) {
    const int32_t id = static_cast<int32_t>(table.values[i]);
    // Ids are kept once, in the order first seen, also across blobs: a table of {7, 9, 7} adds 7
    // and 9. The order is part of the output bytes.
    if (std::find(ctx.referencedTileIds.begin(), ctx.referencedTileIds.end(), id) == ctx.referencedTileIds.end()) {
      ctx.referencedTileIds.push_back(id);
    }
  }
  for (uint8_t i = 0; i < s.sharedObjects.count; ++i) {
    const LndsSharedObject& o = s.sharedObjects.items[i];
    // The first object of a kind wins. The set of kinds lives in the context, so a later blob
    // cannot add the same kind again.
    if (!ctx.sharedKinds.insert(o.kind).second) continue;
    auto line = AbsoluteLine(ctx, o.points, o.n);
    auto vec = vec2Values(ctx, o.vectors);
    auto v16 = values16(ctx, o.values.values, o.values.count);
    auto object = fb::CreateSharedObject(b, o.kind, line, vec, v16);
    ctx.sharedObjects.push_back(fb::CreateSharedObjectEntry(b, o.kind, object));
  }
  for (uint16_t i = 0; i < s.rangeValues.count; ++i) {
    const LndsRangeValue& v = s.rangeValues.items[i];
    // Bit 0 of the flags goes into the first field and bit 1 tells whether a value exists. Flags 3
    // give 1 and 1 with the key stored; flags 1 give 1 and 0, and the key is written as 0 without
    // being read.
    const bool hasValue = (v.flags & kRangeValueHasValue) != 0;
    ctx.rangeValues.emplace_back(static_cast<uint8_t>(v.flags & 1), Fraction(v.range.a, v.range.w),
                                 Fraction(v.range.b, v.range.w), static_cast<uint8_t>(hasValue ? 1 : 0),
                                 hasValue ? v.ref.key : 0);
  }
  for (uint16_t i = 0; i < s.renderPoints.count; ++i) {
    const LndsRenderPoint& p = s.renderPoints.items[i];
    // The low four bits choose which part of the variant is read: kind 0 has the byte and both
    // numbers, kind 1 the byte alone, kind 2 the group. The fields that do not apply are left out
    // of the table, so each read must stay behind its kind test.
    const uint8_t kind = static_cast<uint8_t>(p.variant.kind & kRenderKindMask);
    flatbuffers::Offset<fb::RenderPointGroup> group;
    if (kind == kRenderGroup) {
      const LndsRenderPointGroup& g = p.variant.group;
      Offsets<fb::RenderPointItem> items;
      for (uint8_t k = 0; k < g.n; ++k) {
        const LndsRenderPointItem& item = g.items[k];
        const fb::LaneVec3d position = TileRelativePoint(ctx, item.point, height3(ctx));
        items.push_back(fb::CreateRenderPointItem(b, static_cast<int64_t>(item.id1), static_cast<int64_t>(item.id2),
                                                  item.b1, item.b2, &position, static_cast<int16_t>(item.a),
                                                  static_cast<int16_t>(item.b), static_cast<int32_t>(item.u32Value),
                                                  item.u8Value, item.c));
      }
      uint32_t tile = 0;
      // A group must have a reference that resolves, otherwise the tile fails; other kinds skip
      // this step.
      if (!RefTile(ctx, table, g.ref.ref, tile)) return false;
      const fb::LaneObjectRef ref(g.ref.key, RefId(ctx, table, g.ref.ref), tile, 0);
      group = fb::CreateRenderPointGroup(b, g.kind, static_cast<int16_t>(g.number), &ref,
                                         b.CreateVector(items.data(), items.size()));
    }
    const fb::LaneVec3d position = TileRelativePoint(ctx, p.point, height3(ctx));
    // The group and the position are ready before the table is opened, since the group is a table
    // of its own and could not be built inside it.
    fb::RenderPointBuilder r(b);
    r.add_objectId(static_cast<int64_t>(p.id));
    r.add_kind(kind);
    if (kind == kRenderValues || kind == kRenderByte) r.add_code(p.variant.byteValue);
    if (kind == kRenderValues) {
      r.add_valueA(static_cast<int16_t>(p.variant.a));
      r.add_valueB(static_cast<int16_t>(p.variant.b));
    }
    r.add_group(group);
    r.add_attribute32(static_cast<int32_t>(p.u32Value));
    r.add_attribute8(p.u8Value);
    r.add_position(&position);
    r.add_attribute16(static_cast<int16_t>(p.number));
    ctx.renderPoints.push_back(r.Finish());
  }
  namedObjects(ctx);
  for (uint8_t i = 0; i < s.objectIdEntries.count; ++i) {
    const LndsObjectIdEntry& e = s.objectIdEntries.items[i];
    // Ids are appended to the two lists in the context, where those of earlier blobs already
    // stand. Entries of another kind are ignored.
    if (e.kind == kObjectIdKind1) ctx.idsKind1.insert(ctx.idsKind1.end(), e.ids, e.ids + e.n);
    if (e.kind == kObjectIdKind2) ctx.idsKind2.insert(ctx.idsKind2.end(), e.ids, e.ids + e.n);
  }
  // The table is written anew for each blob from the growing lists, so the last one covers all
  // blobs and is the one the root refers to. Earlier versions remain in the buffer as bytes that
  // nothing points to.
  ctx.objectIdSets = fb::CreateObjectIdSets(b, b.CreateVector(ctx.idsKind1.data(), ctx.idsKind1.size()),
                                            b.CreateVector(ctx.idsKind2.data(), ctx.idsKind2.size()));
  for (uint16_t i = 0; i < t.section1.strings.count; ++i) {
    const char* text = t.section1.strings.items[i];
    if (text != nullptr) ctx.stringTable.push_back(b.CreateString(text));
  }
  return true;
}

// Converts the blob in ctx.tile in a fixed order: collect the groups, complete them from their
// twins, write the group tables, then the tile tables. The groups must be complete before any is
// written, since values of one id may come from either section.
bool convertTile(BuildContext& ctx) {
  // Taken before tileTables adds this blob's strings, so it marks where they begin: if earlier
  // blobs left 4 strings, the base is 4.
  ctx.stringBase = static_cast<uint32_t>(ctx.stringTable.size());
  if (!assemble(ctx, ctx.tile->section1.features) || !assemble(ctx, ctx.tile->section2.features)) return false;
  // Ascending id order: the same record gives the same bytes.
  for (auto& [id, group] : ctx.groups) {
    // The twin has the same id with bit 31 flipped: 0x500600001 and 0x580600001 belong together.
    // find is used because the subscript operator would insert a missing twin into the map while
    // it is being walked.
    const auto twinIt = ctx.groups.find(static_cast<int64_t>(static_cast<uint64_t>(id) ^ (uint64_t{1} << 31)));
    const GroupRecord* twin = twinIt != ctx.groups.end() ? &twinIt->second : nullptr;
    // A zero byte is filled from the twin, and a value of its own is never replaced. If only one
    // of the pair has a value, both end up with it, whichever is visited first.
    if (group.attribute8D == 0 && twin != nullptr) group.attribute8D = twin->attribute8D;
  }
  // A second pass is needed because BuildLaneGroups also receives the twin: within a single pass,
  // a twin with a higher id would not have been filled in yet.
  for (auto& [id, group] : ctx.groups) {
    const auto twinIt = ctx.groups.find(static_cast<int64_t>(static_cast<uint64_t>(id) ^ (uint64_t{1} << 31)));
    const GroupRecord* twin = twinIt != ctx.groups.end() ? &twinIt->second : nullptr;
    if (!BuildLaneGroups(ctx, group, twin) || !groupTables(ctx, group)) return false;
  }
  // The groups point into the decoded tile, which is released after this call. Clearing them also
  // keeps the next blob from being merged into the groups of this one.
  ctx.groups.clear();
  return tileTables(ctx);
}

void decodeExtension(BuildContext& ctx, const veld::TileDataSet* extensions) {
  // The context is reused for each blob, so the previous extension is released first; otherwise
  // its styles could be applied to the names of the next blob.
  ReleaseLndsTileExtension(ctx.extension);
  if (extensions == nullptr) return;
  for (int32_t i = 0; i < extensions->getCount(); ++i) {
    veld::TileData* item = const_cast<veld::TileDataSet*>(extensions)->getTileData(static_cast<uint32_t>(i));
    // Only items with the same blob number are tried. The cast above is needed because the getter
    // is not const.
    if (item == nullptr || (static_cast<uint32_t>(item->dataType()) & kBlobNumberBits) != ctx.blobNumber) continue;
    const size_t size = item->isValid() ? static_cast<size_t>(item->getSize()) : 0;
    // The first matching item that decodes ends the search, and one that does not is passed over.
    // The function reports nothing back, as a tile without an extension is still built.
    if (DecodeLndsTileExtension(static_cast<const uint8_t*>(item->getData()), size, ctx.extension)) return;
  }
}

// An empty list gives an empty vector and not an absent field, so readers find the field in either
// case.
template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> vectorOf(BuildContext& ctx, const Offsets<T>& list) {
  return ctx.builder.CreateVector(list.data(), list.size());
}

void writeRoot(BuildContext& ctx, int32_t status, uint32_t tileId) {
  flatbuffers::FlatBufferBuilder& b = ctx.builder;
  // Without any converted blob no id sets exist yet, so a table with two empty vectors takes their
  // place.
  if (ctx.objectIdSets.IsNull())
    ctx.objectIdSets = fb::CreateObjectIdSets(b, b.CreateVector<uint64_t>({}), b.CreateVector<uint64_t>({}));
  auto laneGroups = vectorOf(ctx, ctx.laneGroups);
  auto roads = vectorOf(ctx, ctx.laneGroupRoads);
  auto links = vectorOf(ctx, ctx.laneGroupLinks);
  auto shared = vectorOf(ctx, ctx.sharedObjects);
  auto features = vectorOf(ctx, ctx.laneGroupFeatures);
  auto arrows = vectorOf(ctx, ctx.markingArrows);
  auto texts = vectorOf(ctx, ctx.markingTexts);
  auto ranges = b.CreateVectorOfStructs(ctx.rangeValues.data(), ctx.rangeValues.size());
  auto segmentSets = vectorOf(ctx, ctx.laneSegmentSets);
  auto linear = vectorOf(ctx, ctx.linearObjects);
  auto render = vectorOf(ctx, ctx.renderPoints);
  auto areas = vectorOf(ctx, ctx.roadAreas);
  auto linked = vectorOf(ctx, ctx.linkedAreas);
  auto curbs = vectorOf(ctx, ctx.curbLines);
  auto pointGroups = vectorOf(ctx, ctx.pointGroups);
  auto referenced = b.CreateVector(ctx.referencedTileIds.data(), ctx.referencedTileIds.size());
  auto refsA = b.CreateVectorOfStructs(ctx.refsA.data(), ctx.refsA.size());
  auto named = vectorOf(ctx, ctx.namedObjects);
  auto sequences = vectorOf(ctx, ctx.objectSequences);
  auto pairs = vectorOf(ctx, ctx.segmentPairs);
  auto strings = b.CreateVector(ctx.stringTable.data(), ctx.stringTable.size());
  auto refsB = b.CreateVectorOfStructs(ctx.refsB.data(), ctx.refsB.size());
  // All vectors are finished above this line because none may be created while the root table is
  // open. A new field therefore needs two steps: its vector above, its add call below.
  fb::LaneTileBuilder root(b);
  root.add_status(status);
  root.add_tileId(tileId);
  root.add_laneGroups(laneGroups);
  root.add_laneGroupRoads(roads);
  root.add_laneGroupLinks(links);
  root.add_sharedObjects(shared);
  root.add_laneGroupFeatures(features);
  root.add_markingArrows(arrows);
  root.add_markingTexts(texts);
  root.add_rangeValues(ranges);
  root.add_laneSegmentSets(segmentSets);
  root.add_linearObjects(linear);
  root.add_renderPoints(render);
  root.add_roadAreas(areas);
  root.add_linkedAreas(linked);
  root.add_curbLines(curbs);
  root.add_pointGroups(pointGroups);
  root.add_referencedTileIds(referenced);
  root.add_objectRefsA(refsA);
  root.add_objectIdSets(ctx.objectIdSets);
  root.add_namedObjects(named);
  root.add_objectSequences(sequences);
  root.add_segmentPairs(pairs);
  root.add_stringTable(strings);
  root.add_objectRefsB(refsB);
  b.Finish(root.Finish());
}

// Closes the buffer and passes it to the result. If the result does not accept the bytes, a
// default LaneTileData is returned, the same answer as for the other failures of the build.
LaneTileData finish(BuildContext& ctx, int32_t status, uint32_t tileId) {
  writeRoot(ctx, status, tileId);
  LaneTileData out;
  if (!out.adoptBytes(ctx.builder.GetBufferPointer(), ctx.builder.GetSize(), true)) return LaneTileData();
  return out;
}

}  // namespace

// Builds one tile out of all its blobs, or returns a default LaneTileData as soon as any of them
// fails; there is no partial result. A record without a blob set is not a failure: it gives a tile
// with status, id and empty tables.
LaneTileData BuildLaneTile(const LndsTileBlobData& record) {
  // The builder, the arenas and the containers live on the pool.
  if (LanePoolManager::instance() == nullptr) {
    debugAbort("BuildLaneTile", __LINE__);
    return LaneTileData();
  }
  veld::TileDataSet* blobs = record.tileData;
  if (blobs == nullptr) {
    BuildContext ctx(kLaneBuilderEmptyBytes);
    return finish(ctx, record.status, record.tileId);
  }
  // One context serves all blobs, so their tables gather in the same lists and a single root is
  // written at the end.
  BuildContext ctx(kLaneBuilderInitialBytes);
  // Scalars equal to their schema default are not stored, which saves space; readers get the
  // default back through the accessors.
  ctx.builder.ForceDefaults(false);
  for (int32_t i = 0; i < blobs->getCount(); ++i) {
    veld::TileData* item = blobs->getTileData(static_cast<uint32_t>(i));
    // One missing or invalid blob fails the whole tile, even if earlier blobs were converted.
    if (item == nullptr || !item->isValid()) return LaneTileData();
    // Number and tile id must be set before the steps below, because ids and the search for the
    // extension depend on them. A data type of 0x1000D gives number 13.
    ctx.blobNumber = static_cast<uint16_t>(static_cast<uint32_t>(item->dataType()) & kBlobNumberBits);
    ctx.tileId = static_cast<uint32_t>(blobs->tileId());
    // The decoder takes its memory through the pool callbacks, and pool memory goes back on the
    // thread that took it, so decoding and release have to stay on the same thread.
    const LndsTileSource source{static_cast<const uint8_t*>(item->getData()), item->getSize(), kAllSections,
                                PoolDecoderAllocate, PoolDecoderRelease};
    LndsTileRecord* tile = nullptr;
    if (DecodeLndsTileBlob(source, &tile) != 0 || tile == nullptr) return LaneTileData();
    tile->dataLevel = ctx.blobNumber;
    tile->tileId = static_cast<int32_t>(ctx.tileId);
    decodeExtension(ctx, record.extraTileData);
    ctx.tile = tile;
    // The outcome is kept in a variable so that the tile is released on success and on failure
    // alike. ctx.tile is cleared first, so the context does not hold a pointer to released memory.
    const bool converted = convertTile(ctx);
    ctx.tile = nullptr;
    ReleaseLndsTile(tile);
    if (!converted) return LaneTileData();
  }
  // Status and tile id of the root come from the record, while the ids inside the tables were
  // formed with the tile id of the blob set.
  return finish(ctx, record.status, record.tileId);
}

}  // namespace lane
