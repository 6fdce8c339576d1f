// What the smart-map label set exchanges with its view and the host: the
// smart-map POI records it makes (taps on its labels, the smart card of a
// focused card POI), the hooked-POI records it reports and the services of
// the view's registries it calls (card, smart-map event and record
// services) are the smart map's (smartmap/service/smart_label_records.h);
// here the settings it reads (the view's smart-map label fields with the
// map mode, time and state and the engine parameters it needs) and its
// host, through which it reaches them.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

#include "glyph/label_base/base_label_hash_map.h"
#include "smartmap/service/smart_label_records.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

using SmartMapPropertyList = smartmap::SmartPropertyList;
using SmartMapPoiRecord = smartmap::SmartPoiRecord;
using SmartMapPoiRecordRef = smartmap::SmartPoiRecordRef;
using HookedPoiRecord = smartmap::SmartHookedPoiRecord;
using SmartMapCardService = smartmap::ISmartCardService;
using SmartMapEventService = smartmap::ISmartEventService;
using SmartMapRecordService = smartmap::ISmartRecordService;
using SmartMapHighlightStyle = smartmap::SmartHighlightStyle;

// The user parameters' smart-map fields and the other values the set
// reads.
struct SmartMapLabelSettings : smartmap::SmartLabelFields {
  int32_t mapMode = 0;
  int32_t mapTime = 0;
  int32_t mapState = 0;
  // Tagged engine parameters 39 (the click's feature code) and 38 (its
  // three coordinates), integer engine parameter 44.
  std::string clickFeatureCode;
  double clickPosition[3] = {0.0, 0.0, 0.0};
  int32_t parameter44 = 0;
  // The process-wide display scale.
  float displayScale = 1.0f;
};

// The view as the smart-map label set reaches it.
class SmartMapLabelSetHost {
 public:
  virtual ~SmartMapLabelSetHost() {}
  virtual const SmartMapLabelSettings& settings() = 0;
  // Marks the user parameters' card request as sent.
  virtual void markCardRequestSent() = 0;
  // RefreshLabelController::refreshLabelImmediately with source 3.
  virtual void refreshLabelsImmediately() = 0;
  // The view's services; null when the registry has none.
  virtual SmartMapCardService* cardService() = 0;
  virtual SmartMapEventService* eventService() = 0;
  virtual SmartMapRecordService* recordService() = 0;
  // A copy of a label (null when the label cannot be copied).
  virtual BaseLabelItemRef copyLabel(BaseLabelItem* label) = 0;
  // Attaches the label's data to the view.
  virtual void attachLabelData(BaseLabelItem* label) = 0;
  // The label's screen position (pixels); false when it has none.
  virtual bool screenPosition(BaseLabelItem* label, int32_t* x, int32_t* y) = 0;
};

}  // namespace veld
