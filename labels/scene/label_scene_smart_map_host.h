// What the label scene gives its smart-map label set: the user parameters'
// map mode, time and state, the immediate label refresh, copies of point
// labels and their screen positions.
//
// Placeholder: the user parameters keep no smart-map highlight style, card
// or click fields yet and the view's registries offer no card, smart-map
// event or record service: the settings keep their defaults (no highlight
// style, no smart cards, no click properties) beside the map mode, time
// and state, and the three services are null, so no card label is
// requested, no click report is sent and no hooked POI is recorded. The
// view keeps no attached label data: attaching does nothing.
//
// Threads: the view's logic thread.
#pragma once

#include "labels/manager/sources/smart_map_label_services.h"
#include "map_modules/components/map_data_items.h"

namespace veld {

class LabelScene;

// The data item a smart-map tap answers for a tap record of the label set:
// a point named by the record, whose POI id is the label's (its record name
// when it has none), with the record's priority, display state, screen
// position and click properties.
veld::MapDataPtr SmartMapTapItem(const veld::SmartMapPoiRecord& record);
// The label scene's smart-map label picker: the data item of the kept
// smart-map label under (x, y) within `radius` pixels; null when none is
// hit (or the scene has no label set yet).
veld::MapDataPtr PickSmartMapLabel(LabelScene* scene, float x, float y, float radius);

class LabelSceneSmartMapHost : public veld::SmartMapLabelSetHost {
 public:
  explicit LabelSceneSmartMapHost(LabelScene* scene) : m_scene(scene) {}

  const veld::SmartMapLabelSettings& settings() override;
  void markCardRequestSent() override {}
  void refreshLabelsImmediately() override;
  veld::SmartMapCardService* cardService() override { return nullptr; }
  veld::SmartMapEventService* eventService() override { return nullptr; }
  veld::SmartMapRecordService* recordService() override { return nullptr; }
  // Point labels are copied (PointLabelFactory::CloneFrom); other kinds are
  // not.
  veld::BaseLabelItemRef copyLabel(veld::BaseLabelItem* label) override;
  void attachLabelData(veld::BaseLabelItem* label) override { (void)label; }
  // The centre of a point label's card on the screen.
  bool screenPosition(veld::BaseLabelItem* label, int32_t* x, int32_t* y) override;

 private:
  LabelScene* m_scene;
  veld::SmartMapLabelSettings m_settings;
};

}  // namespace veld
