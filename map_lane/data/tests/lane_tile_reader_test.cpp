// The lane tile reader over small builder-written tiles: the section mask
// and its widening, the point range of low-level roads, the mesh map's
// signed kinds, the zero rules of spots, coded values, limits and model
// keys, lists too long for their count fields, and a second read of the
// same tile. The tile arena's block reuse closes the file.
#include "map_lane/data/lane_tile_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "map_lane/data/lane_tile_data.h"

namespace lane {
namespace {

using veld::lnds::LndsTile;
using Builder = flatbuffers::FlatBufferBuilder;

// The height climbs by 1 per point from 10, so a check can tell which point it got: point 2 has z
// 12. Zero points still give a polyline with a vector, only an empty one, which is how the road
// test gets its line without points.
flatbuffers::Offset<fb::LanePolyline> line(Builder& b, uint32_t points) {
  std::vector<fb::LaneVec3d> p;
  for (uint32_t i = 0; i < points; ++i) p.emplace_back(116.0 + i * 1e-5, 39.0, 10.0 + i);
  return fb::CreateLanePolyline(b, b.CreateVectorOfStructs(p));
}

// Finishes the buffer, so all children of the root must have been created before the call.
// EXPECT_TRUE is used because the ASSERT macros of gtest return without a value and cannot be used
// in a function that returns one. A failed adoption is therefore recorded, but the data still goes
// back to the caller.
LaneTileData adopt(Builder& b, flatbuffers::Offset<fb::LaneTile> root) {
  b.Finish(root);
  LaneTileData data;
  EXPECT_TRUE(data.adoptBytes(b.GetBufferPointer(), b.GetSize(), true));
  return data;
}

const uint32_t kAllSections = LaneTileData::widenMask(kLaneParserSectionMask);

// Walks the section bits from lane groups to extra areas, both ends included. A section numbered
// after kLaneSectionExtraAreas lies outside the loop, so a new last section needs the upper bound
// moved with it.
TEST(LaneTileReader, ParserMaskNamesEverySection) {
  for (uint32_t bit = kLaneSectionLaneGroups; bit <= kLaneSectionExtraAreas; ++bit) {
    EXPECT_NE(kAllSections & (1u << bit), 0u) << bit;
  }
}

// Low-level roads: the trimmed point range and the attribute defaults.
TEST(LaneTileReader, LowLevelRoadRangesAndAttributes) {
  // front and back are the trims to store; start and end are the expected first and last point
  // index, both inclusive. With hasTrims false, neither the trims nor the attribute table is
  // written.
  struct Case {
    uint32_t points;
    bool hasTrims;
    int16_t front, back;
    uint16_t start, end;
  };
  const Case cases[] = {
      {10, true, 2, 3, 2, 6},          {10, true, 6, 3, 0, 9},  {10, true, 0, 10, 0, 9},
      {0, true, 2, 3, 0xFFFF, 0xFFFF}, {10, false, 0, 0, 0, 0}, {2, true, 0, 0, 0, 1},
  };
  Builder b;
  std::vector<flatbuffers::Offset<fb::LaneGroupRoad>> roads;
  for (const Case& c : cases) {
    // The line and the attribute table are finished before the road builder starts, because
    // flatbuffers cannot build one table inside another that is still open.
    auto l = line(b, c.points);
    auto attrs = fb::RoadAttributeBitsBuilder(b).Finish();
    fb::LaneGroupRoadBuilder road(b);
    // The size before the push is the index of the case, so the checks below can expect 0x100 + i.
    road.add_groupId(0x100 + static_cast<int64_t>(roads.size()));
    road.add_referenceLine(l);
    if (c.hasTrims) {
      // A flatbuffers struct is stored inline and add_extent copies it into the buffer at once, so
      // a local whose scope ends here is enough.
      fb::LaneShort2 trims(c.front, c.back);
      road.add_extent(&trims);
      road.add_attributes(attrs);  // present but empty: attrB reads its default
    }
    roads.push_back(road.Finish());
  }
  // The explicit length 9 counts 4 letters, the zero byte and 4 letters. A reader that took the
  // name as a C string would stop after "Ring" and fail the comparison below.
  auto name = b.CreateString(std::string("Ring\0Road", 9));
  auto l = line(b, 3);
  fb::LaneGroupRoadBuilder named(b);
  named.add_name(name);
  named.add_referenceLine(l);
  named.add_attribute8A(2);
  named.add_attribute8D(7);
  named.add_laneWidth(3.25f);
  roads.push_back(named.Finish());
  auto v = b.CreateVector(roads);
  fb::LaneTileBuilder root(b);
  root.add_tileId(2622199468u);
  root.add_tileFlag(9);
  root.add_laneGroupRoads(v);
  LaneTileData data = adopt(b, root.Finish());

  LndsTile tile;
  ASSERT_TRUE(data.fillLndsTile(tile, LaneSectionMask(kLaneSectionLowLevelRoads)));
  EXPECT_EQ(tile.tileID, 2622199468u);
  EXPECT_EQ(tile.tileAttr, 9u);
  // One more than the cases, for the named road appended after the loop.
  ASSERT_EQ(tile.lowLevelRoads.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& road = tile.lowLevelRoads[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(road.roadId, 0x100 + i);
    EXPECT_EQ(road.geometry.pointsCnt, cases[i].points);
    EXPECT_EQ(road.geometry.points == nullptr, cases[i].points == 0);
    EXPECT_EQ(road.rangeStart, cases[i].start);
    EXPECT_EQ(road.rangeEnd, cases[i].end);
    // An attribute table that is present but empty gives the schema default 1, while a missing
    // table gives 0. The two must not be merged into one default.
    EXPECT_EQ(road.attrB, cases[i].hasTrims ? 1u : 0u);
  }
  const auto& last = tile.lowLevelRoads.back();
  EXPECT_EQ(last.name, std::string("Ring\0Road", 9));
  EXPECT_EQ(last.level, 2u);
  EXPECT_EQ(last.codeA, 7u);
  EXPECT_FLOAT_EQ(last.width, 3.25f);
  EXPECT_DOUBLE_EQ(last.geometry.points[2].z, 12.0);
  // Widened: bit 1 also reads lane groups and id groups (none stored here).
  EXPECT_TRUE(tile.laneGroups.empty());
}

// A tile with something in every marking section and in two others; mask
// 0x10 widens to the marking sections and reads nothing else.
TEST(LaneTileReader, MarkingMaskReadsOnlyTheMarkingSections) {
  Builder b;
  // The one polyline is shared by the arrow, the text and the road area: flatbuffers lets several
  // tables refer to the same offset.
  auto l = line(b, 2);
  std::vector<flatbuffers::Offset<fb::MarkingArrow>> arrows = {
      fb::CreateMarkingArrow(b, /*objectId=*/99, /*groupId=*/5, 3, 12, l, 71016, 2)};
  auto text = b.CreateString("BUS");
  std::vector<flatbuffers::Offset<fb::MarkingText>> texts = {fb::CreateMarkingText(b, 6, text, 1, l, 71018, 1)};
  std::vector<flatbuffers::Offset<fb::PointGroup>> objects = {fb::CreatePointGroup(b, 7, 8, 0, 4)};
  std::vector<flatbuffers::Offset<fb::LaneGroupFeature>> features = {fb::CreateLaneGroupFeature(b, 9, 10)};
  std::vector<flatbuffers::Offset<fb::RoadArea>> areas = {fb::CreateRoadArea(b, 11, 1, 71012, 0, l)};
  std::vector<flatbuffers::Offset<fb::LaneGroup>> groups = {fb::CreateLaneGroup(b, 12)};
  auto av = b.CreateVector(arrows);
  auto tv = b.CreateVector(texts);
  auto ov = b.CreateVector(objects);
  auto fv = b.CreateVector(features);
  auto rv = b.CreateVector(areas);
  auto gv = b.CreateVector(groups);
  fb::LaneTileBuilder root(b);
  root.add_tileId(77);
  root.add_markingArrows(av);
  root.add_markingTexts(tv);
  root.add_pointGroups(ov);
  root.add_laneGroupFeatures(fv);
  root.add_roadAreas(rv);
  root.add_laneGroups(gv);
  LaneTileData data = adopt(b, root.Finish());

  LndsTile tile;
  ASSERT_TRUE(data.fillLndsTile(tile, 0x10));
  ASSERT_EQ(tile.markingArrows.size(), 1u);
  EXPECT_EQ(tile.markingArrows[0].id, 5u);  // field 0 of the arrow is never read
  EXPECT_EQ(tile.markingArrows[0].valueA, 12u);
  EXPECT_EQ(tile.markingArrows[0].mainkey, 71016u);
  EXPECT_EQ(tile.markingArrows[0].geometry.pointsCnt, 2u);
  ASSERT_EQ(tile.markingTexts.size(), 1u);
  EXPECT_EQ(tile.markingTexts[0].text, "BUS");
  ASSERT_EQ(tile.markingObjects.size(), 1u);
  EXPECT_EQ(tile.markingObjects[0].valueA, 4u);
  ASSERT_EQ(tile.markingGroups.size(), 1u);
  EXPECT_EQ(tile.markingGroups[0].valueA, 10u);
  // Both sections hold a record in the buffer, so an empty list here shows that the mask kept them
  // out and not that there was nothing to read.
  EXPECT_TRUE(tile.roadAreas.empty());
  EXPECT_TRUE(tile.laneGroups.empty());
  EXPECT_EQ(tile.tileID, 77u);

  // Every section at once; then a second read with a narrower mask leaves
  // nothing of the first behind (its arena memory is reused).
  ASSERT_TRUE(data.fillLndsTile(tile, kAllSections));
  EXPECT_EQ(tile.roadAreas.size(), 1u);
  EXPECT_EQ(tile.laneGroups.size(), 1u);
  ASSERT_TRUE(data.fillLndsTile(tile, LaneSectionMask(kLaneSectionRoadAreas)));
  EXPECT_EQ(tile.roadAreas.size(), 1u);
  EXPECT_TRUE(tile.laneGroups.empty());
  EXPECT_TRUE(tile.markingArrows.empty());
}

TEST(LaneTileReader, MeshesAreKeyedBySignedKindLastWins) {
  Builder b;
  std::vector<flatbuffers::Offset<fb::SharedObjectEntry>> entries;
  // Kind 3 comes twice, so the entry with attribute 11 must replace the one with 10. Kind 200 does
  // not fit a signed byte and reads as 200 - 256 = -56.
  const uint8_t kinds[] = {3, 3, 1, 200};
  const uint16_t attrs[] = {10, 11, 12, 13};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    auto l = line(b, 3);
    // The low 32 bits are the first coordinate and the high 32 bits the second. Swapping the
    // halves would turn the expected (0.5, 1.0) into (1.0, 0.5).
    const uint64_t uv = (static_cast<uint64_t>(0x3F800000u) << 32) | 0x3F000000u;  // (0.5, 1.0)
    auto uvs = b.CreateVector(std::vector<uint64_t>{uv});
    // The schema stores the indexes as signed 16-bit values, so index 65535 has to be written as
    // -1 with the same bits.
    auto idx = b.CreateVector(std::vector<int16_t>{0, 1, static_cast<int16_t>(0xFFFF)});
    auto obj = fb::CreateSharedObject(b, static_cast<uint8_t>(attrs[i]), l, uvs, idx);
    entries.push_back(fb::CreateSharedObjectEntry(b, kinds[i], obj));
  }
  entries.push_back(fb::CreateSharedObjectEntry(b, 0));  // no mesh table: all zero
  auto v = b.CreateVector(entries);
  fb::LaneTileBuilder root(b);
  root.add_sharedObjects(v);
  LaneTileData data = adopt(b, root.Finish());

  LndsTile tile;
  ASSERT_TRUE(data.fillLndsTile(tile, LaneSectionMask(kLaneSectionMeshes)));
  // Five entries leave four keys: -56, 0, 1 and 3. The iterator checks below rely on the map being
  // ordered by signed key, which puts -56 before 0.
  ASSERT_EQ(tile.meshesByKind.size(), 4u);
  auto it = tile.meshesByKind.begin();
  EXPECT_EQ(it->first, -56);
  EXPECT_EQ(it->second.attr, 13u);
  ++it;
  EXPECT_EQ(it->first, 0);
  EXPECT_EQ(it->second.geometry.points, nullptr);
  EXPECT_EQ(tile.meshesByKind.at(3).attr, 11u);
  const auto& mesh = tile.meshesByKind.at(1);
  ASSERT_EQ(mesh.uvCount, 1u);
  EXPECT_FLOAT_EQ(mesh.uvs[0].first, 0.5f);
  EXPECT_FLOAT_EQ(mesh.uvs[0].second, 1.0f);
  ASSERT_EQ(mesh.indexCount, 3u);
  EXPECT_EQ(mesh.indexValues[2], 0xFFFFu);  // zero-extended
}

// One lane group with the nested records whose zero rules matter.
TEST(LaneTileReader, LaneGroupNestedRecords) {
  Builder b;
  // Boundary: one segment without its coded value, one with a kind-2 span.
  auto codes = b.CreateVector(std::vector<uint8_t>{250});
  // The 71017 segment has no span, so its coded value must read as zero. The -1 given before it
  // must come back as 0xFFFF, which means widened without sign.
  auto seg0 = fb::CreateBoundaryMarking(b, 1, true, false, 4, 2047, -1, 3, 71017, codes);
  // Kind 2 takes the packed integer and leaves the fractions 0.25 and 0.75 out: the checks expect
  // 9 in the high half of coded.first, 2 in the low half and 0 in coded.second.
  fb::LaneRangeSpec span(2, 0.25f, 0.75f, (9u << 16) | 2u);
  auto seg1 = fb::CreateBoundaryMarking(b, 2, false, false, 0, 0, 0, 0, 0, 0, &span);
  auto segs = b.CreateVector(std::vector<flatbuffers::Offset<fb::BoundaryMarking>>{seg0, seg1});
  auto part = fb::CreateBoundaryPart(b, segs, line(b, 4));
  auto boundary =
      fb::CreateLaneBoundary(b, 5, b.CreateVector(std::vector<flatbuffers::Offset<fb::BoundaryPart>>{part}));
  // Spots: the second has key 0 and reads as all zero.
  const fb::LaneObjectRef spots[] = {fb::LaneObjectRef(1, 2, 3, 0), fb::LaneObjectRef(4, 0, 6, 0)};
  auto spotVector = b.CreateVectorOfStructs(spots, 2);
  // Lane information: limit struct present with a zero flag; a fractional span.
  fb::LaneRangeSpec fractions(3, 0.5f, 1.0f, 0);
  auto ranges = fb::CreateLaneRangeList(b, b.CreateVectorOfStructs(&fractions, 1));
  // The value 5 with flag 0 separates two things a reader could confuse: the limit itself must
  // come through, while limitSet must stay false although the struct is present.
  fb::LaneByte2 limit(5, 0);
  const fb::SignalPart3 flagged(0x45, 1);
  auto parts = fb::CreateSignalParts(b, 0, 0, 0, b.CreateVectorOfStructs(&flagged, 1));
  auto info = fb::CreateSignalEntry(b, ranges, -1, 7, &limit, true, parts);
  auto signals = fb::CreateLaneGroupSignals(
      b, b.CreateVector(std::vector<flatbuffers::Offset<fb::SignalEntry>>{info, fb::CreateSignalEntry(b)}));
  // Models: a body with a position; an empty key entry vector.
  fb::LaneKeyStamp stamp(0x1234, 7, 0, 0);
  fb::LaneVec3d at(116.5, 39.5, 3.0);
  auto pos = fb::CreateStopPosition(b, &at, 1571, 1000);
  auto body = fb::CreateStopPoint(b, &stamp, 301, 42, 1, pos, 5, 6);
  // The entry vector is present but has no elements. It must read like a missing one, with count 0
  // and a null pointer.
  auto key = fb::CreateStopExtra(b, &stamp, b.CreateVectorOfStructs(std::vector<fb::StopExtraItem>{}));
  auto stop = fb::CreateStopEntry(b, body, key);
  auto stops = fb::CreateLaneGroupStops(b, b.CreateVector(std::vector<flatbuffers::Offset<fb::StopEntry>>{stop}));
  // A link with id 0 keeps its id sets unread.
  auto shape = fb::CreateLaneShape(b, b.CreateVector(std::vector<uint64_t>{8}));
  auto shapes = b.CreateVector(std::vector<flatbuffers::Offset<fb::LaneShape>>{shape});
  // Both links refer to the same shapes, so the id is the only difference between them and the
  // only possible reason for the first to come back without id sets.
  auto link0 = fb::CreateConnector(b, 0, shapes);
  auto link1 = fb::CreateConnector(b, 33, shapes);
  auto set = fb::CreateConnectorSet(b, b.CreateVector(std::vector<flatbuffers::Offset<fb::Connector>>{link0, link1}));
  auto sets = b.CreateVector(std::vector<flatbuffers::Offset<fb::ConnectorSet>>{set});
  auto boundaries = b.CreateVector(std::vector<flatbuffers::Offset<fb::LaneBoundary>>{boundary});

  fb::LaneGroupBuilder g(b);
  // Bits 31 and 32 are both set, so cutting the id to 32 bits would show in the check.
  g.add_sectionId(0x0000000180000001);
  g.add_groupId(0x22);
  g.add_sectionValue32(71012);
  g.add_sectionValue8(3);
  g.add_boundaries(boundaries);
  g.add_refs(spotVector);
  g.add_signals(signals);
  g.add_stops(stops);
  g.add_connectorSets(sets);
  g.add_value32(17);
  auto group = g.Finish();
  auto groups = b.CreateVector(std::vector<flatbuffers::Offset<fb::LaneGroup>>{group});
  fb::LaneTileBuilder root(b);
  root.add_laneGroups(groups);
  LaneTileData data = adopt(b, root.Finish());

  LndsTile tile;
  ASSERT_TRUE(data.fillLndsTile(tile, LaneSectionMask(kLaneSectionLaneGroups)));
  ASSERT_EQ(tile.laneGroups.size(), 1u);
  const veld::lnds::LaneGroup& lg = tile.laneGroups[0];
  EXPECT_EQ(lg.id, 0x0000000180000001u);
  EXPECT_EQ(lg.linkId, 0x22u);
  EXPECT_EQ(lg.mainkey, 71012u);
  EXPECT_EQ(lg.groupAttr, 17u);
  // No field 7 table: both id lists empty and null.
  EXPECT_EQ(lg.idsACount, 0u);
  EXPECT_EQ(lg.idsA, nullptr);
  EXPECT_EQ(lg.idsB, nullptr);

  ASSERT_EQ(lg.boundaryGroupCount, 1u);
  EXPECT_EQ(lg.boundaryGroups[0].kind, 5u);
  ASSERT_EQ(lg.boundaryGroups[0].boundaryCount, 1u);
  const auto& bl = lg.boundaryGroups[0].boundaries[0];
  EXPECT_EQ(bl.geometry.pointsCnt, 4u);
  ASSERT_EQ(bl.segmentCount, 2u);
  EXPECT_EQ(bl.segments[0].valueB, 0xFFFFu);
  EXPECT_EQ(bl.segments[0].valueC, 71017u);
  ASSERT_EQ(bl.segments[0].markingCodeCount, 1u);
  EXPECT_EQ(bl.segments[0].markingCodes[0], 250u);
  EXPECT_EQ(bl.segments[0].coded.code, 0u);
  EXPECT_EQ(bl.segments[0].coded.first, 0u);
  EXPECT_EQ(bl.segments[1].coded.code, 2u);
  EXPECT_EQ(bl.segments[1].coded.first & 0xFFFFu, 2u);
  EXPECT_EQ(bl.segments[1].coded.first >> 16, 9u);
  EXPECT_EQ(bl.segments[1].coded.second, 0u);

  ASSERT_EQ(lg.spotCount, 2u);
  EXPECT_EQ(lg.spots[0].valueA, 1u);
  EXPECT_EQ(lg.spots[0].key, 2u);
  EXPECT_EQ(lg.spots[0].valueB, 3u);
  EXPECT_EQ(lg.spots[1].valueA, 0u);
  EXPECT_EQ(lg.spots[1].valueB, 0u);

  ASSERT_EQ(lg.laneInfoCountA, 2u);
  const auto& li = lg.laneInfosA[0];
  EXPECT_EQ(li.flagBits, -1);
  EXPECT_EQ(li.typeCode, 7u);
  EXPECT_EQ(li.limit, 5u);
  EXPECT_FALSE(li.limitSet);
  ASSERT_EQ(li.spanCount, 1u);
  float start = 0;
  // The word holds float bits in an integer field. memcpy moves them without the undefined
  // behaviour of reading the integer through a float pointer.
  memcpy(&start, &li.spans[0].first, sizeof(start));
  EXPECT_FLOAT_EQ(start, 0.5f);
  ASSERT_EQ(li.attrs.flaggedByteCount, 1u);
  EXPECT_EQ(li.attrs.flaggedByteList[0].value, 0x45u);
  EXPECT_TRUE(li.attrs.flaggedByteList[0].flag);
  // An empty table: its absent fields read zero.
  EXPECT_EQ(lg.laneInfosA[1].spans, nullptr);
  EXPECT_EQ(lg.laneInfosA[1].flagBits, 0);
  EXPECT_FALSE(lg.laneInfosA[1].limitSet);

  ASSERT_EQ(lg.modelCount, 1u);
  const auto& m = lg.models[0];
  EXPECT_EQ(m.modelId, 0x1234u);
  EXPECT_EQ(m.modelVariant, 7u);
  EXPECT_EQ(m.type, 301u);
  EXPECT_EQ(m.ownerId, 42u);
  EXPECT_EQ(m.rotation, 1571u);
  EXPECT_DOUBLE_EQ(m.pos.y, 39.5);
  EXPECT_EQ(m.key.keyId, 0x1234u);
  EXPECT_EQ(m.key.entryCount, 0u);
  EXPECT_EQ(m.key.entries, nullptr);

  ASSERT_EQ(lg.linkSetCount, 1u);
  ASSERT_EQ(lg.linkSets[0].linkCount, 2u);
  EXPECT_EQ(lg.linkSets[0].links[0].idSetCount, 0u);
  EXPECT_EQ(lg.linkSets[0].links[0].idSets, nullptr);
  ASSERT_EQ(lg.linkSets[0].links[1].idSetCount, 1u);
  EXPECT_EQ(lg.linkSets[0].links[1].idSets[0].idsA[0], 8u);
}

// Lists longer than their count field are dropped whole, not cut to their
// low bits; the rest of the tile reads on.
TEST(LaneTileReader, ListsTooLongForTheirCountAreSkipped) {
  Builder b;
  // 65540 is 65536 + 4. A count cut to 16 bits would leave a believable line of 4 points, so the
  // checks for 0 points and a null pointer tell dropping from cutting.
  auto longLine = line(b, 65540);
  auto shortLine = line(b, 3);
  std::vector<flatbuffers::Offset<fb::SequenceItem>> items;
  // 300 cut to 8 bits would be 44. Each item stores its own index as its value, so the check on
  // item 254 also shows that the order is kept.
  for (int i = 0; i < 300; ++i) items.push_back(fb::CreateSequenceItem(b, static_cast<int16_t>(i)));
  auto many = b.CreateVector(items);
  // 255 is the largest count that fits, which pins the limit from the accepted side. The list
  // reuses the first 255 item tables of the long one.
  auto few = b.CreateVector(std::vector<flatbuffers::Offset<fb::SequenceItem>>(items.begin(), items.begin() + 255));
  std::vector<flatbuffers::Offset<fb::LaneGroupRoad>> roads = {fb::CreateLaneGroupRoad(b, 1, 0, longLine),
                                                               fb::CreateLaneGroupRoad(b, 2, 0, shortLine)};
  std::vector<flatbuffers::Offset<fb::ObjectSequence>> seqs = {fb::CreateObjectSequence(b, 1, many),
                                                               fb::CreateObjectSequence(b, 2, few)};
  auto rv = b.CreateVector(roads);
  auto sv = b.CreateVector(seqs);
  fb::LaneTileBuilder root(b);
  root.add_laneGroupRoads(rv);
  root.add_objectSequences(sv);
  LaneTileData data = adopt(b, root.Finish());

  LndsTile tile;
  ASSERT_TRUE(data.fillLndsTile(tile, kAllSections));
  ASSERT_EQ(tile.lowLevelRoads.size(), 2u);
  EXPECT_EQ(tile.lowLevelRoads[0].geometry.pointsCnt, 0u);
  EXPECT_EQ(tile.lowLevelRoads[0].geometry.points, nullptr);
  // A dropped line counts as a line without points, so its range is the same no-range value that
  // an empty line gets.
  EXPECT_EQ(tile.lowLevelRoads[0].rangeStart, veld::lnds::kLndsNoPointRange);
  EXPECT_EQ(tile.lowLevelRoads[1].geometry.pointsCnt, 3u);
  ASSERT_EQ(tile.lookupEntries.size(), 2u);
  EXPECT_EQ(tile.lookupEntries[0].itemCount, 0u);
  EXPECT_EQ(tile.lookupEntries[0].items, nullptr);
  ASSERT_EQ(tile.lookupEntries[1].itemCount, 255u);
  EXPECT_EQ(tile.lookupEntries[1].items[254].valueA, 254u);
}

TEST(LaneTileReader, TextRecordsAndTileLists) {
  Builder b;
  auto name = b.CreateString("Main St");
  // -1 is stored signed and must come back as 0xFFFFFFFF.
  auto ranges = fb::CreateNameRanges(b, b.CreateVector(std::vector<int32_t>{1, -1}));
  auto plain = fb::CreateNamedObject(b, 3, b.CreateVector(std::vector<uint64_t>{5, 6}), name, 0, 0, 0, 0, ranges);
  auto tail = fb::CreateNameStyle(b, b.CreateString("tail"), b.CreateString("text"));
  // The second record has an id and a tail only, the first everything but a tail. Each one
  // therefore checks the absent side of the other: empty strings and null lists.
  auto styled = fb::CreateNamedObject(b, 4, 0, 0, 0, 0, 0, 0, 0, tail);
  auto nv = b.CreateVector(std::vector<flatbuffers::Offset<fb::NamedObject>>{plain, styled});
  // The target is 64 bits wide, so a sign-extended -1 would become 0xFFFFFFFFFFFFFFFF instead of
  // the expected 0xFFFFFFFF.
  auto refs = b.CreateVector(std::vector<int32_t>{-1, 7});
  // The empty string must keep its place in the list: dropping it would shift the index of
  // whatever follows.
  auto urls = b.CreateVectorOfStrings({"a.glb", ""});
  auto sets = fb::CreateObjectIdSets(b, b.CreateVector(std::vector<uint64_t>{9}));
  fb::LaneTileBuilder root(b);
  root.add_namedObjects(nv);
  root.add_referencedTileIds(refs);
  root.add_stringTable(urls);
  root.add_objectIdSets(sets);
  LaneTileData data = adopt(b, root.Finish());

  LndsTile tile;
  ASSERT_TRUE(data.fillLndsTile(tile, kAllSections));
  ASSERT_EQ(tile.textRecords.size(), 2u);
  EXPECT_EQ(tile.textRecords[0].name, "Main St");
  ASSERT_EQ(tile.textRecords[0].idCount, 2u);
  EXPECT_EQ(tile.textRecords[0].ids[1], 6u);
  ASSERT_EQ(tile.textRecords[0].lists.firstCount, 2u);
  EXPECT_EQ(tile.textRecords[0].lists.first[1], 0xFFFFFFFFu);
  EXPECT_TRUE(tile.textRecords[0].tailName.empty());
  EXPECT_EQ(tile.textRecords[0].tailLists.first, nullptr);
  EXPECT_EQ(tile.textRecords[1].tailName, "tail");
  EXPECT_EQ(tile.textRecords[1].tailText, "text");
  // Widened without sign.
  EXPECT_EQ(tile.referencedIds, (std::vector<uint64_t>{0xFFFFFFFFu, 7}));
  EXPECT_EQ(tile.modelUrls, (std::vector<std::string>{"a.glb", ""}));
  EXPECT_EQ(tile.idListPair.primaryIds, std::vector<uint64_t>{9});
  EXPECT_TRUE(tile.idListPair.secondaryIds.empty());
}

// Data that has adopted no bytes must report failure, so that a caller can tell it from a valid
// tile with empty sections.
TEST(LaneTileReader, EmptyDataReadsNothing) {
  LaneTileData none;
  LndsTile tile;
  EXPECT_FALSE(none.fillLndsTile(tile, kAllSections));
}

TEST(LaneTileArena, BumpResetAndClear) {
  LaneTileArena arena;
  // 10 is rounded up to the next multiple of 4, so the default block has 12 bytes. The offsets
  // worked out below depend on that size.
  ASSERT_TRUE(arena.init(10));
  EXPECT_EQ(arena.defaultBlockBytes(), 12u);
  auto* a = static_cast<uint8_t*>(arena.allocate(5));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 0);  // first blocks are zeroed
  // Too big for what is left: a new block of the request's size.
  auto* big = static_cast<uint8_t*>(arena.allocate(100));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(arena.blockCount(), 2u);
  // The first block still has the 4 bytes that 5 rounded up to 8 left.
  EXPECT_EQ(static_cast<uint8_t*>(arena.allocate(4)), a + 8);
  EXPECT_EQ(arena.blockCount(), 2u);
  // Aligned requests skip to the next multiple of their alignment.
  auto* wide = static_cast<uint8_t*>(arena.allocate(8, 8));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 8, 0u);
  // An alignment that is not a power of two is refused with null, and the count below shows that
  // no block was added for it.
  EXPECT_EQ(arena.allocate(4, 3), nullptr);
  EXPECT_EQ(arena.blockCount(), 3u);
  // Reset rewinds the blocks without freeing them: the next requests get the earlier addresses a
  // and big, and the count stays at 3.
  arena.reset();
  EXPECT_EQ(arena.allocate(4), a);
  // 4 used + 4 padding + 8 overflows the 12-byte first block; the second
  // block (100 bytes, reused) takes it.
  EXPECT_EQ(arena.allocate(8, 8), big);
  EXPECT_EQ(arena.blockCount(), 3u);
  // 2 to the 33rd has only zeros in its low 32 bits, so a size cut to 32 bits would pass as a
  // request for nothing. The arena must return null instead.
  EXPECT_EQ(arena.allocate(size_t{1} << 33), nullptr);
  // Unlike reset, clear gives the blocks up and puts the default size back to its constant. The
  // arena can still be used afterwards without another init.
  arena.clear();
  EXPECT_EQ(arena.blockCount(), 0u);
  EXPECT_EQ(arena.defaultBlockBytes(), kLaneArenaClearedBlockBytes);
  EXPECT_NE(arena.allocate(8), nullptr);
}

