/*
 * Checks how style containers become style records whose level items have a class that depends on
 * the kind. One path hands a filled container struct straight to the builder; the others encode it
 * with nanopb and decode the bytes again, as a style file would be read. The kind is a parameter
 * and not part of the bytes, so the same bytes can give lane render styles or plain level items.
 * The container and its arrays are local variables linked by pointers, so they must live until the
 * build or encode call returns.
 */
#include "map_base/core/style/style_record_builders.h"

#include <gtest/gtest.h>
#include <pb_decode.h>
#include <pb_encode.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_kinds.h"

namespace {

using vitrel::SmartPtr;

// Stands for a kind without a level class of its own here, so its levels must stay plain level
// items.
constexpr int32_t kBuilderPolygonKind = 2;

// One record (styleId 50005, subId 7) with one level over 0..22 that lists
// `colors` as part colours.
std::vector<SmartPtr<maco::StyleRecord>> BuilderRecords(int32_t kind, const std::vector<uint32_t>& colors) {
  MapStyle_StyleLevel level = MapStyle_StyleLevel_init_zero;
  // The lower bound stays 0 from the zero initialisation; only its has flag is needed to make it
  // count as given.
  level.has_minLevel = level.has_maxLevel = true;
  level.maxLevel = 22;
  // The has flag of this colour stays false. The struct is not encoded on this path, and the tests
  // still expect the colour in the item.
  level.fillColor = 0xFF101010u;
  level.partColors_count = static_cast<pb_size_t>(colors.size());
  // The array in the struct has a fixed size and is filled without a check, so callers must pass
  // at most five colours.
  for (size_t i = 0; i < colors.size(); ++i) level.partColors[i] = colors[i];
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 50005;
  record.has_subId = true;
  record.subId = 7;
  record.levels = &level;
  record.levels_count = 1;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::vector<SmartPtr<maco::StyleRecord>> out;
  // The records must not depend on the container after this call, since the level and the record
  // vanish when the function returns.
  maco::BuildContainerRecords(container, kind, nullptr, &out);
  return out;
}

TEST(StyleRecordBuilderTest, BuildingLevelsWithPartColoursBecomePartStyles) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<uint32_t> colors;
    // Whether the level item must also be an IndoorPartStyle. This needs both the building kind
    // and at least one colour.
    bool part;
  };
  const Case cases[] = {
      {"five colours",
       maco::kStyleKindBuilding,
       {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u},
       true},
      {"two colours, the rest 0", maco::kStyleKindBuilding, {0xFF0000AAu, 0xFF0000BBu}, true},
      {"no colours: a level item", maco::kStyleKindBuilding, {}, false},
      {"a polygon record ignores them", kBuilderPolygonKind, {0xFF000001u}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SmartPtr<maco::StyleRecord>> records = BuilderRecords(c.kind, c.colors);
    ASSERT_EQ(1u, records.size());
    auto* table = dynamic_cast<maco::StyleFileRecord*>(records[0].Get());
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(maco::MakeStyleRecordId(50005, 7), table->GetId());
    // Level 18 lies within 0 to 22, so the single level of the record answers.
    maco::StyleItem* item = table->GetRecord(18);
    auto* level = dynamic_cast<maco::StyleLevelItem*>(item);
    ASSERT_NE(nullptr, level) << "every item stays a level item";
    EXPECT_EQ(0xFF101010u, level->fillColor);
    auto* part = dynamic_cast<maco::IndoorPartStyle*>(item);
    EXPECT_EQ(c.part, part != nullptr);
    // A plain level item has no part colours to compare, so the case ends here.
    if (part == nullptr) continue;
    for (int32_t i = 0; i < maco::kStylePartColorCount; ++i) {
      // Colours that the level leaves out read as 0: with two given, indexes 2 to 4 must be 0.
      const uint32_t expected = static_cast<size_t>(i) < c.colors.size() ? c.colors[i] : 0u;
      EXPECT_EQ(expected, part->colors[i]) << "colour " << i;
    }
  }
}

