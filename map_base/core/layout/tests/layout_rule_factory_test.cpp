/*
 * Checks how layout rules are created, how one of them tags items, and how line group codes are
 * translated. Starting a controler makes a factory available through the component table; Create
 * then picks a rule class from an entry and a type, and rules of another library come from a
 * creator registered on the factory class itself. The tag rule is run over a queue set with a near
 * and a far item, using distances from a registered level-of-detail controler. The mode functions
 * take plain numbers and need no framework.
 */
#include "map_base/core/layout/layout_rule_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/line_group_modes.h"
#include "map_base/core/layout/lod_distance_controler.h"
#include "map_base/core/layout/tests/layout_test_support.h"
#include "render/math/camera.h"
#include "render/scene/renderer.h"

namespace {

// A rule class of another library, registered with the factory.
class PolygonRule : public maco::LayoutRule {
 public:
  // Both overrides do nothing, because the tests look only at the dynamic type of this rule and
  // never lay anything out with it.
  void BuildRenderItems(maco::MapLayoutParameter*) override {}
  bool UpdateStyleData(maco::MapStyleParameter&) override { return false; }
};

// The first cast that succeeds decides the name, so a class has to be tested before any class it
// derives from; otherwise the base name would hide the derived one. A null pointer, which is what
// Create gives for an unsupported pair, becomes "none".
std::string KindOf(const vitrel::SmartPtr<maco::LayoutRule>& rule) {
  maco::LayoutRule* r = rule.Get();
  if (r == nullptr) return "none";
  if (dynamic_cast<maco::DualStyleLineLayoutRule*>(r) != nullptr) return "dual";
  if (dynamic_cast<maco::LodFilterLineLayoutRule*>(r) != nullptr) return "lodfilter";
  if (dynamic_cast<maco::LineLayoutRule*>(r) != nullptr) return "line";
  if (dynamic_cast<maco::LodTagLayoutRule*>(r) != nullptr) return "lodtag";
  if (dynamic_cast<PolygonRule*>(r) != nullptr) return "polygon";
  return "other";
}

class LayoutRuleFactoryTest : public layout_test::ViewFixture {
 protected:
  // The creator is registered on the class and not on one factory object, so it would outlive the
  // test. Passing nullptr removes it before the framework goes down.
  void TearDown() override {
    maco::LayoutRuleFactory::SetExternalCreator(maco::ExternalRule::kPolygon, nullptr);
    ViewFixture::TearDown();
  }
};

TEST_F(LayoutRuleFactoryTest, EachEntryMakesTheRuleOfItsTypes) {
  auto controler = vitrel::MakeSmart<maco::LayoutRuleFactoryControler>(&framework_, components_.Get());
  ASSERT_TRUE(controler->Start());
  auto factory = maco::LayoutRuleFactory::Find(components_.Get());
  ASSERT_TRUE(factory);
  maco::LayoutRuleFactory::SetExternalCreator(maco::ExternalRule::kPolygon, [] {
    // The explicit conversion gives the lambda the base pointer as its return type instead of a
    // pointer to PolygonRule.
    return vitrel::SmartPtr<maco::LayoutRule>(vitrel::MakeSmart<PolygonRule>());
  });

  // The same type number means different things under different entries: type 1 gives a line rule
  // in entry 0, the registered creator's rule in entry 1 and a dual style rule in entry 2.
  // Unsupported pairs, including entries 7 and -1, must yield a null rule.
  struct Case {
    int32_t entry;
    int32_t type;
    const char* kind;
  } cases[] = {
      {0, 1, "line"},    {0, 3, "lodfilter"}, {0, 0, "none"},    {0, 2, "none"}, {1, 0, "line"},   {1, 4, "line"},
      {1, 6, "line"},    {1, 1, "polygon"},   {1, 3, "polygon"}, {1, 2, "none"}, {1, 5, "none"},   {2, 1, "dual"},
      {2, 2, "polygon"}, {2, 0, "none"},      {3, 1, "none"},    {3, 4, "none"}, {4, 0, "lodtag"}, {4, 1, "none"},
      {5, 0, "none"},    {5, 1, "none"},      {6, 0, "none"},    {6, 3, "none"}, {7, 0, "none"},   {-1, 1, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind, KindOf(factory->Create(c.entry, c.type, 5, 6))) << c.entry << "/" << c.type;
  }
  // Every rule is a new one.
  EXPECT_NE(factory->Create(0, 1).Get(), factory->Create(0, 1).Get());
}

TEST_F(LayoutRuleFactoryTest, PipelineLevelChangesRefillTheEntriesAndTheControlerEmptiesThemAtItsEnd) {
  auto controler = vitrel::MakeSmart<maco::LayoutRuleFactoryControler>(&framework_, components_.Get());
  ASSERT_TRUE(controler->Start());
  auto factory = maco::LayoutRuleFactory::Find(components_.Get());
  factory->ClearEntries();
  EXPECT_EQ("none", KindOf(factory->Create(0, 1)));
  // With the controler alive, a change of integer state 25 is enough to refill the emptied
  // entries; the test makes no other call between the two Create checks.
  states()->SetInt(25, 16);
  EXPECT_EQ("line", KindOf(factory->Create(0, 1)));
  for (int32_t entry = 0; entry < maco::kLayoutRuleEntryCount; ++entry) EXPECT_TRUE(factory->HasEntry(entry));

  // A second factory in the same table is refused.
  auto second = vitrel::MakeSmart<maco::LayoutRuleFactoryControler>(&framework_, components_.Get());
  EXPECT_FALSE(second->Start());
  second.Reset();
  controler.Reset();
  for (int32_t entry = 0; entry < maco::kLayoutRuleEntryCount; ++entry) EXPECT_FALSE(factory->HasEntry(entry));
  // With the controler gone, the same kind of state change that refilled the entries above must
  // leave them empty.
  states()->SetInt(25, 1);
  EXPECT_FALSE(factory->HasEntry(0));
}

// TagFlags clears the bits of 0xFC and puts the level's tag there. For flags 0x12345603 and level
// 1, 0x12345600 and the low 0x03 stay and 0x28 is added, which gives 0x1234562B.
TEST(LodTagLayoutRuleTest, TheTagReplacesBitsTwoToSevenAndKeepsTheRest) {
  struct Case {
    uint32_t flags;
    int32_t level;
    uint32_t expected;
  } cases[] = {
      {0x00000000u, 0, 0x24u},       {0x00000000u, 1, 0x28u}, {0x00000000u, 2, 0x30u},
      {0xFFFFFFFFu, 2, 0xFFFFFF33u}, {0x000000C0u, 2, 0x30u}, {0x12345603u, 1, 0x1234562Bu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, maco::LodTagLayoutRule::TagFlags(c.flags, c.level)) << std::hex << c.flags << "/" << c.level;
    EXPECT_EQ(c.expected & 0xFCu, maco::kLodTag[c.level] | maco::kLodTagMark);
  }
}

TEST_F(LayoutRuleFactoryTest, TheTagRuleTagsEveryItemByItsDistanceLevel) {
  // A tilted camera and a controller whose tag set is active.
  vitrel::Camera camera;
  camera.LookAt(vitrel::Vector3f(0.0f, -400.0f, 300.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                vitrel::Vector3f(0.0f, 0.0f, 1.0f));
  camera.SetPerspective(0.9f, 800.0f / 600.0f, 1.0f, 100000.0f);
  vitrel::CameraViewport viewport;
  viewport.width = 800;
  viewport.height = 600;
  camera.SetViewport(viewport);
  camera.UpdateMatrices();
  auto lod = vitrel::MakeSmart<maco::LodDistanceControler>(&framework_);
  maco::LodDistanceEntry entry;
  entry.enabled = 1;
  entry.set_index = 0;
  entry.near_fraction = 0.3f;
  entry.far_fraction = 0.15f;
  entry.min_elevation_degrees = 40.0f;
  entry.min_zoom = 16.0f;
  entry.max_zoom = 19.0f;
  lod->Configure({entry});
  lod->UpdateDistances(&camera, {50.0f, 17.0f, 0.0f});
  // The rule below receives only the framework through its layout parameter, so the distances have
  // to be reachable as a service before it runs.
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kLodDistanceControlerService, lod.Get()));

