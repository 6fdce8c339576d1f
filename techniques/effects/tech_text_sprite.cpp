/*
 * Defines the techniques for distance-field glyphs, atlas labels, sprites and NV21 video frames as
 * constant tables around GLSL text. Glyphs and labels have both stages here; sprites and video
 * supply only a pixel stage and borrow the vertex stage of the overlay and model techniques, so
 * their varyings have to match those by name and type. The outputs differ in how they blend:
 * glyphs and labels write premultiplied colour, sprites write straight alpha, and video writes an
 * alpha of 1.
 */
#include "techniques/effects/tech_text_sprite.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/effects/tech_overlay_effect.h"
#include "techniques/models/tech_model.h"
#include "techniques/text_vertex_layouts.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kTsStageValueSdf = 72;       // vColor, vTexcoord, vBcolor, vSdfparam
// A vec2 and a vec4 are 24 bytes; with 16 for the clip position and 4 for the point size this
// makes 44.
constexpr int32_t kTsStageValueLabel = 44;     // vTexCoord, vColor
// 20 + 8 + 12 = 40. vPosition counts although the sprite's pixel stage never reads it, because the
// shared vertex stage outputs it.
constexpr int32_t kTsStageValueSprite = 40;    // vTexCoord, vPosition
// 20 + 8 = 28, the record of the borrowed polygon vertex stage with its single vec2.
constexpr int32_t kTsStageValuePolygon = 28;   // v_texcoord

// NV21 frames are drawn over whatever lies beneath: depth-stencil preset 7
// with the depth test off (no preset equals it).
const DepthStencilDesc kTsNv21DepthStencil = {0, 1, 2, StencilFaceDesc(), StencilFaceDesc()};

// --- TECH_SDF_CHAR -------------------------------------------------------------------
// Distance texel r against the edge at 0.5; the ramp is font size / 4 per
// unit of distance; sdfparam = (weight offset, font size, halo width). The
// halo edge lies at 0.5 - halo x (48 / size) x 8 / 128. Output premultiplied.

#define TS_SDF_VERT_BODY                                                         \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) mediump vec4 color;\n"                                           \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(3) mediump vec4 bcolor;\n"                                          \
  "ATTRIBUTE(4) mediump vec3 sdfparam;\n"                                        \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING mediump vec4 vColor;\n"                                               \
  "VARYING highp vec2 vTexcoord;\n"                                              \
  "VARYING mediump vec4 vBcolor;\n"                                              \
  "VARYING mediump vec3 vSdfparam;\n"                                            \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vColor = color;\n"                                                          \
  "  vTexcoord = texcoord;\n"                                                    \
  "  vBcolor = bcolor;\n"                                                        \
  "  vSdfparam = sdfparam;\n"                                                    \
  "}\n"
// For size 24 the ramp is 24 / 4 = 6, and a halo of 2 puts its edge at 0.5 - 2 x 2 x 0.0625 =
// 0.25. The fill has no built-in 0.5 as the halo has: sdfparam.x = 0.5 centres it on the edge, and
// 0.8 moves half coverage out to 0.45, a bolder glyph. The discard at 0.05 also cuts a halo wider
// than 0.15 x size. The last branch matters: without a halo the combined formula would give c2 x
// ta x ta and thin the edges. The size has to be above zero when a halo is set.
#define TS_SDF_FRAG_BODY                                                         \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING vec4 vColor;\n"                                                       \
  "VARYING highp vec2 vTexcoord;\n"                                              \
  "VARYING vec4 vBcolor;\n"                                                      \
  "VARYING vec3 vSdfparam;\n"                                                    \
  "void main() {\n"                                                              \
  "  float dist = texture2D(g_texSampler, vTexcoord).r;\n"                       \
  "  if (dist < 0.05) discard;\n"                                                \
  "  float radius = vSdfparam.y / 8.0;\n"                                        \
  "  float ha = 0.0;\n"                                                          \
  "  vec4 c1 = vec4(0.0);\n"                                                     \
  "  if (vSdfparam.z > 0.001) {\n"                                               \
  "    float halo_edge = 0.5 - (vSdfparam.z * (48.0 / vSdfparam.y) * 8.0) / 128.0;\n" \
  "    ha = smoothstep(0.0, 1.0, (dist - halo_edge) * (radius * 2.0) + 0.5);\n"  \
  "    c1 = vec4(vBcolor.rgb * vBcolor.a, vBcolor.a);\n"                         \
  "  }\n"                                                                        \
  "  float ta = smoothstep(0.0, 1.0, (dist - 0.5) * (radius * 2.0) + vSdfparam.x);\n" \
  "  vec4 c2 = vec4(vColor.rgb * vColor.a, vColor.a);\n"                         \
  "  if (ha > 0.001) {\n"                                                        \
  "    FragColor = (c1 * (1.0 - ta) + c2 * ta) * (ha + ta * (1.0 - ha));\n"      \
  "  } else {\n"                                                                 \
  "    FragColor = c2 * ta;\n"                                                   \
  "  }\n"                                                                        \
  "}\n"


