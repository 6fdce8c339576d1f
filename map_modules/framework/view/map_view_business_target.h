// The map view's side of the business-data functors: what they do to the
// view's label controller, user parameters, framework, style framework,
// configuration manager and render device. Registered in the view
// framework's object registry when the view is made.
//
// The host's custom POI records become the label layer's external label
// records here: positions in degrees become level-20 pixels.
//
// Threads: the view's logic thread (the functors'), like the parts it uses.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/business_data_functors.h"

namespace veld {

class IMapViewOwner;
class Label3rdData;

// The label layer's external record of a custom POI (its position turned
// into level-20 pixels).
void CustomPoiToLabel3rd(const MapCustomPoi& poi, Label3rdData* record);

class MapViewBusinessTarget : public BusinessDataTarget {
 public:
  // `view` outlives the target's use (the functors run during the view's
  // life).
  explicit MapViewBusinessTarget(IMapViewOwner* view) : m_view(view) {}
  ~MapViewBusinessTarget() override {}

  // The open layers go to the view's smart-map controller; a view without
  // one gives only the completion notices. The parameter record is a
  // veld::SetOpenlayerParam.
  bool hasSmartMapController() override;
  void appendOpenLayer(const uint8_t* data, uint32_t size) override;
  void deleteOpenLayer(int32_t layerId) override;
  void setOpenLayerParam(const void* record) override;

  // The label controller's external label set.
  int32_t addCustomPoiData(const MsgDataCustomPoiAdd& add) override;
  int32_t removeCustomPoiData(int32_t id, int32_t flag) override;
  int32_t removeCustomPoiEntries(const MsgDataCustomPoiKeys& keys) override;
  int32_t updateCustomPoiVisibility(const MsgDataCustomPoiVisibility& entries) override;
  void addCustomStyle(const MsgDataCustomStyle& style) override;
  void clearCustomStyle() override;
  void markLabelsDirty() override;

  // The user parameters have no selection lock: never locked.
  bool isSubwaySelectionLocked() override { return false; }
  void replaceSelectedSubways(const int64_t* ids, int32_t count) override;
  bool isSubwayHighlightOn() override;
  void setSubwayHighlight(bool on) override;
  void setSunRecord(const MsgDataSunDirection& sun) override;
  void setPoiGradient(const MapPoiLinearGradient& gradient) override;
  void setPageId(const std::string& pageId) override;
  bool setNaviViewStatus(BusinessNaviViewStatus status, BusinessNaviViewStatus* old) override;
  void updateViewStatusFilter(BusinessNaviViewStatus status) override;
  void setRestoredMapModeState(const uint8_t* record) override;

  void setMaskColor(const float color[4]) override;
  void setActiveIndoorBuilding(const MsgDataIndoorBuilding& building) override;
  bool setIndoorParkingPreload(const std::vector<std::string>& ids, bool* result) override;
  bool setIndoorParkingActive(const std::map<std::string, int32_t>& parkings, bool* result) override;
  void setNakeEyeView(const uint8_t* record) override;
  void setImmersiveSwitch(const uint8_t* record) override;
  bool switchDeviceRatingProfile(const MsgDeviceRatingProfileParam& param) override;
  int32_t applyStyleData(const MsgDataStyleData& style) override;
  void setCustomMapProfile(const MsgDataCustomMapProfile& profile) override;
  void setCustomResPath(int32_t value, const std::string& path) override;
  void onLaneAvoidInfo(MsgDataLaneAvoidInfo& info) override;
  void setBoolState275(bool on) override;
  void setGisState(MsgDataSetGISState& state) override;
  bool fineModelExists(const uint64_t key[3], bool* framework, bool* exists) override;
  std::unique_ptr<MapPoi[]> selectMapItems(int32_t x, int32_t y, int32_t radius, int32_t* count) override;

  // Screenshots through the view's render device (its screenshot reader).
  bool hasRenderSystem() override;
  void screenShotViewport(int32_t rect[4], float* density) override;
  BusinessScreenShotAnswer readScreenShot(const BusinessScreenShotRead& read,
                                          BusinessScreenShotResult* result) override;
  BusinessScreenShotAnswer readScreenShotAsync(const BusinessScreenShotRead& read, BusinessScreenShotDone done,
                                               void* context) override;

 private:
  IMapViewOwner* m_view;
};

// Registers a target for `view` in its framework's object registry.
void RegisterMapViewBusinessTarget(IMapViewOwner* view);

}  // namespace veld
