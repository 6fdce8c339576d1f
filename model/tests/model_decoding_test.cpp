/*
 * Builds small model containers, OBJ blocks and glTF assets in memory, feeds them to the parsers
 * and compares the outcome with values worked out by hand. Helpers set up the parameter for one
 * parse; the outcome is then read from a recording parser, a keeping observer or the glTF resource
 * itself. The container and glTF parsers answer with the target they were given, the OBJ parser
 * with its options pointer, and null means that the input was refused. Many tests are tables whose
 * rows differ in one detail, so a failing row names the rule that broke. Tests of GPU buffers
 * parse first and then call Create against a fake render system, after which the batches' CPU
 * vertex data is gone.
 */
#include <gtest/gtest.h>
#include <meshoptimizer.h>
#include <string.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/dat_parser.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_names.h"
#include "model/model_parser_param.h"
#include "model/obj_parser.h"
#include "model/tests/model_test_blocks.h"
#include "qtk/codec/tests/codec_fixtures.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

using model_test::DatSegmentSpec;
using model_test::MakeDat;
using model_test::MakeObjBlock;
using model_test::ObjPayload;

// Counts its parses and remembers the bytes and flip flag it was given.
class RecordingParser : public vitrel::Parser {
 public:
  // Records the call before deciding the result, so a parse told to fail is still counted. The
  // auxiliary pointer is cast without a check: whoever drives this parser must pass a
  // ModelParserParam or null. On null, flip keeps the value of the previous call.
  void* DoParse(vitrel::ParserParameter* param) override {
    ++calls;
    seen.assign(param->bytes, param->bytes + param->byte_count);
    all.push_back(seen);
    if (auto* options = static_cast<md::ModelParserParam*>(param->auxiliary)) flip = options->flip_z ? 1 : 0;
    return succeed ? param->resource : nullptr;
  }
  int calls = 0;
  std::vector<uint8_t> seen;
  // One copy of the bytes per call, in call order, while seen holds just the latest. A container
  // with several glTF segments needs the whole list to show which payload went to which segment.
  std::vector<std::vector<uint8_t>> all;
  uint8_t flip = 0;
  bool succeed = true;
};

// A target for parses that need one.
class ModelTarget : public vitrel::GraphicsResource {};

// A target with a level-of-detail record, as the custom model resource has.
class LodTarget : public vitrel::GraphicsResource, public md::ModelLodHolder {
 public:
  // Hands out a raw pointer while the smart pointer below owns the record, so the pointer must not
  // outlive this target. Tests set a level through the same record before a parse and read the
  // choice back after it.
  md::ModelLodRecord* GetLodRecord() override { return record.Get(); }
  vitrel::SmartPtr<md::ModelLodRecord> record = vitrel::MakeSmart<md::ModelLodRecord>();
};

// Owns what a container parse points at, so that the recorders can still be read when the parse is
// over. The result is a bare pointer: it stays valid as long as the target does, which belongs
// either to this struct or to the caller of RunDat.
struct DatRun {
  void* result = nullptr;
  vitrel::SmartPtr<RecordingParser> obj = vitrel::MakeSmart<RecordingParser>();
  vitrel::SmartPtr<RecordingParser> gltf = vitrel::MakeSmart<RecordingParser>();
  vitrel::SmartPtr<ModelTarget> target = vitrel::MakeSmart<ModelTarget>();
  md::ModelParserParam options;
};

// Parses one container with recorders registered for the plain OBJ and glTF segment names and for
// no others, so a segment of another name finds no parser. Without a target of the caller's, the
// run's own ModelTarget is used, which carries no level-of-detail record.
std::unique_ptr<DatRun> RunDat(const std::vector<uint8_t>& bytes, vitrel::GraphicsResource* target = nullptr) {
  auto run = std::make_unique<DatRun>();
  auto parser = vitrel::MakeSmart<md::DATParser>();
  parser->RegisterParser(md::kSegmentObj, run->obj.Get());
  parser->RegisterParser(md::kSegmentGltf, run->gltf.Get());
  vitrel::ParserParameter param;
  param.resource = target != nullptr ? target : run->target.Get();
  param.bytes = bytes.data();
  param.byte_count = static_cast<int32_t>(bytes.size());
  // One options object serves the whole container. The recorders read the flip flag from it, which
  // is why the flag has to be set anew for each segment before its parser runs.
  param.auxiliary = &run->options;
  run->result = parser->Parse(&param);
  // The parameter points at the whole container again afterwards.
  EXPECT_EQ(bytes.data(), param.bytes);
  // Both checks also run when the parse was refused, so the container parser has to restore the
  // pointer and the length on its failure paths too, not just after the last segment.
  EXPECT_EQ(static_cast<int32_t>(bytes.size()), param.byte_count);
  return run;
}

// With nothing chosen beforehand, the first segment's default level 2 becomes the level for all
// three segments. The payloads are then {12} from the first, {2} from the second, whose level 2 is
// empty, and {3} from the third, which has no levels.
TEST(ModelContainerTest, TheFirstSegmentChoosesTheLevelOfDetailForTheWholeTarget) {
  DatSegmentSpec first{md::kSegmentGltf, {1}};
  // An entry is a level, its payload and a name. The payload numbers encode their origin: 10 and
  // 12 are levels 0 and 2 of the first segment, 20 is level 0 of the second, and 1, 2 and 3 are
  // the default payloads.
  first.lods = {{0, {10}, "near"}, {2, {12}, "far"}};
  first.default_lod = 2;
  DatSegmentSpec second{md::kSegmentGltf, {2}};
  second.lods = {{0, {20}, ""}, {2, {}, ""}};  // level 2 empty: the default data
  // A default that differs from the first segment's on purpose. Were each segment to choose for
  // itself, the second would deliver {20} instead of {2}.
  second.default_lod = 0;
  DatSegmentSpec third{md::kSegmentGltf, {3}};  // no entries at all
  const std::vector<uint8_t> bytes = MakeDat({first, second, third});

  auto target = vitrel::MakeSmart<LodTarget>();
  auto run = RunDat(bytes, target.Get());
  EXPECT_EQ(target.Get(), run->result);
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{12}, {2}, {3}}), run->gltf->all);
  EXPECT_EQ(2, target->record->chosen_lod);
  // The names come from the first segment's entries. The second segment's entries have the same
  // levels with empty names and must not replace or extend the list.
  EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{0, "near"}, {2, "far"}}), target->record->lods);

  // A record already chosen holds: level 0 everywhere.
  auto chosen = vitrel::MakeSmart<LodTarget>();
  // Setting the level before the parse takes the choice away from the first segment. Its default
  // of 2 is then ignored, and the list of levels is left empty because it is filled only together
  // with a choice made by the parse.
  chosen->record->chosen_lod = 0;
  auto at_zero = RunDat(bytes, chosen.Get());
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{10}, {20}, {3}}), at_zero->gltf->all);
  EXPECT_TRUE(chosen->record->lods.empty());

  // A target without a record decodes the default payloads.
  auto plain = RunDat(bytes);
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{1}, {2}, {3}}), plain->gltf->all);
}

