/*
 * Checks what a card's render context receives from the framework, and the icon helpers beside it.
 * Most cases follow one pattern: put states, a camera or services into a framework, call build on
 * a fresh context, then read the copied values or call the functions it was handed. Those
 * functions take an opaque argument or the framework back on each call, so the tests pass these
 * along. The icon cases need no framework and go from a URI to a cell of an atlas.
 */
#include "map_modules/components/card_component/map_card_component_helper.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>

#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_card_param_buffers.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {
namespace {

TEST(MapCardComponentHelperTest, IconUrisGiveTheirNameVersionAndCell) {
  struct Case {
    const char* uri;
    bool parsed;
    int32_t version;
    int32_t scale;
    // With this false a version 1 icon ignores its number and takes the first cell, as the second
    // icon 7 of the table shows.
    bool grid;
    // The order is left, right, top, bottom. Cells count from 1 along the rows: icon 7 is index 6,
    // so column 2 and row 1 of the 4 x 2 atlas, giving 2 / 4 = 0.5 to 0.75 across and 0.5 to 1.0
    // down. Version 2 takes texels from the query instead: x 32 and w 16 of 64 give 0.5 to 0.75, y
    // 8 and h 4 of 16 give 0.5 to 0.75.
    float uv[4];
    int32_t size[2];
  };
  // An atlas of 4 × 2 cells of 16 × 8 texels.
  const Case cases[] = {
      {"icon://poi/1?iconName=poi", true, 1, 0, true, {0.0f, 0.25f, 0.0f, 0.5f}, {16, 8}},
      {"icon://poi/5?iconName=poi&scale=2", true, 1, 2, true, {0.0f, 0.25f, 0.5f, 1.0f}, {16, 8}},
      {"icon://poi/7?iconName=poi&v=1", true, 1, 0, true, {0.5f, 0.75f, 0.5f, 1.0f}, {16, 8}},
      {"icon://poi/7?iconName=poi", true, 1, 0, false, {0.0f, 0.25f, 0.0f, 0.5f}, {16, 8}},
      {"icon://poi/x?iconName=poi&v=2&x=32&y=8&w=16&h=4", true, 2, 0, true, {0.5f, 0.75f, 0.5f, 0.75f}, {16, 4}},
      {"icon://poi/1?scale=2", false, 1, 0, false, {0, 0, 0, 0}, {0, 0}},
      {"icon://poi/1", false, 1, 0, false, {0, 0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    CardIconQuery query;
    ASSERT_EQ(c.parsed, ParseCardIconUri(c.uri, query));
    // A URI without an iconName is refused, even when it has other parameters. The remaining
    // columns of such a row are fillers and must not be compared.
    if (!c.parsed) continue;
    EXPECT_EQ("poi", query.iconName);
    EXPECT_EQ(c.version, query.version);
    EXPECT_EQ(c.scale, query.scale);
    float uv[4];
    int32_t size[2];
    ASSERT_TRUE(CardIconCell(query, 64, 16, 16, 8, c.grid, uv, size));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.uv[i], uv[i]) << i;
    EXPECT_EQ(c.size[0], size[0]);
    EXPECT_EQ(c.size[1], size[1]);
  }
  CardIconQuery query;
  ASSERT_TRUE(ParseCardIconUri("icon://poi/1?iconName=poi", query));
  float uv[4];
  int32_t size[2];
  // An atlas of width 0 would be the divisor of the coordinates, so the cell is refused.
  EXPECT_FALSE(CardIconCell(query, 0, 16, 16, 8, true, uv, size));
  // A cell width of 0 has no columns: the first cell.
  ASSERT_TRUE(CardIconCell(query, 64, 16, 0, 8, true, uv, size));
  EXPECT_FLOAT_EQ(0.0f, uv[0]);
}

TEST(MapCardComponentHelperTest, LargeIconsTakeTheirOwnTextureKindAndLoadedTexturesDraw) {
  // The kind is read from the texture name, not the icon name, so the two calls are chained as a
  // caller would chain them.
  EXPECT_EQ(kCardIconTextureKindLarge, CardIconTextureKind(CardIconTextureName("icons_200")));
  EXPECT_EQ(kCardIconTextureKindAtlas, CardIconTextureKind(CardIconTextureName("icons_100")));
  EXPECT_EQ("poi_25", CardIconTextureName("poi"));
  // Both conditions are needed: the flag with 8 is too early, and 9 without the flag does not
  // count.
  EXPECT_FALSE(CardIconTextureReady(true, 8));
  EXPECT_TRUE(CardIconTextureReady(true, 9));
  EXPECT_FALSE(CardIconTextureReady(false, 9));
}

TEST(MapCardComponentHelperTest, BuildCopiesTheFramesStatesAndKeepsAVisibleHighlight) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  struct Case {
    float parameter;
    float alpha;
  };
  // A highlight alpha of 0, NaN or 3 falls back to 1, so a bad or unset parameter cannot make a
  // card vanish. A value inside the range, such as 0.6, is passed on unchanged.
  for (const Case& c : {Case{0.0f, 1.0f}, Case{0.6f, 0.6f}, Case{NAN, 1.0f}, Case{3.0f, 1.0f}}) {
    framework.GetStateMachine()->SetupFloat(kCardHighlightAlphaParameter, c.parameter);
    framework.GetStateMachine()->SetupBool(vitrel::kBoolStateGlobe, true);
    MapMarkerRenderCtx ctx;
    CMapCardComponentHelper::build(&framework, ctx);
    EXPECT_FLOAT_EQ(c.alpha, ctx.floatParam47) << c.parameter;
    EXPECT_TRUE(ctx.stateBool55);
    ASSERT_NE(nullptr, ctx.perspectiveScale);
    const float screen[3] = {10.0f, 20.0f, 0.0f};
    const float scale = ctx.perspectiveScale(nullptr, &framework, screen, false);
    // The scale is either 0 or held between 0.8 and 1.4, and both outcomes are accepted here.
    EXPECT_TRUE(scale == 0.0f || (scale >= 0.8f && scale <= 1.4f)) << scale;
  }
  framework.Uninit();
}

// The map-core context a card's render context takes, state by state: the
// booleans 315, 133 and 258 as they are, 314 only while the integer zoom
// is above 15, the camera's angles, the float parameters and the map's
// animation flag (animated when the view keeps none).
TEST(MapCardComponentHelperTest, BuildCopiesTheMapCoreContext) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::StateMachine* states = framework.GetStateMachine();
  struct Case {
    const char* what;
    bool on;
    float zoom;
    int32_t flag;
    // Needs the state to be on and the whole zoom to be above 15. Zoom 15.9 counts as 15 and
    // fails, 16 passes, and 18 with the state off fails too.
    bool high314;
    // One byte wide, while the state is an integer. A state of 300 cut to a byte would be 44, so
    // it must be replaced by the default, as 0 is; 3 passes through.
    uint8_t mapFlag;
  };
  const Case cases[] = {
      {"all off at zoom 10", false, 10.0f, 0, false, kCardMapFlagAnimated},
      {"all on at zoom 15: 314 is not copied", true, 15.9f, 0, false, kCardMapFlagAnimated},
      {"all on at zoom 16", true, 16.0f, 17, true, kCardMapFlagAnimated},
      {"a map flag of 3", true, 18.0f, 3, true, 3},
      {"a flag past a byte is the default", false, 18.0f, 300, false, kCardMapFlagAnimated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    states->SetupBool(vitrel::kBoolStateComponentLayout, c.on);
    states->SetupBool(kCardBoolState133, c.on);
    states->SetupBool(vitrel::kBoolStateMainMap, c.on);
    states->SetupBool(vitrel::kBoolStateDepthInfoShown, c.on);
    states->SetupFloat(vitrel::kFloatStateZoom, c.zoom);
    // The three angles have different values, so that a mix-up between elevation, rotation and
    // pitch would show. The same holds for the three float parameters that follow.
    states->SetupFloat(vitrel::kFloatStateCameraElevation, 40.0f);
    states->SetupFloat(vitrel::kFloatStateCameraThirdAngle, 30.0f);
    states->SetupFloat(vitrel::kFloatStateCameraPitch, 50.0f);
    states->SetupFloat(vitrel::kFloatStateViewDpi, 2.5f);
    states->SetupFloat(kCardFloatParameter101, 1.25f);
    states->SetupFloat(kCardFloatParameter102, -3.0f);
    states->SetupInt(vitrel::kIntStateMapAnimationFlag, c.flag);
    // A new context for every case, so a value that build fails to write cannot be left over from
    // the case before.
    MapMarkerRenderCtx ctx;
    CMapCardComponentHelper::build(&framework, ctx);
    EXPECT_EQ(c.on, ctx.stateBool315);
    EXPECT_EQ(c.on, ctx.stateBool133);
    EXPECT_EQ(c.on, ctx.stateBool258);
    EXPECT_EQ(c.high314, ctx.stateBool314High);
    EXPECT_DOUBLE_EQ(40.0, ctx.cameraElevation);
    EXPECT_DOUBLE_EQ(30.0, ctx.cameraRotation);
    EXPECT_DOUBLE_EQ(50.0, ctx.cameraPitch);
    EXPECT_FLOAT_EQ(2.5f, ctx.floatParam10);
    EXPECT_FLOAT_EQ(1.25f, ctx.floatParam101);
    EXPECT_FLOAT_EQ(-3.0f, ctx.floatParam102);
    EXPECT_EQ(c.mapFlag, ctx.mapFlag);
  }
  framework.Uninit();
}

// The services of the context: the view's object by id (null without the
// registry or the object), the setter of state 334, the label animation of
// kind 7 and, once the view attached it, the frame's update list that
// publishes at the frame's commit.
TEST(MapCardComponentHelperTest, BuildHandsTheViewsCardServices) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  constexpr int32_t kObjectId = 9001;
  auto object = vitrel::MakeSmart<vitrel::RegistryObject>();
  // The registry is given the raw pointer; the smart pointer in this test stays alive through the
  // lookups below.
  ASSERT_TRUE(framework.GetObjectRegistry()->Add(kObjectId, object.Get()));

