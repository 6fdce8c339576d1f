// The business-data functors of open layers, custom labels and styles and
// the subway selection, and their registration into a view's business-data
// functor table.
//
// The functors act on parts of the view that live above the messages (the
// smart-map controller, the label controller, the user parameters); the
// view side reaches them through one BusinessDataTarget it registers in the
// view framework's service table under kBusinessDataTargetService.
// A view without a target only gets the completion notices.
//
// The host's bytes are outside input: a byte buffer is read only within its
// stated size, whole 64-bit ids only.
//
// Threads: the view's logic thread (message functors).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/track_utilities.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

class IMapView;

class BusinessDataTarget;
// Where a view registers its business-data target in its service table.
inline constexpr vitrel::ServiceKey<BusinessDataTarget> kBusinessDataTargetService{
    vitrel::ServiceSlot::kBusinessDataTarget};

// Business types handled here.
inline constexpr int32_t kBusinessAppendOpenLayer = 0;
inline constexpr int32_t kBusinessInsertOpenLayer = 1;
inline constexpr int32_t kBusinessDeleteOpenLayer = 2;
inline constexpr int32_t kBusinessOpenLayerParam = 3;
inline constexpr int32_t kBusinessAddCustomPoi = 4;
inline constexpr int32_t kBusinessRemoveCustomPoi = 5;
inline constexpr int32_t kBusinessHighlightSubways = 7;
inline constexpr int32_t kBusinessAddCustomStyle = 21;
inline constexpr int32_t kBusinessClearCustomStyle = 22;
inline constexpr int32_t kBusinessClearCustomPoiData = 41;
inline constexpr int32_t kBusinessUpdateCustomPoiData = 44;

// A subway line id in the selection buffer.
inline constexpr uint32_t kSubwayIdBytes = 8;
// Boolean state set when a subway selection was made.
inline constexpr int32_t kBoolStateSubwaySelected = 12;

// A screenshot read of the view's frame: the rectangle (pixels from the
// lower-left corner of the surface) and the destination, which holds
// `capacity` bytes; the read answers RGBA rows, bottom row first.
struct BusinessScreenShotRead {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  size_t capacity = 0;
};
// What a read answers: the pixel format (kScreenShotFormatRgba, or
// kScreenShotFormatRgb without alpha), the bytes, the read-back flag and
// the 16-bit size fields.
struct BusinessScreenShotResult {
  int32_t format = 0;
  uint32_t size = 0;
  uint8_t flag = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  const uint8_t* pixels = nullptr;
};
// The format codes of the render system's read-back: requested (RGBA) and
// the one without alpha.
inline constexpr int32_t kScreenShotFormatRgba = 57;
inline constexpr int32_t kScreenShotFormatRgb = 9;
// The completion routine of an asynchronous read.
using BusinessScreenShotDone = void (*)(const BusinessScreenShotResult& result, void* context);
// How the view's render device answers a read: done, no device, or a
// device that cannot read back now (its check refused).
enum BusinessScreenShotAnswer : int32_t {
  kScreenShotRead = 0,
  kScreenShotNoDevice = 1,
  kScreenShotCannotRead = 2,
  kScreenShotReadFailed = 3,
};

// The navigation view statuses the user parameters keep.
using BusinessNaviViewStatus = uint32_t;

// The view's parts the functors act on. An operation whose part the view
// lacks does nothing (and answers as stated).
class BusinessDataTarget : public vitrel::RegistryObject {
 public:
  ~BusinessDataTarget() override {}

  // --- the smart-map controller (absent: the open-layer types do nothing)
  virtual bool hasSmartMapController() = 0;
  virtual void appendOpenLayer(const uint8_t* data, uint32_t size) = 0;
  virtual void deleteOpenLayer(int32_t layerId) = 0;
  virtual void setOpenLayerParam(const void* record) = 0;

