// The sky, heat-map and navigation-marker renderers on a recording render
// system (no GL): the sky's technique chosen once from its flag and the
// sun bound only while the flag is clear, every kind's bindings by (block,
// member) with its defaults and with distinct values, the heat map's
// refusal of grids below 2 x 2, and the markers' recording release.
#include "techniques/materials/sky_heatmap_navi_renderers.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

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

// Counts the render commands handed out and the draws.
class NaviRecordingSystem : public testing_support::BareRenderSystem {
 public:
  // The call is counted and then passed on, so renderers still get a working command. The tests
  // use the count to show that a second Initialize creates no second command.
  RenderCommand* CreateRenderObject() override {
    ++commands;
    return BareRenderSystem::CreateRenderObject();
  }
  // The call is not passed on: it is counted and 0 is returned. A test can thus see whether a
  // renderer's Render got as far as the render system without anything being drawn.
  GPUOperateResult Render(RenderCommand*) override {
    ++draws;
    return 0;
  }
  // Both counters only grow within a test. They start at zero for each test, because googletest
  // builds a new fixture every time.
  int commands = 0;
  int draws = 0;
};

// The whole member is compared here, so the listed values must have its full length, for example
// 32 floats for eight vec4. The comparison is exact, and members that are not listed go unchecked.
void ExpectBindings(MemberTableTechnique* t, const std::vector<MemberBinding>& bindings) {
  for (const MemberBinding& b : bindings) {
    SCOPED_TRACE(std::string(b.block == 0 ? "V." : "P.") + std::to_string(b.member));
    EXPECT_EQ(t->Floats(b.block, b.member), b.values);
  }
}

// Using the recording system as rs_ gives the tests its two counters.
class NaviRenderersTest : public StubRenderSystemTest<NaviRecordingSystem> {};

// --- sky ----------------------------------------------------------------------------------

