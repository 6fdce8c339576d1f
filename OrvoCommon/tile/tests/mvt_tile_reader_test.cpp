// The vector-tile reader: layer defaults, one feature per point, line and
// ring, ring types by area, property values and their kinds, the
// projection into world units, and bytes that are cut, lie about lengths or
// counts, or carry layers of extent 0.
#include "OrvoCommon/tile/mvt_tile_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/fixture/mvt_tile_writer.h"

namespace {

using mvt_test::Command;
using mvt_test::ZigZag;

// The size comes from the string and not from a terminator, so zero bytes inside the tile are
// passed on too.
VectorTileLayers Decode(const std::string& bytes) {
  return DecodeVectorTile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A square ring of side `side` from (x, y), clockwise on the y-down grid
// when `side` is positive.
std::vector<uint32_t> Square(int32_t x, int32_t y, int32_t side) {
  // One move, three line deltas and a close. The last delta leaves the cursor at (x, y + side),
  // and closing does not bring it back to the start, so a ring appended after this one must count
  // its first delta from there.
  return {Command(1, 1), ZigZag(x),     ZigZag(y), Command(2, 3), ZigZag(side), 0, 0,
          ZigZag(side),  ZigZag(-side), 0,         Command(7, 1)};
}

TEST(MvtTileReaderTest, LayersDefaultToVersionOneAndExtent4096AndKeepTheirOwn) {
  // Both layers hold this same point, so they differ only in what is written around it: the first
  // has an id and no extent or version, the second the reverse.
  const std::vector<uint32_t> point = {Command(1, 1), ZigZag(5), ZigZag(6)};
  const auto bytes = mvt_test::Tile({mvt_test::Layer("a", {mvt_test::Feature(7, 1, {}, point)}, {}, {}),
                                     mvt_test::Layer("b", {mvt_test::Feature(-1, 1, {}, point)}, {}, {}, 512, 2)});
  const VectorTileLayers layers = Decode(bytes);
  ASSERT_EQ(2u, layers.size());
  EXPECT_EQ("a", layers[0]->name);
  EXPECT_EQ(kMvtDefaultVersion, layers[0]->version);
  EXPECT_EQ(kMvtDefaultExtent, layers[0]->extent);
  EXPECT_EQ(7, layers[0]->features[0]->id);
  EXPECT_EQ(512u, layers[1]->extent);
  EXPECT_EQ(2u, layers[1]->version);
  EXPECT_EQ(kMvtNoFeatureId, layers[1]->features[0]->id);
}

TEST(MvtTileReaderTest, EveryPointLineAndRingIsAFeatureOfItsOwnSharingIdAndProperties) {
  // Each pair is a delta from the point before: (1, 1), then (3, 1), then (3, 4).
  const std::vector<uint32_t> multipoint = {Command(1, 3), ZigZag(1), ZigZag(1), ZigZag(2),
                                            ZigZag(0),     ZigZag(0), ZigZag(3)};
  // The second line's move is also relative: the first line ends at (10, 0), so (0, 5) starts it
  // at (10, 5), and two steps of 3 take it through x = 13 to x = 16.
  const std::vector<uint32_t> multiline = {Command(1, 1), ZigZag(0),     ZigZag(0), Command(2, 1), ZigZag(10),
                                           ZigZag(0),     Command(1, 1), ZigZag(0), ZigZag(5),     Command(2, 2),
                                           ZigZag(3),     ZigZag(0),     ZigZag(3), ZigZag(0)};
  std::vector<uint32_t> polygon = Square(0, 0, 10);  // outer
  // Inner: counter-clockwise, from (2, 2) after the square ended at (0, 10).
  const std::vector<uint32_t> hole = {
      Command(1, 1), ZigZag(2), ZigZag(-8), Command(2, 3), 0, ZigZag(4), ZigZag(4), 0, 0, ZigZag(-4), Command(7, 1)};
  // The hole ends at (6, 2), so this ring runs through (6, 2), (11, 2) and (16, 2), all on one
  // row, and encloses nothing.
  const std::vector<uint32_t> flat = {Command(1, 1), ZigZag(0), ZigZag(0), Command(2, 2), ZigZag(5),
                                      ZigZag(0),     ZigZag(5), ZigZag(0), Command(7, 1)};  // no area
  // The order is part of the data: each ring starts from the cursor the one before it left, so
  // swapping these appends would move the rings.
  polygon.insert(polygon.end(), hole.begin(), hole.end());
  polygon.insert(polygon.end(), flat.begin(), flat.end());
  const auto bytes =
      mvt_test::Tile({mvt_test::Layer("l",
                                      {mvt_test::Feature(1, 1, {0, 0}, multipoint),
                                       mvt_test::Feature(2, 2, {}, multiline), mvt_test::Feature(3, 3, {}, polygon)},
                                      {"kind"}, {mvt_test::StringValue("river")})});
  const VectorTileLayers layers = Decode(bytes);
  ASSERT_EQ(1u, layers.size());
  const auto& f = layers[0]->features;
  // Three encoded features come out as eight: three points, two lines and three rings, in the
  // order written. The fixed indices below rest on this, so the count is asserted first.
  ASSERT_EQ(3u + 2u + 3u, f.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kMvtGeometryPoint, f[i]->type);
    EXPECT_EQ(1, f[i]->id);
    // Compares the pointers and not the lists behind them, so equal copies would fail.
    EXPECT_EQ(f[0]->properties, f[i]->properties) << "shared";
  }
  EXPECT_DOUBLE_EQ(3.0, f[1]->points[0].x) << "deltas add up";
  EXPECT_DOUBLE_EQ(4.0, f[2]->points[0].y);
  EXPECT_EQ("river", (*f[0]->properties)[0].value);
  EXPECT_EQ(2u, f[3]->points.size());
  EXPECT_EQ(3u, f[4]->points.size());
  EXPECT_DOUBLE_EQ(16.0, f[4]->points[2].x);
  const int32_t rings[] = {kMvtRingOuter, kMvtRingInner, kMvtRingNoArea};
  for (int i = 0; i < 3; ++i) {
    // The rings start at index 5, after the three points and two lines.
    EXPECT_EQ(kMvtGeometryPolygon, f[5 + i]->type);
    EXPECT_EQ(rings[i], f[5 + i]->ringType) << i;
    EXPECT_DOUBLE_EQ(f[5 + i]->points.front().x, f[5 + i]->points.back().x) << "closed";
  }
  // Four corners and the first one repeated to close the ring.
  EXPECT_EQ(5u, f[5]->points.size());
}

TEST(MvtTileReaderTest, ValuesBecomeTextsOfTheirKind) {
  struct Case {
    std::string value;
    std::string text;
    int32_t type;
  };
  // The expected kind goes by the field that holds the value and not by its look: "12" as a string
  // and 7 in field 5 are texts, while fields 4 and 6 give numbers. Those two also differ in how a
  // negative is stored: -3 in field 4 is the whole 64-bit two's complement, ten bytes long, and -9
  // in field 6 is zig-zagged to 17, a single byte.
  const Case cases[] = {
      {mvt_test::StringValue("12"), "12", orvo_common::kVectorPropertyText},
      {mvt_test::FloatValue(1.5f), "1.5", orvo_common::kVectorPropertyText},
      {mvt_test::VarintValue(4, static_cast<uint64_t>(-3)), "-3", orvo_common::kVectorPropertyNumber},
      {mvt_test::VarintValue(5, 7), "7", orvo_common::kVectorPropertyText},
      {mvt_test::VarintValue(6, ZigZag(-9)), "-9", orvo_common::kVectorPropertyNumber},
      {mvt_test::VarintValue(7, 1), "1", orvo_common::kVectorPropertyBool},
      {mvt_test::VarintValue(7, 0), "0", orvo_common::kVectorPropertyBool},
  };
  for (const Case& c : cases) {
    // The layer has one key and one value, so the tag pair (0, 0) joins "k" to the value under
    // test.
    const auto bytes = mvt_test::Tile(
        {mvt_test::Layer("l", {mvt_test::Feature(1, 1, {0, 0}, {Command(1, 1), 0, 0})}, {"k"}, {c.value})});
    const VectorTileLayers layers = Decode(bytes);
    // Asserted because the lines below index the layer, and an empty result would be read out of
    // bounds.
    ASSERT_EQ(1u, layers.size()) << c.text;
    const auto& property = (*layers[0]->features[0]->properties)[0];
    EXPECT_EQ("k", property.key);
    EXPECT_EQ(c.text, property.value);
    EXPECT_EQ(c.type, property.type) << c.text;
  }
}

TEST(MvtTileReaderTest, TagsStopAtTheFirstKeyOrValueThatIsNotThere) {
  // The tags are the pairs (0, 0), (5, 0) and (0, 0). Key 5 is not in a table of one key, so
  // reading stops there and the third pair, though valid, adds nothing: one property is left, not
  // two.
  const auto bytes = mvt_test::Tile({mvt_test::Layer(
      "l", {mvt_test::Feature(1, 1, {0, 0, 5, 0, 0, 0}, {Command(1, 1), 0, 0})}, {"k"}, {mvt_test::StringValue("v")})});
  const VectorTileLayers layers = Decode(bytes);
  ASSERT_EQ(1u, layers.size());
  EXPECT_EQ(1u, layers[0]->features[0]->properties->size());
}

// Features of the same tags share one property list; a feature whose tags
// come in two fields (the format lets a packed field repeat) takes both
// and is not mistaken for one of the same last field; features before the
// layer's tables still find their values.
TEST(MvtTileReaderTest, FeaturesOfTheSameTagsShareTheirPropertiesAndRepeatedTagFieldsAddUp) {
  const std::vector<uint32_t> point = {Command(1, 1), 0, 0};
  // Written field by field because Feature packs its tags into a single field. It has no id field
  // either.
  std::string twoFields;
  mvt_test::BytesField(&twoFields, 2, mvt_test::Packed({0, 0}));
  mvt_test::BytesField(&twoFields, 2, mvt_test::Packed({1, 1}));
  mvt_test::VarintField(&twoFields, 3, 1);
  mvt_test::BytesField(&twoFields, 4, mvt_test::Packed(point));
  // The features first, then the keys and values.
  std::string layer;
  mvt_test::BytesField(&layer, 1, "l");
  for (const std::string& feature : {mvt_test::Feature(1, 1, {1, 1}, point), mvt_test::Feature(2, 1, {1, 1}, point),
                                     twoFields, mvt_test::Feature(4, 1, {0, 0}, point)}) {
    mvt_test::BytesField(&layer, 2, feature);
  }
  for (const char* key : {"kind", "name"}) mvt_test::BytesField(&layer, 3, key);
  for (const char* value : {"cafe", "Pier"}) mvt_test::BytesField(&layer, 4, mvt_test::StringValue(value));
  std::string tile;
  mvt_test::BytesField(&tile, 3, layer);

  const VectorTileLayers layers = Decode(tile);
  ASSERT_EQ(1u, layers.size());
  const auto& f = layers[0]->features;
  ASSERT_EQ(4u, f.size());
  // The pointers are compared: the tags {1, 1} of the two features give one list, not two equal
  // ones.
  EXPECT_EQ(f[0]->properties, f[1]->properties);
  ASSERT_EQ(1u, f[0]->properties->size());
  EXPECT_EQ("name", (*f[0]->properties)[0].key);
  EXPECT_EQ("Pier", (*f[0]->properties)[0].value);
  // Both tag fields count, in the order they were written: pair (0, 0) gives "cafe" and pair (1,
  // 1) gives "Pier".
  ASSERT_EQ(2u, f[2]->properties->size());
  EXPECT_EQ("cafe", (*f[2]->properties)[0].value);
  EXPECT_EQ("Pier", (*f[2]->properties)[1].value);
  // The last tag field here equals the whole tags of the feature before it, so a reader that
  // compared only that field would wrongly share the list.
  EXPECT_NE(f[2]->properties, f[1]->properties);
  ASSERT_EQ(1u, f[3]->properties->size());
  EXPECT_EQ("kind", (*f[3]->properties)[0].key);
  // Each feature has a single point, so the indices run from 0 to 3 in the order the features were
  // written.
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}),
            (std::vector<uint32_t>{f[0]->index, f[1]->index, f[2]->index, f[3]->index}));
}