  // --- the label controller's custom POI records
  // Positions of the records are in degrees; the target converts them to
  // level-20 pixels before they go to the labels. Each answers the number
  // of records changed.
  virtual int32_t addCustomPoiData(const MsgDataCustomPoiAdd& add) = 0;
  virtual int32_t removeCustomPoiData(int32_t id, int32_t flag) = 0;
  virtual int32_t removeCustomPoiEntries(const MsgDataCustomPoiKeys& keys) = 0;
  virtual int32_t updateCustomPoiVisibility(const MsgDataCustomPoiVisibility& entries) = 0;
  virtual void addCustomStyle(const MsgDataCustomStyle& style) = 0;
  virtual void clearCustomStyle() = 0;
  virtual void markLabelsDirty() = 0;
  // The label controller's named entry (the view's label-entry operation):
  // added with `value`, or removed.
  virtual void setLabelNamedEntry(int32_t value, bool add, const std::string& name) {
    (void)value;
    (void)add;
    (void)name;
  }

  // --- the user parameters
  virtual bool isSubwaySelectionLocked() = 0;
  // Replaces the selection with `ids` in order and tells the user
  // parameters that it changed.
  virtual void replaceSelectedSubways(const int64_t* ids, int32_t count) = 0;
  // The subway-highlight switch; switching it off refreshes the labels and
  // asks for a frame first.
  virtual bool isSubwayHighlightOn() { return false; }
  virtual void setSubwayHighlight(bool on) { (void)on; }
  // The sun record (its date already moved to UTC).
  virtual void setSunRecord(const MsgDataSunDirection& sun) { (void)sun; }
  // The POI gradient; the labels are collected again.
  virtual void setPoiGradient(const MapPoiLinearGradient& gradient) { (void)gradient; }
  virtual void setPageId(const std::string& pageId) { (void)pageId; }
  // The navigation view status: false (nothing changed) when it is the
  // one kept, else stores it and answers the old one.
  virtual bool setNaviViewStatus(BusinessNaviViewStatus status, BusinessNaviViewStatus* old) {
    (void)status;
    (void)old;
    return false;
  }
  // The label service's view-status filter.
  virtual void updateViewStatusFilter(BusinessNaviViewStatus status) { (void)status; }
  // The 16-byte restored map mode state (three words and a flag).
  virtual void setRestoredMapModeState(const uint8_t* record) { (void)record; }

  // --- the view and its framework
  virtual void setMaskColor(const float color[4]) { (void)color; }
  virtual void setActiveIndoorBuilding(const MsgDataIndoorBuilding& building) { (void)building; }
  // The car-park interface: false without one; else `*result` its answer.
  virtual bool setIndoorParkingPreload(const std::vector<std::string>& ids, bool* result) {
    (void)ids;
    (void)result;
    return false;
  }
  virtual bool setIndoorParkingActive(const std::map<std::string, int32_t>& parkings, bool* result) {
    (void)parkings;
    (void)result;
    return false;
  }
  // The detailed-indoor interface (false without one).
  virtual bool applySeniorIndoorParam(const std::vector<uint8_t>* param) {
    (void)param;
    return false;
  }
  virtual bool resetSeniorIndoor() { return false; }
  // The 56-byte naked-eye record and the 12-byte immersive switch record.
  virtual void setNakeEyeView(const uint8_t* record) { (void)record; }
  virtual void setImmersiveSwitch(const uint8_t* record) { (void)record; }
  // The framework's business entry 23 takes the block (and keeps it).
  virtual void setArSetting(std::unique_ptr<MapBusinessDataBlockCopy> block) { (void)block; }
  // The device-rating profile switch of the configuration manager and what
  // follows it: false when the manager refused the profile (configuration
  // set 0 is selected then).
  virtual bool switchDeviceRatingProfile(const MsgDeviceRatingProfileParam& param) {
    (void)param;
    return false;
  }
  // The style framework: the result code of the style data.
  virtual int32_t applyStyleData(const MsgDataStyleData& style) {
    (void)style;
    return 0;
  }
  // A style parse error code for the view's observers.
  virtual void notifyStyleParseError(int32_t code) { (void)code; }
  virtual void setStyleSwitch(int32_t first, int32_t second) {
    (void)first;
    (void)second;
  }
  // The 72-byte icon update record goes to the view's style service.
  virtual void updateStyleIcons(const uint8_t* record) { (void)record; }
  virtual void setCustomMapProfile(const MsgDataCustomMapProfile& profile) { (void)profile; }
  // The style service's custom resource path of `value`.
  virtual void setCustomResPath(int32_t value, const std::string& path) {
    (void)value;
    (void)path;
  }
  virtual void onLaneAvoidInfo(MsgDataLaneAvoidInfo& info) { (void)info; }
  virtual void setBoolState275(bool on) { (void)on; }
  virtual void setGisState(MsgDataSetGISState& state) { (void)state; }
  // The fine-model interface: false without a framework (`*framework`
  // false) or without the interface; else `*exists` its answer.
  virtual bool fineModelExists(const uint64_t key[3], bool* framework, bool* exists) {
    (void)key;
    *framework = false;
    *exists = false;
    return false;
  }
  // The component under id 1 takes the route-name group record; false
  // without it (the record stays the caller's).
  virtual bool removeRouteNameGroup(std::unique_ptr<MapBusinessDataBlockCopy>* record) {
    (void)record;
    return false;
  }
  // The view's item selector: a new array of `*count` items at the window
  // point, or null.
  virtual std::unique_ptr<MapPoi[]> selectMapItems(int32_t x, int32_t y, int32_t radius, int32_t* count) {
    (void)x;
    (void)y;
    (void)radius;
    *count = 0;
    return nullptr;
  }

