/*
 * Tests the colour pick from request to answer: features are drawn in colours that encode ids, the
 * pixels under the request points are read back, and the ids are turned into items again. The
 * style and encoding tests need no GL context; the first feeds hand-made passes into the event
 * queue. The fixture tests run the real path on a headless context, where laying out the pick node
 * queues the draw and read commands, rendering them fills a pass, and Execute calls the request
 * callbacks. Time comes from a clock the tests set by hand.
 */
#include "map_base/pick/pick_controler.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "map_base/core/node/color_pick_layout_node.h"
#include "map_base/core/node/render_target_base.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// --- encoding --------------------------------------------------------------------------

// An answered pass records the styles of the items it picked under the
// level it was laid out at: each level keeps its own, a later pass at a
// level replaces that level's (a pass that picks nothing styled clears
// it), and the style set for every level answers where no pass picked the
// id. The callbacks already see the recorded styles.
TEST(PickStylesTest, PickedStylesAreRecordedPerLevelFromTheAnswers) {
  auto controler = vitrel::MakeSmart<PickControler>(nullptr, [] { return int64_t{0}; });
  auto styleA = vitrel::MakeSmart<LightShadowStyle>();
  auto styleB = vitrel::MakeSmart<LightShadowStyle>();
  auto fallback = vitrel::MakeSmart<LightShadowStyle>();
  LightShadowStyle* seenInCallback = nullptr;
  // Plays one finished read-back without GL: builds a pass with one result, gives the items
  // consecutive ids from kFirstPickId, pushes the pass and lets Execute answer it. For three items
  // the ids are 0xFF000000, 0xFF000001 and 0xFF000002.
  auto answer = [&](int32_t level, std::vector<PickItem> items) {
    auto pass = vitrel::MakeSmart<PickReadFbo>();
    pass->level = level;
    PickResult result;
    result.callback = [&, level](const PickInfo& info, const vitrel::SmartPtr<vitrel::RefCounted>&) {
      for (const PickItem& item : info.items) {
        // Asks the controller from inside the callback, so the lookup succeeds only if the styles
        // were recorded before the callback was called.
        if (item.style && item.style_id >= 0) seenInCallback = controler->GetPickResult(item.style_id, level).Get();
      }
    };
    uint32_t id = kFirstPickId;
    for (PickItem& item : items) {
      result.colors.insert(id);
      pass->color_map[id++] = std::move(item);
    }
    // The clear id has no entry in color_map, like a point that hit the background. With an empty
    // item list it is the only colour, which makes a pass that picked nothing.
    result.colors.insert(kPickClearId);
    pass->results.push_back(std::move(result));
    controler->GetEventQueue()->Push(pass);
    controler->Execute(0);
  };
  auto styled = [](int32_t styleId, LightShadowStyle* style) {
    PickItem item;
    item.guid = styleId;
    item.style_id = styleId;
    item.style = style;
    return item;
  };

  // Of the three items only style id 5 can be recorded: 6 has no style object and -1 is not a
  // usable id, though it does carry a style.
  answer(16, {styled(5, styleA.Get()), styled(6, nullptr), styled(-1, styleB.Get())});
  EXPECT_EQ(styleA.Get(), controler->GetPickResult(5, 16).Get());
  EXPECT_EQ(styleA.Get(), seenInCallback) << "recorded before the callback";
  EXPECT_EQ(nullptr, controler->GetPickResult(5, 15).Get()) << "another level";
  EXPECT_EQ(nullptr, controler->GetPickResult(6, 16).Get()) << "an item without a style";
  EXPECT_EQ(nullptr, controler->GetPickResult(-1, 16).Get()) << "an item without an id";

  answer(15, {styled(5, styleB.Get())});
  EXPECT_EQ(styleB.Get(), controler->GetPickResult(5, 15).Get());
  EXPECT_EQ(styleA.Get(), controler->GetPickResult(5, 16).Get()) << "each level keeps its own";

  answer(16, {styled(7, styleB.Get())});
  EXPECT_EQ(nullptr, controler->GetPickResult(5, 16).Get()) << "replaced by the later pass";
  EXPECT_EQ(styleB.Get(), controler->GetPickResult(7, 16).Get());

  // Level 16 now holds only id 7, so id 5 falls through to this style there, while level 15 still
  // answers with its own styleB.
  controler->SetPickResult(5, fallback.Get());
  EXPECT_EQ(fallback.Get(), controler->GetPickResult(5, 16).Get()) << "the style for every level";
  EXPECT_EQ(styleB.Get(), controler->GetPickResult(5, 15).Get()) << "the picked one comes first";
  answer(15, {});
  EXPECT_EQ(fallback.Get(), controler->GetPickResult(5, 15).Get()) << "nothing picked clears the level";
  // Setting null takes the style for every level away. Level 15 was cleared by the empty pass, so
  // nothing is left to answer for id 5.
  controler->SetPickResult(5, nullptr);
  EXPECT_EQ(nullptr, controler->GetPickResult(5, 15).Get());
}

