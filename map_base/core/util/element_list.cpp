#include "map_base/core/util/element_list.h"

#include <utility>

namespace lane {

bool LaneIdRegistry::RegisterById(uint64_t id, vitrel::RefCounted* object) {
  if (object == nullptr) return false;
  std::unique_lock<std::shared_mutex> guard(lock_);
  // The object is retained only when it goes in.
  return objects_.try_emplace(id, object).second;
}

vitrel::SmartPtr<vitrel::RefCounted> LaneIdRegistry::Find(uint64_t id) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  auto it = objects_.find(id);
  return it != objects_.end() ? it->second : vitrel::SmartPtr<vitrel::RefCounted>();
}

bool LaneIdRegistry::Remove(uint64_t id) { return RemoveIf(id, nullptr); }

bool LaneIdRegistry::RemoveIf(uint64_t id, const vitrel::RefCounted* object) {
  // The object goes after the lock: its release may run any destructor.
  vitrel::SmartPtr<vitrel::RefCounted> leaving;
  std::unique_lock<std::shared_mutex> guard(lock_);
  auto it = objects_.find(id);
  if (it == objects_.end() || (object != nullptr && it->second.Get() != object)) return false;
  leaving = std::move(it->second);
  objects_.erase(it);
  guard.unlock();
  return true;
}

size_t LaneIdRegistry::Count() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return objects_.size();
}

bool LaneElementList::FindName(uint64_t id, std::string* name) const {
  vitrel::SmartPtr<vitrel::RefCounted> found = m_registry.Find(id);
  auto* element = dynamic_cast<LaneNamedElement*>(found.Get());
  if (element == nullptr || element->GetState() != kLaneElementLive) return false;
  if (name != nullptr) *name = element->GetName();
  return true;
}

vitrel::SmartPtr<LaneElementList> GetLaneElementList(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).FindOrAdd(kLaneElementListService,
                                                   [] { return vitrel::MakeSmart<LaneElementList>(); });
}

vitrel::SmartPtr<LaneElementList> FindLaneElementList(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kLaneElementListService);
}

LaneElementRegistration::~LaneElementRegistration() {
  for (const vitrel::SmartPtr<LaneNamedElement>& element : m_elements) {
    element->SetState(kLaneElementGone);
    if (m_list) m_list->Registry().RemoveIf(element->GetId(), element.Get());
  }
}

bool LaneElementRegistration::Add(uint64_t id, const std::string& name) {
  if (!m_list || name.empty()) return false;
  vitrel::SmartPtr<LaneNamedElement> element = vitrel::MakeSmart<LaneNamedElement>(id, name);
  // The latest build's element takes the id: a resource that replaces a
  // drawn one builds while the old one still holds its ids. The old one
  // then leaves its id alone (it is no longer the one under it).
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    if (m_list->Registry().RegisterById(id, element.Get())) {
      m_elements.push_back(element);
      return true;
    }
    m_list->Registry().Remove(id);
  }
  return false;
}

}  // namespace lane
