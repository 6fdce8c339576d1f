// GLSL pieces of the lane and road stages: the two dialects of the unlit
// stages, the shared helper functions, and the lit templates (forward-lit,
// per-vertex-lit, depth-normal pre-pass and shadow) that every lit lane
// material is inserted into.
//
// Unlit stage texts: LR_VERT2 / LR_VERT3 or LR_FRAG2 / LR_FRAG3 followed by
// one body written in both dialects (ATTRIBUTE(n), VARYING, texture2D,
// FragColor).
//
// Lit stage texts (GLSL ES 3.00 only: the templates read the pipeline's
// std140 blocks and write two located outputs, which GLSL ES 1.00 lacks):
//
//   LR_LIT_VERT3(pass) LR_LIT_VERT_DECLS <material> LR_LIT_VERT_MAIN
//   LR_LIT_FRAG3(pass) LR_LIT_FRAG_DECLS <material> LR_LIT_FRAG_MAIN
//
// with pass one of LR_PASS_LIGHTPS, LR_PASS_LIGHTVS, LR_PASS_PREZ,
// LR_PASS_SHADOW. The pre-pass and shadow pixel stages do not run the
// material (LR_LIT_PREZ_FRAG_TEXT, LR_LIT_SHADOW_FRAG_TEXT).
//
// A vertex material declares its own attributes (locations from 1 on; the
// template declares `vertex_attrib` at 0), uniforms and varyings, and
// defines `void m_vertex_main()`, which reads `vertex` (model space, w 1)
// and `modelview`, sets the clip position `clip` and may replace the
// working normal `normal` (model space; (0, 0, 1) when it does not). A pixel
// material defines `void m_fragment_main()`, which sets `albedo` and
// `alpha` (and `emission`) and may discard.
#pragma once

#include "techniques/lit_stage_framework.h"

// --- unlit dialects ---------------------------------------------------------------------

#define LR_ES2 "\n#define RENDER_SYSTEM_es2\n"
// GLSL ES requires the #version directive at the very start of the source, before anything but
// white space and comments, and ES 3.00 itself wants it on the first line. This piece must
// therefore open every text it is part of, and no #define may be put in front of it. Without it
// the compiler takes the text as GLSL ES 1.00 and rejects the layout qualifiers and the in and out
// globals. LR_ES2 depends on that same default: it names no version and can begin with a newline.
#define LR_ES3 "#version 300 es\n"
// GLSL ES 1.00 has no layout qualifier, so the macro drops the number: `ATTRIBUTE(1) highp float
// alpha` becomes `attribute highp float alpha`. The locations written in a body thus have no
// effect in this dialect. They have to be bound by name before the program is linked, or the
// linker picks them, which is why attribute names count here as much as their numbers do in
// LR_VERT3. VARYING becomes `varying`, the same word as in LR_FRAG2, since this dialect does not
// distinguish the writing side from the reading side.
#define LR_VERT2 LR_ES2 "precision highp float;\n#define ATTRIBUTE(n) attribute\n#define VARYING varying\n"
// The number is kept here: `ATTRIBUTE(1) highp float alpha` becomes `layout(location = 1) in highp
// float alpha`, and the slot is fixed whatever the linker does. The numbers in a body must
// therefore be distinct and agree with the vertex data fed to the stage. VARYING is `out` here and
// `in` in LR_FRAG3, so one declaration copied into both bodies makes a matching pair. Name and
// type must be the same on both sides, because an input that the pixel stage reads and the vertex
// stage does not declare fails at link time.
#define LR_VERT3 LR_ES3 "precision highp float;\n#define ATTRIBUTE(n) layout(location = n) in\n#define VARYING out\n"
// High precision is optional in GLSL ES 1.00 pixel shaders, and GL_FRAGMENT_PRECISION_HIGH is
// defined only where it exists, hence the mediump branch. Some default has to be given, because
// pixel shaders have none for float and an unqualified float would not compile. The default
// reaches only declarations without a qualifier of their own; a body that spells out highp keeps
// it in both branches. FragColor is mapped to the built-in gl_FragColor, so a body must not
// declare an output. texture2D needs no macro since it is the native function of this dialect.
#define LR_FRAG2                                         \
  LR_ES2                                                 \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                  \
  "precision highp float;\nprecision highp sampler2D;\n" \
  "#else\nprecision mediump float;\n#endif\n"            \
  "#define VARYING varying\n#define FragColor gl_FragColor\n"
