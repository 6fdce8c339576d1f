/*
 * Runs groups of animation nodes on a track host, one node at a time per group, and reports
 * outcomes to listeners. Additions and type removals become tasks that runTasks applies to the
 * group list; advance then drops the tracks of ended nodes and starts front nodes, so runTasks
 * comes first. A front node that ends is copied to the finished list and reset in place, and its
 * empty slot holds the front until the next advance pops it and starts the successor. Listeners
 * have their own mutex, released around each callback.
 */
#include "map_modules/components/skeleton_playlists.h"

#include <algorithm>
#include <utility>

#include "glyph/label_base/label_log.h"
#include "render/system/technique.h"

namespace veld {

namespace {

constexpr char kLogTag[] = "skeleton";

}  // namespace

// Empties the node but leaves it in its group's list, where isReset recognises it. The type is not
// cleared, and isReset does not look at it.
void SkeletonPlaylists::Node::reset() {
  nodeId = -1;
  tracks.clear();
  trackStates.clear();
  trackOrder.clear();
}

SkeletonPlaylists::SkeletonPlaylists(IdSource ids) : m_ids(std::move(ids)) {
  // The mask clears the sign bit, so generated ids never equal the negative dependency values -1
  // and -2: 0x80000005 becomes 5.
  if (!m_ids) m_ids = [] { return static_cast<int32_t>(vitrel::NextUniqueId() & 0x7FFFFFFF); };
}

SkeletonPlaylists::~SkeletonPlaylists() {
  m_groups.clear();
  m_finished.clear();
  std::lock_guard<std::mutex> lock(m_listenerLock);
  m_listeners.clear();
}

// The id is handed out before the node is inserted, so a caller can already pass it as dependsOn
// for a further node; tasks run in queue order, so the earlier node is in place by then.
int32_t SkeletonPlaylists::addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t type,
                                                int32_t dependsOn) {
  if (tracks.empty()) return -1;
  Node node;
  node.nodeId = m_ids();
  node.type = type;
  node.tracks = tracks;
  const std::string first = tracks[0].items.empty() ? std::string() : tracks[0].items[0].name;
  LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__,
           "[this=%p]addAnimationPlaylist track:%ld, name:%s type:%d nodeId:%d", static_cast<void*>(this),
           static_cast<long>(tracks.size()), first.c_str(), type, node.nodeId);
  const int32_t id = node.nodeId;
  // The lambda is mutable so that its body can move the captured node out, which makes each task
  // good for a single run.
  m_tasks.push_back([this, node = std::move(node), dependsOn]() mutable { insertNode(std::move(node), dependsOn); });
  return id;
}

void SkeletonPlaylists::insertNode(Node node, int32_t dependsOn) {
  if (dependsOn == kPlaylistChainSequential) {
    // The sequential chain is looked for only at the front of the list. This works because it is
    // added with push_front while other groups go to the back.
    if (!m_groups.empty() && m_groups.front().chain) {
      m_groups.front().nodes.push_back(std::move(node));
    } else {
      Group group;
      group.chain = true;
      group.nodes.push_back(std::move(node));
      m_groups.push_front(std::move(group));
    }
    return;
  }
  if (dependsOn != kPlaylistChainOwn) {
    for (Group& group : m_groups) {
      // Only the last node of a group is compared, so a group never branches. With nodes 5 and 6
      // in a group, dependsOn 6 appends, while dependsOn 5 falls through to a new group.
      if (!group.nodes.empty() && group.nodes.back().nodeId == dependsOn) {
        group.nodes.push_back(std::move(node));
        return;
      }
    }
    LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]dependcyNnimationNode:%d is finished or not exist",
             static_cast<void*>(this), dependsOn);
  }
  Group group;
  group.nodes.push_back(std::move(node));
  m_groups.push_back(std::move(group));
}