// A vector of 8-byte structs written 4 bytes off its alignment passes the
// flatbuffers verifier, which checks vectors only to the alignment of their
// length: the read fails instead of reading the structs misaligned, and an
// aligned one reads.
TEST(LaneTileReader, AMisalignedStructVectorFailsTheRead) {
  const fb::LaneObjectRef refs[] = {fb::LaneObjectRef(1, 2, 3, 0), fb::LaneObjectRef(4, 5, 6, 0)};
  bool sawMisaligned = false;
  bool sawAligned = false;
  // Flatbuffers builds from the end of the buffer towards its start, so 4 bytes written after the
  // vector move its offset from the start by 4. The test does not assume which pad misaligns the
  // structs: it measures the address, and at the end demands that both cases occurred.
  for (const uint32_t pad : {0u, 4u}) {
    Builder b;
    // Laid out as 4-byte structs would be, with `pad` bytes written after
    // it (before it in the buffer).
    b.StartVector(sizeof(refs) / 4, 4);
    b.PushBytes(reinterpret_cast<const uint8_t*>(refs), sizeof(refs));
    // The vector was started as a run of 4-byte elements, but the length written here must be the
    // number of structs, 2, since that is how the reader will count it.
    const flatbuffers::Offset<flatbuffers::Vector<const fb::LaneObjectRef*>> vector(b.EndVector(2));
    for (uint32_t i = 0; i < pad / 4; ++i) b.PushElement<uint32_t>(0);
    fb::LaneGroupBuilder g(b);
    g.add_refs(vector);
    auto group = g.Finish();
    auto groups = b.CreateVector(&group, 1);
    fb::LaneTileBuilder t(b);
    t.add_laneGroups(groups);
    LaneTileData data = adopt(b, t.Finish());
    ASSERT_FALSE(data.empty());
    const uint8_t* elements = data.root()->laneGroups()->Get(0)->refs()->Data();
    const bool misaligned = reinterpret_cast<uintptr_t>(elements) % alignof(fb::LaneObjectRef) != 0;
    (misaligned ? sawMisaligned : sawAligned) = true;
    LndsTile tile;
    // The whole read must fail when the structs are misaligned, with no lane group left in the
    // tile; in the aligned case the key 5 of the second spot must come through.
    EXPECT_EQ(data.fillLndsTile(tile, kAllSections), !misaligned) << pad;
    if (misaligned) {
      EXPECT_TRUE(tile.laneGroups.empty());
    } else {
      ASSERT_EQ(tile.laneGroups.size(), 1u);
      ASSERT_EQ(tile.laneGroups[0].spotCount, 2u);
      EXPECT_EQ(tile.laneGroups[0].spots[1].key, 5u);
    }
  }
  EXPECT_TRUE(sawMisaligned);
  EXPECT_TRUE(sawAligned);
}

}  // namespace
}  // namespace lane
