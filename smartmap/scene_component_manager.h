// The map components that the smart map makes from its scene data items,
// one manager per view: keyed by the item's id, culled every frame into the
// visible set, updated with the style state, attached to the layout node of
// their item's layer key, hit-tested in drawing order and changed through
// item update records.
//
// Threads: the logic thread culls; registration also comes from the scene
// record parse on the thread pool, so the component map and the visible
// list are guarded by one mutex. The attach step of the cull reads the
// visible list without it (only the cull rebuilds it).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "smartmap/scene_component_factory.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class SceneApi;

namespace smartmap {

// Layer keys of items and the layout nodes that draw them.
struct SceneLayerNode {
  int32_t layerKey;
  int32_t nodeId;
};
inline constexpr SceneLayerNode kSceneLayerNodes[] = {
    {40, 700},  {250, 702}, {295, 703}, {338, 704}, {390, 705}, {410, 706},
    {899, 707}, {249, 708}, {166, 709}, {51, 710},  {890, 890},
};
// The layer key of screen cards (collected apart from the visible set).
inline constexpr int32_t kScreenCardLayer = 400;
// The label scene's operation that tells whether it holds a label.
inline constexpr char kLabelExistOperation[] = "LabelExist";
// Whether the label scene holds the card's label: its "LabelExist" answer
// for the label item of a standard card component. No such operation, a
// failed call, an answer that is not a boolean, or a component without a
// label item: false.
bool LabelSceneHoldsCardLabel(SceneApi& labels, const veld::MapComponent& card);
// Engine parameters (boolean states) of the ripple and raindrop effects.
inline constexpr int32_t kBoolStateRipplesEffect = 180;
inline constexpr int32_t kBoolStateRaindropEffect = 72;
// Selection states of the style parameter.
inline constexpr int32_t kSelectionNone = -1;
inline constexpr int32_t kSelectionSelected = 1;

// The layout node id of a layer key, or -1 for a key without a node.
int32_t SceneLayoutNodeId(int32_t layerKey);

// Where the attach step hands a visible component: the layout node of
// `nodeId` (the view's layout nodes, found and kept by the view side).
class SceneLayerSink {
 public:
  virtual ~SceneLayerSink() {}
  // Before a frame's attach step (also when nothing is visible): what the
  // last frame attached goes.
  virtual void beginAttach() {}
  virtual bool attachComponent(int32_t nodeId, const std::shared_ptr<veld::MapComponent>& component) = 0;
};

// An update of one item; every field holds its no-change value by default.
struct SmartStyleUpdate {
  int32_t targetId = -1;
  std::string idText;
  int32_t styleState = -1;
  uint8_t shown = 255;
  uint8_t visible = 255;
  uint8_t popped = 255;
  uint8_t autoPopped = 255;
  uint64_t orderKey = 0;
  float rank = -1.0f;
  double placement[3] = {0.0, 0.0, 0.0};
};

// What a frame's cull reads of the view.
struct SceneCullInputs {
  vitrel::Framework* framework = nullptr;
  float zoom = 0.0f;
  // The view's style key: the id of its current static style manager
  // (0 before one is installed).
  int64_t styleKey = 0;
};

class SceneComponentManager {
 public:
  SceneComponentManager() = default;
  ~SceneComponentManager() = default;
  SceneComponentManager(const SceneComponentManager&) = delete;
  SceneComponentManager& operator=(const SceneComponentManager&) = delete;

  void Init(vitrel::Framework* framework, SceneLayerSink* sink, SceneComponentFactory* factory = nullptr) {
    m_framework = framework;
    m_sink = sink;
    m_factory = factory;
  }
  // The sink of later attach steps (null: none); logic thread.
  void SetLayerSink(SceneLayerSink* sink) { m_sink = sink; }
  // Collects the visible set, updates it and attaches it to layout nodes.
  void Cull(const SceneCullInputs& inputs);

  // Files `component` under `id`, replacing (and releasing) any component
  // of that id; answers the id, or -1 for no component.
  int32_t RegisterComponent(int32_t id, std::shared_ptr<veld::MapComponent> component);

