// The route line material renderers without GL: each kind's streams and
// technique, and its bindings by (block, member) with distinct values, into
// a one-pass test technique whose stage tables have the technique's member
// types; the status table is cut at the technique's 42 entries.
#include "techniques/materials/route_line_technique_renderers.h"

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

// One vec4 array member at the technique's full length. A row may set fewer colours than that,
// because the check reads back just the floats the row lists.
constexpr TableMember kRouteStatusTable = {kShaderParamVec4, kRouteStatusColorCapacity};

// One row for each renderer kind. The vertex and pixel lists give the member types of the test
// technique in member order, so position 1 in the vertex list is what a binding calls (0, 1). The
// make and set functions of a row must name the same class, since set downcasts with an unchecked
// static_cast.
struct RouteKindCase {
  const char* name;
  std::function<SmartPtr<MaterialRendererBase>()> make;
  uint64_t technique;
  uint8_t streams;
  std::vector<TableMember> vertex, pixel;
  // Sets distinct values into the renderer's record.
  std::function<void(MaterialRendererBase*)> set;
  // Block 0 is the vertex stage and block 1 the pixel stage. A member left out of this list is not
  // checked for that kind.
  std::vector<MemberBinding> bound;
};

// Matrix ramp from 10; width (3, 2, 0.5, 0.25); colour and passed colour
// ramps; hdr 1.5.
void SetDistanceValues(maco::DistanceLineMaterialParam* p) {
  // The copy takes its size from the record's matrix, so the ramp has to hold at least that many
  // floats.
  const std::vector<float> m = RampFloats(10, 16);
  memcpy(p->mvp_matrix, m.data(), sizeof p->mvp_matrix);
  // The width 3 is bound multiplied by the factor 4, which gives the 12 expected in vertex member
  // 1. The 2 beside it is not expected in that member: a renderer that scaled by it instead would
  // bind 6 and fail.
  const float width[4] = {3.0f, 2.0f, 0.5f, 0.25f};
  memcpy(p->width_param, width, sizeof width);
  p->factor = 4.0f;
  p->texture_param[0] = 2.0f;
  p->texture_param[1] = 7.0f;
  p->move_speed = 0.75f;
  p->border_flag = 1;
  p->hdr_exponent = 1.5f;
  for (int i = 0; i < 4; ++i) {
    // The bound floats are compared exactly, so these products must round to the same values as
    // the literals in kColor and kPassed. New factors need that checked as well.
    p->color[i] = 0.1f * static_cast<float>(i + 1);
    p->passed_color[i] = 0.05f * static_cast<float>(i + 1);
  }
}

// The fixture adds nothing of its own. It gives the tests the stub render system rs_ that
// Initialize needs.
class RouteLineTechniqueRenderersTest : public StubRenderSystemTest<> {};