// --- TECH_NEWLABELBATCH ----------------------------------------------------------------
// Atlas alpha x vertex colour, premultiplied; atlas alpha <= 0.01 discarded.

#define TS_LABEL_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) mediump vec4 color;\n"                                           \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING mediump vec4 vColor;\n"                                               \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexCoord = texcoord;\n"                                                    \
  "  vColor = color;\n"                                                          \
  "}\n"
// Only the atlas alpha is read, so a coloured image in the atlas comes out in the vertex colour.
// An atlas alpha of 0.5 with a vertex alpha of 0.8 gives 0.4, and rgb is scaled by the same 0.4.
// The discard tests the atlas alone: a label faded to vertex alpha 0 still produces fragments,
// with all components zero. Texture coordinates stay highp because mediump guarantees only about
// 10 bits, too coarse to address single texels in a large atlas.
#define TS_LABEL_FRAG_BODY                                                       \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING vec4 vColor;\n"                                                       \
  "void main() {\n"                                                              \
  "  float a = texture2D(g_texSampler, vTexCoord).a;\n"                          \
  "  if (a <= 0.01) discard;\n"                                                  \
  "  float alpha = a * vColor.a;\n"                                              \
  "  FragColor = vec4(vColor.rgb * alpha, alpha);\n"                             \
  "}\n"


// --- TECH_SPRITE ------------------------------------------------------------------------
// The texel with its alpha times g_color.a; g_color.rgb and g_radius unread.

#define TS_SPRITE_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_color;\n"                                                      \
  "uniform vec4 g_radius;\n"                                                     \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING highp vec3 vPosition;\n"                                              \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, vTexCoord);\n"                             \
  "  FragColor = vec4(c.rgb, c.a * g_color.a);\n"                                \
  "}\n"

// g_radius is listed because the shader body declares it, even though the value has no effect;
// list and body have to name the same uniforms in the same order. By std140 rules g_color is at 0
// and g_radius at 16.
constexpr auto kTsSpriteFragMembers = LayOutStd140({UniformVec4("g_color"), UniformVec4("g_radius")});

// --- TECH_NV21CONVERTOR -----------------------------------------------------------------
// Full-range BT.709: Y from the luminance plane's red, V and U (less 0.5)
// from the chroma plane's red and alpha (a luminance-alpha upload of the
// V, U pairs); not clamped.

#define TS_NV21_FRAG_BODY                                                        \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform sampler2D g_texSampler2;\n"                                           \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  float y = texture2D(g_texSampler, v_texcoord).r;\n"                         \
  "  vec4 chroma = texture2D(g_texSampler2, v_texcoord);\n"                      \
  "  float u = chroma.a - 0.5;\n"                                                \
  "  float v = chroma.r - 0.5;\n"                                                \
  "  FragColor = vec4(y + 1.57481 * v, y - 0.18732 * u - 0.46813 * v, y + 1.8556 * u, 1.0);\n" \
  "}\n"

