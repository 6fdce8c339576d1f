// OrvoEngineFrames: the per-frame render call and the host's GL state
// around its own drawing.
#include "engine/object/orvo_engine_frames.h"

#include <GLES2/gl2.h>

#include "OrvoCommon/gl_overlay_container.h"
#include "engine/object/orvo_engine_task_queues.h"
#include "engine/object/orvo_engine_view_binding.h"
#include "engine/orvo_controller_hub.h"

namespace {

bool FrameBackendIsGles() { return GetGLOverlayRenderSettings().backendKind == 0; }

// The push follows the engine's own drawing.
constexpr bool kEngineDrewLast = true;

}  // namespace

static_assert(OrvoEngineFrames::kDefaultActiveTexture == GL_TEXTURE0, "the start value is texture unit 0");

OrvoEngineFrames::OrvoEngineFrames(const OrvoEngineViewBinding& binding, OrvoEngineTaskQueues& queues)
    : m_binding(binding), m_queues(queues) {}

void OrvoEngineFrames::render() {
  // Work queued for this thread first (the device's own posts among it),
  // then one logic frame and one render of the device.
  m_queues.drainForFrame();
  OrvoControllerHub* hub = m_binding.hub();
  if (m_binding.deviceId() != -1 && hub != nullptr) hub->render(m_binding.deviceId());
}

void OrvoEngineFrames::setRenderFlags(bool flag) {
  OrvoControllerHub* hub = m_binding.hub();
  if (hub != nullptr) hub->setRenderFlags(m_binding.deviceId(), flag);
}

void OrvoEngineFrames::pushRendererState() {
  OrvoControllerHub* hub = m_binding.hub();
  if (hub == nullptr || m_binding.deviceId() == -1) return;
  // The engine drew last (its frame, or its drawing since the host's pop).
  hub->toggleRenderState(m_binding.deviceId(), kEngineDrewLast);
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

void OrvoEngineFrames::popRenderState() {
  OrvoControllerHub* hub = m_binding.hub();
  if (hub == nullptr) return;
  if (FrameBackendIsGles()) {
    if (m_savedArrayBinding != 0) glBindBuffer(GL_ARRAY_BUFFER, m_savedArrayBinding);
    if (m_savedElementArrayBinding != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_savedElementArrayBinding);
    if (m_savedActiveTexture != GL_TEXTURE0) glActiveTexture(m_savedActiveTexture);
    glDepthMask(m_savedDepthWriteMask != 0 ? GL_TRUE : GL_FALSE);
  }
  if (m_binding.deviceId() != -1) hub->toggleRenderState(m_binding.deviceId());
}

void OrvoEngineFrames::forgetSavedBindings() {
  m_savedElementArrayBinding = 0;
  m_savedArrayBinding = 0;
}
