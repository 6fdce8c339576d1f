// The back node under two threads, as a view in two-thread mode runs it:
// the logic thread lays the back out frame after frame with a moving camera
// and hands each frame's renderers over through three-slot frame buffers;
// the render thread takes the newest frame and reads what the back's
// renderer draws (its quad and matrix) while the next frame is laid out.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/common/common_constants.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/view_services.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/handoff/frame_buffers.h"
#include "render/pipeline/render_targets.h"
#include "render/system/gpu_buffer.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int32_t kSize = 32;
constexpr int32_t kFrames = 300;
constexpr int32_t kTileLevel = 12;
constexpr int32_t kTileX = 3000;
constexpr int32_t kTileY = 1500;
constexpr double kTileUnits = 65536.0;

// Hands out one render texture as texture 1, with its data.
class OneTexture : public maco::TextureManagerComponent {
 public:
  SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest&) override {
    return kind == maco::kBackTextureFirst ? texture : nullptr;
  }
  bool HasSourceData(const vitrel::RefCounted* t) override { return t != nullptr && t == texture.Get(); }

  SmartPtr<vitrel::RefCounted> texture;
};

using FrameRenderers = std::vector<SmartPtr<vitrel::Renderer>>;

// What the render thread reads of the back's renderer: the four corners of
// its quad (x, y, z, u, v) and its matrix.
struct DrawnQuad {
  float vertices[4 * 5];
  float matrix[16];
};

// Render side: takes the renderer's newest frame, as its Render does.
bool ReadWhatItDraws(vitrel::Renderer* renderer, DrawnQuad* out) {
  auto* quad = dynamic_cast<maco::BackQuadRenderObj*>(renderer);
  if (quad == nullptr) return false;
  const maco::BackQuadFrame& frame = quad->TakeFrame();
  if (!frame.vertices) return false;
  const void* bytes = frame.vertices->Map(vitrel::kBufferMapRead);
  if (bytes == nullptr) return false;
  memcpy(out->vertices, bytes, sizeof out->vertices);
  frame.vertices->Unmap();
  memcpy(out->matrix, frame.matrix, sizeof out->matrix);
  return true;
}

// A quad is drawn whole when its corners form one axis-aligned rectangle
// at one height.
bool IsWhole(const DrawnQuad& quad) {
  const float* v = quad.vertices;
  auto at = [v](int corner, int field) { return v[corner * 5 + field]; };
  return at(0, 0) == at(2, 0) && at(1, 0) == at(3, 0) && at(0, 1) == at(1, 1) && at(2, 1) == at(3, 1) &&
         at(0, 2) == at(1, 2) && at(1, 2) == at(2, 2) && at(2, 2) == at(3, 2);
}

class BackMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    framework_.SetRenderSystem(rs_.Get());
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(framework_.GetStateMachine()->SetBool(maco::kBoolStateBackEnabled, true));
    textures_ = MakeSmart<OneTexture>();
    // The back binds render textures only; this one has no GPU texture,
    // which the threads here never draw.
    textures_->texture = MakeSmart<vitrel::RenderTexture>(
        false, vitrel::kGraphicsFormatRGBA8, 2, 2, vitrel::SamplerDesc(), false, vitrel::kRenderTextureUsageColor);
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures_.Get()));
    camera_ = MakeSmart<maco::MapCoreCamera>();
    camera_->SetOrbit(0.0f, 0.0f, 0.0f, 16384.0f);
    camera_->ApplyPoseToView();
    camera_->SetPerspective(1.5f, 1.0f, 10.0f, 1e7f);
    camera_->SetViewport(vitrel::CameraViewport{0, 0, kSize, kSize, 0.0f, 1.0f});
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    keys_.assign(1, maco::MakeGridKey(kTileLevel, kTileX, kTileY));
  }
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    framework_.Uninit();
    textures_.Reset();
    camera_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // The camera's target for frame `frame`: a step further across the tile.
  void MoveTo(int32_t frame) {
    const double step = 37.0 * (frame % 1000);
    camera_->SetTargetPoint(vitrel::Vector3d(kTileX * kTileUnits + step, kTileY * kTileUnits + step / 2, 0.0));
    camera_->ApplyPoseToView();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<OneTexture> textures_;
  SmartPtr<maco::MapCoreCamera> camera_;
  maco::KeyGroup keys_;
};

TEST_F(BackMtTest, TheRenderThreadReadsQuadsTheLogicThreadNoLongerWrites) {
  SmartPtr<maco::BackLayoutNode> back = MakeSmart<maco::BackLayoutNode>(&framework_);
  maco::BackKeyRecord record;
  record.keys = &keys_;
  back->SetKeyRecord(record);
  vitrel::FrameBuffers<FrameRenderers> frames(vitrel::kFrameBuffersLocked);

  std::atomic<bool> done{false};
  std::atomic<int32_t> drawn{0};
  std::atomic<int32_t> torn{0};
  std::thread render([&frames, &done, &drawn, &torn]() {
    while (!done.load()) {
      frames.Acquire();
      for (const SmartPtr<vitrel::Renderer>& renderer : frames.Render()) {
        DrawnQuad quad;
        if (!ReadWhatItDraws(renderer.Get(), &quad)) continue;
        drawn.fetch_add(1);
        if (!IsWhole(quad)) torn.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });
  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);
  int32_t queued = 0;
  // Runs the frames, then on until the render thread drew a few of them.
  for (int32_t frame = 0; frame < kFrames || (drawn.load() < 3 && frame < 100 * kFrames); ++frame) {
    MoveTo(frame);
    plain.Clear();
    blended.Clear();
    back->Layout(&lp);
    FrameRenderers& next = frames.Write();
    next.clear();
    for (size_t i = 0; i < plain.Size(); ++i) next.emplace_back(plain.GetAt(i));
    queued += static_cast<int32_t>(plain.Size());
    frames.Publish();
  }
  done.store(true);
  render.join();
  plain.Clear();
  for (int i = 0; i < 3; ++i) frames.SlotAt(i).clear();
  EXPECT_GE(queued, kFrames);
  EXPECT_GT(drawn.load(), 0);
  EXPECT_EQ(0, torn.load());
}

}  // namespace