  vitrel::RefQueueSet set;
  const double far = lod->GetResult(0).far_distance;
  auto near_item = vitrel::MakeSmart<vitrel::Renderer>();
  near_item->SetBoundingBox(vitrel::AABBox3d(vitrel::Vector3d(-1, 0, -1), vitrel::Vector3d(1, 2, 1)));
  near_item->SetFlagWord(0xFF);
  auto far_item = vitrel::MakeSmart<vitrel::Renderer>();
  // The box starts at three times the far distance along y, while the camera stands at y = -400,
  // so this item lies well past the limit.
  far_item->SetBoundingBox(
      vitrel::AABBox3d(vitrel::Vector3d(-1, far * 3.0, -1), vitrel::Vector3d(1, far * 3.0 + 2.0, 1)));
  far_item->SetFlagWord(0x100);
  set.Push(near_item.Get());
  set.Push(far_item.Get());

  maco::LodTagLayoutRule rule;
  vitrel::RendererQueue drawn;
  maco::MapLayoutParameter layout(&framework_);
  layout.SetQueues(&drawn, &drawn);
  rule.FilterRenderItems(&layout, &set);
  // Unlike a filter, the tag rule drops nothing: both items reach the drawn queue. The near one
  // goes from 0xFF to 0x03 | 0x24 = 0x27 (level 0), the far one from 0x100 to 0x100 | 0x30 = 0x130
  // (level 2).
  ASSERT_EQ(2u, drawn.Size());
  EXPECT_EQ(0x27u, near_item->GetFlagWord());
  EXPECT_EQ(0x130u, far_item->GetFlagWord());
  EXPECT_EQ(0x30u, far_item->GetFlagWord() & 0xFCu);
}