// GLSL ES 3.00 dropped gl_FragColor and texture2D, so this prefix declares an output named
// FragColor and maps texture2D to `texture`. Bodies can then keep one spelling for both dialects,
// but must not declare FragColor again or use it for something else. There is no precision test as
// in LR_FRAG2, because highp is mandatory in pixel shaders of this version. The sampler line
// matters too: sampler2D is lowp by default, which can lose detail when a texture holds more than
// plain 8-bit colour.
#define LR_FRAG3                                         \
  LR_ES3                                                 \
  "precision highp float;\nprecision highp sampler2D;\n" \
  "#define VARYING in\n#define texture2D texture\n"      \
  "layout(location = 0) out vec4 FragColor;\n"

// --- helpers of both dialects -----------------------------------------------------------

// The inputs of the unlit lane and road surfaces: position, texture
// coordinate and the four alphas, under g_mvpMatrix.
#define LR_GLSL_SURFACE_INPUTS                   \
  "ATTRIBUTE(0) highp vec3 position;\n"          \
  "ATTRIBUTE(1) highp vec3 texcoord;\n"          \
  "ATTRIBUTE(2) highp float alpha;\n"            \
  "ATTRIBUTE(3) highp float overpassAlpha;\n"    \
  "ATTRIBUTE(4) highp float oldAlpha;\n"         \
  "ATTRIBUTE(5) highp float oldOverpassAlpha;\n" \
  "uniform highp mat4 g_mvpMatrix;\n"

// Smoothstep that also ramps where a > b (falling edges).
#define LR_GLSL_SMOOTHSTEP                             \
  "float lr_smoothstep(float a, float b, float x) {\n" \
  "  float t = clamp((x - a) / (b - a), 0.0, 1.0);\n"  \
  "  return t * t * (3.0 - 2.0 * t);\n"                \
  "}\n"

// The road palette index of key k (main key + sub-key / 100) with
// `offset` sub-keys per main key, clamped to the 69 entries.
#define LR_GLSL_ROAD_PALETTE_INDEX                          \
  "int lr_road_palette_index(float key, float offset) {\n"  \
  "  float k = key + 0.005;\n"                              \
  "  int main_key = int(k);\n"                              \
  "  int sub_key = int((k - float(main_key)) * 100.0);\n"   \
  "  int index = main_key * int(offset + 0.5) + sub_key;\n" \
  "  return index < 0 ? 0 : (index > 68 ? 68 : index);\n"   \
  "}\n"

// The lane palette index of key k (0..13, rounded); keys from lane tiles
// are clamped to the 14 entries before they index the uniform arrays.
#define LR_GLSL_LANE_PALETTE_INDEX                        \
  "int lr_lane_palette_index(float key) {\n"              \
  "  int index = int(floor(key + 0.5));\n"                \
  "  return index < 0 ? 0 : (index > 13 ? 13 : index);\n" \
  "}\n"

// The clip position `clip` of a point whose depth is taken from the point
// `lifted` under matrix m: x, y and w stay.
#define LR_GLSL_DEPTH_FROM                                 \
  "vec4 lr_depth_from(vec4 clip, mat4 m, vec3 lifted) {\n" \
  "  vec4 q = m * vec4(lifted, 1.0);\n"                    \
  "  clip.z = q.z / q.w * clip.w;\n"                       \
  "  return clip;\n"                                       \
  "}\n"

// The screen band ("stream") at screen height fraction y: colour 1 over
// the lower fade share, then colour 2 peaking at the band's light middle.
#define LR_GLSL_STREAM_BAND                                                      \
  "vec4 lr_stream_band(float y, float upper, float under, float fade_scale,\n"   \
  "                    vec4 color1, vec4 color2) {\n"                            \
  "  float fade_area = (upper - under) * fade_scale;\n"                          \
  "  float light_area = (upper - under) - fade_area;\n"                          \
  "  vec4 col = vec4(0.0);\n"                                                    \
  "  if (y > under && y < upper) {\n"                                            \
  "    float e = y - under;\n"                                                   \
  "    if (e < fade_area) {\n"                                                   \
  "      col = color1 * lr_smoothstep(fade_area, 0.0, fade_area - e);\n"         \
  "    } else {\n"                                                               \
  "      float half_light = light_area / 2.0;\n"                                 \
  "      float f = y - (upper - half_light);\n"                                  \
  "      if (f > 0.0) col = color2 * lr_smoothstep(half_light, 0.0, f) * 0.9;\n" \
  "      else col = mix(color2, color1, -f / half_light) * 0.9;\n"               \
  "    }\n"                                                                      \
  "  }\n"                                                                        \
  "  return col;\n"                                                              \
  "}\n"

