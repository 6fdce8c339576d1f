// The traffic data parser: the four blobs, resolving a road's segments and
// cutting its polyline into pieces on the traffic lines of a resource.
#include "map_base/roads/traffic/traffic_data_parser.h"

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

// Little-endian blob writer.
class ParserBlob {
 public:
  ParserBlob& U8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  ParserBlob& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  ParserBlob& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  ParserBlob& Var(uint32_t v) {
    while (v >= 0x80) {
      U8((v & 0x7F) | 0x80);
      v >>= 7;
    }
    return U8(v);
  }
  uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
  std::vector<uint8_t> bytes;
};

// A state blob entry: key, then (start, end, state) triples.
void StateEntry(ParserBlob* blob, uint32_t key, const std::vector<std::vector<uint32_t>>& segments) {
  blob->Var(key).Var(static_cast<uint32_t>(segments.size()));
  for (const auto& s : segments) blob->U8(s[0]).U8(s[1]).U8(s[2]);
}

// A layer-mapping entry: tpid, then (start, end, direction code, level).
void MappingEntry(ParserBlob* blob, uint32_t tpid, const std::vector<std::vector<uint32_t>>& ranges) {
  blob->Var(tpid).Var(static_cast<uint32_t>(ranges.size()));
  for (const auto& r : ranges) blob->U8(r[0]).U8(r[1]).U8(r[2] | (r[3] << kTrafficMinLevelShift));
}

struct Span {
  uint32_t start, end, state, direction;
};

std::vector<Span> SpansOf(const std::vector<CZvTmcStateInfo>& segments) {
  std::vector<Span> out;
  for (const CZvTmcStateInfo& s : segments) out.push_back({s.start, s.end, s.state, s.direction});
  return out;
}

bool SameSpans(const std::vector<Span>& a, const std::vector<Span>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].state != b[i].state ||
        a[i].direction != b[i].direction) {
      return false;
    }
  }
  return true;
}

std::string SpanText(const std::vector<Span>& spans) {
  std::string text;
  for (const Span& s : spans) {
    text += "[" + std::to_string(s.start) + "," + std::to_string(s.end) + " s" + std::to_string(s.state) + " d" +
            std::to_string(s.direction) + "]";
  }
  return text;
}

TEST(TrafficStateBlobTest, EntriesKeysAndBounds) {
  TMCDataParser parser(nullptr);
  {
    // A blob of the header alone is refused before anything is read.
    TpidStateInfoHashmap map;
    ParserBlob blob;
    blob.U32(7);
    EXPECT_FALSE(parser.ParseStateData(blob.bytes.data(), blob.Size(), map));
    EXPECT_FALSE(parser.ParseStateData(nullptr, 9, map));
    EXPECT_TRUE(map.empty());
    // Header and a zero count: empty and whole.
    blob.Var(0);
    EXPECT_TRUE(parser.ParseStateData(blob.bytes.data(), blob.Size(), map));
    EXPECT_TRUE(map.empty());
  }
  {
    // The same key twice keeps the first entry; (10, 5) is stored as end 10;
    // the key's tpid is the arithmetic shift of the 32-bit value.
    TpidStateInfoHashmap map;
    ParserBlob blob;
    blob.U32(0).Var(3);
    StateEntry(&blob, (42u << 1) | 1u, {{10, 5, 3}, {20, 40, 2}});
    StateEntry(&blob, (42u << 1) | 1u, {{0, 255, 6}});
    StateEntry(&blob, 0xFFFFFFFFu, {});
    ASSERT_TRUE(parser.ParseStateData(blob.bytes.data(), blob.Size(), map));
    ASSERT_EQ(map.size(), 2u);
    const TpidStateInfo& entry = map.at((42u << 1) | 1u);
    EXPECT_EQ(entry.tpid, 42);
    EXPECT_EQ(entry.direction, 1);
    ASSERT_EQ(entry.segments.size(), 2u);
    EXPECT_EQ(entry.segments[0].start, 10u);
    EXPECT_EQ(entry.segments[0].end, 10u);
    EXPECT_EQ(entry.segments[0].state, 3u);
    EXPECT_EQ(entry.segments[1].end, 40u);
    EXPECT_EQ(map.at(0xFFFFFFFFu).tpid, -1);
  }
  {
    // A blob that ends inside its second entry keeps the first.
    TpidStateInfoHashmap map;
    ParserBlob blob;
    blob.U32(0).Var(2);
    StateEntry(&blob, 2, {{1, 2, 3}});
    StateEntry(&blob, 4, {{1, 2, 3}});
    EXPECT_FALSE(parser.ParseStateData(blob.bytes.data(), blob.Size() - 1, map));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.count(2u), 1u);
  }
}

