/*
 * Supplies the GLSL and the fixed render state of the two heat passes and hands them over as one
 * static table of techniques. Each shader body is written once against a few macros and joined to
 * an ES 2 or an ES 3 prefix. The first technique sums point splats into an intensity texture; the
 * second reads that texture for both height and colour, so its draws depend on the first having
 * finished. The descriptor tables repeat by hand what the shaders declare (names, byte offsets,
 * array lengths), so a change in a shader has to be carried into its tables as well.
 */
#include "smartmap/smart_heat_techniques.h"

#include "render/system/render_manager.h"
#include "render/system/render_states.h"

namespace smartmap {

// The ids are allocated while statics are initialised, so they are not compile-time constants and
// may differ between builds. The extern gives these const objects external linkage; without it
// they would be local to this source.
extern const uint64_t kHeatAccumulateTechnique = vitrel::AllocTechniqueId();
extern const uint64_t kHeatGridTechnique = vitrel::AllocTechniqueId();

namespace {

using vitrel::GeneratedParamMember;
using vitrel::GeneratedStageDesc;
using vitrel::GeneratedTechniqueDesc;
using vitrel::GeneratedTechniqueEntry;
using vitrel::GeneratedTextureSlot;
using vitrel::GeneratedUniform;
using vitrel::kGeneratedNoParams;
using vitrel::kGeneratedNoTextures;
using vitrel::VertexAttributeDesc;

// clang-format off
#define HEAT_VERT2                                                             \
  "\n#define RENDER_SYSTEM_es2\n#define ATTRIBUTE(n) attribute\n"              \
  "#define VARYING varying\n#define TEX2D_LOD texture2DLod\n"
// The #version directive has to open the source, so no newline may precede it. ATTRIBUTE(n) pins
// the attribute to location n here, while the ES 2 form drops the number. TEX2D_LOD names the mip
// level explicitly because a vertex shader has no derivatives from which to choose one.
#define HEAT_VERT3                                                             \
  "#version 300 es\n#define ATTRIBUTE(n) layout(location = n) in\n"           \
  "#define VARYING out\n#define TEX2D_LOD textureLod\n"
// Floats default to mediump in the pixel stage, so a body has to write highp wherever it needs it,
// as the varyings do to match the vertex stage.
#define HEAT_FRAG2                                                             \
  "\n#define RENDER_SYSTEM_es2\nprecision mediump float;\n"                    \
  "#define VARYING varying\n#define TEX2D texture2D\n"                         \
  "#define OUT_COLOR gl_FragColor\n"
// ES 3 has no gl_FragColor, so the prefix declares an output of its own and OUT_COLOR hides the
// difference.
#define HEAT_FRAG3                                                             \
  "#version 300 es\nprecision mediump float;\nprecision highp int;\n"         \
  "#define VARYING in\n#define TEX2D texture\n"                                \
  "layout(location = 0) out vec4 oFragColor;\n#define OUT_COLOR oFragColor\n"

// The point's quad in the target: the target spans the bounds widened by
// the radius on every side. u_splat: radius (world units), the weight
// scale.
#define HEAT_ACCUMULATE_VERT_BODY                                              \
  "ATTRIBUTE(0) highp vec4 a_point;\n"                                         \
  "uniform highp vec4 u_bounds;\n"                                             \
  "uniform highp vec4 u_splat;\n"                                              \
  "VARYING highp vec2 v_offset;\n"                                             \
  "VARYING highp float v_weight;\n"                                            \
  "void main() {\n"                                                            \
  "  highp float corner = a_point.z;\n"                                        \
  "  highp vec2 offset = vec2(mod(corner, 2.0) * 2.0 - 1.0,\n"                 \
  "                           floor(corner / 2.0) * 2.0 - 1.0);\n"             \
  "  highp vec2 low = u_bounds.xy - vec2(u_splat.x);\n"                        \
  "  highp vec2 span = max(u_bounds.zw - u_bounds.xy, vec2(0.0))\n"            \
  "                    + vec2(2.0 * u_splat.x);\n"                             \
  "  highp vec2 at = (a_point.xy + offset * u_splat.x - low) / span;\n"        \
  "  gl_Position = vec4(at * 2.0 - 1.0, 0.0, 1.0);\n"                          \
  "  v_offset = offset;\n"                                                     \
  "  v_weight = a_point.w * u_splat.y;\n"                                      \
  "}\n"
// d is the squared distance from the point in units of the radius. The quad's corners have d = 2,
// so the discard cuts the quad to a circle. The falloff is 1 at the centre, 0.5625 at half the
// radius (d = 0.25) and reaches 0 at the rim, which leaves no visible edge. All four channels get
// the value, but the grid reads only red.
#define HEAT_ACCUMULATE_FRAG_BODY                                              \
  "VARYING highp vec2 v_offset;\n"                                             \
  "VARYING highp float v_weight;\n"                                            \
  "void main() {\n"                                                            \
  "  highp float d = dot(v_offset, v_offset);\n"                               \
  "  if (d >= 1.0) discard;\n"                                                 \
  "  highp float falloff = (1.0 - d) * (1.0 - d);\n"                           \
  "  OUT_COLOR = vec4(falloff * v_weight);\n"                                  \
  "}\n"

// A grid vertex holds its index row * width + column. u_shape: target
// width and height, radius and height (world units); u_bounds relative to
// the camera's origin. The intensity raises the vertex.
#define HEAT_GRID_VERT_BODY                                                    \
  "ATTRIBUTE(0) highp float a_index;\n"                                        \
  "uniform highp mat4 u_viewProj;\n"                                           \
  "uniform highp vec4 u_bounds;\n"                                             \
  "uniform highp vec4 u_shape;\n"                                              \
  "uniform sampler2D u_heat;\n"                                                \
  "VARYING highp vec2 v_uv;\n"                                                 \
  "void main() {\n"                                                            \
  "  highp float row = floor((a_index + 0.5) / u_shape.x);\n"                  \
  "  highp float column = a_index - row * u_shape.x;\n"                        \
  "  highp vec2 uv = vec2(column / (u_shape.x - 1.0), row / (u_shape.y - 1.0));\n" \
  "  highp vec2 low = u_bounds.xy - vec2(u_shape.z);\n"                        \
  "  highp vec2 high = u_bounds.zw + vec2(u_shape.z);\n"                       \
  "  highp float lift = 0.0;\n"                                                \
  "  if (u_shape.w > 0.0) lift = TEX2D_LOD(u_heat, uv, 0.0).r * u_shape.w;\n"  \
  "  gl_Position = u_viewProj * vec4(mix(low, high, uv), lift, 1.0);\n"        \
  "  v_uv = uv;\n"                                                             \
  "}\n"
// u_params: the intensity below which nothing is drawn, the opacity, the
// number of stops (at most 8). Stops: red, green, blue, position, in
// ascending position.
#define HEAT_GRID_FRAG_BODY                                                    \
  "uniform sampler2D u_heat;\n"                                                \
  "uniform vec4 u_style;\n"                                                    \
  "uniform vec4 u_params;\n"                                                   \
  "uniform vec4 u_stops[8];\n"                                                 \
  "VARYING highp vec2 v_uv;\n"                                                 \
  "void main() {\n"                                                            \
  "  float t = TEX2D(u_heat, v_uv).r;\n"                                       \
  "  if (t <= u_params.x || u_params.z < 1.0) discard;\n"                      \
  "  vec3 color = u_stops[0].rgb;\n"                                           \
  "  for (int i = 1; i < 8; ++i) {\n"                                          \
  "    if (float(i) < u_params.z && t >= u_stops[i - 1].w) {\n"                \
  "      float width = max(u_stops[i].w - u_stops[i - 1].w, 0.00001);\n"       \
  "      float k = clamp((t - u_stops[i - 1].w) / width, 0.0, 1.0);\n"         \
  "      color = mix(u_stops[i - 1].rgb, u_stops[i].rgb, k);\n"                \
  "    }\n"                                                                    \
  "  }\n"                                                                      \
  "  OUT_COLOR = vec4(clamp(color, 0.0, 1.0), clamp(t * u_params.y, 0.0, 1.0));\n" \
  "}\n"
// clang-format on

const char kAccumulateVert2[] = HEAT_VERT2 HEAT_ACCUMULATE_VERT_BODY;
// Adjacent literals are joined at compile time. Both variants share one body, so a body may use
// only macros that both prefixes of its stage define.
const char kAccumulateVert3[] = HEAT_VERT3 HEAT_ACCUMULATE_VERT_BODY;
const char kAccumulateFrag2[] = HEAT_FRAG2 HEAT_ACCUMULATE_FRAG_BODY;
const char kAccumulateFrag3[] = HEAT_FRAG3 HEAT_ACCUMULATE_FRAG_BODY;
const char kGridVert2[] = HEAT_VERT2 HEAT_GRID_VERT_BODY;
const char kGridVert3[] = HEAT_VERT3 HEAT_GRID_VERT_BODY;
// The colour loop has a constant bound, as ES 2 requires, and skips unused stops by the count in
// u_params.z. The last interval whose lower stop is reached wins: with stops at 0, 0.5 and 1 and t
// = 0.6, the second interval gives k = 0.2, a fifth of the way from the middle colour to the last.
// Below the first stop the first colour holds, above the last stop the last one. The minimum width
// avoids a division by zero when two stops share a position.
const char kGridFrag2[] = HEAT_FRAG2 HEAT_GRID_FRAG_BODY;
const char kGridFrag3[] = HEAT_FRAG3 HEAT_GRID_FRAG_BODY;

constexpr int32_t kNoUsage = -1;
constexpr uint8_t kFloat = vitrel::kVertexComponentFloat;
constexpr uint32_t kMat4 = vitrel::kShaderParamMat4;
constexpr uint32_t kVec4 = vitrel::kShaderParamVec4;
// Stage tags: 20 plus 4 per float component of the stage's varyings.
constexpr int32_t kAccumulateTag = 32;
// The grid passes one vec2, so 20 + 4 * 2 = 28; the accumulation passes a vec2 and a float, so 20
// + 4 * 3 = 32. Both stages of a technique carry the same tag, and a new varying changes it.
constexpr int32_t kGridTag = 28;
// Linear filtering without mipmaps, clamped at the edges.
constexpr int32_t kSamplerLinearClamp = 7;
// Blend factors and the "less or equal" compare of the render states.
constexpr uint32_t kBlendAdd = 0;
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kBlendSrcAlpha = 4;
constexpr uint32_t kBlendInvSrcAlpha = 5;

// Works on true arrays only; given a pointer it would compile and yield a wrong count.
#define HEAT_COUNT(LIST) static_cast<uint32_t>(sizeof(LIST) / sizeof(LIST[0]))

// One vertex is x, y, corner number, weight. Corners 0 to 3 give the offsets (-1,-1), (1,-1),
// (-1,1) and (1,1), so a point's vertices differ only in the third float.
const VertexAttributeDesc kPointAttributes[] = {
    {"a_point", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 0, 0},
};
// The index alone places the vertex: with a width of 256, index 257 is row 1, column 1. The shader
// adds 0.5 before dividing so that rounding cannot drop an exact multiple of the width into the
// row before. Width and height must exceed 1, as uv divides by each less one.
const VertexAttributeDesc kGridAttributes[] = {
    {"a_index", kNoUsage, 1, kFloat, vitrel::kAttribInputFloat, 0, 0},
};
// The last argument is the byte offset, 16 per vec4. Widening by the radius keeps border splats
// whole: with bounds 0 to 100 and radius 10 the target spans -10 to 110, and a splat centred on 0
// starts exactly at its edge.
const GeneratedParamMember kAccumulateVertMembers[] = {
    GeneratedUniform(kVec4, kHeatUniformBounds, 1, 0),
    GeneratedUniform(kVec4, kHeatUniformSplat, 1, 16),
};
// The matrix takes 64 bytes, so the vectors follow at 64 and 80 and the block ends at 96, the size
// given in the stage below.
const GeneratedParamMember kGridVertMembers[] = {
    GeneratedUniform(kMat4, kHeatUniformViewProj, 1, 0),
    GeneratedUniform(kVec4, kHeatUniformBounds, 1, 64),
    GeneratedUniform(kVec4, kHeatUniformShape, 1, 80),
};
// The stops start at 32 and take 16 bytes each. kHeatShaderStops has to agree with the literal 8
// in the shader and with the block size: 32 + 8 * 16 = 160.
const GeneratedParamMember kGridFragMembers[] = {
    GeneratedUniform(kVec4, kHeatUniformStyle, 1, 0),
    GeneratedUniform(kVec4, kHeatUniformParams, 1, 16),
    GeneratedUniform(kVec4, kHeatUniformStops, kHeatShaderStops, 32),
};
// The name has to equal the sampler's name in the GLSL, which both grid stages declare.
const GeneratedTextureSlot kHeatSlots[] = {{"u_heat", 0}};

const GeneratedStageDesc kAccumulateVert = {"SMART_HEAT_ACCUMULATE_VERT",
                                            "HEAT_ACCUMULATE_VERT",
                                            kAccumulateTag,
                                            kPointAttributes,
                                            HEAT_COUNT(kPointAttributes),
                                            kGeneratedNoTextures,
                                            kGeneratedNoTextures,
                                            {32, kAccumulateVertMembers, HEAT_COUNT(kAccumulateVertMembers)},
                                            kGeneratedNoParams,
                                            kAccumulateVert2,
                                            kAccumulateVert3};
// The pixel stage needs no uniforms or textures: radius and weight scale are already applied in
// the vertex stage and arrive through the varyings.
const GeneratedStageDesc kAccumulateFrag = {"SMART_HEAT_ACCUMULATE_FRAG",
                                            "HEAT_ACCUMULATE_FRAG",
                                            kAccumulateTag,
                                            nullptr,
                                            0,
                                            kGeneratedNoTextures,
                                            kGeneratedNoTextures,
                                            kGeneratedNoParams,
                                            kGeneratedNoParams,
                                            kAccumulateFrag2,
                                            kAccumulateFrag3};
// The vertex stage reads the intensity through the pixel stage's sampler
// (one program uniform of the same name).
const GeneratedStageDesc kGridVert = {"SMART_HEAT_GRID_VERT",
                                      "HEAT_GRID_VERT",
                                      kGridTag,
                                      kGridAttributes,
                                      HEAT_COUNT(kGridAttributes),
                                      kGeneratedNoTextures,
                                      kGeneratedNoTextures,
                                      {96, kGridVertMembers, HEAT_COUNT(kGridVertMembers)},
                                      kGeneratedNoParams,
                                      kGridVert2,
                                      kGridVert3};
const GeneratedStageDesc kGridFrag = {"SMART_HEAT_GRID_FRAG",
                                      "HEAT_GRID_FRAG",
                                      kGridTag,
                                      nullptr,
                                      0,
                                      {kHeatSlots, HEAT_COUNT(kHeatSlots)},
                                      kGeneratedNoTextures,
                                      {160, kGridFragMembers, HEAT_COUNT(kGridFragMembers)},
                                      kGeneratedNoParams,
                                      kGridFrag2,
                                      kGridFrag3};

// Points add up in the target; the grid blends over the frame.
const vitrel::SimpleBlendDesc kAddBlend = {1, kBlendAdd, kBlendOne, kBlendOne, 1, 1, 1, 1};
// The grid shader does not multiply its colour by alpha, so the blend does it. Intensity 0.5 at
// opacity 0.8 gives alpha 0.4: 40 percent heat colour over 60 percent of the frame.
const vitrel::SimpleBlendDesc kOverBlend = {1, kBlendAdd, kBlendSrcAlpha, kBlendInvSrcAlpha, 1, 1, 1, 1};
// Both techniques start from this default state; raised grids get their depth testing and writing
// per renderer, through SetRaised.
const vitrel::DepthStencilDesc kNoDepth = vitrel::DepthStencilDesc();

// No texture is sampled here, so -1 stands where the grid technique names its sampler.
const GeneratedTechniqueDesc kAccumulateTech = {
    "SMART_HEAT_ACCUMULATE", &kAccumulateVert, &kAccumulateFrag, nullptr, -1, -1, &kNoDepth, &kAddBlend, -1};
// Clamping matters because the grid samples at uv 0 and 1 exactly: with a repeating sampler,
// linear filtering would mix in texels from the opposite edge.
const GeneratedTechniqueDesc kGridTech = {"SMART_HEAT_GRID", &kGridVert,  &kGridFrag, nullptr, kSamplerLinearClamp, -1,
                                          &kNoDepth,         &kOverBlend, -1};

// Entries hold the addresses of the ids, not their values, so the table stays correct even though
// the ids are assigned during start-up.
const GeneratedTechniqueEntry kHeatTechniqueTable[] = {
    {&kHeatAccumulateTechnique, &kAccumulateTech},
    {&kHeatGridTechnique, &kGridTech},
};

}  // namespace

HeatTechniqueLibrary::HeatTechniqueLibrary() {}

HeatTechniqueLibrary::~HeatTechniqueLibrary() {}

// Returns static storage that the caller must not free. The count may be null, in which case the
// caller learns no length, and the table has no end marker.
const vitrel::GeneratedTechniqueEntry* HeatTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  if (count != nullptr) *count = HEAT_COUNT(kHeatTechniqueTable);
  return kHeatTechniqueTable;
}

}  // namespace smartmap
