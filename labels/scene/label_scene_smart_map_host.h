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

namespace veld {

class LabelScene;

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
