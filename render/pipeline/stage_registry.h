// Stage registry and pass queues of a render pipeline.
//
// Every stage of a pipeline owns a StageNode. While the logic thread lays a
// frame out, a stage submits render objects into its node; the node keeps
// them in one of three queues, selected by a frame index that the registry
// hands from the logic thread to the render thread (three cells holding 0, 1
// and 2 whose roles rotate). On the render thread the registry's two roots
// walk their children in order-key order and draw each node's queue of the
// acquired index. The registry also finds stage nodes by stage id, so that
// callbacks can be attached right before or right after a given stage draws.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/handoff/frame_buffers.h"
#include "render/scene/scene_node.h"

namespace vitrel {

class PipelineStage;
class RenderObj;
class RenderParameter;

// --- process-wide diagnostic values ------------------------------------------

// Keys of the diagnostic table.
inline constexpr int32_t kDiagnosticDrawnToken = 3;     // the token being drawn
inline constexpr int32_t kDiagnosticReleasedToken = 4;  // the token of an object at its final release
inline constexpr int32_t kDiagnosticStageNode = 6;      // the id of the stage node being drawn or cleared
inline constexpr int32_t kDiagnosticKeyCount = 8;

// Records a command token under `key` (0 to 7; other keys are ignored).
void StoreGlobalCommandToken(int32_t key, const CommandToken& token);
// Records a value under `key` (0 to 7; other keys are ignored).
void SetGlobalParameter(int32_t key, int64_t value);
// The last token recorded under `key` (an empty token for a bad key).
CommandToken GetGlobalCommandToken(int32_t key);
int64_t GetGlobalParameter(int32_t key);

// --- callbacks around a stage's draw ------------------------------------------

// A callable with its context: runs with the render parameter of the draw.
// Two callbacks are equal when function and context are.
struct StageCallback {
  void (*function)(void* context, RenderParameter* parameter) = nullptr;
  void* context = nullptr;

  bool IsValid() const { return function != nullptr; }
  bool operator==(const StageCallback& other) const { return function == other.function && context == other.context; }
};

// A locked list of callbacks. Invoke copies the callbacks into a snapshot
// (only when the list changed) and calls the snapshot, so other threads may
// add and remove meanwhile; changing or invoking the list from inside one of
// its own callbacks stops the process.
class StageCallbackList {
 public:
  StageCallbackList() = default;
  StageCallbackList(const StageCallbackList&) = delete;
  StageCallbackList& operator=(const StageCallbackList&) = delete;

  // False for an invalid callback or one already listed.
  bool Add(const StageCallback& callback);
  // False when not listed.
  bool Remove(const StageCallback& callback);
  void Invoke(RenderParameter* parameter);
  size_t Size();

 private:
  void CheckNotInCall(const char* what);

  qtk::Mutex lock_;
  std::vector<StageCallback> callbacks_;
  std::vector<StageCallback> snapshot_;
  bool changed_ = false;
  std::atomic<std::thread::id> calling_thread_{std::thread::id()};
};

// --- queue nodes ---------------------------------------------------------------

// A scene node that draws: before-callbacks, its own work and children,
// after-callbacks. Children must be queue nodes.
class QueueNode : public SceneNode {
 public:
  static constexpr int32_t kNotRegistered = INT_MAX;
  static constexpr int32_t kBeforeList = 0;
  static constexpr int32_t kAfterList = 1;

  QueueNode();
  ~QueueNode() override;

  // Forwards to every child.
  virtual void Clear();
  virtual void BeginFrame(int32_t index);
  using SceneNode::EndFrame;
  virtual void EndFrame(int32_t index);
  virtual void RunBefore(RenderParameter* parameter);
  virtual void RenderChildren(RenderParameter* parameter);
  virtual void RunAfter(RenderParameter* parameter);

  // When enabled: RunBefore, RenderChildren, RunAfter.
  void Render(RenderParameter* parameter);

  // Adds a callback to the before (0) or after (1) list, creating the list
  // on first add. False for a bad list, an invalid or a listed callback.
  bool AddCallback(int32_t list, const StageCallback& callback);
  bool RemoveCallback(int32_t list, const StageCallback& callback);

  int32_t GetRegistryIndex() const { return registry_index_; }
  void SetRegistryIndex(int32_t index) { registry_index_ = index; }

 protected:
  // The child at `index` as a queue node (null when it is none).
  QueueNode* QueueChild(size_t index) const;

 private:
  int32_t registry_index_ = kNotRegistered;
  std::atomic<StageCallbackList*> lists_[2] = {{nullptr}, {nullptr}};
  qtk::Mutex lists_lock_;
};

// A queue node with three render queues, one per frame index. Entries hold a
// reference to their render object and a copy of its token taken at
// submission. Queues take no lock: the frame index hand-off keeps the logic
// thread (writing one queue) and the render thread (drawing another) apart.
class StageNode : public QueueNode {
 public:
  struct Entry {
    SmartPtr<RenderObj> object;
    CommandToken token;
  };
  static constexpr int32_t kQueueCount = 3;

  // Sort mode 0 (entries and children drawn in submission order).
  StageNode();
  // Clears the queues (releasing every object).
  ~StageNode() override;

  // Empties all three queues, then forwards to the children.
  void Clear() override;
  // Empties queue[index], then forwards.
  void BeginFrame(int32_t index) override;
  // With sort mode 1 or 2 sorts queue[index] by the objects' depth
  // (ascending, descending; equal depths by submitted token key and order,
  // then in submission order), then forwards.
  void EndFrame(int32_t index) override;
  // Draws queue[the parameter's render index], then the children.
  void RenderChildren(RenderParameter* parameter) override;

