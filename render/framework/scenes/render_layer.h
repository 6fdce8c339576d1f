// Render layers of a view's scene framework (the table's slots, refusal value
// and layer words: render_layer_ids.h). A render-layer node stands for
// one scene in the view's render-layer table: once the table accepts it at
// an index, the node is bound to its scene and started, and from then on the
// render queues of that scene's layers reach the frame through it. Each
// layer's layout node fills the layer's queue during the layout pass and
// hands it to the scene's started node right there, so the renderers keep
// their place (and depth base) in the frame; the node passes on the queues of
// enabled layers and drops the others.
//
// Threads: the table, the nodes and their scenes belong to the view's logic
// thread (the thread that builds the view adds nodes before the first
// frame); the table's mutex only orders a teardown against a late removal.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "render/base/ref_counted.h"
#include "render/framework/render_queue.h"
#include "render/framework/scenes/render_layer_ids.h"

namespace vitrel {

class LayoutParameter;
class RenderLayerTable;
class Scene;

class RenderLayerNode : public RefCounted {
 public:
  static constexpr int32_t kLayerWordCount = kRenderLayerWordCount;
  // The layer words of the base class: the frame passes whose queues the
  // node carries.
  static constexpr uint32_t kBaseLayerWords[kLayerWordCount] = {
      kRenderLayerWordSceneOpaque, kRenderLayerWordSceneBlended, kRenderLayerWordOverlayOpaque,
      kRenderLayerWordOverlayBlended};

  RenderLayerNode();
  // Leaves its table and unbinds its scene.
  ~RenderLayerNode() override;
  RenderLayerNode(const RenderLayerNode&) = delete;
  RenderLayerNode& operator=(const RenderLayerNode&) = delete;

  // Layer word `index` (0..3); 0 for any other index.
  uint32_t GetLayerWord(int32_t index) const;

  // Binds the node to `scene` (not owned; the scene keeps a reference to its
  // node and unbinds it when it goes). A node bound elsewhere is unbound
  // from that scene first; null unbinds. Stops the node when it unbinds.
  // (Its body is in scene.cpp.)
  void Bind(Scene* scene);
  Scene* GetScene() const { return scene_; }
  // Unbinds the scene and leaves the table (the scene's teardown).
  void Detach();
  // True once the node is bound and in a table; the node then carries its
  // scene's queues. False (and nothing changes) otherwise.
  bool Start();
  void Stop() { started_ = false; }
  bool IsStarted() const { return started_; }
  // The node's index in its table; kInvalidIndex outside one.
  int32_t GetSlot() const { return slot_; }

  // Layout pass: hands the renderers of one of its scene's layer queues to
  // `lp` in their order, under the frame depth base `depth_base` (the base
  // they were laid out under). Nothing while stopped. The number handed on.
  virtual size_t Submit(RefQueueSet* queue, float depth_base, LayoutParameter* lp);
  // Renderers handed on since the node was made.
  uint64_t GetSubmittedCount() const { return submitted_; }

 private:
  friend class RenderLayerTable;

  Scene* scene_ = nullptr;
  RenderLayerTable* table_ = nullptr;
  int32_t slot_ = kInvalidIndex;
  bool started_ = false;
  uint64_t submitted_ = 0;
};

class RenderLayerTable {
 public:
  static constexpr int32_t kSlotCount = kRenderLayerSlotCount;

  RenderLayerTable() = default;
  // Clear().
  ~RenderLayerTable();
  RenderLayerTable(const RenderLayerTable&) = delete;
  RenderLayerTable& operator=(const RenderLayerTable&) = delete;

  // Keeps `node` (with a reference) at `index` and answers the slot (the
  // index); kRenderLayerRefused, with nothing kept, for a null node, an index
  // outside [0, kSlotCount), a slot that holds a node or a node that is in
  // a table already.
  int32_t Add(int32_t index, RenderLayerNode* node);
  // Stops the node and lets it go; false when it is not in this table.
  bool Remove(RenderLayerNode* node);
  // A new reference to the node at `index`, or null.
  SmartPtr<RenderLayerNode> GetAt(int32_t index) const;
  size_t Count() const;
  // Stops and lets go of every node (the framework's teardown).
  void Clear();

 private:
  mutable std::mutex lock_;
  SmartPtr<RenderLayerNode> slots_[kSlotCount];
};

}  // namespace vitrel
