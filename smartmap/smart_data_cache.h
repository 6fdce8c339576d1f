// The container of one decoded scene package: its records sorted by kind
// and order (configuration, posture, open-layer, text and filter buckets),
// heat points by heat-style key, the template animations, the scene items
// in walk order, the images, object references and timeline records, the
// advert data, and the package's resource manager.
//
// Threads: filled by one parse on one thread and handed over whole; no lock.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "smartmap/smart_data_item.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/smart_resource_manager.h"

namespace smartmap {

using SmartItemList = std::vector<SmartDataItemPtr>;
// Order value -> items of that order in insertion order.
using SmartBucket = std::map<float, SmartItemList>;
// Heat-style key -> heat points.
using SmartHeatBucket = std::map<uint64_t, SmartItemList>;

class CZvSmartMapDataCache : public vitrel::RefCounted {
 public:
  // A cache with a new resource manager, initialised.
  CZvSmartMapDataCache() { reset(SmartResourceManagerPtr()); }
  explicit CZvSmartMapDataCache(const SmartResourceManagerPtr& manager) { reset(manager); }

  // Empties every bucket and list and holds `manager` (a new initialised
  // one when null).
  void reset(const SmartResourceManagerPtr& manager);

  // Files `item` under `kind` (1, 7, 15, 23, 28 by order value; 37 by heat
  // key; 41 in the animation list); null items and other kinds are ignored.
  void addData(int32_t kind, const SmartDataItemPtr& item);
  // The bucket of kinds 1, 7, 15, 23 and 28; the empty default bucket for
  // every other kind.
  const SmartBucket& getBucket(int32_t kind) const;
  const SmartHeatBucket& getHeatBucket() const { return m_heat; }
  const SmartDataItemPtr& getAdvertData() const { return m_advert; }
  void setAdvertData(const SmartDataItemPtr& item) {
    if (m_advert != item) m_advert = item;
  }
  // Appends to `out` each animation of `list` that names `name` among its
  // targets (once per animation).
  static void findAnimationsByName(const SmartItemList& list, const std::string& name, SmartItemList& out);

  CZvSmartMapResourceManager* resourceManager() const { return m_pResourceManager.Get(); }
  const SmartResourceManagerPtr& sharedResourceManager() const { return m_pResourceManager; }

  bool m_bFeatureCache = false;
  std::vector<veld::MapDataPtr> m_vecItems;
  SmartItemList m_animations;
  SmartImageList m_images;
  SmartItemList m_references;
  SmartItemList m_timelines;

 private:
  SmartBucket* bucketOf(int32_t kind);

  SmartResourceManagerPtr m_pResourceManager;
  SmartBucket m_default;
  SmartBucket m_sceneConfigs;
  SmartBucket m_postures;
  SmartBucket m_openLayers;
  SmartBucket m_texts;
  SmartBucket m_filters;
  SmartHeatBucket m_heat;
  SmartDataItemPtr m_advert;
};
using SmartDataCachePtr = vitrel::SmartPtr<CZvSmartMapDataCache>;

// Appends the items of `items` in order to `out`, each with a reference of
// its own: a group (type 11) contributes its members instead of itself;
// null entries and null members are skipped.
void CollectGridItems(const std::vector<veld::MapDataPtr>& items, std::vector<veld::MapDataPtr>& out);

}  // namespace smartmap
