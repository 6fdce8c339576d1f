#include "map_modules/business/event_track_manager.h"

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kTrackTag[] = "maps";

}  // namespace

void EventTrackManager::SendGenerateMapInfo(int32_t engineId, const std::string& text) {
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-D125], message:%s", text.c_str());
  onSendBehaviorLog(engineId, kBehaviorLogChannel);
}

void EventTrackManager::SendShowMapInfo(int32_t engineId, const std::string& text) {
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-D126], message:%s", text.c_str());
  onSendBehaviorLog(engineId, kBehaviorLogChannel);
}

void EventTrackManager::onSendBehaviorLog(int32_t engineId, int32_t channel) {
  VELD_LOGI(kTrackTag, "[engineid=%d]onSendBehaviroLog, channel:%d", engineId, channel);
}

}  // namespace veld