// Each row builds a renderer, initialises it, fills its record, binds it into a table technique
// and compares the listed members with what arrived. A new kind needs just a new row, as long as
// its type lists follow the technique's member order.
TEST_F(RouteLineTechniqueRenderersTest, KindsBindTheirRecordsToTheirTechniquesMembers) {
  const std::vector<float> kColor = {0.1f, 0.2f, 0.3f, 0.4f};
  const std::vector<float> kPassed = {0.05f, 0.1f, 0.15f, 0.2f};
  // Eight floats make two colours of four. The status row captures this vector by copy and passes
  // the count in colours, not floats.
  const std::vector<float> kStatus = RampFloats(100, 8);
  const std::vector<RouteKindCase> cases = {
      {"distance",
       [] { return SmartPtr<MaterialRendererBase>(MakeSmart<BroadLine3DDistanceMaterialRenderer>().Get()); },
       renderer_tech::TECH_BROADLINE_3D_DISTANCE,
       4,
       {kTableMat4, kTableVec4, kTableVec2},
       {kTableVec4, kTableVec4, kTableFloat},
       [](MaterialRendererBase* r) {
         // Both distance kinds share this helper but pack the record differently. Here
         // texture_param goes out whole as (2, 7) in vertex member 2, while the array colour kind
         // puts its 7 into the last component of the width vector.
         SetDistanceValues(static_cast<BroadLine3DDistanceMaterialRenderer*>(r)->GetDistanceParam());
       },
       {{0, 0, RampFloats(10, 16)},
        {0, 1, {12.0f, 0.5f, 0.25f, 0.0f}},
        {0, 2, {2.0f, 7.0f}},
        {1, 0, kColor},
        {1, 1, kPassed},
        {1, 2, {1.5f}}}},
      {"distance array colour",
       [] { return SmartPtr<MaterialRendererBase>(MakeSmart<BroadLine3DDistanceArrayColorMaterialRenderer>().Get()); },
       renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR,
       5,
       {kTableMat4, kTableVec4, kTableFloat, kTableFloat},
       {kTableVec4, kTableVec4, kTableFloat},
       [](MaterialRendererBase* r) {
         // In this kind move_speed (0.75) and border_flag (1, bound as a float) have vertex
         // members of their own.
         SetDistanceValues(static_cast<BroadLine3DDistanceArrayColorMaterialRenderer*>(r)->GetDistanceParam());
       },
       {{0, 1, {12.0f, 0.5f, 0.25f, 7.0f}}, {0, 2, {0.75f}}, {0, 3, {1.0f}}, {1, 1, kPassed}, {1, 2, {1.5f}}}},
      {"distance array status",
       [] { return SmartPtr<MaterialRendererBase>(MakeSmart<BroadLine3DDistanceArrayStatusMaterialRenderer>().Get()); },
       renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS,
       5,
       {kTableMat4, kTableVec4, kRouteStatusTable},
       {kTableVec4, kTableVec4, kTableFloat},
       [kStatus](MaterialRendererBase* r) {
         // This record is filled by hand because it is another type than the distance record.
         // Nothing here sets a matrix, so the row lists no binding for (0, 0).
         DistanceStatusLineMaterialParam* p =
             static_cast<BroadLine3DDistanceArrayStatusMaterialRenderer*>(r)->GetStatusParam();
         const float width[4] = {3.0f, 2.0f, 0.5f, 0.25f};
         memcpy(p->width_param, width, sizeof width);
         // This lands in the last component of the width vector, giving (3 x 2, 0.5, 0.25, 9). The
         // scale here is width_param[1], unlike the distance kinds, which use factor. Pixel member
         // 2 is expected to be 1 with no value set for it.
         p->value = 9.0f;
         p->SetStatusColors(kStatus.data(), 2);
         for (int i = 0; i < 4; ++i) p->color[i] = 0.1f * static_cast<float>(i + 1);
       },
       {{0, 1, {6.0f, 0.5f, 0.25f, 9.0f}}, {0, 2, RampFloats(100, 8)}, {1, 0, kColor}, {1, 2, {1.0f}}}},
      {"distance grow with texture",
       [] { return SmartPtr<MaterialRendererBase>(MakeSmart<BroadLine3DDistanceGrowAddTexMaterialRenderer>().Get()); },
       renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX,
       5,
       {kTableMat4, kTableVec4, {kShaderParamVec4, kGrowLineStatusColors}},
       {kTableVec4, kTableVec4, kTableVec4, kTableVec4, kTableFloat},
       [](MaterialRendererBase* r) {
         GrowLineMaterialParam* p = static_cast<BroadLine3DDistanceGrowAddTexMaterialRenderer*>(r)->GetGrowParam();
         const std::vector<float> m = RampFloats(10, 16);
         memcpy(p->mvp_matrix, m.data(), sizeof p->mvp_matrix);
         p->width_param[0] = 3.0f;
         p->width_param[1] = 2.0f;
         // The copy below is sized by the record's array, so the ramp must cover every status
         // colour at the full number of floats per colour.
         const std::vector<float> status = RampFloats(200, kGrowLineStatusColors * kRouteStatusColorFloats);
         memcpy(p->status_colors, status.data(), sizeof p->status_colors);
         for (int i = 0; i < 4; ++i) {
           p->color[i] = 0.1f * static_cast<float>(i + 1);
           // Each array starts at its own multiple of ten, so a bound number names its source: 22
           // is grow[2] and 31 is extra[1]. This is how the expected (20, 22, 21, 32) shows that
           // the second and third grow values change places on the way.
           p->grow[i] = 20.0f + static_cast<float>(i);
           p->extra[i] = 30.0f + static_cast<float>(i);
           p->grad_color_1[i] = 40.0f + static_cast<float>(i);
           p->grad_color_2[i] = 50.0f + static_cast<float>(i);
         }
       },
       // Width (x width scale, g3, e0, e1); distance (g0, g2, g1, e2); the
       // status switch e3.
       {{0, 0, RampFloats(10, 16)},
        {0, 1, {6.0f, 23.0f, 30.0f, 31.0f}},
        {0, 2, RampFloats(200, kGrowLineStatusColors * kRouteStatusColorFloats)},
        {1, 0, kColor},
        {1, 1, {40.0f, 41.0f, 42.0f, 43.0f}},
        {1, 2, {50.0f, 51.0f, 52.0f, 53.0f}},
        {1, 3, {20.0f, 22.0f, 21.0f, 32.0f}},
        {1, 4, {33.0f}}}},
  };
  for (const RouteKindCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<MaterialRendererBase> r = c.make();
    // This stops the test on failure, because the checks below use the command and geometry of an
    // initialised renderer.
    ASSERT_TRUE(r->Initialize(&rs_));
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), c.technique);
    EXPECT_EQ(r->GetMaterialKind().stream_count, c.streams);
    // The stream count is checked twice, as the kind states it and as the geometry has it, so the
    // two cannot drift apart unnoticed.
    EXPECT_EQ(r->GetRenderCommand()->GetOrCreateRenderGeometry()->Streams().Count(), c.streams);
    c.set(r.Get());
    // Each row gets a fresh technique, so a value bound by an earlier kind cannot satisfy a later
    // check.
    MemberTableTechnique t(c.vertex, c.pixel);
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    for (const MemberBinding& b : c.bound) {
      // Reading only as many floats as the row lists lets the status row compare its 8 floats and
      // leave the rest of the long table unchecked.
      EXPECT_EQ(t.Floats(b.block, b.member, b.values.size()), b.values) << "bound " << b.block << "." << b.member;
    }
  }
}

