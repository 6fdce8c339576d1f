/*
 * Derives per business which elements are visible and hands them out as lists of references.
 * SetElements only swaps in a new full list and raises a flag; the visible list changes in
 * UpdateVisibility, so a collection without `all` shows new elements only after such an update.
 * The manager feeds all containers the same pair of regions, the last one it stored and the
 * current one. Elements are compared by pointer throughout, which is how duplicates are dropped.
 */
#include "map_modules/business/map_style_elements_manager.h"

#include <unordered_set>

#include "render/base/log.h"

namespace veld {

namespace {

// Dereferences without a null test, relying on SetElements to keep null references out of the
// lists.
bool ElementInside(const StyleElementRef& element, const StyleElementsRegion& region) {
  double x = 0.0;
  double y = 0.0;
  element->GetPosition(&x, &y);
  return region.Contains(x, y);
}

}  // namespace

// With minX 0 and maxX 10, x = 10.00000005 still counts as inside and x = 10.000001 does not. A
// NaN coordinate fails every comparison and is outside.
bool StyleElementsRegion::Contains(double x, double y) const {
  return minX - kStyleElementsRegionEpsilon <= x && x <= maxX + kStyleElementsRegionEpsilon &&
         minY - kStyleElementsRegionEpsilon <= y && y <= maxY + kStyleElementsRegionEpsilon;
}

// ---------------------------------------------------------------------------
// Container

void MapStyleElementsContainer::SetElements(const std::vector<StyleElementRef>& elements) {
  // Filtered and copied before locking, so the lock is held just for the swap. Null references are
  // dropped because later passes dereference each entry; duplicates stay and are sorted out by the
  // readers' sets.
  std::vector<StyleElementRef> copy;
  copy.reserve(elements.size());
  for (const StyleElementRef& element : elements) {
    if (element) copy.push_back(element);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_all.swap(copy);
  // Raised for an empty list too, so that the next visibility update clears out the old visible
  // elements.
  m_replaced = true;
  // The old list's references go when `copy` does, outside the lock.
}

void MapStyleElementsContainer::GetElements(std::vector<StyleElementRef>& out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  out = m_all;
}

void MapStyleElementsContainer::GetVisibleElements(std::vector<StyleElementRef>& out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  out = m_visible;
}

void MapStyleElementsContainer::UpdateVisibility(const StyleElementsRegion& previous,
                                                 const StyleElementsRegion& current) {
  // Declared before the lock: after the swap it holds the old visible list, whose references are
  // then released once the lock is gone.
  std::vector<StyleElementRef> visible;
  std::unordered_set<const BaseLabelItem*> seen;
  auto add = [&visible, &seen](const StyleElementRef& element) {
    if (seen.insert(element.Get()).second) visible.push_back(element);
  };
  std::lock_guard<std::mutex> lock(m_lock);
  // Read before the passes, since it selects the branch that adds every element untested. With A
  // inside and B outside `current`, both become visible; the next update with the same region
  // keeps A and drops B.
  const bool nothingVisible = m_visible.empty();
  // After a replacement only elements of the new list may stay.
  std::unordered_set<const BaseLabelItem*> listed;
  if (m_replaced) {
    for (const StyleElementRef& element : m_all) listed.insert(element.Get());
  }
  // Survivors go first and keep their order; newcomers follow in the order of the full list.
  for (const StyleElementRef& element : m_visible) {
    if (m_replaced && listed.count(element.Get()) == 0) continue;
    if (ElementInside(element, current)) add(element);
  }
  for (const StyleElementRef& element : m_all) {
    if (nothingVisible) {
      add(element);
      continue;
    }
    // With x from 0 to 10 before and 5 to 15 now, an element at x = 12 has just entered and is
    // added. One at x = 7 was in both regions, so without a replacement it stays only if the first
    // pass kept it.
    double x = 0.0;
    double y = 0.0;
    element->GetPosition(&x, &y);
    // After a replacement the new elements were never tested: every one in
    // the view shows, also where the view did not move.
    if (current.Contains(x, y) && (m_replaced || !previous.Contains(x, y))) add(element);
  }
  m_visible.swap(visible);
  m_replaced = false;
}

// Appends without clearing, so the manager can gather several containers into one vector. The set
// covers this container alone: an element listed by two businesses comes out twice.
void MapStyleElementsContainer::AppendElements(std::vector<StyleElementRef>& out, bool all) const {
  std::lock_guard<std::mutex> lock(m_lock);
  out.insert(out.end(), m_visible.begin(), m_visible.end());
  if (!all) return;
  std::unordered_set<const BaseLabelItem*> seen;
  for (const StyleElementRef& element : m_visible) seen.insert(element.Get());
  for (const StyleElementRef& element : m_all) {
    if (seen.insert(element.Get()).second) out.push_back(element);
  }
}

void MapStyleElementsContainer::SetText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_text = text;
}

std::string MapStyleElementsContainer::GetText() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_text;
}

// ---------------------------------------------------------------------------
// Manager

void MapStyleElementsManager::createBusinessContainers(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Created business: %s", static_cast<void*>(this), name.c_str());
    // The lookup inserts a null slot for a new name; only a null slot is filled, so opening a
    // business again keeps its elements.
    auto& slot = m_containers[name];
    if (!slot) slot = std::make_shared<MapStyleElementsContainer>();
  }
}

void MapStyleElementsManager::removeBusinessContainers(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::vector<std::shared_ptr<MapStyleElementsContainer>> removed;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    auto it = m_containers.find(name);
    if (it == m_containers.end()) continue;
    VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Closeed business: %s", static_cast<void*>(this), name.c_str());
    // Moved out before the erase, which would otherwise drop the table's reference under the lock.
    // A name given twice is simply not found the second time.
    removed.push_back(std::move(it->second));
    m_containers.erase(it);
  }
  // `removed` is declared before the lock: the containers die after it is
  // released.
}

std::shared_ptr<MapStyleElementsContainer> MapStyleElementsManager::FindContainer(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_containers.find(name);
  return it == m_containers.end() ? nullptr : it->second;
}

// The order is that of the unordered map, so callers can't rely on any order of businesses.
std::vector<std::shared_ptr<MapStyleElementsContainer>> MapStyleElementsManager::Snapshot() const {
  std::vector<std::shared_ptr<MapStyleElementsContainer>> out;
  std::lock_guard<std::mutex> lock(m_lock);
  out.reserve(m_containers.size());
  for (const auto& entry : m_containers) out.push_back(entry.second);
  return out;
}

void MapStyleElementsManager::UpdateVisibility(const StyleElementsRegion& current) {
  StyleElementsRegion previous;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    previous = m_previous;
  }
  // The new region is stored only after this loop, so each container is compared with the old one.
  for (const auto& container : Snapshot()) container->UpdateVisibility(previous, current);
  std::lock_guard<std::mutex> lock(m_lock);
  m_previous = current;
}

void MapStyleElementsManager::CollectElements(std::vector<StyleElementRef>& out, bool all) const {
  const auto containers = Snapshot();
  out.clear();
  for (const auto& container : containers) container->AppendElements(out, all);
}

size_t MapStyleElementsManager::ContainerCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_containers.size();
}

StyleElementsRegion MapStyleElementsManager::PreviousRegion() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_previous;
}

}  // namespace veld