TEST(MvtTileReaderTest, TheTilesFarCornerIsTheNextTilesOrigin) {
  // The layer gives no extent, so 4096 is the default one and the second point lies exactly on the
  // far corner.
  const auto bytes = mvt_test::Tile(
      {mvt_test::Layer("l", {mvt_test::Feature(1, 1, {}, {Command(1, 2), 0, 0, ZigZag(4096), ZigZag(4096)})}, {}, {})});
  const VectorTileLayers world = ProjectVectorTile(Decode(bytes), 3, 5, 12);
  ASSERT_EQ(1u, world.size());
  ASSERT_EQ(2u, world[0]->features.size());
  // The span of a level 12 tile in world units, 2^16. Tile (3, 5) therefore starts at (3 * s, 5 *
  // s) and its far corner is the origin of tile (4, 6).
  const double s = 65536.0;
  EXPECT_DOUBLE_EQ(3 * s, world[0]->features[0]->points[0].x);
  EXPECT_DOUBLE_EQ(5 * s, world[0]->features[0]->points[0].y);
  EXPECT_DOUBLE_EQ(4 * s, world[0]->features[1]->points[0].x);
  EXPECT_DOUBLE_EQ(6 * s, world[0]->features[1]->points[0].y);
  EXPECT_TRUE(world[0]->features[0]->inWorld);
  // Projecting twice would scale the points again, so features marked inWorld are dropped. The
  // layer itself stays, which is why its index 0 can be read here.
  EXPECT_TRUE(ProjectVectorTile(world, 3, 5, 12)[0]->features.empty()) << "already in world units";
  // In place: the same points, on the decoded layers.
  VectorTileLayers decoded = Decode(bytes);
  ProjectVectorTileInPlace(&decoded, 3, 5, 12);
  ASSERT_EQ(2u, decoded[0]->features.size());
  EXPECT_DOUBLE_EQ(4 * s, decoded[0]->features[1]->points[0].x);
  EXPECT_TRUE(decoded[0]->features[1]->inWorld);
  // The first call changed these very layers, so the second finds every feature in world units
  // already.
  ProjectVectorTileInPlace(&decoded, 3, 5, 12);
  EXPECT_TRUE(decoded[0]->features.empty()) << "features already in world units go";
  // Levels outside 3..20 are clamped.
  EXPECT_DOUBLE_EQ(ldexp(1.0, 25), ProjectVectorTile(Decode(bytes), 1, 0, 1)[0]->features[0]->points[0].x);
}