  MapMarkerRenderCtx ctx;
  CMapCardComponentHelper::build(&framework, ctx);
  ASSERT_NE(nullptr, ctx.resolveObject);
  // The context carries a plain function and its argument separately, and the caller has to hand
  // the argument back.
  EXPECT_EQ(object.Get(), ctx.resolveObject(ctx.resolveObjectArg, kObjectId));
  EXPECT_EQ(nullptr, ctx.resolveObject(ctx.resolveObjectArg, kObjectId + 1));
  EXPECT_EQ(nullptr, ctx.resolveObject(nullptr, kObjectId)) << "no service";
  ASSERT_NE(nullptr, ctx.setBoolState334);
  EXPECT_TRUE(ctx.setBoolState334(&framework, true));
  EXPECT_TRUE(framework.GetStateMachine()->GetBool(kCardBoolState334));
  // Setting it back to false shows that the setter passes its value on and does not merely switch
  // the state on.
  EXPECT_TRUE(ctx.setBoolState334(&framework, false));
  EXPECT_FALSE(framework.GetStateMachine()->GetBool(kCardBoolState334));
  EXPECT_FALSE(ctx.setBoolState334(nullptr, true));
  ASSERT_NE(nullptr, ctx.createLabelAnimation);
  std::unique_ptr<CardSetPlayer> player = ctx.createLabelAnimation(&framework);
  // The cast gives a second view of the same object; player keeps the ownership.
  auto* animation = dynamic_cast<CardLabelAnimation*>(player.get());
  ASSERT_NE(nullptr, animation);
  EXPECT_EQ(7, animation->kind());
  EXPECT_EQ(&framework, animation->framework());
  EXPECT_FLOAT_EQ(1.0f, animation->factor());
  EXPECT_EQ(nullptr, ctx.updateList) << "the view has not attached its list";