TEST(TrafficStateBlobTest, StateExExtendsAndSortsBySum) {
  TMCDataParser parser(nullptr);
  TpidStateInfoHashmap map;
  ParserBlob state;
  state.U32(0).Var(1);
  StateEntry(&state, 8, {{100, 120, 3}, {0, 10, 2}});
  ASSERT_TRUE(parser.ParseStateData(state.bytes.data(), state.Size(), map));
  ParserBlob extra;
  extra.Var(2);
  StateEntry(&extra, 8, {{40, 60, 4}});
  StateEntry(&extra, 10, {{1, 1, 1}});
  // Any non-zero length is read, without a header.
  ASSERT_TRUE(parser.ParseStateExData(extra.bytes.data(), extra.Size(), map));
  const std::vector<CZvTmcStateInfo>& segments = map.at(8).segments;
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].start, 0u);
  EXPECT_EQ(segments[1].start, 40u);
  EXPECT_EQ(segments[2].start, 100u);
  EXPECT_EQ(map.count(10u), 1u);
  EXPECT_FALSE(parser.ParseStateExData(extra.bytes.data(), 0, map));
}

// Counts read from a blob never size an allocation: a count of 2^31 with
// a few bytes behind it fails on the bytes, whichever blob it is in.
TEST(TrafficStateBlobTest, HugeCountsFailOnTheBytesNotOnMemory) {
  TMCDataParser parser(nullptr);
  const uint32_t huge = 0x7FFFFFFFu;
  ParserBlob state;
  state.U32(0).Var(huge).Var(2).Var(huge).U8(1).U8(2).U8(3);
  TpidStateInfoHashmap states;
  EXPECT_FALSE(parser.ParseStateData(state.bytes.data(), state.Size(), states));
  EXPECT_TRUE(states.empty());
  ParserBlob mapping;
  mapping.U16(0).Var(huge).Var(5).Var(huge).U8(0).U8(9).U8(0);
  TpidTrLayerMappingInfoHashmap ranges;
  TpidHasMappingHashmap has;
  EXPECT_FALSE(parser.ParseLayerMappingData(20, mapping.bytes.data(), mapping.Size(), ranges, has));
  EXPECT_FALSE(TMCDataParser::ParseLayerMappingData(mapping.bytes.data(), mapping.Size(), has));
  EXPECT_TRUE(has.empty());
  ParserBlob depth;
  depth.Var(huge).Var(1).U32(0xFF000000u).U32(5);
  TpidDepthInfoHashmap infos;
  EXPECT_FALSE(parser.ParseTrafficDepthInfoData(depth.bytes.data(), depth.Size(), infos));
  EXPECT_TRUE(infos.empty());
}

