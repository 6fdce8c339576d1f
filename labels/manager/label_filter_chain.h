// The label filters of a view's labels manager: the filter list with the
// filters every view has (the type-2 style filter and the occlusion filter,
// first), the navigation view status filter while a status is set, and the
// POI filter set (the first filter of type 64) kept beside the list for the
// render events, which never walk the list the logic thread edits.
//
// Threads: the view's logic thread; GetPoiFilterSet from the render events.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filters.h"

namespace veld {

class PoiFilterSet;

// Navigation view status: 0 none, 1 and 2 in use.
using MapNaviViewStatus = int32_t;

class LabelFilterChain {
 public:
  // `view` outlives the chain.
  explicit LabelFilterChain(ILabelFilterView* view);
  LabelFilterChain(const LabelFilterChain&) = delete;
  LabelFilterChain& operator=(const LabelFilterChain&) = delete;

  void AddFilter(LabelFilter* filter);
  void RemoveFilter(LabelFilter* filter);
  LabelFilter* FindFilter(int32_t type) const { return m_filters.FindByType(type); }
  bool IsFilterEnabled(int32_t type) const { return m_filters.IsEnabled(type); }
  const LabelFilterList& GetFilterList() const { return m_filters; }
  LabelOcclusionFilter* GetOcclusionFilter() { return &m_occlusionFilter; }
  // Runs the enabled filters of the types in `mask` (2 and 256) over the
  // labels of `labels` not yet hidden (the occlusion filters not when
  // `occlusionBypassed`).
  void RunFilters(const BaseLabelHashMap& labels, uint32_t mask, bool occlusionBypassed);
  // Status 0 takes the view status filter out; 1 and 2 put it in with the
  // status.
  void updateViewStatusFilter(MapNaviViewStatus status);
  // The POI filter set of the list (null without one).
  PoiFilterSet* GetPoiFilterSet() const { return m_poiFilterSet.load(std::memory_order_acquire); }

 private:
  void UpdatePoiFilterSet();

  LabelFilterList m_filters;
  std::atomic<PoiFilterSet*> m_poiFilterSet{nullptr};
  LabelType2Filter m_type2Filter;
  LabelOcclusionFilter m_occlusionFilter;
  std::unique_ptr<LabelViewStatusFilter> m_viewStatusFilter;
  // Scratch lists of RunFilters, kept to spare allocations.
  std::vector<LabelFilter*> m_runOcclusion;
  std::vector<LabelFilter*> m_runStyle;
};

}  // namespace veld