  CardEventBusHost host;
  ASSERT_TRUE(AttachCardViewServices(&framework, host));
  MapMarkerRenderCtx attached;
  // The list is looked for in a context built after attaching, since the one built before had none
  // to take.
  CMapCardComponentHelper::build(&framework, attached);
  ASSERT_NE(nullptr, attached.updateList);
  EXPECT_EQ(CardFrameUpdates::Of(&framework)->list(), attached.updateList);
  auto buffers = vitrel::MakeSmart<MapCardParamBuffers>();
  // The value is written before the commit, because the commit is what publishes it to the render
  // side.
  buffers->writeBlock().colorA[0] = 0.25f;
  // The test keeps its own reference. The commit empties the list, and the buffers are still read
  // afterwards.
  attached.updateList->push_back(buffers);
  // The framework is started before a frame is committed.
  framework.Start();
  framework.CommitFrame(0);
  EXPECT_TRUE(attached.updateList->empty()) << "published at the commit";
  // The acquire comes before the read: it makes the published block the one that renderBlock
  // returns.
  EXPECT_TRUE(buffers->acquire());
  EXPECT_FLOAT_EQ(0.25f, buffers->renderBlock().colorA[0]);
  framework.Stop();
  framework.Uninit();
}

// The camera scale is the world length of a screen pixel at the centre of
// the view: a camera 100 units above the ground with a right-angled view
// over 200 pixels sees one unit a pixel; without a camera it stays 1.
TEST(MapCardComponentHelperTest, BuildGivesTheCamerasWorldLengthOfAPixel) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  MapMarkerRenderCtx bare;
  CMapCardComponentHelper::build(&framework, bare);
  EXPECT_FLOAT_EQ(1.0f, bare.cameraScale);
  EXPECT_EQ(nullptr, bare.project) << "no camera, no projection";
  struct Case {
    float height;
    float scale;
  };
  // Half of a right angle has a tangent of 1, so the view is twice the height wide: 2 * 100 / 200
  // = 1 and 2 * 50 / 200 = 0.5 units a pixel.
  for (const Case& c : {Case{100.0f, 1.0f}, Case{50.0f, 0.5f}}) {
    auto camera = vitrel::MakeSmart<vitrel::Camera>(1);
    vitrel::CameraViewport viewport;
    viewport.width = 200;
    viewport.height = 200;
    camera->SetViewport(viewport);
    camera->SetPerspective(static_cast<float>(M_PI) * 0.5f, 1.0f, 1.0f, 1000.0f);
    camera->LookAt(vitrel::Vector3f(0.0f, 0.0f, c.height), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                   vitrel::Vector3f(0.0f, 1.0f, 0.0f));
    camera->UpdateMatrices();
    framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    MapMarkerRenderCtx ctx;
    CMapCardComponentHelper::build(&framework, ctx);
    EXPECT_NEAR(c.scale, ctx.cameraScale, 1e-3f) << c.height;
    // World-anchored cards project onto that camera.
    ASSERT_NE(nullptr, ctx.project) << c.height;
    const double world[3] = {10.0, 20.0, 0.0};
    float out[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(ctx.project(ctx.projectArg, world, false, true, out)) << c.height;
    // The camera looks at the origin, which is pixel (100, 100). With a scale of 0.5 the point
    // (10, 20) is 20 pixels right and 40 up, so (120, 60); y is subtracted because screen rows
    // grow downwards.
    EXPECT_NEAR(100.0f + 10.0f / c.scale, out[0], 1e-2f) << c.height;
    EXPECT_NEAR(100.0f - 20.0f / c.scale, out[1], 1e-2f) << c.height;
    // A move's z of 4 lifts a node of a card drawn at 2 screen pixels a
    // card pixel by 4 x the camera scale in the world: at the height of the
    // camera's pixel scale that is 4 / 2 card pixels, less the perspective.
    CardAnimFrame move;
    move.setProperty(kCardAnimOffset);
    move.translation[2] = 4.0f;
    CardNodeFramePlace place;
    // The two scales differ in meaning: this one is screen pixels for a card pixel, the camera's
    // is world units for a screen pixel. The result is in card pixels, so both divide it.
    place.pixelScale = 2.0f;
    place.ctx = &ctx;
    MapCardControl control;
    control.cardMode = kCardPlaceWorld;
    control.worldPosition[0] = 10.0;
    control.worldPosition[1] = 20.0;
    MapShapeMarker shape;
    shape.setRect(0.0f, 0.0f, 4.0f, 4.0f);
    ASSERT_TRUE(ApplyCardNodeFrame(move, shape, control, place)) << c.height;
    // For height 100 the node rises by 4 and h is 96. The ground point 10 then appears at 10 * 100
    // / 96 = 10.417, so dx is 0.417 / 1 / 2 = 0.208, and dy for 20 is -0.417. For height 50 the
    // rise is 2, h is 48, and dx doubles to 0.417.
    const float h = c.height - 4.0f * c.scale;  // from the eye to the risen node
    const float dx = (10.0f * c.height / h - 10.0f) / c.scale / place.pixelScale;
    const float dy = -(20.0f * c.height / h - 20.0f) / c.scale / place.pixelScale;
    // Elements 12 and 13 hold the x and y translation of the model matrix, which is where the move
    // ends up.
    EXPECT_NEAR(dx, control.model[12], 1e-3f) << c.height;
    EXPECT_NEAR(dy, control.model[13], 1e-3f) << c.height;
    EXPECT_LT(dy, 0.0f) << "the node rises up the screen";
    // The view gets a raw pointer and the camera belongs to this round of the loop, so it is taken
    // out before the camera goes away.
    framework.GetRenderView()->SetCamera(nullptr, nullptr);
  }
  framework.Uninit();
}

