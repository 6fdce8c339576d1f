/*
 * Puts wrappers around the indoor scenes' label filters into the view's labels manager and takes
 * them out again. Attach replaces the whole set and owns the wrappers; the manager is handed plain
 * pointers to them. The wrappers in turn point at filters they do not own, so Detach has to run
 * before the indoor scenes go.
 */
#include "map_modules/framework/view_framework/controllers/zv_indoor_label_filters.h"

#include <utility>

#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_poi_labels.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"

CZvIndoorLabelFilter::CZvIndoorLabelFilter(maco::IndoorLabelFilter* filter)
    : veld::LabelFilter(filter->order, filter->kind), m_filter(filter) {}

CZvIndoorLabelFilter::~CZvIndoorLabelFilter() = default;

bool CZvIndoorLabelFilter::Filter(veld::BaseLabelItem* label) { return m_filter->Filter(label); }

bool CZvIndoorLabelFilter::IsEnabled() { return m_filter->IsEnabled(); }

CZvIndoorLabelFilters::CZvIndoorLabelFilters() = default;

CZvIndoorLabelFilters::~CZvIndoorLabelFilters() = default;

int32_t CZvIndoorLabelFilters::Attach(vitrel::ComponentTable* table, veld::LabelsManager* labels,
                                      vitrel::SceneManager* scenes) {
  // The wrappers leave the earlier manager before they are deleted, or its list would keep
  // pointers to freed objects. That manager must still exist here. Null arguments are tested
  // afterwards, so a call with one leaves this object with no filters.
  RemoveFrom(m_labels);
  m_filters.clear();
  m_labels = nullptr;
  if (table == nullptr || labels == nullptr || scenes == nullptr) return 0;
  int32_t added = 0;
  const std::pair<int32_t, int32_t> kinds[] = {{maco::GetSeniorIndoorComponentId(), maco::kIndoorDetailSceneType},
                                               {maco::GetIndoorParkingComponentId(), maco::kIndoorParkingSceneType}};
  for (const auto& kind : kinds) {
    vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(kind.first);
    if (!host) continue;
    // Compared, never read: the host's scene may be gone.
    vitrel::SmartPtr<vitrel::Scene> live = scenes->FindScene(kind.second);
    if (!live || live.Get() != host->GetScene()) continue;
    vitrel::SmartPtr<maco::IndoorBuildingInterface> face =
        vitrel::QueryComponentAs<maco::IndoorBuildingInterface>(host.Get(), maco::GetIndoorBuildingInterfaceKey());
    maco::IndoorLabelFilter* filter = face ? face->GetLabelFilter() : nullptr;
    if (filter == nullptr) continue;
    // Indoor POI labels of this view know their building.
    filter->SetLabelBuildingId(&ZvIndoorPoiLabelBuilding);
    m_filters.push_back(std::make_unique<CZvIndoorLabelFilter>(filter));
    // The vector holds owning pointers, so its growth does not move the wrapper whose address the
    // manager gets.
    labels->Filters().AddFilter(m_filters.back().get());
    ++added;
  }
  m_labels = labels;
  return added;
}

void CZvIndoorLabelFilters::Detach(vitrel::Framework* framework) {
  // m_labels is tested but not followed, since it may point to a manager already gone; a lookup
  // that yields null skips the removal.
  if (m_labels != nullptr && framework != nullptr) RemoveFrom(veld::FindViewLabelsManager(framework));
  m_filters.clear();
  m_labels = nullptr;
}

void CZvIndoorLabelFilters::RemoveFrom(veld::LabelsManager* labels) {
  if (labels == nullptr) return;
  for (const auto& filter : m_filters) labels->Filters().RemoveFilter(filter.get());
}
