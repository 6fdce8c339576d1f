// Label filters hide labels for reasons other than collision: the style of
// a feature at the current data level, occlusion by 3D content, the
// navigation view status, host styles, business filters. A filter has a
// priority (lower runs first) and a type (filters of one type are applied
// alike: see LabelsManager::RunFilters).
//
// LabelFilterList is the labels manager's ordered list of filters: plain
// pointers kept sorted by ascending priority, each filter at most once. The
// list owns nothing and takes no reference: every filter belongs to the
// object that created it, which removes it before deleting it.
//
// Threads: the view's logic thread; the list is not locked.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace veld {
class BaseLabelItem;
}  // namespace veld

namespace veld {

class LabelFilter {
 public:
  LabelFilter(int32_t priority, int32_t type) : m_priority(priority), m_type(type) {}
  virtual ~LabelFilter() = default;
  LabelFilter(const LabelFilter&) = delete;
  LabelFilter& operator=(const LabelFilter&) = delete;

  // True when `label` is to be hidden.
  virtual bool Filter(veld::BaseLabelItem* label) = 0;
  virtual bool IsEnabled() { return true; }
  // Returns the filter to its initial state after a collision delivery was
  // applied: nothing by default.
  virtual void ResetState() {}
  virtual void Reserved5() {}

  int32_t GetPriority() const { return m_priority; }
  int32_t GetType() const { return m_type; }

 private:
  int32_t m_priority;
  int32_t m_type;
};

class LabelFilterList {
 public:
  // Nothing for null or a filter already in the list; otherwise appends it
  // and sorts by ascending priority. True when it was added.
  bool Add(LabelFilter* filter);
  // Removes `filter` when present (the others keep their order); true when
  // it was there.
  bool Remove(LabelFilter* filter);
  bool Contains(const LabelFilter* filter) const;
  // The first filter in list order of `type`, or null.
  LabelFilter* FindByType(int32_t type) const;
  // IsEnabled of the first filter of `type`; false without one.
  bool IsEnabled(int32_t type) const;
  // The enabled filters of `type`, in list order, appended to `out`.
  void CollectEnabled(int32_t type, std::vector<LabelFilter*>* out) const;

  const std::vector<LabelFilter*>& filters() const { return m_filters; }
  size_t size() const { return m_filters.size(); }
  bool empty() const { return m_filters.empty(); }

 private:
  std::vector<LabelFilter*> m_filters;
};

}  // namespace veld