TEST(TrafficMappingBlobTest, LevelsDirectionsAndTheStaticForm) {
  TMCDataParser parser(nullptr);
  ParserBlob blob;
  blob.U16(0xBEEF).Var(3);
  MappingEntry(&blob, 7, {{0, 100, 0, 10}, {100, 200, 2, 18}, {60, 30, 1, 12}});
  MappingEntry(&blob, 9, {{0, 255, 0, 20}});
  MappingEntry(&blob, 11, {{0, 255, 1, 3}, {0, 255, 0, 1}});
  TpidTrLayerMappingInfoHashmap mapping;
  TpidHasMappingHashmap has;
  ASSERT_TRUE(parser.ParseLayerMappingData(12, blob.bytes.data(), blob.Size(), mapping, has));
  // Level 12: the level-18 range of 7 and the whole of 9 are left out.
  ASSERT_EQ(mapping.count(7u << 2), 1u);
  EXPECT_EQ(mapping.count((7u << 2) | 2u), 0u);
  ASSERT_EQ(mapping.count((7u << 2) | 1u), 1u);
  const TrLayerRange& reversed = mapping.at((7u << 2) | 1u).ranges.at(0);
  EXPECT_EQ(reversed.start, 60u);
  EXPECT_EQ(reversed.end, 60u);
  EXPECT_EQ(reversed.minLevel, 12u);
  EXPECT_EQ(mapping.at(7u << 2).tpid, 7u);
  EXPECT_EQ(has.count(9u), 0u);
  EXPECT_EQ(has.at(7u), 1u);
  EXPECT_EQ(has.at(11u), 1u);

  // The static form keeps every tpid with the level of its first range.
  TpidHasMappingHashmap levels;
  ASSERT_TRUE(TMCDataParser::ParseLayerMappingData(blob.bytes.data(), blob.Size(), levels));
  EXPECT_EQ(levels.at(7u), 10u);
  EXPECT_EQ(levels.at(9u), 20u);
  EXPECT_EQ(levels.at(11u), 3u);

  // An entry cut short is dropped, the entries before it stay.
  TpidTrLayerMappingInfoHashmap cut;
  TpidHasMappingHashmap cutHas;
  EXPECT_FALSE(parser.ParseLayerMappingData(30, blob.bytes.data(), blob.Size() - 1, cut, cutHas));
  EXPECT_EQ(cutHas.count(7u), 1u);
  EXPECT_EQ(cutHas.count(9u), 1u);
  EXPECT_EQ(cutHas.count(11u), 0u);
}

TEST(TrafficDepthBlobTest, BlocksItemsAndKeys) {
  TMCDataParser parser(nullptr);
  ParserBlob blob;
  blob.Var(2);
  // Block 77: two items from base index 5, keys (3, dir 1, 10..20) and
  // (3, dir 0, 30..25).
  blob.Var(77).U32((2u << kDepthItemCountShift) | 5u);
  blob.U32((1u << kDepthTypeShift) | 1500u).U8(2).U8(9).U8(1).U8(0xAA);
  blob.U32((2u << kDepthTypeShift) | 7u).U8(3).U8(0).U8(0).U8(0);
  blob.Var(2).Var((3u << 1) | 1u).U8(10).U8(20).Var(3u << 1).U8(30).U8(25);
  // Block 78 names the first key again: it replaces block 77's entry.
  blob.Var(78).U32(0).Var(1).Var((3u << 1) | 1u).U8(10).U8(20);
  TpidDepthInfoHashmap infos;
  ASSERT_TRUE(parser.ParseTrafficDepthInfoData(blob.bytes.data(), blob.Size(), infos));
  ASSERT_EQ(infos.size(), 2u);
  const CZvTpidDepthInfo& kept = infos.at("3-0-30-30");
  EXPECT_EQ(kept.depthInfoId, 77u);
  ASSERT_EQ(kept.items.size(), 2u);
  EXPECT_EQ(kept.items[0].value, 1500u);
  EXPECT_EQ(kept.items[0].type, kDepthItemDistance);
  EXPECT_EQ(kept.items[0].index, 7u);
  EXPECT_EQ(kept.items[0].secondValue, 9u);
  EXPECT_EQ(kept.items[0].lineBreak, 1);
  EXPECT_EQ(kept.items[1].type, kDepthItemDuration);
  const CZvTpidDepthInfo& replaced = infos.at("3-1-10-20");
  EXPECT_EQ(replaced.depthInfoId, 78u);
  EXPECT_TRUE(replaced.items.empty());
  EXPECT_EQ(DepthInfoKey(-1, 1, 2, 3), "-1-1-2-3");
}

