// Renderers made and dropped on the logic thread while the render thread
// runs the GPU commands and draws they queued: the buffers, commands and
// draw renderers cross the threads by their reference counts only.
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "particle/render/map_particle_renderer.h"
#include "particle/render/tests/particle_effect_fixture.h"
#include "particle/render/tests/particle_gl_support.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace particle {
namespace test {
namespace {

const ::testing::Environment* const kGlEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<ParticleGlEnvironment>().release());

// The frames the logic thread hands over, in order; an empty frame ends.
class FrameChannel {
 public:
  using Frame = std::vector<vitrel::SmartPtr<vitrel::Renderer>>;
  void Push(Frame frame) {
    std::lock_guard<std::mutex> hold(lock_);
    frames_.push_back(std::move(frame));
    ready_.notify_one();
  }
  Frame Pop() {
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [this] { return !frames_.empty(); });
    Frame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Frame> frames_;
};

TEST(MapParticleRendererMtTest, RenderersComeAndGoWhileTheRenderThreadRunsTheirCommands) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  const std::string effect = SpriteEffect(6);
  FrameChannel channel;
  // The render thread takes the context.
  ASSERT_TRUE(gl->egl.ReleaseCurrent());
  int drawnFrames = 0;
  // The render system draws on the thread it knows as its render thread.
  const uint64_t mainThread = gl->rs->GetParameter().m_threadID;
  std::mutex started;
  std::condition_variable startedCv;
  bool renderReady = false;
  std::thread render([&] {
    const bool current = gl->egl.MakeCurrent();
    {
      std::lock_guard<std::mutex> hold(started);
      if (current) gl->rs->GetParameter().m_threadID = static_cast<uint64_t>(syscall(SYS_gettid));
      renderReady = true;
      startedCv.notify_one();
    }
    if (!current) return;
    vitrel::RenderDrawParameter draw{gl->rs.Get(), 0, nullptr};
    for (;;) {
      FrameChannel::Frame frame = channel.Pop();
      if (frame.empty()) break;
      for (auto& r : frame) r->Render(&draw);
      ++drawnFrames;
    }
    gl->egl.ReleaseCurrent();
  });
  {
    std::unique_lock<std::mutex> hold(started);
    startedCv.wait(hold, [&] { return renderReady; });
  }
  constexpr int kRenderers = 20;
  constexpr int kFramesEach = 4;
  int64_t now = 1000;
  for (int i = 0; i < kRenderers; ++i) {
    auto take = [](vitrel::RefQueue<vitrel::Renderer>& q) {
      FrameChannel::Frame out;
      for (size_t k = 0; k < q.Size(); ++k) out.emplace_back(q.GetAt(k));
      return out;
    };
    vitrel::LayoutParameter setup;
    vitrel::RefQueue<vitrel::Renderer> setupQueue;
    setup.SetQueues(&setupQueue, &setupQueue);
    auto r = createParticleRenderer([&now] { return now; });
    ParticleRendererSettings s;
    s.framework = &gl->framework;
    s.context = &setup;
    s.maxInstances = 100;
    s.effectData = reinterpret_cast<const uint8_t*>(effect.data());
    s.effectSize = static_cast<int32_t>(effect.size());
    r->init(s);
    channel.Push(take(setupQueue));
    for (int f = 0; f < kFramesEach; ++f) {
      now += 200;
      vitrel::LayoutParameter param;
      vitrel::RefQueue<vitrel::Renderer> queue;
      param.SetQueues(&queue, &queue);
      r->frame(&param);
      channel.Push(take(queue));
    }
    // Dropped while its last frames may still be drawn.
    r.reset();
  }
  channel.Push(FrameChannel::Frame());
  render.join();
  EXPECT_EQ(drawnFrames, kRenderers * (kFramesEach + 1));
  gl->rs->GetParameter().m_threadID = mainThread;
  ASSERT_TRUE(gl->egl.MakeCurrent());
}

}  // namespace
}  // namespace test
}  // namespace particle