// Both the default payload and the payload of level 2 are empty here, so there are no bytes to
// decode in any row. The result therefore rests on two things alone: whether the target has a
// record and whether the level has a name.
TEST(ModelContainerTest, AnEmptyPayloadSucceedsOnlyForALevelTheRecordNames) {
  struct Case {
    const char* what;
    const char* name;
    bool with_record;
    bool decoded;
  };
  const Case cases[] = {
      {"named level: delivered outside the container", "far.glb", true, true},
      {"unnamed level", "", true, false},
      {"no record", "far.glb", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DatSegmentSpec segment{md::kSegmentGltf, {}};
    segment.lods = {{2, {}, c.name}};
    segment.default_lod = 2;
    auto target = vitrel::MakeSmart<LodTarget>();
    // Passing null makes RunDat fall back to its plain target, which is how the row without a
    // record is produced. The container is a temporary, which lives until the end of this
    // statement and so outlasts the parse.
    auto run = RunDat(MakeDat({segment}), c.with_record ? target.Get() : nullptr);
    EXPECT_EQ(c.decoded, run->result != nullptr);
    // Zero calls even in the row that succeeds: success means that the level was recognised, not
    // that a parser was run on an empty payload.
    EXPECT_EQ(0, run->gltf->calls);
  }
}

TEST(ModelContainerTest, ChunksAndFieldsThatLeaveTheirChunkAreRefused) {
  // Two segments, so that every overrun below still lies within the buffer.
  const std::vector<uint8_t> good =
      MakeDat({{md::kSegmentGltf, std::vector<uint8_t>(40, 7)}, {md::kSegmentGltf, std::vector<uint8_t>(40, 8)}});
  const size_t info = 28;  // the first segment-info chunk
  uint32_t info_length = 0;
  memcpy(&info_length, good.data() + info + 4, 4);
  // A chunk's length counts from the chunk's own start, and the next chunk begins at the following
  // multiple of 4. With a length of 77, for example, the payload chunk would start at 28 + 80 =
  // 108.
  const size_t payload = info + (info_length + 3) / 4 * 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Each row overwrites one 32-bit word of an otherwise good container. The two values of 60 are
  // chosen to leave the chunk but not the buffer: the first segment's data is 40 bytes long, and
  // the second segment follows it, so a check against the end of the buffer alone would let them
  // through.
  const Case cases[] = {
      {"segment-info chunk of length 0", info + 4, 0}, {"segment-info chunk of length 7", info + 4, 7},
      {"payload chunk of length 0", payload + 4, 0},   {"header chunk of length 4", 8, 4},
      {"name running past its chunk", info + 36, 60},  {"default data running past its chunk", payload + 8, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    model_test::PatchU32(&bytes, c.at, c.value);
    md::DatContainer container;
    EXPECT_FALSE(container.Parse(bytes.data(), bytes.size()));
    // The same bytes go through the whole parser as well. The recorder must see no call, so the
    // container's structure has to be checked before a segment is handed on.
    auto run = RunDat(bytes);
    EXPECT_EQ(nullptr, run->result);
    EXPECT_EQ(0, run->gltf->calls);
  }
  md::DatContainer container;
  // The control: the unpatched bytes parse, so each refusal above comes from its one changed word
  // and not from the way the container was built.
  EXPECT_TRUE(container.Parse(good.data(), good.size()));
}

// Follows an OBJ and a glTF segment to their parsers. The two share one options object, so the
// glTF parser seeing 0 after the OBJ parser saw 1 shows that the flag does not leak from one
// segment to the next.
TEST(ModelContainerTest, SegmentsReachTheirParsersWithTheirPayloadAndFlipFlag) {
  const std::vector<uint8_t> block = MakeObjBlock(model_test::kSquareObj);
  DatSegmentSpec obj{md::kSegmentObj, ObjPayload(block)};
  obj.flip = 1;
  DatSegmentSpec gltf{md::kSegmentGltf, {'g', 'l', 't', 'f'}};
  auto run = RunDat(MakeDat({obj, gltf}));
  EXPECT_EQ(run->target.Get(), run->result);
  EXPECT_EQ(1, run->obj->calls);
  EXPECT_EQ(block, run->obj->seen);  // the prefix byte is stripped
  EXPECT_EQ(1, run->obj->flip);
  EXPECT_EQ(1, run->gltf->calls);
  EXPECT_EQ(0, run->gltf->flip);
  EXPECT_EQ((std::vector<uint8_t>{'g', 'l', 't', 'f'}), run->gltf->seen);

  // A short header (no further words) and an info chunk that ends before
  // the flip byte still parse.
  DatSegmentSpec short_info{md::kSegmentGltf, {1, 2, 3}};
  // The segment asks for a flip but its info chunk ends before the byte that would say so. A
  // missing byte has to read as 0, not as whatever follows the chunk.
  short_info.no_flip_byte = true;
  short_info.flip = 1;
  auto short_run = RunDat(MakeDat({short_info}, 12));
  EXPECT_EQ(short_run->target.Get(), short_run->result);
  EXPECT_EQ(0, short_run->gltf->flip);
}

// One row per way a container can be wrong as a whole or in a single segment. The expected number
// of glTF calls tells how far the parse got before it was refused.
TEST(ModelContainerTest, BadContainersAndSegmentsAreRefused) {
  const std::vector<uint8_t> good = MakeDat({{md::kSegmentGltf, {1, 2, 3}}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int gltf_calls;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> longer = good;
  // The header still states the old size, so the buffer is one byte longer than declared. The two
  // must agree exactly; surplus bytes at the end are refused like missing ones.
  longer.push_back(0);
  cases.push_back({"total size one byte short of the buffer", longer, 0});
  std::vector<uint8_t> wrong_magic = good;
  uint32_t h = 0;
  // The name is hashed by multiplying by 131 and adding the next character, stopping before the
  // terminating zero. Hashing that zero as well would add one more step, h * 131 + 0, which is the
  // value patched in below as the wrong one.
  for (const char* p = md::kModelContainerTypeName; *p != '\0'; ++p) h = h * 131 + static_cast<uint8_t>(*p);
  model_test::PatchU32(&wrong_magic, 4, h * 131);  // the hash with a terminating zero
  cases.push_back({"magic over the name with its terminator", wrong_magic, 0});
  cases.push_back({"payload kind above 12", MakeDat({{md::kSegmentGltf, {1}, 13}}), 0});
  cases.push_back({"obj payload starting with 2", MakeDat({{md::kSegmentObj, {2, 5, 5}}}), 0});
  // An OBJ payload is a prefix byte followed by the block. This one has an accepted prefix and
  // nothing after it, so there is no block to pass on.
  cases.push_back({"obj payload of one byte", MakeDat({{md::kSegmentObj, {1}}}), 0});
  // Segments are dispatched in order, so the first one has already reached its parser when the
  // second turns out to have none. One failing segment fails the whole container, even after
  // earlier ones succeeded.
  cases.push_back({"unregistered second segment", MakeDat({{md::kSegmentGltf, {1}}, {"raw_gltf_uv", {1}}}), 1});
  cases.push_back({"skeleton segment", MakeDat({{md::kSegmentFbx, {1}}}), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunDat(c.bytes);
    EXPECT_EQ(nullptr, run->result);
    EXPECT_EQ(c.gltf_calls, run->gltf->calls);
    EXPECT_EQ(0, run->obj->calls);
  }
}

// Cuts the container at each length from 0 up to one byte short. Padding at the end would spoil
// this: a cut that removed just filler bytes would lose no data, which is why the last payload has
// four bytes.
TEST(ModelContainerTest, EveryTruncationAndACountBeyondTheBufferIsRefusedSafely) {
  // The last payload fills its chunk to a multiple of 4: no padding at the end.
  const std::vector<uint8_t> good = MakeDat({{md::kSegmentGltf, {1, 2, 3}}, {md::kSegmentObj, {1, 9, 9, 9}}});
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    // Without this patch the size check alone would refuse each cut and the checks on the chunks
    // would never be reached. The word sits at bytes 12 to 15, so it exists from a length of 16
    // on.
    if (n >= 16) model_test::PatchU32(&cut, 12, static_cast<uint32_t>(n));  // total size agrees
    md::DatContainer container;
    EXPECT_FALSE(container.Parse(cut.data(), cut.size())) << n;
  }
  std::vector<uint8_t> huge_count = good;
  // Replaces the segment count with the largest signed 32-bit number, far more segments than the
  // buffer can hold. The parse has to fail on the buffer's end rather than trust the count.
  model_test::PatchU32(&huge_count, 24, 0x7FFFFFFF);
  md::DatContainer container;
  EXPECT_FALSE(container.Parse(huge_count.data(), huge_count.size()));
}

// Two segment names may share a type: the Ext1 name counts as plain glTF, while the UV name has a
// type of its own. A single unknown name fails the listing, and so does a null buffer of size 0.
TEST(ModelContainerTest, SegmentTypesFollowTheNames) {
  std::vector<int32_t> types;
  const auto bytes = MakeDat({{md::kSegmentObj, {1, 1}}, {md::kSegmentGltfExt1, {1}}, {md::kSegmentGltfUv, {1}}});
  ASSERT_TRUE(md::GetDatSegmentTypes(bytes.data(), bytes.size(), &types));
  EXPECT_EQ((std::vector<int32_t>{md::kModelTypeObj, md::kModelTypeGltf, md::kModelTypeGltfUv}), types);
  const auto unknown = MakeDat({{md::kSegmentObj, {1, 1}}, {"mystery", {1}}});
  EXPECT_FALSE(md::GetDatSegmentTypes(unknown.data(), unknown.size(), &types));
  EXPECT_FALSE(md::GetDatSegmentTypes(nullptr, 0, &types));
}

// --- OBJ --------------------------------------------------------------------

// Keeps what the parser handed over.
class KeepingObserver : public md::ModelDataObserver {
 public:
  // Takes the vertex, index and image data out of the parser's model by moving them, and copies
  // the rest, so the kept model outlives the parse. Only the first element is kept, while calls
  // grows by the number handed over. The data is taken even when the answer is a refusal.
  bool OnModelDataList(md::GModelData* data, int32_t count) override {
    calls += count;
    model = std::make_unique<md::GModelData>();
    model->vertex.vertex_size = data->vertex.vertex_size;
    model->vertex.index_size = data->vertex.index_size;
    model->vertex.vertex_count = data->vertex.vertex_count;
    model->vertex.vertex_data = std::move(data->vertex.vertex_data);
    model->vertex.index_data = std::move(data->vertex.index_data);
    model->images = std::move(data->images);
    model->objects = data->objects;
    model->textured = data->textured;
    return accept;
  }
  // Counts in floats from the start of the vertex buffer, not in vertices. The attributes lie one
  // block after another: with four vertices the positions are floats 0 to 11 and the normals start
  // at 12. There is no range check, and the observer must have received a model with vertex data
  // first.
  float Float(size_t i) const {
    float f = 0.0f;
    memcpy(&f, model->vertex.vertex_data.get() + i * 4, 4);
    return f;
  }
  // Reads a 16-bit index by position in the whole index buffer, across groups. Like Float it
  // copies the bytes out, so the buffer need not be aligned for the type, and it leaves the range
  // to the caller.
  uint16_t Index(size_t i) const {
    uint16_t v = 0;
    memcpy(&v, model->vertex.index_data.get() + i * 2, 2);
    return v;
  }
  int calls = 0;
  bool accept = true;
  std::unique_ptr<md::GModelData> model;
};

// Runs one OBJ block through a parser that reports to the given observer. No target is set: the
// model arrives at the observer, and the return value is the options pointer on success or null on
// failure.
void* ParseObj(const std::vector<uint8_t>& block, KeepingObserver* observer, md::ModelParserParam* options) {
  auto parser = vitrel::MakeSmart<md::ObjParser>(observer);
  vitrel::ParserParameter param;
  param.bytes = block.data();
  param.byte_count = static_cast<int32_t>(block.size());
  param.auxiliary = options;
  return parser->Parse(&param);
}

// A quad is split as a fan from its first corner, giving 0 1 2 and 0 2 3. Corners with the same
// position and normal share a vertex, so ten corners in the faces that are drawn end up as four
// vertices, and 6 + 3 + 3 indexes remain.
TEST(ObjParserTest, FacesBecomeIndexedTrianglesWithSwappedAxes) {
  KeepingObserver observer;
  md::ModelParserParam options;
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\nf 1//1 2//1 3//1 4//1\n"
      "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\nf 1 2\n";
  ASSERT_EQ(&options, ParseObj(MakeObjBlock(obj), &observer, &options));
  ASSERT_EQ(1, observer.calls);
  ASSERT_EQ(1u, observer.model->objects.size());
  const md::GModelObject& object = observer.model->objects[0];
  ASSERT_EQ(1u, object.groups.size());
  // The quad gives two triangles, the two triangles one each; the two-corner
  // face adds nothing.
  EXPECT_EQ(12, object.groups[0].index_count);
  EXPECT_EQ(4, observer.model->vertex.vertex_count);
  const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(expected[i], observer.Index(i)) << i;
  // Vertex 2 is (1, 0, 1) in the file: y and z swap.
  EXPECT_FLOAT_EQ(1.0f, observer.Float(6));
  EXPECT_FLOAT_EQ(1.0f, observer.Float(7));
  EXPECT_FLOAT_EQ(0.0f, observer.Float(8));
  // Normals follow the positions, swapped the same way: (0, 1, 0) -> (0, 0, 1).
  EXPECT_FLOAT_EQ(1.0f, observer.Float(4 * 3 + 2));
  // The bounds are taken after the axes are swapped: z reaches 1 in the file, so it is the second
  // maximum that is 1 here and the third that is 0.
  EXPECT_FLOAT_EQ(1.0f, object.max[1]);
  EXPECT_FLOAT_EQ(0.0f, object.max[2]);
}

// The first line holds a position that no face uses. If its extra numbers were taken for a second
// position, or the line were skipped, face number 2 would name another point than (1, 2, 3).
TEST(ObjParserTest, PositionsScaleToWorldUnitsAndEveryPositionLineIsAVertex) {
  // Whatever follows x y z (a weight, a colour), the line is one position:
  // the faces' numbers name the positions in file order.
  struct Case {
    const char* what;
    const char* first_line;
  };
  const Case cases[] = {
      {"x y z", "v 9 9 9\n"},
      {"x y z w", "v 9 9 9 1\n"},
      {"x y z r g b", "v 9 9 9 0.5 0.5 0.5\n"},
  };
  for (const Case& c : cases) {
    KeepingObserver observer;
    md::ModelParserParam options;
    options.scale_to_world = true;
    // The same face is written three times because a group with fewer than three usable faces is
    // dropped. The repeated faces add indexes but no further vertices.
    const std::string obj = std::string(c.first_line) +
                            "v 1 2 3\nv 0 0 0\nv 0 0 1\nvn 0 0 1\nf 2//1 3//1 4//1\nf 2//1 3//1 4//1\n"
                            "f 2//1 3//1 4//1\n";
    ASSERT_NE(nullptr, ParseObj(MakeObjBlock(obj), &observer, &options)) << c.what;
    // Face number 2 names (1, 2, 3), scaled and with y and z swapped.
    EXPECT_FLOAT_EQ(6.698324f, observer.Float(0)) << c.what;
    EXPECT_FLOAT_EQ(20.094972f, observer.Float(1)) << c.what;
    EXPECT_FLOAT_EQ(13.396648f, observer.Float(2)) << c.what;
    // Four positions are in the file but three vertices are in the buffer: a position gets a
    // vertex when a face names it, and none names the first line's.
    EXPECT_EQ(3, observer.model->vertex.vertex_count) << c.what;
  }
}

// Placement works on the position with its axes already swapped: turn about the third axis, scale,
// then add the anchor's offset within its tile. The offset is not scaled, so it must be added
// last.
TEST(ObjParserTest, PlacementTurnsScalesAndMovesByTheAnchorsTileOffset) {
  const std::string obj = "v 1 2 3\nv 0 0 0\nv 0 0 1\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\n";
  // The anchor's offset from the north-west corner of its level-10 tile
  // (the options hold the anchor in single precision).
  const double lon = 116.4f;
  const double lat = 39.9f;
  int32_t column = 0;
  int32_t row = 0;
  // Latitude comes before longitude in this call, while LonLatToPixel20 below takes longitude
  // first. Both are doubles, so a swap would compile without a warning.
  qtk::geo::TileOfLonLat(10, lat, lon, column, row);
  const qtk::geo::GeoBounds tile = qtk::geo::TileBounds(column, row, 10);
  double ax = 0, ay = 0, cx = 0, cy = 0;
  veld::LonLatToPixel20(lon, lat, ax, ay);
  veld::LonLatToPixel20(tile.west, tile.north, cx, cy);
  // The subtraction is done in double and just the difference is narrowed to float. Narrowing the
  // two coordinates first would round each of them and lose digits of the small distance between
  // them.
  const float off_x = static_cast<float>(ax - cx);
  const float off_y = static_cast<float>(ay - cy);
  // An offset of zero would make the moved row equal to a row without a move, and the test would
  // then prove nothing. The two assertions rule that out.
  ASSERT_GT(off_x, 0.0f);
  ASSERT_GT(off_y, 0.0f);
  struct Case {
    const char* what;
    bool place;
    float degrees;
    bool scale;
    int level;
    float expected[3];  // vertex (1, 2, 3) of the file: (1, 3, 2) before placement
  };
  const float k = md::kObjWorldUnitsPerMetre;
  // A quarter turn takes (x, y) to (-y, x), so the swapped vertex (1, 3, 2) becomes (-3, 1, 2).
  // Scaled and moved, it is (-3k + off_x, k + off_y, 2k). Without placement the angle is ignored
  // but the scale still applies; with a level that is too deep the scale applies and the offset is
  // left out.
  const Case cases[] = {
      {"not placed", false, 90.0f, true, 10, {k, 3 * k, 2 * k}},
      {"turned a quarter", true, 90.0f, false, 10, {-3.0f, 1.0f, 2.0f}},
      {"turned, scaled and moved", true, 90.0f, true, 10, {-3 * k + off_x, k + off_y, 2 * k}},
      {"anchor level too deep: no offset", true, 0.0f, true, 30, {k, 3 * k, 2 * k}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingObserver observer;
    md::ModelParserParam options;
    options.place_on_map = c.place;
    options.rotation_degrees = c.degrees;
    options.scale_to_world = c.scale;
    options.anchor_longitude = 116.4f;
    options.anchor_latitude = 39.9f;
    options.anchor_tile_level = static_cast<uint8_t>(c.level);
    ASSERT_NE(nullptr, ParseObj(MakeObjBlock(obj), &observer, &options));
    // The comparison allows an absolute difference of 0.001, since scale, turn and offset are
    // rounded to single precision on the way.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(c.expected[i], observer.Float(i), 1e-3f) << i;
  }
}

// The short line stands among good ones, and the faces name numbers that exist with or without it.
// The model fails because of the line itself, not because a face is left without its vertex.
TEST(ObjParserTest, VertexLinesWithTooFewNumbersFailTheModel) {
  // Skipping such a line would shift every later face onto other vertices.
  const char* lines[] = {"v 1 2\n", "vn 0 1\n", "vt\n"};
  for (const char* line : lines) {
    KeepingObserver observer;
    md::ModelParserParam options;
    const std::string obj = std::string("v 0 0 0\nv 1 0 0\nv 1 0 1\nvn 0 1 0\nvt 0 0\n") + line +
                            "f 1//1 2//1 3//1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\n";
    EXPECT_EQ(nullptr, ParseObj(MakeObjBlock(obj), &observer, &options)) << line;
    EXPECT_EQ(0, observer.calls) << line;
  }
  // A texture coordinate with u only is whole: v is 0.
  KeepingObserver observer;
  md::ModelParserParam options;
  // One number is enough for a texture coordinate, unlike a position or a normal, which need
  // three. The line with no number at all is refused in the loop above.
  EXPECT_NE(nullptr, ParseObj(MakeObjBlock("v 0 0 0\nv 1 0 0\nv 1 0 1\nvn 0 1 0\nvt 0.5\n"
                                           "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 2/1/1 3/1/1\nf 1/1/1 2/1/1 3/1/1\n"),
                              &observer, &options));
}

// A block is a length and the OBJ text, then a length and the material section, then a length and
// the texture section. The rows break the lengths one at a time, and the last row is well formed
// but has no normals.
TEST(ObjParserTest, BadBlocksFailWithoutReachingTheObserver) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<uint8_t> thirteen(13, 0);
  std::vector<uint8_t> long_obj = MakeObjBlock(model_test::kSquareObj);
  // Read as a signed number this length is -16, and read as unsigned it is close to 4 GiB. Neither
  // reading may slip past the comparison with the bytes that are left.
  model_test::PatchU32(&long_obj, 0, 0xFFFFFFF0u);
  std::vector<uint8_t> long_tex = MakeObjBlock(model_test::kSquareObj, {}, {{"a.png", "xx"}});
  // Without material entries the material section is just its four-byte length. The texture
  // section's length therefore sits after the first length word, the text and that one word.
  const size_t tex_at = 4 + strlen(model_test::kSquareObj) + 4;
  // The largest 32-bit length tests the sum as well as the value: added in 32 bits to tex_at + 4
  // it wraps round to tex_at + 3, which lies inside the block.
  model_test::PatchU32(&long_tex, tex_at, 0xFFFFFFFFu);
  std::vector<uint8_t> bad_entry = MakeObjBlock(model_test::kSquareObj, {}, {{"a.png", "xx"}});
  bad_entry[tex_at + 4] = 200;  // a name longer than the section
  const Case cases[] = {
      {"13 bytes", thirteen},
      {"objLen past the end", long_obj},
      {"texLen past the end", long_tex},
      {"entry past its section", bad_entry},
      {"no normals", MakeObjBlock("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 3\nf 1 2 3\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingObserver observer;
    md::ModelParserParam options;
    EXPECT_EQ(nullptr, ParseObj(c.block, &observer, &options));
    EXPECT_EQ(0, observer.calls);
  }
  // An observer that refuses the model fails the parse.
  KeepingObserver refusing;
  // Here the block is good and the model does reach the observer. Its refusal alone has to turn
  // the result into null.
  refusing.accept = false;
  md::ModelParserParam options;
  EXPECT_EQ(nullptr, ParseObj(MakeObjBlock(model_test::kSquareObj), &refusing, &options));
}

// Two faces are usable and four are not, so the group stays below three and is dropped. Were one
// of the bad faces counted, the group would reach three and survive. A bad face costs itself, not
// the model: the parse still succeeds.
TEST(ObjParserTest, GroupsOfTooFewFacesAndFacesNamingMissingNumbersAreDropped) {
  KeepingObserver observer;
  md::ModelParserParam options;
  // Two good faces and four that name a position, a normal or a texture
  // coordinate the file does not have (counting back past the first one
  // too).
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\n"
      "f 1//1 2//1 9//1\nf 1//1 2//5 3//1\nf -4//1 2//1 3//1\nf 1/7/1 2//1 3//1\n";
  ASSERT_NE(nullptr, ParseObj(MakeObjBlock(obj), &observer, &options));
  ASSERT_EQ(1u, observer.model->objects.size());
  EXPECT_TRUE(observer.model->objects[0].groups.empty());
  // An object without groups leaves the vertex data null, so Float and Index must not be called on
  // this observer.
  EXPECT_EQ(nullptr, observer.model->vertex.vertex_data);
}

// A negative number counts from the latest definition: with three positions, -3 is 1 and -1 is 3,
// and with one normal, -1 is 1. All three faces resolve to the same pairs of position and normal,
// which gives nine indexes over three vertices.
TEST(ObjParserTest, NegativeCornersCountBackFromTheLastNumberDefined) {
  KeepingObserver observer;
  md::ModelParserParam options;
  // The same triangle three times: by number, counted back, and mixed.
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf -3//-1 -2//-1 -1//-1\nf 1//1 -2//1 3//-1\n";
  ASSERT_NE(nullptr, ParseObj(MakeObjBlock(obj), &observer, &options));
  ASSERT_EQ(1u, observer.model->objects.size());
  ASSERT_EQ(1u, observer.model->objects[0].groups.size());
  EXPECT_EQ(9, observer.model->objects[0].groups[0].index_count);
  EXPECT_EQ(3, observer.model->vertex.vertex_count);
}

// Faces of two or five corners, or of none, count towards the group's three faces but yield no
// indexes. Their corners still become vertices: three lines of two corners over positions 1, 2 and
// 3 give three vertices and an index count of 0.
TEST(ObjParserTest, GroupsWhoseFacesAddNoIndexesGiveEmptyRanges) {
  const std::string vertices = "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nv 0 1 0\nvn 0 1 0\n";
  const std::string triangles = "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\nf 1//1 2//1 4//1\n";
  // The group named by usemtl needs its material defined, so both a day and a night text define
  // red. The name none is defined nowhere, and its faces go to the group without a material. That
  // group comes first, so the last row expects {9, 0} although the empty group is written first.
  const std::vector<model_test::NamedText> red = {{"day.mtl", "newmtl red\nKd 1 0 0\n"},
                                                  {"night.mtl", "newmtl red\nKd 0 0 1\n"}};
  const struct {
    const char* what;
    std::string obj;
    std::vector<model_test::NamedText> mtls;
    std::vector<int32_t> index_counts;  // per group
    int32_t vertex_count;
  } cases[] = {
      {"faces of two corners", vertices + "f 1//1 2//1\nf 2//1 3//1\nf 3//1 1//1\n", {}, {0}, 3},
      {"faces of five corners",
       vertices + "f 1//1 2//1 3//1 4//1 5//1\nf 1//1 2//1 3//1 4//1 5//1\n" + "f 1//1 2//1 3//1 4//1 5//1\n",
       {},
       {0},
       5},
      {"faces without corners", vertices + "f\nf\nf\n", {}, {0}, 0},
      {"an empty group after a full one",
       vertices + triangles + "usemtl red\nf 1//1 2//1\nf\nf 1//1\n",
       red,
       {9, 0},
       4},
      {"an empty group before a full one", vertices + "usemtl red\nf\nf\nf\nusemtl none\n" + triangles, red, {9, 0}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingObserver observer;
    md::ModelParserParam options;
    ASSERT_NE(nullptr, ParseObj(MakeObjBlock(c.obj, c.mtls), &observer, &options));
    const md::GModelData& model = *observer.model;
    ASSERT_EQ(1u, model.objects.size());
    const std::vector<md::GModelGroup>& groups = model.objects[0].groups;
    ASSERT_EQ(c.index_counts.size(), groups.size());
    EXPECT_EQ(c.vertex_count, model.vertex.vertex_count);
    int32_t offset = 0;
    // Offsets are bytes into one index buffer and the groups follow each other without gaps: after
    // nine 16-bit indexes the next group starts at 18. An empty group takes the current offset and
    // moves nothing.
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(c.index_counts[g], groups[g].index_count) << g;
      EXPECT_EQ(offset, groups[g].index_offset) << g;
      offset += groups[g].index_count * 2;
    }
    // The index buffer may be larger than the groups' ranges together, but not smaller.
    EXPECT_LE(offset, model.vertex.index_size);
    // With no indexes the offset is 0 and the loop does not run, so the index data is not read in
    // the rows where there is none.
    for (int32_t i = 0; i < offset / 2; ++i) EXPECT_LT(observer.Index(static_cast<size_t>(i)), c.vertex_count);
  }
}

// Single precision ends near 3.4e38. So 1e39 is out as it is read, and 1e38 fits but leaves the
// range when multiplied by the world scale of about 6.7. The check covers lines that no face uses
// as well.
TEST(ObjParserTest, PositionsNotFiniteFailTheModelAndColoursBeyondRangeSaturate) {
  const std::string rest = "v 1 0 0\nv 0 0 1\nvn 0 1 0\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\n";
  const struct {
    const char* what;
    std::string first;
    bool scale_to_world;
    bool ok;
  } cases[] = {
      {"1e39", "v 1e39 0 0\n", false, false},
      {"-inf", "v 0 -inf 0\n", false, false},
      {"nan", "v 0 0 nan\n", false, false},
      {"1e38 scaled to world units", "v 1e38 0 0\n", true, false},
      {"1e38", "v 1e38 0 0\n", false, true},
      {"an unused line of 1e39 after the faces", "v 0 0 0\n" + rest + "v 1e39 0 0\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingObserver observer;
    md::ModelParserParam options;
    options.scale_to_world = c.scale_to_world;
    EXPECT_EQ(c.ok, ParseObj(MakeObjBlock(c.first + rest), &observer, &options) != nullptr);
    EXPECT_EQ(c.ok ? 1 : 0, observer.calls);
  }

  // Colour values are bytes of value x 255, truncated; beyond the 32-bit
  // range they saturate and NaN counts as 0.
  KeepingObserver observer;
  md::ModelParserParam options;
  // The first three faces come before usemtl and form group 0 without a material; the three after
  // it form group 1, whose colours are checked below.
  const std::string obj = "v 0 0 0\n" + rest + "usemtl red\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\n";
  ASSERT_NE(nullptr, ParseObj(MakeObjBlock(obj, {{"day.mtl", "newmtl red\nKd 1e30 -1e30 nan\n"},
                                                 {"night.mtl", "newmtl red\nKd 0.5 2 -1\n"}}),
                              &observer, &options));
  ASSERT_EQ(2u, observer.model->objects[0].groups.size());
  const md::GModelGroup& group = observer.model->objects[0].groups[1];
  // The day colour keeps the low byte of each converted value: 1e30 saturates at 0x7FFFFFFF,
  // giving FF, -1e30 saturates at 0x80000000, giving 00, and NaN gives 00. The top byte is the
  // alpha, FF.
  EXPECT_EQ(0xFFFF0000u, group.day_value);
  // 127, 510 & 0xFF, -255 & 0xFF.
  EXPECT_EQ(0xFF7FFE01u, group.night_value);
}

// Covers the three ways a material is resolved: textures for a single MTL entry, colours from a
// day and a night text, and a selection that leaves one half out.
TEST(ObjParserTest, MaterialsGiveGroupsTheirColoursAndTextures) {
  // One MTL entry: the textures go to material 0, day and night by name.
  KeepingObserver single;
  md::ModelParserParam options;
  const std::string textured = std::string("vt 0 0\nvt 1 1\n") + model_test::kSquareObj;
  ASSERT_NE(nullptr, ParseObj(MakeObjBlock(textured, {{"m.mtl", "newmtl x\n"}},
                                           {{"roof.png", "PNG1"}, {"roof_night.png", "PNG22"}}),
                              &single, &options));
  ASSERT_EQ(1u, single.model->objects[0].groups.size());
  const md::GModelGroup& group = single.model->objects[0].groups[0];
  // The low four bits of the flags hold the day state and the next four the night state. Here both
  // halves say that the value is an image number.
  EXPECT_EQ(md::kMaterialStateTexture | md::kMaterialStateTexture << 4, group.flags);
  EXPECT_EQ(2u, group.day_value);    // roof.png, first in the section
  EXPECT_EQ(3u, group.night_value);  // roof_night.png
  EXPECT_TRUE(single.model->textured);
  ASSERT_EQ(2u, single.model->images.size());
  EXPECT_EQ(2u, single.model->images[0].image_id);
  // The image bytes are handed over as they stand in the block: "PNG1" is four bytes and no real
  // picture, and the parse succeeds all the same.
  EXPECT_EQ(4, single.model->images[0].byte_size);
  EXPECT_TRUE(single.model->images[1].night);

  // Two entries: MTL texts by name; Kd colours and usemtl groups.
  KeepingObserver pair;
  const std::string obj = std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nusemtl red\n") +
                          "f 1//1 2//1 3//1\nf 1//1 2//1 3//1\nf 1//1 2//1 3//1\n";
  ASSERT_NE(
      nullptr,
      ParseObj(MakeObjBlock(obj, {{"day.mtl", "newmtl red\n  Kd 1 0.5 0\n"}, {"night.mtl", "newmtl red\nKd 0 0 1\n"}}),
               &pair, &options));
  ASSERT_EQ(1u, pair.model->objects[0].groups.size());
  const md::GModelGroup& red = pair.model->objects[0].groups[0];
  EXPECT_EQ(md::kMaterialStateColor | md::kMaterialStateColor << 4, red.flags);
  // Day colour (1, 0.5, 0): 255 is FF, 127.5 is cut to 7F and 0 stays 00, behind an alpha of FF.
  // The indented Kd line in the day text counts like one at the start of a line.
  EXPECT_EQ(0xFFFF7F00u, red.day_value);
  EXPECT_EQ(0xFF0000FFu, red.night_value);
  EXPECT_FALSE(pair.model->textured);

  // Day-only selection leaves the night half empty.
  KeepingObserver day_only;
  md::ModelParserParam day;
  day.day_night_selection = md::kDayMaterialsOnly;
  ASSERT_NE(
      nullptr,
      ParseObj(MakeObjBlock(obj, {{"day.mtl", "newmtl red\nKd 1 0.5 0\n"}, {"night.mtl", "newmtl red\nKd 0 0 1\n"}}),
               &day_only, &day));
  // Shifting the flags right by four drops the day half, so what is compared is the night state
  // alone.
  EXPECT_EQ(md::kMaterialStateNone, day_only.model->objects[0].groups[0].flags >> 4);
}

// --- glTF -------------------------------------------------------------------

void* ParseGltf(const std::string& text, md::GLTFResource* resource, md::ModelParserParam* options = nullptr) {
  // The parser is built with 0 decode threads. The options may be null, which means the defaults,
  // and the bytes may be glTF text or a binary container: nothing here tells the parser which of
  // the two it gets.
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = resource;
  param.auxiliary = options;
  param.bytes = reinterpret_cast<const uint8_t*>(text.data());
  param.byte_count = static_cast<int32_t>(text.size());
  return parser->Parse(&param);
}

// The asset's own frame: the scene roots without their axis change (the
// tests of node transforms read the nodes' placement as the asset gives it).
void* ParseGltfUnrooted(const std::string& text, md::GLTFResource* resource) {
  // The options live on this function's stack and are gone when it returns, so what the resource
  // needs from them has to be taken during the parse.
  md::ModelParserParam options;
  options.skip_root_transform = 1;
  return ParseGltf(text, resource, &options);
}

// The mesh hangs under a parent moved by 10 and is itself scaled by 2, so its world matrix
// combines two nodes and the root. Twenty-four bytes per vertex are three floats of position and
// three of normal, the normal starting at byte 12.
TEST(GltfParserTest, ATriangleBecomesOneBatchWithItsMaterialAndWorldBounds) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  const std::string asset =
      model_test::MakeTriangleGltf("[{\"children\":[1],\"translation\":[10,0,0]},{\"mesh\":0,\"scale\":[2,2,2]}]");
  ASSERT_EQ(resource.Get(), ParseGltf(asset, resource.Get()));
  ASSERT_EQ(1u, resource->GetBatches().size());
  const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
  EXPECT_EQ(3u, batch.vertex_count);
  EXPECT_EQ(3u, batch.index_count);
  EXPECT_EQ(24u, batch.stride);
  EXPECT_EQ(md::kGltfSemanticPosition | md::kGltfSemanticNormal, batch.semantics);
  ASSERT_NE(nullptr, batch.FindElement(md::kGltfSemanticNormal));
  EXPECT_EQ(12u, batch.FindElement(md::kGltfSemanticNormal)->offset);
  EXPECT_EQ(nullptr, batch.FindElement(md::kGltfSemanticTexcoord));
  EXPECT_FLOAT_EQ(0.5f, batch.base_color[1]);
  EXPECT_EQ(md::kGltfAlphaMask, batch.alpha_mode);
  // Under the scene root, which mirrors x.
  EXPECT_FLOAT_EQ(-10.0f, batch.world_matrix[12]);
  // Matrices are stored column by column: element 0 is the x scale and elements 12 to 14 are the
  // translation. The root's mirror turns the scale 2 into -2 and the translation 10 into -10.
  EXPECT_FLOAT_EQ(-2.0f, batch.world_matrix[0]);
  // The triangle's x runs from 0 to 2, scaled to 0 to 4, moved to 10 to 14 and mirrored to -14 to
  // -10, so lower and upper bound change places. The height of 3 doubles to 6.
  float lo[3];
  float hi[3];
  resource->GetBounds(lo, hi);
  EXPECT_FLOAT_EQ(-14.0f, lo[0]);
  EXPECT_FLOAT_EQ(-10.0f, hi[0]);
  EXPECT_FLOAT_EQ(6.0f, hi[1]);
}

// The bounds hold every placed vertex of the triangle (0, 0, 0), (2, 0, 0),
// (0, 3, 1): under a scale and move of each axis on its own (a mirrored one
// included), a turn and a shear; a position that is not finite fails the
// model.
TEST(GltfParserTest, BoundsHoldEveryPlacedVertexAndPositionsNotFiniteAreRefused) {
  struct Case {
    const char* what;
    std::string nodes;
    float lo[3];
    float hi[3];
  };
  // The sheared row is the one that tells vertices from boxes. There x becomes x + y, so the
  // vertices reach 2 and 3, whereas the corner (2, 3, 1) of the triangle's box would reach 5. In
  // the mirrored row, 0 to 2 becomes -4 to 0 and then 6 to 10.
  const Case cases[] = {
      {"as it is", "[{\"mesh\":0}]", {0, 0, 0}, {2, 3, 1}},
      {"mirrored x, moved", "[{\"mesh\":0,\"translation\":[10,0,-1],\"scale\":[-2,1,1]}]", {6, 0, -1}, {10, 3, 0}},
      {"a quarter turn about z", "[{\"mesh\":0,\"rotation\":[0,0,0.70710678,0.70710678]}]", {-3, 0, 0}, {0, 2, 1}},
      {"x sheared by y", "[{\"mesh\":0,\"matrix\":[1,0,0,0,1,1,0,0,0,0,1,0,0,0,0,1]}]", {0, 0, 0}, {3, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltfUnrooted(model_test::MakeTriangleGltf(c.nodes), resource.Get()));
    float lo[3];
    float hi[3];
    resource->GetBounds(lo, hi);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(c.lo[i], lo[i], 1e-5f) << i;
      EXPECT_NEAR(c.hi[i], hi[i], 1e-5f) << i;
    }
  }
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    // JSON has no way to write NaN or infinity, so the bad value is put into the binary buffer,
    // which is then embedded in place of the usual one.
    std::vector<uint8_t> buffer = model_test::TriangleBuffer();
    memcpy(buffer.data() + 4 * sizeof(float), &bad, sizeof bad);  // the second vertex's y
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(nullptr, ParseGltf(model_test::MakeTriangleGltf(
                                     "[{\"mesh\":0}]", "[0]",
                                     "data:application/octet-stream;base64," + model_fixture::Base64(buffer)),
                                 resource.Get()));
  }
}

// Replaces the first `from` in `text` by `to`.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  // A search text that is missing marks the test as failed but does not end it. The condition on
  // the replacement is needed because replacing at npos would throw. The text then comes back
  // unchanged.
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A material's doubleSided flag and its unlit extension reach its batch;
// absent, they are off.
TEST(GltfParserTest, DoubleSidedAndUnlitMaterialsMarkTheirBatches) {
  const std::string plain = model_test::MakeTriangleGltf("[{\"mesh\":0}]");
  // New members are inserted straight after this opening, so each insertion must end in a comma
  // for the members already there to follow.
  const std::string material = "\"materials\":[{";
  struct Case {
    const char* what;
    std::string asset;
    bool double_sided;
    bool unlit;
  };
  const Case cases[] = {
      {"no flag", plain, false, false},
      {"double-sided", Edited(plain, material, material + "\"doubleSided\":true,"), true, false},
      {"single-sided", Edited(plain, material, material + "\"doubleSided\":false,"), false, false},
      {"unlit", Edited(plain, material, material + "\"extensions\":{\"KHR_materials_unlit\":{}},"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltf(c.asset, resource.Get()));
    ASSERT_EQ(1u, resource->GetBatches().size());
    EXPECT_EQ(c.double_sided, resource->GetBatches()[0].double_sided);
    EXPECT_EQ(c.unlit, resource->GetBatches()[0].unlit);
  }
}

TEST(GltfParserTest, BatchesKeepTheirMeshAndMaterialNamesAndTheirCentreInNodeSpace) {
  // Gives the mesh and the material a name by editing the asset's text. The node is moved by 10,
  // so that a centre taken in world space would show up as a wrong x.
  const std::string named = Edited(Edited(model_test::MakeTriangleGltf("[{\"mesh\":0,\"translation\":[10,0,0]}]"),
                                          "\"meshes\":[{", "\"meshes\":[{\"name\":\"roof\","),
                                   "\"materials\":[{", "\"materials\":[{\"name\":\"tiles\",");
  struct Case {
    const char* what;
    std::string asset;
    int32_t material;
    const char* material_name;
  };
  const Case cases[] = {
      {"with its material", named, 0, "tiles"},
      {"without a material", Edited(named, ",\"material\":0", ""), -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltf(c.asset, resource.Get()));
    ASSERT_EQ(1u, resource->GetBatches().size());
    const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
    EXPECT_EQ("roof", batch.mesh_name);
    EXPECT_EQ(c.material, batch.material);
    EXPECT_EQ(c.material_name, batch.material_name);
    // Positions (0, 0, 0), (2, 0, 0), (0, 3, 1): the node's translation
    // stays out of the centre.
    EXPECT_FLOAT_EQ(1.0f, batch.centre[0]);
    // The centre is the middle of the box around the vertices: half of 3 is 1.5. The mean of the
    // three y values would be 1.
    EXPECT_FLOAT_EQ(1.5f, batch.centre[1]);
    EXPECT_FLOAT_EQ(0.5f, batch.centre[2]);
  }
}

// Each row builds a whole asset and states whether it parses. The two hierarchies on either side
// of the depth limit pin the limit exactly; the shared child is refused because a glTF node may
// have one parent at most.
TEST(GltfParserTest, CyclesDeepHierarchiesExternalFilesAndBadAssetsAreRefused) {
  // A chain of one node more than the limit: each node names the next as its child and the last
  // one carries the mesh.
  std::string deep = "[";
  for (int i = 0; i < md::kGltfMaxNodeDepth + 1; ++i) {
    deep += i == md::kGltfMaxNodeDepth ? "{\"mesh\":0}" : "{\"children\":[" + std::to_string(i + 1) + "]},";
  }
  deep += "]";
  // The same chain with exactly as many nodes as the limit: limit - 1 nodes with a child and the
  // mesh node at the end.
  std::string shallow = "[";
  for (int i = 0; i < md::kGltfMaxNodeDepth - 1; ++i) shallow += "{\"children\":[" + std::to_string(i + 1) + "]},";
  shallow += "{\"mesh\":0}]";
  struct Case {
    const char* what;
    std::string asset;
    bool ok;
  };
  const Case cases[] = {
      {"a cycle", model_test::MakeTriangleGltf("[{\"mesh\":0,\"children\":[1]},{\"children\":[0]}]"), false},
      {"a node that is its own child", model_test::MakeTriangleGltf("[{\"mesh\":0,\"children\":[0]}]"), false},
      {"a shared child", model_test::MakeTriangleGltf("[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}]", "[0,1]"),
       false},
      {"a hierarchy beyond the depth limit", model_test::MakeTriangleGltf(deep), false},
      {"a hierarchy at the depth limit", model_test::MakeTriangleGltf(shallow), true},
      {"a buffer in an outside file", model_test::MakeTriangleGltf("[{\"mesh\":0}]", "[0]", "/etc/passwd"), false},
      {"not JSON", "{\"asset\":", false},
      {"an index past the vertices",
       [] {
         // Lowers the count of each VEC3 accessor, while the index accessor still names vertex 2.
         // A replaced match no longer fits the search text, so the search moves on to the next one
         // and the loop ends.
         std::string a = model_test::MakeTriangleGltf();
         // Two vertices, while the indexes name a third.
         for (size_t at = a.find("\"count\":3,\"type\":\"VEC3\""); at != std::string::npos;
              at = a.find("\"count\":3,\"type\":\"VEC3\"")) {
           a.replace(at, 9, "\"count\":2");
         }
         return a;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(c.ok, ParseGltf(c.asset, resource.Get()) != nullptr);
  }
  // A target of another kind is refused.
  auto other = vitrel::MakeSmart<ModelTarget>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  const std::string asset = model_test::MakeTriangleGltf();
  vitrel::ParserParameter param;
  // A valid asset with a target that is no GLTFResource. The parser has to find out the target's
  // kind and answer null rather than write to it as if it were one.
  param.resource = other.Get();
  param.bytes = reinterpret_cast<const uint8_t*>(asset.data());
  param.byte_count = static_cast<int32_t>(asset.size());
  EXPECT_EQ(nullptr, parser->Parse(&param));
}

TEST(GltfParserTest, BinaryContainersParseAndMalformedOnesFailWithoutEscaping) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltf(model_test::MakeTriangleGlb(), resource.Get()));
  ASSERT_EQ(1u, resource->GetBatches().size());
  EXPECT_EQ(3u, resource->GetBatches()[0].index_count);

  // 96 bytes: header, a JSON chunk whose one buffer declares byteLength 0,
  // and a BIN chunk of four bytes. tinygltf throws std::out_of_range on it.
  const std::string zero_length =
      model_test::MakeGlb("{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":0}]}        ", {0, 0, 0, 0});
  // Guards the hand-made layout: 12 bytes of header, 8 of JSON chunk head, 64 of JSON padded with
  // spaces, 8 of BIN chunk head and 4 of data make 96.
  ASSERT_EQ(96u, zero_length.size());
  std::string chunk_past_end = model_test::MakeTriangleGlb();
  // Lengths are little-endian and the first chunk's length follows the 12-byte header, so this
  // changes its low byte and leaves the other three alone.
  chunk_past_end[12] = static_cast<char>(0xF0);  // the JSON chunk's length
  const struct {
    const char* what;
    std::string asset;
  } cases[] = {
      {"a buffer of length 0 over a BIN chunk", zero_length},
      {"a buffer longer than the BIN chunk",
       model_test::MakeGlb(model_test::TriangleGltfJson("[{\"mesh\":0}]", "[0]", "{\"byteLength\":800}"),
                           model_test::TriangleBuffer())},
      {"no BIN chunk",
       model_test::MakeGlb(model_test::TriangleGltfJson("[{\"mesh\":0}]", "[0]", "{\"byteLength\":80}"), {})},
      {"a chunk past the end", chunk_past_end},
      {"the header alone", model_test::MakeTriangleGlb().substr(0, 12)},
  };
  // A null result is the expected answer to each row. An exception from the JSON library that got
  // out of Parse would fail the test instead of reaching the comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto target = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(nullptr, ParseGltf(c.asset, target.Get()));
  }
}

// Works like ParseGltf but has no default for the options, so each caller states them; null stands
// for the parser's defaults.
void* ParseGltfWith(const std::string& text, md::GLTFResource* resource, md::ModelParserParam* options) {
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = resource;
  param.auxiliary = options;
  param.bytes = reinterpret_cast<const uint8_t*>(text.data());
  param.byte_count = static_cast<int32_t>(text.size());
  return parser->Parse(&param);
}

// Three float positions of a triangle; the accessor's index.
int TrianglePositions(model_test::GltfAsset* asset) {
  // Appends a view and an accessor to the asset. Accessors are numbered as they are added, so
  // tests must keep the returned number instead of assuming one.
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return asset->Accessor(asset->View(model_test::BytesOf(positions)), model_test::kGltfFloat, 3, "VEC3");
}

// Indexes 0, 1, 2 of one component type; the accessor's index.
int TriangleIndexes(model_test::GltfAsset* asset, int component) {
  // Writes the same three indexes as 8-, 16- or 32-bit values. The 16-bit branch copies the
  // value's bytes in host order, which is the order glTF asks for on a little-endian machine.
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 3; ++i) {
    if (component == model_test::kGltfUnsignedByte) bytes.push_back(static_cast<uint8_t>(i));
    if (component == model_test::kGltfUnsignedShort) {
      const auto v = static_cast<uint16_t>(i);
      bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 2);
    }
    if (component == model_test::kGltfUnsignedInt) model_test::PutU32(&bytes, i);
  }
  return asset->Accessor(asset->View(bytes), component, 3, "SCALAR");
}

std::string Primitive(int position, int indexes) {
  // No drawing mode is written, which glTF defines as triangles, and no material is named.
  return "{\"attributes\":{\"POSITION\":" + std::to_string(position) + "},\"indices\":" + std::to_string(indexes) + "}";
}

// The index size belongs to the whole model, not to a batch: one 32-bit primitive among the
// decoded scenes makes it 32 bits, and 8-bit indexes count as 16. It depends on the scenes picked,
// so the unused scene must not influence it.
TEST(GltfParserTest, IndexesTakeOneSizeOverTheDecodedScenes) {
  // Scene "a" draws a mesh with 8- and 16-bit indexes, scene "b" one with
  // 32-bit indexes.
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  const int u8 = TriangleIndexes(&asset, model_test::kGltfUnsignedByte);
  const int u16 = TriangleIndexes(&asset, model_test::kGltfUnsignedShort);
  const int u32 = TriangleIndexes(&asset, model_test::kGltfUnsignedInt);
  asset.meshes = "[{\"primitives\":[" + Primitive(position, u8) + "," + Primitive(position, u16) +
                 "]},{\"primitives\":[" + Primitive(position, u32) + "]}]";
  asset.nodes = "[{\"mesh\":0},{\"mesh\":1}]";
  asset.scenes = "[{\"name\":\"a\",\"nodes\":[0]},{\"name\":\"b\",\"nodes\":[1]}]";
  const std::string json = asset.Json();
  struct Case {
    const char* scene_name;
    size_t batches;
    uint32_t index_size;
  };
  // Scene "a" has one mesh of two primitives and scene "b" one of a single primitive. Decoding
  // both therefore gives three batches, and the large index size of "b" then holds for all of
  // them.
  const Case cases[] = {
      {"a", 2, md::kGltfIndexSize16},
      {"b", 1, md::kGltfIndexSize32},
      {"", 3, md::kGltfIndexSize32},     // every scene
      {"zzz", 2, md::kGltfIndexSize16},  // no such scene: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene_name);
    md::ModelParserParam options;
    options.scene_name = c.scene_name;
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltfWith(json, resource.Get(), &options));
    ASSERT_EQ(c.batches, resource->GetBatches().size());
    EXPECT_EQ(c.index_size, resource->GetIndexSize());
    for (const md::GLTFRenderBatch& batch : resource->GetBatches()) {
      // On the CPU side the indexes are 32-bit numbers whatever their stored size. The model's
      // index size decides the width just when the GPU buffer is made.
      EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), batch.indexes);
    }
  }
}