TEST(LineGroupModesTest, TheBatchCodesMapOntoTheLayoutModes) {
  struct Case {
    int32_t code;
    int32_t mode;
  } cases[] = {{0, 0}, {1, 4}, {2, 1}, {4, 2}};
  // Each pair is checked in both directions, so the two functions must stay inverse on these four
  // codes. Code 3 has no pair and falls back to mode 0.
  for (const Case& c : cases) {
    EXPECT_EQ(c.mode, maco::LineGroupModeOfBatchCode(c.code));
    EXPECT_EQ(c.code, maco::BatchCodeOfLineGroupMode(c.mode));
  }
  EXPECT_EQ(0, maco::LineGroupModeOfBatchCode(3));
  // A 3D batch: z-level first, then code 10, then code 7.
  EXPECT_EQ(4, maco::LineGroupModeOf3DBatch(true, 10, 7));
  EXPECT_EQ(1, maco::LineGroupModeOf3DBatch(false, 7, 10));
  EXPECT_EQ(2, maco::LineGroupModeOf3DBatch(false, 3, 7));
  EXPECT_EQ(0, maco::LineGroupModeOf3DBatch(false, 3, 5));
  // A plain batch: code 7, replaced by a stretch or else by code 10; the
  // group keeps its mode otherwise.
  EXPECT_EQ(2, maco::LineGroupModeOfPlainBatch(0, false, 7, 3));
  // The same codes 7 and 10 give 4 with the flag and 1 without it, so the flag outranks code 10.
  EXPECT_EQ(4, maco::LineGroupModeOfPlainBatch(0, true, 7, 10));
  EXPECT_EQ(1, maco::LineGroupModeOfPlainBatch(0, false, 7, 10));
  EXPECT_EQ(1, maco::LineGroupModeOfPlainBatch(1, false, 3, 5));
}

}  // namespace
