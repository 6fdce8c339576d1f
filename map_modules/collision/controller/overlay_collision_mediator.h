// The overlay collision mediator (kind 0, "overlayMediator"): lets engine
// overlays take part in screen-space collision through collision groups the
// host defines, each with a view area on the screen. Also the view area
// record that the collision controller keeps for the whole screen.
//
// Threads: the view's logic thread; result delivery on the collision
// thread under the base's locks.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/core/collision_records.h"
#include "collision/core/collision_shape.h"
#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_item_proxy.h"
#include "collision/mediator/collision_overlay_facet.h"
#include "collision/mediator/overlay_collision_definition.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/collision/controller/collision_point_layer.h"

namespace veld {

// Defaults of a view area record.
inline constexpr int32_t kCollisionViewAreaInterval = 400000;
inline constexpr int32_t kCollisionViewAreaValue200 = 200;
inline constexpr int32_t kCollisionViewAreaMargin = 5000;
inline constexpr float kCollisionViewAreaRatio = 0.3f;

// A screen area that one pass covers: the whole screen (the controller's
// main area) or an overlay collision group's view area.
struct CollisionViewArea {
  int32_t id = -1;
  int64_t value64 = 0;
  int32_t interval = kCollisionViewAreaInterval;
  int32_t groupValue = 0;
  int32_t value200 = kCollisionViewAreaValue200;
  int32_t pairFirst = 0;
  int32_t margin = kCollisionViewAreaMargin;
  float ratio = kCollisionViewAreaRatio;
  uint8_t flag = 0;
  uint8_t dirty = 0;
  uint8_t active = 0;
  uint8_t marginEnabled = 0;
  int32_t reserved[4] = {0, 0, 0, 0};
  uint8_t trailing = 1;
};

// The key of one collision item proxy: a group and a layer key.
struct OverlayCollisionProxyKey {
  int32_t groupId = -1;
  int32_t layerId = -1;
  uint32_t itemCategory = 0;
  int32_t markerIndex = -1;
  bool operator==(const OverlayCollisionProxyKey& other) const {
    return groupId == other.groupId && layerId == other.layerId && itemCategory == other.itemCategory &&
           markerIndex == other.markerIndex;
  }
};

class OverlayCollisionMediator : public CollisionBaseMediator, public OverlayCollisionDefinitionSource {
 public:
  explicit OverlayCollisionMediator(CollisionViewHost* view);
  ~OverlayCollisionMediator() override;

  // Group definition intake: each definition with a layer id other than -1
  // is kept under its layer key (a second one with the same key replaces the
  // first and keeps its priority); when one was taken, the group's view area
  // is made (or updated) from the group info and marked dirty, and the
  // overlay facet learns the group's layers. False when none was taken.
  bool addGroupDefinitions(const MapOverlayCollisionGroupDef& group,
                           const std::vector<const OverlayCollisionDefinition*>& definitions);
  // Layer id 0xFFFFFFFF removes the whole group.
  void removeGroupDef(int32_t groupId, uint32_t layerId, uint32_t itemCategory, int32_t markerIndex);
  void updateGroupState(int32_t groupId, bool active);
  // Whether the group has the layer (-1: any layer) with collision set 1 or
  // 4 (its collision sets intersect 0x12).
  bool hasActiveLayer(int32_t groupId, int32_t layerId, uint32_t itemCategory, int32_t markerIndex) const;
  // The stored definition of the group's layer key, or null.
  OverlayCollisionDefinition* findDefinition(int32_t groupId, int32_t layerId, uint32_t itemCategory,
                                             int32_t markerIndex) override;
  // The group's view area and that of every group sharing one of its layer
  // keys turn dirty.
  void markGroupDirty(uint32_t groupId) override;
  // The active groups' view areas, in map order.
  void collectViewAreas(std::vector<CollisionViewArea*>* areas);
  // The frame update with the current level: every defined layer whose
  // overlay takes part gets its items brought up to date through its proxy
  // (made on first use by the overlay's type); proxies of layers whose
  // overlay is gone are dropped with their items.
  void updateLevel(float level);

  // Collision thread: listeners get the results, and they are queued for
  // the logic thread whether or not there are listeners.
  void dispatchCollisionResult(const std::vector<collision::MapCollisionResult>& results) override;
  void onCollisionResult(const ResultVector& results) override;
  // Logic thread: results go, per proxy key, to the proxy with the overlay
  // of the key's layer id.
  void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) override;

  void SetViewFilter(const MapOverlayViewFilterList& areas);
  void RemoveViewFilter(const MapOverlayViewIdList& viewIds);
  void ClearViewFilter();
  // Every layer of the listed groups is limited to the rectangle.
  void SetScreenBound(const MapOverlayGroupIdSet& groupIds, const collision::CollisionRectI& rect);

  size_t groupCount() const { return m_groupLayers.size(); }
  size_t layerCount(int32_t groupId) const {
    auto it = m_groupLayers.find(groupId);
    return it != m_groupLayers.end() ? it->second.size() : 0;
  }
  const CollisionViewArea* findViewArea(int32_t groupId) const;
  CollisionViewArea* findViewArea(int32_t groupId);
  // The proxy of a key, or null.
  CollisionItemProxy* findProxy(const OverlayCollisionProxyKey& key) const;
  size_t proxyCount() const { return m_layerProxies.size(); }

 private:
  struct LayerKey {
    int32_t layerId = -1;
    uint32_t itemCategory = 0;
    int32_t markerIndex = -1;
    bool operator==(const LayerKey& other) const {
      return layerId == other.layerId && itemCategory == other.itemCategory && markerIndex == other.markerIndex;
    }
  };
  struct LayerKeyHash {
    size_t operator()(const LayerKey& key) const;
  };
  struct ProxyKeyHash {
    size_t operator()(const OverlayCollisionProxyKey& key) const;
  };

  CollisionOverlayFacet* facet() const;
  // The proxy of an overlay type; null for types that take no part.
  std::shared_ptr<CollisionItemProxy> createProxy(int32_t overlayType);
  void forgetKey(int32_t groupId, const LayerKey& key);

  std::unordered_map<int32_t, std::unordered_map<LayerKey, OverlayCollisionDefinition, LayerKeyHash>> m_groupLayers;
  std::unordered_map<int32_t, CollisionViewArea> m_viewAreas;
  std::unordered_map<OverlayCollisionProxyKey, std::shared_ptr<CollisionItemProxy>, ProxyKeyHash> m_layerProxies;
  std::unordered_map<LayerKey, std::vector<int32_t>, LayerKeyHash> m_keyGroups;
  // Collision thread: whether the delivery being dispatched was queued.
  bool m_queuedInDispatch = false;
  // Frame update scratch, kept between frames so the frame path does not
  // allocate once it has grown.
  CollisionOverlaySourceMap m_frameOverlays;
  std::vector<int32_t> m_touched;
  std::unordered_map<OverlayCollisionProxyKey, bool, ProxyKeyHash> m_seen;
};

}  // namespace veld
