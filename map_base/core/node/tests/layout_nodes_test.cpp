/*
 * Drives the 2D layout nodes and the background colour functions of the map core and judges them
 * by what they leave behind: ids in a log, events at an observer, commands in a queue, or a pixel
 * on a headless surface. The node tests share a fixture with a framework, its state machine and a
 * layout parameter; a test sets state entries, lays a node out and reads the recorders. Small test
 * classes play the delegate, the pick steps and the effect services. Where order matters, several
 * of them write to one log, so calls of different objects can be compared in sequence.
 */
#include <GLES3/gl32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/node/background_layout_node.h"
#include "map_base/core/node/color_pick_layout_node.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/node/render2d_layout_nodes.h"
#include "map_base/core/node/render_commands.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "map_base/core/util/framework_component_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/pipeline/render_pipeline.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// A layout node that notes its id (and an optional tag) when laid out.
class RecordingNode : public vitrel::LayoutNode {
 public:
  // The log belongs to the test and must outlive the node; several nodes share one, so it shows
  // their order.
  RecordingNode(int32_t id, std::vector<std::string>* log) : log_(log) { SetId(id); }
  void DoLayout(vitrel::LayoutParameter* lp) override {
    (void)lp;
    log_->push_back(std::to_string(GetId()));
  }

 private:
  std::vector<std::string>* log_;
};

// A framework without a render system is enough here, as layout fills queues and states and draws
// nothing. The one test that checks a pixel builds its own GL context.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    // The entries have to exist before a test sets or reads a state.
    States()->SetupEntries();
    lp_ = std::make_unique<vitrel::LayoutParameter>(&fw_);
    // The same queue is given for both places, so a command is found in queue_ whichever of the
    // two a node picks.
    lp_->SetQueues(&queue_, &queue_);
  }
  // The layout parameter was built on the framework, so it goes before the framework shuts down.
  void TearDown() override {
    lp_.reset();
    fw_.Uninit();
  }
  vitrel::StateMachine* States() { return fw_.GetStateMachine(); }

  vitrel::Framework fw_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  std::vector<std::string> log_;
};

// --- background colour ---------------------------------------------------------------

ZoomColorEntry Entry(std::initializer_list<float> current, std::initializer_list<float> previous) {
  // std::copy writes as many floats as a list holds, without a bound check, so callers pass
  // exactly four per colour.
  ZoomColorEntry entry;
  std::copy(current.begin(), current.end(), entry.current);
  std::copy(previous.begin(), previous.end(), entry.previous);
  return entry;
}

// The factor x weighs the current colour and 1 - x the previous one. A colour of all zeros counts
// as absent: the other then keeps its red, green and blue, and only its alpha is scaled.
TEST(BackgroundColorTest, EntriesBlendTheirTwoColoursOrFadeTheOnlyOne) {
  struct Case {
    ZoomColorEntry entry;
    float x;
    std::vector<float> expected;
  };
  // Second row: only the previous colour exists, so its alpha becomes 1 * (1 - 0.25) = 0.75. Third
  // row: only the current one, alpha 1 * 0.25. Last row: both exist, and the alpha is 1 * 0.5 +
  // 0.5 * 0.5 = 0.75.
  const Case cases[] = {
      {Entry({0, 0, 0, 0}, {0, 0, 0, 0}), 0.5f, {0, 0, 0, 0}},
      {Entry({0, 0, 0, 0}, {0, 0, 1, 1}), 0.25f, {0, 0, 1, 0.75f}},
      {Entry({1, 0, 0, 1}, {0, 0, 0, 0}), 0.25f, {1, 0, 0, 0.25f}},
      {Entry({1, 0, 0, 1}, {0, 0, 1, 0.5f}), 0.5f, {0.5f, 0, 0.5f, 0.75f}},
  };
  for (const Case& c : cases) {
    float out[4];
    EvaluateBackgroundEntry(c.entry, c.x, out);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
  }
}