// A primitive without indexes draws its vertices: no index data, whatever
// its vertex count, and a model of such primitives makes no index buffer.
TEST(GltfParserTest, UnindexedPrimitivesKeepNoIndexesAndMakeNoIndexBuffer) {
  // With 65537 vertices the last one has number 65536, one more than 16 bits can hold. A generated
  // index list would have to switch to 32 bits here, so a reported size of 16 shows that no list
  // is made.
  for (uint32_t vertices : {3u, 65537u}) {
    SCOPED_TRACE(vertices);
    model_test::GltfAsset asset;
    const std::vector<float> positions(static_cast<size_t>(vertices) * 3, 0.5f);
    const int position =
        asset.Accessor(asset.View(model_test::BytesOf(positions)), model_test::kGltfFloat, vertices, "VEC3");
    asset.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}}]}]";
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltfWith(asset.Json(), resource.Get(), nullptr));
    EXPECT_EQ(md::kGltfIndexSize16, resource->GetIndexSize());
    const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
    EXPECT_TRUE(batch.indexes.empty());
    EXPECT_EQ(0u, batch.index_count);
    uint32_t vertex_bytes = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t index_bytes = 1;
    resource->GetBufferSizes(&vertex_bytes, &index_bytes);
    EXPECT_EQ(vertices * 12u, vertex_bytes);
    EXPECT_EQ(0u, index_bytes);
    vitrel::geometry_fakes::FakeBufferRenderSystem rs;
    vitrel::MemoryUsageParameter parameter;
    parameter.render_system = &rs;
    ASSERT_TRUE(resource->Create(&parameter));
    EXPECT_EQ(1u, rs.vertex_buffers.size());
    EXPECT_TRUE(rs.index_buffers.empty());
    // The batch is left without an index buffer, which is how it is known to be drawn straight
    // from its vertices.
    EXPECT_FALSE(resource->GetBatches()[0].index_buffer);
  }
}

