// Playlist listeners removed on another thread while the logic thread
// reports to them: once removeNodeListener returns, the listener is never
// called again, so its owner can go at once (ASan, TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "map_modules/components/skeleton_playlists.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

class ReadyHost : public SkeletonTrackHost {
 public:
  bool isTrackHostReady() const override { return true; }
  bool hasAnimation(const std::string&, int32_t) const override { return false; }  // every node fails: reported
  int32_t addTrack(const renderer::AnimationTrackInfo&) override { return -1; }
  int32_t playTrack(int32_t) override { return 0; }
  bool stopTrack(int32_t) override { return true; }
  bool removeTrack(int32_t) override { return true; }
};

TEST(SkeletonPlaylistsMtTest, ListenersRemovedDuringCallbacksAreNeverCalledAfterTheirRemoval) {
  SkeletonPlaylists lists;
  ReadyHost host;
  std::atomic<bool> done{false};
  std::atomic<int> calls{0};
  constexpr int kRounds = 300;

  std::thread logic([&] {
    renderer::AnimationTrackInfo track;
    track.items.push_back({"walk", 0, 0, 1});
    int32_t status = 0;
    while (!done.load()) {
      lists.addAnimationPlaylist({track}, 1, kPlaylistChainOwn);
      lists.layout(&host, status);
      lists.layout(&host, status);
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    struct Owner {
      std::atomic<bool> alive{true};
      std::atomic<int> heard{0};
    };
    auto owner = std::make_unique<Owner>();
    Owner* raw = owner.get();
    auto listener = std::make_unique<SkeletonPlaylists::Listener>([raw, &calls](int32_t, int32_t) {
      EXPECT_TRUE(raw->alive.load());
      raw->heard.fetch_add(1);
      calls.fetch_add(1);
    });
    lists.addNodeListener(listener.get());
    // Wait until the logic thread reported to this listener once.
    engine_test::WaitUntil([&] { return raw->heard.load() != 0; });
    lists.removeNodeListener(listener.get());
    raw->alive.store(false);
    listener.reset();
    owner.reset();
  }
  done.store(true);
  logic.join();
  EXPECT_GE(calls.load(), kRounds);
}

}  // namespace
}  // namespace veld
