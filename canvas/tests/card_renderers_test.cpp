// The card content renderers and the overlay mesh effect factories without
// a GPU: initialisation once, the bindings by (block, member) with the
// render states' defaults, and the factories' tables and registration.
#include "canvas/card_renderers.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <vector>

#include "canvas/overlay_mesh_effect_factories.h"
#include "canvas/overlay_mesh_geometry.h"
#include "canvas/overlay_mesh_renderers.h"
#include "render/framework/scenes/component_table.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/materials/tests/member_table_technique.h"

namespace canvas_2d {
namespace {

using vitrel::testing_support::kTableFloat;
using vitrel::testing_support::kTableMat4;
using vitrel::testing_support::kTableVec2;
using vitrel::testing_support::kTableVec4;
using vitrel::testing_support::MemberTableTechnique;
// The discard flag is checked as an integer member, so its table entry needs a type of its own
// beside the float entries.
constexpr vitrel::testing_support::TableMember kTableInt = {vitrel::kShaderParamInt, 1};

// Counts the render commands handed out.
class CardCountingSystem : public vitrel::testing_support::BareRenderSystem {
 public:
  // The count goes up before the base class is asked, so a call counts whatever the base class
  // returns.
  vitrel::RenderCommand* CreateRenderObject() override {
    ++commands;
    return BareRenderSystem::CreateRenderObject();
  }
  // Never reset here, so a caller has to compare the count before and after the step it measures.
  int commands = 0;
};

class CardRenderersTest : public vitrel::testing_support::StubRenderSystemTest<CardCountingSystem> {};

// An ASSERT that fails in here returns from this helper alone. The calling test goes on with the
// next renderer, which is why one test can run it for three types.
template <class R>
void ExpectInitialisedOnce(CardCountingSystem* rs, uint32_t streams, uint64_t technique) {
  vitrel::SmartPtr<R> r = vitrel::MakeSmart<R>();
  // The three calls in the test share one render system, so the count need not start at zero. The
  // check is for one command more than here.
  const int before = rs->commands;
  ASSERT_TRUE(r->Initialize(rs));
  EXPECT_EQ(before + 1, rs->commands);
  EXPECT_EQ(streams, r->GetRenderCommand()->GetRenderGeometry()->Streams().Count());
  EXPECT_EQ(technique, r->GetStateDescr().GetTechniqueId());
  // The whole mask is compared, not one bit of it: a renderer that also marked some other state
  // during Initialize would fail.
  EXPECT_EQ(vitrel::RenderStateDescr::kDirtyTechnique, r->GetStateDescr().GetDirty());
  // A second call makes no render data and marks nothing again.
  vitrel::RenderCommand* command = r->GetRenderCommand();
  ASSERT_TRUE(r->Initialize(rs));
  EXPECT_EQ(before + 1, rs->commands);
  // The pointer is compared as well as the count, since the renderer must go on using the command
  // it got first.
  EXPECT_EQ(command, r->GetRenderCommand());
  // Nothing in this helper clears the mask between the two calls, so it must still hold the
  // technique bit alone.
  EXPECT_EQ(vitrel::RenderStateDescr::kDirtyTechnique, r->GetStateDescr().GetDirty());
}

TEST_F(CardRenderersTest, EachRendererInitialisesOnceWithItsStreamsAndTechnique) {
  ExpectInitialisedOnce<CardShapeRenderer>(&rs_, 2, vitrel::card_label_tech::TECH_CARD_SHAPE);
  ExpectInitialisedOnce<CardImageRenderer>(&rs_, 2, vitrel::card_label_tech::TECH_CARD_IMAGE);
  ExpectInitialisedOnce<CardImageBatchRenderer>(&rs_, 5, vitrel::card_label_tech::TECH_CARD_IMAGE_BATCH);
}

TEST_F(CardRenderersTest, ANewShapeStateBindsParamOneZeroAndAaOneHalf) {
  // The first list describes block 0 and the second block 1, and a member's place in its list is
  // the index that Floats(block, member) takes. The matrix is member 0 of block 0, so the
  // rectangle is read at (0, 1).
  MemberTableTechnique t({kTableMat4, kTableVec4, kTableVec4, kTableVec4, kTableFloat}, {kTableVec2, kTableVec2});
  vitrel::SmartPtr<CardShapeRenderer> r = vitrel::MakeSmart<CardShapeRenderer>();
  CardShapeRenderState* state = r->GetShapeState();
  // One component of each vector is set and the others are left alone. The zeros expected around
  // it, as in {0, 0, 40, 0}, therefore check the state's defaults too.
  state->rect[2] = 40.0f;
  state->color_from[3] = 0.5f;
  state->color_to[0] = 0.25f;
  state->color_mode = 3;
  vitrel::RenderDrawParameter p = t.Parameter();
  ASSERT_TRUE(r->BindParameters(&p));
  // Nothing above assigns these two block 1 members, so the pairs read back are what a new state
  // holds.
  EXPECT_EQ((std::vector<float>{1.0f, 0.0f}), t.Floats(1, 0));
  EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), t.Floats(1, 1));
  EXPECT_EQ((std::vector<float>{0, 0, 40, 0}), t.Floats(0, 1));
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0.5f}), t.Floats(0, 2));
  EXPECT_EQ((std::vector<float>{0.25f, 0, 0, 0}), t.Floats(0, 3));
  // The mode is assigned as the integer 3 but its table member is a float, so it has to arrive as
  // the value 3.0.
  EXPECT_EQ((std::vector<float>{3.0f}), t.Floats(0, 4));
}