TEST(GltfResourceTest, SixteenBitModelsGetSixteenBitIndexBuffers) {
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  // The source indexes are 8-bit and are widened, since 16 bits is the smallest size used for the
  // buffer. Three of them take 6 bytes.
  asset.meshes =
      "[{\"primitives\":[" + Primitive(position, TriangleIndexes(&asset, model_test::kGltfUnsignedByte)) + "]}]";
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltfWith(asset.Json(), resource.Get(), nullptr));
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter parameter;
  parameter.render_system = &rs;
  ASSERT_TRUE(resource->Create(&parameter));
  ASSERT_EQ(1u, rs.index_buffers.size());
  EXPECT_EQ(md::kGltfIndexSize16, rs.index_buffers[0]->GetIndexSize());
  // Three 16-bit indexes, the buffer rounded up to a multiple of 4.
  EXPECT_EQ(8u, rs.index_buffers[0]->GetSize());
}

// Whatever the options say, the batch gets a float copy. The stored form is kept beside it only
// when both flags are set, because three-component integers need support of their own.
TEST(GltfParserTest, QuantisedPositionsUnpackToFloatsOrStayStoredForTheGpu) {
  // 16-bit unsigned normalised positions, 8 bytes apart (padded).
  const std::vector<uint16_t> stored = {0, 0, 0, 0, 65535, 0, 0, 0, 0, 32768, 65535, 0};
  struct Case {
    const char* what;
    bool gpu_dequant;
    bool integer3;
    bool kept_stored;
  };
  const Case cases[] = {
      {"defaults", false, false, false},
      {"GPU dequantises, no three-component integers", true, false, false},
      {"GPU dequantises three-component integers", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::GltfAsset asset;
    const int position =
        asset.Accessor(asset.View(model_test::BytesOf(stored), 8), model_test::kGltfUnsignedShort, 3, "VEC3", true);
    asset.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}}]}]";
    // Core glTF allows just float positions. This extension is what permits the 16-bit ones, and
    // the asset lists it as required.
    asset.required = {"KHR_mesh_quantization"};
    md::ModelParserParam options;
    options.gpu_dequant = c.gpu_dequant;
    options.gpu_support_integer3 = c.integer3;
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltfWith(asset.Json(), resource.Get(), &options));
    const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
    // The float copy is there in every case.
    float p[3];
    // Reads vertex 1 from the float copy, whose stride is the batch's own and not the 8 bytes of
    // the source. Its x is stored as 65535, which normalises to exactly 1.
    memcpy(p, batch.vertex_data.data() + batch.stride, sizeof p);
    EXPECT_FLOAT_EQ(1.0f, p[0]);
    memcpy(p, batch.vertex_data.data() + 2 * batch.stride, sizeof p);
    EXPECT_NEAR(32768.0f / 65535.0f, p[1], 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, p[2]);
    EXPECT_EQ(c.kept_stored, !batch.stored_position.Empty());
    if (c.kept_stored) {
      EXPECT_EQ(md::kGltfComponentUnsignedShort, batch.stored_position.component_type);
      EXPECT_TRUE(batch.stored_position.normalized);
      // Three 16-bit components take 6 bytes and the padding 2. The stored form keeps this stride,
      // so its data equals the source including the padding.
      EXPECT_EQ(8u, batch.stored_position.stride);
      EXPECT_EQ(model_test::BytesOf(stored), batch.stored_position.data);
    }
  }
  // Signed 8-bit normalised: -128 and -127 are both -1.
  model_test::GltfAsset bytes;
  // A signed byte is divided by 127, so -128 would give about -1.008. It is clamped to -1 and thus
  // equals -127.
  const std::vector<int8_t> signed_positions = {-128, -127, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const int position =
      bytes.Accessor(bytes.View(model_test::BytesOf(signed_positions), 4), model_test::kGltfByte, 3, "VEC3", true);
  bytes.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}}]}]";
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltfWith(bytes.Json(), resource.Get(), nullptr));
  float p[3];
  memcpy(p, resource->GetBatches()[0].vertex_data.data(), sizeof p);
  EXPECT_FLOAT_EQ(-1.0f, p[0]);
  EXPECT_FLOAT_EQ(-1.0f, p[1]);
  EXPECT_FLOAT_EQ(1.0f, p[2]);
  // 32-bit integer positions are not a format the engine draws.
  model_test::GltfAsset wide;
  const std::vector<uint32_t> ints(9, 1);
  const int wide_position =
      wide.Accessor(wide.View(model_test::BytesOf(ints)), model_test::kGltfUnsignedInt, 3, "VEC3");
  wide.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(wide_position) + "}}]}]";
  // The resource still holds the model parsed just before. The answer for the new bytes must be
  // null all the same, so a filled target is no sign of success.
  EXPECT_EQ(nullptr, ParseGltfWith(wide.Json(), resource.Get(), nullptr));
}