// The fade-away value of a world point: its distance from the anchor,
// straight or along the look direction (weight look.w), mapped so that
// info.x gives 0 and info.y gives 1.
#define LR_GLSL_FADE_AWAY                                                                \
  "float lr_fade_away(vec3 world, vec4 anchor, vec4 look, vec2 info) {\n"                \
  "  vec3 rel = world - anchor.xyz;\n"                                                   \
  "  float d = length(rel) * (1.0 - look.w) + dot(rel, normalize(look.xyz)) * look.w;\n" \
  "  return (d - info.x) / (info.y - info.x);\n"                                         \
  "}\n"

// --- lit templates (GLSL ES 3.00) ----------------------------------------------------------

#define LR_LIT_PRELUDE(pass)                                                          \
  "#version 300 es\n#define MAX_LIGHT_DATA_STRUCTS 4\n#define MAX_FORWARD_LIGHTS 4\n" \
  "#define " pass                                                                     \
  "\n"                                                                                \
  "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"        \
  "precision highp samplerCube;\n#define texture2D texture\n"
// The pass has to be a string literal, as in LR_LIT_VERT3("LR_PASS_PREZ"), since it is joined to
// its neighbours by literal concatenation into the line `#define LR_PASS_PREZ`. Exactly one pass
// name is defined per text, and the #if blocks of the templates select by it. A misspelled name
// raises no error at that point: the text falls into the #else branch of LR_LIT_VERT_DECLS, gets
// the depth-map block, and yet applies no depth offset. The prelude also maps texture2D to
// `texture`, so materials may sample with the older name.
#define LR_LIT_VERT3(pass) LR_LIT_PRELUDE(pass) "#define ATTRIBUTE(n) layout(location = n) in\n#define VARYING out\n"
// No output is declared here, unlike in LR_FRAG3, because LR_LIT_FRAG_DECLS brings its two located
// ones and the shadow stage has none. Use the same pass name as for the vertex stage it is linked
// with. LR_LIT_FRAG_DECLS reads light_vs_interp in any pass but LR_PASS_LIGHTPS, and the vertex
// template writes it only under LR_PASS_LIGHTVS, so a mixed pair does not link. Uniforms found in
// both stages, such as world_transform and plane_reflection_config, must also keep equal type and
// precision on both sides.
#define LR_LIT_FRAG3(pass) LR_LIT_PRELUDE(pass) "#define VARYING in\n"

