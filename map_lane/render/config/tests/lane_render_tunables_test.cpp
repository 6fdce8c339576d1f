// The lane render tunables: defaults, copies, the JSON read with its
// lenient list elements, merge by presence, the write of every key and the
// event form.
#include "map_lane/render/config/lane_render_tunables.h"

#include <gtest/gtest.h>
#include <string.h>

namespace lane {
namespace {

TEST(LaneRenderTunables, DefaultsAndCopies) {
  LaneRenderTunables t;
  // Defaults do not count as present, so merging a fresh object into another changes nothing.
  for (uint32_t k = 0; k < kTunableKeyCount; ++k) EXPECT_FALSE(t.present(k)) << k;
  EXPECT_FLOAT_EQ(t.value(kTunableDotLineTexLength), 30.0f);
  EXPECT_FLOAT_EQ(t.value(kTunableDotLineSpaceRatio), 0.45f);
  EXPECT_FLOAT_EQ(t.value(kTunableModelDisappearLength), 2600.0f);
  EXPECT_FLOAT_EQ(t.flowTextureSpacing(), 1.5f);
  EXPECT_FLOAT_EQ(t.hdZebraTextureSpacing(), 0.3f);
  EXPECT_FLOAT_EQ(t.udZebraTextureSpacing(), 0.8f);
  EXPECT_TRUE(t.carUrl().empty());  // a setting; none by default
  EXPECT_TRUE(t.bannedModelTypes().empty());

  // This form calls the copy constructor, not operator=.
  LaneRenderTunables copy = t;
  auto doc = LaneJsonNode::Parse(R"({"INROAD_ARROW_LENGTH":15})");
  ASSERT_TRUE(copy.readFrom(*doc));
  EXPECT_FLOAT_EQ(copy.value(kTunableInroadArrowLength), 15.0f);
  // The original still has its default of 12, which shows that the copy shares no storage with it.
  EXPECT_FLOAT_EQ(t.value(kTunableInroadArrowLength), 12.0f);
  for (uint32_t k = 0; k < kTunableKeyCount; ++k) EXPECT_EQ(copy.present(k), k == kTunableInroadArrowLength) << k;
  EXPECT_FLOAT_EQ(copy.value(kTunableInroadMaxArrowRatio), 0.8f);
  EXPECT_TRUE(copy.bannedModelGuids().empty());
}

TEST(LaneRenderTunables, ReadsListsLeniently) {
  struct Case {
    const char* json;
    bool ok;
    std::vector<uint32_t> types;
  };
  // The strings show that the number base follows the prefix: "0x1F" is 31 and "010" is octal 8,
  // while the empty object gives no number and is skipped.
  const Case cases[] = {
      {R"({"BANNED_MODEL_TYPE":[3,"x",true,null,5]})", true, {3, 0, 1, 5}},
      {R"({"BANNED_MODEL_TYPE":["0x1F","010",{}]})", true, {31, 8}},
      {R"({"BANNED_MODEL_TYPE":7})", false, {}},
      {R"({})", true, {9}},  // no member: the list keeps what it held
  };
  for (const Case& c : cases) {
    LaneRenderTunables t;
    // Puts 9 into the list first, so that a cleared list can be told from an untouched one. Only
    // the document without the member may leave the 9 in place.
    t.OnKey("BANNED_MODEL_TYPE", strlen("BANNED_MODEL_TYPE"));
    t.OnUnsigned(9);
    auto doc = LaneJsonNode::Parse(c.json);
    EXPECT_EQ(t.readFrom(*doc), c.ok) << c.json;
    EXPECT_EQ(t.bannedModelTypes(), c.types) << c.json;
  }
  LaneRenderTunables t;
  auto doc = LaneJsonNode::Parse(R"({"VLM_CAR_URL":2.5,"MODEL_SHOW_LENGTH":"1500","HD_FLOW_TEXTURE_SPACING":true,
                                      "BANNED_MODEL_GUID":[18446744073709551615, 4]})");
  // A mix of mismatched types still reads as success, because only a missing item or a list member
  // that is no array makes readFrom return false.
  ASSERT_TRUE(t.readFrom(*doc));
  EXPECT_EQ(t.carUrl(), "2.5");
  EXPECT_FLOAT_EQ(t.value(kTunableModelShowLength), 1500.0f);
  EXPECT_FLOAT_EQ(t.flowTextureSpacing(), 1.5f);  // a bool gives no float
  EXPECT_EQ(t.bannedModelGuids().size(), 2u);
  EXPECT_FALSE(t.readFrom(LaneJsonNode::Null()));
}

TEST(LaneRenderTunables, MergeWriteAndEvents) {
  LaneRenderTunables source;
  auto doc = LaneJsonNode::Parse(R"({"MODEL_SHOW_LENGTH":100})");
  ASSERT_TRUE(source.readFrom(*doc));
  LaneRenderTunables target;
  // The event form marks the key as present just as a JSON read does.
  target.OnKey("INROAD_ARROW_LENGTH", strlen("INROAD_ARROW_LENGTH"));
  target.OnReal(9.0);
  target.mergeFrom(source);
  EXPECT_FLOAT_EQ(target.value(kTunableModelShowLength), 100.0f);
  EXPECT_FLOAT_EQ(target.value(kTunableInroadArrowLength), 9.0f);
  // The source holds 2600 here too, but only as a default without a presence mark, so the merge
  // does not touch this key.
  EXPECT_FLOAT_EQ(target.value(kTunableModelDisappearLength), 2600.0f);
  // Merging an object into itself must return early and leave the values for the round trip below
  // unchanged.
  target.mergeFrom(target);

  // Written and read back whole.
  auto out = LaneJsonNode::NewRoot();
  ASSERT_TRUE(target.writeTo(*out));
  const std::string text = out->Print();
  // An empty list must still appear as an array: any other kind of item would make the read below
  // return false.
  EXPECT_NE(text.find(R"("BANNED_MODEL_TYPE":[])"), std::string::npos) << text;
  LaneRenderTunables back;
  // The parsed root lives until the end of this statement, which is long enough because readFrom
  // copies values into the object's own fields.
  ASSERT_TRUE(back.readFrom(*LaneJsonNode::Parse(text)));
  for (uint32_t k = 0; k < kTunableFloatCount; ++k) {
    EXPECT_FLOAT_EQ(back.value(static_cast<LaneTunableKey>(k)), target.value(static_cast<LaneTunableKey>(k))) << k;
  }
  EXPECT_TRUE(back.bannedModelTypes().empty());

  // Events: a real number for the string key changes nothing; list values
  // go to the current list only while the list is open.
  LaneRenderTunables events;
  events.OnKey("VLM_CAR_URL", strlen("VLM_CAR_URL"));
  // The selected key has index 20, and OnReal stores only for indexes below 20.
  events.OnReal(3.0);
  EXPECT_TRUE(events.carUrl().empty());
  events.OnString("car.glb");
  EXPECT_EQ(events.carUrl(), "car.glb");
  events.OnUnsigned(4);  // no list open
  events.OnKey("BANNED_MODEL_GUID", strlen("BANNED_MODEL_GUID"));
  // A value above 32 bits shows that guids are kept at full width.
  events.OnUnsigned(1ull << 40);
  events.OnListEnd();
  // The guid key is still selected, but OnListEnd has closed the list, so the 5 is dropped.
  events.OnUnsigned(5);
  EXPECT_EQ(events.bannedModelGuids(), std::vector<uint64_t>{1ull << 40});
  EXPECT_TRUE(events.bannedModelTypes().empty());
  // The name has nine characters and matches no table entry, so the selection stays on the guid
  // key, index 22, and the real number that follows has no float slot to go to.
  events.OnKey("NOT_A_KEY", 9);
  events.OnReal(1.0);
  EXPECT_EQ(events.carUrl(), "car.glb");
}

}  // namespace
}  // namespace lane