TEST(PickEncodingTest, IdsAndColoursConvertBothWays) {
  EXPECT_EQ(ColorToArgb32(0.0f, 0.0f, 0.0f, 1.0f), kFirstPickId);
  EXPECT_EQ(ColorToArgb32(1.0f, 1.0f, 1.0f, 1.0f), kPickClearId);
  struct Case {
    uint8_t rgba[4];
    uint32_t id;
  };
  const Case cases[] = {
      {{0, 0, 0, 255}, 0xFF000000u},
      {{0, 0, 1, 255}, 0xFF000001u},
      {{0x12, 0x34, 0x56, 0x78}, 0x78123456u},
      {{255, 255, 255, 255}, kPickClearId},
  };
  // The id is alpha, red, green, blue from the high byte down. The case with four different bytes
  // would show two swapped channels: 0x12, 0x34, 0x56, 0x78 becomes 0x78123456.
  for (const Case& c : cases) EXPECT_EQ(PickReadFbo::PixelToId(c.rgba), c.id);
}

// --- passes on a GL context ---------------------------------------------------------------

constexpr int32_t kPickSurface = 64;
// With a screen scale factor of 2 request points address pick-target pixels
// directly (the target is half the 64-pixel viewport).
constexpr float kPickTestScreenScale = 2.0f;
constexpr int32_t kPickTarget = 32;

// Fills a rectangle of the bound target (x, y from the top-left, target
// pixels) with a flat colour.
class PickFillRenderer : public vitrel::Renderer {
 public:
  PickFillRenderer(int32_t x, int32_t y, int32_t w, int32_t h, const vitrel::Vector4f& color, int32_t target_height)
      : x_(x), y_(y), w_(w), h_(h), color_(color), target_height_(target_height) {}
  void Render(vitrel::RenderDrawParameter*) override {
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom, so the top-left y is flipped: a rectangle at y 0
    // with height 8 in a 32-pixel target starts at row 24.
    glScissor(x_, target_height_ - y_ - h_, w_, h_);
    glClearColor(color_.x, color_.y, color_.z, color_.w);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor also limits glClear, so leaving it on would cut later clears of the whole target
    // down to this rectangle.
    glDisable(GL_SCISSOR_TEST);
  }

 private:
  int32_t x_, y_, w_, h_;
  vitrel::Vector4f color_;
  int32_t target_height_;
};

// A rectangle in pick-target pixels, counted from the top-left, and the item that a point inside
// it should give back.
struct PickFeature {
  PickItem item;
  int32_t x, y, w, h;
};

// A pickable layer: registers its features with the controller and draws
// them in their pick colours.
class PickFeatureNode : public vitrel::LayoutNode {
 public:
  explicit PickFeatureNode(PickControler* controler) : controler_(controler) {}
  // Must run inside an open pass, as GetPickColor hands out the ids of that pass. The colours are
  // cleared first because the node may be laid out once per mode, so they hold the latest pass
  // only.
  void DoLayout(vitrel::LayoutParameter* lp) override {
    colours.clear();
    for (const PickFeature& f : features) {
      const vitrel::Vector4f colour = controler_->GetPickColor(f.item);
      colours.push_back(colour);
      // The temporary pointer ends with this statement, so the renderer stays alive until it is
      // rendered only through the reference the queue takes.
      lp->AddRenderer(vitrel::MakeSmart<PickFillRenderer>(f.x, f.y, f.w, f.h, colour, kPickTarget).Get());
    }
  }
  std::vector<PickFeature> features;
  std::vector<vitrel::Vector4f> colours;