// Goes before the material, because GLSL needs a declaration ahead of its use: vertex, modelview,
// normal and clip are globals through which main and m_vertex_main exchange data. The offset in
// lr_depth_map_view grows as the normal leaves the z axis. With z_offset 0.1 and z_slope_scale
// 0.5, normal (0, 0, 1) lowers z by 0.1 and (1, 0, 0) by 0.6; in the lit passes the point is
// returned unchanged. A material that wants the offset in its clip position must call this
// function itself, since main applies it only to vertex_interp. Comments inside the macro must be
// block comments, as each line is continued.
#define LR_LIT_VERT_DECLS        \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT \
  "#if defined(LR_PASS_LIGHTPS) || defined(LR_PASS_LIGHTVS)\n"                    \
  VITREL_LIT_GLSL_BLOCK_SH                                                        \
  "uniform highp vec4 plane_reflection_config;\n"                                 \
  "uniform highp float plane_reflection_base_z;\n"                                \
  "out highp vec2 plane_reflection_height;\n"                                     \
  "out highp vec4 planePosition;\n"                                               \
  "out highp float ambient_interp;\n"                                             \
  "#else\n"                                                                       \
  "layout(std140) uniform PipelineDepthMapParam {\n"                              \
  "  highp float z_offset;\n  highp float z_slope_scale;\n"                       \
  "  highp float shadow_dual_paraboloid_render_zfar;\n"                           \
  "  highp float shadow_dual_paraboloid_render_side;\n};\n"                       \
  "#endif\n"                                                                      \
  "#ifdef LR_PASS_LIGHTVS\n"                                                      \
  VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT                                              \
  "uniform highp mat4 ominiLightData[MAX_LIGHT_DATA_STRUCTS];\n"                  \
  "uniform int omni_light_indices[MAX_FORWARD_LIGHTS];\n"                         \
  "uniform int omni_light_count;\n"                                               \
  "out highp vec4 light_vs_interp;\n"                                             \
  VITREL_LIT_GLSL_L_LIGHTS                                                        \
  "#endif\n"                                                                      \
  "uniform highp mat4 world_transform;\n"                                         \
  "layout(location = 0) in highp vec3 vertex_attrib;\n"                           \
  "out highp vec3 vertex_interp;\n"                                               \
  "out highp vec3 normal_interp;\n"                                               \
  "out highp vec4 position_interp;\n"                                             \
  "vec4 vertex;\nmat4 modelview;\nvec3 normal;\nvec4 clip;\n"                     \
  /* The view-space point a material projects: in the pre-pass and the */         \
  /* shadow pass lowered by the depth-map offset for model normal n. */           \
  "vec4 lr_depth_map_view(vec4 view, vec3 n) {\n"                                 \
  "#if defined(LR_PASS_PREZ) || defined(LR_PASS_SHADOW)\n"                        \
  "  view.z -= z_offset + (1.0 - abs(n.z)) * z_slope_scale;\n"                    \
  "#endif\n"                                                                      \
  "  return view;\n"                                                              \
  "}\n"                                                                           \
  LR_GLSL_DEPTH_FROM LR_GLSL_FADE_AWAY

// Defaults are set before m_vertex_main, and view is computed after it, so a changed `vertex` or
// `normal` reaches the lighting. The shadow pass remaps clip z from 0..w to -w..w: z = w/2 becomes
// 0. It precedes the copy to position_interp, which must equal gl_Position.
// plane_reflection_config.x below 0.4 fills the height, above 0.6 the plane position; otherwise
// both stay zero. With base 1 and config.z 1.99, world z -2 gives height (2 - 1) / 2 + 0.01 =
// 0.51. For light_vs_interp.w, omni 0.1 and direct 0.3 give 0.75; without omni light it is 1,
// which avoids 0/0.
#define LR_LIT_VERT_MAIN                                                                                              \
  "void main() {\n"                                                                                                   \
  "  vertex = vec4(vertex_attrib, 1.0);\n"                                                                            \
  "  modelview = camera_inverse_matrix * world_transform;\n"                                                          \
  "  normal = vec3(0.0, 0.0, 1.0);\n"                                                                                 \
  "  clip = vec4(0.0, 0.0, 0.0, 1.0);\n"                                                                              \
  "  m_vertex_main();\n"                                                                                              \
  "  vec4 view = modelview * vertex;\n"                                                                               \
  "  normal_interp = normalize((modelview * vec4(normal, 0.0)).xyz);\n"                                               \
  "  vertex_interp = view.xyz;\n"                                                                                     \
  "#if defined(LR_PASS_PREZ) || defined(LR_PASS_SHADOW)\n"                                                            \
  "  vertex_interp.z -= z_offset + (1.0 - abs(normal_interp.z)) * z_slope_scale;\n"                                   \
  "#endif\n"                                                                                                          \
  "  gl_Position = clip;\n"                                                                                           \
  "#ifdef LR_PASS_SHADOW\n"                                                                                           \
  "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"                                                          \
  "#endif\n"                                                                                                          \
  "  position_interp = gl_Position;\n"                                                                                \
  "#if defined(LR_PASS_LIGHTPS) || defined(LR_PASS_LIGHTVS)\n"                                                        \
  "  vec4 world = camera_matrix * view;\n"                                                                            \
  "  plane_reflection_height = vec2(0.0);\n"                                                                          \
  "  if (plane_reflection_config.x < 0.4) {\n"                                                                        \
  "    plane_reflection_height = vec2(1.0, (-world.z - plane_reflection_base_z) /\n"                                  \
  "                                        (plane_reflection_config.z + 0.01) + 0.01);\n"                             \
  "  }\n"                                                                                                             \
  "  planePosition = vec4(0.0);\n"                                                                                    \
  "  if (plane_reflection_config.x > 0.6) {\n"                                                                        \
  "    vec4 on_plane = vec4(world.xy, -plane_reflection_base_z, world.w);\n"                                          \
  "    planePosition = projection_matrix * camera_inverse_matrix * on_plane;\n"                                       \
  "  }\n"                                                                                                             \
  "  vec3 n = normalize((camera_rotate_matrix * vec4(normal_interp, 0.0)).xyz);\n"                                    \
  "  ambient_interp = max(0.0, iblSH[0] + iblSH[1] * n.y + iblSH[2] * n.z + iblSH[3] * n.x +\n"                       \
  "      iblSH[4] * n.y * n.x + iblSH[5] * n.y * n.z + iblSH[6] * (3.0 * n.z * n.z - 1.0) +\n"                        \
  "      iblSH[7] * n.z * n.x + iblSH[8] * (n.x * n.x - n.y * n.y));\n"                                               \
  "#endif\n"                                                                                                          \
  "#ifdef LR_PASS_LIGHTVS\n" /* Omni lights and the direct light per vertex; w keeps the direct */ /* light's share,  \
                                                                                                      which the       \
                                                                                                      screen-space    \
                                                                                                      shadow darkens. \
                                                                                                    */                \
  "  vec3 omni = lit_point_lights(vertex_interp, normal_interp);\n"                                                   \
  "  vec3 direct = lit_directional(normal_interp);\n"                                                                 \
  "  float o = dot(omni, vec3(0.33333));\n"                                                                           \
  "  float q = dot(direct, vec3(0.33333));\n"                                                                         \
  "  light_vs_interp = vec4(omni + direct, o > 0.0 ? clamp(q / (o + q), 0.0, 1.0) : 1.0);\n"                          \
  "#endif\n"                                                                                                          \
  "}\n"

