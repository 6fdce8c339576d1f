// The map-core layers. A layer belongs to one map-core scene, takes its grids
// from a tile source or from another layer (its reference layer), may narrow
// them with a filter of its own into its own grid group, and hands the group
// to its layout node every frame. The scene runs Cull and then SubmitLayout
// of every enabled layer, in list order.
//
// Each layer owns a render queue, made when the layer is attached to its
// scene and released with the layer. The layer's layout node lays the
// layer's grids out into that queue and hands it on at once, at its place in
// the layout pass: through the scene's started render-layer node when the
// scene has one (which passes on only the queues of enabled layers), else
// straight to the frame.
//
// Frame parameter slots a layer's cull uses (the render engine's visitor
// parameter): slot A the result group the filter fills, slot B the input
// group the filter reads (InputGroupOf / SetInputGroup), slot F the source.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/style/style_object.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/render_queue.h"
#include "render/framework/scenes/scene.h"
#include "render/scene/scene_node.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

class MapCoreLayer;
class MapCoreScene;

// The render queue of one map-core layer (see the file comment).
class LayerRenderQueue : public vitrel::RefCounted {
 public:
  explicit LayerRenderQueue(MapCoreLayer* layer) : layer_(layer) {}
  ~LayerRenderQueue() override {}
  LayerRenderQueue(const LayerRenderQueue&) = delete;
  LayerRenderQueue& operator=(const LayerRenderQueue&) = delete;

  // The layer's teardown: forgets the layer and releases what is queued. A
  // detached queue hands nothing on.
  void Detach();
  MapCoreLayer* GetLayer() const { return layer_; }

  // Releases every queued renderer and empties the queue set. (Not named
  // Release: that would hide the count's own Release from SmartPtr.)
  void ReleaseRenderers() { queues_.Clear(); }
  vitrel::RefQueueSet* GetQueueSet() { return &queues_; }
  // Renderers queued now.
  size_t Count() { return queues_.Count(); }

  // The stencil use of the queue: its renderers draw against the tile
  // stencil (the stencil layer switches it on when it is attached).
  void SetStencil(bool stencil) { stencil_ = stencil; }
  bool UsesStencil() const { return stencil_; }

  // Runs `lay_out` with the renderers that `lp` receives going into the
  // queue, then hands the queue on (see the file comment) and empties it.
  // The number of renderers handed on.
  template <class LayOut>
  size_t LayOutThrough(vitrel::LayoutParameter* lp, LayOut&& lay_out) {
    vitrel::RefQueue<vitrel::Renderer>* outer[2] = {lp->GetQueue(0), lp->GetQueue(1)};
    Begin(lp);
    lay_out();
    lp->SetQueues(outer[0], outer[1]);
    return HandOn(lp);
  }

 private:
  // Empties the queue and routes `lp`'s renderers (plain and blended, in
  // the order they come) into it.
  void Begin(vitrel::LayoutParameter* lp);
  // With `lp`'s own routing back: the scene's started render-layer node
  // takes the queue while the layer is enabled (nothing is handed on while
  // it is not); without one the renderers go straight to `lp`. Empties the
  // queue.
  size_t HandOn(vitrel::LayoutParameter* lp);

  MapCoreLayer* layer_;
  vitrel::RefQueueSet queues_;
  bool stencil_ = false;
};

// Style id of a layer without style.
inline constexpr int32_t kNoLayerStyle = 2147483647;

// The visible-grid group of `source` (no new reference); null for a null
// source.
TileGroup* VisibleGridsOf(TileSource* source);

// What a layer hands its layout node each frame.
struct LayerLayoutInput {
  vitrel::SmartPtr<TileGroup> group;
  int32_t style_id = kNoLayerStyle;
  int32_t layer_id = -1;
  uint8_t flag_a = 0;
  uint8_t flag_b = 0;
  // The layer's dirty flag; the node clears it when it lays the group out.
  uint8_t* dirty_flag = nullptr;
  // The parent scene's switches (null when the layer has no scene).
  vitrel::SceneSwitches* switches = nullptr;
  int32_t value = 0;
  // The layer's own light style record (its "style" element), or null.
  vitrel::SmartPtr<StyleObject> light_style;
  // The layer's render queue (null for a layer not attached to a scene).
  vitrel::SmartPtr<LayerRenderQueue> render_queue;
};