bool SkeletonPlaylists::removePlaylist(int32_t nodeId) {
  for (Group& group : m_groups) {
    if (group.nodes.empty()) continue;
    if (group.nodes.front().nodeId == nodeId) {
      // The copy must be made before the reset, since removeNode needs the track ids to stop the
      // tracks on the host. The reset slot makes advance move on to the next node.
      m_finished.push_back(group.nodes.front());
      group.nodes.front().reset();
      return true;
    }
    // Waiting nodes have no tracks on the host yet, so erasing them is enough.
    for (auto it = std::next(group.nodes.begin()); it != group.nodes.end(); ++it) {
      if (it->nodeId == nodeId) {
        group.nodes.erase(it);
        return true;
      }
    }
  }
  LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]not exist this nodeid:%d", static_cast<void*>(this),
           nodeId);
  return false;
}

bool SkeletonPlaylists::removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup) {
  LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]removeAnimationPlaylist typeGroup:%d statusGroup:%d",
           static_cast<void*>(this), typeGroup, statusGroup);
  m_tasks.push_back([this, typeGroup, statusGroup] { removeByType(typeGroup, statusGroup); });
  return true;
}

// Types are bit masks: type 6 matches typeGroup 2 because 6 & 2 is 2, and type 0 matches nothing.
// Waiting nodes go first, so listeners hear of them before the front nodes.
void SkeletonPlaylists::removeByType(int32_t typeGroup, int32_t statusGroup) {
  if ((statusGroup & kPlaylistStatusGroupWaiting) != 0) {
    for (Group& group : m_groups) {
      if (group.nodes.empty()) continue;
      // Starts behind the front node, which belongs to the running pass below even when its tracks
      // have not been added yet.
      for (auto it = std::next(group.nodes.begin()); it != group.nodes.end();) {
        if ((it->type & typeGroup) != 0) {
          const int32_t id = it->nodeId;
          it = group.nodes.erase(it);
          notify(id, kPlaylistNodeRemoved);
        } else {
          ++it;
        }
      }
    }
  }
  if ((statusGroup & kPlaylistStatusGroupRunning) != 0) {
    for (Group& group : m_groups) {
      if (group.nodes.empty()) continue;
      Node& first = group.nodes.front();
      // A slot already reset keeps its old type, so without the isReset test it would be reported
      // again with id -1.
      if (first.isReset() || (first.type & typeGroup) == 0) continue;
      LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]removeAnimationPlaylist running nodeId:%d type:%d",
               static_cast<void*>(this), first.nodeId, first.type);
      const int32_t id = first.nodeId;
      m_finished.push_back(first);
      first.reset();
      notify(id, kPlaylistNodeRemoved);
    }
  }
}

bool SkeletonPlaylists::addNodeListener(Listener* listener) {
  if (listener == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_listenerLock);
  // A pointer is stored once at most, so a notification does not call the same listener twice. The
  // list does not own the listener.
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) return false;
  m_listeners.push_back(listener);
  return true;
}

void SkeletonPlaylists::removeNodeListener(Listener* listener) {
  std::unique_lock<std::mutex> lock(m_listenerLock);
  // Erasing comes before waiting: notify checks this list before each call, so no new call to the
  // listener can begin while this thread waits for the running ones.
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
  const std::thread::id self = std::this_thread::get_id();
  m_listenerIdle.wait(lock, [&] {
    // Calls made by this thread are left out, because waiting for them from inside the callback
    // would never end.
    return std::none_of(m_calling.begin(), m_calling.end(),
                        [&](const auto& call) { return call.first == listener && call.second != self; });
  });
}

size_t SkeletonPlaylists::listenerCount() const {
  std::lock_guard<std::mutex> lock(m_listenerLock);
  return m_listeners.size();
}