TEST(BackgroundColorTest, ZoomPicksTheClampedLevelAndFadesToTheNext) {
  ZoomColorEntry table[ZoomColorTables::kEntries];
  for (int32_t level = 0; level < ZoomColorTables::kEntries; ++level) {
    // Each level gets a grey of a hundredth of its number, so the result names the level it came
    // from. Current and previous are equal, which takes the blend between them out of the picture.
    const float v = static_cast<float>(level) / 100.0f;
    table[level] = Entry({v, v, v, 1}, {v, v, v, 1});
  }
  struct Case {
    float zoom;
    bool fade;
    float expected;
  };
  // The zoom is cut to a whole level and held within 3 to 20. With a fade ratio of 0.25, zoom 12.7
  // gives 0.12 * 0.75 + 0.13 * 0.25 = 0.1225; the fraction .7 plays no part. At zoom 21 the level
  // is held at 20, but the fade still reaches entry 21: 0.20 * 0.75 + 0.21 * 0.25 = 0.2025.
  const Case cases[] = {
      {2.5f, false, 0.03f},  {3.9f, false, 0.03f},  {4.0f, false, 0.04f},   {12.7f, false, 0.12f},
      {21.0f, false, 0.20f}, {19.5f, false, 0.19f}, {21.0f, true, 0.2025f}, {12.7f, true, 0.1225f},
  };
  for (const Case& c : cases) {
    float out[4];
    const float ratio = 0.25f;
    // A null ratio switches the fade off; the level's own colour then comes back unmixed.
    BackgroundClearColor(table, ZoomColorTables::kEntries, c.zoom, 1.0f, c.fade ? &ratio : nullptr, out);
    EXPECT_NEAR(out[0], c.expected, 1e-6f) << c.zoom << " " << c.fade;
    EXPECT_FLOAT_EQ(out[3], 1.0f);
  }
}

TEST(BackgroundColorTest, FadeQuarterGivesThreeQuartersRedOnTheFramePixel) {
  ZoomColorEntry table[ZoomColorTables::kEntries];
  table[12] = Entry({1, 0, 0, 1}, {1, 0, 0, 1});
  table[13] = Entry({0, 0, 1, 1}, {0, 0, 1, 1});
  float color[4];
  const float ratio = 0.25f;
  // Level 12 is red and 13 blue, so a ratio of 0.25 leaves red 0.75 and blue 0.25.
  BackgroundClearColor(table, ZoomColorTables::kEntries, 12.3f, 1.0f, &ratio, color);

  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 4;
  options.height = 4;
  ASSERT_TRUE(egl.Init(options));
  SmartPtr<vitrel::OGLRenderSystem> rs =
      SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, egl.es_minor_version());
  ASSERT_TRUE(rs->Initialize(nullptr, 0));
  vitrel::RenderDrawParameter param;
  param.render_system = rs.Get();
  ClearRenderObj clear;
  clear.mask = kClearMaskColor;
  clear.target_count = 1;
  clear.colors[0] = vitrel::Vector4f{color[0], color[1], color[2], color[3]};
  clear.Render(&param);
  glFinish();
  // In bytes the colour is 0.75 * 255 = 191.25 and 0.25 * 255 = 63.75. The checks allow one step
  // either way for the rounding of the surface.
  const std::vector<uint8_t> pixels = egl.ReadPixels();
  ASSERT_GE(pixels.size(), 4u);
  EXPECT_NEAR(pixels[0], 191, 1);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_NEAR(pixels[2], 64, 1);
}

// The frame-event observer under the indoor observer id, also the
// state-machine controller's end-of-2D callback.
class Observer : public vitrel::RegistryObject, public FrameEventObserver, public Render2DEndCallback {
 public:
  void OnFrameEvent(int32_t event, const float* rgba) override {
    events.push_back(event);
    // The four floats are copied because the pointer is the caller's. An event without a colour
    // leaves the last one in place.
    if (rgba != nullptr) color.assign(rgba, rgba + 4);
  }
  void OnRender2DEnd() override { ++ends; }
  std::vector<int32_t> events;
  std::vector<float> color;
  int ends = 0;
};