#define LR_LIT_FRAG_DECLS                                        \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX                                 \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT                                 \
  VITREL_LIT_GLSL_BLOCK_ENV                                      \
  "uniform highp mat4 world_transform;\n"                        \
  "uniform highp float radiance_ambient_contribution;\n"         \
  "uniform highp vec4 shadow_color;\n"                           \
  "uniform highp vec4 plane_reflection_config;\n"                \
  "uniform highp vec2 reflection_general_param;\n"               \
  "uniform highp float useEmissiveForBloom;\n"                   \
  "#ifdef LR_PASS_LIGHTPS\n" VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT  \
  "uniform highp mat4 ominiLightData[MAX_LIGHT_DATA_STRUCTS];\n" \
  "uniform int omni_light_indices[MAX_FORWARD_LIGHTS];\n"        \
  "uniform int omni_light_count;\n" VITREL_LIT_GLSL_L_LIGHTS     \
  "#else\n"                                                      \
  "in highp vec4 light_vs_interp;\n"                             \
  "#endif\n"                                                     \
  "uniform sampler2D pre_fog;\n"                                 \
  "uniform sampler2D pre_shadow;\n"                              \
  "uniform sampler2D ssao_map;\n"                                \
  "uniform sampler2D plane_reflection_atlas;\n"                  \
  "in highp vec3 vertex_interp;\n"                               \
  "in highp vec3 normal_interp;\n"                               \
  "in highp vec4 position_interp;\n"                             \
  "in highp vec2 plane_reflection_height;\n"                     \
  "in highp vec4 planePosition;\n"                               \
  "in highp float ambient_interp;\n"                             \
  "layout(location = 0) out vec4 FragColor;\n"                   \
  "layout(location = 1) out vec4 EmissionColor;\n"               \
  "vec3 albedo;\nfloat alpha;\nvec3 emission;\n"