void SkeletonPlaylists::notify(int32_t nodeId, int32_t answer) {
  std::unique_lock<std::mutex> lock(m_listenerLock);
  // The copy keeps the loop valid when callbacks change the list. A listener added during a
  // callback is not called for this event.
  const std::vector<Listener*> snapshot = m_listeners;
  const std::thread::id self = std::this_thread::get_id();
  for (Listener* listener : snapshot) {
    // A listener removed by an earlier callback is not called.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) continue;
    // Recorded before the lock is released, so that a removal on another thread sees the call and
    // waits for it.
    m_calling.emplace_back(listener, self);
    lock.unlock();
    if (*listener) (*listener)(nodeId, answer);
    lock.lock();
    auto it = std::find(m_calling.begin(), m_calling.end(), std::make_pair(listener, self));
    // Erases one entry only, as nested notifications on the same thread can have recorded the same
    // pair more than once.
    if (it != m_calling.end()) m_calling.erase(it);
    m_listenerIdle.notify_all();
  }
}

bool SkeletonPlaylists::addNode(Node& node, SkeletonTrackHost* host, int32_t& status) {
  if (host == nullptr || !host->isTrackHostReady()) {
    LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]skeleton obj no ready.", static_cast<void*>(this));
    // The node is left untouched here, so the next advance tries it again.
    status = kPlaylistStatusNotReady;
    return false;
  }
  LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]addNode begin, nodeId:%d tracks:%lu type:%d",
           static_cast<void*>(this), node.nodeId, static_cast<unsigned long>(node.tracks.size()), node.type);
  bool added = true;
  for (const renderer::AnimationTrackInfo& track : node.tracks) {
    // A track without items counts as unknown, which also guarantees that items[0] exists for the
    // log line below.
    bool known = !track.items.empty();
    for (const renderer::AnimationItemDesc& item : track.items) {
      if (!host->hasAnimation(item.name, item.type)) known = false;
    }
    if (!known) {
      status = kPlaylistStatusNoAnimation;
      LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]animation name not found in actionNames.",
               static_cast<void*>(this));
      added = false;
      break;
    }
    const int32_t trackId = host->addTrack(track);
    if (trackId == -1) {
      status = kPlaylistStatusTrackFailed;
      LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__,
               "[this=%p]add animation track failed, nodeId:%d anims:%ld playMode:%d finishMode:%d",
               static_cast<void*>(this), node.nodeId, static_cast<long>(track.items.size()), track.playMode,
               track.finishMode);
      added = false;
      break;
    }
    LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]addTrack success, nodeId:%d trackId:%d. name:%s",
             static_cast<void*>(this), node.nodeId, trackId, track.items[0].name.c_str());
    node.trackStates[trackId] = kPlaylistTrackAdded;
    // The map has no fixed order, so this vector keeps the order in which tracks are played,
    // stopped and removed.
    node.trackOrder.push_back(trackId);
  }
  if (added) {
    playNode(node, host, status);
  } else {
    // The id is saved for listeners, and the reset that follows lets the next advance pop this
    // node and try its successor.
    const int32_t id = node.nodeId;
    notify(id, kPlaylistNodeNotStarted);
    node.reset();
  }
  LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]addNode end, rusult:%d", static_cast<void*>(this),
           added ? 1 : 0);
  return added;
}

bool SkeletonPlaylists::playNode(Node& node, SkeletonTrackHost* host, int32_t& status) {
  if (host == nullptr || !host->isTrackHostReady() || node.isReset()) return false;
  for (int32_t trackId : node.trackOrder) {
    // Each play overwrites status, and the first nonzero result ends the loop: results 0 then 5
    // leave status at 5 and a third track unplayed.
    status = host->playTrack(trackId);
    LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]playTrack:%d res:%d.", static_cast<void*>(this),
             trackId, status);
    if (status != 0) {
      LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]play node failed, nodeId:%d.",
               static_cast<void*>(this), node.nodeId);
      return false;
    }
  }
  return true;
}