// A mapping blob at level 15 and a state blob, bound through the blobs'
// parsers, then a road resolved.
class TrafficResolveTest : public ::testing::Test {
 protected:
  void Map(uint32_t tpid, const std::vector<std::vector<uint32_t>>& ranges) {
    ParserBlob blob;
    blob.U16(0).Var(1);
    MappingEntry(&blob, tpid, ranges);
    ASSERT_TRUE(parser_.ParseLayerMappingData(15, blob.bytes.data(), blob.Size(), parser_.LayerMapping(),
                                              parser_.HasMapping()));
  }
  void States(uint32_t key, const std::vector<std::vector<uint32_t>>& segments) {
    ParserBlob blob;
    blob.U32(0).Var(1);
    StateEntry(&blob, key, segments);
    ASSERT_TRUE(parser_.ParseStateData(blob.bytes.data(), blob.Size(), parser_.States()));
  }
  TMCDataParser parser_{nullptr};
};

TEST_F(TrafficResolveTest, RangesMergeWithStateSegments) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> ranges;
    std::vector<std::vector<uint32_t>> forward;   // states of direction 0
    std::vector<std::vector<uint32_t>> backward;  // states of direction 1
    bool applied;
    std::vector<Span> want;
  };
  const std::vector<Case> cases = {
      {"a segment inside the whole road is framed by fillers",
       {{0, 255, 0, 10}},
       {{100, 150, 4}},
       {},
       true,
       {{0, 100, 1, 0}, {100, 150, 4, 0}, {150, 255, 1, 0}}},
      {"no states give one filler", {{20, 80, 0, 10}}, {}, {}, true, {{20, 80, 1, 0}}},
      {"gaps between segments are filled",
       {{0, 100, 0, 10}},
       {{0, 20, 3}, {50, 100, 5}},
       {},
       true,
       {{0, 20, 3, 0}, {20, 50, 1, 0}, {50, 100, 5, 0}}},
      {"a segment over the range's end is ignored and its part left unfilled",
       {{0, 100, 0, 10}},
       {{20, 40, 3}, {90, 120, 5}},
       {},
       true,
       {{0, 20, 1, 0}, {20, 40, 3, 0}}},
      {"only segments outside give one filler", {{0, 50, 0, 10}}, {{60, 80, 3}}, {}, true, {{0, 50, 1, 0}}},
      {"both directions fill direction 1 even when it is empty",
       {{0, 255, 2, 10}},
       {{0, 255, 2}},
       {},
       true,
       {{0, 255, 1, 1}, {0, 255, 2, 0}}},
      {"a range above the level applies nothing", {{0, 255, 0, 16}}, {{0, 255, 2}}, {}, false, {}},
      {"direction 1 ranges read the direction-1 states", {{10, 20, 1, 0}}, {}, {{10, 20, 6}}, true, {{10, 20, 6, 1}}},
  };
  for (const Case& c : cases) {
    TMCDataParser parser(nullptr);
    parser_.LayerMapping().clear();
    parser_.HasMapping().clear();
    parser_.States().clear();
    Map(5, c.ranges);
    if (!c.forward.empty()) States(5u << 1, c.forward);
    if (!c.backward.empty()) States((5u << 1) | 1u, c.backward);
    EXPECT_EQ(parser_.CollectTpidStates(5, 15), c.applied) << c.name;
    EXPECT_EQ(parser_.CurrentTpid(), 5) << c.name;
    const std::vector<Span> got = SpansOf(parser_.Segments());
    EXPECT_TRUE(SameSpans(got, c.want)) << c.name << ": got " << SpanText(got) << ", want " << SpanText(c.want);
  }
}

