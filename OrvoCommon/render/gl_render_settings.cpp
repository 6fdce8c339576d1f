/*
 * Holds one process-wide settings object, constructed on the first call.
 */
#include "OrvoCommon/render/gl_render_settings.h"

GLOverlayRenderSettings& GetGLOverlayRenderSettings() {
  static GLOverlayRenderSettings settings;
  return settings;
}
