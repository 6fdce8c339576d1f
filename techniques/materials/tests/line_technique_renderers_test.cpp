// The line material renderers without GL: every kind's streams and
// technique, its record's defaults as bound by a fresh renderer, and its
// bindings by (block, member) with distinct values, into a one-pass test
// technique whose stage tables have the technique's member types.
#include "techniques/materials/line_technique_renderers.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/tests/render_system_stub.h"
#include "techniques/materials/tests/member_table_technique.h"

namespace vitrel {
namespace {

using namespace testing_support;

std::vector<float> LineRamp(float start) { return RampFloats(start, 16); }

// One row of the table: how to make the renderer, what its kind should report, the member types of
// the test technique's two stages, and the values expected before and after set changes the
// record.
struct LineKindCase {
  const char* name;
  // A function rather than a finished renderer, so each object is made inside the loop and for its
  // own case.
  std::function<SmartPtr<LineTechniqueRenderer>()> make;
  uint64_t technique;
  uint8_t streams;
  std::vector<TableMember> vertex, pixel;
  // Values the renderer should bind before anything is set; a row may list just the members it
  // wants compared.
  std::vector<MemberBinding> defaults;
  // Sets distinct values into the record; the bindings they give.
  std::function<void(LineMaterialParam*)> set;
  std::vector<MemberBinding> bound;
};

// Matrix ramp from 10, width 3, width scale 2, v scale 0.5, v offset 0.25,
// hdr 1.5, colour (0.1, 0.2, 0.3, 0.4).
void SetLineValues(LineMaterialParam* p) {
  // LineRamp gives 16 floats, as many as a 4 x 4 matrix holds, so the copy below stays within the
  // vector.
  const std::vector<float> m = LineRamp(10);
  memcpy(p->mvp_matrix, m.data(), sizeof p->mvp_matrix);
  // Width and scale are expected as one product, 3 x 2 = 6. The values differ from each other, so
  // a swapped component shows up in the comparison.
  p->width_param[0] = 3.0f;
  p->width_param[1] = 2.0f;
  p->width_param[2] = 0.5f;
  p->width_param[3] = 0.25f;
  p->hdr_exponent = 1.5f;
  const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  memcpy(p->color, color, sizeof color);
}

// Wraps construction so that different renderer types fit one table column. The temporary from
// MakeSmart lives to the end of the return expression, so the object is still held while the
// base-type pointer is built from it.
template <class T>
std::function<SmartPtr<LineTechniqueRenderer>()> LineMaker() {
  return [] { return SmartPtr<LineTechniqueRenderer>(MakeSmart<T>().Get()); };
}

class LineTechniqueRenderersTest : public StubRenderSystemTest<> {};

TEST_F(LineTechniqueRenderersTest, KindsBindTheirRecordsToTheirTechniquesMembers) {
  const std::vector<float> kColor = {0.1f, 0.2f, 0.3f, 0.4f};
  const std::vector<float> kBroadWidth = {6.0f, 0.5f, 0.25f, 0.0f};
  // For the double offset and arrow kinds, which take the scaled width alone: the v scale 0.5 and
  // v offset 0.25 must not appear.
  const std::vector<float> kPlainWidth = {6.0f, 0.0f, 0.0f, 0.0f};
  // Fits only the two gradient rows, because the downcast needs a GradientLineMaterialParam
  // record.
  auto gradient = [](LineMaterialParam* p) {
    SetLineValues(p);
    const float g[4] = {5.0f, 7.0f, 0.5f, 2.0f};
    memcpy(static_cast<GradientLineMaterialParam*>(p)->gradient, g, sizeof g);
  };
  const std::vector<LineKindCase> cases = {
      {"broad line",
       LineMaker<BroadLineMaterialRenderer>(),
       renderer_tech::TECH_BROADLINE,
       2,
       {kTableMat4, kTableVec4},
       {kTableVec4, kTableFloat},
       {{0, 0, IdentityFloats()}, {0, 1, {1, 1, 0, 0}}, {1, 0, {0, 0, 0, 0}}, {1, 1, {1}}},
       SetLineValues,
       {{0, 0, LineRamp(10)}, {0, 1, kBroadWidth}, {1, 0, kColor}, {1, 1, {1.5f}}}},
      {"broad line 3D",
       LineMaker<BroadLine3DMaterialRenderer>(),
       renderer_tech::TECH_BROADLINE_3D,
       3,
       {kTableMat4, kTableVec4},
       {kTableVec4, kTableFloat},
       {{0, 1, {1, 1, 0, 0}}, {1, 1, {1}}},
       SetLineValues,
       {{0, 0, LineRamp(10)}, {0, 1, kBroadWidth}, {1, 0, kColor}, {1, 1, {1.5f}}}},
      {"colour",
       LineMaker<BroadLine3DColorMaterialRenderer>(),
       renderer_tech::TECH_BROADLINE_3D_COLOR,
       2,
       {kTableMat4, kTableVec4},
       {kTableVec4},
       {{1, 0, {0, 0, 0, 0}}},
       SetLineValues,
       {{0, 0, LineRamp(10)}, {0, 1, kBroadWidth}, {1, 0, kColor}}},
      {"array colour",
       LineMaker<BroadLine3DArrayColorMaterialRenderer>(),
       renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR,
       3,
       {kTableMat4, kTableVec4},
       {kTableVec4, kTableFloat},
       {{1, 1, {1}}},
       SetLineValues,
       {{0, 1, kBroadWidth}, {1, 0, kColor}, {1, 1, {1.5f}}}},
      {"colour gradient",
       LineMaker<BroadLine3DColorGradientMaterialRenderer>(),
       renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT,
       4,
       {kTableMat4, kTableVec4},
       {kTableVec4, kTableVec4, kTableFloat},
       {{1, 0, {1, 1, 1, 1}}, {1, 1, {0, 1, 0, 0}}, {1, 2, {1}}},
       gradient,
       {{0, 1, kBroadWidth}, {1, 0, kColor}, {1, 1, {5, 7, 0.5f, 2}}, {1, 2, {1.5f}}}},
      {"texture gradient",
       LineMaker<BroadLine3DTextureGradientMaterialRenderer>(),
       renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT,
       4,
       {kTableMat4, kTableVec4},
       {kTableVec4, kTableVec4, kTableFloat},
       {{1, 0, {1, 1, 1, 1}}, {1, 1, {0, 1, 0, 0}}},
       gradient,
       {{1, 1, {5, 7, 0.5f, 2}}, {1, 2, {1.5f}}}},
      {"double offset",
       LineMaker<DoubleOffsetBroadLineMaterialRenderer>(),
       renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE,
       5,
       {kTableMat4, kTableVec4},
       {kTableFloat},
       {{0, 1, {1, 0, 0, 0}}, {1, 0, {1}}},
       SetLineValues,
       {{0, 0, LineRamp(10)}, {0, 1, kPlainWidth}, {1, 0, {1.5f}}}},
      {"arrow band",
       LineMaker<ArrowBordLineMaterialRenderer>(),
       renderer_tech::TECH_ARROW_BORD_LINE,
       5,
       {kTableMat4, kTableVec4, kTableFloat},
       {kTableVec4, kTableFloat},
       {{0, 1, {1, 0, 0, 0}}, {0, 2, {1}}, {1, 0, {0, 1, 0, 0.5f}}, {1, 1, {1}}},
       [](LineMaterialParam* p) {
         SetLineValues(p);
         auto* a = static_cast<ArrowBordLineMaterialParam*>(p);
         a->texture_step = 0.125f;
         a->gradient_start = 4.0f;
         a->gradient_end = 9.0f;
         a->gradient_strength = 0.75f;
         // Clearing bright shows in the sign of the last gradient component: the defaults expect
         // 0.5, this row expects -0.5.
         a->bright = false;
       },
       {{0, 0, LineRamp(10)}, {0, 1, kPlainWidth}, {0, 2, {0.125f}}, {1, 0, {4, 9, 0.75f, -0.5f}}, {1, 1, {1.5f}}}},
      {"bloom arrow band",
       [] { return SmartPtr<LineTechniqueRenderer>(MakeSmart<ArrowBordLineMaterialRenderer>(true).Get()); },
       renderer_tech::TECH_ARROW_BORD_LINE_BLOOM,
       5,
       {kTableMat4, kTableVec4, kTableFloat},
       {kTableVec4, kTableFloat},
       {{1, 0, {0, 1, 0, 0.5f}}},
       SetLineValues,
       {{0, 1, kPlainWidth}}},
  };
  for (const LineKindCase& c : cases) {
    // Names the row in a failure message. A failed ASSERT below ends the whole test, so later rows
    // do not run; a failed EXPECT lets them go on.
    SCOPED_TRACE(c.name);
    SmartPtr<LineTechniqueRenderer> r = c.make();
    ASSERT_TRUE(r->Initialize(&rs_));
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), c.technique);
    EXPECT_EQ(r->GetMaterialKind().stream_count, c.streams);
    // The count is checked twice: as the kind declares it and as the geometry of the render
    // command holds it.
    EXPECT_EQ(r->GetRenderCommand()->GetOrCreateRenderGeometry()->Streams().Count(), c.streams);
    EXPECT_EQ(r->GetHeldObject(), nullptr);
    // Expected of every row, the bloom arrow band included.
    EXPECT_FALSE(r->IsBloomSource());
    {
      // The defaults get a table technique of their own in an inner scope, so values compared
      // later cannot be left over from this bind.
      MemberTableTechnique t(c.vertex, c.pixel);
      RenderDrawParameter p = t.Parameter();
      ASSERT_TRUE(r->BindParameters(&p));
      for (const MemberBinding& b : c.defaults) {
        // Exact comparison works because the expected floats are the ones set, or products a float
        // holds exactly, such as 6.
        EXPECT_EQ(t.Floats(b.block, b.member), b.values) << "default " << b.block << "." << b.member;
      }
    }
    // Must follow the default checks, as it overwrites the record. The same renderer is then bound
    // again, which shows that a change made after the first bind still reaches the technique.
    c.set(r->GetLineParam());
    MemberTableTechnique t(c.vertex, c.pixel);
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    for (const MemberBinding& b : c.bound) {
      EXPECT_EQ(t.Floats(b.block, b.member), b.values) << "bound " << b.block << "." << b.member;
    }
  }
}

}  // namespace
}  // namespace vitrel