// Follows the clear colour along both of its ways: into the pipeline's settings and, as an event
// with the colour, to the observer.
TEST_F(FrameworkTest, BeginNodeSetsTheClearColourOfTheDefaultQueueSet) {
  vitrel::RenderPipeline::RegisterFactory();
  auto* pipeline = static_cast<vitrel::RenderPipeline*>(fw_.GetRenderView()->CreatePipeline());
  ASSERT_NE(pipeline, nullptr);
  SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
  fw_.GetRenderView()->SetCamera(camera.Get(), pipeline);
  SmartPtr<CoreUserParameter> params = vitrel::MakeSmart<CoreUserParameter>(&fw_);
  ASSERT_TRUE(params->InstallCullServices());
  // Fills the tables with their default colours, from which the 0.95 and the alpha of 1 checked
  // below come.
  params->GetZoomColorStore().ResetZoomColors();
  SmartPtr<Observer> observer = vitrel::MakeSmart<Observer>();
  ASSERT_TRUE(
      vitrel::ServiceTable(&fw_).Add(FrameworkComponentKey(FrameworkComponent::kIndoorObserver), observer.Get()));
  States()->SetFloat(kFloatStateNodeZoom, 12.5f);
  // A blend of 1 takes the current colour in full, so the previous one does not show in the
  // result.
  States()->SetFloat(kFloatStateBackgroundBlend, 1.0f);

  Render2DBeginNode node;
  node.DoLayout(lp_.get());
  const float* clear = pipeline->GetSettings().clear_color;
  EXPECT_FLOAT_EQ(clear[0], 0.95f);
  EXPECT_FLOAT_EQ(clear[3], 1.0f);
  // The order matters too: the start of the 2D part is announced before the colour.
  EXPECT_EQ(observer->events, (std::vector<int32_t>{kFrameEventBegin2D, kFrameEventClearColor}));
  ASSERT_EQ(observer->color.size(), 4u);
  EXPECT_FLOAT_EQ(observer->color[1], 0.95f);
  params->DetachFramework();
  // Takes the camera off the view before the test's own reference to it ends.
  fw_.GetRenderView()->SetCamera(nullptr, pipeline);
}

TEST_F(FrameworkTest, EndNodeNotifiesAndRunsTheEndOfFrameCallback) {
  SmartPtr<Observer> observer = vitrel::MakeSmart<Observer>();
  ASSERT_TRUE(
      vitrel::ServiceTable(&fw_).Add(FrameworkComponentKey(FrameworkComponent::kIndoorObserver), observer.Get()));
  // The same object is filed a second time under another key, so one recorder sees both the event
  // and the end callback.
  ASSERT_TRUE(vitrel::ServiceTable(&fw_).Add(kStateControlerService, observer.Get()));
  Render2DEndNode node;
  node.DoLayout(lp_.get());
  EXPECT_EQ(observer->events, (std::vector<int32_t>{kFrameEventEnd2D}));
  EXPECT_EQ(observer->ends, 1);
  // Quiet while bool 57 is set, unless int 53 is 2.
  States()->SetBool(kBoolStateFrameEndQuiet, true);
  // The quiet state holds back the event alone. The end callback runs at each of the three
  // layouts, which is why ends reaches 3 while the events stop at 2.
  node.DoLayout(lp_.get());
  EXPECT_EQ(observer->events.size(), 1u);
  States()->SetInt(kIntStateFrameEndMode, kFrameEndModeNotify);
  node.DoLayout(lp_.get());
  EXPECT_EQ(observer->events.size(), 2u);
  EXPECT_EQ(observer->ends, 3);
}

