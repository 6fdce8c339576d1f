/*
 * Carries out business-data requests on one map view by turning message structs into the records
 * that the view's parts take and passing them on. A request usually goes through a helper that
 * walks from the view to the part it needs; when the part is missing the request ends there, with
 * 0, false or no effect. The target keeps no state besides the view pointer. The helpers accept a
 * null view, while methods that use m_view directly need a real one. Both screenshot paths meet in
 * ReadThrough and differ in who owns the pixels.
 */
#include "map_modules/framework/view/map_view_business_target.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "labels/manager/filters/custom_style_label_filter.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"
#include "map_modules/framework/view/map_view_device_hooks.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/map_view_selector.h"
#include "map_modules/framework/view/map_view_switches.h"
#include "map_modules/framework/view/map_view_viewport.h"
#include "map_modules/framework/view/map_view_viewport_state.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_view_config_side.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "style/framework/zv_style_framework.h"
#include "style/service/orvo_srv_style_base.h"

namespace veld {

namespace {

constexpr char kBusinessTargetTag[] = "maps";
// The render request reason of the target's frame requests.
constexpr int32_t kTargetRenderReason = 2004;
// The levels of the custom map profile's camera tables.
constexpr int32_t kTargetProfileLevels = 21;
// The DPI slots of the user parameters: landscape and portrait.
constexpr int32_t kTargetDpiLandscape = 9;
constexpr int32_t kTargetDpiPortrait = 11;
// Bytes per pixel of a screenshot read.
constexpr uint64_t kTargetShotBytesPerPixel = 4;

// A null view or a view without a framework gives null. Once there is a framework, its view
// controllers are used without a test.
CZvLabelControler* LabelControlerOf(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  return framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
}

smartmap::CZvSmartMapController* SmartMapControllerOf(IMapViewOwner* view) {
  MapViewSmartController* smartMap = view != nullptr ? view->parts().resources.getSmartMap() : nullptr;
  return smartMap != nullptr ? smartMap->controller() : nullptr;
}

// The view's framework environment is itself the user parameter object, so no framework has to
// exist to reach it.
CZvMapUserParameter* UserParametersOf(IMapViewOwner* view) {
  return view != nullptr ? view->getFrameworkEnv() : nullptr;
}

IMapViewScreenShotReader* ScreenShotReaderOf(IMapViewOwner* view) {
  IMapViewDeviceLink* link = view != nullptr ? view->getDeviceLink() : nullptr;
  return link != nullptr ? link->screenShotReader() : nullptr;
}

// The car-park interface of the view's indoor car-park scene, or null.
vitrel::SmartPtr<maco::IndoorParkingInterface> ParkingInterfaceOf(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  vitrel::ComponentTable* table =
      framework != nullptr ? framework->GetMapCoreRegistrations()->GetComponentTable() : nullptr;
  // A missing component table becomes a null host here, so the one test below covers both a view
  // without a framework and a table without the component.
  vitrel::SmartPtr<vitrel::ComponentHost> host =
      table != nullptr ? table->Find(maco::GetIndoorParkingComponentId()) : vitrel::SmartPtr<vitrel::ComponentHost>();
  if (!host) return vitrel::SmartPtr<maco::IndoorParkingInterface>();
  return vitrel::QueryComponentAs<maco::IndoorParkingInterface>(host.Get(), maco::GetIndoorParkingInterfaceKey());
}

// The read of (x, y, width, height) through the device's reader, after
// its check.
BusinessScreenShotAnswer ReadThrough(IMapViewScreenShotReader* reader, const BusinessScreenShotRead& read,
                                     uint8_t* pixels, size_t capacity, BusinessScreenShotResult* result) {
  if (reader == nullptr) return kScreenShotNoDevice;
  uintptr_t surface = 0;
  // The reader decides whether a check is needed. With its flag set, reading must be allowed and
  // goes to the surface the reader names; with the flag clear, both steps are skipped and the
  // surface stays 0.
  if (reader->readCheckFlag()) {
    if (!reader->canReadPixels()) return kScreenShotCannotRead;
    surface = reader->getReadSurface();
  }
  if (!reader->readPixels(surface, read.x, read.y, read.width, read.height, pixels, capacity)) {
    return kScreenShotReadFailed;
  }
  // The result is filled in only after the pixels were read, so with any other answer it keeps
  // what it held.
  result->format = kScreenShotFormatRgba;
  // The sides are widened to 64 bits before they are multiplied. A read of 100 by 50 gives 100 *
  // 50 * 4 = 20000 bytes.
  result->size = static_cast<uint32_t>(static_cast<uint64_t>(read.width) * static_cast<uint64_t>(read.height) *
                                       kTargetShotBytesPerPixel);
  result->flag = 1;
  result->width = static_cast<uint16_t>(read.width);
  result->height = static_cast<uint16_t>(read.height);
  // The result only points at the buffer it was given, so it is valid no longer than that buffer.
  result->pixels = pixels;
  return kScreenShotRead;
}

}  // namespace

// Sets only the fields named here; anything else in the record keeps its value, so pass a freshly
// made one. `record` is written without a test and must not be null.
void CustomPoiToLabel3rd(const MapCustomPoi& poi, Label3rdData* record) {
  record->text = poi.text;
  LonLatToPixel20(poi.longitude, poi.latitude, record->x, record->y);
  record->name = poi.name;
  record->labelCode = poi.labelCode;
  record->dayStyleKey = poi.dayStyleKey;
  record->dayStyleSubKey = poi.dayStyleSubKey;
  record->nightStyleKey = poi.nightStyleKey;
  record->nightStyleSubKey = poi.nightStyleSubKey;
  record->minLevel = poi.minLevel;
  record->maxLevel = poi.maxLevel;
  record->weight = poi.weight;
  record->businessId = poi.businessId;
  record->nightFlag = poi.nightFlag;
  record->extraParts = poi.extraParts;
  record->visible = poi.visible;
  for (int i = 0; i < 4; ++i) record->iconBounds[i] = poi.iconBounds[i];
}

// --- open layers ---------------------------------------------------------------

bool MapViewBusinessTarget::hasSmartMapController() { return SmartMapControllerOf(m_view) != nullptr; }

void MapViewBusinessTarget::appendOpenLayer(const uint8_t* data, uint32_t size) {
  if (smartmap::CZvSmartMapController* controller = SmartMapControllerOf(m_view))
    controller->appendOpenLayer(data, size);
}

void MapViewBusinessTarget::deleteOpenLayer(int32_t layerId) {
  if (smartmap::CZvSmartMapController* controller = SmartMapControllerOf(m_view)) controller->deleteOpenLayer(layerId);
}

void MapViewBusinessTarget::setOpenLayerParam(const void* record) {
  smartmap::CZvSmartMapController* controller = SmartMapControllerOf(m_view);
  if (controller == nullptr || record == nullptr) return;
  // The cast checks nothing: the caller has to hand over exactly this record type.
  controller->setOpenLayerParam(*static_cast<const SetOpenlayerParam*>(record));
}

// --- custom POIs and styles -------------------------------------------------------

int32_t MapViewBusinessTarget::addCustomPoiData(const MsgDataCustomPoiAdd& add) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  // `count` may be smaller than the list but not larger. With five records, a count of 3 adds the
  // first three, while 6 adds none and returns 0.
  if (labels == nullptr || add.count <= 0 || static_cast<size_t>(add.count) > add.records.size()) return 0;
  std::vector<Label3rdData> records(static_cast<size_t>(add.count));
  for (size_t i = 0; i < records.size(); ++i) CustomPoiToLabel3rd(add.records[i], &records[i]);
  // The number returned is the controller's own, which can differ from `count`.
  const int32_t taken = labels->AddLabel3rd(records.data(), add.count);
  // A label controller was found, which proves that m_view is not null, so it needs no test here.
  VELD_LOGI(kBusinessTargetTag, "[engineid=%d]custom POI data: %d of %d records taken", m_view->getEngineId(), taken,
            add.count);
  return taken;
}

