// Frames of the engine object: the frame part drains the queues and renders
// the device, and saves and restores the host's GL state around the host's
// own drawing.
#include "engine/veld_orvo_engine.h"

void VeldOrvoEngine::render(int32_t /*engineId*/) { m_frames.render(); }

void VeldOrvoEngine::postRender(int32_t /*engineId*/) {}

void VeldOrvoEngine::setRenderFlags(bool flag) { m_frames.setRenderFlags(flag); }

void VeldOrvoEngine::pushRendererState() { m_frames.pushRendererState(); }

void VeldOrvoEngine::popRenderState() { m_frames.popRenderState(); }

void VeldOrvoEngine::setRenderListenerStatus(int32_t engineId, int32_t status) {
  m_viewSettings.setRenderListenerStatus(engineId, status);
}