// Two halves have to meet: the pending state and a reported completion. Either can come first, and
// the pair is used up by one notice.
TEST_F(FrameworkTest, AReportedFrameEndCompletionClearsState6AndNotifiesOnce) {
  SmartPtr<Observer> observer = vitrel::MakeSmart<Observer>();
  ASSERT_TRUE(
      vitrel::ServiceTable(&fw_).Add(FrameworkComponentKey(FrameworkComponent::kIndoorObserver), observer.Get()));
  SmartPtr<CoreUserParameter> params = vitrel::MakeSmart<CoreUserParameter>(&fw_);
  ASSERT_TRUE(params->InstallCullServices());
  // Counts the completion events alone, since each layout also adds an end-of-2D event to the same
  // list.
  auto done_events = [&] {
    return std::count(observer->events.begin(), observer->events.end(), kFrameEventFrameEndDone);
  };
  Render2DEndNode node;
  States()->SetBool(kBoolStateFrameEndPending, true);
  // Pending, nothing reported: the state stays.
  node.DoLayout(lp_.get());
  EXPECT_TRUE(States()->GetBool(kBoolStateFrameEndPending));
  EXPECT_EQ(done_events(), 0);
  // Reported: cleared with one notice, after the end-of-2D notice.
  params->GetFrameRequests().ReportFrameEndComplete();
  node.DoLayout(lp_.get());
  EXPECT_FALSE(States()->GetBool(kBoolStateFrameEndPending));
  EXPECT_EQ(done_events(), 1);
  EXPECT_EQ(observer->events.back(), kFrameEventFrameEndDone);
  // Both halves are spent by now, so another layout must not repeat the notice.
  node.DoLayout(lp_.get());
  EXPECT_EQ(done_events(), 1);
  // A report while nothing is pending waits for the next pending frame end.
  params->GetFrameRequests().ReportFrameEndComplete();
  node.DoLayout(lp_.get());
  EXPECT_EQ(done_events(), 1);
  States()->SetBool(kBoolStateFrameEndPending, true);
  node.DoLayout(lp_.get());
  EXPECT_FALSE(States()->GetBool(kBoolStateFrameEndPending));
  EXPECT_EQ(done_events(), 2);
  params->DetachFramework();
}

// --- group, capture and render nodes -----------------------------------------------------

class Delegate : public MainMapFboDelegate {
 public:
  void Attach(Render2DLayoutNode* group) override { attached = group; }
  void Layout2D(vitrel::LayoutParameter* lp) override {
    // Drives the four parts itself, in the order main, capture, render, top. The group hands the
    // work over entirely, so a part that is not called here would not be laid out. group_to_drive
    // has to be set beforehand.
    calls.push_back("layout");
    group_to_drive->LayoutMain(lp);
    group_to_drive->LayoutCapture(lp);
    group_to_drive->LayoutRender(lp);
    group_to_drive->LayoutTop(lp);
  }
  void RenderFbo(vitrel::LayoutParameter*, uint8_t first, uint8_t second) override {
    // Both numbers go into the log as digits, so a first of 0 and a second of 1 read as "render
    // 01".
    calls.push_back("render " + std::to_string(first) + std::to_string(second));
  }
  void CaptureFbo(vitrel::LayoutParameter*) override { calls.push_back("capture"); }
  Render2DLayoutNode* attached = nullptr;
  Render2DLayoutNode* group_to_drive = nullptr;
  std::vector<std::string> calls;
};

class GroupTest : public FrameworkTest {
 protected:
  // The base fixture comes first, as the nodes are laid out with its layout parameter and states.
  void SetUp() override {
    FrameworkTest::SetUp();
    group_ = vitrel::MakeSmart<Render2DLayoutNode>();
    // The temporary reference ends with the statement, so the group's own reference keeps the
    // child alive. The id tells the group which part the child is.
    group_->AddChild(vitrel::MakeSmart<RecordingNode>(kRender2DMainChild, &log_).Get());
    capture_ = vitrel::MakeSmart<FboCaptureNode>();
    // The id is set before the node joins the group, because the group finds its capture and
    // render nodes by it.
    capture_->SetId(kRender2DCaptureChild);
    group_->AddChild(capture_.Get());
    render_ = vitrel::MakeSmart<FboRenderNode>();
    render_->SetId(kRender2DRenderChild);
    group_->AddChild(render_.Get());
    group_->AddChild(vitrel::MakeSmart<RecordingNode>(kRender2DTopChild, &log_).Get());
  }
  SmartPtr<Render2DLayoutNode> group_;
  SmartPtr<FboCaptureNode> capture_;
  SmartPtr<FboRenderNode> render_;
};

// The log shows the plain path: child 40, then child 60, with the capture and render nodes left
// out. The state set at the start is cleared by the layout.
TEST_F(GroupTest, WithoutDelegateOnlyTheMainAndTopChildrenAreLaidOut) {
  States()->SetBool(kBoolStateMainLayoutFirst, true);
  group_->Layout(lp_.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"40", "60"}));
  EXPECT_FALSE(States()->GetBool(kBoolStateMainLayoutFirst));
  EXPECT_FALSE(capture_->IsEnabled());
}

