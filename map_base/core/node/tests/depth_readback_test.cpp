/*
 * Takes the depth read-back component through its cycle: a user turns capturing on, a render frame
 * reads pixels through a capture source, and point queries compare a projected point with the
 * stored depth. The GL fixture paints known colours on a small headless surface, so each answer
 * can be worked out by hand, while a source without GL serves the test of buffer ownership. Time
 * and camera view are fixture members that the tests change between frames. Further tests cover
 * the hit-test services asked through the same component, and the host that files the component
 * together with other services.
 */
#include <GLES3/gl32.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/node/common_component_host.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/node/render_commands.h"
#include "map_base/core/node/tests/depth_test_source.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// With the identity matrix a coordinate maps to (c + 1) / 2 * 32, so an x of 0 falls on column 16,
// well inside the quad of columns 8 to 23.
constexpr int32_t kSurface = 32;
// Slack for a point slightly behind the stored depth. The quad's 128 / 255 is about 0.502, so a
// point at 0.51 still passes (0.502 + 0.01 = 0.512) while one at 0.9 does not.
constexpr float kTolerance = 0.01f;

// Gives the map cameras the same size as the GL surface, so that screen point (16, 16) is the
// exact centre.
vitrel::CameraViewport WholeSurface() {
  vitrel::CameraViewport viewport;
  viewport.width = kSurface;
  viewport.height = kSurface;
  return viewport;
}

// The framework's read-back over the test's render system, with a camera of
// the test: identity view-projection around the origin, the whole surface.
class TestSource : public FrameworkDepthCaptureSource {
 public:
  using FrameworkDepthCaptureSource::FrameworkDepthCaptureSource;
  // Replaces the framework's camera lookup while the pixel read stays inherited, so a real GL read
  // meets a view that the test dictates. The view is copied out on each call, hence a change to it
  // counts from the next frame on.
  bool GetCaptureView(CaptureView* out) override {
    *out = view;
    return true;
  }
  CaptureView view;
};

// The members are declared in the order in which they depend on each other. Destruction runs
// backwards, so the EGL context outlives the render system, and the framework outlives the source
// and the component that were given its address.
class DepthReadbackTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp at once and GoogleTest then skips the test body, so the tests can
  // use source_ and depth_ without checking them.
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kSurface;
    options.height = kSurface;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    rs_ = SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    fw_.SetRenderSystem(rs_.Get());
    ASSERT_TRUE(fw_.Init());
    source_ = std::make_unique<TestSource>(&fw_);
    source_->view.width = kSurface;
    source_->view.height = kSurface;
    // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal, so a point's own x, y and z serve as
    // its projected position and depth.
    for (int i = 0; i < 16; i += 5) source_->view.view_proj[i] = 1.0f;
    // Alpha counts as coverage by default here; the alpha test below clears the bit to see the
    // same pixel judged without it.
    source_->view.settings_flags = kCaptureAlphaTestBit;
    // The clock reads now_, so time stands still until a test adds to it. The component gets a raw
    // pointer to the source and does not own it.
    depth_ = std::make_unique<DepthReadbackComponent>(&fw_, source_.get(), [this] { return now_; });
    param_.render_system = rs_.Get();
    vitrel::Viewport whole;
    whole.width = kSurface;
    whole.height = kSurface;
    rs_->SetViewport(whole);
  }
  // Runs against the order of SetUp: the component still points at the source, and both were given
  // the framework, so the framework is shut down last.
  void TearDown() override {
    depth_.reset();
    source_.reset();
    fw_.Uninit();
  }

  // The frame: depth 0 everywhere (never hides) and a quad over pixels
  // 8..23 whose colour encodes depth 128 / 255 with `alpha`.
  void DrawFrame(uint8_t alpha) {
    // No shader is needed: one clear fills the surface, a second one under a scissor makes the
    // quad. The depth sits in the blue channel here, so black stands for depth 0.
    ClearRenderObj clear(true);
    clear.mask = kClearMaskColor;
    clear.target_count = 1;
    clear.colors[0] = vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f};
    clear.Render(&param_);
    ScissorRenderObj scissor;
    vitrel::ScissorRect rect;
    rect.x = 8;
    rect.y = 8;
    rect.width = 16;
    rect.height = 16;
    scissor.SetRect(&rect);
    scissor.Begin(nullptr);
    // The scissor object is rendered on both sides of the second clear, as the two ends of a
    // bracket. The rectangle starts at 8 and is 16 wide, so the last pixel it covers is 8 + 16 - 1
    // = 23.
    scissor.Render(&param_);
    clear.colors[0] = vitrel::Vector4f{0.0f, 0.0f, 128.0f / 255.0f, alpha / 255.0f};
    clear.Render(&param_);
    scissor.Render(&param_);
    // Returns once the GL has carried out both clears, so the picture is complete before a test
    // asks for a frame.
    glFinish();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework fw_;
  std::unique_ptr<TestSource> source_;
  std::unique_ptr<DepthReadbackComponent> depth_;
  vitrel::RenderDrawParameter param_;
  // Moved by hand. The interval test shows the scale: 100 after a capture is too early for the
  // next one, 500 is enough.
  int64_t now_ = 1000;
};