// A quad of two triangles: four float positions and normals, six 16-bit
// indexes.
const std::vector<float> kQuadPositions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<float> kQuadNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
// Two triangles that share the diagonal from corner 0 to corner 2, wound the same way.
const std::vector<uint16_t> kQuadIndexes = {0, 1, 2, 0, 2, 3};

std::string QuadMesh(int position, int normal, int indexes) {
  return "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
         ",\"NORMAL\":" + std::to_string(normal) + "},\"indices\":" + std::to_string(indexes) + "}]}]";
}

// Compresses vertices of three floats, 12 bytes each. The buffer first gets the codec's upper
// bound and is then cut to the number of bytes written; the encoder has finished with the full
// size before the resize takes effect.
std::vector<uint8_t> MeshoptVertices(const std::vector<float>& values) {
  const size_t count = values.size() / 3;
  std::vector<uint8_t> out(meshopt_encodeVertexBufferBound(count, 12));
  out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), values.data(), count, 12));
  return out;
}

// The encoder is given 32-bit indexes here, so the 16-bit ones are widened first. Their size after
// decoding is stated by the view, as stride 2, and not by the stream. The 4 in the bound is the
// number of vertices, so the helper suits indexes 0 to 3.
std::vector<uint8_t> MeshoptTriangles(const std::vector<uint16_t>& indexes) {
  std::vector<uint32_t> wide(indexes.begin(), indexes.end());
  std::vector<uint8_t> out(meshopt_encodeIndexBufferBound(wide.size(), 4));
  out.resize(meshopt_encodeIndexBuffer(out.data(), out.size(), wide.data(), wide.size()));
  return out;
}

TEST(GltfParserTest, MeshoptViewsDecodeEqualToThePlainAsset) {
  model_test::GltfAsset plain;
  // The three accessors are made while the arguments are evaluated, in an order that C++ leaves
  // open. Each call returns its own number, so the mesh names the right accessors in any order.
  plain.meshes = QuadMesh(
      plain.Accessor(plain.View(model_test::BytesOf(kQuadPositions), 12), model_test::kGltfFloat, 4, "VEC3"),
      plain.Accessor(plain.View(model_test::BytesOf(kQuadNormals), 12), model_test::kGltfFloat, 4, "VEC3"),
      plain.Accessor(plain.View(model_test::BytesOf(kQuadIndexes)), model_test::kGltfUnsignedShort, 6, "SCALAR"));
  model_test::GltfAsset packed;
  packed.meshes = QuadMesh(packed.Accessor(packed.MeshoptView(MeshoptVertices(kQuadPositions), 4, 12, "ATTRIBUTES"),
                                           model_test::kGltfFloat, 4, "VEC3"),
                           packed.Accessor(packed.MeshoptView(MeshoptVertices(kQuadNormals), 4, 12, "ATTRIBUTES"),
                                           model_test::kGltfFloat, 4, "VEC3"),
                           packed.Accessor(packed.MeshoptView(MeshoptTriangles(kQuadIndexes), 6, 2, "TRIANGLES"),
                                           model_test::kGltfUnsignedShort, 6, "SCALAR"));
  auto expected = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(expected.Get(), ParseGltfWith(plain.Json(), expected.Get(), nullptr));
  // As text and as a binary container: the fallback buffer has no data in
  // either (no uri; not the BIN chunk).
  for (const std::string& asset : {packed.Json(), packed.Glb()}) {
    auto decoded = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(decoded.Get(), ParseGltfWith(asset, decoded.Get(), nullptr));
    ASSERT_EQ(1u, decoded->GetBatches().size());
    EXPECT_EQ(expected->GetBatches()[0].vertex_data, decoded->GetBatches()[0].vertex_data);
    EXPECT_EQ(expected->GetBatches()[0].indexes, decoded->GetBatches()[0].indexes);
    float min[3], max[3];
    decoded->GetBounds(min, max);
    // The quad spans x 0..1, mirrored by the scene root.
    EXPECT_FLOAT_EQ(-1.0f, min[0]);
    EXPECT_FLOAT_EQ(1.0f, max[1]);
  }
  // Without the extension among the required ones the views are not
  // decoded: the fallback buffer has no data to read.
  std::string used_only = packed.Json();
  const std::string required = ",\"extensionsRequired\":[\"EXT_meshopt_compression\"]";
  // Takes out the declaration as required and leaves the rest of the document as it was. The text
  // must match the writer's output to the letter: if it were not found, erase would throw.
  used_only.erase(used_only.find(required), required.size());
  auto fallback = vitrel::MakeSmart<md::GLTFResource>();
  EXPECT_EQ(nullptr, ParseGltfWith(used_only, fallback.Get(), nullptr));
}

// The fallback buffer loads however the document writes its entry (spacing,
// member order, other members holding quotes and brackets), as text, as a
// binary container with a BIN chunk and as one whose data is all embedded.
TEST(GltfParserTest, MeshoptFallbackBuffersLoadHoweverTheirEntryIsWritten) {
  // The plain asset supplies the reference data. In the packed one the positions and normals are
  // compressed and the indexes lie in an ordinary view, so both kinds of view have to work next to
  // each other.
  model_test::GltfAsset plain;
  plain.meshes = QuadMesh(
      plain.Accessor(plain.View(model_test::BytesOf(kQuadPositions), 12), model_test::kGltfFloat, 4, "VEC3"),
      plain.Accessor(plain.View(model_test::BytesOf(kQuadNormals), 12), model_test::kGltfFloat, 4, "VEC3"),
      plain.Accessor(plain.View(model_test::BytesOf(kQuadIndexes)), model_test::kGltfUnsignedShort, 6, "SCALAR"));
  model_test::GltfAsset packed;
  packed.meshes = QuadMesh(
      packed.Accessor(packed.MeshoptView(MeshoptVertices(kQuadPositions), 4, 12, "ATTRIBUTES"), model_test::kGltfFloat,
                      4, "VEC3"),
      packed.Accessor(packed.MeshoptView(MeshoptVertices(kQuadNormals), 4, 12, "ATTRIBUTES"), model_test::kGltfFloat, 4,
                      "VEC3"),
      packed.Accessor(packed.View(model_test::BytesOf(kQuadIndexes)), model_test::kGltfUnsignedShort, 6, "SCALAR"));
  auto expected = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(expected.Get(), ParseGltfWith(plain.Json(), expected.Get(), nullptr));
  // The BIN chunk of the binary form.
  const std::string glb = packed.Glb();
  uint32_t json_length = 0;
  uint32_t bin_length = 0;
  // The JSON chunk's length follows the 12-byte header and its text starts at 20. The BIN chunk's
  // length comes right after the text, and its data 8 bytes later, at 28 plus the JSON length.
  memcpy(&json_length, glb.data() + 12, 4);
  memcpy(&bin_length, glb.data() + 20 + json_length, 4);
  const std::vector<uint8_t> bin(glb.begin() + 28 + json_length, glb.begin() + 28 + json_length + bin_length);
  // The fallback entry as the writer puts it: {"byteLength":N,"extensions":...}.
  const std::string tail = ",\"extensions\":{\"EXT_meshopt_compression\":{\"fallback\":true}}}";
  const std::string text = packed.Json();
  // Searches backwards from the entry's tail for the brace that opens it. This works because the
  // writer puts nothing but byteLength, a plain number, between that brace and the tail.
  const size_t open = text.rfind('{', text.find(tail));
  const std::string entry = text.substr(open, text.find(tail) + tail.size() - open);
  // The number lies between the entry's first colon and its first comma. It is kept as text so
  // that the rewritten entries state the same length.
  const std::string length = entry.substr(entry.find(':') + 1, entry.find(',') - entry.find(':') - 1);
  const std::string extension = "{\"EXT_meshopt_compression\":{\"fallback\":true}}";
  // Four spellings of one and the same entry. The last is meant for code that scans text instead
  // of parsing it: the name holds an escaped quote, brackets and a backslash before its closing
  // quote, and a uri nested under extras is not the buffer's uri.
  const std::pair<const char*, std::string> entries[] = {
      {"as written", entry},
      {"spaced", "{ \n\t\"byteLength\" : " + length + " ,\r\n \"extensions\" : { \"EXT_meshopt_compression\" : { " +
                     "\"fallback\" : true } } \n}"},
      {"extensions first", "{\"extensions\":" + extension + ",\"byteLength\":" + length + "}"},
      {"a name with quotes and brackets", "{\"name\":\"a \\\"}] \\\\\",\"byteLength\":" + length +
                                              ",\"extras\":{\"uri\":[{}]},\"extensions\":" + extension + "}"},
  };
  for (const auto& written_entry : entries) {
    SCOPED_TRACE(written_entry.first);
    const std::string& written = written_entry.second;
    // Takes the document by value, so the original stays as it is for the next spelling. The entry
    // must occur in the document exactly as it was cut out above.
    const auto with_entry = [&](std::string document) {
      return document.replace(document.find(entry), entry.size(), written);
    };
    const std::string embedded = with_entry(text);
    // The three forms in turn: text, a binary container whose data sits in the BIN chunk, and a
    // binary container without a BIN chunk whose data is embedded in its JSON.
    const std::string assets[] = {embedded, model_test::MakeGlb(with_entry(packed.Document(false)), bin),
                                  model_test::MakeGlb(embedded, {})};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      auto decoded = vitrel::MakeSmart<md::GLTFResource>();
      ASSERT_EQ(decoded.Get(), ParseGltfWith(assets[i], decoded.Get(), nullptr));
      ASSERT_EQ(1u, decoded->GetBatches().size());
      EXPECT_EQ(expected->GetBatches()[0].vertex_data, decoded->GetBatches()[0].vertex_data);
      EXPECT_EQ(expected->GetBatches()[0].indexes, decoded->GetBatches()[0].indexes);
    }
  }
}

// Each row breaks one condition and keeps the others where it can. The strides that are not
// allowed still give sizes in keeping with their counts, so that it is the stride that is refused
// and not the length.
TEST(GltfParserTest, MeshoptViewsOutsideTheirBoundsOrDecodersAreRefused) {
  const std::vector<uint8_t> vertices = MeshoptVertices(kQuadPositions);
  std::vector<uint8_t> cut = vertices;
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> compressed;
    uint32_t count;
    uint32_t stride;
    const char* mode;
    std::string extra;
    uint32_t declared_length;
    uint32_t compressed_length;
  };
  // The second row isolates the cap: 0x4000000 x 12 is exactly the declared 0x30000000, so the
  // view is large enough by its own account. In the first row 4 x 12 = 48 bytes do not fit into
  // the declared 40.
  const Case cases[] = {
      {"count x stride beyond the view", vertices, 4, 12, "ATTRIBUTES", "", 40, 0},
      {"count x stride beyond the cap", vertices, 0x4000000, 12, "ATTRIBUTES", "", 0x30000000, 0},
      {"compressed range beyond its buffer", vertices, 4, 12, "ATTRIBUTES", "", 0, 100000},
      {"vertex stride not a multiple of 4", vertices, 8, 6, "ATTRIBUTES", "", 0, 0},
      {"vertex stride beyond 256", vertices, 1, 260, "ATTRIBUTES", "", 0, 0},
      {"triangles not a multiple of 3", vertices, 4, 12, "TRIANGLES", "", 0, 0},
      {"index stride 3", vertices, 3, 3, "INDICES", "", 0, 0},
      {"unknown mode", vertices, 4, 12, "STRIPS", "", 0, 0},
      {"quaternion filter on 12-byte vertices", vertices, 4, 12, "ATTRIBUTES", ",\"filter\":\"QUATERNION\"", 0, 0},
      {"unknown filter", vertices, 4, 12, "ATTRIBUTES", ",\"filter\":\"ZIGZAG\"", 0, 0},
      {"truncated stream", cut, 4, 12, "ATTRIBUTES", "", 0, 0},
      {"count 0", vertices, 0, 12, "ATTRIBUTES", "", 48, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::GltfAsset asset;
    const int view =
        asset.MeshoptView(c.compressed, c.count, c.stride, c.mode, c.extra, c.declared_length, c.compressed_length);
    const int position = asset.Accessor(view, model_test::kGltfFloat, 4, "VEC3");
    asset.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}}]}]";
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(nullptr, ParseGltfWith(asset.Json(), resource.Get(), nullptr));
    // A refusal must also leave the resource without batches, so that nothing half decoded can be
    // drawn.
    EXPECT_TRUE(resource->GetBatches().empty());
  }
}

// A skinned triangle: joints 1 and 2 (nodes), JOINTS_0 and WEIGHTS_0, and
// the inverse bind matrices in their own view.
struct SkinLayout {
  // How many matrices are really written. It is separate from the accessor's count so that a test
  // can make the accessor promise more than its view holds.
  uint32_t matrices = 2;         // in the view
  uint32_t matrix_count = 2;     // the accessor's count
  uint32_t matrix_offset = 0;    // the accessor's byte offset
  // Counts within the skin's joints list, not among the nodes. With two joints 0 and 1 are valid,
  // and 2 is the first number that is not.
  uint8_t highest_joint = 1;     // joint number of the last vertex
  const char* joints = "[1,2]";  // the skin's joints
  bool joints_1 = false;         // a second joint set
  const char* mesh_node = "{\"mesh\":0,\"skin\":0}";
  // Together with the offset below this can push a skinned vertex out of the single-precision
  // range while each matrix element stays finite.
  float bind_scale = 1.0f;   // the inverse bind matrices' scale
  float bind_offset = 0.0f;  // added to their x translation
};

// Builds the asset that a layout describes. With the default layout each inverse bind matrix
// undoes the translation of its joint node, so the skinned pose equals the plain positions.
std::string SkinnedTriangle(const SkinLayout& layout) {
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  // Four joint numbers per vertex, matched by four weights: the first vertex is split half and
  // half between joints 0 and 1, the second follows joint 1, the third the joint under test.
  const std::vector<uint8_t> joints = {0, 1, 0, 0, 1, 0, 0, 0, layout.highest_joint, 0, 0, 0};
  const int joint = asset.Accessor(asset.View(joints), model_test::kGltfUnsignedByte, 3, "VEC4");
  const std::vector<float> weights = {0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const int weight = asset.Accessor(asset.View(model_test::BytesOf(weights)), model_test::kGltfFloat, 3, "VEC4");
  std::vector<float> matrices;
  for (uint32_t m = 0; m < layout.matrices; ++m) {
    const float k = layout.bind_scale;
    // The joint nodes stand at x 1 and 2, so their inverse translations are -1 and -2, which is
    // -(m + 1). The x translation is element 12 of the matrix, as the matrices are stored by
    // columns.
    const float x = layout.bind_offset - static_cast<float>(m + 1);
    const std::vector<float> translate = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, x, 0, 0, 1};
    matrices.insert(matrices.end(), translate.begin(), translate.end());
  }
  const int bind = asset.Accessor(asset.View(model_test::BytesOf(matrices)), model_test::kGltfFloat,
                                  layout.matrix_count, "MAT4", false, layout.matrix_offset);
  std::string attributes = "\"POSITION\":" + std::to_string(position) + ",\"JOINTS_0\":" + std::to_string(joint) +
                           ",\"WEIGHTS_0\":" + std::to_string(weight);
  // The second set reuses the first one's accessor and brings no weights. Whether it is there or
  // not, the batch must come out the same.
  if (layout.joints_1) attributes += ",\"JOINTS_1\":" + std::to_string(joint);
  asset.meshes = "[{\"primitives\":[{\"attributes\":{" + attributes + "}}]}]";
  asset.nodes = std::string("[") + layout.mesh_node + ",{\"translation\":[1,0,0]},{\"translation\":[2,0,0]}]";
  asset.scenes = "[{\"nodes\":[0,1,2]}]";
  asset.skins =
      std::string("[{\"joints\":") + layout.joints + ",\"inverseBindMatrices\":" + std::to_string(bind) + "}]";
  return asset.Json();
}