TEST_F(GroupTest, TheDelegateTakesOverAndReachesTheCaptureAndRenderNodes) {
  Delegate delegate;
  delegate.group_to_drive = group_.Get();
  // Passing the delegate to the group is enough: it is told which group it serves, and the capture
  // and render children receive it as well.
  group_->SetDelegate(&delegate);
  EXPECT_EQ(delegate.attached, group_.Get());
  EXPECT_EQ(capture_->GetDelegate(), &delegate);
  EXPECT_EQ(render_->GetDelegate(), &delegate);

  group_->Layout(lp_.get());
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"layout", "capture", "render 01"}));
  EXPECT_EQ(log_, (std::vector<std::string>{"40", "60"}));
  // Capture is only enabled during its part layout.
  EXPECT_FALSE(capture_->IsEnabled());
  EXPECT_FALSE(render_->IsEnabled());

  // Bool 42 lays the group out directly.
  States()->SetBool(kBoolStateDirect2D, true);
  // The earlier calls are dropped, so an empty list proves that the delegate, though still set,
  // was not asked.
  delegate.calls.clear();
  group_->Layout(lp_.get());
  EXPECT_TRUE(delegate.calls.empty());
}

// --- colour pick ----------------------------------------------------------------------------

class PickSteps : public ColorPickSteps {
 public:
  // The bound on mode comes first and keeps the index inside the two-element array, whatever mode
  // the node asks about.
  bool HasPendingPick(int32_t mode) override { return mode < 2 && pending[mode]; }
  void LayoutBeginNode(int32_t mode, vitrel::LayoutParameter*) override {
    log->push_back("begin " + std::to_string(mode));
  }
  void LayoutEndNode(int32_t mode, vitrel::LayoutParameter*) override { log->push_back("end " + std::to_string(mode)); }
  bool pending[2] = {false, false};
  // Points at the log that the child nodes write to, so begin, child and end appear in one
  // sequence. It must be set before a pick is pending.
  std::vector<std::string>* log = nullptr;
};

// Three stages: no pick controller, a controller with nothing pending, and both modes pending. The
// children are laid out for picking alone, so the first two stages leave the log empty.
TEST_F(FrameworkTest, ColourPickNodeFramesItsChildrenOncePerPendingMode) {
  ColorPickLayoutNode node;
  node.AddChild(vitrel::MakeSmart<RecordingNode>(7, &log_).Get());
  node.DoLayout(lp_.get());
  EXPECT_TRUE(log_.empty());
  PickSteps steps;
  steps.log = &log_;
  node.SetPickControler(&steps);
  node.DoLayout(lp_.get());
  EXPECT_TRUE(log_.empty());
  // With two modes pending the one child is laid out twice, each time between the begin and end of
  // its own mode.
  steps.pending[0] = steps.pending[1] = true;
  node.DoLayout(lp_.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"begin 0", "7", "end 0", "begin 1", "7", "end 1"}));
}

// --- background node -------------------------------------------------------------------------

class Command : public vitrel::Renderer {};

class Effect : public BackgroundEffect {
 public:
  explicit Effect(int32_t id) : id(id) {}
  void Layout(vitrel::LayoutParameter* lp) override {
    ++layouts;
    // A new command per layout: its address tells a fresh layout from commands that are queued
    // again.
    lp->AddRenderer(vitrel::MakeSmart<Command>().Get());
  }
  int32_t id;
  int layouts = 0;
};

class Updater : public BackgroundEffectUpdater {
 public:
  void Run(vitrel::Framework*, const vitrel::Vector3d&, float, float) override { ++runs; }
  int runs = 0;
};

