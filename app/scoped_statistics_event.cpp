#include "app/scoped_statistics_event.h"

#include "qtk/clock.h"

namespace orvo_app {

void ScopedStatisticsEvent::begin(orvo_app::IStatisticsService* service, int32_t mainType, int32_t subType) {
  end();
  if (service == nullptr) return;
  orvo_app::IStatisticsContext* context = service->acquireContext();
  orvo_app::IStatisticsEvent* event = service->createEvent();
  if (event == nullptr) {
    if (context != nullptr) service->releaseContext(context);
    return;
  }
  event->setMainType(mainType);
  event->setSubType(subType);
  event->setHeader(qtk::WallClockMillis());
  m_service = service;
  m_context = context;
  m_event = event;
  m_owner = service;
}

void ScopedStatisticsEvent::addText(const char* key, const char* text) {
  if (m_event != nullptr && key != nullptr) m_event->addText(key, text != nullptr ? text : "");
}

void ScopedStatisticsEvent::addInt(const char* key, int64_t value) {
  if (m_event != nullptr && key != nullptr) m_event->addInt(key, value);
}

void ScopedStatisticsEvent::end() {
  if (m_service == nullptr || m_event == nullptr) return;
  if (!m_event->hasData() && m_context != nullptr) m_context->completeRecord(m_event);
  if (m_event->hasData()) {
    m_owner->submitEvent(m_event);
  } else {
    m_owner->dropEvent(m_event);
  }
  m_event = nullptr;
  if (m_context != nullptr) m_service->releaseContext(m_context);
  m_context = nullptr;
  m_service = nullptr;
  m_owner = nullptr;
}

}  // namespace orvo_app
