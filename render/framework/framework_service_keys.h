// The services of a view framework, found by typed keys. Each service has
// one slot in the table below (a family, services found by kind or index,
// has a run of slots of a declared size); the table is the only place a
// slot number comes from, and the checks below it keep every slot of the
// table distinct at compile time. A key carries the type its look-ups
// answer and is declared once, beside that type:
//
//   inline constexpr vitrel::ServiceKey<PickControler> kPickControlerService{vitrel::ServiceSlot::kPickControler};
//
// and the view's service table adds, finds and removes by key:
//
//   vitrel::ServiceTable(framework).Find(kPickControlerService)  // SmartPtr<PickControler>
//
// Families declare a ServiceFamily<T>; `At(index)` gives the key of one
// member, an invalid key (under which nothing is found or added) outside
// the family.
#pragma once

#include <stdint.h>

#include <utility>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace vitrel {

// Sizes of the families.
inline constexpr int32_t kFrameworkComponentFamilySize = 5;  // maco::FrameworkComponent kinds
inline constexpr int32_t kCardCallbackFamilySize = 3;        // the view framework's card callback holders

// Every slot of a view framework's object registry.
enum class ServiceSlot : int32_t {
  // Render engine.
  kShockWave,
  kSceneEvents,
  // Map core.
  kGroundKeySource,
  kStateControler,
  kLayoutRuleFactory,
  kEffectCreatorSelector,
  kEffectDispatcher,
  kCreatorDelegateHolder,
  kCreatorTableKind8,
  kCreatorTableKind15,
  kLodDistances,
  kMaterialRegistry,
  kMapCoreImages,
  kMapCoreTextures,
  kMapCoreComponent,
  kStandardStyleLookup,
  kRoadLineStyleLookup,
  kRoadNameLineCallback,
  kClickManager,
  kPickControler,
  kBuildingHiding,
  kOcclusionService,
  kSharedFilterViewLink,
  // Glyphs and labels.
  kTextRendererPool,
  kIconTextRendererPool,
  kLabelSceneOperations,
  kLineLabelStyles,
  // Overlays.
  kMapCoreResources,
  // Messages and the view.
  kBusinessDataTarget,
  kSceneAnimationManager,
  kLabelAnimations,
  kFadeTransition,
  kLaneAvoidBuildingHider,
  kLabelsBinder,
  kTextureBinder,
  kObserverBinder,
  kProxyBinder,
  kMapConfigView,
  kMapViewDiagnostics,
  // Cards and components.
  kSkeletonComponentCache,
  kComponentStyleSources,
  kCardEventBus,
  kCardFrameUpdates,
  // Smart-map scenes.
  kSmartSceneStyles,
  kSceneItemRegistry,
  // Lanes.
  kLaneElementList,
  // The common component host's service makers.
  kCommonServiceMakers,
  // Families: first slot, then the rest of the run.
  kFrameworkComponentsFirst,
  kFrameworkComponentsLast = kFrameworkComponentsFirst + kFrameworkComponentFamilySize - 1,
  kCardCallbacksFirst,
  kCardCallbacksLast = kCardCallbacksFirst + kCardCallbackFamilySize - 1,
  kCount,
};

inline constexpr int32_t kServiceTableSize = static_cast<int32_t>(ServiceSlot::kCount);
inline constexpr int32_t kInvalidServiceSlot = -1;

// The families of the table as slot runs, in table order.
struct ServiceSlotRun {
  ServiceSlot first;
  int32_t size;
};
inline constexpr ServiceSlotRun kServiceFamilies[] = {
    {ServiceSlot::kFrameworkComponentsFirst, kFrameworkComponentFamilySize},
    {ServiceSlot::kCardCallbacksFirst, kCardCallbackFamilySize},
};

