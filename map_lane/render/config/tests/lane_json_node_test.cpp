// The lane JSON node: lenient and strict conversions, member and element
// look-ups that end in the null node, writes that create and attach items,
// and setters on the null node.
#include "map_lane/render/config/lane_json_node.h"

#include <gtest/gtest.h>

namespace lane {
namespace {

TEST(LaneJsonNode, Conversions) {
  auto root = LaneJsonNode::Parse(
      R"({"a":"12","hex":"0x1F","n":2.5,"t":true,"big":1e300,"neg":-1e300,"s":"x","list":[3,"x",true,null,5]})");
  ASSERT_TRUE(root->valid());
  struct Case {
    const char* member;
    bool strictFailed;
    int64_t lenient;
  };
  const Case cases[] = {
      {"a", true, 12}, {"hex", true, 31},         {"n", false, 2},           {"t", true, 1},
      {"s", true, 0},  {"big", false, INT64_MAX}, {"neg", false, INT64_MIN}, {"missing", true, 0},
  };
  for (const Case& c : cases) {
    const LaneJsonNode& node = root->Member(c.member);
    EXPECT_EQ(node.AsInt64(true).failed, c.strictFailed) << c.member;
    if (c.strictFailed) EXPECT_EQ(node.AsInt64(true).value, 0) << c.member;
    const bool lenientFails = std::string(c.member) == "missing";
    EXPECT_EQ(node.AsInt64(false).failed, lenientFails) << c.member;
    EXPECT_EQ(node.AsInt64(false).value, c.lenient) << c.member;
  }
  EXPECT_DOUBLE_EQ(root->Member("a").AsDouble(false).value, 12.0);
  EXPECT_TRUE(root->Member("a").AsDouble(true).failed);
  EXPECT_EQ(root->Member("n").AsString(false).value, "2.5");
  EXPECT_TRUE(root->Member("n").AsString(true).failed);
  // Wide numbers fit their text (no fixed-point expansion into a short buffer).
  EXPECT_EQ(root->Member("big").AsString(false).value, "1.0000000000000001e+300");
  EXPECT_EQ(root->Member("t").AsString(false).value, "true");
  EXPECT_TRUE(root->Member("t").AsBool(false).value);

  const LaneJsonNode& list = root->Member("list");
  ASSERT_EQ(list.ElementCount(), 5u);
  std::vector<int64_t> read;
  for (size_t i = 0; i < list.ElementCount(); ++i) {
    const LaneJsonValue<int64_t> v = list.Element(i).AsInt64(false);
    if (!v.failed) read.push_back(v.value);
  }
  EXPECT_EQ(read, (std::vector<int64_t>{3, 0, 1, 5}));
  EXPECT_TRUE(list.Element(9).isNull());
  // Chains through missing members end in the null node.
  EXPECT_TRUE(root->Member("x").Member("y").Element(0).isNull());
  EXPECT_FALSE(LaneJsonNode::Parse("{not json")->valid());
}

TEST(LaneJsonNode, WritesCreateAndAttach) {
  auto root = LaneJsonNode::NewRoot();
  root->MemberForWrite("grade").SetInt32(2);
  root->MemberForWrite("name").SetString("lane");
  LaneJsonNode& lod = root->MemberForWrite("lod");
  lod.Append().SetFloat(0.25f);
  lod.Append().SetDouble(0.125);
  root->MemberForWrite("inner").MemberForWrite("x").SetUInt64(7);
  EXPECT_EQ(root->Print(), R"({"grade":2,"name":"lane","lod":[0.25,0.125],"inner":{"x":7}})");
  // Replacing a value keeps one member of the name.
  root->MemberForWrite("grade").SetString("high");
  EXPECT_EQ(root->Member("grade").AsString(true).value, "high");
  EXPECT_TRUE(root->HasMember("grade"));
  // Appending to a string item fails to the null node.
  EXPECT_TRUE(root->MemberForWrite("name").Append().isNull());
  root->MemberForWrite("inner").Detach();
  EXPECT_FALSE(root->HasMember("inner"));
  EXPECT_EQ(root->Print(), R"({"name":"lane","lod":[0.25,0.125],"grade":"high"})");
}

TEST(LaneJsonNode, NullNodeIgnoresSetters) {
  LaneJsonNode& null = LaneJsonNode::Null();
  null.SetInt64(5);
  null.SetString("x");
  EXPECT_FALSE(null.valid());
  EXPECT_TRUE(null.MemberForWrite("a").isNull());
  EXPECT_TRUE(null.Append().isNull());
  EXPECT_FALSE(null.valid());
  EXPECT_TRUE(null.AsInt64(false).failed);
}

}  // namespace
}  // namespace lane