TEST_F(DepthReadbackTest, AnswersNoCaptureUntilAReadBackThenVisibleOrHidden) {
  const vitrel::Vector3d behind(0.0, 0.0, 0.9);
  EXPECT_EQ(depth_->IsPointVisible(behind, false, kTolerance), kPointNoCapture);
  depth_->AddUser(5);
  EXPECT_TRUE(depth_->IsCapturing());
  // Adding a user starts the capturing but yields no picture by itself, so the answer is the same
  // as before until a render frame has read one.
  EXPECT_EQ(depth_->IsPointVisible(behind, false, kTolerance), kPointNoCapture);

  DrawFrame(255);
  depth_->OnRenderFrame();
  struct Case {
    vitrel::Vector3d point;
    bool clamp;
    int32_t expected;
  };
  // The positions follow (c + 1) / 2 * 32. An x of -0.9 gives 1.6, column 1, left of the quad. An
  // x of 2 gives 48, past column 31, and is refused or clamped. A y of 1 gives exactly 32, one
  // past the end, yet counts as row 31 even without clamping.
  const Case cases[] = {
      {vitrel::Vector3d(0.0, 0.0, 0.9), false, kPointHidden},     // behind the quad
      {vitrel::Vector3d(0.0, 0.0, 0.2), false, kPointVisible},    // in front of it
      {vitrel::Vector3d(0.0, 0.0, 0.51), false, kPointVisible},   // within the tolerance
      {vitrel::Vector3d(-0.9, -0.9, 0.9), false, kPointVisible},  // beside it: depth 0 never hides
      {vitrel::Vector3d(2.0, 0.0, 0.9), false, kPointOutsideCapture},
      {vitrel::Vector3d(2.0, 0.0, 0.9), true, kPointVisible},   // clamped onto the last column
      {vitrel::Vector3d(0.0, 1.0, 0.9), false, kPointVisible},  // top edge: the last stored row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(depth_->IsPointVisible(c.point, c.clamp, kTolerance), c.expected)
        << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

// Alpha 100 / 255 is about 0.39, too little to count as covered while the alpha bit is set, so the
// quad's depth of 0.502 does not hide the point at 0.9 behind it.
TEST_F(DepthReadbackTest, WithAlphaTestALowAlphaPixelNeverHides) {
  depth_->AddUser(1);
  DrawFrame(100);
  depth_->OnRenderFrame();
  EXPECT_EQ(depth_->IsPointVisible(vitrel::Vector3d(0.0, 0.0, 0.9), false, kTolerance), kPointVisible);
  // Alpha test off (bit 4 of the settings clear): the same pixel hides.
  source_->view.settings_flags = 0;
  // The clock has not moved since the first capture, so without an explicit request the next frame
  // would fall inside the interval and the old picture would keep answering.
  depth_->RequestCapture();
  depth_->OnRenderFrame();
  EXPECT_FALSE(depth_->IsAlphaTestOn());
  EXPECT_EQ(depth_->IsPointVisible(vitrel::Vector3d(0.0, 0.0, 0.9), false, kTolerance), kPointHidden);
}

// The identity of the capture object tells whether a read took place. The test holds first and
// second, which keeps them alive, so a new capture cannot turn up at an address already seen.
TEST_F(DepthReadbackTest, CapturesOncePerIntervalOrWhenTheCameraMoved) {
  depth_->AddUser(1);
  DrawFrame(255);
  depth_->OnRenderFrame();
  SmartPtr<DepthCapture> first = depth_->GetCurrentCapture();
  ASSERT_TRUE(first);

  // Time 1100, only 100 after the capture at 1000.
  now_ += 100;
  depth_->OnRenderFrame();
  EXPECT_EQ(depth_->GetCurrentCapture(), first);
  // Camera moves count only in capture mode 1.
  source_->view.zoom = 5.0f;
  depth_->OnRenderFrame();
  EXPECT_EQ(depth_->GetCurrentCapture(), first);
  // Neither clock nor zoom changes here. The zoom of 5 was passed over a moment ago, and switching
  // the mode alone makes the same difference count.
  source_->view.capture_mode = kDepthCaptureOnCameraModeValue;
  depth_->OnRenderFrame();
  SmartPtr<DepthCapture> second = depth_->GetCurrentCapture();
  EXPECT_NE(second, first);
  // The same camera again: no capture before the interval has passed.
  now_ += 100;
  depth_->OnRenderFrame();
  EXPECT_EQ(depth_->GetCurrentCapture(), second);
  // From 1200 to 1600, which is 500 after the second capture at 1100, so the interval has passed
  // although the camera is still.
  now_ += 400;
  depth_->OnRenderFrame();
  EXPECT_NE(depth_->GetCurrentCapture(), second);
  // Mode 2 never reads back.
  source_->view.capture_mode = kDepthCaptureOffValue;
  SmartPtr<DepthCapture> third = depth_->GetCurrentCapture();
  // Well past the interval, so that a missing capture can be put down to the mode alone.
  now_ += 1000;
  depth_->OnRenderFrame();
  EXPECT_EQ(depth_->GetCurrentCapture(), third);
}

// Two users are needed to tell the cases apart: the first removal has to leave the capturing and
// the stored picture as they were, the second ends both.
TEST_F(DepthReadbackTest, RemovingTheLastUserStopsCapturingAndDropsTheCapture) {
  depth_->AddUser(1);
  depth_->AddUser(2);
  DrawFrame(255);
  depth_->OnRenderFrame();
  depth_->RemoveUser(1);
  EXPECT_TRUE(depth_->IsCapturing());
  EXPECT_NE(depth_->IsPointVisible(vitrel::Vector3d(0.0, 0.0, 0.9), false, kTolerance), kPointNoCapture);
  depth_->RemoveUser(2);
  EXPECT_FALSE(depth_->IsCapturing());
  EXPECT_EQ(depth_->IsPointVisible(vitrel::Vector3d(0.0, 0.0, 0.9), false, kTolerance), kPointNoCapture);
  // Frames while not capturing read nothing.
  depth_->OnRenderFrame();
  EXPECT_FALSE(depth_->GetCurrentCapture());
  // A new user starts over.
  depth_->AddUser(3);
  // Moves past the interval, so the frame is due whatever time of an earlier capture the component
  // may still remember.
  now_ += 1000;
  depth_->OnRenderFrame();
  EXPECT_EQ(depth_->IsPointVisible(vitrel::Vector3d(0.0, 0.0, 0.9), false, kTolerance), kPointHidden);
}

TEST_F(DepthReadbackTest, TheFrameworkSourceNeedsAPipelineForItsCallback) {
  // The callback hangs after the pipeline's depth pre-pass; a framework
  // without a pipeline (nor the end of its render phase) gets none.
  int calls = 0;
  FrameworkDepthCaptureSource source(&fw_);
  EXPECT_FALSE(source.InstallRenderCallback([&calls] { ++calls; }));
  // Goes through a start and a render end, so that a callback kept in spite of the refusal would
  // show up in calls.
  fw_.Start();
  fw_.EndRender(16);
  EXPECT_EQ(calls, 0);
  // Removing has to be harmless even though nothing was installed.
  source.RemoveRenderCallback();
  fw_.Stop();
}

// The view of a real map camera has to carry the angles that the camera helpers compute, and those
// angles must then trigger captures when they change.
TEST_F(DepthReadbackTest, TheFrameworkSourceCapturesWithTheMapCoreCamerasAngles) {
  SmartPtr<MapCoreCamera> camera = vitrel::MakeSmart<MapCoreCamera>();
  camera->SetViewport(WholeSurface());
  camera->SetOrbit(30.0f, 50.0f, 0.25f, 1000.0f);
  fw_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  FrameworkDepthCaptureSource source(&fw_);
  CaptureView view;
  ASSERT_TRUE(source.GetCaptureView(&view));
  EXPECT_NEAR(view.elevation, CameraElevationDegrees(*camera), 1e-4f);
  EXPECT_NEAR(view.rotation, CameraRotationDegrees(*camera), 1e-4f);
  EXPECT_NEAR(view.elevation, 50.0f, 1e-3f);
  // The comparison with the helper above would also hold if both gave zero; this bound rules that
  // out.
  EXPECT_GT(view.rotation, 1.0f);
  EXPECT_EQ(view.width, kSurface);
  EXPECT_FLOAT_EQ(view.scale_x, 1.0f);
  EXPECT_FLOAT_EQ(view.density, 1.0f);
  // The packed depth's alpha is no coverage.
  EXPECT_EQ(view.settings_flags, 0);

  // Between intervals a turn of the camera captures again (capture mode 1),
  // a still camera does not.
  fw_.GetStateMachine()->SetupEntries();
  fw_.GetStateMachine()->SetInt(kIntStateDepthCaptureMode, kDepthCaptureOnCameraMove);
  std::vector<int32_t> reads;
  class CountingSource : public FrameworkDepthCaptureSource {
   public:
    // Keeps the framework's real camera view and replaces what surrounds it. Installing reports
    // success, and a read calls done before it returns and leaves the buffer untouched, which is
    // enough because the test counts reads and looks at no depth.
    CountingSource(vitrel::Framework* framework, std::vector<int32_t>* reads)
        : FrameworkDepthCaptureSource(framework), reads_(reads) {}
    bool InstallRenderCallback(std::function<void()>) override { return true; }
    void RemoveRenderCallback() override {}
    bool ReadPixels(int32_t, int32_t, int32_t width, int32_t, uint8_t*, ReadDone done) override {
      reads_->push_back(width);
      done(true);
      return true;
    }
    std::vector<int32_t>* reads_;
  } counting(&fw_, &reads);
  // The clock is fixed at 1000, so after the first capture the interval cannot run out and each
  // further read has to come from the camera.
  DepthReadbackComponent depth(&fw_, &counting, [] { return int64_t{1000}; });
  depth.AddUser(1);
  // The first capture, then one for each of the camera's angles as the
  // component learns them; afterwards the still camera captures no more.
  for (int32_t frame = 0; frame < 4; ++frame) depth.OnRenderFrame();
  // The number of frames needed to learn the angles is left open; what matters is that the count
  // stops growing once the camera is still.
  const size_t settled = reads.size();
  EXPECT_GE(settled, 1u);
  depth.OnRenderFrame();
  EXPECT_EQ(reads.size(), settled);
  // The elevation drops from 50 to 20 with everything else unchanged, and a single frame must add
  // exactly one read.
  camera->SetOrbit(30.0f, 20.0f, 0.25f, 1000.0f);
  depth.OnRenderFrame();
  EXPECT_EQ(reads.size(), settled + 1);
  depth.RemoveUser(1);
  fw_.GetRenderView()->SetCamera(nullptr, nullptr);
}

TEST_F(DepthReadbackTest, HitTestsAskTheServicesInTheirOrderUntilOneAnswers) {
  class Service : public vitrel::Component, public ScreenHitTestService {
   public:
    // Logs its name, keeps the ray it was given and appends its prepared points. An empty list
    // means no hit, which sends the walk on to the next service.
    Service(std::vector<std::string>* asked, const char* name, std::vector<vitrel::Vector3d> points)
        : asked_(asked), name_(name), points_(std::move(points)) {}
    bool HitTestRay(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction,
                    std::vector<vitrel::Vector3d>* results) override {
      asked_->push_back(name_);
      origin_ = origin;
      direction_ = direction;
      results->insert(results->end(), points_.begin(), points_.end());
      return !points_.empty();
    }
    std::vector<std::string>* asked_;
    const char* name_;
    std::vector<vitrel::Vector3d> points_;
    vitrel::Vector3d origin_;
    vitrel::Vector3d direction_;
  };
  SmartPtr<CoreUserParameter> params = vitrel::MakeSmart<CoreUserParameter>(&fw_);
  ASSERT_TRUE(params->InstallCullServices());
  auto table = vitrel::MakeSmart<vitrel::ComponentTable>(true);
  table->Attach(&fw_);
  params->GetPointLights().SetComponentTable(1, table.Get());
  std::vector<std::string> asked;
  const vitrel::Vector3d building(10.0, 20.0, 30.0);
  // Listed, and so registered, in the reverse of the order expected below: the slot decides who is
  // asked first, not the time of registration.
  struct Slot {
    HitTestSlot slot;
    const char* name;
    std::vector<vitrel::Vector3d> points;
  } slots[] = {{HitTestSlot::kBuildings, "buildings", {building}},
               {HitTestSlot::kCollisionKind1024, "1024", {}},
               {HitTestSlot::kCollisionKind128, "128", {}}};
  std::vector<Service*> services;
  for (int32_t i = 0; i < 3; ++i) {
    auto host = vitrel::MakeSmart<vitrel::ComponentHost>();
    std::unique_ptr<vitrel::Component> service = std::make_unique<Service>(&asked, slots[i].name, slots[i].points);
    // The raw pointer is taken before the unique_ptr is handed over, because the test later reads
    // the ray and changes the points through it. The local host reference ends with each pass, so
    // from then on the table has to keep host and service alive.
    services.push_back(static_cast<Service*>(service.get()));
    ASSERT_TRUE(host->AddComponent(0x70u + static_cast<uint32_t>(i), service));
    ASSERT_TRUE(table->Add(900 + i, host.Get()));
    // A service is addressed by table id and component key; for the last slot, i = 2, that is 902
    // and 0x72.
    RegisterHitTestService(slots[i].slot, {900 + i, 0x70u + static_cast<uint32_t>(i)});
  }
  SmartPtr<MapCoreCamera> camera = vitrel::MakeSmart<MapCoreCamera>();
  camera->SetViewport(WholeSurface());
  camera->SetTargetPoint(vitrel::Vector3d(5.0, 6.0, 0.0));
  // With all angles zero the eye stands above the target (5, 6, 0), so the ray through the middle
  // pixel starts at x 5 and y 6 and runs along -z.
  camera->SetOrbit(0.0f, 0.0f, 0.0f, 1000.0f);
  camera->UpdateMatrices();
  fw_.GetRenderView()->SetCamera(camera.Get(), nullptr);

  std::vector<vitrel::Vector3d> hits;
  depth_->HitTest(vitrel::Vector2f{16.0f, 16.0f}, &hits);
  EXPECT_EQ(asked, (std::vector<std::string>{"128", "1024", "buildings"}));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].x, building.x);
  // The ray of the screen centre: from the eye straight down at the target.
  EXPECT_NEAR(services[2]->origin_.x, 5.0, 1e-6);
  EXPECT_NEAR(services[2]->origin_.y, 6.0, 1e-6);
  EXPECT_NEAR(services[2]->direction_.z, -1.0, 1e-6);

  // An answering service ends the walk; a filled list asks nobody.
  services[2]->points_ = {vitrel::Vector3d(1.0, 1.0, 1.0)};
  asked.clear();
  hits.clear();
  depth_->HitTest(vitrel::Vector2f{16.0f, 16.0f}, &hits);
  EXPECT_EQ(asked, (std::vector<std::string>{"128"}));
  asked.clear();
  // Only the log was cleared, so hits still holds the point of the previous call and the walk does
  // not start.
  depth_->HitTest(vitrel::Vector2f{16.0f, 16.0f}, &hits);
  EXPECT_TRUE(asked.empty());
  // Without a map camera nothing is asked.
  fw_.GetRenderView()->SetCamera(nullptr, nullptr);
  hits.clear();
  depth_->HitTest(vitrel::Vector2f{16.0f, 16.0f}, &hits);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(hits.empty());

  // Registering names no framework, so the entries are not tied to this test's objects and have to
  // be taken out before another test runs.
  for (const Slot& slot : slots) UnregisterHitTestService(slot.slot);
  params->DetachFramework();
}