int32_t MapViewBusinessTarget::removeCustomPoiData(int32_t id, int32_t flag) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  // 0 is also the answer without a label controller, so it does not show that the controller was
  // asked.
  return labels != nullptr ? labels->ClearLabel3rd(id, flag) : 0;
}

int32_t MapViewBusinessTarget::removeCustomPoiEntries(const MsgDataCustomPoiKeys& keys) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  // An empty or overstated count is turned away before anything is allocated or read past the end
  // of the list.
  if (labels == nullptr || keys.count <= 0 || static_cast<size_t>(keys.count) > keys.entries.size()) return 0;
  std::vector<Label3rdPoiKey> entries(static_cast<size_t>(keys.count));
  for (size_t i = 0; i < entries.size(); ++i) {
    // An entry is addressed by its name together with its business id, so both are carried over.
    entries[i].name = keys.entries[i].name;
    entries[i].businessId = keys.entries[i].businessId;
  }
  return labels->RemoveLabel3rdPoiData(entries.data(), keys.count);
}

int32_t MapViewBusinessTarget::updateCustomPoiVisibility(const MsgDataCustomPoiVisibility& update) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  if (labels == nullptr || update.count <= 0 || static_cast<size_t>(update.count) > update.entries.size()) return 0;
  std::vector<Label3rdPoiVisibility> entries(static_cast<size_t>(update.count));
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].name = update.entries[i].name;
    entries[i].businessId = update.entries[i].businessId;
    entries[i].visible = update.entries[i].visible;
  }
  // The controller gives one yes or no for the whole batch. Three entries therefore give 3 or 0,
  // and the result does not tell how many POIs were matched.
  return labels->UpdateLabel3rdPoiData(entries.data(), update.count) ? update.count : 0;
}