// The cases share one record and run in order. The zero count comes right after the full table, so
// it also proves that setting no colours empties what was there before.
TEST_F(RouteLineTechniqueRenderersTest, StatusTableKeepsAtMostTheTechniquesEntries) {
  DistanceStatusLineMaterialParam p;
  // Three colours more than the table holds: with 42 entries of four floats that is 180 floats, of
  // which 168 may be kept.
  const std::vector<float> many = RampFloats(0, (kRouteStatusColorCapacity + 3) * kRouteStatusColorFloats);
  // The last column is the expected size in floats. Three colours give 12, a count over the
  // capacity is cut to it, and zero colours or a null pointer give none, even though the null case
  // claims a count of 5.
  const struct {
    const float* data;
    int32_t count;
    size_t floats;
  } cases[] = {
      {many.data(), 3, 3 * kRouteStatusColorFloats},
      {many.data(), kRouteStatusColorCapacity + 3, kRouteStatusColorCapacity * kRouteStatusColorFloats},
      {many.data(), 0, 0},
      {nullptr, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    p.SetStatusColors(c.data, c.count);
    EXPECT_EQ(p.StatusColors().size(), c.floats);
    EXPECT_EQ(p.StatusColorBytes(), c.floats * sizeof(float));
  }
}

}  // namespace
}  // namespace vitrel
