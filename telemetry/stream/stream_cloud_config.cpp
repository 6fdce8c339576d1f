#include "telemetry/stream/stream_cloud_config.h"

#include <cjson/cJSON.h>

#include <memory>

#include "app/cloud_config_service.h"
#include "qtk_serialize/json_tree.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_handles.h"
#include "telemetry/stream/stream_services.h"

namespace orvo_stream {

namespace {

bool readBool(const cJSON* section, const char* key, bool fallback) {
  const cJSON* node = Serialize::JsonMember(section, key);
  if (node == nullptr) return fallback;
  if (cJSON_IsBool(node)) return cJSON_IsTrue(node);
  if (cJSON_IsNumber(node)) return Serialize::JsonInt64(node) != 0;
  return fallback;
}

void readTypes(const cJSON* section, const char* key, std::set<uint16_t>* types) {
  types->clear();
  const cJSON* array = Serialize::JsonMember(section, key);
  if (!cJSON_IsArray(array)) return;
  for (const cJSON* item = array->child; item != nullptr; item = item->next) {
    const int64_t value = cJSON_IsNumber(item) ? Serialize::JsonInt64(item) : kCloudTypeNotNumber;
    if (value == kCloudTypeClearAll) {
      types->clear();
      return;
    }
    if (value >= 0 && value <= kCloudTypeMax) types->insert(static_cast<uint16_t>(value));
  }
}

}  // namespace

bool OrvoStreamCloudConfig::updateCloudConfig() {
  orvo_app::ICloudConfigService* service = streamCloudService();
  if (service == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: updateCloudConfig failed cause s_orvoCloudService is null");
    return false;
  }
  std::string text;
  if (!service->getDefaultValue(kCloudSection, &text)) text.clear();
  applySection(text);
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: updateCloudConfig success and the cloud config is %s", text.c_str());
  return true;
}

void OrvoStreamCloudConfig::applySection(const std::string& text) {
  JsonTree tree(Serialize::JsonParse(text.c_str()));
  const cJSON* section = cJSON_IsObject(tree.get()) ? tree.get() : nullptr;
  _canRecord = readBool(section, kCloudCanRecord, true);
  _cloudCanUpload = readBool(section, kCloudCanUpload, true);
  readTypes(section, kCloudDisableTypes, &_disableTypes);
  readTypes(section, kCloudWifiTypes, &_wifiTypes);
  readTypes(section, kCloudCellularTypes, &_cellularTypes);
}

bool OrvoStreamCloudConfig::checkUpload(uint16_t mainType, orvo_app::NetStatus status) const {
  if (!_cloudCanUpload || _disableTypes.count(mainType) != 0) {
    ORVO_STREAM_LOG(kStreamLogPost, "orvostream: the maintype [%d] can't upload", mainType);
    return false;
  }
  switch (status) {
    case orvo_app::kNetStatusUnknown:
      return true;
    case orvo_app::kNetStatusWiFi:
      if (_cellularTypes.count(mainType) == 0) return true;
      ORVO_STREAM_LOG(kStreamLogPost, "orvostream: the maintype [%d] can't upload in wifi network", mainType);
      return false;
    case orvo_app::kNetStatusCellular2G:
    case orvo_app::kNetStatusCellular3G:
    case orvo_app::kNetStatusCellular4G:
    case orvo_app::kNetStatusCellular5G:
      if (_wifiTypes.count(mainType) == 0) return true;
      ORVO_STREAM_LOG(kStreamLogPost, "orvostream: the maintype [%d] can't upload in cellular network", mainType);
      return false;
    default:
      return false;
  }
}

}  // namespace orvo_stream
