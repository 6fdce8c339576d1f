// What the label scene gives its smart-map label set: the user parameters'
// map mode, time and state, the immediate label refresh, copies of point
// labels and their screen positions.
//
// The settings are the user parameters' smart-map label fields (copied
// when the smart map's service changed them) beside the map mode, time and
// state and the engine parameters the set reads; the card, smart-map event
// and record services are those installed in the user parameters (null
// while none is). The labels the set keeps are stored in the view's
// collect map under their keys at every collection (the collector takes
// the set's labels), which is how the view holds their data: attaching
// needs nothing more.
//
// Threads: the view's logic thread.
#pragma once

#include "labels/manager/sources/smart_map_label_services.h"
#include "map_modules/components/map_data_items.h"

namespace veld {

class LabelScene;

// The data item a smart-map tap answers for a tap record of the label set
// and the label it was made for: a point named by the record, whose POI id
// is the label's (its record name when it has none), standing where the
// label stands (longitude, latitude and height of its world position), with
// the record's priority, display state and click properties.
veld::MapDataPtr SmartMapTapItem(const veld::SmartMapPoiRecord& record, const veld::BaseLabelItem& label);
// The label scene's smart-map label picker: the data item of the kept
// smart-map label under (x, y) within `radius` pixels; null when none is
// hit (or the scene has no label set yet). With `picked` the hit label goes
// there too.
veld::MapDataPtr PickSmartMapLabel(LabelScene* scene, float x, float y, float radius,
                                   veld::BaseLabelItemRef* picked = nullptr);

class LabelSceneSmartMapHost : public veld::SmartMapLabelSetHost {
 public:
  explicit LabelSceneSmartMapHost(LabelScene* scene) : m_scene(scene) {}

  const veld::SmartMapLabelSettings& settings() override;
  void markCardRequestSent() override;
  void refreshLabelsImmediately() override;
  veld::SmartMapCardService* cardService() override;
  veld::SmartMapEventService* eventService() override;
  veld::SmartMapRecordService* recordService() override;
  // Point labels are copied (PointLabelFactory::CloneFrom); other kinds are
  // not.
  veld::BaseLabelItemRef copyLabel(veld::BaseLabelItem* label) override;
  // The set's labels enter the view's collect map at every collection.
  void attachLabelData(veld::BaseLabelItem* label) override { (void)label; }
  // The centre of a point label's card on the screen.
  bool screenPosition(veld::BaseLabelItem* label, int32_t* x, int32_t* y) override;

 private:
  LabelScene* m_scene;
  veld::SmartMapLabelSettings m_settings;
  // The version of the user parameters' fields copied into m_settings.
  uint64_t m_fieldsVersion = 0;
};

}  // namespace veld