// The container bytes of one building record whose level lists `count`
// part colours.
std::string BuilderContainerBytes(pb_size_t count) {
  MapStyle_StyleLevel level = MapStyle_StyleLevel_init_zero;
  level.partColors_count = count;
  // Each colour carries its index in the low byte, so the fifth one is 0xFF000004, the value
  // checked after decoding.
  for (pb_size_t i = 0; i < count; ++i) level.partColors[i] = 0xFF000000u + i;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 3;
  record.levels = &level;
  record.levels_count = 1;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::string bytes(256, '\0');
  // The stream writes straight into the string and cannot grow it, so encoding fails if the buffer
  // is too small.
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
  // A failure gives an empty string, which the caller must check before it decodes.
  if (!pb_encode(&stream, MapStyle_StyleContainer_fields, &container)) return std::string();
  // Cut to the written length, because the zeros left in the buffer would otherwise go to the
  // decoder as part of the message.
  bytes.resize(stream.bytes_written);
  return bytes;
}

TEST(StyleRecordBuilderTest, DecodedPartColoursAreBoundedToFive) {
  // Five is the highest count that still decodes, so this is the upper edge of what is accepted.
  const std::string five = BuilderContainerBytes(maco::kStylePartColorCount);
  ASSERT_FALSE(five.empty());
  std::vector<SmartPtr<maco::StyleRecord>> out;
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(five.data()), five.size(),
                                           maco::kStyleKindBuilding, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  // The encoded level gives no zoom range, and a look-up at level 10 must find it all the same.
  auto* part = dynamic_cast<maco::IndoorPartStyle*>(static_cast<maco::StyleFileRecord*>(out[0].Get())->GetRecord(10));
  ASSERT_NE(nullptr, part);
  EXPECT_EQ(0xFF000004u, part->colors[4]);

  // A second record whose level lists six colours (tag 12, fixed32, six
  // times): the container no longer decodes and gives no record.
  out.clear();
  std::string inner;
  // The bytes are written by hand because the struct has room for only five colours and could not
  // be encoded with six.
  for (int i = 0; i < 6; ++i) {
    // The key byte is the tag shifted by three bits plus the wire type: 12 * 8 + 5 = 101, where 5
    // means four fixed bytes.
    inner.push_back(static_cast<char>((12 << 3) | 5));
    // The length is passed because the text contains zero bytes. Fixed32 is little-endian, so
    // these four bytes are the colour 0xFF000001.
    inner.append("\x01\x00\x00\xFF", 4);
  }
  std::string record;
  record.push_back(static_cast<char>(1 << 3));  // styleId 4
  record.push_back(4);
  record.push_back(static_cast<char>((3 << 3) | 2));  // its level
  // Six colours of 5 bytes make 30. A length below 128 fits in a single varint byte, so one push
  // is enough.
  record.push_back(static_cast<char>(inner.size()));
  record += inner;
  // Starts from bytes that decode on their own, so a failure must come from the record added
  // behind them. Repeated fields may simply be appended in this encoding.
  std::string bad = five;
  bad.push_back(static_cast<char>((2 << 3) | 2));  // styleRecords
  // The record has 34 bytes: 2 for the style id, 2 for the key and length of the level and 30 for
  // the colours.
  bad.push_back(static_cast<char>(record.size()));
  bad += record;
  // One bad record refuses the whole container: the valid first record must not end up in the
  // output either.
  EXPECT_FALSE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(),
                                            maco::kStyleKindBuilding, nullptr, &out));
  EXPECT_TRUE(out.empty());
}

