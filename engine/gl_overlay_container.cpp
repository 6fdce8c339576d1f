/*
 * Gives the whole process one settings object, built on first use, and passes screen-shot reads
 * unchanged to the pixel reader.
 */
#include "engine/gl_overlay_container.h"

GLOverlayRenderSettings& GetGLOverlayRenderSettings() {
  static GLOverlayRenderSettings settings;
  return settings;
}

GLOverlayContainer::GLOverlayContainer(IOrvoEngine* owner, void* /*extra*/) : owner_(owner) {}

bool GLScreenShotReader::read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  return reader_.Read(buffer, x, y, width, height);
}