TEST(GltfParserTest, SkinsKeepTheirInverseBindMatricesAndJointsPerVertex) {
  for (bool joints_1 : {false, true}) {
    SCOPED_TRACE(joints_1 ? "with JOINTS_1 (ignored)" : "JOINTS_0 only");
    SkinLayout layout;
    layout.joints_1 = joints_1;
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltfWith(SkinnedTriangle(layout), resource.Get(), nullptr));
    ASSERT_EQ(1u, resource->GetSkins().size());
    const md::GLTFSkin& skin = resource->GetSkins()[0];
    EXPECT_EQ((std::vector<int32_t>{1, 2}), skin.joints);
    ASSERT_EQ(32u, skin.inverse_bind.size());
    EXPECT_FLOAT_EQ(-1.0f, skin.inverse_bind[12]);
    EXPECT_FLOAT_EQ(-2.0f, skin.inverse_bind[16 + 12]);
    const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
    EXPECT_EQ(0, batch.skin);
    // Twelve values are four per vertex, so the second joint set has added nothing. The numbers
    // arrive as 16-bit values although the asset stores bytes.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), batch.joints);
    ASSERT_EQ(12u, batch.weights.size());
    EXPECT_FLOAT_EQ(0.5f, batch.weights[1]);
  }
}

// Where an accessor's elements lie in their view.
enum class Placing { kPacked, kStrided, kOddOffset };

// A view holding `elements` (each `element` bytes) placed as `placing`
// says, and its accessor.
int PlacedAccessor(model_test::GltfAsset* asset, const std::vector<uint8_t>& elements, size_t element, Placing placing,
                   int component, const char* type) {
  // A strided element is followed by filler up to the next multiple of 4
  // (a view's stride is one).
  const size_t gap = (element / 4 + 1) * 4 - element;
  std::vector<uint8_t> bytes;
  uint32_t stride = 0;
  uint32_t offset = 0;
  if (placing == Placing::kOddOffset) {
    // The filler is 0xEE so that a wrong offset or stride is noticed: two such bytes read as an
    // index give 61166, far past the three vertices.
    bytes.push_back(0xEE);
    offset = 1;
  }
  for (size_t at = 0; at < elements.size(); at += element) {
    bytes.insert(bytes.end(), elements.begin() + static_cast<std::ptrdiff_t>(at),
                 elements.begin() + static_cast<std::ptrdiff_t>(at + element));
    // The gap is at least one byte even for elements whose size is a multiple of 4: an index of 2
    // bytes gets a stride of 4, four 16-bit joints of 8 bytes get 12, and three floats of 12 bytes
    // get 16.
    if (placing == Placing::kStrided) bytes.insert(bytes.end(), gap, 0xEE);
  }
  if (placing == Placing::kStrided) stride = static_cast<uint32_t>(element + gap);
  const auto count = static_cast<uint32_t>(elements.size() / element);
  // A stride of 0 stands for packed elements. The odd byte is given as the accessor's offset, so
  // the view itself still begins where the asset places it.
  return asset->Accessor(asset->View(bytes, stride), component, count, type, false, offset);
}

template <typename T>
std::vector<uint8_t> BytesOfValues(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

TEST(GltfParserTest, IndexesJointsAndWeightsReadAlikeWhereverTheirElementsLie) {
  // Float positions and weights and 16-bit indexes and joints, packed,
  // strided or at an odd offset (not aligned for their type): the same
  // values and bounds either way, and an index or a joint out of range
  // refuses the model in each.
  struct Case {
    const char* what;
    Placing placing;
    uint16_t last_index;
    uint16_t last_joint;
    bool parses;
  };
  const Case cases[] = {
      {"packed", Placing::kPacked, 2, 1, true},
      {"strided", Placing::kStrided, 2, 1, true},
      {"odd offset", Placing::kOddOffset, 2, 1, true},
      {"packed, index past the vertexes", Placing::kPacked, 3, 1, false},
      {"strided, index past the vertexes", Placing::kStrided, 3, 1, false},
      {"odd offset, index past the vertexes", Placing::kOddOffset, 3, 1, false},
      {"packed, joint past the skin", Placing::kPacked, 2, 2, false},
      {"strided, joint past the skin", Placing::kStrided, 2, 2, false},
      {"odd offset, joint past the skin", Placing::kOddOffset, 2, 2, false},
  };
  // The third vertex gives its second joint a weight of 0.75, so the joint number that the failing
  // rows change is one that really takes part.
  const std::vector<float> weights = {0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 0.25f, 0.75f, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::GltfAsset asset;
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int position =
        PlacedAccessor(&asset, BytesOfValues(positions), 3 * sizeof(float), c.placing, model_test::kGltfFloat, "VEC3");
    const std::vector<uint16_t> indexes = {2, 0, c.last_index};
    const std::vector<uint16_t> joints = {0, 1, 0, 0, 1, 0, 0, 0, 0, c.last_joint, 0, 0};
    const int index = PlacedAccessor(&asset, BytesOfValues(indexes), sizeof(uint16_t), c.placing,
                                     model_test::kGltfUnsignedShort, "SCALAR");
    const int joint = PlacedAccessor(&asset, BytesOfValues(joints), 4 * sizeof(uint16_t), c.placing,
                                     model_test::kGltfUnsignedShort, "VEC4");
    const int weight =
        PlacedAccessor(&asset, BytesOfValues(weights), 4 * sizeof(float), c.placing, model_test::kGltfFloat, "VEC4");
    std::vector<float> matrices;
    for (float x : {-1.0f, -2.0f}) {
      const std::vector<float> translate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
      matrices.insert(matrices.end(), translate.begin(), translate.end());
    }
    const int bind = asset.Accessor(asset.View(model_test::BytesOf(matrices)), model_test::kGltfFloat, 2, "MAT4");
    asset.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                   ",\"JOINTS_0\":" + std::to_string(joint) + ",\"WEIGHTS_0\":" + std::to_string(weight) +
                   "},\"indices\":" + std::to_string(index) + "}]}]";
    asset.nodes = "[{\"mesh\":0,\"skin\":0},{\"translation\":[1,0,0]},{\"translation\":[2,0,0]}]";
    asset.scenes = "[{\"nodes\":[0,1,2]}]";
    asset.skins = "[{\"joints\":[1,2],\"inverseBindMatrices\":" + std::to_string(bind) + "}]";
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    void* parsed = ParseGltfWith(asset.Json(), resource.Get(), nullptr);
    if (!c.parses) {
      EXPECT_EQ(nullptr, parsed);
      continue;
    }
    ASSERT_EQ(resource.Get(), parsed);
    ASSERT_EQ(1u, resource->GetBatches().size());
    const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
    // The last index is 2 in the rows that parse, so the list is 2, 0, 2. Reading it with a wrong
    // stride or offset would bring in filler.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 2}), batch.indexes);
    EXPECT_EQ(joints, batch.joints);
    EXPECT_EQ(weights, batch.weights);
    // The batch's vertices are packed whatever the source looked like: 12 bytes each, even where
    // the positions were 16 bytes apart.
    ASSERT_EQ(3 * sizeof(float), batch.stride);
    ASSERT_EQ(positions.size() * sizeof(float), batch.vertex_data.size());
    EXPECT_EQ(0, memcmp(positions.data(), batch.vertex_data.data(), batch.vertex_data.size()));
    // The rest joints are identities: the skinned pose is the positions'
    // (x mirrored by the scene root).
    float min[3], max[3];
    resource->GetBounds(min, max);
    // Mirroring can turn an x of 0 into minus zero, which compares equal to zero, so exact
    // comparison is fine here.
    EXPECT_EQ((std::vector<float>{-1, 0, 0, 0, 1, 0}),
              (std::vector<float>{min[0], min[1], min[2], max[0], max[1], max[2]}));
  }
}

TEST(GltfParserTest, RestJointsUndoTheMeshNodeAndBindTheJointsAndBoundHoldTheSkinnedPose) {
  // The mesh node sits 5 up; the joints at x 1 and 2 with inverse binds of
  // x -1 and -2: each rest joint is inverse(world(mesh)) x world(joint) x
  // inverse bind = a translation of 5 down, so the skinned triangle stays
  // at the origin while its unskinned placement is 5 up.
  SkinLayout layout;
  layout.mesh_node = "{\"mesh\":0,\"skin\":0,\"translation\":[0,5,0]}";
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltfWith(SkinnedTriangle(layout), resource.Get(), nullptr));
  const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
  // Two joints with 16 floats each, held per batch and not per skin, because the mesh node's own
  // matrix goes into them.
  ASSERT_EQ(32u, batch.rest_joint_matrices.size());
  for (size_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    for (size_t i = 0; i < 16; ++i) {
      // Elements 0, 5, 10 and 15 are the diagonal, the multiples of 5 in a 4 x 4 matrix. Element
      // 13 is the y translation, where the 5 down is expected. The root's mirror is part of both
      // world matrices and cancels out.
      const float identity = i % 5 == 0 ? 1.0f : 0.0f;
      EXPECT_NEAR(i == 13 ? -5.0f : identity, batch.rest_joint_matrices[j * 16 + i], 1e-5f) << i;
    }
  }
  float min[3], max[3];
  resource->GetBounds(min, max);
  // The bounds join both placements, because the model may be drawn either way: the skinned
  // triangle gives y 0 to 1 and the unskinned one 5 to 6, so together they span 0 to 6.
  EXPECT_FLOAT_EQ(0.0f, min[1]);  // the skinned pose
  EXPECT_FLOAT_EQ(6.0f, max[1]);  // the unskinned placement (y 0..1, 5 up)
}

TEST(GltfParserTest, SkinsOutsideTheirViewsOrJointsAreRefused) {
  struct Case {
    const char* what;
    SkinLayout layout;
  };
  std::vector<Case> cases;
  // The layout is reset to its defaults before each later row, so a row carries its own deviation
  // and nothing from the one before.
  SkinLayout layout;
  layout.matrix_count = 1;
  cases.push_back({"fewer matrices than joints", layout});
  layout = SkinLayout();
  // Sixty-four bytes are one matrix. Two matrices from there on would end at 192, while the view
  // holds 128.
  layout.matrix_offset = 64;  // the second matrix of two would end past the view
  cases.push_back({"matrices running past their view", layout});
  layout = SkinLayout();
  layout.matrices = 1;
  cases.push_back({"matrix view shorter than its accessor", layout});
  layout = SkinLayout();
  layout.highest_joint = 2;
  cases.push_back({"joint number beyond the skin", layout});
  layout = SkinLayout();
  layout.joints = "[1,9]";
  cases.push_back({"joint naming no node", layout});
  layout = SkinLayout();
  // Finite matrices, but x 1 lands at 2e38 + 2e38.
  layout.bind_scale = 2e38f;
  // The single-precision sum is 4e38, above the limit of about 3.4e38. Taking 1 or 2 off 2e38 for
  // the joint changes nothing at that precision, so both joints behave alike.
  layout.bind_offset = 2e38f;
  cases.push_back({"a skinned pose beyond single precision", layout});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(nullptr, ParseGltfWith(SkinnedTriangle(c.layout), resource.Get(), nullptr));
    EXPECT_TRUE(resource->GetBatches().empty());
    EXPECT_TRUE(resource->GetSkins().empty());
  }
}

// A triangle on node 0 with one animation: `times` keys over `output`
// values of `output_type`, on node `node` along `path`.
std::string AnimatedTriangle(const std::vector<float>& times, const std::vector<float>& output, const char* output_type,
                             uint32_t output_count, int node, const char* path, const char* interpolation = "LINEAR") {
  // The number of output values is passed apart from the values, so a test can declare fewer or
  // more than there are. The node has to be 0 for the channel to move the triangle.
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  const int input = asset.Accessor(asset.View(model_test::BytesOf(times)), model_test::kGltfFloat,
                                   static_cast<uint32_t>(times.size()), "SCALAR");
  const int values =
      asset.Accessor(asset.View(model_test::BytesOf(output)), model_test::kGltfFloat, output_count, output_type);
  asset.meshes = "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}}]}]";
  std::string json = asset.Json();
  // The animations are spliced in just before the document's closing brace, so the JSON must end
  // in that brace with nothing after it.
  json.insert(json.size() - 1, ",\"animations\":[{\"name\":\"walk\",\"samplers\":[{\"input\":" + std::to_string(input) +
                                   ",\"output\":" + std::to_string(values) + ",\"interpolation\":\"" + interpolation +
                                   "\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":" + std::to_string(node) +
                                   ",\"path\":\"" + path + "\"}}]}]");
  return json;
}

// Three keys and three moves give a sampler whose values come back unchanged and a duration equal
// to the last key time. The table then spoils one property at a time.
TEST(GltfParserTest, AnimationsDecodeWithTheirDurationAndBadSamplersAreRefused) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  const std::vector<float> times = {0.0f, 0.5f, 1.0f};
  const std::vector<float> moves = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  ASSERT_EQ(resource.Get(),
            ParseGltfWith(AnimatedTriangle(times, moves, "VEC3", 3, 0, "translation"), resource.Get(), nullptr));
  ASSERT_EQ(1u, resource->GetAnimations().size());
  const md::GLTFAnimation& animation = resource->GetAnimations()[0];
  EXPECT_EQ("walk", animation.name);
  EXPECT_FLOAT_EQ(1.0f, animation.duration);
  ASSERT_EQ(1u, animation.channels.size());
  EXPECT_EQ(md::kGltfPathTranslation, animation.channels[0].path);
  EXPECT_EQ(moves, animation.samplers[0].values);
  // A cubic spline has three values per key.
  const std::vector<float> spline(27, 0.0f);
  // For each key a cubic spline stores an incoming tangent, the value and an outgoing tangent.
  // Three keys thus need nine vectors, or 27 floats; the row below with three vectors is refused
  // for that reason.
  EXPECT_NE(nullptr, ParseGltfWith(AnimatedTriangle(times, spline, "VEC3", 9, 0, "scale", "CUBICSPLINE"),
                                   resource.Get(), nullptr));

  struct Case {
    const char* what;
    std::string asset;
  };
  // Four VEC3 values would need 48 bytes where the view holds 36. A rotation is a quaternion and
  // needs four components. Node 7 is past the end of the node list. The NaN can be written because
  // key times lie in the binary buffer.
  const Case cases[] = {
      {"key times going back", AnimatedTriangle({0.0f, 1.0f, 0.5f}, moves, "VEC3", 3, 0, "translation")},
      {"key time not finite", AnimatedTriangle({0.0f, NAN, 1.0f}, moves, "VEC3", 3, 0, "translation")},
      {"fewer values than keys", AnimatedTriangle(times, moves, "VEC3", 2, 0, "translation")},
      {"one value per key of a cubic spline", AnimatedTriangle(times, moves, "VEC3", 3, 0, "scale", "CUBICSPLINE")},
      {"values past their view", AnimatedTriangle(times, moves, "VEC3", 4, 0, "translation")},
      {"rotation of three components", AnimatedTriangle(times, moves, "VEC3", 3, 0, "rotation")},
      {"channel on no node", AnimatedTriangle(times, moves, "VEC3", 3, 7, "translation")},
      {"unknown path", AnimatedTriangle(times, moves, "VEC3", 3, 0, "colour")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(nullptr, ParseGltfWith(c.asset, refused.Get(), nullptr));
    EXPECT_TRUE(refused->GetAnimations().empty());
  }
}

