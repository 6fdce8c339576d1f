/*
 * Implements the creation stamp and listener ownership shared by map messages, plus the message
 * that runs a stored callable.
 */
#include "map_modules/business/messages/map_message.h"

#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "qtk/clock.h"

namespace veld {

IMapMessage::IMapMessage() : createTime(qtk::MonotonicMicros()) {}

IMapMessage::~IMapMessage() {
  if (m_listener != nullptr) {
    IMapMessageListener* listener = m_listener;
    m_listener = nullptr;
    listener->release();
  }
}

void IMapMessage::setListener(IMapMessageListener* listener) {
  // Setting the current listener again must change nothing; otherwise it would be released while
  // still stored.
  if (listener == m_listener) return;
  IMapMessageListener* old = m_listener;
  m_listener = listener;
  if (old != nullptr) old->release();
}

MapTaskMessage::MapTaskMessage(std::function<void()> task) : m_task(std::move(task)) {}

MapTaskMessage::~MapTaskMessage() {}

bool MapTaskMessage::process(IMapViewPosture* /*posture*/) {
  if (m_task) m_task();
  return true;
}

}  // namespace veld
