/*
 * Keeps the view's filter list and runs its occlusion and style filters over a label map, turning
 * a hit into a hide reason on the label. The list is changed through AddFilter and RemoveFilter,
 * which refresh the atomic POI set pointer after a successful change. RunFilters gathers the
 * enabled filters once per call and then walks the labels.
 */
#include "labels/manager/label_filter_chain.h"

#include "glyph/label_base/label_log.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager_constants.h"

namespace veld {

namespace {

constexpr char kTagMaps[] = "maps";

bool IsPointLabel3D(const BaseLabelItem* label) {
  return label->kind == kLabelKindPoint && label->StyleRecord().IsStyle3D();
}

}  // namespace

LabelFilterChain::LabelFilterChain(ILabelFilterView* view) : m_type2Filter(view), m_occlusionFilter(view) {
  AddFilter(&m_type2Filter);
  AddFilter(&m_occlusionFilter);
}

void LabelFilterChain::AddFilter(LabelFilter* filter) {
  if (m_filters.Add(filter)) UpdatePoiFilterSet();
}

void LabelFilterChain::RemoveFilter(LabelFilter* filter) {
  if (m_filters.Remove(filter)) UpdatePoiFilterSet();
}

void LabelFilterChain::UpdatePoiFilterSet() {
  // The cast gives null when the filter of that type is of another class, so the stored pointer is
  // either a real set or null.
  auto* poiSet = dynamic_cast<PoiFilterSet*>(m_filters.FindByType(veld::kLabelFilterTypePoiSet));
  m_poiFilterSet.store(poiSet, std::memory_order_release);
}

void LabelFilterChain::RunFilters(const BaseLabelHashMap& labels, uint32_t mask, bool occlusionBypassed) {
  if (labels.empty()) return;
  m_runOcclusion.clear();
  m_runStyle.clear();
  if ((mask & static_cast<uint32_t>(veld::kLabelFilterTypeOcclusion)) != 0) {
    m_filters.CollectEnabled(veld::kLabelFilterTypeOcclusion, &m_runOcclusion);
  }
  if ((mask & static_cast<uint32_t>(veld::kLabelFilterTypeStyle)) != 0) {
    m_filters.CollectEnabled(veld::kLabelFilterTypeStyle, &m_runStyle);
  }
  if (m_runOcclusion.empty() && m_runStyle.empty()) return;
  for (const auto& entry : labels) {
    BaseLabelItem* label = entry.second.Get();
    if (label == nullptr || label->IsHidden()) continue;
    // A point label of a 3D style is never hidden by a filter.
    if (IsPointLabel3D(label)) continue;
    // The occlusion result has its own reason, because PrepareForCollision clears it between
    // collections while the style result stands.
    if (!occlusionBypassed) {
      for (LabelFilter* f : m_runOcclusion) {
        if (f->Filter(label)) label->AddHideReason(kLabelHiddenOccluded);
      }
    }
    for (LabelFilter* f : m_runStyle) {
      if (f->Filter(label)) label->AddHideReason(kLabelHiddenByFilter);
    }
  }
}

void LabelFilterChain::updateViewStatusFilter(MapNaviViewStatus status) {
  if (status == veld::kViewStatusNone) {
    if (m_viewStatusFilter) {
      RemoveFilter(m_viewStatusFilter.get());
      m_viewStatusFilter->SetActive(false);
    }
  } else if (status <= veld::kViewStatusMax) {
    if (!m_viewStatusFilter) m_viewStatusFilter = std::make_unique<LabelViewStatusFilter>();
    // The active flag records that the filter is in the list: going from status 1 to 2 changes the
    // status without adding the filter twice.
    if (!m_viewStatusFilter->IsActive()) AddFilter(m_viewStatusFilter.get());
    m_viewStatusFilter->SetActive(true);
    m_viewStatusFilter->SetStatus(status);
  }
  LABEL_LOGI(kTagMaps, "[this=%p]view status=%d, filter=%p", static_cast<void*>(this), status,
             static_cast<void*>(m_viewStatusFilter.get()));
}

}  // namespace veld