// A resource at level 15 with a line style, and a straight 2D road of
// length 255 along x.
// The view's label component as the traffic resource asks it: it keeps
// every depth-label request and answers a label item for each.
class DepthLabelComponent : public MapCoreLabelComponent {
 public:
  vitrel::SmartPtr<veld::BaseLabelItem> CreateLabelItem(const PointLabelRequest&) override { return nullptr; }
  void SetIcons(veld::BaseLabelItem*, const std::vector<uint16_t>&) override {}
  void AddSubText(veld::BaseLabelItem*, const std::vector<LabelName>&) override {}
  void SetNames(veld::BaseLabelItem*, const std::vector<LabelName>&, int16_t, bool) override {}
  void SetPosition(veld::BaseLabelItem* item, double x, double y) override {
    item->world_x = x;
    item->world_y = y;
  }
  void SetRotationOrScale(veld::BaseLabelItem*, float) override {}
  void SetMetricCode(veld::BaseLabelItem*, const char*) override {}
  void Complete(veld::BaseLabelItem*, LabelRecord*) override {}
  vitrel::SmartPtr<veld::BaseLabelItem> CreateDepthLabel(const DepthLabelRequest& request) override {
    requests.push_back(request);
    return make ? vitrel::MakeSmart<veld::BaseLabelItem>() : nullptr;
  }
  void UpdateDepthLabel(veld::BaseLabelItem* item, int32_t level) override { updates.emplace_back(item, level); }
  std::vector<DepthLabelRequest> requests;
  std::vector<std::pair<veld::BaseLabelItem*, int32_t>> updates;
  bool make = true;
};

class TrafficCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.Init();
    services_.labels = &labels_;
    ASSERT_TRUE(SetPointLabelServices(&framework_, &services_));
    resource_ = vitrel::MakeSmart<TMCGridResource>();
    resource_->SetLookupLevel(15);
    record_.style_kind = kStyleKindLine;
    record_.width = 8.0f;
    style_.record = &record_;
    parser_.Bind(resource_.Get(), nullptr);
    TrafficRoadContext road;
    road.style = &style_;
    road.featureCode = 605058452u;  // category 7
    road.sortValue = 4;
    parser_.SetRoad(road);
  }
  void TearDown() override {
    SetPointLabelServices(&framework_, nullptr);
    framework_.Uninit();
  }
  // Sets the resolved segments from a mapping range over the whole road and
  // the given direction-0 states.
  void Resolve(const std::vector<std::vector<uint32_t>>& states) {
    ParserBlob mapping;
    mapping.U16(0).Var(1);
    MappingEntry(&mapping, 3, {{0, 255, 0, 0}});
    ASSERT_TRUE(parser_.ParseLayerMappingData(15, mapping.bytes.data(), mapping.Size(), parser_.LayerMapping(),
                                              parser_.HasMapping()));
    if (!states.empty()) {
      ParserBlob blob;
      blob.U32(0).Var(1);
      StateEntry(&blob, 3u << 1, states);
      ASSERT_TRUE(parser_.ParseStateData(blob.bytes.data(), blob.Size(), parser_.States()));
    }
    ASSERT_TRUE(parser_.CollectTpidStates(3, 15));
  }
  static std::unique_ptr<LineGeometry> Road(const std::vector<float>& xs) {
    auto road = std::make_unique<LineGeometry>(1, 16, true);
    road->BeginContour(xs[0], 0.0f);
    for (size_t i = 1; i < xs.size(); ++i) road->AddPoint(xs[i], 0.0f);
    return road;
  }
  std::vector<TmcRoad>& CategoryRoads(int32_t category) {
    TMCGridResource::LineList* list = resource_->GetCategoryList(category);
    static std::vector<TmcRoad> none;
    return list == nullptr || list->empty() ? none : (*list)[0]->Roads();
  }

  vitrel::SmartPtr<TMCGridResource> resource_;
  LayoutStyleRecord record_;
  RoadExpandStyle style_;
  vitrel::Framework framework_;
  DepthLabelComponent labels_;
  PointLabelServices services_;
  TMCDataParser parser_{&framework_};
};