void MapViewBusinessTarget::addCustomStyle(const MsgDataCustomStyle& style) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  if (labels == nullptr) return;
  // The list's own size counts here, with no separate count to test. An empty list still reaches
  // the controller.
  std::vector<CustomStyleParam> params(style.params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    params[i].styleKey = style.params[i].styleKey;
    params[i].subKey = style.params[i].subKey;
    params[i].levelBoundA = style.params[i].levelBoundA;
    params[i].levelBoundB = style.params[i].levelBoundB;
  }
  labels->AddCustomStyle(params, style.businessId, style.flag != 0, false);
}

void MapViewBusinessTarget::clearCustomStyle() {
  if (CZvLabelControler* labels = LabelControlerOf(m_view)) labels->ClearCustomStyle();
}

void MapViewBusinessTarget::markLabelsDirty() {
  if (CZvLabelControler* labels = LabelControlerOf(m_view)) labels->RequestLabelRefresh();
}

// --- the user parameters -------------------------------------------------------------

void MapViewBusinessTarget::replaceSelectedSubways(const int64_t* ids, int32_t count) {
  CZvMapUserParameter* parameters = UserParametersOf(m_view);
  if (parameters == nullptr) return;
  // Deleting with nothing kept clears the selection and tells the
  // parameters' observers that it changed.
  parameters->DeleteSelectedSubwayId(0);
  // With a count of 0 or less the loop reads nothing, so `ids` may be null then, and the empty
  // selection is marked as not selected.
  for (int32_t i = 0; i < count; ++i) parameters->AddSelectedSubwayId(ids[i]);
  parameters->SetSubwaySelected(count > 0);
}

bool MapViewBusinessTarget::isSubwayHighlightOn() {
  CZvMapUserParameter* parameters = UserParametersOf(m_view);
  return parameters != nullptr && parameters->GetModeRules().GetBusinessRecords().highlightSubway;
}

void MapViewBusinessTarget::setSubwayHighlight(bool on) {
  CZvMapUserParameter* parameters = UserParametersOf(m_view);
  if (parameters == nullptr) return;
  // Only switching off asks for a label refresh and a frame here; switching on just hands the
  // value over. The old value is not compared, so switching off twice asks twice.
  if (!on) {
    markLabelsDirty();
    m_view->RequireMapRender(kTargetRenderReason);
  }
  parameters->SetHighlightSubway(on);
}

// The record is stored and nothing more: unlike setPoiGradient, this requests no label
// recollection.
void MapViewBusinessTarget::setSunRecord(const MsgDataSunDirection& sun) {
  if (CZvMapUserParameter* parameters = UserParametersOf(m_view))
    parameters->GetModeRules().GetBusinessRecords().sun = sun;
}

void MapViewBusinessTarget::setPoiGradient(const MapPoiLinearGradient& gradient) {
  CZvMapUserParameter* parameters = UserParametersOf(m_view);
  if (parameters == nullptr) return;
  // The gradient is stored before the recollection is requested, so that labels collected for it
  // find the new value.
  parameters->GetModeRules().GetBusinessRecords().poiGradient = gradient;
  parameters->RequestLabelRecollect();
}

void MapViewBusinessTarget::setPageId(const std::string& pageId) {
  if (CZvMapUserParameter* parameters = UserParametersOf(m_view)) parameters->GetModeRules().SetPageId(pageId);
}