// A service object of the test, filed through a maker.
struct NamedService {
  std::string name;
};

// The host files the view's services after its read-back, in their order,
// each under the key its maker gave; a maker that answers none files
// nothing, and a framework without makers gets the read-back alone.
TEST(CommonComponentHostTest, FilesTheViewsServicesAfterTheReadBackInOrder) {
  // The expected count includes the read-back itself: two makers that answer give 1 + 2 = 3.
  struct Case {
    const char* what;
    bool install;
    bool playAnswers;
    size_t expected;
  } cases[] = {
      {"both services", true, true, 3},
      {"a maker that answers none", true, false, 2},
      {"no makers", false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    std::vector<std::string> order;
    if (c.install) {
      // Installed before the weather maker on purpose: the log must still show the weather first,
      // so the kind of service sets the order, not the moment of installing.
      ASSERT_TRUE(InstallCommonServiceMaker(
          &framework, CommonService::kWeatherPlay, kWeatherPlayServiceKey,
          [&](vitrel::Framework* owner, vitrel::ComponentHost* host) -> std::unique_ptr<vitrel::Component> {
            EXPECT_EQ(owner, &framework);
            // The services before it are filed already.
            NamedService* weather = FindOwnedService<NamedService>(host, kWeatherServiceKey);
            // Logged before the maker may decline, so both installing cases expect the same order.
            // The weather's name in the entry proves that it could already be looked up.
            order.push_back(weather != nullptr ? "play after " + weather->name : "play alone");
            if (!c.playAnswers) return nullptr;
            return std::make_unique<OwnedService<NamedService>>(std::make_unique<NamedService>(NamedService{"play"}));
          }));
      ASSERT_TRUE(InstallCommonServiceMaker(
          &framework, CommonService::kWeather, kWeatherServiceKey,
          [&](vitrel::Framework*, vitrel::ComponentHost* host) -> std::unique_ptr<vitrel::Component> {
            EXPECT_NE(host->GetComponent(DepthReadbackComponent::kKey), nullptr) << "the read-back comes first";
            order.push_back("weather");
            return std::make_unique<OwnedService<NamedService>>(
                std::make_unique<NamedService>(NamedService{"weather"}));
          }));
    }
    SmartPtr<vitrel::Scene> scene = vitrel::MakeSmart<vitrel::Scene>();
    scene->Initialize(&framework);
    SmartPtr<CommonComponentHost> host = vitrel::MakeSmart<CommonComponentHost>();
    host->AttachScene(scene.Get());
    host->AttachScene(scene.Get());  // made once
    EXPECT_NE(host->GetDepthReadback(), nullptr);
    // Checked after the second attach, so a host that made its services twice would show in the
    // log of makers.
    EXPECT_EQ(host->GetComponentCount(), c.expected);
    if (c.install) {
      EXPECT_EQ(order, (std::vector<std::string>{"weather", "play after weather"}));
      ASSERT_NE(FindOwnedService<NamedService>(host.Get(), kWeatherServiceKey), nullptr);
      EXPECT_EQ(FindOwnedService<NamedService>(host.Get(), kWeatherPlayServiceKey) != nullptr, c.playAnswers);
      // Taken back, the object is the caller's again.
      auto* service = dynamic_cast<OwnedService<NamedService>*>(host->GetComponent(kWeatherServiceKey));
      ASSERT_NE(service, nullptr);
      // Ownership passes to the caller here, and the lookup by key yields null from then on.
      std::unique_ptr<NamedService> taken = service->Take();
      ASSERT_TRUE(taken);
      EXPECT_EQ(taken->name, "weather");
      EXPECT_EQ(FindOwnedService<NamedService>(host.Get(), kWeatherServiceKey), nullptr);
    }
    // The host is attached to the scene and the scene to the framework, so they are released in
    // that order before the framework shuts down.
    host = nullptr;
    scene = nullptr;
    framework.Uninit();
  }
}

TEST(CommonComponentHostTest, RegistersTheSharedTechniqueLibraries) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  ASSERT_TRUE(egl.Init(options));
  SmartPtr<vitrel::OGLRenderSystem> rs =
      SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, egl.es_minor_version());
  ASSERT_TRUE(rs->Initialize(nullptr, 0));
  vitrel::RenderManager* manager = rs->GetRenderManager();
  // The manager may hold libraries already, so the test compares the growth and not the total.
  const size_t before = manager->GetTechniqueLibraryCount();
  EXPECT_EQ(CommonComponentHost::RegisterTechniqueLibraries(manager), 4);
  EXPECT_EQ(manager->GetTechniqueLibraryCount(), before + 4);
  EXPECT_EQ(CommonComponentHost::RegisterTechniqueLibraries(nullptr), 0);
}

}  // namespace
}  // namespace maco

