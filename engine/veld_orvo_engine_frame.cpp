// Frames of the engine object: the host's GL thread calls `render` and
// `postRender` once per frame, and brackets GL drawing of its own with
// `pushRendererState` / `popRenderState`, which save and restore the GL state
// that the map's render path and the host's drawing both touch.
#include <GLES2/gl2.h>

#include "engine/orvo_controller_hub.h"
#include "engine/orvo_task_queue.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/map_state_types.h"

namespace {

bool FrameBackendIsGles() { return GetGLOverlayRenderSettings().backendKind == 0; }

}  // namespace

void VeldOrvoEngine::render(int32_t /*engineId*/) {
  // Work queued for this thread first (the device's own posts among it),
  // then one logic frame and one render of the device.
  if (m_timedTaskQueue != nullptr) m_timedTaskQueue->drain();
  if (m_functionTaskQueue != nullptr) m_functionTaskQueue->drain();
  if (m_deviceId != -1 && m_hub != nullptr) m_hub->render(m_deviceId);
}

void VeldOrvoEngine::postRender(int32_t /*engineId*/) {}

void VeldOrvoEngine::setRenderFlags(bool flag) {
  if (m_hub != nullptr) m_hub->setRenderFlags(m_deviceId, flag);
}

void VeldOrvoEngine::pushRendererState() {
  if (m_hub == nullptr || m_deviceId == -1) return;
  m_hub->toggleRenderState(m_deviceId);
  if (!FrameBackendIsGles()) return;
  m_savedElementArrayBinding = 0;
  m_savedArrayBinding = 0;
  m_savedActiveTexture = GL_TEXTURE0;
  // Each query leaves its start value when GL answers nothing.
  GLint elementArray = 0;
  GLint array = 0;
  GLint activeTexture = GL_TEXTURE0;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  m_savedElementArrayBinding = static_cast<uint32_t>(elementArray);
  m_savedArrayBinding = static_cast<uint32_t>(array);
  m_savedActiveTexture = static_cast<uint32_t>(activeTexture);
  GLboolean depthMask = m_savedDepthWriteMask != 0 ? GL_TRUE : GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  m_savedDepthWriteMask = depthMask != GL_FALSE ? 1 : 0;
}

void VeldOrvoEngine::popRenderState() {
  if (m_hub == nullptr) return;
  if (FrameBackendIsGles()) {
    if (m_savedArrayBinding != 0) glBindBuffer(GL_ARRAY_BUFFER, m_savedArrayBinding);
    if (m_savedElementArrayBinding != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_savedElementArrayBinding);
    if (m_savedActiveTexture != GL_TEXTURE0) glActiveTexture(m_savedActiveTexture);
    glDepthMask(m_savedDepthWriteMask != 0 ? GL_TRUE : GL_FALSE);
  }
  if (m_deviceId != -1) m_hub->toggleRenderState(m_deviceId);
}

void VeldOrvoEngine::setRenderListenerStatus(int32_t engineId, int32_t status) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_RENDER_COMPLETE, status != 0);
}
