/*
 * Carries render objects from layout to drawing and runs callbacks around a stage's draw. Submit
 * appends to the queue of the current write index, EndLayout finishes and publishes that queue and
 * empties the next one, Acquire puts the published index into the render parameter, and
 * RenderRoots draws the queues of that index down the tree. The queues have no lock and depend on
 * this order of calls, while the id map and the callback lists have locks of their own.
 */
#include "render/pipeline/stage_registry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "qtk/stable_sort.h"
#include "render/base/log.h"
#include "render/pipeline/render_parameter.h"
#include "render/scene/renderer.h"

namespace vitrel {

namespace {

// Token fields and plain values have separate arrays, so a token and a value stored under the same
// key do not overwrite one another.
struct StageRegistryDiagnostics {
  std::atomic<int64_t> key[kDiagnosticKeyCount];
  std::atomic<int64_t> order[kDiagnosticKeyCount];
  std::atomic<int64_t> flags[kDiagnosticKeyCount];
  std::atomic<int64_t> value[kDiagnosticKeyCount];
};

StageRegistryDiagnostics& StageRegistryDiag() {
  static StageRegistryDiagnostics table{};
  return table;
}

bool StageRegistryValidKey(int32_t key) { return key >= 0 && key < kDiagnosticKeyCount; }

// The name of the object being drawn, for crash reports.
thread_local char g_stage_registry_debug_name[64];

}  // namespace

void StoreGlobalCommandToken(int32_t key, const CommandToken& token) {
  if (!StageRegistryValidKey(key)) return;
  StageRegistryDiagnostics& table = StageRegistryDiag();
  table.key[key].store(token.key, std::memory_order_relaxed);
  table.order[key].store(token.order, std::memory_order_relaxed);
  table.flags[key].store(token.flags, std::memory_order_relaxed);
}

void SetGlobalParameter(int32_t key, int64_t value) {
  if (!StageRegistryValidKey(key)) return;
  StageRegistryDiag().value[key].store(value, std::memory_order_relaxed);
}

CommandToken GetGlobalCommandToken(int32_t key) {
  CommandToken token;
  if (!StageRegistryValidKey(key)) return token;
  StageRegistryDiagnostics& table = StageRegistryDiag();
  token.key = table.key[key].load(std::memory_order_relaxed);
  token.order = table.order[key].load(std::memory_order_relaxed);
  token.flags = table.flags[key].load(std::memory_order_relaxed);
  return token;
}

int64_t GetGlobalParameter(int32_t key) {
  if (!StageRegistryValidKey(key)) return 0;
  return StageRegistryDiag().value[key].load(std::memory_order_relaxed);
}

// --- StageCallbackList ---------------------------------------------------------

void StageCallbackList::CheckNotInCall(const char* what) {
  // While no callback runs, calling_thread_ holds a default id, which equals no running thread's
  // id. So only a call made from inside a callback, on the invoking thread, stops here; other
  // threads pass.
  if (calling_thread_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
    VITREL_FATAL(kLogTagCore, "stage callback list %p: %s from inside its own invocation", static_cast<void*>(this),
                 what);
  }
}

bool StageCallbackList::Add(const StageCallback& callback) {
  if (!callback.IsValid()) return false;
  CheckNotInCall("add");
  qtk::AutoLock lock(lock_);
  if (std::find(callbacks_.begin(), callbacks_.end(), callback) != callbacks_.end()) return false;
  callbacks_.push_back(callback);
  changed_ = true;
  return true;
}

// An Invoke already running on another thread works from its snapshot and may still call the
// removed callback, so the callback's context has to stay valid until that Invoke is over.
bool StageCallbackList::Remove(const StageCallback& callback) {
  CheckNotInCall("remove");
  qtk::AutoLock lock(lock_);
  auto it = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (it == callbacks_.end()) return false;
  callbacks_.erase(it);
  changed_ = true;
  return true;
}

void StageCallbackList::Invoke(RenderParameter* parameter) {
  CheckNotInCall("invoke");
  {
    qtk::AutoLock lock(lock_);
    if (changed_) {
      snapshot_ = callbacks_;
      changed_ = false;
    }
    if (snapshot_.empty()) return;
    // The snapshot is only replaced under the lock by the invoking thread,
    // and one thread invokes a stage's list (the render thread).
  }
  calling_thread_.store(std::this_thread::get_id(), std::memory_order_release);
  for (const StageCallback& callback : snapshot_) callback.function(callback.context, parameter);
  calling_thread_.store(std::thread::id(), std::memory_order_release);
}

size_t StageCallbackList::Size() {
  qtk::AutoLock lock(lock_);
  return callbacks_.size();
}

// --- QueueNode ------------------------------------------------------------------------

QueueNode::QueueNode() = default;

QueueNode::~QueueNode() {
  for (auto& list : lists_) delete list.load(std::memory_order_acquire);
}

QueueNode* QueueNode::QueueChild(size_t index) const { return dynamic_cast<QueueNode*>(GetChild(index)); }

void QueueNode::Clear() {
  for (size_t i = 0; i < GetChildCount(); ++i) {
    if (QueueNode* child = QueueChild(i)) child->Clear();
  }
}

void QueueNode::BeginFrame(int32_t index) {
  for (size_t i = 0; i < GetChildCount(); ++i) {
    if (QueueNode* child = QueueChild(i)) child->BeginFrame(index);
  }
}

void QueueNode::EndFrame(int32_t index) {
  for (size_t i = 0; i < GetChildCount(); ++i) {
    if (QueueNode* child = QueueChild(i)) child->EndFrame(index);
  }
}

void QueueNode::RunBefore(RenderParameter* parameter) {
  if (StageCallbackList* list = lists_[kBeforeList].load(std::memory_order_acquire)) list->Invoke(parameter);
}

void QueueNode::RenderChildren(RenderParameter* parameter) {
  for (size_t i = 0; i < GetChildCount(); ++i) {
    if (QueueNode* child = QueueChild(i)) child->Render(parameter);
  }
}

void QueueNode::RunAfter(RenderParameter* parameter) {
  if (StageCallbackList* list = lists_[kAfterList].load(std::memory_order_acquire)) list->Invoke(parameter);
}

void QueueNode::Render(RenderParameter* parameter) {
  // A disabled node skips its callbacks and its whole subtree. Its queue is still handled by
  // EndFrame and BeginFrame, which do not look at the enabled state, so objects do not pile up.
  if (!IsEnabled()) return;
  RunBefore(parameter);
  RenderChildren(parameter);
  RunAfter(parameter);
}

bool QueueNode::AddCallback(int32_t list, const StageCallback& callback) {
  if (list < 0 || list > 1 || !callback.IsValid()) return false;
  StageCallbackList* callbacks = lists_[list].load(std::memory_order_acquire);
  if (callbacks == nullptr) {
    qtk::AutoLock lock(lists_lock_);
    // Read again under the lock: two threads may both have found no list, and without this check
    // the second would replace the first one's list and lose its callback.
    callbacks = lists_[list].load(std::memory_order_acquire);
    if (callbacks == nullptr) {
      callbacks = new StageCallbackList();
      lists_[list].store(callbacks, std::memory_order_release);
    }
  }
  return callbacks->Add(callback);
}

bool QueueNode::RemoveCallback(int32_t list, const StageCallback& callback) {
  if (list < 0 || list > 1 || !callback.IsValid()) return false;
  StageCallbackList* callbacks = lists_[list].load(std::memory_order_acquire);
  return callbacks != nullptr && callbacks->Remove(callback);
}

// --- StageNode -------------------------------------------------------------------------

StageNode::StageNode() { SetSortMode(0); }

StageNode::~StageNode() {
  for (int32_t i = 0; i < kQueueCount; ++i) EmptyQueue(i);
}

void StageNode::EmptyQueue(int32_t index) {
  std::vector<Entry>& queue = queues_[index];
  if (queue.empty()) return;
  SetGlobalParameter(kDiagnosticStageNode, GetId());
  for (Entry& entry : queue) {
    // The token is recorded before the reference goes, since Reset may run the object's destructor
    // and a crash there can then be traced to this token.
    StoreGlobalCommandToken(kDiagnosticReleasedToken, entry.token);
    entry.object.Reset();
  }
  queue.clear();
}

void StageNode::Clear() {
  for (int32_t i = 0; i < kQueueCount; ++i) EmptyQueue(i);
  QueueNode::Clear();
}

// Objects stay referenced after they are drawn, until their queue's index becomes the write index
// again; the release then happens on the thread that runs EndLayout. A bad index skips only this
// node's own queue.
void StageNode::BeginFrame(int32_t index) {
  if (index >= 0 && index < kQueueCount) EmptyQueue(index);
  QueueNode::BeginFrame(index);
}

void StageNode::EndFrame(int32_t index) {
  int32_t mode = GetSortMode();
  if (index >= 0 && index < kQueueCount && queues_[index].size() > 1 &&
      (mode == kSortAscending || mode == kSortDescending)) {
    std::vector<Entry>& queue = queues_[index];
    // A NaN depth sorts as +infinity: a comparison with NaN is no ordering,
    // and std::sort over one may run past the vector.
    auto key = [](const Entry& entry) {
      // Depth is read from the object during the sort, not stored at submission like the token, so
      // it must not change while the sort runs.
      float depth = entry.object->GetDepth();
      return std::isnan(depth) ? std::numeric_limits<float>::infinity() : depth;
    };
    // Entries of equal depth go by the token they were submitted with (key,
    // then order) and then by submission, so the drawing order is the same
    // whatever order equal entries reached the queue in.
    const bool ascending = mode == kSortAscending;
    // The scratch buffer is the thread's own: no allocation per frame.
    thread_local std::vector<Entry> scratch;
    qtk::StableSort(&queue, &scratch, [&key, ascending](const Entry& a, const Entry& b) {
      const float da = key(a);
      const float db = key(b);
      // Depths 5, NaN, 2 become 2, 5, NaN when ascending and NaN, 5, 2 when descending. The token
      // comparison below stays ascending in both modes: at equal depth, key 1 with order 2 comes
      // before key 1 with order 4.
      if (da != db) return ascending ? da < db : da > db;
      if (a.token.key != b.token.key) return a.token.key < b.token.key;
      return a.token.order < b.token.order;
    });
  }
  QueueNode::EndFrame(index);
}

void StageNode::RenderChildren(RenderParameter* parameter) {
  int32_t index = parameter != nullptr ? parameter->render_index : 0;
  if (index < kQueueCount) {
    for (const Entry& entry : queues_[index]) {
      StoreGlobalCommandToken(kDiagnosticDrawnToken, entry.token);
      const std::string& name = entry.object->GetName();
      if (!name.empty()) {
        // One byte is kept for the terminator, which string::copy does not write: a name of 100
        // characters is cut to 63.
        size_t n = std::min(name.size(), sizeof(g_stage_registry_debug_name) - 1);
        name.copy(g_stage_registry_debug_name, n);
        g_stage_registry_debug_name[n] = '\0';
      }
      entry.object->Render(parameter);
    }
  }
  QueueNode::RenderChildren(parameter);
}

void StageNode::Submit(RenderObj* object, int32_t index) {
  if (object == nullptr || index < 0 || index >= kQueueCount) return;
  Entry entry;
  entry.object = object;
  entry.token = object->GetCommandToken();
  queues_[index].push_back(std::move(entry));
}

const std::vector<StageNode::Entry>& StageNode::GetQueue(int32_t index) const {
  static const std::vector<Entry> kEmpty;
  return index >= 0 && index < kQueueCount ? queues_[index] : kEmpty;
}

size_t StageNode::GetQueueSize(int32_t index) const { return GetQueue(index).size(); }

// --- StageRegistry ----------------------------------------------------------------------

StageRegistry::StageRegistry(bool threaded)
    : index_buffers_(threaded ? kFrameBuffersLocked : kFrameBuffersUnlocked),
      roots_{MakeSmart<StageNode>(), MakeSmart<StageNode>()} {
  for (int32_t i = 0; i < 3; ++i) index_buffers_.SlotAt(i) = i;
  ids_.max_load_factor(1.0f);
}

StageRegistry::~StageRegistry() {
  for (const SmartPtr<StageNode>& root : roots_) {
    // Clear reaches the stages through the children, so it has to run before they are detached; a
    // stage that is still referenced elsewhere would otherwise keep its queued objects.
    root->Clear();
    root->RemoveAllChildren();
  }
}

int32_t StageRegistry::RegisterId(int32_t id, StageNode* node, bool replace) {
  qtk::AutoLock lock(map_lock_);
  // The candidate index is the current size, which fits because the push follows under the same
  // lock. On an empty registry ids 3001 and 3010 get 0 and 1; when 3001 is unregistered and
  // registered again, it finds its empty slot and gets 0 again.
  auto inserted = ids_.emplace(id, nodes_.size());
  if (inserted.second) {
    nodes_.push_back(node);
    return static_cast<int32_t>(nodes_.size() - 1);
  }
  size_t index = inserted.first->second;
  if (replace || nodes_[index] == nullptr) {
    nodes_[index] = node;
    return static_cast<int32_t>(index);
  }
  return kInvalidIndex;
}

int32_t StageRegistry::Register(StageNode* node, QueueNode* root) {
  if (node == nullptr || root == nullptr) return kInvalidIndex;
  // The map holds a plain pointer and AddChild takes the reference, so a registered node should
  // leave through Unregister, which clears the map entry as well as the parent link.
  int32_t index = RegisterId(node->GetId(), node, false);
  if (index == kInvalidIndex) return kInvalidIndex;
  node->SetRegistryIndex(index);
  root->AddChild(node);
  return index;
}

bool StageRegistry::Unregister(StageNode* node) {
  if (node == nullptr) return false;
  bool present = false;
  {
    qtk::AutoLock lock(map_lock_);
    auto it = ids_.find(node->GetId());
    // The id keeps its (now empty) entry, so a node registered under the
    // same id later takes the same index.
    if (it != ids_.end() && nodes_[it->second] == node) {
      nodes_[it->second] = nullptr;
      present = true;
    }
  }
  if (!present) return false;
  // The index is reset before RemoveChild, which may drop the last reference; the node must not be
  // touched after that.
  node->SetRegistryIndex(QueueNode::kNotRegistered);
  if (SceneNode* parent = node->GetParent()) parent->RemoveChild(node);
  return true;
}

StageNode* StageRegistry::FindNode(int32_t id) {
  qtk::AutoLock lock(map_lock_);
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : nodes_[it->second];
}

size_t StageRegistry::GetNodeSlotCount() {
  qtk::AutoLock lock(map_lock_);
  return nodes_.size();
}

bool StageRegistry::AttachCallback(int32_t list, int32_t id, const StageCallback& callback) {
  if (list < 0 || list > 1 || id == INT_MAX || !callback.IsValid()) return false;
  // Callbacks are stored in the node, not under the id, so another node registered later under the
  // same id does not inherit them.
  StageNode* node = FindNode(id);
  return node != nullptr && node->AddCallback(list, callback);
}

bool StageRegistry::DetachCallback(int32_t list, int32_t id, const StageCallback& callback) {
  if (list < 0 || list > 1 || id == INT_MAX || !callback.IsValid()) return false;
  StageNode* node = FindNode(id);
  return node != nullptr && node->RemoveCallback(list, callback);
}

void StageRegistry::EndLayout() {
  // EndFrame has to finish before Publish, because the render thread may start on the queue right
  // after it. Write is then read again, since the writer moves to another slot: if 0 was published
  // and the new index is 2, submissions now go to queue 2, which must first lose its older frame's
  // objects.
  int32_t written = index_buffers_.Write();
  roots_[0]->EndFrame(written);
  roots_[1]->EndFrame(written);
  index_buffers_.Publish();
  int32_t next = index_buffers_.Write();
  roots_[0]->BeginFrame(next);
  roots_[1]->BeginFrame(next);
}

void StageRegistry::Acquire(RenderParameter* parameter) {
  // Belongs before RenderRoots, with the same parameter, and not during it: taking a new index
  // gives up the old one, and the logic thread could then empty the queue being walked.
  index_buffers_.Acquire();
  if (parameter != nullptr) parameter->render_index = static_cast<uint16_t>(index_buffers_.Render());
}

void StageRegistry::RenderRoots(RenderParameter* parameter) {
  roots_[0]->Render(parameter);
  roots_[1]->Render(parameter);
}

void StageRegistry::SortRoots() {
  roots_[0]->SortChildren(false);
  roots_[1]->SortChildren(false);
}

void StageRegistry::Submit(StageNode* node, RenderObj* object) {
  if (node == nullptr || object == nullptr) return;
  // The write index is looked up for each submission and changes in EndLayout, so an object
  // submitted after EndLayout belongs to the next frame.
  node->Submit(object, index_buffers_.Write());
}

}  // namespace vitrel