namespace maco {
namespace {

// The clock advances by 1000 at each query, so every frame is due. The source fills its reads with
// 1, 2, 3 and so on, so writing into a held buffer would change the first byte.
TEST(DepthReadbackBufferTest, AHeldCaptureIsNeverWrittenAgain) {
  depth_test::PatternSource source(8);
  int64_t now = 0;
  std::unique_ptr<DepthReadbackComponent> depth =
      std::make_unique<DepthReadbackComponent>(nullptr, &source, [&now] { return now += 1000; });
  depth->AddUser(1);
  EXPECT_EQ(source.installs.load(), 1);
  // The callback is installed for the first user; a second one joins without another install.
  depth->AddUser(2);
  EXPECT_EQ(source.installs.load(), 1);

  depth->OnRenderFrame();
  SmartPtr<DepthCapture> first = depth->GetCurrentCapture();
  ASSERT_TRUE(first);
  const uint8_t value = first->GetPixels()[0];
  ASSERT_NE(first->GetSnapshot(), nullptr);
  // Two more reads: the first capture became the back buffer after the
  // second, but it is held here, so the third read went elsewhere.
  depth->OnRenderFrame();
  depth->OnRenderFrame();
  EXPECT_EQ(source.reads.load(), 3);
  EXPECT_TRUE(depth_test::Uniform(*first));
  EXPECT_EQ(first->GetPixels()[0], value);
  EXPECT_NE(depth->GetCurrentCapture(), first);

  // Without a holder the two buffers take turns.
  first.Reset();
  SmartPtr<DepthCapture> current = depth->GetCurrentCapture();
  // Kept for comparing addresses only. The reference has to go before the frames run, since a held
  // capture would be passed over as a back buffer; the fourth read then fills the other buffer and
  // the fifth comes back to this one.
  DepthCapture* current_raw = current.Get();
  current.Reset();
  depth->OnRenderFrame();
  depth->OnRenderFrame();
  EXPECT_EQ(depth->GetCurrentCapture().Get(), current_raw);
}

}  // namespace
}  // namespace maco