bool SkeletonPlaylists::removeNode(Node& node, SkeletonTrackHost* host) {
  if (host == nullptr || !host->isTrackHostReady()) {
    LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]skeleton obj no ready.", static_cast<void*>(this));
    return false;
  }
  bool ok = true;
  for (int32_t trackId : node.trackOrder) {
    // The host call stands left of && so that it is made even after an earlier failure; swapped,
    // one failure would skip all remaining tracks.
    ok = host->stopTrack(trackId) && ok;
    ok = host->removeTrack(trackId) && ok;
  }
  LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]removeNode nodeId:%d resut:%d tracks:%lu.",
           static_cast<void*>(this), node.nodeId, ok ? 1 : 0, static_cast<unsigned long>(node.trackOrder.size()));
  node.reset();
  return ok;
}

void SkeletonPlaylists::runTasks() {
  // Tasks queued while these run wait for the next layout.
  std::vector<std::function<void()>> tasks;
  // Swapping also keeps the loop's iterators valid, since a task that queues another would
  // otherwise grow the vector being walked.
  tasks.swap(m_tasks);
  for (auto& task : tasks) task();
}

void SkeletonPlaylists::advance(SkeletonTrackHost* host, int32_t& status) {
  std::vector<Node> finished;
  finished.swap(m_finished);
  // Old tracks leave the host before any successor's tracks are added below.
  for (Node& node : finished) removeNode(node, host);

  for (auto group = m_groups.begin(); group != m_groups.end();) {
    if (group->nodes.empty()) {
      group = m_groups.erase(group);
      continue;
    }
    Node& first = group->nodes.front();
    if (first.isReset()) {
      group->nodes.pop_front();
      if (group->nodes.empty()) {
        group = m_groups.erase(group);
        continue;
      }
      Node& next = group->nodes.front();
      // Empty track states mean the node has not been started; without this test its tracks would
      // be added again at every layout.
      if (!next.tracks.empty() && next.trackStates.empty()) addNode(next, host, status);
    } else if (first.nodeId != -1 && !first.tracks.empty() && first.trackStates.empty()) {
      addNode(first, host, status);
    }
    ++group;
  }
}

// Only front nodes are searched, as waiting ones have no track states. With tracks 11 and 12, a
// nonzero status for 11 leaves the node running; one for 12 then completes it. The reset clears
// the states, so a later report for either track finds no node.
void SkeletonPlaylists::onTrackStatusChanged(int32_t trackId, int32_t trackStatus) {
  for (Group& group : m_groups) {
    if (group.nodes.empty()) continue;
    Node& node = group.nodes.front();
    auto state = node.trackStates.find(trackId);
    if (state == node.trackStates.end()) continue;
    state->second = trackStatus == 0 ? kPlaylistTrackPlaying : kPlaylistTrackFinished;
    const bool done = std::all_of(node.trackStates.begin(), node.trackStates.end(),
                                  [](const auto& entry) { return entry.second == kPlaylistTrackFinished; });
    if (!done) continue;
    LabelLog(kLabelLogInfo, kLogTag, __func__, __LINE__, "[this=%p]onTrackStatusChanged call, node:%d finish.",
             static_cast<void*>(this), node.nodeId);
    const int32_t id = node.nodeId;
    m_finished.push_back(node);
    node.reset();
    notify(id, kPlaylistNodeFinished);
  }
}

std::vector<int32_t> SkeletonPlaylists::playingNodes() const {
  std::vector<int32_t> ids;
  for (const Group& group : m_groups) {
    if (!group.nodes.empty() && !group.nodes.front().trackStates.empty()) ids.push_back(group.nodes.front().nodeId);
  }
  return ids;
}

// A node that ended shows as -1 until advance pops it: 7 and 8 read as -1 and 8 once 7 has
// finished.
std::vector<std::vector<int32_t>> SkeletonPlaylists::chains() const {
  std::vector<std::vector<int32_t>> out;
  for (const Group& group : m_groups) {
    std::vector<int32_t> ids;
    for (const Node& node : group.nodes) ids.push_back(node.nodeId);
    out.push_back(ids);
  }
  return out;
}

}  // namespace veld