// Every run is non-empty, lies inside the table, and starts after the run
// before it ends: no slot belongs to two families, and the single slots
// before the first family are distinct enumerators.
constexpr bool ServiceFamiliesAreDistinct() {
  int32_t next = static_cast<int32_t>(ServiceSlot::kFrameworkComponentsFirst);
  for (const ServiceSlotRun& run : kServiceFamilies) {
    const int32_t first = static_cast<int32_t>(run.first);
    if (run.size <= 0 || first < next || first + run.size > kServiceTableSize) return false;
    next = first + run.size;
  }
  return next == kServiceTableSize;
}
static_assert(ServiceFamiliesAreDistinct(), "every slot of the service table belongs to one service");

template <typename T>
class ServiceFamily;

// The key of one service: its slot and the type a look-up answers.
template <typename T>
class ServiceKey {
 public:
  constexpr explicit ServiceKey(ServiceSlot slot) : slot_(static_cast<int32_t>(slot)) {}

  constexpr int32_t slot() const { return slot_; }
  constexpr bool valid() const { return slot_ >= 0 && slot_ < kServiceTableSize; }

 private:
  friend class ServiceFamily<T>;
  struct Raw {};
  constexpr ServiceKey(Raw, int32_t slot) : slot_(slot) {}

  int32_t slot_;
};

// A run of slots whose members are found by index.
template <typename T>
class ServiceFamily {
 public:
  constexpr ServiceFamily(ServiceSlot first, int32_t size) : first_(static_cast<int32_t>(first)), size_(size) {}

  constexpr int32_t size() const { return size_; }
  // The key of member `index` (invalid outside 0..size-1).
  constexpr ServiceKey<T> At(int32_t index) const {
    return ServiceKey<T>(typename ServiceKey<T>::Raw{},
                         index >= 0 && index < size_ ? first_ + index : kInvalidServiceSlot);
  }

 private:
  int32_t first_;
  int32_t size_;
};

// The service table of one view framework: its object registry by key.
// Every call fails (false, null) without a framework or registry, and for
// an invalid key.
class ServiceTable {
 public:
  explicit ServiceTable(Framework* framework)
      : registry_(framework != nullptr ? framework->GetObjectRegistry() : nullptr) {}
  explicit ServiceTable(ObjectRegistry* registry) : registry_(registry) {}

  bool IsOpen() const { return registry_ != nullptr; }
  // The registry's change count (ObjectRegistry::Changes; 0 without one).
  uint64_t Changes() const { return registry_ != nullptr ? registry_->Changes() : 0; }

  // The service under `key` as a T (a new reference), or null when there is
  // none or it is not a T.
  template <typename T>
  SmartPtr<T> Find(ServiceKey<T> key) const {
    if (registry_ == nullptr || !key.valid()) return SmartPtr<T>();
    SmartPtr<RegistryObject> found = registry_->Find(key.slot());
    return SmartPtr<T>(dynamic_cast<T*>(found.Get()));
  }
  // Adds `object` with a reference unless the key holds one already; an
  // object that is not a T is refused.
  template <typename T>
  bool Add(ServiceKey<T> key, RegistryObject* object) const {
    if (registry_ == nullptr || !key.valid() || dynamic_cast<T*>(object) == nullptr) return false;
    return registry_->Add(key.slot(), object);
  }
  // Releases and erases the service of `key`; true when there was one.
  template <typename T>
  bool Remove(ServiceKey<T> key) const {
    if (registry_ == nullptr || !key.valid()) return false;
    return registry_->Remove(key.slot());
  }
  // The service of `key`; when there is none, one made by `make`
  // (returning SmartPtr<T>) is added first. See ObjectRegistry::FindOrAdd.
  template <typename T, typename Make>
  SmartPtr<T> FindOrAdd(ServiceKey<T> key, Make&& make) const {
    if (registry_ == nullptr || !key.valid()) return SmartPtr<T>();
    return registry_->FindOrAdd<T>(key.slot(), std::forward<Make>(make));
  }

 private:
  ObjectRegistry* registry_;
};

}  // namespace vitrel
