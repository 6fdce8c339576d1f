#include "engine/gl_overlay_container.h"

#include <GLES3/gl32.h>

GLOverlayRenderSettings& GetGLOverlayRenderSettings() {
  static GLOverlayRenderSettings settings;
  return settings;
}

GLOverlayContainer::GLOverlayContainer(IOrvoEngine* owner, void* /*extra*/) : owner_(owner) {}

void GLOverlayContainer::release() { delete this; }

bool GLScreenShotReader::read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) const {
  if (buffer == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  return glGetError() == GL_NO_ERROR;
}
