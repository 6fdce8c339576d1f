/*
 * Keeps borrowed filter pointers in priority order and answers lookups by type with linear scans.
 * Add sorts at each insertion, so the lookups can rely on the order as it stands.
 */
#include "labels/manager/filters/label_filter.h"

#include <algorithm>

namespace veld {

bool LabelFilterList::Add(LabelFilter* filter) {
  if (filter == nullptr || Contains(filter)) return false;
  m_filters.push_back(filter);
  // The stable sort leaves filters of equal priority in the order they were added, for example two
  // of priority 40.
  std::stable_sort(m_filters.begin(), m_filters.end(),
                   [](const LabelFilter* a, const LabelFilter* b) { return a->GetPriority() < b->GetPriority(); });
  return true;
}

bool LabelFilterList::Remove(LabelFilter* filter) {
  auto it = std::find(m_filters.begin(), m_filters.end(), filter);
  if (it == m_filters.end()) return false;
  m_filters.erase(it);
  return true;
}

bool LabelFilterList::Contains(const LabelFilter* filter) const {
  return std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end();
}

LabelFilter* LabelFilterList::FindByType(int32_t type) const {
  for (LabelFilter* f : m_filters) {
    if (f->GetType() == type) return f;
  }
  return nullptr;
}

bool LabelFilterList::IsEnabled(int32_t type) const {
  LabelFilter* f = FindByType(type);
  // Asks just the first filter of the type: if that one is disabled the answer is false, even when
  // CollectEnabled would still find a later one.
  return f != nullptr && f->IsEnabled();
}

void LabelFilterList::CollectEnabled(int32_t type, std::vector<LabelFilter*>* out) const {
  for (LabelFilter* f : m_filters) {
    if (f->GetType() == type && f->IsEnabled()) out->push_back(f);
  }
}

}  // namespace veld