TEST_F(TrafficCutTest, PiecesFollowTheSegmentsAndSnapToVertices) {
  Resolve({{100, 150, 4}});
  // Vertices at 0, 99.5 and 255: the cut at 100 lies 0.5 after a vertex and
  // starts there.
  std::unique_ptr<LineGeometry> road = Road({0.0f, 99.5f, 255.0f});
  EXPECT_TRUE(resource_->IsEmpty());
  parser_.EmitPointList(road.get(), nullptr, TrafficLineValues{8.0f, 2.0f, 0.5f, 0.25f});
  EXPECT_FALSE(resource_->IsEmpty());
  std::vector<TmcRoad>& roads = CategoryRoads(7);
  // Filler, congested stretch, filler: the fillers cannot join across the
  // stretch of another state, so there are three roads.
  ASSERT_EQ(roads.size(), 3u);
  const float* first = roads[0].road->Points();
  ASSERT_EQ(roads[0].road->PointCount(), 2u);
  EXPECT_FLOAT_EQ(first[0], 0.0f);
  EXPECT_FLOAT_EQ(first[2], 99.5f);
  const CZvRoad& middle = *roads[1].road;
  ASSERT_EQ(middle.PointCount(), 2u);
  EXPECT_FLOAT_EQ(middle.Points()[0], 99.5f);
  EXPECT_FLOAT_EQ(middle.Points()[2], 150.0f);
  EXPECT_EQ(roads[1].traffic.state, 4u);
  EXPECT_TRUE(roads[1].info.hasPrevious);
  EXPECT_FLOAT_EQ(roads[1].info.previous[0], 0.0f);
  EXPECT_TRUE(roads[1].info.hasNext);
  EXPECT_FLOAT_EQ(roads[1].info.next[0], 255.0f);
  EXPECT_FALSE(roads[0].info.hasPrevious);
  EXPECT_FALSE(roads[2].info.hasNext);
  EXPECT_FLOAT_EQ(roads[2].value3, 0.5f);
  EXPECT_FLOAT_EQ(roads[2].value4, 0.25f);
  EXPECT_EQ(roads[2].type, kTrafficPieceForward);
}

TEST_F(TrafficCutTest, PiecesOfOneStateJoinAndUndrawnStatesAreLeftOut) {
  // Two adjacent stretches of state 2 join into one road; state 7 is not
  // drawn.
  Resolve({{0, 100, 2}, {100, 200, 2}, {200, 255, 7}});
  std::unique_ptr<LineGeometry> road = Road({0.0f, 50.0f, 255.0f});
  parser_.EmitPointList(road.get(), nullptr, TrafficLineValues{8.0f, 2.0f, 0.0f, 0.0f});
  std::vector<TmcRoad>& roads = CategoryRoads(7);
  ASSERT_EQ(roads.size(), 1u);
  EXPECT_EQ(roads[0].road->PointCount(), 4u);
  EXPECT_FLOAT_EQ(roads[0].road->Points()[6], 200.0f);
}

TEST_F(TrafficCutTest, CongestedSegmentsWithDepthInfoGetALabelAndStayAlone) {
  Resolve({{0, 100, 3}, {100, 200, 2}});
  ParserBlob depth;
  depth.Var(2);
  depth.Var(5).U32(1u << kDepthItemCountShift).U32((1u << kDepthTypeShift) | 800u).U8(0).U8(0).U8(0).U8(0);
  depth.Var(1).Var(3u << 1).U8(0).U8(100);
  // A depth info for the state-2 stretch: state 2 never gets a label.
  depth.Var(6).U32(1u << kDepthItemCountShift).U32((1u << kDepthTypeShift) | 900u).U8(0).U8(0).U8(0).U8(0);
  depth.Var(1).Var(3u << 1).U8(100).U8(200);
  ASSERT_TRUE(parser_.ParseTrafficDepthInfoData(depth.bytes.data(), depth.Size(), parser_.DepthInfo()));
  std::unique_ptr<LineGeometry> road = Road({0.0f, 255.0f});
  parser_.EmitPointList(road.get(), nullptr, TrafficLineValues{8.0f, 2.0f, 0.0f, 0.0f});
  // The view's label component made the label from the stretch's depth
  // info: kind 40002, one label, the tile level, flags 0x200004, value 50.
  ASSERT_EQ(labels_.requests.size(), 1u);
  const DepthLabelRequest& request = labels_.requests[0];
  EXPECT_EQ(request.styleKey, (uint64_t{40002} << 32) | 1);
  EXPECT_EQ(request.depthInfoId, 5u);
  EXPECT_EQ(request.kind, 40002);
  EXPECT_EQ(request.count, 1);
  EXPECT_FLOAT_EQ(request.level, 15.0f);
  EXPECT_EQ(request.integerLevel, 15);
  EXPECT_EQ(request.flags, 0x200004u);
  EXPECT_EQ(request.labelValue, 50);
  ASSERT_EQ(request.texts.size(), 1u);
  EXPECT_EQ(request.texts[0].text, "800\xE7\xB1\xB3, ");
  ASSERT_EQ(resource_->GetDepthLabels().size(), 1u);
  EXPECT_EQ(resource_->GetDepthLabels()[0]->request.depthInfoId, 5u);
  veld::BaseLabelItem* item = resource_->GetDepthLabels()[0]->item.Get();
  ASSERT_NE(item, nullptr);
  // It stands halfway along its stretch (0 to 100 of 255 along the road).
  EXPECT_NEAR(item->world_x, 50.0, 1e-3);
  EXPECT_NEAR(item->world_y, 0.0, 1e-3);
  // A new level reaches the label through the component that made it.
  resource_->UpdateDepthLabels(17, &labels_);
  ASSERT_EQ(labels_.updates.size(), 1u);
  EXPECT_EQ(labels_.updates[0].first, item);
  EXPECT_EQ(labels_.updates[0].second, 17);
  EXPECT_EQ(resource_->GetDepthLabels()[0]->updateLevel, 17);
  std::vector<TmcRoad>& roads = CategoryRoads(7);
  ASSERT_EQ(roads.size(), 3u);
  EXPECT_TRUE(roads[0].labelled);
  EXPECT_FALSE(roads[1].labelled);
}

