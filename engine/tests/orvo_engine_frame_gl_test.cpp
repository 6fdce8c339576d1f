// Frames of the engine object on a Mesa context: `render` runs the work
// queued for the host's thread before the device's frame, and
// `pushRendererState` / `popRenderState` give the host back the GL bindings,
// active texture unit and depth-write mask it had.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "app/work_queue.h"
#include "devkit/egl/egl_headless.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_task_queue.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/log.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

// The GL state that push and pop look after.
struct FrameGlState {
  GLuint array = 0;
  GLuint elementArray = 0;
  GLenum activeTexture = GL_TEXTURE0;
  GLboolean depthMask = GL_TRUE;

  bool operator==(const FrameGlState& o) const {
    return array == o.array && elementArray == o.elementArray && activeTexture == o.activeTexture &&
           depthMask == o.depthMask;
  }
};

std::ostream& operator<<(std::ostream& os, const FrameGlState& s) {
  return os << "{array " << s.array << ", element " << s.elementArray << ", texture unit "
            << (s.activeTexture - GL_TEXTURE0) << ", depth mask " << static_cast<int>(s.depthMask) << "}";
}

void FrameApply(const FrameGlState& s) {
  glBindBuffer(GL_ARRAY_BUFFER, s.array);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.elementArray);
  glActiveTexture(s.activeTexture);
  glDepthMask(s.depthMask);
}

FrameGlState FrameRead() {
  FrameGlState s;
  GLint value = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
  s.array = static_cast<GLuint>(value);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
  s.elementArray = static_cast<GLuint>(value);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  s.activeTexture = static_cast<GLenum>(value);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
  return s;
}

