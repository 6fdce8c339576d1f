/*
 * Checks the way from index bytes to index nodes, and the task that loads those bytes. The parser
 * tests either write a message with ProtoWriter and send it through IndexedParser::ParseInto, or
 * fill a decoded struct and call one parse step directly; the nodes are then read back from the
 * resource's octree. The task tests replace the parser and the map data with fakes, so they look
 * only at states, flags, versions and redraw requests. There the order is fixed: the answers are
 * set, the resource is added to a task, and then the task runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/index/index_constants.h"
#include "map_base/core/index/indexed_async_task.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/core/index/tests/index_proto_writer.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using indextest::Layer;
using indextest::ProtoWriter;
using indextest::Root;
using indextest::TileBlock;
using vitrel::SmartPtr;

// Anchors use this level; the level lists given to the parser also name coarser ones (8, 10) and a
// finer one (14).
constexpr int32_t kTileIndexLevel = 12;
constexpr int32_t kTileIndexDataType = maco::kIndexDataTypeSubway;

SmartPtr<maco::IndexResource> NewTileIndexResource() {
  auto resource = vitrel::MakeSmart<maco::IndexResource>(vitrel::Vector3d(0, 0, -1000),
                                                         vitrel::Vector3d(268435456.0, 268435456.0, 1000));
  resource->SetDataType(kTileIndexDataType);
  return resource;
}

// Every index node stored in the resource's octree.
std::vector<maco::IndexNode*> TileIndexNodes(const maco::IndexResource& resource) {
  // Walks with its own stack. Missing children, and the root of an unbuilt tree, are pushed as
  // null and dropped when popped. The order follows the tree and not the input, so callers sort or
  // expect a single node. The pointers are borrowed from the resource, which must outlive them.
  std::vector<maco::IndexNode*> out;
  std::vector<const maco::IndexOctreeNode*> stack{resource.GetOctree().GetRoot()};
  while (!stack.empty()) {
    const maco::IndexOctreeNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    for (auto* link = node->GetElements().Head(); link != nullptr; link = link->next) {
      out.push_back(static_cast<maco::IndexOctreeElement*>(link)->GetIndexNode());
    }
    for (int32_t i = 0; i < maco::kIndexOctreeChildren; ++i) stack.push_back(node->GetChild(i));
  }
  return out;
}

// A level without an entry gives an empty list, so a missing level shows up as a plain mismatch.
// Keys are sorted because their order in the map is no part of the check.
std::vector<uint64_t> SortedKeys(const maco::IndexNode& node, int32_t level) {
  auto it = node.GetLevelMap().find(level);
  std::vector<uint64_t> keys = it == node.GetLevelMap().end() ? std::vector<uint64_t>{} : it->second;
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<uint64_t> Sorted(std::vector<uint64_t> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Fills the struct as if decoding had succeeded, so a test can pick sizes freely. with_bitmap
// tells an absent bitmap from an empty one: neither has bytes, only has_bitmap differs, and the
// refusal cases need both.
maco::IndexProtocol_TileIndex DecodedBlock(int32_t rows, int32_t columns, int32_t x, int32_t y,
                                           const std::string& bitmap, bool with_bitmap = true) {
  maco::IndexProtocol_TileIndex block;
  block.rows = rows;
  block.columns = columns;
  block.grid_key = static_cast<int64_t>(maco::MakeGridKey(kTileIndexLevel, x, y));
  block.has_bitmap = with_bitmap;
  block.bitmap.assign(bitmap.begin(), bitmap.end());
  return block;
}

TEST(TileIndexParserTest, BlockBitsMarkTilesFromTheFirstRowUpAndTheirAncestorsOnCoarserLevels) {
  // 2 rows x 3 columns anchored at (10, 20): bit 0 is (10, 19), bit 5 (12, 20).
  const std::string bytes = Root({Layer().Message(
      5, TileBlock(2, 3, maco::MakeGridKey(kTileIndexLevel, 10, 20)).Bytes(6, std::string(1, '\x21')).Varint(7, 77))});
  // 0x21 has bits 0 and 5 set. With three columns, bit 5 is row 5 / 3 = 1 and column 5 % 3 = 2,
  // counted from (10, 19), which gives (12, 20). The anchor names the block's row with the highest
  // y, not the row of bit 0.
  auto resource = NewTileIndexResource();
  maco::IndexedParser::ParseInto(resource.Get(), {10, 12, 14}, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int32_t>(bytes.size()));
  const std::vector<maco::IndexNode*> nodes = TileIndexNodes(*resource);
  ASSERT_EQ(nodes.size(), 1u);
  const maco::IndexNode& node = *nodes[0];
  EXPECT_EQ(node.GetLevel(), kTileIndexLevel);
  EXPECT_EQ(node.GetChildIndexId(), 77);
  EXPECT_EQ(SortedKeys(node, kTileIndexLevel),
            Sorted({maco::MakeGridKey(kTileIndexLevel, 10, 19), maco::MakeGridKey(kTileIndexLevel, 12, 20)}));
  // Level 10 is two levels up; 12 and 14 are not below the node's level.
  EXPECT_EQ(SortedKeys(node, 10), Sorted({maco::MakeGridKey(10, 2, 4), maco::MakeGridKey(10, 3, 5)}));
  // Two levels up divides by four: (10, 19) becomes (2, 4) and (12, 20) becomes (3, 5). The map
  // holds just levels 12 and 10, although 14 was also asked for.
  EXPECT_EQ(node.GetLevelMap().size(), 2u);
  // The box spans the block's six tiles, 0 to 5 metres high.
  maco::GridRect corner_a{};
  maco::GridRect corner_b{};
  ASSERT_TRUE(
      maco::GetGridKeyBounds(corner_a, maco::MakeGridKeyEx(kTileIndexLevel, 10, 20, kTileIndexDataType, 0), false));
  ASSERT_TRUE(
      maco::GetGridKeyBounds(corner_b, maco::MakeGridKeyEx(kTileIndexLevel, 12, 19, kTileIndexDataType, 0), false));
  // The two tiles are opposite corners of the block, and min and max pick the outer one on each
  // axis, so the test need not assume which way rows run.
  EXPECT_DOUBLE_EQ(node.GetBox().minimum.x, std::min(corner_a.left, corner_b.left));
  EXPECT_DOUBLE_EQ(node.GetBox().maximum.x, std::max(corner_a.right, corner_b.right));
  EXPECT_DOUBLE_EQ(node.GetBox().minimum.y, std::min(corner_a.top, corner_b.top));
  EXPECT_DOUBLE_EQ(node.GetBox().maximum.y, std::max(corner_a.bottom, corner_b.bottom));
  EXPECT_DOUBLE_EQ(node.GetBox().minimum.z, 0.0);
  EXPECT_DOUBLE_EQ(node.GetBox().maximum.z, 5.0 * maco::kIndexWorldUnitsPerMetre);
}

// A downloaded block claims rows x columns tiles; more than its bitmap has
// bits is refused (the walk would otherwise run over tiles the data never
// described), as are sizes and anchors outside the key's fields.
TEST(TileIndexParserTest, BlocksThatClaimMoreTilesThanTheirBitmapOrLeaveTheKeyRangeAreRefused) {
  struct Case {
    const char* name;
    maco::IndexProtocol_TileIndex block;
    bool usable;
  };
  maco::IndexProtocol_TileIndex high_level = DecodedBlock(1, 1, 0, 0, "\x01");
  high_level.grid_key = static_cast<int64_t>(maco::MakeGridKey(29, 0, 0));
  // Eight tiles just fit the 8 bits of one byte, nine do not. The anchor has the highest y and the
  // other rows lie below it: 64 rows from y = 100 end at 37, while 2 rows from y = 0 would need y
  // = -1.
  const Case cases[] = {
      {"2x4 on one byte", DecodedBlock(2, 4, 10, 20, "\xff"), true},
      {"3x3 on one byte", DecodedBlock(3, 3, 10, 20, "\xff"), false},
      {"no bitmap, any size in range", DecodedBlock(64, 64, 10, 100, "", false), true},
      {"empty bitmap", DecodedBlock(1, 1, 10, 20, ""), false},
      {"zero rows", DecodedBlock(0, 3, 10, 20, "\xff"), false},
      {"negative columns", DecodedBlock(2, -3, 10, 20, "\xff"), false},
      {"rows above the anchor row", DecodedBlock(2, 1, 10, 0, "\xff"), false},
      {"level above the world units", high_level, false},
      {"huge block without bitmap", DecodedBlock(1, 1 << 25, 0, 0, "", false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check is tried on its own and again through ParseTileIndex, which has to refuse the same
    // blocks without adding a node. A usable block gives one node even without a bitmap.
    EXPECT_EQ(maco::IsTileIndexBlockUsable(c.block), c.usable);
    auto resource = NewTileIndexResource();
    maco::ParseTileIndex(resource.Get(), {8}, c.block);
    EXPECT_EQ(TileIndexNodes(*resource).size(), c.usable ? 1u : 0u);
  }
}

TEST(TileIndexParserTest, NodeIdsGiveOneNodePerMarkedTileUntilTheIdsRunOut) {
  maco::IndexProtocol_TileIndex block = DecodedBlock(1, 4, 10, 20, "\x0b");  // tiles 0, 1 and 3
  // Three tiles are marked but two ids given, so the third tile gets no node. The second id is
  // 2^53 + 1, which a double cannot hold: going through one would give 9007199254740992.
  block.node_ids = {"123", "9007199254740993"};
  auto resource = NewTileIndexResource();
  maco::GenerateTileIndexNode(resource.Get(), {}, block);
  std::vector<maco::IndexNode*> nodes = TileIndexNodes(*resource);
  ASSERT_EQ(nodes.size(), 2u);
  std::vector<int64_t> ids;
  for (const maco::IndexNode* node : nodes) ids.push_back(node->GetNodeId());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int64_t>{123, 9007199254740993LL}));

  // The same ids without a bitmap add nothing.
  block.has_bitmap = false;
  block.bitmap.clear();
  auto bare = NewTileIndexResource();
  // Ids are paired with marked tiles, and without a bitmap there are none to pair them with.
  maco::GenerateTileIndexNode(bare.Get(), {}, block);
  EXPECT_TRUE(TileIndexNodes(*bare).empty());
}

TEST(TileIndexParserTest, BoxesDecodeTheirMortonCentreHalfSizesAndHeights) {
  // Centre at longitude integer 0x20000000 (45 degrees), latitude 0x10000000
  // (22.5 degrees); width 5 gives a half width of 2.
  const uint32_t lon = 0x20000000u;
  const uint32_t lat = 0x10000000u;
  // Sends a layer with a single box through ParseLayerBoxIndex; only the height varies. The box is
  // returned by value, so it outlives the resource that held the node.
  auto box_of = [&](int32_t height) {
    maco::IndexProtocol_LayerMetadata layer;
    maco::IndexProtocol_LayerBox box;
    box.center = static_cast<int64_t>(indextest::Morton(lon, lat));
    box.width = 5;
    box.height = height;
    box.bottom = 2.0f;
    box.top = 10.0f;
    box.node_id = "42";
    box.has_node_id = true;
    layer.boxes.push_back(box);
    auto resource = NewTileIndexResource();
    maco::ParseLayerBoxIndex(resource.Get(), layer);
    std::vector<maco::IndexNode*> nodes = TileIndexNodes(*resource);
    EXPECT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->GetNodeId(), 42);
    return nodes[0]->GetBox();
  };
  const vitrel::AABBox3d box = box_of(4);
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  // Integer halves: 5 / 2 and 4 / 2 both give 2, so the corners lie 2 units either side of the
  // centre. The words are widened to int64_t first, so the subtraction is signed.
  veld::LonLatToPixel(20, maco::IndexLongitudeDegrees(int64_t{lon} - 2), maco::IndexLatitudeDegrees(int64_t{lat} - 2),
                      x0, y0);
  veld::LonLatToPixel(20, maco::IndexLongitudeDegrees(int64_t{lon} + 2), maco::IndexLatitudeDegrees(int64_t{lat} + 2),
                      x1, y1);
  EXPECT_DOUBLE_EQ(box.minimum.x, x0);
  EXPECT_DOUBLE_EQ(box.maximum.x, x1);
  EXPECT_DOUBLE_EQ(box.minimum.y, std::min(y0, y1));
  EXPECT_DOUBLE_EQ(box.maximum.y, std::max(y0, y1));
  EXPECT_DOUBLE_EQ(box.minimum.z, 2.0 * maco::kIndexWorldUnitsPerMetre);
  EXPECT_DOUBLE_EQ(box.maximum.z, 10.0 * maco::kIndexWorldUnitsPerMetre);
  // A negative height has its latitudes exchanged: the same box.
  const vitrel::AABBox3d flipped = box_of(-4);
  // -4 / 2 is -2, so centre minus half is now the northern edge; ordering the y values gives the
  // same box.
  EXPECT_DOUBLE_EQ(flipped.minimum.y, box.minimum.y);
  EXPECT_DOUBLE_EQ(flipped.maximum.y, box.maximum.y);
}

TEST(TileIndexParserTest, CoordinateIntegersBecomeDegrees) {
  struct Case {
    uint32_t lon_word;
    uint32_t lat_word;
    double lon;
    double lat;
  };
  // Positive longitudes are divided by 2147483647 and negative ones by 2147483648, so 0x7FFFFFFF
  // gives 180 and 0x80000000 gives -180. A latitude has 31 bits: from 0x40000002 up, 2^31 is taken
  // off, so 0x7FFFFFFF becomes -1. The word 0x40000001 still counts as positive and gives slightly
  // more than 90, which the third row pins down.
  const Case cases[] = {
      {0x7FFFFFFFu, 0x3FFFFFFFu, 180.0, 90.0},
      {0x80000000u, 0x40000002u, -180.0, -90.0 * (0x3FFFFFFEu / 1073741824.0)},
      {0u, 0x40000001u, 0.0, 90.0 * 0x40000001u / 1073741823.0},
      {0xFFFFFFFFu, 0x7FFFFFFFu, -180.0 / 2147483648.0, -90.0 / 1073741824.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lat_word);
    int32_t lon = 0;
    int32_t lat = 0;
    maco::DecodeIndexMorton(static_cast<int64_t>(indextest::Morton(c.lon_word, c.lat_word)), &lon, &lat);
    EXPECT_DOUBLE_EQ(maco::IndexLongitudeDegrees(lon), c.lon);
    EXPECT_DOUBLE_EQ(maco::IndexLatitudeDegrees(lat), c.lat);
  }
}

TEST(TileIndexParserTest, OnlyTheFirstLayerIsReadAndItsFlagCopied) {
  ProtoWriter first = Layer();
  first.Varint(3, 1).Message(5, TileBlock(1, 1, maco::MakeGridKey(kTileIndexLevel, 5, 5)).Bytes(6, "\x01"));
  ProtoWriter second = Layer();
  second.Message(5, TileBlock(1, 1, maco::MakeGridKey(kTileIndexLevel, 6, 6)).Bytes(6, "\x01"));
  const std::string bytes = Root({first, second});
  maco::IndexProtocol protocol;
  ASSERT_TRUE(maco::DecodeIndexProtocol(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &protocol));
  // The decoder counts both layers but stores only the first, so tile (6, 6) cannot reach the
  // octree.
  EXPECT_EQ(protocol.layer_count, 2u);
  ASSERT_EQ(protocol.layers.size(), 1u);
  auto resource = NewTileIndexResource();
  maco::IndexedParser::ParseInto(resource.Get(), {}, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(resource->GetIndexFlag());
  ASSERT_EQ(TileIndexNodes(*resource).size(), 1u);
  EXPECT_EQ(SortedKeys(*TileIndexNodes(*resource)[0], kTileIndexLevel),
            std::vector<uint64_t>{maco::MakeGridKey(kTileIndexLevel, 5, 5)});
}

TEST(TileIndexParserTest, EmptyOrBadDataLeavesTheResourceWithoutNodesAndLogsAnError) {
  const std::string no_required = ProtoWriter().Varint(1, 1).str();  // tag 2 missing
  // Nine bytes are the root's two fields (4), the key and length of the layer (2) and 3 of the
  // layer's 16 bytes, so the cut falls inside the layer's second field.
  const std::string truncated = Root({Layer().Message(5, TileBlock(1, 1, 5))}).substr(0, 9);
  // Both root fields are present, yet a root without layers still counts as a decode error.
  const std::string no_layer = Root({});
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;
  };
  const Case cases[] = {
      {"empty", "", "index data is empty!"},
      {"missing required field", no_required, "index data decode error!"},
      {"truncated", truncated, "index data decode error!"},
      {"no layer", no_layer, "index data decode error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadtest::LogCapture log;
    auto resource = NewTileIndexResource();
    maco::IndexedParser::ParseInto(resource.Get(), {}, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                   static_cast<int32_t>(c.bytes.size()));
    EXPECT_TRUE(TileIndexNodes(*resource).empty());
    EXPECT_EQ(log.Count(c.line), 1u);
  }
}

// ---------------------------------------------------------------------------
// The indexed load task.

// A parser that answers the resource, or nothing.
class IndexTaskParser : public vitrel::Parser {
 public:
  explicit IndexTaskParser(bool succeed) : succeed_(succeed) {}
  // Success is the resource itself and failure is null; no bytes are read, so the blobs in the
  // task tests need no valid index data.
  void* DoParse(vitrel::ParserParameter* param) override {
    ++calls;
    return succeed_ ? param->resource : nullptr;
  }
  int32_t calls = 0;

 private:
  bool succeed_;
};

class IndexedAsyncTaskTest : public ::testing::Test {
 protected:
  IndexedAsyncTaskTest()
      : source_(vitrel::MakeSmart<gridtest::TestSource>(view_.Framework(), nullptr, kTileIndexDataType)),
        attributes_(vitrel::MakeSmart<maco::TileSourceAttr>()) {
    source_->SetAttribute(attributes_.Get());
    parser_ = vitrel::MakeSmart<IndexTaskParser>(true);
    // The factory reads parser_ at each call, so a test can swap the parser, or set it to null,
    // after the source is built.
    source_->SetParserFactory([this](uint32_t) { return vitrel::SmartPtr<vitrel::Parser>(parser_.Get()); });
  }

  SmartPtr<maco::IndexResource> Resource(int32_t x, int32_t y, bool replacement = false) {
    auto resource = NewTileIndexResource();
    resource->SetOwnerSource(source_.Get());
    // The key includes the data type, and the task queues it as it stands. The replacement mark is
    // set here, before AddResource, because the request flags depend on it.
    resource->SetGridKey(maco::MakeGridKeyEx(kTileIndexLevel, x, y, kTileIndexDataType, 0));
    resource->SetReplacement(replacement);
    return resource;
  }
  SmartPtr<maco::IndexedAsyncTask> Task() {
    return SmartPtr<maco::IndexedAsyncTask>::Adopt(
        new maco::IndexedAsyncTask(kTileIndexDataType, view_.Framework(), maco::kIndexTaskTypeSubway));
  }

  loadtest::LoadView view_;
  SmartPtr<gridtest::TestSource> source_;
  SmartPtr<maco::TileSourceAttr> attributes_;
  SmartPtr<IndexTaskParser> parser_;
};

TEST_F(IndexedAsyncTaskTest, AddedResourcesAreQueuedWithTheirFullKeysAndInverseReplacementFlags) {
  auto task = Task();
  EXPECT_EQ(task->GetName(), "indexed_task-39");
  EXPECT_EQ(task->GetType(), static_cast<int32_t>(maco::kIndexTaskTypeSubway));
  auto fresh = Resource(1, 2);
  auto replacement = Resource(3, 4, true);
  task->AddResource(fresh.Get());
  task->AddResource(replacement.Get());
  EXPECT_EQ(fresh->GetState(), vitrel::kTileQueuedLocal);
  EXPECT_EQ(task->GetSource(), source_.Get());
  // Keys and flags run in parallel, in the order of adding: the ordinary resource gets true, the
  // replacement false.
  EXPECT_EQ(task->GetRequestKeys(), (std::vector<uint64_t>{fresh->GetGridKey(), replacement->GetGridKey()}));
  EXPECT_EQ(task->GetRequestFlags(), (std::vector<bool>{true, false}));
  // A task dropped before its run sends its resources back to ask again.
  task.Reset();
  EXPECT_EQ(fresh->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(replacement->GetState(), vitrel::kTileNeedsData);
}

// The record decides: status 6 on a refreshed resource is not parsed and
// waits for the data cache (4); status 4 clears the unchanged flag, status
// 6 sets it; the version and time come from the record.
TEST_F(IndexedAsyncTaskTest, RecordStatusAndReplacementDecideWhetherTheTileIsParsed) {
  struct Case {
    const char* name;
    bool replacement;
    int32_t status;
    uint8_t status6_flag;
    int32_t state;
    bool unchanged;
  };
  // Blob status 1 is mapped to record status 6, blob status 0 to 4; a
  // stand-in (blob status 6 with its flag) maps to neither.
  const Case cases[] = {
      {"refreshed, unchanged", true, 1, 0, vitrel::kTileRequested, true},
      {"refreshed, changed", true, 0, 0, vitrel::kTileExpanded, false},
      {"first load, unchanged", false, 1, 0, vitrel::kTileExpanded, true},
      {"first load, changed", false, 0, 0, vitrel::kTileExpanded, false},
      {"stand-in", false, 6, 1, vitrel::kTileExpanded, true},
      {"unusable record", false, 7, 0, vitrel::kTileRequested, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    veld::mapdata::MapDataBlob blob = loadtest::Blob("index bytes", 31);
    blob.status = c.status;
    blob.status6Flag = c.status6_flag;
    blob.time = 4567;
    view_.map.answers = {blob};
    auto resource = Resource(5, 6, c.replacement);
    // Start from the opposite unchanged flag where the record sets it.
    resource->SetUnchanged(true);
    auto task = Task();
    task->AddResource(resource.Get());
    task->Run();
    EXPECT_EQ(resource->GetState(), c.state);
    // Only a record of status 4 clears the flag, so the row with blob status 6 still shows the
    // true it started with.
    EXPECT_EQ(resource->IsUnchanged(), c.unchanged);
    if (c.state == vitrel::kTileExpanded) {
      EXPECT_EQ(resource->GetBatchVersion(), 31);
      EXPECT_EQ(resource->GetDataTime(), 4567);
    }
  }
}

TEST_F(IndexedAsyncTaskTest, ParserOutcomesGiveStatesAndParsedTilesAskForARedraw) {
  struct Case {
    const char* name;
    bool with_parser;
    bool succeed;
    int32_t state;
    size_t redraws;
  };
  // A failed parse ends in its own state and still asks for a redraw, while a missing parser sends
  // the resource back to ask for its data again, without one.
  const Case cases[] = {
      {"parsed", true, true, vitrel::kTileExpanded, 1},
      {"parse failed", true, false, maco::kIndexStateParseFailed, 1},
      {"no parser", false, false, vitrel::kTileNeedsData, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parser_ = c.with_parser ? vitrel::MakeSmart<IndexTaskParser>(c.succeed) : nullptr;
    view_.map.answers = {loadtest::Blob("bytes")};
    auto* services = static_cast<datafake::FakeLoadServices*>(maco::GetLoadServices(view_.Framework()));
    ASSERT_NE(services, nullptr);
    // The services live as long as the fixture and collect reasons over all rows, so each row
    // counts from here.
    const size_t before = services->Reasons().size();
    auto resource = Resource(7, 8);
    auto task = Task();
    task->AddResource(resource.Get());
    loadtest::LogCapture log;
    task->Run();
    EXPECT_EQ(resource->GetState(), c.state);
    const std::vector<int32_t> reasons = services->Reasons();
    EXPECT_EQ(reasons.size() - before, c.redraws);
    if (c.redraws != 0) {
      EXPECT_EQ(reasons.back(), maco::kIndexRedrawReason);
    }
    EXPECT_EQ(log.Count("ParseData failed."), c.state == maco::kIndexStateParseFailed ? 1u : 0u);
  }
}

TEST_F(IndexedAsyncTaskTest, AnEmptyTaskStillRaisesTheRecordedVersionAndLogsItsLoad) {
  view_.map.versions[kTileIndexDataType] = 9;
  auto resource = Resource(1, 1);
  auto task = Task();
  // The source comes from the first resource; the task lists it.
  task->AddResource(resource.Get());
  // Without a resource this task has no source, so its run logs but reads nothing and can store no
  // version.
  auto empty = Task();
  loadtest::LogCapture log;
  empty->Run();
  EXPECT_EQ(log.Count("LoadData: indexed_task-39"), 1u);
  EXPECT_TRUE(view_.map.reads.empty());
  task->Run();
  EXPECT_EQ(attributes_->GetDataVersion(kTileIndexDataType), 9u);
  // Both runs log the version, but only the task with a source can store it in attributes_.
  EXPECT_EQ(log.Count("global batch version(39, 9)"), 2u);
}

}  // namespace
