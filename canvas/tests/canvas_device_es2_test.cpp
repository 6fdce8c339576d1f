// The canvas device's image and render-target requests on a forced OpenGL
// ES 2.0 context (the program's context is set up by its renderer cases).
#include "canvas/tests/canvas_device_gl_cases.h"