// A task of the timed task queue that notes its run.
class FrameNoteTask : public orvo_app::IWorkHandler {
 public:
  FrameNoteTask(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void run(orvo_app::WorkItem*) override { log_->push_back(name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class FrameLogicObserver : public veld::IMapFrameObserver {
 public:
  explicit FrameLogicObserver(std::vector<std::string>* log) : log_(log) {}
  void onLogicFrame(const veld::MapLogicFrameInfo&) override { log_->push_back("logic frame"); }

 private:
  std::vector<std::string>* log_;
};

class OrvoEngineFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = 16;
    options.height = 16;
    ASSERT_TRUE(egl_.Init(options));
    glGenBuffers(3, buffers_);
  }

  void TearDown() override {
    GetGLOverlayRenderSettings().backendKind = 0;
    FrameApply(FrameGlState());
    glDeleteBuffers(3, buffers_);
    for (int32_t id : takenDevices_) hub_.releaseDevice(id);
  }

  // An engine registered with the test's hub; it gets a device when one is
  // free.
  std::unique_ptr<VeldOrvoEngine> MakeEngine() {
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    engine->viewBinding().setHubForTest(&hub_);
    EngineInitRecord record;
    engine->init(&record);
    return engine;
  }

  // Takes every free device slot of the hub.
  void TakeAllDevices() {
    EngineInitRecord record;
    for (int32_t id = hub_.allocateDevice(record); id != -1; id = hub_.allocateDevice(record)) {
      takenDevices_.push_back(id);
    }
    ASSERT_EQ(9u, takenDevices_.size());
  }

  devkit::HeadlessEgl egl_;
  OrvoControllerHub hub_;
  GLuint buffers_[3] = {0, 0, 0};
  std::vector<int32_t> takenDevices_;
};

TEST_F(OrvoEngineFrameTest, PopGivesTheHostItsGlStateBack) {
  const GLuint b1 = buffers_[0];
  const GLuint b2 = buffers_[1];
  const GLuint b3 = buffers_[2];
  struct Case {
    const char* name;
    int32_t backendKind;
    FrameGlState host;      // what the host had at push
    FrameGlState drawn;     // what the drawing between push and pop left
    FrameGlState expected;  // what the host finds after pop
  };
  const Case cases[] = {
      {"everything bound is restored",
       0,
       {b1, b2, GL_TEXTURE3, GL_FALSE},
       {b3, b3, GL_TEXTURE0, GL_TRUE},
       {b1, b2, GL_TEXTURE3, GL_FALSE}},
      // Unbound buffers and texture unit 0 are not restored; the depth mask
      // always is.
      {"nothing bound restores only the depth mask",
       0,
       {0, 0, GL_TEXTURE0, GL_TRUE},
       {b1, b2, GL_TEXTURE2, GL_FALSE},
       {b1, b2, GL_TEXTURE2, GL_TRUE}},
      {"another back end makes no GL calls",
       1,
       {b1, b2, GL_TEXTURE3, GL_FALSE},
       {b3, b3, GL_TEXTURE0, GL_TRUE},
       {b3, b3, GL_TEXTURE0, GL_TRUE}},
  };
  std::unique_ptr<VeldOrvoEngine> engine = MakeEngine();
  ASSERT_NE(-1, engine->viewBinding().deviceId());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetGLOverlayRenderSettings().backendKind = c.backendKind;
    FrameApply(c.host);
    engine->pushRendererState();
    FrameApply(c.drawn);
    engine->popRenderState();
    EXPECT_EQ(c.expected, FrameRead());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

TEST_F(OrvoEngineFrameTest, SavedStateLastsUntilTheNextPush) {
  std::unique_ptr<VeldOrvoEngine> engine = MakeEngine();
  ASSERT_NE(-1, engine->viewBinding().deviceId());
  const FrameGlState host{buffers_[0], buffers_[1], GL_TEXTURE1, GL_FALSE};
  FrameApply(host);
  engine->pushRendererState();
  engine->popRenderState();
  // A second pop without a push restores what the last push saved.
  FrameApply(FrameGlState{buffers_[2], buffers_[2], GL_TEXTURE0, GL_TRUE});
  engine->popRenderState();
  EXPECT_EQ(host, FrameRead());
}

TEST_F(OrvoEngineFrameTest, WithoutAHubPushAndPopLeaveGlAlone) {
  VeldOrvoEngine engine(false);
  const FrameGlState drawn{buffers_[2], buffers_[2], GL_TEXTURE0, GL_TRUE};
  FrameApply(FrameGlState{buffers_[0], buffers_[1], GL_TEXTURE3, GL_FALSE});
  engine.pushRendererState();
  FrameApply(drawn);
  engine.popRenderState();
  EXPECT_EQ(drawn, FrameRead());
}

TEST_F(OrvoEngineFrameTest, TheTenthMapLivesWithoutADeviceAndStillDrainsItsQueues) {
  ASSERT_NO_FATAL_FAILURE(TakeAllDevices());
  std::vector<std::string> ran;
  FrameNoteTask task(&ran, "task");
  platform::LogCapture log;
  std::unique_ptr<VeldOrvoEngine> engine = MakeEngine();
  EXPECT_EQ(-1, engine->viewBinding().deviceId());
  int limitLines = 0;
  for (const platform::LogEntry& entry : log.Entries()) {
    if (entry.tag == "mapcore" && entry.message.find("地图同时创建已达上限") != std::string::npos) ++limitLines;
  }
  EXPECT_EQ(1, limitLines);
  EXPECT_TRUE(log.Contains("mapcore", "************************************************"));
  // Its frame only keeps the engine id: there is no view.
  engine->createEngineWithFrame(77, 0, 0, 16, 16, 16, 16, 4);
  EXPECT_EQ(77, engine->getEngineId());
  EXPECT_EQ(nullptr, engine->viewBinding().viewEntry());
  EXPECT_FALSE(engine->isEngineCreated(77));
  EXPECT_EQ(0u, hub_.entryCount());

  // The frame runs what is due on both queues; nothing else happens.
  engine->taskQueues().timed()->post(&task);
  engine->taskQueues().function()->post([&ran]() { ran.push_back("function"); });
  engine->render(0);
  EXPECT_EQ(std::vector<std::string>({"task", "function"}), ran);

  // Without a device push does nothing; pop restores the start values: no
  // binding, no texture unit change, depth writes on.
  const FrameGlState host{buffers_[0], buffers_[1], GL_TEXTURE2, GL_FALSE};
  FrameApply(host);
  engine->pushRendererState();
  engine->popRenderState();
  EXPECT_EQ((FrameGlState{buffers_[0], buffers_[1], GL_TEXTURE2, GL_TRUE}), FrameRead());
  engine->postRender(0);
  EXPECT_EQ((FrameGlState{buffers_[0], buffers_[1], GL_TEXTURE2, GL_TRUE}), FrameRead());
}

TEST_F(OrvoEngineFrameTest, RenderRunsQueuedWorkBeforeTheDeviceFrame) {
  // The tasks outlive the engine, whose queue still holds one at the end.
  std::vector<std::string> ran;
  FrameLogicObserver observer(&ran);
  FrameNoteTask now(&ran, "task");
  FrameNoteTask later(&ran, "later task");
  FrameNoteTask posted(&ran, "task posted while draining");
  std::unique_ptr<VeldOrvoEngine> engine = MakeEngine();
  const int32_t device = engine->viewBinding().deviceId();
  ASSERT_NE(-1, device);
  hub_.getController()->frameLoop().setFrameObserver(device, &observer);

  // The function runs after the task queue's entries and posts a task that
  // waits for the next frame.
  engine->taskQueues().function()->post([&]() {
    ran.push_back("function");
    engine->taskQueues().timed()->post(&posted);
  });
  engine->taskQueues().timed()->postDelayed(&later, 60 * 1000);
  engine->taskQueues().timed()->post(&now);

  engine->render(0);
  EXPECT_EQ(std::vector<std::string>({"task", "function", "logic frame"}), ran);
  EXPECT_EQ(2u, engine->taskQueues().timed()->size()) << "the posted task and the one not due yet";

  ran.clear();
  engine->render(0);
  EXPECT_EQ(std::vector<std::string>({"task posted while draining", "logic frame"}), ran);
  EXPECT_EQ(1u, engine->taskQueues().timed()->size());
  hub_.getController()->frameLoop().setFrameObserver(device, nullptr);
}

}  // namespace
