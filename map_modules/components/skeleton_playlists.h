// The animation playlists of a skeleton component. Owners add nodes of one
// or more animation tracks with a dependency: -1 starts a chain of its own
// (the node plays at once), -2 joins the chain of sequential nodes, any
// other value waits behind the node of that id. The first node of every
// chain plays; when all its tracks finished, the next node of the chain
// starts. Node listeners hear of finished (2), unstartable (3) and removed
// (0) nodes.
//
// The tracks play on the skeleton instance through SkeletonTrackHost.
// Insertions and type removals are queued and run at the component's next
// layout, which also drops the tracks of finished nodes and starts the
// chains' new first nodes.
//
// Threads: groups, nodes and the task queue belong to the logic thread
// that lays the component out. The listener list has its own lock; a
// listener removed on one thread while another thread is inside its
// callback is removed only once that callback returned (a removal from
// inside its own callback does not wait), so it may be destroyed right
// after removeNodeListener returns.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/animation_track_info.h"

namespace veld {

// Listener answers.
inline constexpr int32_t kPlaylistNodeRemoved = 0;
inline constexpr int32_t kPlaylistNodeFinished = 2;
inline constexpr int32_t kPlaylistNodeNotStarted = 3;
// Dependencies of a new node.
inline constexpr int32_t kPlaylistChainOwn = -1;
inline constexpr int32_t kPlaylistChainSequential = -2;
// Component status words a node that cannot start leaves.
inline constexpr int32_t kPlaylistStatusNotReady = 2;
inline constexpr int32_t kPlaylistStatusNoAnimation = 3;
inline constexpr int32_t kPlaylistStatusTrackFailed = 4;
// removeAnimationPlaylist's status groups.
inline constexpr int32_t kPlaylistStatusGroupRunning = 1;
inline constexpr int32_t kPlaylistStatusGroupWaiting = 2;
// Track states within a node.
inline constexpr int32_t kPlaylistTrackAdded = 0;
inline constexpr int32_t kPlaylistTrackPlaying = 1;
inline constexpr int32_t kPlaylistTrackFinished = 2;

// What the playlists ask of the skeleton instance.
class SkeletonTrackHost {
 public:
  virtual ~SkeletonTrackHost() = default;
  // The instance exists and its model was accepted.
  virtual bool isTrackHostReady() const = 0;
  // Whether the model has an animation `name` of `type` (type
  // kAnimationItemEither matches any type).
  virtual bool hasAnimation(const std::string& name, int32_t type) const = 0;
  // The new track's id, or -1.
  virtual int32_t addTrack(const renderer::AnimationTrackInfo& track) = 0;
  // The instance's play state after the play (0: played).
  virtual int32_t playTrack(int32_t trackId) = 0;
  virtual bool stopTrack(int32_t trackId) = 0;
  virtual bool removeTrack(int32_t trackId) = 0;
};

class SkeletonPlaylists {
 public:
  // Called with (node id, answer).
  using Listener = std::function<void(int32_t, int32_t)>;
  using IdSource = std::function<int32_t()>;

  // `ids` null: the process-wide unique id counter.
  explicit SkeletonPlaylists(IdSource ids = nullptr);
  ~SkeletonPlaylists();
  SkeletonPlaylists(const SkeletonPlaylists&) = delete;
  SkeletonPlaylists& operator=(const SkeletonPlaylists&) = delete;

  // The new node's id, or -1 for an empty track list; the node is inserted
  // at the next layout.
  int32_t addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t type,
                               int32_t dependsOn);
  // At once: a chain's first node stops at the next layout, a waiting node
  // goes without a listener call. False when no inserted node has the id.
  bool removePlaylist(int32_t nodeId);
  // Queued: nodes whose type shares a bit with `typeGroup`, waiting ones
  // (status group bit 2) and running ones (bit 1), each reported with 0.
  bool removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup);

  // True when `listener` was not registered yet.
  bool addNodeListener(Listener* listener);
  void removeNodeListener(Listener* listener);
  size_t listenerCount() const;

  // The layout step of the component: the queued tasks run at every
  // layout; once the model's animations are known, advance drops the
  // tracks of finished nodes and starts the chains' first nodes on `host`.
  // `status` receives the status words of nodes that could not start and
  // the play states.
  void runTasks();
  void advance(SkeletonTrackHost* host, int32_t& status);
  void layout(SkeletonTrackHost* host, int32_t& status) {
    runTasks();
    advance(host, status);
  }
  // The instance's report on a track (status 0: playing; else finished).
  void onTrackStatusChanged(int32_t trackId, int32_t trackStatus);
  // Discards the queued tasks.
  void clearTasks() { m_tasks.clear(); }

  // For the component's state queries and tests.
  size_t groupCount() const { return m_groups.size(); }
  size_t pendingTaskCount() const { return m_tasks.size(); }
  // Ids of the chains' first nodes that are playing (tracks added).
  std::vector<int32_t> playingNodes() const;
  // The node ids of each chain, in order.
  std::vector<std::vector<int32_t>> chains() const;

 private:
  struct Node {
    int32_t nodeId = -1;
    int32_t type = 0;
    std::vector<renderer::AnimationTrackInfo> tracks;
    std::unordered_map<int32_t, int32_t> trackStates;
    std::vector<int32_t> trackOrder;
    bool isReset() const { return nodeId == -1 && tracks.empty() && trackStates.empty(); }
    void reset();
  };
  struct Group {
    std::list<Node> nodes;
    bool chain = false;
  };

  void insertNode(Node node, int32_t dependsOn);
  bool addNode(Node& node, SkeletonTrackHost* host, int32_t& status);
  bool playNode(Node& node, SkeletonTrackHost* host, int32_t& status);
  bool removeNode(Node& node, SkeletonTrackHost* host);
  void removeByType(int32_t typeGroup, int32_t statusGroup);
  void notify(int32_t nodeId, int32_t answer);

  IdSource m_ids;
  std::list<Group> m_groups;
  std::vector<Node> m_finished;
  std::vector<std::function<void()>> m_tasks;

  mutable std::mutex m_listenerLock;
  std::condition_variable m_listenerIdle;
  std::vector<Listener*> m_listeners;
  // The callbacks running now: listener and the thread calling it.
  std::vector<std::pair<Listener*, std::thread::id>> m_calling;
};

}  // namespace veld
