#include "map_modules/framework/view/smart/map_view_smart_layers.h"

#include <utility>

#include "map_modules/components/map_component.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"

namespace veld {

namespace {

// The layout nodes under which the document places the layer nodes.
constexpr int32_t kLabelLayoutNode = 60;
constexpr int32_t kMapLayoutNode = 40;
// Room for the layer nodes of the key table and their components.
constexpr size_t kReservedLayers = 16;
constexpr size_t kReservedComponents = 64;

}  // namespace

// The layout object of one node: this frame's components, drawn in order.
class MapViewSmartLayers::Batch : public vitrel::LayoutObject {
 public:
  Batch() { m_components.reserve(kReservedComponents); }
  void Layout(vitrel::LayoutParameter* lp) override {
    if (lp == nullptr) return;
    for (const auto& component : m_components) component->update(lp);
  }
  void add(const std::shared_ptr<MapComponent>& component) { m_components.push_back(component); }
  // Keeps the storage.
  void clear() { m_components.clear(); }
  size_t size() const { return m_components.size(); }

 private:
  std::vector<std::shared_ptr<MapComponent>> m_components;
};

MapViewSmartLayers::MapViewSmartLayers(vitrel::Framework* framework) : m_framework(framework) {
  m_layers.reserve(kReservedLayers);
}

MapViewSmartLayers::~MapViewSmartLayers() { beginAttach(); }

vitrel::LayoutNode* MapViewSmartLayers::findNode(int32_t nodeId) const {
  vitrel::LayoutTree* tree = m_framework != nullptr ? m_framework->GetLayoutTree() : nullptr;
  if (tree == nullptr) return nullptr;
  for (int32_t parentId : {kLabelLayoutNode, kMapLayoutNode}) {
    vitrel::SmartPtr<vitrel::LayoutNode> parent = tree->FindNode(parentId);
    if (parent == nullptr) continue;
    vitrel::SmartPtr<vitrel::SceneNode> child = parent->FindChildById(nodeId, false);
    if (auto* node = dynamic_cast<vitrel::LayoutNode*>(child.Get())) return node;
  }
  return tree->FindNode(nodeId).Get();
}

MapViewSmartLayers::Layer* MapViewSmartLayers::layerOf(int32_t nodeId) {
  for (Layer& layer : m_layers) {
    if (layer.nodeId == nodeId) return &layer;
  }
  // Found once: the layout tree keeps its nodes for the view's life. A node
  // the document does not have is remembered as missing.
  Layer layer;
  layer.nodeId = nodeId;
  layer.node = vitrel::SmartPtr<vitrel::LayoutNode>(findNode(nodeId));
  if (layer.node != nullptr) layer.batch = vitrel::MakeSmart<Batch>();
  m_layers.push_back(std::move(layer));
  return &m_layers.back();
}

void MapViewSmartLayers::beginAttach() {
  for (Layer& layer : m_layers) {
    if (layer.batch != nullptr) layer.batch->clear();
  }
}

bool MapViewSmartLayers::attachComponent(int32_t nodeId, const std::shared_ptr<MapComponent>& component) {
  if (component == nullptr) return false;
  Layer* layer = layerOf(nodeId);
  if (layer->node == nullptr) return false;
  Batch* batch = layer->batch.Get();
  // The tree releases its layout objects when a frame ends: the batch goes
  // back into its node with the frame's first component.
  bool queued = false;
  for (size_t i = 0; i < layer->node->GetLayoutObjectCount() && !queued; ++i) {
    queued = layer->node->GetLayoutObject(i) == batch;
  }
  if (!queued) layer->node->AddLayoutObject(batch);
  batch->add(component);
  return true;
}

size_t MapViewSmartLayers::attachedCount(int32_t nodeId) const {
  for (const Layer& layer : m_layers) {
    if (layer.nodeId == nodeId) return layer.batch != nullptr ? layer.batch->size() : 0;
  }
  return 0;
}

}  // namespace veld