TEST(MvtTileReaderTest, BrokenBytesKeepWhatWasReadBeforeThem) {
  const std::vector<uint32_t> point = {Command(1, 1), 0, 0};
  const auto good = mvt_test::Layer("good", {mvt_test::Feature(1, 1, {}, point)}, {}, {});
  // Its point is well formed, so the extent alone is what gets this layer skipped.
  const auto zeroExtent = mvt_test::Layer("zero", {mvt_test::Feature(1, 1, {}, point)}, {}, {}, 0);
  const auto empty = mvt_test::Layer("empty", {}, {}, {});
  // A feature whose command claims more points than follow ends its layer.
  const auto lying =
      mvt_test::Layer("lying",
                      {mvt_test::Feature(1, 1, {}, point), mvt_test::Feature(2, 1, {}, {Command(1, 1000000), 0, 0}),
                       mvt_test::Feature(3, 1, {}, point)},
                      {}, {});
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> layers;
  };
  // The second layer keeps its full length prefix but loses its last three bytes, so only the
  // first one is whole.
  std::string cut = mvt_test::Tile({good, good});
  cut.resize(cut.size() - 3);
  std::string badLength = mvt_test::Tile({good});
  badLength.push_back(0x1a);  // layer field, then a length beyond the end
  badLength.push_back(0x7f);
  // The strings with escapes are given their length or count, since a plain literal would end at
  // the zero byte after 0x1b. That byte is field 3 with wire type 3, while 0x1a 0x05 announces
  // five bytes and brings none. In the run of 0xff each byte says another follows, for longer than
  // the ten bytes a 64-bit varint can take.
  const Case cases[] = {
      {"extent 0 and empty layers are skipped", mvt_test::Tile({zeroExtent, empty, good}), {"good"}},
      {"a cut layer ends the tile", cut, {"good"}},
      {"a length past the end ends the tile", badLength, {"good"}},
      {"two bytes", std::string("\x1a\x05", 2), {}},
      {"a varint that never ends", std::string(12, '\xff'), {}},
      {"a group wire type", std::string("\x1b\x00", 2), {}},
      {"no bytes", std::string(), {}},
  };
  for (const Case& c : cases) {
    const VectorTileLayers layers = Decode(c.bytes);
    // Comparing the names checks the number of layers and their order at once.
    std::vector<std::string> names;
    for (const auto& layer : layers) names.push_back(layer->name);
    EXPECT_EQ(c.layers, names) << c.name;
  }
  // Kept out of the table because the layer survives, and its name would not show how many
  // features it lost.
  const VectorTileLayers lied = Decode(mvt_test::Tile({lying}));
  ASSERT_EQ(1u, lied.size());
  // The third feature is well formed but comes after the lying one, so it is dropped as well and
  // only the first remains.
  EXPECT_EQ(1u, lied[0]->features.size()) << "the lying feature ends its layer";
  // A null pointer with a length of 10 must give no layers and not be read.
  EXPECT_TRUE(DecodeVectorTile(nullptr, 10).empty());
}

}  // namespace
