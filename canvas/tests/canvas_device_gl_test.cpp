// The canvas device's image and render-target requests on OpenGL ES 3.
#include "canvas/tests/canvas_device_gl_cases.h"