  // --- screenshots
  // Whether the view has a render system (without one a screenshot does
  // nothing at all).
  virtual bool hasRenderSystem() { return false; }
  // The view's viewport as (x0, y0, x1, y1) and its density.
  virtual void screenShotViewport(int32_t rect[4], float* density) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    *density = 1.0f;
  }
  // Reads the rectangle of the view's frame through its render device.
  virtual BusinessScreenShotAnswer readScreenShot(const BusinessScreenShotRead& read,
                                                  BusinessScreenShotResult* result) {
    (void)read;
    (void)result;
    return kScreenShotNoDevice;
  }
  // The same, answered through `done` with `context` (when the answer is
  // kScreenShotRead; the context is the caller's again otherwise).
  virtual BusinessScreenShotAnswer readScreenShotAsync(const BusinessScreenShotRead& read, BusinessScreenShotDone done,
                                                       void* context) {
    (void)read;
    (void)done;
    (void)context;
    return kScreenShotNoDevice;
  }
};

// The target the view registered (null: none; a view without a target
// only gets the completion notices).
BusinessDataTarget* FindBusinessDataTarget(IMapView* view);

// Whether the mode record lets subways be highlighted: map mode 0, 2 or 3
// with map state 8, 10 or 1001 to 1998, or map state 0 with its fourth
// value 1.
bool SubwayHighlightAllowed(const MapModeState& mode);

// The subway line ids of a selection buffer: whole 8-byte ids in order (a
// remainder is ignored).
void ReadSubwayIds(const ByteBufferRef& buffer, std::vector<int64_t>* ids);

bool Append_OpenLayer_Msg_Functor(void* data, void* context);
bool Delete_OpenLayer_Msg_Functor(void* data, void* context);
bool Param_OpenLayer_Msg_Functor(void* data, void* context);
bool Add_CustomPoi_Msg_Functor(void* data, void* context);
bool Remove_CustomPoi_Msg_Functor(void* data, void* context);
bool Clear_CustomPoiData_Msg_Functor(void* data, void* context);
bool Update_CustomPoiData_Msg_Functor(void* data, void* context);
bool Add_CustomStyle_Msg_Functor(void* data, void* context);
bool Clear_CustomStyle_Msg_Functor(void* data, void* context);
bool Highlight_Subways_Msg_Functor(void* data, void* context);

// Business-data functor of every business type without its own entry
// (context: the message's user value, its completion observer): the four
// values of its MapParameter copy go to the view's message consumer.
bool DefaultBusinessData_Msg_Functor(void* data, void* context);
// The map mode state of the view's message manager's business object (the
// record's SetMapModeState); the observer is told in any case.
bool MapModeState_Msg_Functor(void* data, void* context);

// Puts the functors above (but the default and the map mode state's) into the table under
// their business types.
void RegisterBusinessMessageFunctors(std::unordered_map<int32_t, MsgFunctor>* table);

}  // namespace veld