TEST_F(CardRenderersTest, TheImageRendererBindsItsColourBlendAndDiscardAsAnInteger) {
  struct Case {
    uint8_t discard;
    int32_t bound;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    // Block 1 holds, in order, the colour, the blend mode, the blend alpha, the discard flag and
    // the discard alpha. The indexes 1 to 4 read below depend on this order.
    MemberTableTechnique t({kTableMat4}, {kTableVec4, kTableFloat, kTableFloat, kTableInt, kTableFloat});
    vitrel::SmartPtr<CardImageRenderer> r = vitrel::MakeSmart<CardImageRenderer>();
    CardImageRenderState* state = r->GetImageState();
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(state->color, state->color + 4));
    state->discard_enabled = c.discard;
    state->discard_alpha = 0.25f;
    state->blend_mode = 1.0f;
    state->blend_alpha = 0.75f;
    vitrel::RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    int32_t bound = -1;
    // The raw bytes are copied because the flag must be stored as an integer. Had it been written
    // as the float 1.0, its bits would read back as 1065353216 and not 1.
    memcpy(&bound, t.Table(1)->GetMemberData(3), sizeof bound);
    EXPECT_EQ(c.bound, bound);
    EXPECT_EQ((std::vector<float>{1.0f}), t.Floats(1, 1));
    EXPECT_EQ((std::vector<float>{0.75f}), t.Floats(1, 2));
    EXPECT_EQ((std::vector<float>{0.25f}), t.Floats(1, 4));
  }
  // The batch renderer binds nothing and draws.
  MemberTableTechnique t({kTableMat4}, {});
  vitrel::SmartPtr<CardImageBatchRenderer> batch = vitrel::MakeSmart<CardImageBatchRenderer>();
  // The matrix is saved before binding, so that the comparison after it shows whether the batch
  // renderer touched the block.
  const std::vector<float> before = t.Floats(0, 0);
  vitrel::RenderDrawParameter p = t.Parameter();
  EXPECT_TRUE(batch->BindParameters(&p));
  EXPECT_EQ(before, t.Floats(0, 0));
}