bool MapViewBusinessTarget::setNaviViewStatus(BusinessNaviViewStatus status, BusinessNaviViewStatus* old) {
  CZvMapUserParameter* parameters = UserParametersOf(m_view);
  // False covers two cases: no user parameters, and a status that is already set. In both `*old`
  // is left unwritten, so the caller may read it only after true.
  if (parameters == nullptr || parameters->GetModeRules().GetBusinessRecords().naviViewStatus == status) return false;
  *old = parameters->GetModeRules().GetBusinessRecords().naviViewStatus;
  parameters->GetModeRules().GetBusinessRecords().naviViewStatus = status;
  return true;
}

void MapViewBusinessTarget::updateViewStatusFilter(BusinessNaviViewStatus status) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  LabelsManager* manager = labels != nullptr ? labels->GetLabelsManager() : nullptr;
  // The number is carried across as it is, so both enums must give a status the same value. The
  // status stored by setNaviViewStatus is not touched; the two calls are separate steps.
  if (manager != nullptr) manager->Filters().updateViewStatusFilter(static_cast<MapNaviViewStatus>(status));
}

void MapViewBusinessTarget::setRestoredMapModeState(const uint8_t* record) {
  MapModeState state;
  // Three 32-bit integers, 12 bytes, are read in the order mode, time, state. `record` must hold
  // at least that many bytes, but memcpy lets it start at any address.
  int32_t words[3];
  memcpy(words, record, sizeof words);
  state.mapMode = words[0];
  state.mapTime = words[1];
  state.mapState = words[2];
  m_view->parts().switches.setRestoredMapModeState(state);
}

// --- the view and its framework ------------------------------------------------------

void MapViewBusinessTarget::setMaskColor(const float color[4]) {
  CZvOrvoFramework* framework = m_view->getFramework();
  CZvRenderControler* render = framework != nullptr ? framework->GetViewControlers()->GetRenderControler() : nullptr;
  if (render != nullptr) render->SetMaskColor(color);
}

void MapViewBusinessTarget::setActiveIndoorBuilding(const MsgDataIndoorBuilding& building) {
  CZvOrvoFramework* framework = m_view->getFramework();
  if (framework == nullptr) return;
  maco::IndoorBuilding description;
  description.building_id = building.buildingId;
  // The floor is narrowed to 16 bits and the business type is cast to 8, so values have to fit
  // those ranges.
  description.current_floor = static_cast<int16_t>(building.floor);
  description.floor_name = building.floorName;
  description.business_type = static_cast<uint8_t>(building.businessType);
  framework->GetMapOperations()->SetActiveBuildingInfo(&description);
}

bool MapViewBusinessTarget::setIndoorParkingPreload(const std::vector<std::string>& ids, bool* result) {
  vitrel::SmartPtr<maco::IndoorParkingInterface> parking = ParkingInterfaceOf(m_view);
  // The return value tells whether the car-park interface was there. The interface's own answer
  // goes to `*result`, which stays unwritten when false is returned.
  if (!parking) return false;
  *result = parking->SetIndoorParkingPreLoad(ids);
  return true;
}

bool MapViewBusinessTarget::setIndoorParkingActive(const std::map<std::string, int32_t>& parkings, bool* result) {
  vitrel::SmartPtr<maco::IndoorParkingInterface> parking = ParkingInterfaceOf(m_view);
  if (!parking) return false;
  *result = parking->SetIndoorParkingActiveParam(parkings);
  return true;
}

void MapViewBusinessTarget::setNakeEyeView(const uint8_t* record) {
  NakeEyeMapViewParam param;
  static_assert(sizeof(NakeEyeMapViewParam) <= 56, "the naked-eye record holds the view's parameters");
  // The number of bytes read follows the view's type. If that type grew past the 56 bytes asserted
  // above, the build would stop instead of the copy running past the record.
  memcpy(&param, record, sizeof param);
  m_view->parts().viewportState.SetNakeEyeViewParam(&param);
}

void MapViewBusinessTarget::setImmersiveSwitch(const uint8_t* record) {
  MsgDataImmersiveSwitch message;
  // The record is read as two fields, the type at byte 0 and the value at byte 4, so the layout of
  // the message struct itself does not matter.
  memcpy(&message.type, record, sizeof message.type);
  memcpy(&message.value, record + sizeof(int32_t), sizeof message.value);
  m_view->parts().switches.setImmersiveSwitch(&message);
}

