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

EventTrackManager& EventTrackManager::Instance() {
  static EventTrackManager manager;
  return manager;
}

void EventTrackManager::setSink(Sink sink) {
  std::shared_ptr<Sink> made = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
  qtk::AutoLock lock(&m_mutex);
  m_sink = std::move(made);
}

bool EventTrackManager::onSendBehaviorLog(int32_t engineId, const std::string& first, const std::string& second,
                                          const std::string& third, int32_t valueA, int32_t valueB) {
  std::shared_ptr<Sink> sink;
  {
    qtk::AutoLock lock(&m_mutex);
    sink = m_sink;
  }
  if (!sink) return false;
  BehaviorLogRecord record;
  record.engineId = engineId;
  record.first = first;
  record.second = second;
  record.third = third;
  record.valueA = valueA;
  record.valueB = valueB;
  (*sink)(record);
  return true;
}

}  // namespace veld