TEST_F(NaviRenderersTest, SkyFlagBeforeInitialiseSelectsTheStaticSkyWithoutSun) {
  // The pixel block has a place for the sun even though the static sky should not bind it. That
  // lets the test observe that the member stays untouched.
  MemberTableTechnique t({kTableMat4, kTableMat4}, {kTableVec4});
  SmartPtr<SkyMaterialRenderer> sky = MakeSmart<SkyMaterialRenderer>();
  EXPECT_EQ(sky->GetStaticSky(), 0);
  // This has to come before Initialize, which is where the flag decides the technique. A later
  // change affects only whether the sun is bound.
  sky->SetStaticSky(1);
  ASSERT_TRUE(sky->Initialize(&rs_));
  EXPECT_EQ(sky->GetStateDescr().GetTechniqueId(), renderer_tech::TECH_STATICSKY);
  EXPECT_EQ(sky->GetRenderCommand()->GetRenderGeometry()->Streams().Count(), 1);
  EXPECT_EQ(sky->GetHeldObject(), nullptr);

  SkyMaterialParam* param = sky->GetSkyParam();
  EXPECT_EQ(param->value, 0.0f);
  EXPECT_EQ(std::vector<float>(param->sun, param->sun + 4), (std::vector<float>{0, 0, 0, 1}));
  // The two ramps start at different values, so a view and projection bound in swapped places
  // would fail.
  const std::vector<float> view = RampFloats(10, 16), projection = RampFloats(30, 16);
  memcpy(param->view_matrix, view.data(), sizeof param->view_matrix);
  memcpy(param->projection_matrix, projection.data(), sizeof param->projection_matrix);
  RenderDrawParameter p = t.Parameter();
  ASSERT_TRUE(sky->BindParameters(&p));
  ExpectBindings(&t, {{0, 0, view}, {0, 1, projection}});
  // The sun is never bound: the pixel block is untouched.
  EXPECT_FALSE(t.Table(1)->IsDirty());
  // The table's starting content must differ from the default sun. Otherwise the check after the
  // flag is cleared would pass even if nothing had been bound.
  EXPECT_NE(t.Floats(1, 0), (std::vector<float>{0, 0, 0, 1}));
  // Clearing the flag later binds the sun but keeps the technique.
  sky->SetStaticSky(0);
  // A repeated Initialize still returns true but does no work: the technique stays the static sky
  // and the command count stays at 1.
  ASSERT_TRUE(sky->Initialize(&rs_));
  ASSERT_TRUE(sky->BindParameters(&p));
  EXPECT_EQ(t.Floats(1, 0), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(sky->GetStateDescr().GetTechniqueId(), renderer_tech::TECH_STATICSKY);
  EXPECT_EQ(rs_.commands, 1);
}

// The reverse order of the test above: the technique is fixed while the flag is clear, and the
// flag is set afterwards. The flag is then read at each bind, so the two effects can be told
// apart.
TEST_F(NaviRenderersTest, SkyFlagAfterInitialiseKeepsTheSkyAndStopsBindingTheSun) {
  MemberTableTechnique t({kTableMat4, kTableMat4}, {kTableVec4});
  SmartPtr<SkyMaterialRenderer> sky = MakeSmart<SkyMaterialRenderer>();
  ASSERT_TRUE(sky->Initialize(&rs_));
  EXPECT_EQ(sky->GetStateDescr().GetTechniqueId(), renderer_tech::TECH_SKY);
  // The comparison is with the whole dirty value, so any other state marked by Initialize would
  // fail it too.
  EXPECT_EQ(sky->GetStateDescr().GetDirty(), RenderStateDescr::kDirtyTechnique);

  RenderDrawParameter p = t.Parameter();
  ASSERT_TRUE(sky->BindParameters(&p));
  // An untouched record binds two identity matrices and the sun (0, 0, 0, 1).
  ExpectBindings(&t, {{0, 0, IdentityFloats()}, {0, 1, IdentityFloats()}, {1, 0, {0, 0, 0, 1}}});

  sky->SetStaticSky(1);
  ASSERT_TRUE(sky->Initialize(&rs_));  // runs once: nothing changes
  EXPECT_EQ(sky->GetStateDescr().GetTechniqueId(), renderer_tech::TECH_SKY);
  EXPECT_EQ(rs_.commands, 1);
  // The record gets a sun unlike the one already bound. If the renderer still bound it, the member
  // would change from (0, 0, 0, 1) to these values.
  const float sun[4] = {0.3f, 0.4f, 0.5f, 0.6f};
  memcpy(sky->GetSkyParam()->sun, sun, sizeof sun);
  // The first bind marked the pixel block dirty. Without this reset the IsDirty check below would
  // see that old mark and fail.
  t.ClearDirty();
  ASSERT_TRUE(sky->BindParameters(&p));
  EXPECT_EQ(t.Floats(1, 0), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_FALSE(t.Table(1)->IsDirty());
}

// --- bindings of every kind ---------------------------------------------------------------

TEST_F(NaviRenderersTest, FreshRenderersBindTheirDefaults) {
  {
    SCOPED_TRACE("heat map: zeros, identity matrix");
    // The member types must stand in the order the heat map binds them. The first pixel member is
    // an array of eight vec4, which is why its default is compared with 32 zeros.
    MemberTableTechnique t({kTableVec4, kTableVec4, kTableVec4, kTableMat4}, {{kShaderParamVec4, 8}, kTableVec2});
    SmartPtr<HeatMapMaterialRenderer> r = MakeSmart<HeatMapMaterialRenderer>();
    RenderDrawParameter p = t.Parameter();
    // No kind in this test is initialised first: binding needs the record and a parameter with the
    // technique's tables, but no render command.
    ASSERT_TRUE(r->BindParameters(&p));
    ExpectBindings(&t, {{0, 0, {0, 0, 0, 0}},
                        {0, 1, {0, 0, 0, 0}},
                        {0, 2, {0, 0, 0, 0}},
                        {0, 3, IdentityFloats()},
                        {1, 0, std::vector<float>(32, 0.0f)},
                        {1, 1, {0, 0}}});
  }
  {
    SCOPED_TRACE("exploration ring");
    // Eight floats and then two vec4 in the pixel block, so members 0 to 7 are the scalars and 8
    // and 9 the colours.
    MemberTableTechnique t({kTableMat4}, {kTableFloat, kTableFloat, kTableFloat, kTableFloat, kTableFloat, kTableFloat,
                                          kTableFloat, kTableFloat, kTableVec4, kTableVec4});
    SmartPtr<NaviExploreMaterialRenderer> r = MakeSmart<NaviExploreMaterialRenderer>(nullptr);
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    std::vector<MemberBinding> want = {{0, 0, IdentityFloats()}};
    // All eight scalars default to 1, so this test cannot show two of them swapped. The distinct
    // values in the next test do that.
    for (uint32_t m = 0; m < 8; ++m) want.push_back({1, m, {1}});
    want.push_back({1, 8, {0, 0, 0, 0}});
    want.push_back({1, 9, {0, 0, 0, 0}});
    ExpectBindings(&t, want);
  }
  {
    SCOPED_TRACE("shield: heights 0.18, 0.32, 0.4");
    MemberTableTechnique t({kTableMat4, kTableMat4}, {kTableFloat, kTableFloat, kTableFloat, kTableVec4, kTableVec4,
                                                      kTableVec4, kTableFloat, kTableFloat, kTableFloat});
    SmartPtr<NaviShieldMaterialRenderer> r = MakeSmart<NaviShieldMaterialRenderer>(nullptr);
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    // The three heights are the only pixel defaults of the shield other than 0 or 1. They are
    // compared as exact floats, so a changed default in the record must be changed here too.
    ExpectBindings(&t, {{0, 0, IdentityFloats()},
                        {0, 1, IdentityFloats()},
                        {1, 0, {1}},
                        {1, 1, {1}},
                        {1, 2, {1}},
                        {1, 3, {0, 0, 0, 0}},
                        {1, 4, {0, 0, 0, 0}},
                        {1, 5, {0, 0, 0, 0}},
                        {1, 6, {0.18f}},
                        {1, 7, {0.32f}},
                        {1, 8, {0.4f}}});
  }
}

// Distinct values in every field land in the member the kind's table names.
TEST_F(NaviRenderersTest, EveryFieldIsBoundToItsOwnMember) {
  {
    SCOPED_TRACE("heat map");
    MemberTableTechnique t({kTableVec4, kTableVec4, kTableVec4, kTableMat4}, {{kShaderParamVec4, 8}, kTableVec2});
    SmartPtr<HeatMapMaterialRenderer> r = MakeSmart<HeatMapMaterialRenderer>();
    HeatMapMaterialParam* h = r->GetHeatMapParam();
    // No two of these vectors are equal, so three vec4 members of the same type cannot be confused
    // with one another.
    const std::vector<float> params = {3, 40, 64, 32}, box = {-5, -6, 7, 8}, bezier = {0.1f, 0.2f, 0.8f, 0.9f};
    const std::vector<float> mvp = RampFloats(100, 16), gradient = RampFloats(200, 32), slope = {0.25f, 0.75f};
    memcpy(h->heat_params, params.data(), sizeof h->heat_params);
    memcpy(h->position_box, box.data(), sizeof h->position_box);
    memcpy(h->height_bezier, bezier.data(), sizeof h->height_bezier);
    memcpy(h->mvp_matrix, mvp.data(), sizeof h->mvp_matrix);
    memcpy(h->gradient, gradient.data(), sizeof h->gradient);
    memcpy(h->slope_alpha, slope.data(), sizeof h->slope_alpha);
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    ExpectBindings(&t, {{0, 0, params}, {0, 1, box}, {0, 2, bezier}, {0, 3, mvp}, {1, 0, gradient}, {1, 1, slope}});
  }
  {
    SCOPED_TRACE("exploration ring");
    MemberTableTechnique t({kTableMat4}, {kTableFloat, kTableFloat, kTableFloat, kTableFloat, kTableFloat, kTableFloat,
                                          kTableFloat, kTableFloat, kTableVec4, kTableVec4});
    SmartPtr<NaviExploreMaterialRenderer> r = MakeSmart<NaviExploreMaterialRenderer>(nullptr);
    NaviExploreMaterialParam* e = r->GetExploreParam();
    const std::vector<float> mvp = RampFloats(50, 16);
    memcpy(e->ring_mvp_matrix, mvp.data(), sizeof e->ring_mvp_matrix);
    // The order of this array is the member order of the pixel block. Entry i is set to 2 + i and
    // member i is expected to hold 2 + i: ring_radius is member 0 with 2, and time is member 7
    // with 9. Reordering the entries breaks the match.
    float* scalars[8] = {&e->ring_radius, &e->inner_radius, &e->middle_radius, &e->animation_alpha,
                         &e->wave_period, &e->wave_amp,     &e->wave_ratio,    &e->time};
    for (int i = 0; i < 8; ++i) *scalars[i] = 2.0f + static_cast<float>(i);
    const float highlight[4] = {0.1f, 0.2f, 0.3f, 0.4f}, base[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    memcpy(e->highlight_color, highlight, sizeof highlight);
    memcpy(e->base_color, base, sizeof base);
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    std::vector<MemberBinding> want = {{0, 0, mvp}};
    for (uint32_t m = 0; m < 8; ++m) want.push_back({1, m, {2.0f + static_cast<float>(m)}});
    want.push_back({1, 8, std::vector<float>(highlight, highlight + 4)});
    // The base colour follows the highlight colour, as members 9 and 8. Their values do not
    // overlap, so an exchange would show.
    want.push_back({1, 9, std::vector<float>(base, base + 4)});
    ExpectBindings(&t, want);
  }
  {
    SCOPED_TRACE("shield");
    MemberTableTechnique t({kTableMat4, kTableMat4}, {kTableFloat, kTableFloat, kTableFloat, kTableVec4, kTableVec4,
                                                      kTableVec4, kTableFloat, kTableFloat, kTableFloat});
    SmartPtr<NaviShieldMaterialRenderer> r = MakeSmart<NaviShieldMaterialRenderer>(nullptr);
    NaviShieldMaterialParam* s = r->GetShieldParam();
    const std::vector<float> mvp = RampFloats(60, 16), model = RampFloats(80, 16);
    // The matrix ramp for vertex member 0 begins at 60. A renderer that bound the inherited
    // mvp_matrix would put -1 in the first float instead.
    memcpy(s->shield_mvp_matrix, mvp.data(), sizeof s->shield_mvp_matrix);
    memcpy(s->model_matrix, model.data(), sizeof s->model_matrix);
    // The base's matrix is not the shield's.
    s->mvp_matrix[0] = -1.0f;
    s->time = 2;
    s->inner_width = 3;
    s->animation_alpha = 4;
    // The scalars around these vectors take 2, 3, 4 and 13, 14, 15, so the six float members
    // differ from each other, and the three vectors do as well.
    const float main[4] = {1, 2, 3, 4}, highlight[4] = {5, 6, 7, 8}, dir[4] = {9, 10, 11, 12};
    memcpy(s->main_color, main, sizeof main);
    memcpy(s->highlight_color, highlight, sizeof highlight);
    memcpy(s->camera_dir, dir, sizeof dir);
    s->height = 13;
    s->upper_height = 14;
    s->under_height = 15;
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    ExpectBindings(&t, {{0, 0, mvp},
                        {0, 1, model},
                        {1, 0, {2}},
                        {1, 1, {3}},
                        {1, 2, {4}},
                        {1, 3, {1, 2, 3, 4}},
                        {1, 4, {5, 6, 7, 8}},
                        {1, 5, {9, 10, 11, 12}},
                        {1, 6, {13}},
                        {1, 7, {14}},
                        {1, 8, {15}}});
  }
}

// --- heat map grids --------------------------------------------------------------------------

// A grid needs two columns and two rows: anything less (a fresh renderer,
// one column or one row, a count that is not a number) is not drawn;
// drawable grids reach the render system once per Render.
TEST_F(NaviRenderersTest, HeatMapGridsBelowTwoByTwoAreNotDrawn) {
  MemberTableTechnique t({kTableVec4, kTableVec4, kTableVec4, kTableMat4}, {{kShaderParamVec4, 8}, kTableVec2});
  // The table technique is registered under the id that the heat map takes in Initialize, so
  // Render can go through the render manager without a real shader program.
  ASSERT_TRUE(rs_.GetRenderManager()->RegisterTechnique(renderer_tech::TECH_HEATMAP, t.Get()));
  SmartPtr<HeatMapMaterialRenderer> r = MakeSmart<HeatMapMaterialRenderer>();
  ASSERT_TRUE(r->Initialize(&rs_));
  EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), renderer_tech::TECH_HEATMAP);
  // Unlike the binding tests, this parameter carries just the render system, and Render is left to
  // find the technique.
  RenderDrawParameter parameter;
  parameter.render_system = &rs_;

  // The counts are floats and are not rounded: 1.99 is refused although it is nearly 2, and 2.5 is
  // drawn. Every ordered comparison with NaN is false, so a check that refuses when the count is
  // below 2 would let NaN through. The check must accept only what is at least 2.
  const struct {
    float columns, rows;
    bool drawn;
  } cases[] = {{0, 0, false},   {1, 5, false},  {5, 1, false}, {1.99f, 2, false}, {NAN, 2, false},
               {2, NAN, false}, {-3, 4, false}, {2, 2, true},  {64, 32, true},    {2.5f, 7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    SCOPED_TRACE(c.rows);
    // Columns are in heat_params[2] and rows in heat_params[3]. The record is written anew for
    // each case while the renderer stays the same, so the grid is judged at every draw and not
    // once at Initialize.
    r->GetHeatMapParam()->heat_params[2] = c.columns;
    r->GetHeatMapParam()->heat_params[3] = c.rows;
    // IsReady and Render are checked side by side, because both must give the same answer for a
    // grid.
    EXPECT_EQ(r->IsReady(&parameter), c.drawn);
    // The counter runs on over all cases, so only the difference around this one Render tells
    // whether it drew.
    const int before = rs_.draws;
    r->Render(&parameter);
    EXPECT_EQ(rs_.draws - before, c.drawn ? 1 : 0);
  }
}

// --- kinds and release -----------------------------------------------------------------------

TEST_F(NaviRenderersTest, MarkersTakeTheirTechniqueAndRecordTheirLastRelease) {
  // Both markers go through the same steps from construction with a held object to their last
  // release, so the table needs only a name and a technique id.
  const struct {
    const char* name;
    uint64_t technique;
  } kinds[] = {{"exploration ring", renderer_tech::TECH_NAVI_EXPLORE}, {"shield", renderer_tech::TECH_NAVI_SHIELD}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    SmartPtr<RefCounted> held = MakeSmart<RefCounted>();
    // The renderer is a raw pointer because the test itself makes the last Release and checks what
    // it leaves behind. The casts to the base give the two branches of the conditional a common
    // type.
    MaterialRendererBase* r = k.technique == renderer_tech::TECH_NAVI_EXPLORE
                                  ? static_cast<MaterialRendererBase*>(new NaviExploreMaterialRenderer(held.Get()))
                                  : static_cast<MaterialRendererBase*>(new NaviShieldMaterialRenderer(held.Get()));
    // The constructor argument becomes the held object, and the renderer keeps a reference to it
    // until it is destroyed.
    EXPECT_EQ(r->GetHeldObject(), held.Get());
    EXPECT_EQ(r->GetFlagWord(), 1u);
    ASSERT_TRUE(r->Initialize(&rs_));
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), k.technique);
    EXPECT_EQ(r->GetRenderCommand()->GetRenderGeometry()->Streams().Count(), 1);

    // The constructor argument is the token's order. The key and the order differ, so the checks
    // below would notice if they were exchanged.
    CommandToken token(0x55);
    token.key = 0x44;
    token.flags = 0x66;
    r->SetCommandToken(token);
    // This overwrites the global token before each release. Without it the second marker would
    // find the first one's key and order still there and pass without recording anything.
    StoreGlobalCommandToken(kDiagnosticReleasedToken, CommandToken(1));
    // This drops the last reference, so r must not be used after it. The checks below look only at
    // the global token and the held object.
    r->Release();
    EXPECT_EQ(GetGlobalCommandToken(kDiagnosticReleasedToken).key, 0x44);
    EXPECT_EQ(GetGlobalCommandToken(kDiagnosticReleasedToken).order, 0x55);
    // The renderer's reference has been given up with it, which leaves held with the test's own
    // SmartPtr alone.
    EXPECT_EQ(held->GetRefCount(), kRefCountBias);
  }
  // The sky and the heat map hold nothing and record nothing.
  StoreGlobalCommandToken(kDiagnosticReleasedToken, CommandToken(1));
  // These two are built without a held object, unlike the markers, and take the same path of
  // setting a token and releasing.
  MaterialRendererBase* plain[2] = {new SkyMaterialRenderer(), new HeatMapMaterialRenderer()};
  for (MaterialRendererBase* r : plain) {
    EXPECT_FALSE(r->GetMaterialKind().recording_release);
    CommandToken token(0x77);
    token.key = 0x88;
    // The token is set although the kind does not record, so an unchanged global token comes from
    // the kind and not from a missing token.
    r->SetCommandToken(token);
    r->Release();
  }
  // The order is still the 1 stored before the loop. Had either release recorded its token, it
  // would read 0x77.
  EXPECT_EQ(GetGlobalCommandToken(kDiagnosticReleasedToken).order, 1);
}

}  // namespace
}  // namespace vitrel