bool MapViewBusinessTarget::switchDeviceRatingProfile(const MsgDeviceRatingProfileParam& param) {
  CZvOrvoFramework* framework = m_view->getFramework();
  CZvMapUserParameter* parameters = UserParametersOf(m_view);
  if (framework == nullptr || parameters == nullptr) return false;
  CZvConfigManager* config = framework->GetConfigManager();
  // A profile that cannot be applied falls back to set 0, so a failed switch does not keep the
  // earlier set selected. The user parameters are not updated in that case.
  if (!config->UpdateDeviceRatingProfile(&m_view->parts().config, &param)) {
    config->SetCurrentSet(0);
    return false;
  }
  // The set is selected before the parameters update, so whatever they take from the configuration
  // comes from the new profile.
  config->SetCurrentSet(param.type);
  parameters->UpdatePlatformState();
  parameters->UpdateCameraTables();
  parameters->UpdateBoundFactors();
  vitrel::StateMachine* states = m_view->getStateMachine();
  const bool portrait = states != nullptr && states->GetBool(vitrel::kBoolStateLandscapeViewport);
  parameters->UpdateDpiConfig(portrait ? kTargetDpiPortrait : kTargetDpiLandscape);
  return true;
}

int32_t MapViewBusinessTarget::applyStyleData(const MsgDataStyleData& style) {
  CZvOrvoFramework* framework = m_view->getFramework();
  if (framework == nullptr) return MapStyleParseNoData;
  // This stays the answer if the callback is not run. The callback holds references to `style` and
  // this local, so it must not be kept for later.
  int32_t result = MapStyleParseNoData;
  framework->GetViewControlers()->UseStyleFramework([&style, &result](CZvStyleFramework* styles) {
    // Only the low 32 bits of the hash are passed on: 0x100000005 becomes 5.
    const auto nameHash = static_cast<uint32_t>(style.nameHash & 0xFFFFFFFFu);
    // A cached style is named by its key and its bytes are not looked at, so they may be empty
    // here.
    if (style.cached) {
      result = styles->SetStyleCacheData(style.sceneId, style.kind, style.cacheKey);
    } else if (style.bytes.empty() || style.bytes.size() > static_cast<size_t>(INT32_MAX)) {
      // Besides an empty buffer, this branch catches one whose size does not fit the int32_t
      // length that SetStyleData is given.
      result = MapStyleParseNoData;
    } else {
      result = styles->SetStyleData(style.bytes.data(), static_cast<int32_t>(style.bytes.size()), style.sceneId,
                                    style.kind, style.version, nameHash, style.cacheKey);
    }
  });
  return result;
}

void MapViewBusinessTarget::setCustomMapProfile(const MsgDataCustomMapProfile& profile) {
  CZvOrvoFramework* framework = m_view->getFramework();
  vitrel::StateMachine* states = m_view->getStateMachine();
  if (framework == nullptr || states == nullptr) return;
  CZvConfigManager* config = framework->GetConfigManager();
  // The profile goes into the configuration manager first, because the camera tables below are
  // read back from it.
  config->SetProfileStates(&profile);
  // Builds the table of one orientation: the entries of levels 0 to 20 in a row as raw bytes, so
  // level n starts at n * sizeof(CfgCameraParam).
  const auto table = [config](bool landscape) {
    std::vector<CfgCameraParam> levels(kTargetProfileLevels);
    for (int32_t level = 0; level < kTargetProfileLevels; ++level) {
      config->GetProfileCameraParam(landscape, false, level, &levels[static_cast<size_t>(level)]);
    }
    vitrel::Value value;
    value.SetBytes(levels.data(), static_cast<uint32_t>(levels.size() * sizeof(CfgCameraParam)), vitrel::kValueBytes);
    return value;
  };
  states->SetValue(vitrel::kValueStateDynamicLandscape, table(true));
  states->SetValue(vitrel::kValueStateDynamicPortrait, table(false));
  // The flag is set last, so both tables are already in place when dynamic pitch goes on.
  states->SetBool(vitrel::kBoolStateDynamicPitch, true);
}

void MapViewBusinessTarget::setCustomResPath(int32_t value, const std::string& path) {
  // This is a static call that does not involve m_view, so the path is not set for one view alone.
  COrvoSrvStyleBase::SetCusResPath(path.c_str(), value);
}

void MapViewBusinessTarget::onLaneAvoidInfo(MsgDataLaneAvoidInfo& info) {
  // The hooks get the new lane information before the recollection is requested, so that labels
  // are not collected against the old one.
  m_view->parts().deviceHooks.onLaneAvoidInfoUpdate(info);
  if (CZvMapUserParameter* parameters = UserParametersOf(m_view)) parameters->RequestLabelRecollect();
}

void MapViewBusinessTarget::setBoolState275(bool on) { m_view->parts().switches.SetBoolState275(on); }