TEST_F(TrafficCutTest, AStretchGetsNoDepthLabelWhenTheLabelComponentMakesNone) {
  Resolve({{0, 100, 3}, {100, 200, 2}});
  ParserBlob depth;
  depth.Var(1);
  depth.Var(5).U32(1u << kDepthItemCountShift).U32((1u << kDepthTypeShift) | 800u).U8(0).U8(0).U8(0).U8(0);
  depth.Var(1).Var(3u << 1).U8(0).U8(100);
  ASSERT_TRUE(parser_.ParseTrafficDepthInfoData(depth.bytes.data(), depth.Size(), parser_.DepthInfo()));
  labels_.make = false;
  std::unique_ptr<LineGeometry> road = Road({0.0f, 255.0f});
  parser_.EmitPointList(road.get(), nullptr, TrafficLineValues{8.0f, 2.0f, 0.0f, 0.0f});
  EXPECT_EQ(labels_.requests.size(), 1u);
  EXPECT_TRUE(resource_->GetDepthLabels().empty());
  // Without label services nothing is asked.
  ASSERT_TRUE(SetPointLabelServices(&framework_, nullptr));
  labels_.requests.clear();
  parser_.EmitPointList(road.get(), nullptr, TrafficLineValues{8.0f, 2.0f, 0.0f, 0.0f});
  EXPECT_TRUE(labels_.requests.empty());
  EXPECT_TRUE(resource_->GetDepthLabels().empty());
}

TEST_F(TrafficCutTest, AZLevelStretchCutsOnlyItsOwnPoints) {
  Resolve({});
  // Points at 0, 50, 100, 150, 255; the stretch is points 1..2, so the walk
  // covers 50..150 (the point after the stretch's last).
  std::unique_ptr<LineGeometry> road = Road({0.0f, 50.0f, 100.0f, 150.0f, 255.0f});
  CZvPointListSegment stretch;
  stretch.first = 1;
  stretch.last = 2;
  parser_.SetZLevel(3);
  parser_.EmitPointList(road.get(), &stretch, TrafficLineValues{8.0f, 2.0f, 0.0f, 0.0f});
  TMCGridResource::LineList* list = resource_->GetZLevelList(3);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  const std::vector<TmcRoad>& roads = (*list)[0]->Roads();
  ASSERT_EQ(roads.size(), 1u);
  const CZvRoad& piece = *roads[0].road;
  ASSERT_EQ(piece.PointCount(), 3u);
  EXPECT_FLOAT_EQ(piece.Points()[0], 50.0f);
  EXPECT_FLOAT_EQ(piece.Points()[4], 150.0f);
  // Nothing reached the category lines.
  EXPECT_TRUE(CategoryRoads(7).empty());
}

}  // namespace
}  // namespace maco
