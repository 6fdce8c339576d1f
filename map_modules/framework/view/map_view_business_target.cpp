#include "map_modules/framework/view/map_view_business_target.h"

#include <vector>

#include "labels/manager/filters/custom_style_label_filter.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kBusinessTargetTag[] = "maps";

CZvLabelControler* LabelControlerOf(CMapView* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  return framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
}

smartmap::CZvSmartMapController* SmartMapControllerOf(CMapView* view) {
  MapViewSmartController* smartMap = view != nullptr ? view->parts().resources.getSmartMap() : nullptr;
  return smartMap != nullptr ? smartMap->controller() : nullptr;
}

}  // namespace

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
  controller->setOpenLayerParam(*static_cast<const SetOpenlayerParam*>(record));
}

void MapViewBusinessTarget::addCustomPoiData(const BusinessCustomPoiAdd& add) {
  VELD_LOGI(kBusinessTargetTag, "[engineid=%d]custom POI data of %d records not handed on", m_view->getEngineId(),
            add.count);
}

void MapViewBusinessTarget::removeCustomPoiData(int32_t id, int32_t flag) {
  VELD_LOGI(kBusinessTargetTag, "[engineid=%d]custom POI data %d/%d not removed", m_view->getEngineId(), id, flag);
}

void MapViewBusinessTarget::updateCustomPoiData(const BusinessCustomPoiUpdate& update) {
  VELD_LOGI(kBusinessTargetTag, "[engineid=%d]custom POI update of %d records not handed on", m_view->getEngineId(),
            update.count);
}

void MapViewBusinessTarget::setCustomPoiText(const BusinessCustomPoiText& texts) {
  VELD_LOGI(kBusinessTargetTag, "[engineid=%d]custom POI texts of %d records not handed on", m_view->getEngineId(),
            texts.count);
}

void MapViewBusinessTarget::addCustomStyle(const BusinessCustomStyle& style) {
  CZvLabelControler* labels = LabelControlerOf(m_view);
  if (labels == nullptr || style.params == nullptr) return;
  const auto* params = static_cast<const std::vector<CustomStyleParam>*>(style.params);
  labels->AddCustomStyle(*params, style.businessId, style.flag != 0, false);
}

void MapViewBusinessTarget::clearCustomStyle() {
  if (CZvLabelControler* labels = LabelControlerOf(m_view)) labels->ClearCustomStyle();
}

void MapViewBusinessTarget::markLabelsDirty() {
  if (CZvLabelControler* labels = LabelControlerOf(m_view)) labels->RequestLabelRefresh();
}

void MapViewBusinessTarget::replaceSelectedSubways(const int64_t* ids, int32_t count) {
  CZvMapUserParameter* parameters = m_view->parts().config.GetFrameworkEnv();
  if (parameters == nullptr) return;
  // Deleting with nothing kept clears the selection and tells the
  // parameters' observers that it changed.
  parameters->DeleteSelectedSubwayId(0);
  for (int32_t i = 0; i < count; ++i) parameters->AddSelectedSubwayId(ids[i]);
  parameters->SetSubwaySelected(count > 0);
}

void RegisterMapViewBusinessTarget(CMapView* view) {
  vitrel::ServiceTable services(view != nullptr ? view->GetMapEnv() : nullptr);
  if (!services.IsOpen()) return;
  vitrel::SmartPtr<MapViewBusinessTarget> target = vitrel::MakeSmart<MapViewBusinessTarget>(view);
  services.Add(kBusinessDataTargetService, target.Get());
}

}  // namespace veld
