// The two GLSL dialects of the image, overlay, sky and screen-effect stage
// texts of the renderer library: GLSL ES 1.00 (level 2, beginning with the
// RENDER_SYSTEM_es2 line and no #version, since ES 1.00 is the default and a
// #version after a define does not compile) and GLSL ES 3.00 (level 3).
// A stage body is written once between the prelude of each dialect; the
// preludes map attribute and varying declarations, texture calls and the
// colour outputs:
//
//   vertex bodies   ATTRIBUTE(location) for inputs, VARYING for outputs,
//                   texture2DLod for a vertex-stage texture read;
//   pixel bodies    VARYING for inputs, texture2D / textureCube, FragColor;
//                   the two-output preludes add BrightColor (location 1).
//
// Level-2 stages with two colour outputs write gl_FragData[0] and [1] under
// GL_EXT_draw_buffers; a context without the extension fails to compile
// them, and their technique is registered without a program.
#pragma once

#include "techniques/technique_records.h"

#define FX_ES2 "\n#define RENDER_SYSTEM_es2\n"
#define FX_ES3 "#version 300 es\n"

#define FX_VERT2 FX_ES2 "#define ATTRIBUTE(n) attribute\n#define VARYING varying\n"
#define FX_VERT3                                                        \
  FX_ES3                                                                \
  "#define ATTRIBUTE(n) layout(location = n) in\n#define VARYING out\n" \
  "#define texture2DLod textureLod\n"

// High precision reaches the texture reads too (samplers default to lowp in
// pixel stages, which some drivers keep to half floats): packed depth and
// exact texels need it.
#define FX_HIGHP2                                                                           \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\nprecision highp sampler2D;\n" \
  "precision highp samplerCube;\n#else\nprecision mediump float;\n#endif\n"
#define FX_HIGHP3 "precision highp float;\nprecision highp sampler2D;\nprecision highp samplerCube;\n"
#define FX_FRAG_DEFS2 "#define VARYING varying\n#define FragColor gl_FragColor\n"
#define FX_FRAG_DEFS3                                                            \
  "#define VARYING in\n#define texture2D texture\n#define textureCube texture\n" \
  "layout(location = 0) out vec4 FragColor;\n"

// One colour output, mediump or (where the device has it) highp floats.
#define FX_FRAG2 FX_ES2 "precision mediump float;\n" FX_FRAG_DEFS2
#define FX_FRAG3 FX_ES3 "precision mediump float;\n" FX_FRAG_DEFS3
#define FX_FRAG2_HIGH FX_ES2 FX_HIGHP2 FX_FRAG_DEFS2
#define FX_FRAG3_HIGH FX_ES3 FX_HIGHP3 FX_FRAG_DEFS3

// Two colour outputs: FragColor (location 0) and BrightColor (location 1);
// highp floats where the device has them (the fence's wave phase grows
// with time).
#define FX_FRAG2_MRT                                            \
  FX_ES2 "#extension GL_EXT_draw_buffers : require\n" FX_HIGHP2 \
         "#define VARYING varying\n#define FragColor gl_FragData[0]\n#define BrightColor gl_FragData[1]\n"
#define FX_FRAG3_MRT FX_ES3 FX_HIGHP3 FX_FRAG_DEFS3 "layout(location = 1) out vec4 BrightColor;\n"

// Packed scene depth as the depth passes write it (blue most significant,
// then green, then red; alpha unread).
#define FX_GLSL_UNPACK_DEPTH "highp float fx_unpack_depth(vec4 c) { return c.b + c.g / 255.0 + c.r / 65025.0; }\n"
// Tone mapping of the navigation effects: channels above 0.99 become
// 1 - exp(-2.3 c), the others stay.
#define FX_GLSL_TONE_MAP \
  "vec3 fx_tone_map(vec3 c) { return mix(c, 1.0 - exp(-2.3 * c), vec3(greaterThan(c, vec3(0.99)))); }\n"

// Technique records of these sources (techniques/technique_builder.h); their
// stages are the renderer stage records of techniques/technique_records.h.
// A technique with a sampler preset for every own texture of its pixel
// stage (-1: none) and a blend preset (-1: none), nothing else set.
#define FX_TECHNIQUE(name, vert, frag, sampler_preset, blend_preset) \
  PresetTechnique(name, &vert, &frag, 0, sampler_preset, blend_preset, -1, -1)

// Vertex bodies several stages share.
// A quad in model space under g_mvpMatrix: the texture coordinate (uv) and
// the model-space point passed on.
#define FX_SPRITE_VERT_BODY                              \
  "ATTRIBUTE(0) highp vec3 position;\n"                  \
  "ATTRIBUTE(1) highp vec2 uv;\n"                        \
  "uniform highp mat4 g_mvpMatrix;\n"                    \
  "VARYING highp vec2 vTexCoord;\n"                      \
  "VARYING highp vec3 vPosition;\n"                      \
  "void main() {\n"                                      \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n" \
  "  vTexCoord = uv;\n"                                  \
  "  vPosition = position;\n"                            \
  "}\n"
// A quad in model space under g_mvpMatrix with its texture coordinate
// (v_texcoord).
#define FX_MVP_TEXCOORD_VERT_BODY                        \
  "ATTRIBUTE(0) highp vec3 position;\n"                  \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                  \
  "uniform highp mat4 g_mvpMatrix;\n"                    \
  "VARYING highp vec2 v_texcoord;\n"                     \
  "void main() {\n"                                      \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n" \
  "  v_texcoord = texcoord;\n"                           \
  "}\n"
// A full-screen quad in clip space, its texture coordinate from the clip
// position.
#define FX_FULLSCREEN_VERT_BODY              \
  "ATTRIBUTE(0) highp vec3 position;\n"      \
  "VARYING highp vec2 vTexCoord;\n"          \
  "void main() {\n"                          \
  "  gl_Position = vec4(position, 1.0);\n"   \
  "  vTexCoord = position.xy * 0.5 + 0.5;\n" \
  "}\n"
// A quad in clip space with its own texture coordinate.
#define FX_SCREEN_TEXCOORD_VERT_BODY       \
  "ATTRIBUTE(0) highp vec3 position;\n"    \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"    \
  "VARYING highp vec2 vTexCoord;\n"        \
  "void main() {\n"                        \
  "  gl_Position = vec4(position, 1.0);\n" \
  "  vTexCoord = texcoord;\n"              \
  "}\n"
