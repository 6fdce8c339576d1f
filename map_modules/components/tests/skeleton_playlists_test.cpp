// Skeleton animation playlists on a recording track host: chains and
// dependencies, unstartable nodes, removals and the listener answers.
#include "map_modules/components/skeleton_playlists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veld {
namespace {

using Chains = std::vector<std::vector<int32_t>>;

// A track host that answers from its public fields and records each call, so a test can set up a
// failure beforehand and read afterwards what the playlists asked for. Track ids start at 100,
// well away from the fixture's node ids, which start at 1, so a mix-up of the two shows.
class FakeHost : public SkeletonTrackHost {
 public:
  bool isTrackHostReady() const override { return ready; }
  bool hasAnimation(const std::string& name, int32_t type) const override {
    for (const auto& a : animations) {
      // The name has to match in any case; the type has to match too unless the caller asks for
      // kAnimationItemEither. "spin" is stored with type 1, so a request for type 0 finds nothing.
      if (a.first == name && (type == renderer::kAnimationItemEither || a.second == type)) return true;
    }
    return false;
  }
  int32_t addTrack(const renderer::AnimationTrackInfo& track) override {
    // A refused track uses up no id and is not recorded.
    if (failAdds) return -1;
    const int32_t id = nextTrack++;
    // Reads the first item unchecked, so a track has to hold at least one by the time it gets
    // here.
    added.push_back({id, track.items[0].name});
    return id;
  }
  int32_t playTrack(int32_t id) override {
    played.push_back(id);
    return 0;
  }
  bool stopTrack(int32_t id) override {
    stopped.insert(id);
    return true;
  }
  bool removeTrack(int32_t id) override {
    removed.insert(id);
    return true;
  }
  // The track ids added with the animation name.
  int32_t trackOf(const std::string& name) const {
    // Returns the earliest track with that name. When two nodes play the same animation, this is
    // the one added first.
    for (const auto& a : added) {
      if (a.second == name) return a.first;
    }
    return -1;
  }

  bool ready = true;
  bool failAdds = false;
  std::vector<std::pair<std::string, int32_t>> animations = {{"walk", 0}, {"wave", 0}, {"spin", 1}};
  int32_t nextTrack = 100;
  std::vector<std::pair<int32_t, std::string>> added;
  std::vector<int32_t> played;
  std::set<int32_t> stopped;
  std::set<int32_t> removed;
};

renderer::AnimationTrackInfo Track(const std::string& name, int32_t type = 0) {
  renderer::AnimationTrackInfo track;
  track.items.push_back({name, type, 0, 1});
  return track;
}

class PlaylistsTest : public ::testing::Test {
 protected:
  // The id source is replaced by a counter, which makes node ids 1, 2, 3 and so on in every test.
  // nextId_ is declared before lists_ and so is initialised before the lambda can be called.
  PlaylistsTest() : lists_([this] { return nextId_++; }) {
    listener_ = [this](int32_t node, int32_t answer) { heard_.emplace_back(node, answer); };
    lists_.addNodeListener(&listener_);
  }
  // Requests are queued until this runs. It inserts new nodes, starts those whose turn has come
  // and clears away finished ones.
  void Layout() { lists_.layout(&host_, status_); }