// Creates the effects and updaters a node asks for, noting the ids and keeping a reference to the
// newest, so the tests can read the counters of the very objects the node uses.
class Services : public BackgroundEffectServices {
 public:
  SmartPtr<BackgroundEffect> CreateEffect(int32_t effect_id) override {
    created.push_back(effect_id);
    last = vitrel::MakeSmart<Effect>(effect_id);
    return last;
  }
  SmartPtr<BackgroundEffectUpdater> CreateUpdater(int32_t effect_id) override {
    updater_ids.push_back(effect_id);
    updater = vitrel::MakeSmart<Updater>();
    return updater;
  }
  // Points at a member, so it stays valid as long as the services do. The first byte of the record
  // is 1, which stands for a lit style in the choice below.
  const std::vector<uint8_t>* FindLightStyleRecord(int32_t, int32_t) override { return &record; }
  std::vector<int32_t> created;
  std::vector<int32_t> updater_ids;
  SmartPtr<Effect> last;
  SmartPtr<Updater> updater;
  std::vector<uint8_t> record{1, 2};
};

TEST(BackgroundEffectChoiceTest, ViewTypeThenLightStyleDecide) {
  const std::vector<uint8_t> lit{1};
  const std::vector<uint8_t> dark{0, 1};
  const std::vector<uint8_t> empty;
  struct Case {
    int32_t view_type;
    const std::vector<uint8_t>* record;
    int32_t expected;
  };
  // View types 7 and 8 settle it without looking at the record. Otherwise the first byte decides:
  // 1 gives 604, while 0 gives 600 even when a later byte is set. An empty or null record counts
  // as unlit.
  const Case cases[] = {
      {7, &lit, 602}, {8, nullptr, 602}, {3, &lit, 604}, {3, &dark, 600}, {3, &empty, 600}, {3, nullptr, 600},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseBackgroundEffect(c.view_type, c.record), c.expected) << c.view_type;
}

// The chosen id has to reach three places: the effect, the shared settings and the updater.
TEST_F(FrameworkTest, BackgroundNodeOfViewType7LaysOutEffect602) {
  Services services;
  BackgroundSettings shared;
  SmartPtr<BackgroundLayoutNode> node = vitrel::MakeSmart<BackgroundLayoutNode>();
  node->SetServices(&services);
  node->SetSharedSettings(&shared);
  node->SetViewType(7);
  // Turns the light style on, so that it can decide for view type 3 in the second half.
  States()->SetInt(kIntStateBackgroundEffect, kBackgroundLightStyleBit);
  node->DoLayout(lp_.get());
  EXPECT_EQ(services.created, (std::vector<int32_t>{602}));
  EXPECT_EQ(shared.effect_id, 602);
  EXPECT_EQ(services.updater_ids, (std::vector<int32_t>{602}));
  EXPECT_EQ(services.updater->runs, 1);
  EXPECT_EQ(queue_.Size(), 1u);

  // The light style decides for other view types.
  SmartPtr<BackgroundLayoutNode> other = vitrel::MakeSmart<BackgroundLayoutNode>();
  other->SetServices(&services);
  other->SetSharedSettings(&shared);
  other->SetViewType(3);
  other->DoLayout(lp_.get());
  // The services' record starts with 1, so view type 3 ends up with the lit effect.
  EXPECT_EQ(services.created.back(), 604);
}

// The test never empties the queue, so each layout shows as one more command: a cached one with
// the old address, a rebuilt one through the effect's layout count.
TEST_F(FrameworkTest, BackgroundNodeRequeuesCachedCommandsUntilTheMapStateChanges) {
  Services services;
  SmartPtr<BackgroundLayoutNode> node = vitrel::MakeSmart<BackgroundLayoutNode>();
  node->SetServices(&services);
  node->DoLayout(lp_.get());
  ASSERT_TRUE(services.last);
  EXPECT_EQ(services.last->layouts, 1);
  EXPECT_EQ(queue_.Size(), 1u);
  vitrel::Renderer* cached = queue_.GetAt(0);

  node->DoLayout(lp_.get());
  EXPECT_EQ(services.last->layouts, 1);
  ASSERT_EQ(queue_.Size(), 2u);
  EXPECT_EQ(queue_.GetAt(1), cached);
  // The updater runs on the cached way too, although the effect is not laid out.
  EXPECT_EQ(services.updater->runs, 2);

  // A changed map state makes the cached commands stale, but it does not call for another effect.
  States()->SetInt(kIntStateMapMode, 3);
  node->DoLayout(lp_.get());
  EXPECT_EQ(services.last->layouts, 2);
  EXPECT_EQ(services.created.size(), 1u);  // the same effect, laid out again

  // Switched off by bool 55, 142 or 42.
  for (int32_t off : {kBoolStateBackgroundOffFirst, kBoolStateBackgroundOffSecond, kBoolStateDirect2D}) {
    // Each switch is tried alone and set back afterwards, so that every one proves enough by
    // itself.
    States()->SetBool(off, true);
    const size_t before = queue_.Size();
    node->DoLayout(lp_.get());
    EXPECT_EQ(queue_.Size(), before) << off;
    States()->SetBool(off, false);
  }
}