// Every card of a frame asks for the camera's pixel length; whatever the
// camera changes between two asks (its height, field of view, viewport or
// the camera itself) gives the length a first ask would give.
TEST(MapCardComponentHelperTest, TheCameraScaleFollowsEveryChangeOfTheCamera) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  // The base view is square, 200 pixels and a right angle, so the expected scale is simply the
  // height divided by 100.
  auto makeCamera = [](float height) {
    auto camera = vitrel::MakeSmart<vitrel::Camera>(1);
    vitrel::CameraViewport viewport;
    viewport.width = 200;
    viewport.height = 200;
    camera->SetViewport(viewport);
    camera->SetPerspective(static_cast<float>(M_PI) * 0.5f, 1.0f, 1.0f, 1000.0f);
    camera->LookAt(vitrel::Vector3f(0.0f, 0.0f, height), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                   vitrel::Vector3f(0.0f, 1.0f, 0.0f));
    return camera;
  };
  auto camera = makeCamera(100.0f);
  // Both cameras are held here for the whole test. The steps capture them by reference and swap
  // them in and out of the view.
  auto second = makeCamera(20.0f);
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  struct Step {
    const char* change;
    // Steps build on one another: whatever one changes stays changed for those after it, so their
    // order is part of the expected numbers.
    std::function<void()> apply;
    float scale;
  };
  // The length is 2 * height * tan(fovy / 2) / width, with the aspect kept at 1. That gives 2 * 50
  // / 400 = 0.25 after the viewport change and 2 * 50 * 0.5 / 400 = 0.125 after the view narrows.
  // The second camera gives 2 * 20 / 200 = 0.2, and the first returns to 0.125 because it kept its
  // changes.
  const Step steps[] = {
      {"none", [] {}, 1.0f},
      {"the same again", [] {}, 1.0f},
      {"the eye lowered to 50",
       [&] {
         camera->LookAt(vitrel::Vector3f(0.0f, 0.0f, 50.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                        vitrel::Vector3f(0.0f, 1.0f, 0.0f));
       },
       0.5f},
      // 400 pixels over the same view: half the length a pixel.
      {"a wider viewport",
       [&] {
         vitrel::CameraViewport viewport = camera->GetViewport();
         viewport.width = 400;
         camera->SetViewport(viewport);
       },
       0.25f},
      // tan(fovy / 2) = 0.5 halves the view's width again.
      {"a narrower field of view", [&] { camera->SetFovy(2.0f * atanf(0.5f)); }, 0.125f},
      {"another camera", [&] { framework.GetRenderView()->SetCamera(second.Get(), nullptr); }, 0.2f},
      {"the first camera back", [&] { framework.GetRenderView()->SetCamera(camera.Get(), nullptr); }, 0.125f},
  };
  for (const Step& step : steps) {
    step.apply();
    MapMarkerRenderCtx ctx;
    // Built again after every step, also after those that change nothing, so a kept result must
    // serve a repeated ask and still give way as soon as the camera differs.
    CMapCardComponentHelper::build(&framework, ctx);
    EXPECT_NEAR(step.scale, ctx.cameraScale, 1e-4f) << step.change;
  }
  // Detaches the camera before the framework shuts down and the local smart pointers release
  // theirs.
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  framework.Uninit();
}

}  // namespace
}  // namespace veld
