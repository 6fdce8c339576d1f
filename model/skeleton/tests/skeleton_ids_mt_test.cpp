// Play-list and track ids taken from two threads at once (two views' logic
// threads with skeleton models of their own): every id is handed out once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "devkit/model_fixture/skeleton_model.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_parser.h"
#include "model/skeleton_entity.h"

namespace {

// Two threads make 400 ids of each kind in total.
constexpr int kIdsPerThread = 200;

// Everything one thread touches. The two views share no object, so the only thing the threads can
// compete for is where the ids come from.
struct View {
  View()
      : animation(vitrel::MakeSmart<Skeleton::SkeletonAnimationImpl>()),
        mesh(vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>()) {
    Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
    Skeleton::DataAnimation wave = scene.segments[0].animations[0];
    wave.name = "wave";
    scene.segments[0].animations.push_back(wave);
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(scene);
    animation->SetModelResource(mesh.Get());
    Skeleton::SkeletonParser::ParseInflated(mesh.Get(), bytes.data(), bytes.size());
    // The state is set by hand because no GPU upload happens in this test.
    mesh->SetState(Skeleton::kSkeletonStateParsed);
    animation->UpdatePose();
    // The sequences are registered up front, so that the play lists added later can refer to "act"
    // by name.
    animation->SetMultiAnimSequences({{"act", 0, 50}, {"wave", 0, 50}});
  }
  vitrel::SmartPtr<Skeleton::SkeletonAnimationImpl> animation;
  vitrel::SmartPtr<Skeleton::SkeletonAnimMesh> mesh;
  vitrel::SmartPtr<renderer::SkeletonEntity> entity = vitrel::MakeSmart<renderer::SkeletonEntity>();
  std::vector<int32_t> lists;
  std::vector<int32_t> tracks;
};

TEST(SkeletonIdsMtTest, PlayListAndTrackIdsFromTwoThreadsNeverRepeat) {
  View views[2];
  std::vector<std::thread> threads;
  for (View& view : views) {
    // Each thread writes only to its own view's vectors, so they need no lock. The captured
    // reference stays valid because the threads are joined before the views end.
    threads.emplace_back([&view] {
      for (int i = 0; i < kIdsPerThread; ++i) {
        int32_t id = -1;
        if (view.animation->AddMultiActionPlayList({{"act", 1}}, &id) == Skeleton::kAnimationOk)
          view.lists.push_back(id);
        view.tracks.push_back(view.entity->AddAnimationTrack(renderer::AnimationTrackInfo()));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (auto member : {&View::lists, &View::tracks}) {
    std::vector<int32_t> all = views[0].*member;
    all.insert(all.end(), (views[1].*member).begin(), (views[1].*member).end());
    // The count also catches a refused play list, which would leave no id behind.
    ASSERT_EQ(static_cast<size_t>(2 * kIdsPerThread), all.size());
    std::sort(all.begin(), all.end());
    // Once sorted, equal ids stand next to each other. Lists and tracks are checked apart, so a
    // list and a track may share a number.
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
  }
}

}  // namespace
