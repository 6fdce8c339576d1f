// The indoor POI labels of a view: the indoor parser asks this factory for
// the label of each POI of a floor it builds. A label is a point label of
// the view's label style provider (the POI style's key pair, at the asked
// level) that also carries the building it belongs to and its POI id, so
// that the indoor label filters can tell which building's labels they
// decide.
//
// Threads: the indoor parse runs on the view's task workers; making a label
// only reads the provider, which the point label path shares the same way.
// The body reads the framework that holds it: zv_orvo_framework_indoor_poi_labels.cpp.
#pragma once

#include <stdint.h>

#include "labels/point/point_label_item.h"
#include "map_base/indoor/indoor_floor.h"

class CZvOrvoFramework;

class CZvIndoorPoiLabel : public veld::PointLabelItem {
 public:
  CZvIndoorPoiLabel() = default;
  ~CZvIndoorPoiLabel() override;

  uint64_t GetPoiId() const override { return m_poiId; }
  // The style data the label was made from: the indoor scene's style
  // manager.
  void* Reserved15() override { return m_styles; }

  uint64_t GetBuildingId() const { return m_buildingId; }

 private:
  friend class CZvIndoorPoiLabels;
  uint64_t m_buildingId = 0;
  uint64_t m_poiId = 0;
  void* m_styles = nullptr;
};

// The building id an indoor POI label belongs to; 0 for any other label.
uint64_t ZvIndoorPoiLabelBuilding(veld::BaseLabelItem* label);

class CZvIndoorPoiLabels : public maco::IndoorPoiLabelFactory {
 public:
  // `framework` (not owned) outlives the factory.
  explicit CZvIndoorPoiLabels(CZvOrvoFramework* framework) : m_framework(framework) {}
  ~CZvIndoorPoiLabels() override;

  // Null without the view's point labels, without a style list, or when the
  // provider has no style of the list's key pair at the request's level.
  vitrel::SmartPtr<veld::BaseLabelItem> CreateIndoorPoiLabel(const maco::IndoorPoiLabelRequest& request) override;
  // Labels this factory did not make are left alone.
  void SetMetricCode(veld::BaseLabelItem* label, const char* code) override;

 private:
  CZvOrvoFramework* m_framework;
};