  // The add operations, one per item type (0 to 15): each makes the
  // item's component through the factory and registers it under the item
  // id; -1 for no item, an item of another type, no factory or a component
  // the factory cannot make (video answers 0 and registers nothing).
  int32_t AddPointComponent(const veld::MapDataPtr& item);
  int32_t AddLineComponent(const veld::MapDataPtr& item);
  // The line's surface (a new area item, the line's child, registered
  // under its own id) and then the line, one order key above it, drawn
  // along the first or the second line as its style's kind says.
  int32_t AddLineSurfaceComponents(const veld::MapDataPtr& item);
  // The surface, then one "_border" line per ring when both border values
  // are at least 1.
  int32_t AddAreaComponents(const veld::MapDataPtr& item);
  int32_t AddGroundOverlayComponent(const veld::MapDataPtr& item);
  int32_t AddParticleComponent(const veld::MapDataPtr& item);
  int32_t AddSkeletonComponent(const veld::MapDataPtr& item);
  int32_t AddModelComponent(const veld::MapDataPtr& item);
  int32_t AddVideoComponent(const veld::MapDataPtr& item);
  int32_t AddLottieComponent(const veld::MapDataPtr& item);
  int32_t AddLightComponent(const veld::MapDataPtr& item);
  // The group takes over the components of its members (and of an area
  // member's border lines), whose entries go, and adopts the registered
  // group of the same key id.
  int32_t AddGroupComponent(const veld::MapDataPtr& item);
  int32_t AddLightningComponent(const veld::MapDataPtr& item);
  int32_t AddRipplesComponent(const veld::MapDataPtr& item);
  int32_t AddRaindropComponent(const veld::MapDataPtr& item);
  int32_t AddIndicativeArrowComponent(const veld::MapDataPtr& item);
  // The add operation of the item's type; -1 for no item or an unknown type.
  int32_t AddItemComponent(const veld::MapDataPtr& item);
  void ApplyItemUpdate(const SmartStyleUpdate& update);
  // Removes the component of `id`, and those of an area's border lines or
  // a line surface's attached object.
  void RemoveComponent(int32_t id);
  veld::MapDataPtr GetItemOfComponent(int32_t id);
  std::shared_ptr<veld::MapComponent> GetComponent(int32_t id);
  // Shows or hides the item of `id` (and its children); hiding a ripple or
  // raindrop component switches its effect parameters off.
  void SetComponentVisible(int32_t id, bool visible);
  // Point and card components of the visible set by their items' ids.
  void CollectLabelComponents(std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>>& out);
  // The item hit at (x, y): the screen cards and the visible components in
  // drawing order. While the view's label scene publishes its operations, a
  // screen card's hit counts only when the label scene holds the card's
  // label ("LabelExist"); a card without a label then is no hit.
  veld::MapDataPtr HitTest(vitrel::Framework* framework, int32_t pickId, float x, float y);
  // The item of `id` when its component is in its zoom range at `zoom`;
  // null without a framework.
  veld::MapDataPtr GetItemIfInRange(vitrel::Framework* framework, int32_t id, float zoom);
  // The components that take part in collision: shown items whose
  // components can collide (always-shown items are made visible and stay
  // out); a group contributes its members, screen cards stay out.
  void CollectCollisionCandidates(vitrel::Framework* framework, std::vector<std::shared_ptr<veld::MapComponent>>& out);
  // The standard cards of the screen layer that their card states do not
  // hide, that have their card item and are shown, visible and in range at
  // `zoom`, in drawing order (kept for the hit test and the attach step).
  void CollectScreenCards(float zoom, std::vector<veld::MapDataPtr>& out);
  // Hands the layout node of `layerKey` the screen cards (for points) and
  // the visible components of items of `type`.
  void AttachToLayer(int32_t type, int32_t layerKey);
  void SetSelectedKey(const std::string& key);
  void GetVisibleStats(size_t& count, int64_t& idSum);
  // A style change: everything is updated at the next cull.
  void OnStyleChanged(bool changed);

  size_t size();

 private:
  bool IsVisible(veld::MapComponent* component, float zoom) const;
  // The factory's component for an item of `type`, registered under its
  // id; -1 when there is none.
  int32_t AddMade(const veld::MapDataPtr& item, int32_t type,
                  std::shared_ptr<veld::MapComponent> (SceneComponentFactory::*make)(vitrel::Framework*,
                                                                                     const veld::MapDataPtr&));
  void UpdateComponent(veld::MapComponent* component, bool zoomChanged);

  std::map<int32_t, std::shared_ptr<veld::MapComponent>> m_components;
  std::mutex m_lock;
  vitrel::Framework* m_framework = nullptr;
  SceneLayerSink* m_sink = nullptr;
  SceneComponentFactory* m_factory = nullptr;
  int64_t m_visibleIdSum = 0;
  std::vector<std::shared_ptr<veld::MapComponent>> m_visible;
  std::vector<std::shared_ptr<veld::MapComponent>> m_screenCards;
  int32_t m_lastZoom = -1;
  int64_t m_lastStyleKey = 0;
  bool m_styleChanged = false;
  bool m_selectedKeyChanged = false;
  std::string m_selectedKey;
  // Set while a cull updates: forced, and the selection state.
  bool m_forceUpdate = false;
  int32_t m_selection = kSelectionNone;
};

// Drawing order: the greater layer key first, then the greater order key.
bool DrawsBefore(const veld::MapComponent* a, const veld::MapComponent* b);

}  // namespace smartmap