// `primitives` triangles, primitive i with material i whose base-colour
// texture is textures[i]; the images are PNGs of side 2 + i, embedded.
std::string TexturedTriangles(size_t primitives, const std::string& textures, size_t images,
                              const std::string& samplers) {
  // All primitives use one position accessor and differ by material. The textures text must have
  // an entry for each primitive, since material i names texture i.
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  std::string list;
  std::string materials;
  for (size_t i = 0; i < primitives; ++i) {
    list += std::string(i == 0 ? "" : ",") + "{\"attributes\":{\"POSITION\":" + std::to_string(position) +
            "},\"material\":" + std::to_string(i) + "}";
    materials += std::string(i == 0 ? "" : ",") +
                 "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":" + std::to_string(i) + "}}}";
  }
  asset.meshes = "[{\"primitives\":[" + list + "]}]";
  std::string image_list;
  for (size_t i = 0; i < images; ++i) {
    // Image i is 2 + i pixels wide and 2 high, so its width alone tells which source an image was
    // decoded from.
    image_list += std::string(i == 0 ? "" : ",") + "{\"uri\":\"data:image/png;base64," +
                  model_test::Base64(codec_test::EncodeRgbGradient(static_cast<uint32_t>(2 + i), 2)) + "\"}";
  }
  asset.extra = ",\"materials\":[" + materials + "],\"textures\":" + textures + ",\"images\":[" + image_list +
                "],\"samplers\":" + samplers;
  return asset.Json();
}

// Like ParseGltf, but with a chosen number of decode threads and without options.
void* ParseGltfThreads(const std::string& text, md::GLTFResource* resource, int32_t threads) {
  auto parser = vitrel::MakeSmart<md::GLTFParser>(threads);
  vitrel::ParserParameter param;
  param.resource = resource;
  param.bytes = reinterpret_cast<const uint8_t*>(text.data());
  param.byte_count = static_cast<int32_t>(text.size());
  return parser->Parse(&param);
}

TEST(GltfParserTest, ImagesDecodeOnceEachRoundTheDecodeThreads) {
  const std::string asset =
      TexturedTriangles(5, "[{\"source\":0},{\"source\":1},{\"source\":2},{\"source\":3},{\"source\":4}]", 5, "[]");
  struct Case {
    int32_t threads;
    std::vector<int32_t> expected;
  };
  // Image i goes to thread i modulo the number of threads, so two threads take them in turn.
  // Without threads the images are decoded as well, and -1 records that no decode thread did it.
  const Case cases[] = {
      {0, {-1, -1, -1, -1, -1}}, {2, {0, 1, 0, 1, 0}}, {9, {0, 1, 2, 3, 4}},  // at most five threads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltfThreads(asset, resource.Get(), c.threads));
    ASSERT_EQ(5u, resource->GetImages().size());
    for (size_t i = 0; i < 5; ++i) {
      const md::GLTFImage& image = resource->GetImages()[i];
      EXPECT_EQ(c.expected[i], image.decode_thread) << i;
      EXPECT_EQ(static_cast<int32_t>(2 + i), image.width) << i;
      // Four bytes per pixel although the PNGs are RGB: the decoder adds an alpha byte.
      EXPECT_EQ(static_cast<size_t>(image.width * image.height * 4), image.pixels.size()) << i;
      EXPECT_EQ(static_cast<int32_t>(i), resource->GetBatches()[i].textures[md::kGltfSlotBaseColor].image) << i;
    }
  }
}

// Every texture of one image shares its one image slot (one decode); each
// texture slot carries its own sampler: the table's filter of the
// (magnification, minification) pair, the wrap codes, the default without a
// sampler and nearest for filters left undefined.
TEST(GltfParserTest, TextureSlotsShareTheirImageAndKeepTheirSamplers) {
  // Textures 0 and 1 share image 0 and sampler 0; texture 2 uses image 0
  // with sampler 1 (another wrap); texture 3 has no sampler (trilinear,
  // repeating); texture 4's sampler leaves its filters undefined (nearest).
  const std::string asset =
      TexturedTriangles(5,
                        "[{\"source\":0,\"sampler\":0},{\"source\":0,\"sampler\":0},"
                        "{\"source\":0,\"sampler\":1},{\"source\":0},{\"source\":0,\"sampler\":2}]",
                        1,
                        "[{\"magFilter\":9729,\"minFilter\":9986,\"wrapS\":33071,\"wrapT\":33648},"
                        "{\"magFilter\":9729,\"minFilter\":9986,\"wrapS\":10497,\"wrapT\":12345},"
                        "{\"wrapS\":10497}]");
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltfThreads(asset, resource.Get(), 0));
  const std::vector<md::GLTFImage>& images = resource->GetImages();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(0, images[0].source);
  EXPECT_EQ(2u * 2u * 4u, images[0].pixels.size());
  struct Expected {
    uint32_t filter;
    uint32_t wrap_s;
    uint32_t wrap_t;
  };
  // The wrap codes are the OpenGL ones: 33071 clamps to the edge, 33648 mirrors and 10497 repeats.
  // A code that is none of these, such as 12345, is kept apart as another mode, and a wrap left
  // out repeats.
  const Expected expected[] = {
      {3, md::kGltfWrapClamp, md::kGltfWrapMirrored},  // LINEAR / NEAREST_MIPMAP_LINEAR
      {3, md::kGltfWrapClamp, md::kGltfWrapMirrored}, {3, md::kGltfWrapRepeat, md::kGltfWrapOther},
      {7, md::kGltfWrapRepeat, md::kGltfWrapRepeat},  // no sampler
      {8, md::kGltfWrapRepeat, md::kGltfWrapRepeat},  // filters undefined
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const md::GLTFTextureSlot& slot = resource->GetBatches()[i].textures[md::kGltfSlotBaseColor];
    EXPECT_EQ(0, slot.image);
    EXPECT_EQ(expected[i].filter, slot.sampler.filter);
    EXPECT_EQ(expected[i].wrap_s, slot.sampler.wrap_s);
    EXPECT_EQ(expected[i].wrap_t, slot.sampler.wrap_t);
    // The materials set a base colour texture and nothing else, so the other slots must say that
    // they have none rather than point at image 0.
    for (size_t other = 1; other < md::kGltfTextureSlots; ++other) {
      EXPECT_EQ(md::kGltfNoTexture, resource->GetBatches()[i].textures[other].image) << other;
    }
  }
  // Texture bytes: one 2 x 2 RGBA level per distinct (image, sampler) pair:
  // four pairs.
  EXPECT_EQ(4u * 16u, resource->GetTextureBytes());
}