 private:
  // Not owned, so the controller has to outlive this node; the fixture declares it ahead of the
  // node for that reason of order.
  PickControler* controler_;
};

PickItem MakePickItem(int32_t kind, int64_t guid, int64_t entity) {
  PickItem item;
  item.kind = kind;
  item.guid = guid;
  item.entity_id = entity;
  return item;
}

// Builds the whole pick path on a 64-pixel headless surface: GL context, render system, framework
// with a camera, controller and a pick node with one feature child. A failed ASSERT in SetUp keeps
// the test body from running.
class PickGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kPickSurface;
    options.height = kPickSurface;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    // Adopt takes over the reference that new starts with instead of adding a second one.
    rs_ = SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    rs_->GetRenderManager()->AddTechniqueLibrary(
        SmartPtr<vitrel::BuiltinTechniqueLibrary>::Adopt(new vitrel::BuiltinTechniqueLibrary()).Get());
    draw_.render_system = rs_.Get();
    vitrel::Viewport whole;
    whole.width = kPickSurface;
    whole.height = kPickSurface;
    rs_->SetViewport(whole);

    ASSERT_TRUE(fw_.Init());
    camera_ = vitrel::MakeSmart<vitrel::Camera>();
    fw_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    SetScreen(kPickSurface, kPickSurface);
    lp_ = std::make_unique<vitrel::LayoutParameter>(&fw_);
    // The clock reads now_ms_ at each call, so a test moves time forward by assigning to that
    // member.
    controler_ = vitrel::MakeSmart<PickControler>(&fw_, [this] { return now_ms_; });
    controler_->SetScreenScaleFactor(kPickTestScreenScale);
    features_ = vitrel::MakeSmart<PickFeatureNode>(controler_.Get());
    node_ = vitrel::MakeSmart<ColorPickLayoutNode>();
    node_->AddChild(features_.Get());
    controler_->Attach(&fw_, {node_.Get()});
  }

  void SetScreen(int16_t width, int16_t height) {
    vitrel::CameraViewport viewport;
    viewport.width = width;
    viewport.height = height;
    fw_.GetCamera()->SetViewport(viewport);
  }

  // Files a request whose answer is appended to answers_[slot].
  void Request(std::vector<std::pair<int32_t, int32_t>> points, PickMode mode, size_t slot) {
    // Makes the slot exist even if no answer comes, so a test can index it and find it empty.
    if (answers_.size() <= slot) answers_.resize(slot + 1);
    PickRequest request;
    request.points = std::move(points);
    // Captures the slot number, not a reference to the slot, because a later Request may resize
    // answers_ and move its elements.
    request.callback = [this, slot](const PickInfo& info, const SmartPtr<vitrel::RefCounted>& user) {
      EXPECT_FALSE(user);
      answers_[slot].push_back(info);
    };
    controler_->AddPickRequest(request, mode);
  }

  // One frame: the layout of the colour-pick node, its commands rendered in
  // order, then the logic frame's Execute. Answers the number of commands.
  size_t Frame() {
    // Rendering comes before Execute, so the read-back is already in the event queue and a request
    // is answered within the same frame.
    const size_t count = LayoutAndRender();
    controler_->Execute(0);
    return count;
  }

  size_t LayoutAndRender() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    lp_->BeginFrame();
    lp_->SetQueues(&queue, &queue);
    node_->DoLayout(lp_.get());
    // Takes the queue out of the layout parameter before the local queue goes out of scope, so no
    // pointer to it stays behind.
    lp_->SetQueues(nullptr, nullptr);
    for (size_t i = 0; i < queue.Size(); ++i) queue.GetAt(i)->Render(&draw_);
    glFinish();
    // Counted before Clear empties the queue; 0 means that no pass was laid out.
    const size_t count = queue.Size();
    queue.Clear();
    return count;
  }

  std::vector<int64_t> Guids(const PickInfo& info) {
    std::vector<int64_t> guids;
    for (const PickItem& item : info.items) guids.push_back(item.guid);
    return guids;
  }

  // Members are destroyed in reverse order, so the context, declared first, is still there when
  // the render system, framework and controller release what they hold. now_ms_ likewise outlives
  // the controller whose clock reads it.
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::RenderDrawParameter draw_;
  vitrel::Framework fw_;
  SmartPtr<vitrel::Camera> camera_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  int64_t now_ms_ = 1000;
  SmartPtr<PickControler> controler_;
  SmartPtr<PickFeatureNode> features_;
  SmartPtr<ColorPickLayoutNode> node_;
  std::vector<std::vector<PickInfo>> answers_;
};