  // Takes a reference and appends the object to queue[index]; null objects
  // and bad indexes are ignored.
  void Submit(RenderObj* object, int32_t index);
  const std::vector<Entry>& GetQueue(int32_t index) const;
  size_t GetQueueSize(int32_t index) const;

 private:
  void EmptyQueue(int32_t index);

  std::vector<Entry> queues_[kQueueCount];
};

// --- the registry ----------------------------------------------------------------

class StageRegistry : public RefCounted {
 public:
  static constexpr int32_t kInvalidIndex = INT_MAX;

  // `threaded`: logic and render run on two threads, so the frame index is
  // handed over under a lock; otherwise without one.
  explicit StageRegistry(bool threaded);
  ~StageRegistry() override;
  StageRegistry(const StageRegistry&) = delete;
  StageRegistry& operator=(const StageRegistry&) = delete;

  // Registers the node's id (never replacing) and attaches the node to
  // `root` (with a reference). The index, or kInvalidIndex for a null node
  // or root or a taken id (the node is then not attached).
  int32_t Register(StageNode* node, QueueNode* root);
  // id -> index map: a new id gets the next index; an existing id takes the
  // node when `replace` is set or its entry is empty, else kInvalidIndex.
  int32_t RegisterId(int32_t id, StageNode* node, bool replace);
  // Empties the id's entry (indexes stay; the same id registered again gets
  // the same index), resets the node's index and detaches the node from its
  // parent. False when the node is not registered.
  bool Unregister(StageNode* node);
  // The node registered under `id`, or null (no new reference).
  StageNode* FindNode(int32_t id);

  // Before (0) or after (1) callbacks of the stage with `id`. False for a
  // list above 1, an unknown id or an invalid callback.
  bool AttachCallback(int32_t list, int32_t id, const StageCallback& callback);
  bool DetachCallback(int32_t list, int32_t id, const StageCallback& callback);

  // Logic thread, end of a frame's layout: EndFrame(write) on both roots,
  // publish the index, BeginFrame(new write) on both roots.
  void EndLayout();
  // Render thread: takes the newest published index (keeps the last one when
  // none was published) and stores it as the parameter's render index.
  void Acquire(RenderParameter* parameter);
  // Render thread: draws the first root, then the second.
  void RenderRoots(RenderParameter* parameter);
  // Sorts both roots (not forced).
  void SortRoots();

  // Logic thread: queues the object (with a reference) into the node's queue
  // of the current write index. Null node or object: nothing.
  void Submit(StageNode* node, RenderObj* object);

  // Logic thread.
  int32_t GetWriteIndex() { return index_buffers_.Write(); }
  // Render thread.
  int32_t GetRenderIndex() { return index_buffers_.Render(); }

  StageNode* GetFirstRoot() const { return roots_[0].Get(); }
  StageNode* GetSecondRoot() const { return roots_[1].Get(); }
  size_t GetNodeSlotCount();

 private:
  FrameBuffers<int32_t> index_buffers_;
  std::unordered_map<int32_t, size_t> ids_;
  std::vector<StageNode*> nodes_;
  qtk::Mutex map_lock_;
  const SmartPtr<StageNode> roots_[2];
};

// --- custom passes -----------------------------------------------------------------

// A render pass that other parts of the engine add to a pipeline at run time
// (RenderPipeline::AddCustomPass). It owns a delegating stage that forwards
// the pipeline's enable, disable and per-frame calls to the pass:
// - kind 0: the per-frame call runs Update (the pass's per-frame work);
// - kind 1: a lit pass whose Submit fills its own renderer queue;
// - kind 2 (default): the pipeline asks Update whether the pass wants a colour
//   target; the per-frame call runs Process with the frame's input slot,
//   output and arguments.
// The pass's stage node draws at the order value.
class CustomPass : public RefCounted {
 public:
  static constexpr int32_t kKindUpdate = 0;
  static constexpr int32_t kKindLit = 1;
  static constexpr int32_t kKindTarget = 2;

  // Kind 2 with `order` as the draw order.
  explicit CustomPass(int32_t order);
  // Releases the stage.
  ~CustomPass() override;

  virtual void OnEnable() {}
  virtual void OnDisable() {}
  // Queues a render object into the pass's stage node (write index).
  virtual void Submit(RenderObj* object);
  virtual bool Update() = 0;
  virtual void Process(void* input_slot, void* output, void* frame_arguments) = 0;

  // Changes the stage's enabled state; a change sets the changed byte.
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  bool GetChanged() const { return changed_; }
  void ClearChanged() { changed_ = false; }
  int32_t GetOrder() const { return order_; }
  int32_t GetKind() const { return kind_; }
  PipelineStage* GetStage() const { return stage_.Get(); }
  // The frame slot that the pipeline's output map holds for a stage id, or
  // null (no map yet, or no entry).
  void* FindStageOutput(uint32_t id) const;
  void SetOutputMap(const std::unordered_map<uint32_t, void*>* map) { output_map_ = map; }

 protected:
  // For derived kinds: sets the kind and, when given, replaces the stage.
  void SetKind(int32_t kind) { kind_ = kind; }
  void SetStage(SmartPtr<PipelineStage> stage);

 private:
  SmartPtr<PipelineStage> stage_;
  int32_t kind_ = kKindTarget;
  int32_t order_;
  bool changed_ = true;
  const std::unordered_map<uint32_t, void*>* output_map_ = nullptr;
};

}  // namespace vitrel