// What a map-core layout node tells the layout objects below it: which node,
// style and layer is being laid out. It is the layout parameter's current
// record (context slot kLayoutRecordSlot) while the node lays out.
struct MapCoreLayoutRecord {
  int32_t node_id = -1;
  int32_t style_id = kNoLayerStyle;
  int32_t layer_id = -1;
  uint8_t flag_a = 0;
  uint8_t flag_b = 0;
  uint8_t* dirty_flag = nullptr;
  vitrel::SceneSwitches* switches = nullptr;
};

// Context slot of the layout parameter that holds the current record.
inline constexpr int32_t kLayoutRecordSlot = 1;

// The current record of `lp`, or null.
const MapCoreLayoutRecord* CurrentLayoutRecord(const vitrel::LayoutParameter* lp);

// The layout node of a map-core layer: keeps what its layer hands it each
// frame (a reference to the grid group and the other fields) and lays the
// grids out through LayoutGrids.
class MapCoreLayoutNode : public vitrel::LayoutNode {
 public:
  MapCoreLayoutNode() = default;
  ~MapCoreLayoutNode() override {}

  // Keeps a reference to the input's group (releasing the previous one) and
  // copies the other fields.
  void SetLayerInput(const LayerLayoutInput& input) { input_ = input; }
  const LayerLayoutInput& GetLayerInput() const { return input_; }
  // Back to no group, no style and no layer: drops the grid group, clears
  // the first flag and the dirty-flag address.
  void ResetLayerInput();

  // Fills the node's record (node id, style, layer, flags, dirty flag,
  // switches), clears the layer's dirty flag, makes the record the
  // parameter's current one, lays the grids out when the group holds one,
  // then lays out the children. The previous record is restored afterwards.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  // The node's own layout of its grid group; the base lays out nothing.
  virtual void LayoutGrids(vitrel::LayoutParameter* lp) { (void)lp; }

  const MapCoreLayoutRecord& GetRecord() const { return record_; }

 protected:
  // Runs `lay_out` through the layer's render queue (LayerRenderQueue::
  // LayOutThrough), or plainly when the input names no queue.
  template <class LayOut>
  void LayOutThroughLayerQueue(vitrel::LayoutParameter* lp, LayOut&& lay_out) {
    if (LayerRenderQueue* queue = input_.render_queue.Get()) {
      queue->LayOutThrough(lp, lay_out);
    } else {
      lay_out();
    }
  }

 private:
  LayerLayoutInput input_;
  MapCoreLayoutRecord record_;
};

// The scene-node base of the layers: one counted object slot for subclasses.
class MapCoreLayerNode : public vitrel::SceneNode {
 public:
  MapCoreLayerNode() = default;
  ~MapCoreLayerNode() override;

  // The builder calls it once the layer's element is read; true.
  virtual bool OnConfigured(MapCoreScene* scene) {
    (void)scene;
    return true;
  }
  // A flag subclasses answer; false.
  virtual bool QueryFlag() { return false; }

  // Counted assignment.
  void SetNodeObject(vitrel::RefCounted* object) { node_object_ = object; }
  vitrel::RefCounted* GetNodeObject() const { return node_object_.Get(); }

 protected:
  void ReleaseNodeObject() { node_object_ = nullptr; }

 private:
  vitrel::SmartPtr<vitrel::RefCounted> node_object_;
};

class MapCoreLayerBase : public MapCoreLayerNode {
 public:
  MapCoreLayerBase() = default;
  // Releases the reference layer, the extra object, the layout node, the
  // filter and the source, in this order.
  ~MapCoreLayerBase() override;

  // Hooks for subclasses and the scenes that call them; the base answers
  // true / does nothing.
  virtual bool OnHousekeeping(vitrel::VisitorParameter* param) {
    (void)param;
    return true;
  }
  virtual void OnResetState() {}
  virtual void OnStyleChanged() {}
  virtual void OnExtraHook() {}
  // The two frame steps; nothing in this base.
  virtual void Cull(vitrel::VisitorParameter* param) { (void)param; }
  virtual void SubmitLayout(vitrel::VisitorParameter* param) { (void)param; }
  // Cull, then SubmitLayout.
  void CullAndLayout(vitrel::VisitorParameter* param);