  int32_t nextId_ = 1;
  SkeletonPlaylists lists_;
  FakeHost host_;
  int32_t status_ = 0;
  SkeletonPlaylists::Listener listener_;
  std::vector<std::pair<int32_t, int32_t>> heard_;
};

TEST_F(PlaylistsTest, SequentialNodesPlayInTurnBesideANodeOfItsOwnChain) {
  // A playlist without tracks is turned down with -1 and leaves no task behind.
  EXPECT_EQ(-1, lists_.addAnimationPlaylist({}, 1, kPlaylistChainOwn));
  EXPECT_EQ(0u, lists_.pendingTaskCount());
  const int32_t a = lists_.addAnimationPlaylist({Track("walk")}, 1, kPlaylistChainSequential);
  const int32_t b = lists_.addAnimationPlaylist({Track("wave")}, 1, kPlaylistChainSequential);
  const int32_t c = lists_.addAnimationPlaylist({Track("spin", renderer::kAnimationItemEither)}, 1, kPlaylistChainOwn);
  EXPECT_EQ(0u, lists_.groupCount());  // inserted at the next layout
  Layout();
  // Two sequential nodes share one chain, while kPlaylistChainOwn opens another. The head of each
  // chain plays, so b waits for a while c runs beside them.
  EXPECT_EQ(lists_.chains(), (Chains{{a, b}, {c}}));
  EXPECT_EQ(lists_.playingNodes(), (std::vector<int32_t>{a, c}));
  EXPECT_EQ(host_.played.size(), 2u);

  // One report of "playing", then "finished" for a's only track.
  lists_.onTrackStatusChanged(host_.trackOf("walk"), 0);
  EXPECT_TRUE(heard_.empty());
  lists_.onTrackStatusChanged(host_.trackOf("walk"), 1);
  EXPECT_EQ(heard_, (std::vector<std::pair<int32_t, int32_t>>{{a, kPlaylistNodeFinished}}));
  Layout();
  // The report of the end just marks the node and tells the listeners; removing its track and
  // starting b happen in the layout after it.
  EXPECT_TRUE(host_.removed.count(host_.trackOf("walk")));
  EXPECT_EQ(lists_.chains(), (Chains{{b}, {c}}));
  EXPECT_EQ(lists_.playingNodes(), (std::vector<int32_t>{b, c}));

  // The last node of a chain done: the chain goes.
  lists_.onTrackStatusChanged(host_.trackOf("spin"), 1);
  Layout();
  Layout();
  EXPECT_EQ(lists_.chains(), (Chains{{b}}));
}

TEST_F(PlaylistsTest, ADependencyWaitsBehindItsNodeOrStartsAtOnceWhenThereIsNone) {
  const int32_t a = lists_.addAnimationPlaylist({Track("walk")}, 1, kPlaylistChainOwn);
  Layout();
  // A node id as the third argument asks to be placed behind that node. 999 belongs to no node, so
  // c gets a chain of its own and plays at once.
  const int32_t b = lists_.addAnimationPlaylist({Track("wave")}, 1, a);
  const int32_t c = lists_.addAnimationPlaylist({Track("wave")}, 1, 999);
  Layout();
  EXPECT_EQ(lists_.chains(), (Chains{{a, b}, {c}}));
  EXPECT_EQ(lists_.playingNodes(), (std::vector<int32_t>{a, c}));
}

TEST_F(PlaylistsTest, ANodeThatCannotStartIsReportedAndLeavesItsStatus) {
  // Each case names the status layout should leave and whether the listeners hear of it. An
  // unready host is the one case that is not reported: there the node is kept to be tried again,
  // while in the others it has failed for good.
  struct Case {
    const char* what;
    renderer::AnimationTrackInfo track;
    bool ready, failAdds;
    int32_t status;
    bool reported;
  } cases[] = {
      {"missing animation", Track("fly"), true, false, kPlaylistStatusNoAnimation, true},
      {"type differs", Track("spin", 0), true, false, kPlaylistStatusNoAnimation, true},
      {"empty track", renderer::AnimationTrackInfo(), true, false, kPlaylistStatusNoAnimation, true},
      {"track refused", Track("walk"), true, true, kPlaylistStatusTrackFailed, true},
      {"no skeleton yet", Track("walk"), false, false, kPlaylistStatusNotReady, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh lists and a fresh host for each case, so no node or status carries over from the one
    // before.
    SkeletonPlaylists lists;
    std::vector<std::pair<int32_t, int32_t>> heard;
    SkeletonPlaylists::Listener listener = [&](int32_t node, int32_t answer) { heard.emplace_back(node, answer); };
    lists.addNodeListener(&listener);
    FakeHost host;
    host.ready = c.ready;
    host.failAdds = c.failAdds;
    int32_t status = 0;
    const int32_t node = lists.addAnimationPlaylist({c.track}, 1, kPlaylistChainOwn);
    lists.layout(&host, status);
    EXPECT_EQ(status, c.status);
    if (c.reported) {
      EXPECT_EQ(heard, (std::vector<std::pair<int32_t, int32_t>>{{node, kPlaylistNodeNotStarted}}));
      // The failed node is reported in the first layout; after this second one its chain is gone
      // as well.
      lists.layout(&host, status);
      EXPECT_EQ(lists.groupCount(), 0u);
    } else {
      EXPECT_TRUE(heard.empty());
      // It starts once the skeleton is there.
      host.ready = true;
      lists.layout(&host, status);
      EXPECT_EQ(lists.playingNodes(), std::vector<int32_t>{node});
    }
  }
}

TEST_F(PlaylistsTest, RemovalsOfWaitingAndRunningNodes) {
  const int32_t a = lists_.addAnimationPlaylist({Track("walk")}, 1, kPlaylistChainSequential);
  const int32_t b = lists_.addAnimationPlaylist({Track("wave")}, 1, kPlaylistChainSequential);
  const int32_t c = lists_.addAnimationPlaylist({Track("walk")}, 2, kPlaylistChainOwn);
  const int32_t d = lists_.addAnimationPlaylist({Track("wave")}, 4, c);
  // A node still in the queue cannot be found by id. The refused call does not cancel it either: a
  // is inserted by the layout below and can be removed afterwards.
  EXPECT_FALSE(lists_.removePlaylist(a));  // not inserted yet
  Layout();
  // A waiting node goes at once and silently; a running one stops at the
  // next layout.
  EXPECT_TRUE(lists_.removePlaylist(b));
  EXPECT_TRUE(lists_.removePlaylist(a));
  EXPECT_FALSE(lists_.removePlaylist(12345));
  EXPECT_TRUE(heard_.empty());
  // Both a and c play "walk". a's track was added first, so this is a's and not c's.
  const int32_t walkA = host_.trackOf("walk");
  EXPECT_FALSE(host_.stopped.count(walkA));
  Layout();
  EXPECT_TRUE(host_.stopped.count(walkA) && host_.removed.count(walkA));
  EXPECT_EQ(lists_.chains(), (Chains{{c, d}}));

  // By type: status group 3 takes both the running c (type 2) and the
  // waiting d (type 4).
  EXPECT_TRUE(lists_.removeAnimationPlaylist(2 | 4, kPlaylistStatusGroupRunning | kPlaylistStatusGroupWaiting));
  // Also shows that the removal of a by its id was never reported, even after the layout that
  // stopped it.
  EXPECT_TRUE(heard_.empty());  // queued
  Layout();
  // Compared as a set, so the order in which the two answers arrive does not matter.
  std::set<std::pair<int32_t, int32_t>> answers(heard_.begin(), heard_.end());
  EXPECT_EQ(answers, (std::set<std::pair<int32_t, int32_t>>{{c, kPlaylistNodeRemoved}, {d, kPlaylistNodeRemoved}}));
  Layout();
  EXPECT_EQ(lists_.groupCount(), 0u);
}

TEST_F(PlaylistsTest, AListenerRemovedInItsCallbackIsNotCalledAgain) {
  // The lambda cannot name the Listener object that wraps it, so it reaches it through this
  // pointer, which is filled in before the first call.
  SkeletonPlaylists::Listener* self = nullptr;
  int32_t calls = 0;
  SkeletonPlaylists::Listener once = [&](int32_t, int32_t) {
    ++calls;
    lists_.removeNodeListener(self);  // does not wait for itself
  };
  self = &once;
  EXPECT_TRUE(lists_.addNodeListener(&once));
  EXPECT_FALSE(lists_.addNodeListener(&once));
  lists_.addAnimationPlaylist({Track("fly")}, 1, kPlaylistChainOwn);
  lists_.addAnimationPlaylist({Track("fly")}, 1, kPlaylistChainOwn);
  Layout();
  // One layout reports two failed nodes. This listener removes itself at the first and misses the
  // second, while the fixture's listener hears both, hence 1 call against 2 entries.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(heard_.size(), 2u);
  EXPECT_EQ(lists_.listenerCount(), 1u);
}

}  // namespace
}  // namespace veld
