// The view's registry of scene data items: every item the scene record
// readers build is registered before it goes into a cache, one operation per
// item type (type codes 0 to 14), and an item equal to one the registry
// already holds is replaced by the held one, so that the same content read
// twice (a data source loaded again, a second file with the same
// placemark) is one item shared by every cache and component that shows it.
//
// Equality is the item's content key: the same type and the same defining
// fields, that is, every field the record readers fill (identity texts,
// display and style values, zoom range, geometry, resource and
// configuration texts, tables, the parse context and position service it
// was read for, and the content of its child items), compared in full.
// Fields that components change while the item is shown (shown and visible
// flags, in-use and popped marks, collision results, frame keys, the
// object id) are not part of it. The key is taken when the item is
// registered: a held item stays the one of its record whatever the view
// changes on it later.
//
// Threads: parses on the pool register concurrently; the store locks and
// never reads a held item, which the view's logic thread may be changing.
// The store keeps a reference to each item it holds and lets go of the
// items nothing else holds any more as it grows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "map_modules/components/map_data_items.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace smartmap {

// The registration operations, in the order of the item type codes. Each
// takes a reference to the item's pointer and may replace the item by an
// equal one already held; the caller then uses whatever the reference
// holds. An item of another type than the operation's, or none, is left as
// it is.
class SceneItemRegistry : public vitrel::RegistryObject {
 public:
  ~SceneItemRegistry() override {}
  virtual void RegisterPoint(veld::MapDataPtr& item) = 0;
  virtual void RegisterLine(veld::MapDataPtr& item) = 0;
  virtual void RegisterLineSurface(veld::MapDataPtr& item) = 0;
  virtual void RegisterArea(veld::MapDataPtr& item) = 0;
  virtual void RegisterGroundOverlay(veld::MapDataPtr& item) = 0;
  virtual void RegisterParticle(veld::MapDataPtr& item) = 0;
  virtual void RegisterSkeleton(veld::MapDataPtr& item) = 0;
  virtual void RegisterModel(veld::MapDataPtr& item) = 0;
  virtual void RegisterVideo(veld::MapDataPtr& item) = 0;
  virtual void RegisterLottie(veld::MapDataPtr& item) = 0;
  virtual void RegisterLight(veld::MapDataPtr& item) = 0;
  virtual void RegisterGroup(veld::MapDataPtr& item) = 0;
  virtual void RegisterLightning(veld::MapDataPtr& item) = 0;
  virtual void RegisterRipples(veld::MapDataPtr& item) = 0;
  virtual void RegisterRaindrop(veld::MapDataPtr& item) = 0;
};

inline constexpr vitrel::ServiceKey<SceneItemRegistry> kSceneItemRegistryService{
    vitrel::ServiceSlot::kSceneItemRegistry};

// Calls the operation of the item's type; items of other types (the
// indicative arrow) and null are left as they are.
void RegisterSceneItem(SceneItemRegistry& registry, veld::MapDataPtr& item);

// The content key text of an item: its type and defining fields, written
// so that two items have the same text exactly when they are equal.
std::string SceneItemContent(const veld::MapData& item);

// The view's registry.
class SceneItemStore final : public SceneItemRegistry {
 public:
  // The store lets go of unshared items once it holds this many, and again
  // each time its count doubles from what was left.
  static constexpr size_t kFirstSweep = 256;

  void RegisterPoint(veld::MapDataPtr& item) override { Hold(veld::kMapDataPoint, item); }
  void RegisterLine(veld::MapDataPtr& item) override { Hold(veld::kMapDataLine, item); }
  void RegisterLineSurface(veld::MapDataPtr& item) override { Hold(veld::kMapDataLineSurface, item); }
  void RegisterArea(veld::MapDataPtr& item) override { Hold(veld::kMapDataArea, item); }
  void RegisterGroundOverlay(veld::MapDataPtr& item) override { Hold(veld::kMapDataGroundOverlay, item); }
  void RegisterParticle(veld::MapDataPtr& item) override { Hold(veld::kMapDataParticle, item); }
  void RegisterSkeleton(veld::MapDataPtr& item) override { Hold(veld::kMapDataSkeleton, item); }
  void RegisterModel(veld::MapDataPtr& item) override { Hold(veld::kMapDataModel, item); }
  void RegisterVideo(veld::MapDataPtr& item) override { Hold(veld::kMapDataVideo, item); }
  void RegisterLottie(veld::MapDataPtr& item) override { Hold(veld::kMapDataLottie, item); }
  void RegisterLight(veld::MapDataPtr& item) override { Hold(veld::kMapDataLight, item); }
  void RegisterGroup(veld::MapDataPtr& item) override { Hold(veld::kMapDataGroup, item); }
  void RegisterLightning(veld::MapDataPtr& item) override { Hold(veld::kMapDataLightning, item); }
  void RegisterRipples(veld::MapDataPtr& item) override { Hold(veld::kMapDataRipples, item); }
  void RegisterRaindrop(veld::MapDataPtr& item) override { Hold(veld::kMapDataRaindrop, item); }

  // The number of items held.
  size_t size() const;

 private:
  void Hold(int32_t type, veld::MapDataPtr& item);
  // Drops the items only the store holds (lock held).
  void Sweep();

  mutable std::mutex m_lock;
  // Items by their content key at registration.
  std::unordered_map<std::string, veld::MapDataPtr> m_items;
  size_t m_sweepAt = kFirstSweep;
};

// The registry of a view (null without a framework or service table).
vitrel::SmartPtr<SceneItemRegistry> FindSceneItemRegistry(vitrel::Framework* framework);
// The registry of a view, added when it has none.
vitrel::SmartPtr<SceneItemRegistry> AddSceneItemRegistry(vitrel::Framework* framework);

}  // namespace smartmap