TEST(StyleRecordBuilderTest, DecodedLevelsCarryIntensityFlagAndValues) {
  // Levels 0..10 with every optional value set, level 11 with none of them.
  MapStyle_StyleLevel levels[2] = {MapStyle_StyleLevel_init_zero, MapStyle_StyleLevel_init_zero};
  // The lower bound is left out on purpose and counts as 0, so that level 5 below falls into this
  // range.
  levels[0].has_maxLevel = true;
  levels[0].maxLevel = 10;
  levels[0].has_fillIntensity = levels[0].has_strokeIntensity = true;
  // A negative value shows that the sign survives, and that intensities are not limited to the
  // range from 0 to 1.
  levels[0].fillIntensity = -1.0f;
  levels[0].strokeIntensity = 0.5f;
  levels[0].has_flag = true;
  // 0x1FE is 510; without the bits above the low byte, 0xFE or 254 is left.
  levels[0].flag = 0x1FEu;  // only the low byte is kept
  levels[0].has_value = levels[0].has_secondValue = true;
  levels[0].value = 6;
  levels[0].secondValue = -7;
  levels[1].has_minLevel = levels[1].has_maxLevel = true;
  // The range covers the single level 11 and follows directly on the first one, which ends at 10.
  levels[1].minLevel = levels[1].maxLevel = 11;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 30001;
  record.levels = levels;
  record.levels_count = 2;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::string bytes(256, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
  ASSERT_TRUE(pb_encode(&stream, MapStyle_StyleContainer_fields, &container));
  bytes.resize(stream.bytes_written);

  std::vector<SmartPtr<maco::StyleRecord>> out;
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           kBuilderPolygonKind, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  auto* table = static_cast<maco::StyleFileRecord*>(out[0].Get());
  // Level 5 lies in 0 to 10 and so picks the level with the values.
  auto* set = dynamic_cast<maco::StyleLevelItem*>(table->GetRecord(5));
  ASSERT_NE(nullptr, set);
  EXPECT_FLOAT_EQ(-1.0f, set->fillIntensity);
  EXPECT_FLOAT_EQ(0.5f, set->strokeIntensity);
  EXPECT_EQ(0xFE, set->levelFlag);
  EXPECT_EQ(6, set->firstValue);
  EXPECT_EQ(-7, set->secondValue);
  // Level 11 picks the second level. What it leaves out must read as zero and must not be taken
  // over from the level before.
  auto* unset = dynamic_cast<maco::StyleLevelItem*>(table->GetRecord(11));
  ASSERT_NE(nullptr, unset);
  EXPECT_FLOAT_EQ(0.0f, unset->fillIntensity);
  EXPECT_FLOAT_EQ(0.0f, unset->strokeIntensity);
  EXPECT_EQ(0, unset->levelFlag);
  EXPECT_EQ(0, unset->firstValue);
  EXPECT_EQ(0, unset->secondValue);
}

// A lane render record (71017, 40) of two levels, encoded and decoded as
// the style file carries it: the first level with its lane values, the
// second without.
TEST(StyleRecordBuilderTest, LaneRenderLevelsBecomeLaneRenderStyles) {
  MapStyle_StyleLevel levels[2] = {MapStyle_StyleLevel_init_zero, MapStyle_StyleLevel_init_zero};
  levels[0].has_minLevel = levels[0].has_maxLevel = true;
  levels[0].minLevel = 17;
  levels[0].maxLevel = 18;
  // nanopb writes an optional field only if its has flag is set, so each value that should reach
  // the bytes needs its flag too.
  levels[0].has_fillColor = levels[0].has_strokeColor = true;
  levels[0].fillColor = 0x80FF0000u;
  levels[0].strokeColor = 0xFF00FF00u;
  levels[0].has_lane = true;
  // A reference, not a copy, so the assignments below land in the level that gets encoded.
  MapStyle_LaneRenderLevel& lane = levels[0].lane;
  lane.has_grade = lane.has_flag = true;
  // The limit is 255, whereas keeping only the low byte, as the level flag does, would turn 300
  // into 44.
  lane.grade = 300;  // more than a byte: the highest byte
  lane.flag = true;
  // Switch 1 is left out between two that are set, so a mix-up of the positions would show in the
  // three checks below.
  lane.has_reflectionSwitch0 = lane.has_reflectionSwitch2 = true;
  lane.reflectionSwitch0 = lane.reflectionSwitch2 = true;
  lane.has_reflection0 = lane.has_reflection1 = lane.has_reflection2 = true;
  lane.reflection0 = 0.25f;
  lane.reflection1 = 0.5f;
  lane.reflection2 = 2.0f;
  lane.has_textureName = lane.has_textureKey = true;
  // The name is a fixed array in the struct; snprintf cuts a longer text and still ends it with a
  // zero.
  snprintf(lane.textureName, sizeof(lane.textureName), "%s", "lane_marking_white");
  lane.textureKey = 4101;
  levels[1].has_minLevel = levels[1].has_maxLevel = true;
  levels[1].minLevel = 19;
  levels[1].maxLevel = 20;
  // This level has colours but no lane part, so the class of its item must follow from the kind
  // alone.
  levels[1].has_fillColor = true;
  levels[1].fillColor = 0xFF0000FFu;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 71017;
  record.has_subId = true;
  record.subId = 40;
  record.levels = levels;
  record.levels_count = 2;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::string bytes(512, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
  ASSERT_TRUE(pb_encode(&stream, MapStyle_StyleContainer_fields, &container));
  bytes.resize(stream.bytes_written);

  std::vector<SmartPtr<maco::StyleRecord>> out;
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           maco::kStyleKindLaneRender, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  auto* table = dynamic_cast<maco::StyleFileRecord*>(out[0].Get());
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(maco::MakeStyleRecordId(71017, 40), table->GetId());
  // GetRecordList takes the position in the record, GetRecord a zoom level. The count is checked
  // before positions 0 and 1 are read.
  ASSERT_EQ(2, table->GetRecordCount());
  auto* first = dynamic_cast<maco::CMapLaneRenderStyle*>(table->GetRecordList(0));
  auto* second = dynamic_cast<maco::CMapLaneRenderStyle*>(table->GetRecordList(1));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(17, first->GetMinLevel());
  EXPECT_EQ(18, first->GetMaxLevel());
  // The fill colour arrives as the first colour and the stroke colour as the second.
  EXPECT_EQ(0x80FF0000u, first->firstColor());
  EXPECT_EQ(0xFF00FF00u, first->secondColor());
  EXPECT_EQ(255, first->grade);
  EXPECT_EQ(1, first->flag);
  EXPECT_EQ(1, first->reflectionSwitches[0]);
  EXPECT_EQ(0, first->reflectionSwitches[1]);
  EXPECT_EQ(1, first->reflectionSwitches[2]);
  EXPECT_EQ(0.5f, first->reflection[1]);
  EXPECT_EQ(2.0f, first->reflection[2]);
  EXPECT_EQ("lane_marking_white", first->texture.name);
  EXPECT_EQ(4101u, first->texture.id);
  EXPECT_EQ(0xFF0000FFu, second->firstColor());
  // Without a lane part the item exists with a grade of 0 and an empty texture name.
  EXPECT_EQ(0, second->grade);
  EXPECT_TRUE(second->texture.name.empty());
  // Level 20 is the upper end of 19 to 20 and still belongs to the second level: both ends of a
  // range count.
  EXPECT_EQ(second, table->GetRecord(20));

  // Other kinds keep plain level items.
  out.clear();
  // The very same bytes are decoded again with another kind, so any difference in the result comes
  // from that parameter.
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           kBuilderPolygonKind, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(nullptr, dynamic_cast<maco::CMapLaneRenderStyle*>(
                         static_cast<maco::StyleFileRecord*>(out[0].Get())->GetRecordList(0)));
}

// The texture keys of lane render levels as the style file gives them: a
// texture named without a key still gets an id of its own (the same name
// the same id, never 0), so a look-up kept by id does not hand one texture
// for another; a key the file gives is kept; a level without a texture has
// none.
TEST(StyleRecordBuilderTest, LaneTexturesNamedWithoutAKeyGetIdsOfTheirOwn) {
  struct Level {
    const char* name;  // null: no texture
    // Kept apart from the key, so that a level can leave the key out rather than give it as 0.
    bool hasKey;
    uint32_t key;
  };
  // Entries 0 and 2 share a name, entry 1 differs from them in the last letter only, entry 3
  // brings its own key and entry 4 has no texture.
  const Level given[] = {
      {"lane_bus_a", false, 0},     {"lane_bus_b", false, 0}, {"lane_bus_a", false, 0},
      {"lane_marking", true, 4101}, {nullptr, false, 0},
  };
  // Taken from the list, so that a new entry also gets its level. The checks at the end use fixed
  // indexes and would have to follow.
  constexpr size_t kLevels = sizeof(given) / sizeof(given[0]);
  MapStyle_StyleLevel levels[kLevels];
  for (size_t i = 0; i < kLevels; ++i) {
    levels[i] = MapStyle_StyleLevel_init_zero;
    levels[i].has_minLevel = levels[i].has_maxLevel = true;
    // Each entry gets one zoom level of its own, 16 to 20, so the ranges do not overlap.
    levels[i].minLevel = levels[i].maxLevel = static_cast<int32_t>(16 + i);
    levels[i].has_lane = true;
    if (given[i].name != nullptr) {
      levels[i].lane.has_textureName = true;
      snprintf(levels[i].lane.textureName, sizeof(levels[i].lane.textureName), "%s", given[i].name);
    }
    // With the flag false the key is not written at all, so the 0 on the next line does not reach
    // the file.
    levels[i].lane.has_textureKey = given[i].hasKey;
    levels[i].lane.textureKey = given[i].key;
  }
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 71014;
  record.has_subId = true;
  record.subId = 28;
  record.levels = levels;
  record.levels_count = kLevels;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::string bytes(1024, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
  ASSERT_TRUE(pb_encode(&stream, MapStyle_StyleContainer_fields, &container));
  bytes.resize(stream.bytes_written);
  std::vector<SmartPtr<maco::StyleRecord>> out;
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           maco::kStyleKindLaneRender, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  auto* table = dynamic_cast<maco::StyleFileRecord*>(out[0].Get());
  ASSERT_NE(nullptr, table);
  // All five items must be there, because the checks below read keys[0] to keys[4] without a test
  // of their own.
  ASSERT_EQ(static_cast<int32_t>(kLevels), table->GetRecordCount());
  std::vector<maco::StyleTextureKey> keys;
  for (int32_t i = 0; i < table->GetRecordCount(); ++i) {
    auto* lane = dynamic_cast<maco::CMapLaneRenderStyle*>(table->GetRecordList(i));
    ASSERT_NE(nullptr, lane);
    keys.push_back(lane->texture);
  }
  EXPECT_EQ("lane_bus_a", keys[0].name);
  EXPECT_NE(0u, keys[0].id);
  EXPECT_NE(0u, keys[1].id);
  // The names differ by one letter, and ids made for them must still differ.
  EXPECT_NE(keys[0].id, keys[1].id) << "two textures, two ids";
  EXPECT_EQ(keys[0].id, keys[2].id) << "one name, one id";
  EXPECT_EQ(4101u, keys[3].id);
  EXPECT_TRUE(keys[4].name.empty());
  // The id 0 is left to levels without a texture, which is why the named ones above must not get
  // it.
  EXPECT_EQ(0u, keys[4].id);
}

// A heat record (90001, 1) of two levels, encoded and decoded as the style
// file carries it: the first level with every heat value, ten stops and
// five height curve values (four are read); the second with none, keeping
// the defaults.
TEST(StyleRecordBuilderTest, HeatLevelsBecomeHeatStylesWithDefaultsForWhatTheyLeaveOut) {
  MapStyle_HeatGradientStop stops[10];
  for (int i = 0; i < 10; ++i) {
    stops[i] = MapStyle_HeatGradientStop_init_zero;
    stops[i].has_position = stops[i].has_color = stops[i].has_intensity = true;
    // Computed in float, and the check of the last stop repeats the same product, so the two can
    // be compared exactly.
    stops[i].position = 0.1f * static_cast<float>(i);
    stops[i].color = 0xFF000000u | static_cast<uint32_t>(i);
    // Only the last stop has an intensity, and it lies above 1, so the check shows that it is not
    // cut down to 1.
    stops[i].intensity = i == 9 ? 1.5f : 0.0f;
  }
  // The fifth value, 9, is one more than the style keeps. It must be dropped without making the
  // decoding fail.
  float curve[5] = {0.25f, 0.1f, 0.5f, 1.0f, 9.0f};
  MapStyle_StyleLevel levels[2] = {MapStyle_StyleLevel_init_zero, MapStyle_StyleLevel_init_zero};
  levels[0].has_minLevel = levels[0].has_maxLevel = true;
  levels[0].minLevel = 3;
  levels[0].maxLevel = 15;
  levels[0].has_heat = true;
  MapStyle_HeatLevel& heat = levels[0].heat;
  heat.has_radius = heat.has_height = heat.has_weightScale = heat.has_lowSlopeAlpha = true;
  heat.has_topSlopeAlpha = heat.has_alpha = true;
  heat.radius = 150;
  heat.height = -4;
  heat.weightScale = 0.025f;
  heat.lowSlopeAlpha = 0.03f;
  heat.topSlopeAlpha = 1.6f;
  heat.alpha = 0.8f;
  // The stops and the curve are linked by pointer and count, unlike the part colours, which are
  // stored inside the level. Both arrays must stay alive until the container is encoded.
  heat.stops = stops;
  heat.stops_count = 10;
  heat.heightBezier = curve;
  heat.heightBezier_count = 5;
  levels[1].has_minLevel = levels[1].has_maxLevel = true;
  levels[1].minLevel = 16;
  levels[1].maxLevel = 20;
  // The heat part is present but empty, so each value of the second style must come from the
  // defaults.
  levels[1].has_heat = true;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 90001;
  record.has_subId = true;
  record.subId = 1;
  record.levels = levels;
  record.levels_count = 2;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::string bytes(1024, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
  ASSERT_TRUE(pb_encode(&stream, MapStyle_StyleContainer_fields, &container));
  bytes.resize(stream.bytes_written);

  std::vector<SmartPtr<maco::StyleRecord>> out;
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           maco::kStyleKindHeat, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  auto* table = dynamic_cast<maco::StyleFileRecord*>(out[0].Get());
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(maco::MakeStyleRecordId(90001, 1), table->GetId());
  // Levels 15 and 16 are the two sides of the border between the ranges 3 to 15 and 16 to 20.
  auto* first = dynamic_cast<maco::CMapHeatStyle*>(maco::StyleLevelItemAt(table, 15));
  auto* second = dynamic_cast<maco::CMapHeatStyle*>(maco::StyleLevelItemAt(table, 16));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  // The lower end of the range gives the very same item as the upper end.
  EXPECT_EQ(first, maco::StyleLevelItemAt(table, 3));
  EXPECT_EQ(150, first->radius);
  EXPECT_EQ(-4, first->height);
  EXPECT_EQ(0.025f, first->weightScale);
  EXPECT_EQ(0.03f, first->lowSlopeAlpha);
  EXPECT_EQ(1.6f, first->topSlopeAlpha);
  EXPECT_EQ(0.8f, first->alpha);
  ASSERT_EQ(10u, first->stops.size());
  EXPECT_EQ(0.1f * 9.0f, first->stops[9].position);
  EXPECT_EQ(0xFF000009u, first->stops[9].color);
  EXPECT_EQ(1.5f, first->stops[9].intensity);
  // The first four of the five curve values, in the order in which they were given.
  const float readCurve[maco::kHeatHeightCurveCount] = {0.25f, 0.1f, 0.5f, 1.0f};
  for (int i = 0; i < maco::kHeatHeightCurveCount; ++i) EXPECT_EQ(readCurve[i], first->heightCurve[i]) << i;

  EXPECT_EQ(0, second->radius);
  EXPECT_EQ(0, second->height);
  // The defaults are not all zero: the weight scale, the top slope alpha and the alpha start at 1,
  // so a level that leaves them out does not get 0.
  EXPECT_EQ(1.0f, second->weightScale);
  EXPECT_EQ(0.0f, second->lowSlopeAlpha);
  EXPECT_EQ(1.0f, second->topSlopeAlpha);
  EXPECT_EQ(1.0f, second->alpha);
  EXPECT_TRUE(second->stops.empty());
  // Level 21 lies above both ranges, and the answer is null rather than the nearest level.
  EXPECT_EQ(nullptr, maco::StyleLevelItemAt(table, 21));
}

}  // namespace