  // Counted assignments (the object already held changes nothing).
  void SetSource(TileSource* source) { source_ = source; }
  void SetFilter(vitrel::Visitor* filter) { filter_ = filter; }
  void SetLayoutNode(MapCoreLayoutNode* node) { layout_node_ = node; }
  void SetExtra(vitrel::RefCounted* extra) { extra_ = extra; }
  // Refuses (false, nothing changed) this layer itself and a layer whose
  // reference chain leads back to this one: such a ring would never be freed.
  bool SetReferenceLayer(MapCoreLayer* layer);

  TileSource* GetSource() const { return source_.Get(); }
  vitrel::Visitor* GetFilter() const { return filter_.Get(); }
  MapCoreLayoutNode* GetLayoutNode() const { return layout_node_.Get(); }
  vitrel::RefCounted* GetExtra() const { return extra_.Get(); }
  MapCoreLayer* GetReferenceLayer() const { return reference_layer_.Get(); }

  void SetPreZ(bool prez) { prez_ = prez ? 1 : 0; }
  bool IsPreZ() const { return prez_ != 0; }
  void SetDepthOnly(bool depth) { depth_ = depth ? 1 : 0; }
  bool IsDepthOnly() const { return depth_ != 0; }
  int32_t GetStyleId() const { return style_id_; }
  void SetStyleId(int32_t id) { style_id_ = id; }
  // The record the configuration made from the layer's "style" element (a
  // reference is kept). Layer ids repeat across scenes, so the record
  // registered under the layer's id may be another scene's; the layer's
  // own record is the one its renderers take their light style from.
  void SetLightStyleRecord(StyleObject* record) { light_style_record_ = record; }
  StyleObject* GetLightStyleRecord() const { return light_style_record_.Get(); }
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }
  uint8_t* GetDirtyFlag() { return &dirty_; }

 protected:
  // The switches record of the scene the layer belongs to, or null.
  vitrel::SceneSwitches* ParentSwitches() const;

 private:
  int32_t value_ = 0;
  int32_t style_id_ = kNoLayerStyle;
  vitrel::SmartPtr<TileSource> source_;
  vitrel::SmartPtr<vitrel::Visitor> filter_;
  vitrel::SmartPtr<MapCoreLayoutNode> layout_node_;
  vitrel::SmartPtr<vitrel::RefCounted> extra_;
  vitrel::SmartPtr<MapCoreLayer> reference_layer_;
  vitrel::SmartPtr<StyleObject> light_style_record_;
  uint8_t prez_ = 0;
  uint8_t dirty_ = 0;
  uint8_t depth_ = 0;
};

class MapCoreLayer : public MapCoreLayerBase {
 public:
  // `framework`: the plugin's framework (not owned).
  explicit MapCoreLayer(vitrel::Framework* framework) : framework_(framework) {}
  // Detaches and releases the render queue, releases the node object and the
  // grid group, then the base's references.
  ~MapCoreLayer() override;

  // The layer's input: the reference layer's group when it has a reference
  // layer, else its source's visible grids when it has a source, else none.
  // With a filter: the layer fills a group of its own (made on first use and
  // cleared each frame) by running the filter and its children with the
  // input group (left as the parameter has it when the layer has neither
  // reference layer nor source), the group as result and the layer's source.
  // The parameter's slots A, B and F are restored afterwards. Without a
  // filter: the layer's group is the input group itself (shared), or none.
  void Cull(vitrel::VisitorParameter* param) override;
  // When the layer has a layout node and its group holds a grid, hands the
  // node the group, style id, layer id, dirty flag, the scene's switches and
  // the layer's render queue.
  void SubmitLayout(vitrel::VisitorParameter* param) override;

  // Makes the layer's render queue, once (its scene's AddLayer).
  void AttachRenderQueue();
  // The layer's render queue; null before the layer is attached.
  LayerRenderQueue* GetRenderQueue() const { return render_queue_.Get(); }

  // The grids the layer culled this frame (its own group or the one it
  // shares with its input); null when none.
  TileGroup* GetGridGroup() const { return grid_group_.Get(); }
  vitrel::Framework* GetFramework() const { return framework_; }

 private:
  vitrel::Framework* framework_;
  vitrel::SmartPtr<TileGroup> grid_group_;
  vitrel::SmartPtr<LayerRenderQueue> render_queue_;
  // Whether grid_group_ is the layer's own (filled by its filter) rather
  // than its input's.
  bool owns_group_ = false;
};

}  // namespace maco