TEST_F(PickGlTest, FeaturesUnderTheRequestPointsComeBackAsTheirItems) {
  PickItem first = MakePickItem(kPickKindBuilding, 10, 100);
  first.info = "first";
  // Same guid and kind as the first item but another entity id and info, which shows that the
  // first registration is the one kept.
  PickItem again = MakePickItem(kPickKindBuilding, 10, 999);
  again.info = "again";
  features_->features = {
      {first, 0, 0, 8, 8},                                     // top-left
      {MakePickItem(kPickKindBuilding, 11, 110), 8, 0, 8, 8},  // right of it
      {again, 0, 24, 8, 8},                                    // bottom-left, same guid and kind
      {MakePickItem(kPickKindModel, 10, 120), 24, 24, 8, 8},   // same guid, other kind
  };
  Request({{2, 2}}, kPickModeNormal, 0);
  // The points lie on item 11, whose x runs from 8 to 15, and on the bottom-left rectangle, which
  // shares the id of the top-left one. The answer therefore holds guids 10 and 11.
  Request({{10, 2}, {2, 26}}, kPickModeNormal, 1);
  Request({{26, 26}}, kPickModeNormal, 2);
  Request({{20, 12}}, kPickModeNormal, 3);  // the clear colour
  // Stops short of Execute, which would consume the pass, so that the ids can be read from the
  // event queue first.
  EXPECT_GT(LayoutAndRender(), 0u);

  // The ids read back: the first registration is 0xFF000000, the next
  // 0xFF000001, the clear colour 0xFFFFFFFF.
  SmartPtr<PickReadFbo> pass = controler_->GetEventQueue()->Pop();
  ASSERT_TRUE(pass);
  ASSERT_EQ(pass->results.size(), 4u);
  using IdSet = std::unordered_set<uint32_t>;
  EXPECT_EQ(pass->results[0].colors, (IdSet{0xFF000000u}));
  EXPECT_EQ(pass->results[1].colors, (IdSet{0xFF000000u, 0xFF000001u}));
  EXPECT_EQ(pass->results[2].colors, (IdSet{0xFF000002u}));
  EXPECT_EQ(pass->results[3].colors, (IdSet{kPickClearId}));
  // Puts the popped pass back; without this Execute would have nothing to answer.
  controler_->GetEventQueue()->Push(pass);
  controler_->Execute(0);

  // First registration opaque black (bytes times 0.00392), the next one
  // blue 0.00392; a guid met again shares its colour, the other kind gets a
  // new one.
  ASSERT_EQ(features_->colours.size(), 4u);
  EXPECT_FLOAT_EQ(features_->colours[0].z, 0.0f);
  EXPECT_FLOAT_EQ(features_->colours[0].w, 255 * 0.00392f);
  EXPECT_FLOAT_EQ(features_->colours[1].z, 0.00392f);
  EXPECT_FLOAT_EQ(features_->colours[2].z, features_->colours[0].z);
  EXPECT_FLOAT_EQ(features_->colours[3].z, 2 * 0.00392f);

  ASSERT_EQ(answers_.size(), 4u);
  for (const auto& slot : answers_) ASSERT_EQ(slot.size(), 1u);
  ASSERT_EQ(answers_[0][0].items.size(), 1u);
  EXPECT_EQ(answers_[0][0].items[0].entity_id, 100);
  EXPECT_EQ(answers_[0][0].items[0].info, "first");
  // Two points on the same guid and kind give one item (the set of ids).
  std::vector<int64_t> both = Guids(answers_[1][0]);
  // The ids are collected in an unordered set, so the order of the items is not relied on.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<int64_t>{10, 11}));
  for (const PickItem& item : answers_[1][0].items) {
    if (item.guid == 10) {
      EXPECT_EQ(item.entity_id, 100);
    }
  }
  ASSERT_EQ(answers_[2][0].items.size(), 1u);
  EXPECT_EQ(answers_[2][0].items[0].kind, kPickKindModel);
  // A point on the background still gets its callback, with an empty item list.
  EXPECT_TRUE(answers_[3][0].items.empty());

  // The requests were answered once; the next frame runs no pass.
  EXPECT_EQ(Frame(), 0u);
  for (const auto& slot : answers_) EXPECT_EQ(slot.size(), 1u);
}

