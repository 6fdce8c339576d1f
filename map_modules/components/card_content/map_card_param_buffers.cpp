/*
 * Rotates three block indices under the lock instead of copying blocks; the indices stay a
 * permutation of 0, 1 and 2, so no block is ever both written and read.
 */
#include "map_modules/components/card_content/map_card_param_buffers.h"

#include <utility>

namespace veld {

MapCardParamBuffers::MapCardParamBuffers(uint16_t mode)
    : m_mode(mode), m_mutex(mode == kCardParamsUnlocked ? nullptr : std::make_unique<qtk::Mutex>()) {}

MapCardParamBuffers::~MapCardParamBuffers() {}

void MapCardParamBuffers::publish() {
  if (m_mutex) m_mutex->Lock();
  if (m_mode == kCardParamsWaiting) {
    while (m_ready == kCardParamsReady) m_mutex->Wait();
  }
  // Two publishes without an acquire take m_write from 0 to 1 and back to 0, dropping the unread
  // block.
  std::swap(m_write, m_readyIndex);
  m_ready = kCardParamsReady;
  if (m_mutex) m_mutex->Unlock();
}

bool MapCardParamBuffers::acquire() {
  if (m_mutex) m_mutex->Lock();
  const bool fresh = m_ready == kCardParamsReady;
  if (fresh) {
    std::swap(m_readyIndex, m_render);
    m_ready = kCardParamsConsumed;
    if (m_mode == kCardParamsWaiting) m_mutex->Signal();
  }
  if (m_mutex) m_mutex->Unlock();
  return fresh;
}

}  // namespace veld