TEST(OverlayMeshEffectFactoriesTest, KindsMapToTheirStrategies) {
  // Per mesh kind 1 to 8: renderer strategy, style record, geometry strategy.
  using Check = bool (*)(vitrel::RefCounted*);
  auto none = [](vitrel::RefCounted* p) { return p == nullptr; };
  auto fill = [](vitrel::RefCounted* p) { return dynamic_cast<FillMeshRenderer*>(p) != nullptr; };
  auto textured = [](vitrel::RefCounted* p) { return dynamic_cast<TexturedFillMeshRenderer*>(p) != nullptr; };
  auto null = [](vitrel::RefCounted* p) { return dynamic_cast<NullMeshRenderer*>(p) != nullptr; };
  auto quad = [](vitrel::RefCounted* p) { return dynamic_cast<ImageQuadRenderer*>(p) != nullptr; };
  auto indexed = [](vitrel::RefCounted* p) { return dynamic_cast<IndexedImageQuadRenderer*>(p) != nullptr; };
  auto style = [](vitrel::RefCounted* p) { return dynamic_cast<MeshStyle*>(p) != nullptr; };
  auto path = [](vitrel::RefCounted* p) {
    // The second cast turns away a textured geometry that would also pass as a plain path fill, so
    // kinds 3 and 6 must give the untextured class.
    return dynamic_cast<PathFillGeometry*>(p) != nullptr && dynamic_cast<TexturedPathFillGeometry*>(p) == nullptr;
  };
  auto texpath = [](vitrel::RefCounted* p) { return dynamic_cast<TexturedPathFillGeometry*>(p) != nullptr; };
  auto ribbon = [](vitrel::RefCounted* p) { return dynamic_cast<RibbonGeometry*>(p) != nullptr; };
  auto gquad = [](vitrel::RefCounted* p) { return dynamic_cast<ImageQuadGeometry*>(p) != nullptr; };
  auto gindexed = [](vitrel::RefCounted* p) { return dynamic_cast<IndexedImageQuadGeometry*>(p) != nullptr; };
  // The row is the factory number and the column is the kind minus one. Kind 6, for example, gets
  // the null renderer but still has a style and a path geometry, while kinds 7 and 8 have no
  // style.
  const Check expected[kOverlayMeshFactoryCount][8] = {
      {none, none, fill, textured, fill, null, quad, indexed},
      {none, none, style, style, style, style, none, none},
      {none, none, path, texpath, ribbon, path, gquad, gindexed},
  };
  for (int32_t factory = 0; factory < kOverlayMeshFactoryCount; ++factory) {
    for (int32_t code = 1; code <= 8; ++code) {
      vitrel::SmartPtr<vitrel::RefCounted> made = DispatchOverlayMeshCreate(factory, code);
      EXPECT_TRUE(expected[factory][code - 1](made.Get())) << factory << " " << code;
    }
    // Codes 0 and 9 lie just outside the two ends of the range, where an index of code minus one
    // would leave the table.
    for (int32_t code : {0, 9, -1, 1000}) EXPECT_FALSE(DispatchOverlayMeshCreate(factory, code)) << code;
  }
  // Kind 3 gives an object in all three factories, so a null result here can come only from the
  // factory number being one too high.
  EXPECT_FALSE(DispatchOverlayMeshCreate(kOverlayMeshFactoryCount, 3));
}

TEST(OverlayMeshEffectFactoriesTest, EachViewRegistersTheThreeCreatorsUnderProcessUniqueIds) {
  std::set<int32_t> ids;
  // The set drops duplicates, so a size of three shows that no two factories share an id.
  for (int32_t factory = 0; factory < kOverlayMeshFactoryCount; ++factory) ids.insert(OverlayMeshEffectId(factory));
  EXPECT_EQ(3u, ids.size());
  EXPECT_EQ(0u, ids.count(0));
  for (int view = 0; view < 2; ++view) {
    // The ids are the same on both passes but the table is new, so the second view has to accept
    // all three creators again.
    vitrel::SmartPtr<vitrel::ComponentTable> table = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    EXPECT_EQ(nullptr, LookupOverlayMeshCreator(table.Get(), kOverlayMeshRenderers));
    ASSERT_TRUE(RegisterOverlayMeshEffectCreators(table.Get()));
    EXPECT_EQ(3u, table->Count());
    // A second registration into the same view keeps the first creators.
    EXPECT_FALSE(RegisterOverlayMeshEffectCreators(table.Get()));
    EXPECT_EQ(3u, table->Count());
    for (int32_t factory = 0; factory < kOverlayMeshFactoryCount; ++factory) {
      OverlayMeshEffectCreator* creator = LookupOverlayMeshCreator(table.Get(), factory);
      ASSERT_NE(nullptr, creator);
      EXPECT_EQ(factory, creator->factory);
      // Kind 1 is empty in all three rows of the table above and kind 3 is filled in all three, so
      // this pair of checks suits whichever factory the creator stands for.
      EXPECT_FALSE(creator->Create(1));
      EXPECT_TRUE(creator->Create(3));
    }
  }
}

}  // namespace
}  // namespace canvas_2d
