// GLSL pieces shared by the built-in effects' shader texts.
#pragma once

// clang-format off
// sRGB transfer functions (IEC 61966-2-1) in both directions.
#define BUILTIN_FX_GLSL_SRGB_TRANSFER                                                        \
  "vec3 srgbToLinear(vec3 c) {\n"                                                            \
  "  vec3 hi = pow(max(abs((c + 0.055) * 0.9478673), vec3(1.1920929e-7)), vec3(2.4));\n"     \
  "  return mix(c * 0.0773994, hi, greaterThanEqual(c, vec3(0.04045)));\n"                   \
  "}\n"                                                                                      \
  "vec3 linearToSrgb(vec3 c) {\n"                                                            \
  "  vec3 hi = 1.055 * pow(max(abs(c), vec3(1.1920929e-7)), vec3(1.0 / 2.4)) - 0.055;\n"     \
  "  return mix(c * 12.92, hi, greaterThanEqual(c, vec3(0.0031308)));\n"                     \
  "}\n"
// clang-format on