TEST_F(PickGlTest, PointsOutsideTheTargetReadTheNearestEdgePixel) {
  features_->features = {
      {MakePickItem(kPickKindBuilding, 1, 1), 0, 0, 1, 1},
      {MakePickItem(kPickKindBuilding, 2, 2), kPickTarget - 1, kPickTarget - 1, 1, 1},
      {MakePickItem(kPickKindBuilding, 3, 3), kPickTarget - 1, 0, 1, 1},
  };
  // Each coordinate is clamped to 0..31 on its own: (-5, -40) reads (0, 0), (500, 33) reads (31,
  // 31) and (32, -1) reads (31, 0). The rectangles are one pixel in size, so being off by one
  // would read the clear colour.
  Request({{-5, -40}}, kPickModeNormal, 0);
  Request({{500, 33}}, kPickModeNormal, 1);
  Request({{kPickTarget, -1}}, kPickModeNormal, 2);
  Frame();
  const int64_t expected[] = {1, 2, 3};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(answers_[i].size(), 1u);
    EXPECT_EQ(Guids(answers_[i][0]), (std::vector<int64_t>{expected[i]})) << i;
  }
}

TEST_F(PickGlTest, EachModeRunsItsOwnPassWithItsOwnIds) {
  features_->features = {{MakePickItem(kPickKindBuilding, 5, 50), 0, 0, 4, 4}};
  Request({{1, 1}}, kPickModeNoHeight, 0);
  EXPECT_FALSE(controler_->HasPendingPick(kPickModeNormal));
  EXPECT_TRUE(controler_->HasPendingPick(kPickModeNoHeight));
  Request({{1, 1}}, kPickModeNormal, 1);
  // Both modes are pending, so this one frame runs two passes. Each registers the feature anew and
  // answers only the request filed for its mode.
  Frame();
  ASSERT_EQ(answers_[0].size(), 1u);
  ASSERT_EQ(answers_[1].size(), 1u);
  EXPECT_EQ(Guids(answers_[0][0]), (std::vector<int64_t>{5}));
  EXPECT_EQ(Guids(answers_[1][0]), (std::vector<int64_t>{5}));
  // Unknown modes are refused.
  Request({{1, 1}}, 7, 2);
  EXPECT_FALSE(controler_->HasPendingPick(7));
  EXPECT_EQ(Frame(), 0u);
  // The slot exists because Request grew the list, but the refused request never gets a callback.
  EXPECT_TRUE(answers_[2].empty());
}

