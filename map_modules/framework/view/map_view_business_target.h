// The map view's side of the business-data functors: what they do to the
// view's label controller and user parameters. Registered in the view
// framework's object registry when the view is made.
//
// Threads: the view's logic thread (the functors'), like the parts it uses.
#pragma once

#include "map_modules/business/business_data_functors.h"

namespace veld {

class CMapView;

class MapViewBusinessTarget : public BusinessDataTarget {
 public:
  // `view` outlives the target's use (the functors run during the view's
  // life).
  explicit MapViewBusinessTarget(CMapView* view) : m_view(view) {}
  ~MapViewBusinessTarget() override {}

  // The open layers go to the view's smart-map controller; a view without
  // one gives only the completion notices. The parameter record is a
  // veld::SetOpenlayerParam.
  bool hasSmartMapController() override;
  void appendOpenLayer(const uint8_t* data, uint32_t size) override;
  void deleteOpenLayer(int32_t layerId) override;
  void setOpenLayerParam(const void* record) override;

  // Placeholder: the custom POI records of the host are not yet mapped onto
  // the label layer's records; these log the request and hand nothing on.
  void addCustomPoiData(const BusinessCustomPoiAdd& add) override;
  void removeCustomPoiData(int32_t id, int32_t flag) override;
  void updateCustomPoiData(const BusinessCustomPoiUpdate& update) override;
  void setCustomPoiText(const BusinessCustomPoiText& texts) override;

  // `style.params` is a std::vector<CustomStyleParam>.
  void addCustomStyle(const BusinessCustomStyle& style) override;
  void clearCustomStyle() override;
  void markLabelsDirty() override;
  // The user parameters have no selection lock: never locked.
  bool isSubwaySelectionLocked() override { return false; }
  void replaceSelectedSubways(const int64_t* ids, int32_t count) override;

 private:
  CMapView* m_view;
};

// Registers a target for `view` in its framework's object registry.
void RegisterMapViewBusinessTarget(CMapView* view);

}  // namespace veld