TEST(GltfParserTest, TransformsNotFiniteInSinglePrecisionAreRefused) {
  const char* const kIdentity = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";
  // A row is refused when a node's own numbers, a product of nodes or a placed vertex leaves the
  // single-precision range. A parent scale of 0 does not hide a child's 1e39, although the product
  // would be 0 in double precision. In the row with a vertex, 3e38 + 2 x 1e38 = 5e38 is too large.
  const struct {
    const char* what;
    std::string nodes;
    bool ok;
    float hi_x;  // bounds' maximum x when accepted
  } cases[] = {
      {"a translation of 1e39", "[{\"mesh\":0,\"translation\":[1e39,0,0]}]", false, 0},
      {"a matrix holding 1e39", "[{\"mesh\":0,\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,0,1e39,0,1]}]", false, 0},
      {"a scale of 1e39 under a parent of scale 0",
       "[{\"children\":[1],\"scale\":[0,0,0]},{\"mesh\":0,\"scale\":[1e39,1e39,1e39]}]", false, 0},
      {"two scales of 1e20 whose product is 1e40",
       "[{\"children\":[1],\"scale\":[1e20,1,1]},{\"mesh\":0,\"scale\":[1e20,1,1]}]", false, 0},
      {"finite transforms carrying a vertex past single precision",
       "[{\"mesh\":0,\"translation\":[3e38,0,0],\"scale\":[1e38,1,1]}]", false, 0},
      {"a translation of 3e38", "[{\"mesh\":0,\"translation\":[3e38,0,0]}]", true, 3e38f},
      {"a translation of 1e30 through a matrix",
       std::string("[{\"children\":[1],\"matrix\":") + kIdentity +
           "},{\"mesh\":0,\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,1e30,0,0,1]}]",
       true, 1e30f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text and the binary form go through the same rows, so that neither way of loading skips
    // a check.
    for (const bool binary : {false, true}) {
      auto resource = vitrel::MakeSmart<md::GLTFResource>();
      const std::string asset = binary ? model_test::MakeTriangleGlb(c.nodes) : model_test::MakeTriangleGltf(c.nodes);
      EXPECT_EQ(c.ok, ParseGltfUnrooted(asset, resource.Get()) != nullptr);
      if (!c.ok) {
        EXPECT_TRUE(resource->GetBatches().empty());
        continue;
      }
      float lo[3];
      float hi[3];
      resource->GetBounds(lo, hi);
      // Adding the triangle's width of 2 to 3e38 or 1e30 changes nothing in single precision, so
      // the maximum equals the translation itself.
      EXPECT_FLOAT_EQ(c.hi_x, hi[0]);
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(lo[i]) && std::isfinite(hi[i]));
      for (float v : resource->GetBatches()[0].world_matrix) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(GltfResourceTest, CreateMakesTheBuffersOnceAndReleasesTheCpuCopies) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_NE(nullptr, ParseGltf(model_test::MakeTriangleGltf(), resource.Get()));
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter parameter;
  parameter.render_system = &rs;
  EXPECT_FALSE(resource->Create(nullptr));
  ASSERT_TRUE(resource->Create(&parameter));
  // The CPU memory given back is 72 bytes of vertices and 12 of indexes. The CPU copy holds three
  // 32-bit indexes, twice the 6 bytes that they take in the 16-bit buffer.
  EXPECT_EQ(-(72 + 12), parameter.cpu_delta);
  ASSERT_EQ(1u, rs.vertex_buffers.size());
  ASSERT_EQ(1u, rs.index_buffers.size());
  const md::GLTFRenderBatch& batch = resource->GetBatches()[0];
  EXPECT_TRUE(batch.vertex_buffer);
  EXPECT_TRUE(batch.vertex_data.empty());
  vitrel::MemoryUsageParameter again;
  again.render_system = &rs;
  // A second Create on a finished resource succeeds without doing anything: no memory is released
  // again and no second buffer is made.
  ASSERT_TRUE(resource->Create(&again));
  EXPECT_EQ(0, again.cpu_delta);
  EXPECT_EQ(1u, rs.vertex_buffers.size());
  EXPECT_TRUE(resource->Destroy(&again));
  EXPECT_FALSE(resource->GetBatches()[0].vertex_buffer);
}

// --- tangents, scene roots, texture slots and memory figures -----------------

// A primitive over positions and texture coordinates of set 0 (their
// accessors given), with `indexes` (empty: none) and an optional TANGENT.
std::string TexturedPrimitive(int position, int texcoord, int indexes, int tangent = -1) {
  // A negative number for the indexes or the tangent leaves that member out. Accessor number 0 is
  // valid, so -1 and not 0 has to mean that there is none.
  std::string out =
      "{\"attributes\":{\"POSITION\":" + std::to_string(position) + ",\"TEXCOORD_0\":" + std::to_string(texcoord);
  if (tangent >= 0) out += ",\"TANGENT\":" + std::to_string(tangent);
  out += "}";
  if (indexes >= 0) out += ",\"indices\":" + std::to_string(indexes);
  return out + "}";
}

// The count is separate from the values, so a test can declare fewer elements than another
// attribute has.
int FloatAccessor(model_test::GltfAsset* asset, const std::vector<float>& values, uint32_t count, const char* type) {
  return asset->Accessor(asset->View(model_test::BytesOf(values)), model_test::kGltfFloat, count, type);
}

int ShortIndexes(model_test::GltfAsset* asset, const std::vector<uint16_t>& indexes) {
  std::vector<uint8_t> bytes;
  // The low byte goes first, as glTF wants it, whatever the byte order of the machine.
  for (uint16_t i : indexes) {
    bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(static_cast<uint8_t>(i >> 8));
  }
  return asset->Accessor(asset->View(bytes), model_test::kGltfUnsignedShort, static_cast<uint32_t>(indexes.size()),
                         "SCALAR");
}

const md::GLTFTangents* TangentsOf(const md::GLTFResource& resource, const md::GLTFRenderBatch& batch) {
  // A batch without tangents holds -1. The upper check keeps a wrong number from reading past the
  // list; the caller gets null in both cases.
  if (batch.tangents < 0 || static_cast<size_t>(batch.tangents) >= resource.GetTangents().size()) return nullptr;
  return &resource.GetTangents()[static_cast<size_t>(batch.tangents)];
}

// Tangents: generated along +u for a quad with texture coordinates, unit
// even for texture coordinates on one line (d = 0, r = 1), shared by two
// primitives over the same position and texture-coordinate accessors, kept
// as the asset gives them, and left out when generation is off or there
// are no texture coordinates.
TEST(GltfParserTest, TangentsAreGeneratedSharedOrKeptAsTheAssetGivesThem) {
  struct Case {
    const char* what;
    std::string asset;
    bool generate;
    size_t tangent_records;                 // in the resource
    std::vector<std::vector<float>> first;  // the first batch's tangents (empty: none)
    bool generated;
  };
  std::vector<Case> cases;
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<float> quad_uv = {0, 0, 1, 0, 1, 1, 0, 1};
  // The quad's texture coordinates equal its x and y, so the direction of growing u is +x. The
  // fourth component is the handedness, 1 for a layout that is not mirrored.
  const std::vector<std::vector<float>> along_x(4, std::vector<float>{1, 0, 0, 1});
  {
    model_test::GltfAsset asset;
    const int position = FloatAccessor(&asset, quad, 4, "VEC3");
    const int uv = FloatAccessor(&asset, quad_uv, 4, "VEC2");
    const int indexes = ShortIndexes(&asset, {0, 1, 2, 0, 2, 3});
    asset.meshes = "[{\"primitives\":[" + TexturedPrimitive(position, uv, indexes) + "]}]";
    cases.push_back({"a quad along +u", asset.Json(), true, 1, along_x, true});
    cases.push_back({"generation off", asset.Json(), false, 0, {}, false});
    // The same quad without indexes: two triangles of consecutive vertices.
    model_test::GltfAsset flat;
    // Without indexes a vertex cannot be shared, so corners 0 and 2 of the quad are written twice,
    // once for each triangle.
    const std::vector<float> six = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> six_uv = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    const int p6 = FloatAccessor(&flat, six, 6, "VEC3");
    const int t6 = FloatAccessor(&flat, six_uv, 6, "VEC2");
    flat.meshes = "[{\"primitives\":[" + TexturedPrimitive(p6, t6, -1) + "]}]";
    cases.push_back({"unindexed triangles", flat.Json(), true, 1,
                     std::vector<std::vector<float>>(6, std::vector<float>{1, 0, 0, 1}), true});
  }
  {
    // Texture coordinates on one line: d = 1 x 2 - 2 x 1 = 0, r = 1, the
    // tangent (dv2 e1 - dv1 e2) = (2, -1, 0) normalised.
    model_test::GltfAsset asset;
    const int position = FloatAccessor(&asset, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, "VEC3");
    const int uv = FloatAccessor(&asset, {0, 0, 1, 1, 2, 2}, 3, "VEC2");
    asset.meshes = "[{\"primitives\":[" + TexturedPrimitive(position, uv, ShortIndexes(&asset, {0, 1, 2})) + "]}]";
    // The vector (2, -1, 0) has length sqrt(5), so its components are scaled by this factor. It
    // depends on the texture coordinates alone and is no fallback direction.
    const float k = 1.0f / std::sqrt(5.0f);
    cases.push_back({"collinear texture coordinates", asset.Json(), true, 1,
                     std::vector<std::vector<float>>(3, std::vector<float>{2 * k, -k, 0, 1}), true});
  }
  {
    // Two primitives over the same positions and texture coordinates (other
    // indexes): one tangent record.
    model_test::GltfAsset asset;
    const int position = FloatAccessor(&asset, quad, 4, "VEC3");
    const int uv = FloatAccessor(&asset, quad_uv, 4, "VEC2");
    asset.meshes = "[{\"primitives\":[" + TexturedPrimitive(position, uv, ShortIndexes(&asset, {0, 1, 2})) + "," +
                   TexturedPrimitive(position, uv, ShortIndexes(&asset, {0, 2, 3})) + "]}]";
    std::vector<std::vector<float>> first = along_x;
    first[3] = {1, 0, 0, 1};  // unused by the first triangles: +x
    cases.push_back({"two primitives sharing accessors", asset.Json(), true, 1, first, true});
  }
  {
    // The asset's tangents, with w -1, stay as they are.
    model_test::GltfAsset asset;
    const int position = FloatAccessor(&asset, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, "VEC3");
    const int uv = FloatAccessor(&asset, {0, 0, 1, 0, 0, 1}, 3, "VEC2");
    // A direction and a handedness that generation would not produce for this triangle, so a
    // recomputed tangent would be noticed.
    const int tangent = FloatAccessor(&asset, {0, 1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1}, 3, "VEC4");
    asset.meshes =
        "[{\"primitives\":[" + TexturedPrimitive(position, uv, ShortIndexes(&asset, {0, 1, 2}), tangent) + "]}]";
    cases.push_back({"the asset's tangents", asset.Json(), true, 1,
                     std::vector<std::vector<float>>(3, std::vector<float>{0, 1, 0, -1}), false});
  }
  cases.push_back({"no texture coordinates", model_test::MakeTriangleGltf(), true, 0, {}, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    md::ModelParserParam options;
    options.generate_tangents = c.generate;
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltf(c.asset, resource.Get(), &options));
    ASSERT_EQ(c.tangent_records, resource->GetTangents().size());
    for (const md::GLTFRenderBatch& batch : resource->GetBatches()) {
      EXPECT_EQ(c.tangent_records != 0, (batch.semantics & md::kGltfSemanticTangent) != 0);
      // The number is 0 for each batch of an asset with tangents, also when there are two batches:
      // they point at the same record instead of having a copy each.
      EXPECT_EQ(c.tangent_records != 0 ? 0 : -1, batch.tangents);
    }
    if (c.first.empty()) continue;
    const md::GLTFTangents* tangents = TangentsOf(*resource, resource->GetBatches()[0]);
    ASSERT_NE(nullptr, tangents);
    EXPECT_EQ(c.generated, tangents->generated);
    ASSERT_EQ(c.first.size() * 4, tangents->values.size());
    for (size_t v = 0; v < c.first.size(); ++v) {
      for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(c.first[v][i], tangents->values[v * 4 + i], 1e-6f) << v << " " << i;
    }
  }
}

// An index past the vertex count refuses the model (logged) before any
// vertex is read through it; so does an asset tangent accessor of another
// count.
TEST(GltfParserTest, IndexesPastTheVerticesAndShortTangentsRefuseTheModel) {
  model_test::GltfAsset asset;
  const int position = FloatAccessor(&asset, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, "VEC3");
  const int uv = FloatAccessor(&asset, {0, 0, 1, 0, 0, 1}, 3, "VEC2");
  const int past = ShortIndexes(&asset, {0, 1, 3});
  const int short_tangents = FloatAccessor(&asset, {1, 0, 0, 1, 1, 0, 0, 1}, 2, "VEC4");
  const int good = ShortIndexes(&asset, {0, 1, 2});
  const std::string with_past = "[{\"primitives\":[" + TexturedPrimitive(position, uv, past) + "]}]";
  const std::string with_short = "[{\"primitives\":[" + TexturedPrimitive(position, uv, good, short_tangents) + "]}]";
  // Both meshes use the same set of accessors, and the asset holds the bad ones in both rounds.
  // Only what a primitive refers to may cause the refusal.
  for (const std::string& meshes : {with_past, with_short}) {
    asset.meshes = meshes;
    // The capture has to be in place before the parse, or the message would be missed.
    model_test::LogCapture log;
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    EXPECT_EQ(nullptr, ParseGltf(asset.Json(), resource.Get()));
    EXPECT_TRUE(resource->GetBatches().empty());
    EXPECT_TRUE(resource->GetTangents().empty());
    if (meshes == with_past) EXPECT_TRUE(log.Contains("index accessor")) << "the refusal is logged";
  }
}

// The index check covers the whole list, not its start: one index past
// the vertex count at the front, in the middle or at the end of a long
// list refuses the model; the same list without it parses.
TEST(GltfParserTest, AnIndexPastTheVerticesAnywhereInALongListRefusesTheModel) {
  // Ninety-nine indexes are 33 whole triangles, so the list is valid apart from the one index that
  // a round replaces.
  constexpr size_t kIndexes = 99;
  for (const size_t at : {size_t{0}, size_t{50}, kIndexes - 1, kIndexes}) {
    SCOPED_TRACE(at);
    model_test::GltfAsset asset;
    const int position = FloatAccessor(&asset, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, "VEC3");
    const int uv = FloatAccessor(&asset, {0, 0, 1, 0, 0, 1}, 3, "VEC2");
    std::vector<uint16_t> indexes(kIndexes);
    for (size_t i = 0; i < kIndexes; ++i) indexes[i] = static_cast<uint16_t>(i % 3);
    // The triangle has vertices 0 to 2, so 3 is the smallest index that is out of range and
    // catches a comparison that is off by one.
    if (at < kIndexes) indexes[at] = 3;  // at kIndexes: every index fits
    asset.meshes = "[{\"primitives\":[" + TexturedPrimitive(position, uv, ShortIndexes(&asset, indexes)) + "]}]";
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    if (at < kIndexes) {
      EXPECT_EQ(nullptr, ParseGltf(asset.Json(), resource.Get()));
      EXPECT_TRUE(resource->GetBatches().empty());
    } else {
      ASSERT_EQ(resource.Get(), ParseGltf(asset.Json(), resource.Get()));
      ASSERT_EQ(1u, resource->GetBatches().size());
      EXPECT_EQ(kIndexes, resource->GetBatches()[0].index_count);
    }
  }
}

// The scene roots change the axes: x mirrored by default, z with flip_z
// (the container segment's flip flag), none with skip_root_transform.
TEST(GltfParserTest, SceneRootsMirrorXOrZOrKeepTheAssetsFrame) {
  struct Case {
    const char* what;
    bool flip_z;
    int32_t skip;
    float translation[3];
  };
  // The asset places the mesh at (1, 2, 3), three different values, so a mirrored or swapped axis
  // can be told from the others.
  const Case cases[] = {
      {"default", false, 0, {-1, 2, 3}},
      {"flip_z", true, 0, {1, 2, -3}},
      {"skip_root_transform", false, 1, {1, 2, 3}},
      {"skip wins over flip_z", true, 1, {1, 2, 3}},
  };
  const std::string asset = model_test::MakeTriangleGltf("[{\"mesh\":0,\"translation\":[1,2,3]}]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    md::ModelParserParam options;
    options.flip_z = c.flip_z;
    options.skip_root_transform = c.skip;
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    ASSERT_EQ(resource.Get(), ParseGltf(asset, resource.Get(), &options));
    const float* world = resource->GetBatches()[0].world_matrix;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.translation[i], world[12 + i]) << i;
    const float* root = resource->GetRootMatrix();
    // Elements 0 and 10 are the x and z scales of the root matrix. At most one of them is -1, and
    // with the root transform skipped both stay 1.
    EXPECT_FLOAT_EQ(c.skip == 0 && !c.flip_z ? -1.0f : 1.0f, root[0]);
    EXPECT_FLOAT_EQ(c.skip == 0 && c.flip_z ? -1.0f : 1.0f, root[10]);
  }
}

// All five texture slots of a material, in their order, each with its
// image, sampler and texture-coordinate set; a basisu texture has no image
// and its image is not decoded.
TEST(GltfParserTest, MaterialsFillTheirFiveTextureSlotsAndBasisuTexturesStayEmpty) {
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  const int uv = FloatAccessor(&asset, {0, 0, 1, 0, 0, 1}, 3, "VEC2");
  asset.meshes = "[{\"primitives\":[" + TexturedPrimitive(position, uv, -1) +
                 ",{\"attributes\":{\"POSITION\":" + std::to_string(position) + "},\"material\":1}]}]";
  // Finds the spot where the first primitive's attributes end: of the two closing braces the first
  // ends the attributes and the second the primitive. Inserting between them adds the material to
  // the primitive.
  asset.meshes.insert(asset.meshes.find("}}") + 1, ",\"material\":0");
  std::string images;
  for (uint32_t i = 0; i < 5; ++i) {
    images += std::string(i == 0 ? "" : ",") + "{\"uri\":\"data:image/png;base64," +
              model_test::Base64(codec_test::EncodeRgbGradient(2 + i, 2)) + "\"}";
  }
  asset.extra =
      ",\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0},"
      "\"metallicRoughnessTexture\":{\"index\":1,\"texCoord\":1}},"
      "\"normalTexture\":{\"index\":2,\"scale\":0.5},\"occlusionTexture\":{\"index\":3,\"strength\":0.25},"
      "\"emissiveTexture\":{\"index\":4}},"
      "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":5}}}],"
      "\"textures\":[{\"source\":0},{\"source\":1,\"sampler\":0},{\"source\":2},{\"source\":3},{\"source\":4},"
      "{\"source\":4,\"extensions\":{\"KHR_texture_basisu\":{\"source\":4}}}],"
      "\"samplers\":[{\"magFilter\":9728,\"minFilter\":9728,\"wrapS\":33071,\"wrapT\":33071}],"
      "\"images\":[" +
      images + "]";
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltf(asset.Json(), resource.Get()));
  ASSERT_EQ(2u, resource->GetBatches().size());
  const md::GLTFRenderBatch& textured = resource->GetBatches()[0];
  // The textures were given to the slots in slot order, so slot number, image number and source
  // agree. The width, 2 plus the number, confirms that the right picture was decoded.
  for (size_t slot = 0; slot < md::kGltfTextureSlots; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(static_cast<int32_t>(slot), textured.textures[slot].image);
    EXPECT_EQ(static_cast<int32_t>(slot), resource->GetImages()[slot].source);
    EXPECT_EQ(static_cast<int32_t>(2 + slot), resource->GetImages()[slot].width);
  }
  EXPECT_EQ(1, textured.textures[md::kGltfSlotMetallicRoughness].texcoord);
  // Nearest for both filters, written out, gives the same value as a sampler that leaves its
  // filters undefined.
  EXPECT_EQ(8u, textured.textures[md::kGltfSlotMetallicRoughness].sampler.filter);
  EXPECT_EQ(static_cast<uint32_t>(md::kGltfWrapClamp),
            textured.textures[md::kGltfSlotMetallicRoughness].sampler.wrap_s);
  EXPECT_FLOAT_EQ(0.5f, textured.normal_scale);
  EXPECT_FLOAT_EQ(0.25f, textured.occlusion_strength);
  EXPECT_TRUE(textured.emissive_flag);
  // The basisu texture: no image; its source is decoded for the emissive
  // slot only (five images, not six).
  EXPECT_EQ(md::kGltfNoTexture, resource->GetBatches()[1].textures[md::kGltfSlotBaseColor].image);
  // Six textures lead to five images. The basisu texture also names source 4 in the ordinary way,
  // and that does not bring the image back for it.
  EXPECT_EQ(5u, resource->GetImages().size());
}

// The memory figures are computed at the end of every parse: vertex bytes
// (positions and normals of the triangle, 72) and index bytes (three 16-bit
// indexes); Create logs them and makes buffers of them rounded up to 4.
TEST(GltfResourceTest, BufferSizesAreTheParsesFiguresAndCreateLogsThem) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_NE(nullptr, ParseGltf(model_test::MakeTriangleGltf(), resource.Get()));
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  resource->GetBufferSizes(&vertex_bytes, &index_bytes);
  EXPECT_EQ(72u, vertex_bytes);
  // The parse reports the exact size, 6 bytes for three 16-bit indexes. Rounding up to 8 happens
  // when Create makes the buffer, so the two figures differ on purpose.
  EXPECT_EQ(6u, index_bytes);
  EXPECT_EQ(0u, resource->GetTextureBytes());
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter parameter;
  parameter.render_system = &rs;
  model_test::LogCapture log;
  ASSERT_TRUE(resource->Create(&parameter));
  EXPECT_TRUE(log.Contains("vbo 72 ibo 6"));
  EXPECT_EQ(72u, resource->GetVertexBufferSize());
  EXPECT_EQ(8u, resource->GetIndexBufferSize());

  // Ten bytes of vertex data make a buffer of twelve; a resource without
  // vertex bytes is not created.
  auto small = vitrel::MakeSmart<md::GLTFResource>();
  small->GetBatches().emplace_back();
  small->GetBatches()[0].vertex_data.assign(10, 7);
  // The batch was put together by hand and not by a parse, so the figures have to be computed
  // explicitly before Create can use them.
  small->CalculateMemoryInfo();
  small->GetBufferSizes(&vertex_bytes, &index_bytes);
  EXPECT_EQ(10u, vertex_bytes);
  EXPECT_EQ(0u, index_bytes);
  vitrel::geometry_fakes::FakeBufferRenderSystem small_rs;
  vitrel::MemoryUsageParameter small_parameter;
  small_parameter.render_system = &small_rs;
  ASSERT_TRUE(small->Create(&small_parameter));
  EXPECT_EQ(12u, small->GetVertexBufferSize());
  EXPECT_TRUE(small_rs.index_buffers.empty());
  auto empty = vitrel::MakeSmart<md::GLTFResource>();
  empty->CalculateMemoryInfo();
  // The parameter was good enough for the resource above, so the refusal is due to there being no
  // vertex bytes. IsCreated must then stay false.
  EXPECT_FALSE(empty->Create(&small_parameter));
  EXPECT_FALSE(empty->IsCreated());
}

// One vertex buffer and one index buffer for every batch: each batch keeps
// its byte offset into the vertex buffer and its first index.
TEST(GltfResourceTest, EveryBatchLiesInTheOneVertexAndIndexBuffer) {
  // Two nodes draw one mesh, which gives two batches with a copy of the vertices and indexes each.
  // The second batch starts after 3 x 12 = 36 bytes of vertices and after 3 indexes: the first
  // offset is in bytes, the other a count of indexes.
  model_test::GltfAsset asset;
  const int position = TrianglePositions(&asset);
  const int u16 = TriangleIndexes(&asset, model_test::kGltfUnsignedShort);
  asset.meshes = "[{\"primitives\":[" + Primitive(position, u16) + "]}]";
  asset.nodes = "[{\"mesh\":0},{\"mesh\":0,\"translation\":[5,0,0]}]";
  asset.scenes = "[{\"nodes\":[0,1]}]";
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  ASSERT_EQ(resource.Get(), ParseGltf(asset.Json(), resource.Get()));
  ASSERT_EQ(2u, resource->GetBatches().size());
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter parameter;
  parameter.render_system = &rs;
  ASSERT_TRUE(resource->Create(&parameter));
  ASSERT_EQ(1u, rs.vertex_buffers.size());
  ASSERT_EQ(1u, rs.index_buffers.size());
  const md::GLTFRenderBatch& first = resource->GetBatches()[0];
  const md::GLTFRenderBatch& second = resource->GetBatches()[1];
  EXPECT_EQ(first.vertex_buffer.Get(), second.vertex_buffer.Get());
  EXPECT_EQ(first.index_buffer.Get(), second.index_buffer.Get());
  EXPECT_EQ(0u, first.vertex_offset);
  EXPECT_EQ(36u, second.vertex_offset);
  EXPECT_EQ(0u, first.first_index);
  EXPECT_EQ(3u, second.first_index);
  EXPECT_EQ(72u, rs.vertex_buffers[0]->GetSize());
  // Six 16-bit indexes take 12 bytes, already a multiple of 4. The groups are joined before
  // rounding; two buffers of 6 bytes rounded one by one would make 16.
  EXPECT_EQ(12u, rs.index_buffers[0]->GetSize());
}

}  // namespace