void MapViewBusinessTarget::setGisState(MsgDataSetGISState& state) {
  m_view->parts().switches.setGisState(&state, true);
}

// `*framework` is the one output that depends on the view; the key plays no part in the answer.
bool MapViewBusinessTarget::fineModelExists(const uint64_t key[3], bool* framework, bool* exists) {
  (void)key;
  *exists = false;
  *framework = m_view->getFramework() != nullptr;
  // The view's framework registers no fine-model interface.
  return false;
}

std::unique_ptr<MapPoi[]> MapViewBusinessTarget::selectMapItems(int32_t x, int32_t y, int32_t radius, int32_t* count) {
  *count = 0;
  MapViewSelector* selector = m_view->parts().selector.get();
  // The count was set to 0 on entry, so both null returns go with a count of 0.
  if (selector == nullptr) return nullptr;
  int32_t found = 0;
  // The returned pointer alone decides whether something was found; the selector's count is not
  // passed on.
  std::unique_ptr<MapPoi> poi = selector->selectMapPois(x, y, radius, &found);
  if (!poi) return nullptr;
  // The selector picks one POI.
  auto items = std::make_unique<MapPoi[]>(1);
  // The POI is copied into a new array because the caller's pointer frees with delete[], which
  // must not be used on the single object that the selector returned.
  items[0] = *poi;
  *count = 1;
  return items;
}

// --- screenshots ---------------------------------------------------------------------

bool MapViewBusinessTarget::hasRenderSystem() {
  vitrel::Framework* framework = m_view->GetMapEnv();
  return framework != nullptr && framework->GetRenderSystem() != nullptr;
}

void MapViewBusinessTarget::screenShotViewport(int32_t rect[4], float* density) {
  const MapViewportParam viewport = m_view->parts().viewportState.getViewport();
  // Origin and size become two corners: x 10, y 20, width 300 and height 400 give 10, 20, 310,
  // 420.
  rect[0] = viewport.x;
  rect[1] = viewport.y;
  rect[2] = viewport.x + viewport.width;
  rect[3] = viewport.y + viewport.height;
  // The scale of the viewport's coordinates to the surface's pixels.
  const float scale = m_view->parts().viewportState.getViewportScale();
  *density = scale > 0.0f && isfinite(scale) ? scale : 1.0f;
}

BusinessScreenShotAnswer MapViewBusinessTarget::readScreenShot(const BusinessScreenShotRead& read,
                                                               BusinessScreenShotResult* result) {
  // The pixels go straight into the caller's buffer, whose capacity is handed to the reader, and
  // the result points there.
  return ReadThrough(ScreenShotReaderOf(m_view), read, read.pixels, read.capacity, result);
}

BusinessScreenShotAnswer MapViewBusinessTarget::readScreenShotAsync(const BusinessScreenShotRead& read,
                                                                    BusinessScreenShotDone done, void* context) {
  IMapViewScreenShotReader* reader = ScreenShotReaderOf(m_view);
  if (reader == nullptr) return kScreenShotNoDevice;
  // A side of 0 or less is refused before the size is worked out, since a negative one would
  // become a huge number when made unsigned.
  if (read.width <= 0 || read.height <= 0) return kScreenShotReadFailed;
  const size_t bytes = static_cast<size_t>(static_cast<uint64_t>(read.width) * static_cast<uint64_t>(read.height) *
                                           kTargetShotBytesPerPixel);
  // The buffer comes from malloc, so the pointer gets free as its deleter and each return below
  // releases it.
  std::unique_ptr<uint8_t, decltype(&free)> pixels(static_cast<uint8_t*>(malloc(bytes)), &free);
  if (pixels == nullptr) return kScreenShotReadFailed;
  BusinessScreenShotResult result;
  const BusinessScreenShotAnswer answer = ReadThrough(reader, read, pixels.get(), bytes, &result);
  // The reader completes at once: the completion runs here, on the
  // device's GL thread, and the pixels live until it returns.
  if (answer == kScreenShotRead) done(result, context);
  return answer;
}

void RegisterMapViewBusinessTarget(IMapViewOwner* view) {
  vitrel::ServiceTable services(view != nullptr ? view->GetMapEnv() : nullptr);
  // Without an open service table no target is made at all.
  if (!services.IsOpen()) return;
  vitrel::SmartPtr<MapViewBusinessTarget> target = vitrel::MakeSmart<MapViewBusinessTarget>(view);
  services.Add(kBusinessDataTargetService, target.Get());
}

}  // namespace veld
