// Placemark clones of a package scene: a touch on a placemark hands back a
// clone object, an independent copy of the placemark's standard card that
// the caller can raise above the other labels, feed with later tap results
// and let go. The scene's registry keeps the clone objects so that a touch
// on a placemark, or on a clone made from it, finds the same object again,
// and adds the clones to the scene's components (drawn, picked and collided
// like any placemark).
//
// Threads: the view's logic thread; nothing here locks.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_modules/base_api/map_poi.h"
#include "map_modules/components/map_component.h"

namespace smartmap {

class CZvSmartMapCloneRegistry;

// The display state of a raised clone.
inline constexpr int32_t kCloneRaisedState = 5;
inline constexpr char kCloneIdSuffix[] = "_clone";
// The card's label-key rule for items without a style key.
inline constexpr float kCloneRankKeyScale = 1000000.0f;
inline constexpr uint64_t kCloneRankKeyOffset = 0x1A00000000000000ull;

// A standard card that can copy itself (a new card with its own label item
// and its own copy of the data item) and whose label the clone writes.
class SmartCloneableCard {
 public:
  virtual ~SmartCloneableCard() = default;
  // The copy, or null when the card cannot be copied.
  virtual std::shared_ptr<veld::MapComponent> copyCard() = 0;
  // The label item's 64-bit key.
  virtual void setLabelKey(uint64_t key) = 0;
  // The label record's placemark text and the label's feature id.
  virtual void setLabelPlacemark(const std::string& placemarkId, uint64_t featureId) = 0;
  // The display state at once, without transition, then one layout pass at
  // the view's current camera value.
  virtual void applyDisplayState(int32_t state) = 0;
};

// What a clone needs of its view.
class SmartCloneHost {
 public:
  virtual ~SmartCloneHost() = default;
  // An immediate label refresh and a label re-collection.
  virtual void refreshLabels() = 0;
};

class CZvSmartMapCloneObject {
 public:
  CZvSmartMapCloneObject(std::shared_ptr<veld::MapComponent> source, SmartCloneHost* host);
  virtual ~CZvSmartMapCloneObject();
  CZvSmartMapCloneObject(const CZvSmartMapCloneObject&) = delete;
  CZvSmartMapCloneObject& operator=(const CZvSmartMapCloneObject&) = delete;

  // Leaves the registry.
  virtual void detach();
  // Raises the clone above the other labels, or puts it back.
  virtual void setSelected(bool selected);
  // Replaces the kept POI record; nothing before setPoi or for null.
  virtual void updatePoi(const veld::MapPoi* poi);
  void setPoi(const veld::MapPoi& poi);

  int64_t getCloneItemId() const;
  int64_t getSourceItemId() const;
  bool hasCloneComponent() const { return static_cast<bool>(m_clone); }
  const std::shared_ptr<veld::MapComponent>& cloneComponent() const { return m_clone; }
  const std::shared_ptr<veld::MapComponent>& sourceComponent() const { return m_source; }
  const veld::MapPoi* poi() const { return m_poi.get(); }
  bool selected() const { return m_selected; }
  uint64_t labelKey() const { return m_labelKey; }
  CZvSmartMapCloneRegistry* registry() const { return m_registry; }

 private:
  friend class CZvSmartMapCloneRegistry;
  SmartCloneableCard* cloneCard() const;

  std::shared_ptr<veld::MapComponent> m_clone;
  std::shared_ptr<veld::MapComponent> m_source;
  CZvSmartMapCloneRegistry* m_registry = nullptr;
  std::unique_ptr<veld::MapPoi> m_poi;
  SmartCloneHost* m_host;
  bool m_selected = false;
  uint64_t m_labelKey = 0;
};

using SmartCloneObjectPtr = std::shared_ptr<CZvSmartMapCloneObject>;

class CZvSmartMapCloneRegistry {
 public:
  CZvSmartMapCloneRegistry();
  ~CZvSmartMapCloneRegistry();
  CZvSmartMapCloneRegistry(const CZvSmartMapCloneRegistry&) = delete;
  CZvSmartMapCloneRegistry& operator=(const CZvSmartMapCloneRegistry&) = delete;

  void addClone(const SmartCloneObjectPtr& clone);
  void removeClone(int64_t cloneItemId);
  // The component is a registered clone or the source of one.
  bool containsComponent(const veld::MapComponent* component) const;
  SmartCloneObjectPtr findClone(const veld::MapComponent* component) const;
  // Appends the clone components of kind 256.
  void collectCloneComponents(std::vector<std::shared_ptr<veld::MapComponent>>& out) const;
  void clear();
  size_t size() const { return m_clones.size(); }

 private:
  std::unordered_map<int64_t, SmartCloneObjectPtr> m_clones;
  std::unordered_set<int64_t> m_sources;
};

// The POI copy a clone keeps: every field but the scale-like tail.
void CopySmartPoi(veld::MapPoi& to, const veld::MapPoi& from);

}  // namespace smartmap