TEST_F(PickGlTest, IdleTargetIsReleasedAfterMoreThan3000MsAndRecreatedAtTheCurrentSize) {
  features_->features = {{MakePickItem(kPickKindBuilding, 5, 50), 0, 0, 4, 4}};
  controler_->Execute(0);  // the last Execute at 1000
  Request({{1, 1}}, kPickModeNormal, 0);
  Frame();
  ASSERT_TRUE(controler_->HasTarget());
  EXPECT_EQ(controler_->GetPickWidth(), kPickTarget);
  EXPECT_EQ(controler_->GetPickHeight(), kPickTarget);
  // The idle time counts from 1000: at 4000 exactly 3000 ms have passed and the target stays, at
  // 4001 it is 3001 ms and the target goes. The Execute at 4000 does not restart the count.
  now_ms_ = 4000;
  controler_->Execute(0);
  EXPECT_TRUE(controler_->HasTarget());
  now_ms_ = 4001;
  controler_->Execute(0);
  EXPECT_FALSE(controler_->HasTarget());

  // A changed screen gets a target of its new size; the pick still works.
  SetScreen(40, 20);
  Request({{1, 1}}, kPickModeNormal, 1);
  Frame();
  EXPECT_TRUE(controler_->HasTarget());
  // Half the screen in each direction: 40 x 20 gives 20 x 10.
  EXPECT_EQ(controler_->GetPickWidth(), 20);
  EXPECT_EQ(controler_->GetPickHeight(), 10);
  ASSERT_EQ(answers_[1].size(), 1u);
}

TEST_F(PickGlTest, ReadCommandDroppedBeforeItRanLeavesThePassUnanswered) {
  features_->features = {{MakePickItem(kPickKindBuilding, 5, 50), 0, 0, 4, 4}};
  Request({{1, 1}}, kPickModeNormal, 0);
  {
    vitrel::RefQueue<vitrel::Renderer> queue;
    lp_->BeginFrame();
    lp_->SetQueues(&queue, &queue);
    node_->DoLayout(lp_.get());
    lp_->SetQueues(nullptr, nullptr);
    queue.Clear();  // the render engine destroys the commands unrun
  }
  controler_->Execute(0);
  ASSERT_EQ(answers_.size(), 1u);
  // Laying out the pass does not answer it; the pass reaches the event queue only when its read
  // command runs, and here that never happened.
  EXPECT_TRUE(answers_[0].empty());
  EXPECT_FALSE(controler_->GetEventQueue()->Pop());
}

TEST_F(PickGlTest, MissTestFollowsTheRaysOfTheOpenPassesRequests) {
  vitrel::Camera* camera = fw_.GetCamera();
  camera->LookAt(vitrel::Vector3f(0.0f, 0.0f, 100.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                 vitrel::Vector3f(0.0f, 1.0f, 0.0f));
  camera->SetPerspective(0.785398f, 1.0f, 1.0f, 1000.0f);
  camera->UpdateMatrices();
  const vitrel::AABBox3d centre(vitrel::Vector3d(-5, -5, -5), vitrel::Vector3d(5, 5, 5));
  const vitrel::AABBox3d aside(vitrel::Vector3d(500, 500, -5), vitrel::Vector3d(510, 510, 5));
  bool centre_missed = false;
  bool aside_missed = false;
  // With no pass open there are no request rays to test against, so even the box in the middle of
  // the view counts as missed.
  bool outside_pass_missed = controler_->IsPickMissed(centre);
  // Asks from within DoLayout, because the rays exist only while the node's pass is open, and
  // passes the two answers out through pointers.
  class MissProbe : public vitrel::LayoutNode {
   public:
    MissProbe(PickControler* c, const vitrel::AABBox3d& a, const vitrel::AABBox3d& b, bool* ra, bool* rb)
        : c_(c), a_(a), b_(b), ra_(ra), rb_(rb) {}
    void DoLayout(vitrel::LayoutParameter*) override {
      *ra_ = c_->IsPickMissed(a_);
      *rb_ = c_->IsPickMissed(b_);
    }
    PickControler* c_;
    vitrel::AABBox3d a_, b_;
    bool* ra_;
    bool* rb_;
  };
  node_->AddChild(vitrel::MakeSmart<MissProbe>(controler_.Get(), centre, aside, &centre_missed, &aside_missed).Get());
  // The view centre in logical units (the 64-pixel viewport at scale 2).
  Request({{16, 16}}, kPickModeNormal, 0);
  // Point (16, 16) times the scale of 2 is pixel (32, 32), the middle of the viewport. Its ray
  // runs along the camera's line of sight through the origin, so it meets the first box and passes
  // far from the one at 500.
  Frame();
  EXPECT_TRUE(outside_pass_missed);
  EXPECT_FALSE(centre_missed);
  EXPECT_TRUE(aside_missed);
}

}  // namespace
}  // namespace maco
