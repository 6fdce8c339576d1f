// The glTF entity's pool of model render effects under two threads: the
// layout thread borrows effects while the render thread drops the last
// references of earlier frames' effects (they go back to the pool), and the
// entity goes away while the render thread still holds effects (they delete
// themselves at their last release).
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "model/model_entity.h"
#include "model/model_render_effects.h"

namespace {

using vitrel::SmartPtr;

constexpr int kFrames = 200;
constexpr int kEffectsPerFrame = 4;

// The render thread's side: frames of effects to release, handed over under
// a lock.
class ReleaseThread {
 public:
  ReleaseThread() : thread_([this] { Run(); }) {}
  ~ReleaseThread() { Finish(); }

  void Hand(std::vector<SmartPtr<renderer::PooledModelRenderEffect>> frame) {
    std::lock_guard<std::mutex> hold(lock_);
    frames_.push_back(std::move(frame));
    changed_.notify_all();
  }
  // Waits until every handed frame was released.
  void Drain() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return frames_.empty() && !busy_; });
  }
  void Finish() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return done_ || !frames_.empty(); });
      if (frames_.empty()) return;
      std::vector<SmartPtr<renderer::PooledModelRenderEffect>> frame = std::move(frames_.front());
      frames_.pop_front();
      busy_ = true;
      hold.unlock();
      frame.clear();  // the last references: back to the pool, or deleted
      hold.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<SmartPtr<renderer::PooledModelRenderEffect>>> frames_;
  bool busy_ = false;
  bool done_ = false;
  std::thread thread_;
};

TEST(RenderEffectPoolMtTest, EffectsReleasedOnTheRenderThreadAreLentOutAgain) {
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  ReleaseThread render;
  for (int frame = 0; frame < kFrames; ++frame) {
    std::vector<SmartPtr<renderer::PooledModelRenderEffect>> borrowed;
    for (int i = 0; i < kEffectsPerFrame; ++i) {
      borrowed.push_back(entity->AcquireRenderEffect(static_cast<uint32_t>(i % 2)));
      ASSERT_TRUE(borrowed.back());
    }
    render.Hand(std::move(borrowed));
  }
  render.Drain();
  // Every effect came back; at most the frames in flight were ever made.
  const size_t idle = entity->GetRenderEffectPool()->IdleCount(renderer::kRenderEffectUnlit) +
                      entity->GetRenderEffectPool()->IdleCount(renderer::kRenderEffectPbr);
  EXPECT_GE(idle, static_cast<size_t>(kEffectsPerFrame));
  EXPECT_LE(idle, static_cast<size_t>(kFrames * kEffectsPerFrame));

  // The entity goes while the render thread holds a frame.
  std::vector<SmartPtr<renderer::PooledModelRenderEffect>> last;
  for (int i = 0; i < kEffectsPerFrame; ++i) last.push_back(entity->AcquireRenderEffect(renderer::kRenderEffectToon));
  SmartPtr<renderer::RenderEffectPool> pool(entity->GetRenderEffectPool());
  render.Hand(std::move(last));
  entity = nullptr;
  render.Drain();
  EXPECT_FALSE(pool->IsAttached());
  EXPECT_EQ(0u, pool->IdleCount(renderer::kRenderEffectToon));
}

}  // namespace
