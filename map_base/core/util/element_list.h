// The id registry the map core shares with lane rendering, and the view's
// lane element list over it:
// the named elements of the view's loaded lane tiles by their id in the
// lane data (the low-level roads, and the lane texts under each id they run
// along). The parser registers a tile's elements with each build
// (RegisterNamedElements, lane_render_parser.h); they leave the list when
// their resource is rebuilt or destroyed. Diagnostics (the lane collision
// proxy) ask it for an element's name.
//
// Threads: the map workers register, resources unregister wherever they go
// and readers ask on any thread; the registry guards itself.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace lane {

// Objects by id, retained while registered. `Find` and `Count` take the
// lock shared, the inserts and removals exclusive. The ids are 64-bit: the
// lane data's element ids are.
class LaneIdRegistry {
 public:
  // Inserts `object` under `id` and retains it; false (and nothing kept)
  // for a null object or an id already present, whose object stays.
  bool RegisterById(uint64_t id, vitrel::RefCounted* object);
  // The object under `id` (a new reference), or null.
  vitrel::SmartPtr<vitrel::RefCounted> Find(uint64_t id) const;
  // Lets the object of `id` go; false when none.
  bool Remove(uint64_t id);
  // Lets the object of `id` go only while it is `object`; false otherwise.
  bool RemoveIf(uint64_t id, const vitrel::RefCounted* object);
  size_t Count() const;

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<vitrel::RefCounted>> objects_;
};

// Element states: 0 while the element's tile is loaded, 1 once it left.
inline constexpr int32_t kLaneElementLive = 0;
inline constexpr int32_t kLaneElementGone = 1;

class LaneNamedElement : public vitrel::RefCounted {
 public:
  LaneNamedElement(uint64_t id, std::string name) : m_id(id), m_name(std::move(name)) {}
  uint64_t GetId() const { return m_id; }
  const std::string& GetName() const { return m_name; }
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }

 private:
  const uint64_t m_id;
  const std::string m_name;
  std::atomic<int32_t> m_state{kLaneElementLive};
};

class LaneElementList : public vitrel::RegistryObject {
 public:
  LaneIdRegistry& Registry() { return m_registry; }
  const LaneIdRegistry& Registry() const { return m_registry; }
  // The name of the live element of `id`; false when there is none.
  bool FindName(uint64_t id, std::string* name) const;

 private:
  LaneIdRegistry m_registry;
};

inline constexpr vitrel::ServiceKey<LaneElementList> kLaneElementListService{vitrel::ServiceSlot::kLaneElementList};

// The list of `framework`, made on first use; null without a framework or
// object registry.
vitrel::SmartPtr<LaneElementList> GetLaneElementList(vitrel::Framework* framework);
// The list of `framework` when it has one.
vitrel::SmartPtr<LaneElementList> FindLaneElementList(vitrel::Framework* framework);

// What one build registered: its elements leave the list (state 1, and out
// of the list while they are the ones under their ids) when this goes.
class LaneElementRegistration : public vitrel::RefCounted {
 public:
  explicit LaneElementRegistration(vitrel::SmartPtr<LaneElementList> list) : m_list(std::move(list)) {}
  ~LaneElementRegistration() override;
  LaneElementRegistration(const LaneElementRegistration&) = delete;
  LaneElementRegistration& operator=(const LaneElementRegistration&) = delete;

  // Registers a named element under its id, in place of an element of
  // another build that held the id; an empty name registers nothing.
  bool Add(uint64_t id, const std::string& name);
  size_t Count() const { return m_elements.size(); }

 private:
  vitrel::SmartPtr<LaneElementList> m_list;
  std::vector<vitrel::SmartPtr<LaneNamedElement>> m_elements;
};

}  // namespace lane