// Defaults precede m_fragment_main, so a material sets only what it needs. Shadow dims the direct
// light alone: per vertex, share 0.75 and attenuation 0.2 give 1 - 0.75 * 0.8 = 0.4. When a
// reflection is generated, alpha falls with height: 0.51 leaves 0.49, and from 1 on nothing. When
// one is used, an atlas alpha of 1 leaves the colour as it is. Occlusion is applied before
// emission is added, so glowing parts are not darkened by it. fog.a is the share of surface light
// that remains, so fog (0, 0, 0, 1) changes nothing. The second output carries emission faded by
// fog and alpha.
#define LR_LIT_FRAG_MAIN                                                                                   \
  "void main() {\n" VITREL_LIT_GLSL_REFLECTION_PASS                                                        \
  "  vec2 uv = clamp(position_interp.xy / position_interp.w * 0.5 + 0.5, 0.0, 1.0);\n"                     \
  "  vec3 n = normalize(normal_interp);\n"                                                                 \
  "  albedo = vec3(1.0);\n  alpha = 1.0;\n  emission = vec3(0.0);\n"                                       \
  "  m_fragment_main();\n"                                                                                 \
  "  vec3 ambient = mix(ambient_light_color.rgb, vec3(ambient_interp), radiance_ambient_contribution) *\n" \
  "                 ambient_energy.rgb;\n"                                                                 \
  "  vec3 attenuation = vec3(1.0);\n"                                                                      \
  "  float shadow = texture(pre_shadow, uv).r;\n"                                                          \
  "  if (shadow_color.w > 0.5) attenuation = mix(shadow_color.rgb, vec3(1.0), shadow);\n"                  \
  "#ifdef LR_PASS_LIGHTPS\n"                                                                               \
  "  vec3 color = albedo * ambient + attenuation * lit_directional(n) * albedo +\n"                        \
  "               lit_point_lights(vertex_interp, n) * albedo;\n"                                          \
  "#else\n"                                                                                                \
  "  vec3 color = albedo * ambient +\n"                                                                    \
  "               mix(vec3(1.0), attenuation, light_vs_interp.w) * light_vs_interp.rgb * albedo;\n"        \
  "#endif\n"                                                                                               \
  "  if (generate_reflection) {\n"                                                                         \
  "    alpha *= clamp(1.0 - plane_reflection_height.y, 0.0, 1.0) * reflection_general_param.y;\n"          \
  "  } else if (use_reflection) {\n"                                                                       \
  "    vec2 plane_uv = planePosition.xy / planePosition.w * 0.5 + 0.5;\n"                                  \
  "    if (plane_uv.y > 0.0) {\n"                                                                          \
  "      vec4 r = texture(plane_reflection_atlas, plane_uv);\n"                                            \
  "      if (r.a < 1.0) color = mix(color, r.rgb, pow(r.a, reflection_general_param.x) *\n"                \
  "                                               plane_reflection_config.y);\n"                           \
  "    }\n"                                                                                                \
  "  }\n"                                                                                                  \
  "  color *= texture(ssao_map, uv).r;\n"                                                                  \
  "  vec4 fog = texture(pre_fog, uv);\n"                                                                   \
  "  FragColor = vec4(fog.rgb + (color + emission) * fog.a, alpha);\n"                                     \
  "  EmissionColor = vec4(emission * fog.a * alpha * useEmissiveForBloom, 1.0);\n"                         \
  "}\n"

// The forward-lit texts of a lit material, `name`LitVertPsText,
// `name`LitVertPrezText and `name`LitFragPsText, from its vertex and pixel
// materials.
#define LR_LIT_TEXTS(name, vert_material, frag_material)                                                               \
  const char name##LitVertPsText[] = LR_LIT_VERT3("LR_PASS_LIGHTPS") LR_LIT_VERT_DECLS vert_material LR_LIT_VERT_MAIN; \
  const char name##LitVertPrezText[] = LR_LIT_VERT3("LR_PASS_PREZ") LR_LIT_VERT_DECLS vert_material LR_LIT_VERT_MAIN;  \
  const char name##LitFragPsText[] = LR_LIT_FRAG3("LR_PASS_LIGHTPS") LR_LIT_FRAG_DECLS frag_material LR_LIT_FRAG_MAIN;

// The pre-pass pixel stage: packed depth (blue most significant, then
// green, then red), the mask in alpha, the view-space normal.
#define LR_LIT_PREZ_FRAG_TEXT             \
  LR_LIT_FRAG3("LR_PASS_PREZ")            \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX          \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT          \
  VITREL_LIT_GLSL_BLOCK_ENV               \
  "uniform highp mat4 world_transform;\n" \
  "uniform highp float mask_type;\n"      \
  "in highp vec3 vertex_interp;\n" VITREL_LIT_GLSL_PREZ_FRAG_MAIN

// The shadow pixel stage: depth only.
#define LR_LIT_SHADOW_FRAG_TEXT      \
  LR_LIT_FRAG3("LR_PASS_SHADOW")     \
  "in highp vec3 vertex_interp;\n"   \
  "in highp vec3 normal_interp;\n"   \
  "in highp vec4 position_interp;\n" \
  "void main() {}\n"