// A layer's own style record: its sub-style for zoom level 16, none for
// other levels.
class LayerStyleRecord : public StyleObject {
 public:
  // Zoom 16.3 is looked up as level 16. The sub-style is a separate object, so the test can tell
  // it from the record itself.
  StyleObject* LookupSubStyle(int32_t sub_index) override { return sub_index == 16 ? zoom16.Get() : nullptr; }
  SmartPtr<LayerStyleRecord> zoom16;
};

// What the effect saw of the layer in its last layout.
class LayerEffect : public BackgroundEffect {
 public:
  void Layout(vitrel::LayoutParameter* lp) override {
    ++layouts;
    // The layer context is in its slot during the layout only, so the effect notes what it needs
    // here. Without a context both pointers become null, and nothing is left over from an earlier
    // layout.
    const auto* layer = static_cast<const BackgroundLayerContext*>(lp->GetContext(kBackgroundLayerSlot));
    tiles = layer != nullptr ? layer->visible_tiles : nullptr;
    style = layer != nullptr ? layer->light_style : nullptr;
    lp->AddRenderer(vitrel::MakeSmart<Command>().Get());
  }
  int layouts = 0;
  TileGroup* tiles = nullptr;
  StyleObject* style = nullptr;
};

class LayerServices : public Services {
 public:
  // Replaces the base version, so the newest effect is found in effect and last stays empty.
  SmartPtr<BackgroundEffect> CreateEffect(int32_t effect_id) override {
    created.push_back(effect_id);
    effect = vitrel::MakeSmart<LayerEffect>();
    return effect;
  }
  SmartPtr<LayerEffect> effect;
};

TEST_F(FrameworkTest, BackgroundNodeHandsItsEffectTheLayersOwnStyleAndRebuildsWhenTheEffectWordChanges) {
  LayerServices services;
  SmartPtr<BackgroundLayoutNode> node = vitrel::MakeSmart<BackgroundLayoutNode>();
  node->SetServices(&services);
  SmartPtr<LayerStyleRecord> record = vitrel::MakeSmart<LayerStyleRecord>();
  record->zoom16 = vitrel::MakeSmart<LayerStyleRecord>();
  LayerLayoutInput input;
  input.group = vitrel::MakeSmart<TileGroup>();
  input.layer_id = 1;
  input.light_style = record;
  node->SetLayerInput(input);
  States()->SetFloat(kFloatStateNodeZoom, 16.3f);

  // Effects off: the layer's tiles, no light style.
  node->DoLayout(lp_.get());
  ASSERT_TRUE(services.effect);
  EXPECT_EQ(services.effect->tiles, input.group.Get());
  EXPECT_EQ(services.effect->style, nullptr);
  // The slot is empty again after the layout, so no later node can meet this layer's context.
  EXPECT_EQ(lp_->GetContext(kBackgroundLayerSlot), nullptr);

  // The lit effects switched on with the camera still: a new layout with
  // the layer's own style for the zoom.
  States()->SetInt(kIntStateBackgroundEffect, kBackgroundLightStyleBit);
  node->DoLayout(lp_.get());
  // The change made the node ask for a second effect, so this is the count of a new object, not
  // the first one standing still.
  EXPECT_EQ(services.effect->layouts, 1);
  EXPECT_EQ(services.effect->style, record->zoom16.Get());
  EXPECT_EQ(services.created.size(), 2u);

  // Nothing changed: the cached commands, no layout.
  node->DoLayout(lp_.get());
  EXPECT_EQ(services.effect->layouts, 1);
}

}  // namespace
}  // namespace maco
