// OrvoEngineFrames: the frames of one engine object. The host's GL thread
// calls `render` once per frame: the engine's queues are drained, then the
// hub renders the engine's device. Around GL drawing of its own the host
// brackets its calls with `pushRendererState` / `popRenderState`, which save
// and restore the GL state that the map's render path and the host's
// drawing both touch (only on the OpenGL ES back-end).
#pragma once

#include <stdint.h>

class OrvoEngineTaskQueues;
class OrvoEngineViewBinding;

class OrvoEngineFrames {
 public:
  // GL_TEXTURE0: the saved active texture unit before any push.
  static constexpr uint32_t kDefaultActiveTexture = 0x84C0;

  // Works on the hub and device of `binding` and drains `queues`; both
  // belong to the same engine object and outlive this part.
  OrvoEngineFrames(const OrvoEngineViewBinding& binding, OrvoEngineTaskQueues& queues);
  OrvoEngineFrames(const OrvoEngineFrames&) = delete;
  OrvoEngineFrames& operator=(const OrvoEngineFrames&) = delete;

  void render();
  void setRenderFlags(bool flag);
  void pushRendererState();
  void popRenderState();
  // Clears the two saved buffer bindings (the engine's destruction).
  void forgetSavedBindings();

 private:
  const OrvoEngineViewBinding& m_binding;
  OrvoEngineTaskQueues& m_queues;
  // The host's GL state saved by pushRendererState.
  uint32_t m_savedElementArrayBinding = 0;
  uint32_t m_savedArrayBinding = 0;
  uint8_t m_savedDepthWriteMask = 1;
  uint32_t m_savedActiveTexture = kDefaultActiveTexture;
};