// One slot for three pixel stages that each read a different channel set: the glyph stage takes
// red as distance, the label stage takes alpha as coverage, and the sprite stage takes all four. A
// texture made for one of them doesn't suit another.
const GeneratedTextureSlot kTsTexSlots[] = {{"g_texSampler", 0}};
// Luminance on unit 0, chroma on unit 1, both sampled at the same normalised coordinate, so the
// smaller chroma plane needs no scaling. The channel order matters: NV21 stores V before U, which
// puts V in red and U in alpha, and frames with U first would have their colours swapped. As an
// example, y = 0.5 with both chroma values at 0.5 gives grey (0.5, 0.5, 0.5), while V = 1 raises
// red to 0.5 + 1.57481 x 0.5 = 1.287 and lowers green to 0.266.
const GeneratedTextureSlot kTsNv21Slots[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}};

// The attribute tables have to follow the ATTRIBUTE locations in the bodies: position, colour and
// texture coordinate at 0 to 2 for both vertex stages, then halo colour and sdfparam at 3 and 4
// for glyphs. Glyph and label pixel stages have no uniforms, as colour, halo and size arrive per
// vertex; glyphs of different styles can therefore share a draw call. Stage names needn't echo the
// technique: the label pair is called COLORTEXTURE.
RENDERER_VERTEX_STAGE_ROW(kTsSdfVert, "SDF_CHAR_VERT", kTsStageValueSdf, kSdfGlyphAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, TS_SDF_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kTsSdfFrag, "SDF_CHAR_FRAG", kTsStageValueSdf, OwnTextures(kTsTexSlots), kGeneratedNoParams, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TS_SDF_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kTsLabelVert, "COLORTEXTURE_VERT", kTsStageValueLabel, kLabelBatchAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, TS_LABEL_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kTsLabelFrag, "COLORTEXTURE_FRAG", kTsStageValueLabel, OwnTextures(kTsTexSlots), kGeneratedNoParams, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TS_LABEL_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kTsSpriteFrag, "SPRITE_FRAG", kTsStageValueSprite, OwnTextures(kTsTexSlots), kTsSpriteFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TS_SPRITE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kTsNv21Frag, "NV21CONVERT_FRAG", kTsStageValuePolygon, OwnTextures(kTsNv21Slots), kGeneratedNoParams, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TS_NV21_FRAG_BODY))

}  // namespace

// Premultiplied output calls for a blend that adds the source colour unscaled; weighting it by
// source alpha again would darken the soft edges of the glyphs.
const RendererTechniqueDesc kSdfCharTechnique = FX_TECHNIQUE("TECH_SDF_CHAR", kTsSdfVert, kTsSdfFrag, kSamplerPresetMipmapRepeat, -1);
// Premultiplied like the glyphs, so both can be drawn under the same blend state.
const RendererTechniqueDesc kNewLabelBatchTechnique = FX_TECHNIQUE("TECH_NEWLABELBATCH", kTsLabelVert, kTsLabelFrag, kSamplerPresetMipmapRepeat, -1);
// Unlike the two text techniques, this one leaves rgb unscaled by alpha, so a premultiplied blend
// would make translucent sprites too bright.
const RendererTechniqueDesc kSpriteTechnique = FX_TECHNIQUE("TECH_SPRITE", kSpriteVertStage, kTsSpriteFrag, kSamplerPresetMipmapRepeat, -1);
// Written out in full because it hands over a depth-stencil description of its own by address;
// that object and both stages have static storage, so the pointers stay valid for the whole run.
// The polygon vertex stage has to output v_texcoord as a vec2 for the pixel stage to link.
const RendererTechniqueDesc kNv21ConvertorTechnique = {
    "TECH_NV21CONVERTOR", &kModelPolygonVertStage, &kTsNv21Frag, 0, kSamplerPresetMipmapRepeat, nullptr, -1, -1, -1,
    &kTsNv21DepthStencil, kRasterizerPresetCullBackClockwise, nullptr};
// clang-format on

}  // namespace vitrel
