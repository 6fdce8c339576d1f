// The indoor label filters of a view in its labels manager's filter list:
// each indoor plugin's building interface hands out its scene's label
// filter, which the view wraps as a label filter of the same order and
// kind (decision and enabled test forwarded) and adds to the labels
// manager, so that an open indoor floor takes the base-map labels it covers
// out of the display.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "labels/manager/filters/label_filter.h"

namespace veld {
class LabelsManager;
}  // namespace veld

namespace maco {
class IndoorLabelFilter;
}  // namespace maco
namespace vitrel {
class SceneManager;
class ComponentTable;
class Framework;
}  // namespace vitrel

class CZvIndoorLabelFilter : public veld::LabelFilter {
 public:
  // `filter` (not owned, not null) is the indoor scene's; this wrapper
  // leaves the labels manager before the scene goes.
  explicit CZvIndoorLabelFilter(maco::IndoorLabelFilter* filter);
  ~CZvIndoorLabelFilter() override;

  bool Filter(veld::BaseLabelItem* label) override;
  bool IsEnabled() override;
  maco::IndoorLabelFilter* GetIndoorFilter() const { return m_filter; }

 private:
  maco::IndoorLabelFilter* m_filter;
};

class CZvIndoorLabelFilters {
 public:
  CZvIndoorLabelFilters();
  ~CZvIndoorLabelFilters();
  CZvIndoorLabelFilters(const CZvIndoorLabelFilters&) = delete;
  CZvIndoorLabelFilters& operator=(const CZvIndoorLabelFilters&) = delete;

  // Wraps the label filters of the detailed indoor and car park plugins'
  // building interfaces found in `table` and adds them to `labels`; the
  // filters of an earlier Attach leave that manager first. Only hosts
  // whose scene is the one `scenes` holds under its type code count: the
  // configuration may have dropped a scene whose host stays in the table.
  // The number of filters added (0 without a table, manager, scenes or
  // interface).
  int32_t Attach(vitrel::ComponentTable* table, veld::LabelsManager* labels, vitrel::SceneManager* scenes);
  // Takes the filters off the labels manager of `framework` (looked up
  // again: the label scene may be gone already) and drops them.
  void Detach(vitrel::Framework* framework);
  const std::vector<std::unique_ptr<CZvIndoorLabelFilter>>& GetFilters() const { return m_filters; }

 private:
  void RemoveFrom(veld::LabelsManager* labels);

  std::vector<std::unique_ptr<CZvIndoorLabelFilter>> m_filters;
  veld::LabelsManager* m_labels = nullptr;
};
