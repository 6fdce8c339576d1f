/*
 * Builds the shader stages, programs and fixed states that draw a Lottie animation, one technique
 * per request. CreateTechnique turns a technique id into a draw kind, and BuildTechnique gets the
 * two stages, links them, sets the sampler and blend state and registers the result with the
 * render manager. Stages and vertex layouts are looked up there by name before they are made,
 * which is how techniques come to share them. The shader texts, the attribute tables and the
 * parameter offsets describe the same data, so a change to one has to be carried into the others.
 */
#include "lottie/lottie_techniques.h"

#include <string.h>

#include <string>

#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/shader_stage_tables.h"

namespace orvo {
namespace lottie {

// Taken at load time, in this order.
extern const uint32_t kLottieTechniqueNormal = vitrel::AllocTechniqueId();
// These calls run during static initialisation, so a static initialiser in another translation
// unit can still read zero from the ids.
extern const uint32_t kLottieTechniqueImage = vitrel::AllocTechniqueId();
extern const uint32_t kLottieTechniqueLinearGradient = vitrel::AllocTechniqueId();
extern const uint32_t kLottieTechniqueRadialGradient = vitrel::AllocTechniqueId();

namespace {

using vitrel::PixelShader;
using vitrel::RenderManager;
using vitrel::RenderSystem;
using vitrel::SmartPtr;
using vitrel::VertexShader;

// Attribute semantics of the vertex layouts.
constexpr uint32_t kSemanticPosition = 32;
constexpr uint32_t kSemanticColor = 16;
constexpr uint32_t kSemanticTexcoord = 48;
// One 4x4 float matrix: 16 * 4 bytes.
constexpr uint32_t kMatrixBlockBytes = 64;
// Three floats: g_strokeDegree, g_strokeMult and g_blendmode.
constexpr uint32_t kCommonFragBytes = 12;
// Two vec4 (32 bytes) and the float g_strokeMult after them.
constexpr uint32_t kLinearFragBytes = 36;
// Four vec4 (64 bytes) and the float g_strokeMult after them.
constexpr uint32_t kRadialFragBytes = 68;
// Sampler: linear / linear, clamped to the edge, no comparison. Without
// mipmaps: the textures that replace images come from the host's texture
// cache, which makes none (a mipmap filter would sample them black).
// Clamped: a gradient's ramp coordinate runs past 0 and 1 outside its end
// points, where the end colours go on (repeating would start the ramp
// over), and ES 2 samples textures of other than power-of-two sides only
// when clamped.
constexpr uint32_t kSamplerFilterLinear = 11;
constexpr uint32_t kSamplerWrapClamp = 3;
constexpr uint32_t kSamplerCompareAlways = 7;
// Blend: add, source alpha, one minus source alpha.
constexpr uint32_t kBlendAdd = 0;
constexpr uint32_t kBlendSrcAlpha = 4;
constexpr uint32_t kBlendInvSrcAlpha = 5;

// Without a #version line the text is compiled as GLSL ES 1.00.
#define LOTTIE_ES2_HEAD "\n#define RENDER_SYSTEM_es2\n"
#define LOTTIE_ES3_HEAD "#version 300 es\n"
// The #version line has to come first in the text, so the precision lines follow it. Fragment
// shaders have no default float precision in GLSL ES and must state one; vertex shaders have, so
// they take the plain head.
#define LOTTIE_ES3_PIXEL_HEAD LOTTIE_ES3_HEAD "precision mediump float;\nprecision highp int;\n"
// The stroke mask of a fragment from its texture coordinate.
#define LOTTIE_STROKE_MASK \
  "float strokeMask(vec2 uv) { return min(1.0, (1.0 - abs(uv.x * 2.0 - 1.0)) * g_strokeMult) * min(1.0, uv.y); }\n"

const char kCommonVertEs2[] = LOTTIE_ES2_HEAD
    "uniform highp mat4 g_mvpMatrix;\n"
    "attribute highp vec3 position;\nattribute highp vec4 color;\nattribute highp vec2 texcoord;\n"
    "varying highp vec4 vColor;\nvarying highp vec2 vTexcoord;\n"
    "void main() { gl_Position = g_mvpMatrix * vec4(position, 1.0); vColor = color; vTexcoord = texcoord; }\n";
// The locations 0, 1 and 2 are the indexes of the kCommon table in BuildVertexStage; reordering
// one means reordering the other.
const char kCommonVertEs3[] = LOTTIE_ES3_HEAD
    "uniform mat4 g_mvpMatrix;\n"
    "layout(location = 0) in vec3 position;\nlayout(location = 1) in vec4 color;\n"
    "layout(location = 2) in vec2 texcoord;\nout vec4 vColor;\nout vec2 vTexcoord;\n"
    "void main() { gl_Position = g_mvpMatrix * vec4(position, 1.0); vColor = color; vTexcoord = texcoord; }\n";
// g_strokeDegree fades the stroke mask in: at 0 the factor is 1 and the mask has no effect, at 1
// the factor is the mask itself. For uv (0.1, 1) and g_strokeMult 4 the mask is (1 - 0.8) * 4 =
// 0.8. With g_blendmode above 0.5 the vertex colour is mixed over the texture by its own alpha and
// the texture's alpha stays; otherwise the two are multiplied. The mask function reads
// g_strokeMult, so it is pasted in after the uniforms.
const char kCommonFragEs2[] = LOTTIE_ES2_HEAD
    "precision mediump float;\n"
    "uniform highp float g_strokeDegree;\nuniform highp float g_strokeMult;\nuniform float g_blendmode;\n"
    "uniform highp sampler2D g_texSampler;\nvarying highp vec4 vColor;\nvarying highp vec2 vTexcoord;\n" LOTTIE_STROKE_MASK
    "void main() {\n"
    "  vec4 c = texture2D(g_texSampler, vTexcoord) * (g_strokeDegree * strokeMask(vTexcoord) + 1.0 - "
    "g_strokeDegree);\n"
    "  gl_FragColor = g_blendmode > 0.5 ? vec4(mix(c.rgb, vColor.rgb, vColor.a), c.a) : c * vColor;\n"
    "}\n";
// The same calculation as the ES 2 text, with a declared output and texture(), because GLSL ES
// 3.00 has neither gl_FragColor nor texture2D(). Keep both in step.
const char kCommonFragEs3[] = LOTTIE_ES3_PIXEL_HEAD
    "uniform float g_strokeDegree;\nuniform float g_strokeMult;\nuniform float g_blendmode;\n"
    "uniform sampler2D g_texSampler;\nin vec4 vColor;\nin vec2 vTexcoord;\n"
    "layout(location = 0) out vec4 oFragColor;\n" LOTTIE_STROKE_MASK
    "void main() {\n"
    "  vec4 c = texture(g_texSampler, vTexcoord) * (g_strokeDegree * strokeMask(vTexcoord) + 1.0 - g_strokeDegree);\n"
    "  oFragColor = g_blendmode > 0.5 ? vec4(mix(c.rgb, vColor.rgb, vColor.a), c.a) : c * vColor;\n"
    "}\n";
// fpos carries the position before the matrix is applied, so the gradient geometry in "frag" has
// to be given in the same space as the vertex positions.
const char kGradientVertEs2[] = LOTTIE_ES2_HEAD
    "uniform highp mat4 g_mvpMatrix;\n"
    "attribute highp vec3 position;\nattribute highp vec2 texcoord;\n"
    "varying highp vec2 ftcoord;\nvarying highp vec2 fpos;\n"
    "void main() { gl_Position = g_mvpMatrix * vec4(position, 1.0); ftcoord = texcoord; fpos = position.xy; }\n";
// There is no colour attribute here, so texcoord is at location 1, not 2 as in the common stage.
const char kGradientVertEs3[] = LOTTIE_ES3_HEAD
    "uniform mat4 g_mvpMatrix;\n"
    "layout(location = 0) in vec3 position;\nlayout(location = 1) in vec2 texcoord;\n"
    "out vec2 ftcoord;\nout vec2 fpos;\n"
    "void main() { gl_Position = g_mvpMatrix * vec4(position, 1.0); ftcoord = texcoord; fpos = position.xy; }\n";
// The gradient's colour at ramp coordinate t with the alpha and the mask.
#define LOTTIE_GRADIENT_TAIL(sample, alpha)          \
  "  vec4 c = " sample                               \
  "(g_texSampler, vec2(t, 0.5));\n"                  \
  "  c.rgb *= " alpha                                \
  " * c.a;\n"                                        \
  "  c.r += 0.00001 * clamp(ftcoord.x, 0.0, 1.0);\n" \
  "  c.a *= " alpha ";\n"
// frag[0] holds the start point in xy and the end point in zw, frag[1].x the alpha. t is the
// fragment's projection onto the line between them: from (10, 0) to (110, 0), a fragment at (35,
// 7) gives 25 * 100 / 10000 = 0.25. The ramp is read along the middle of the texture's height.
const char kLinearFragEs2[] = LOTTIE_ES2_HEAD
    "precision mediump float;\n"
    "uniform highp vec4 frag[2];\nuniform highp float g_strokeMult;\nuniform highp sampler2D g_texSampler;\n"
    "varying highp vec2 ftcoord;\nvarying highp vec2 fpos;\n" LOTTIE_STROKE_MASK
    "void main() {\n"
    "  vec2 s = frag[0].xy; vec2 d = frag[0].zw - s;\n"
    "  float t = dot(fpos - s, d) / dot(d, d);\n" LOTTIE_GRADIENT_TAIL("texture2D", "frag[1].x")
    "  gl_FragColor = c * strokeMask(ftcoord);\n"
    "}\n";
const char kLinearFragEs3[] = LOTTIE_ES3_PIXEL_HEAD
    "uniform vec4 frag[2];\nuniform float g_strokeMult;\nuniform sampler2D g_texSampler;\n"
    "in vec2 ftcoord;\nin vec2 fpos;\nlayout(location = 0) out vec4 oFragColor;\n" LOTTIE_STROKE_MASK
    "void main() {\n"
    "  vec2 s = frag[0].xy; vec2 d = frag[0].zw - s;\n"
    "  float t = dot(fpos - s, d) / dot(d, d);\n" LOTTIE_GRADIENT_TAIL("texture", "frag[1].x")
    "  oFragColor = c * strokeMask(ftcoord);\n"
    "}\n";
// The xyz of frag[0] to frag[2] are the columns of a matrix that takes the position into the
// gradient's space; frag[3].y is the alpha. The sign of frag[3].x picks the ramp's direction: with
// 0.5 a length of 1.25 gives t = 1.25 - 0.5 = 0.75 and t grows outwards; with -2 it gives -1.25 +
// 2 = 0.75 and t falls outwards. Zero counts as positive, so the length is never multiplied by
// zero.
const char kRadialFragEs2[] = LOTTIE_ES2_HEAD
    "precision mediump float;\n"
    "uniform highp vec4 frag[4];\nuniform highp float g_strokeMult;\nuniform highp sampler2D g_texSampler;\n"
    "varying highp vec2 ftcoord;\nvarying highp vec2 fpos;\n" LOTTIE_STROKE_MASK
    "void main() {\n"
    "  mat3 m = mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz);\n"
    "  vec2 p = (m * vec3(fpos, 1.0)).xy;\n"
    "  float t = (2.0 * step(0.0, frag[3].x) - 1.0) * length(p) - frag[3].x;\n" LOTTIE_GRADIENT_TAIL("texture2D",
                                                                                                        "frag[3].y")
    "  gl_FragColor = c * strokeMask(ftcoord);\n"
    "}\n";
const char kRadialFragEs3[] = LOTTIE_ES3_PIXEL_HEAD
    "uniform vec4 frag[4];\nuniform float g_strokeMult;\nuniform sampler2D g_texSampler;\n"
    "in vec2 ftcoord;\nin vec2 fpos;\nlayout(location = 0) out vec4 oFragColor;\n" LOTTIE_STROKE_MASK
    "void main() {\n"
    "  mat3 m = mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz);\n"
    "  vec2 p = (m * vec3(fpos, 1.0)).xy;\n"
    "  float t = (2.0 * step(0.0, frag[3].x) - 1.0) * length(p) - frag[3].x;\n" LOTTIE_GRADIENT_TAIL("texture",
                                                                                                        "frag[3].y")
    "  oFragColor = c * strokeMask(ftcoord);\n"
    "}\n";

// Null for any other level; the stage builders turn that into a stage without code.
const char* Pick(int32_t level, const char* es2, const char* es3) {
  if (level == vitrel::kRenderSystemGLES2) return es2;
  if (level == vitrel::kRenderSystemGLES3) return es3;
  return nullptr;
}

// One row of a vertex layout. The row's index becomes its shader location, and `bytes` has to
// equal the size of its components, because the offsets of the later rows are summed from it.
struct AttributeDesc {
  const char* name;
  uint32_t semantic;
  uint32_t components;
  uint32_t type;
  bool normalized;
  uint32_t bytes;
};

vitrel::VertexLayout* FindOrMakeLayout(RenderSystem* rs, const char* name, const AttributeDesc* attributes,
                                       uint32_t count) {
  RenderManager* rm = rs->GetRenderManager();
  if (vitrel::VertexLayout* found = rm->FindVertexLayoutByName(name)) return found;
  // Room for the largest table here; `count` must not exceed 3.
  vitrel::VertexInputElement elements[3];
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    elements[i].name = attributes[i].name;
    elements[i].semantic = attributes[i].semantic;
    elements[i].reserved = i;  // the location in the texts
    elements[i].format =
        vitrel::VertexInputElement::MakeFormat(attributes[i].components, attributes[i].type, attributes[i].normalized);
    elements[i].stream = 0;
    elements[i].offset = offset;
    // The attributes are packed without gaps: the common layout gets offsets 0, 12 and 16 and ends
    // at 24, which is kLottieCommonVertexBytes.
    offset += attributes[i].bytes;
  }
  SmartPtr<vitrel::VertexLayout> made = SmartPtr<vitrel::VertexLayout>::Adopt(rs->CreateVertexLayout(elements, count));
  if (made == nullptr) return nullptr;
  made->SetName(name);
  // Registered, the manager keeps the creator's reference.
  return rm->RegisterVertexLayout(name, made.Get()) ? made.Detach() : rm->FindVertexLayoutByName(name);
}

// Fills one entry of a parameter block, with `offset` in bytes. The block must have been resized
// beyond `index` first, and `name` has to be the uniform's name in the shader text.
void SetMember(vitrel::ShaderParamBlock* block, uint32_t index, int32_t type, const char* name, uint16_t count,
               int32_t offset) {
  vitrel::ShaderParamBlockMember& m = block->members[index];
  m.type = type;
  m.name = name;
  m.array_count = count;
  m.offset = offset;
}

// Lists the one texture of a pixel stage; the four pixel texts all declare it under this name.
void AddSamplerSlot(vitrel::ShaderStageTables* tables) {
  vitrel::ShaderTextureEntry entry;
  entry.sampler_name = "g_texSampler";
  entry.binding = 0;
  entry.slot_kind = 0;
  tables->tex.entries.push_back(entry);
}

// Finds or makes the vertex stage. A stage found by name is returned before `level` is looked at,
// so the level matters only for the first build with a render manager.
VertexShader* BuildVertexStage(RenderSystem* rs, int32_t level, bool gradient) {
  const char* name = gradient ? "VITREL_LOTTIE_GRADIENT_VERT" : "VITREL_LOTTIE_COMMON_VERT";
  RenderManager* rm = rs->GetRenderManager();
  if (VertexShader* found = rm->FindVertexShader(name)) return found;
  // The colour is four normalised bytes, so 255 reaches the shader as 1.0.
  static const AttributeDesc kCommon[] = {
      {"position", kSemanticPosition, 3, vitrel::kVertexComponentFloat, false, 12},
      {"color", kSemanticColor, 4, vitrel::kVertexComponentUByte, true, 4},
      {"texcoord", kSemanticTexcoord, 2, vitrel::kVertexComponentFloat, false, 8},
  };
  static const AttributeDesc kGradient[] = {
      {"position", kSemanticPosition, 3, vitrel::kVertexComponentFloat, false, 12},
      {"texcoord", kSemanticTexcoord, 2, vitrel::kVertexComponentFloat, false, 8},
  };
  vitrel::VertexLayout* layout = gradient ? FindOrMakeLayout(rs, "LOTTIE_GRADIENT_VERT_LAYOUT", kGradient, 2)
                                          : FindOrMakeLayout(rs, "LOTTIE_COMMON_VERT_LAYOUT", kCommon, 3);
  vitrel::ShaderStageTables tables(gradient ? "LOTTIE_GRADIENT_VERT" : "LOTTIE_COMMON_VERT");
  tables.para.size = kMatrixBlockBytes;
  tables.para.Resize(1);
  SetMember(&tables.para, 0, vitrel::kShaderParamMat4, "g_mvpMatrix", 1, 0);
  const char* source = gradient ? LottieGradientVertexSource(level) : LottieCommonVertexSource(level);
  const uint32_t length = source != nullptr ? static_cast<uint32_t>(strlen(source)) : 0;
  // With no text for the level the stage is still created, from an empty string marked as holding
  // no code.
  SmartPtr<VertexShader> stage = SmartPtr<VertexShader>::Adopt(
      rs->CreateVertexShader(source != nullptr ? source : "", length,
                             source != nullptr ? vitrel::kShaderCodeSource : vitrel::kShaderCodeNone, name));
  if (stage == nullptr) return nullptr;
  stage->SetVertexLayout(layout);
  tables.AttachTo(stage.Get());
  stage->SetAttribute(gradient ? kLottieGradientStageTag : kLottieCommonStageTag);
  stage->SetName(name);
  // Registration comes last, so a stage that is found by name already has its layout, tables and
  // tag. If it is refused, the stage held under the name is returned instead.
  return rm->RegisterVertexShader(name, stage.Get()) ? stage.Detach() : rm->FindVertexShader(name);
}

// The normal and the image kind both end up with the common name, so whichever is built second
// finds the stage of the first.
PixelShader* BuildPixelStage(RenderSystem* rs, int32_t level, int32_t kind) {
  const char* name = kind == kLottieDrawLinearGradient   ? "VITREL_LOTTIE_LINEAR_GRADIENT_FRAG"
                     : kind == kLottieDrawRadialGradient ? "VITREL_LOTTIE_RADIAL_GRADIENT_FRAG"
                                                         : "VITREL_LOTTIE_COMMON_FRAG";
  RenderManager* rm = rs->GetRenderManager();
  if (PixelShader* found = rm->FindPixelShader(name)) return found;
  // Skips the prefix: "VITREL_LOTTIE_COMMON_FRAG" gives "LOTTIE_COMMON_FRAG". Each of the names
  // above must keep that prefix.
  vitrel::ShaderStageTables tables(name + strlen("VITREL_"));
  const char* source = nullptr;
  if (kind == kLottieDrawLinearGradient) {
    tables.para.size = kLinearFragBytes;
    tables.para.Resize(2);
    SetMember(&tables.para, 0, vitrel::kShaderParamVec4, "frag", 2, 0);
    // Offset 32 follows the two vec4 of "frag", 2 * 16 bytes.
    SetMember(&tables.para, 1, vitrel::kShaderParamFloat, "g_strokeMult", 1, 32);
    source = LottieLinearGradientPixelSource(level);
  } else if (kind == kLottieDrawRadialGradient) {
    tables.para.size = kRadialFragBytes;
    tables.para.Resize(2);
    SetMember(&tables.para, 0, vitrel::kShaderParamVec4, "frag", 4, 0);
    // Offset 64 follows the four vec4 of "frag"; a change of the array's length moves it and
    // kRadialFragBytes.
    SetMember(&tables.para, 1, vitrel::kShaderParamFloat, "g_strokeMult", 1, 64);
    source = LottieRadialGradientPixelSource(level);
  } else {
    tables.para.size = kCommonFragBytes;
    tables.para.Resize(3);
    SetMember(&tables.para, 0, vitrel::kShaderParamFloat, "g_strokeDegree", 1, 0);
    SetMember(&tables.para, 1, vitrel::kShaderParamFloat, "g_strokeMult", 1, 4);
    SetMember(&tables.para, 2, vitrel::kShaderParamFloat, "g_blendmode", 1, 8);
    source = LottieCommonPixelSource(level);
  }
  AddSamplerSlot(&tables);
  const uint32_t length = source != nullptr ? static_cast<uint32_t>(strlen(source)) : 0;
  SmartPtr<PixelShader> stage = SmartPtr<PixelShader>::Adopt(
      rs->CreatePixelShader(source != nullptr ? source : "", length,
                            source != nullptr ? vitrel::kShaderCodeSource : vitrel::kShaderCodeNone, name));
  if (stage == nullptr) return nullptr;
  tables.AttachTo(stage.Get());
  const bool gradient = kind == kLottieDrawLinearGradient || kind == kLottieDrawRadialGradient;
  stage->SetAttribute(gradient ? kLottieGradientStageTag : kLottieCommonStageTag);
  stage->SetName(name);
  return rm->RegisterPixelShader(name, stage.Get()) ? stage.Detach() : rm->FindPixelShader(name);
}

// Puts together a technique of a single pass. The technique is registered at the very end, when
// its program, parameters and states are all set.
void BuildTechnique(RenderSystem* rs, int32_t level, uint32_t id, int32_t kind, const char* techniqueName) {
  RenderManager* rm = rs->GetRenderManager();
  const SmartPtr<vitrel::Technique> technique = vitrel::MakeSmart<vitrel::Technique>();
  technique->SetId(static_cast<int32_t>(id));
  const SmartPtr<vitrel::TechniquePass> pass =
      vitrel::MakeSmart<vitrel::TechniquePass>(std::string("Pass") + techniqueName);
  technique->AddPass(pass, true);
  const bool gradient = kind == kLottieDrawLinearGradient || kind == kLottieDrawRadialGradient;
  // Either stage can be null when its creation fails; the program is requested all the same, and
  // only the parameters of a missing stage are left out.
  VertexShader* vs = BuildVertexStage(rs, level, gradient);
  PixelShader* ps = BuildPixelStage(rs, level, kind);
  pass->SetProgram(rm->CreateProgram(vs, ps, techniqueName));
  // Stage 0 is the vertex stage, stage 1 the pixel stage.
  if (vs != nullptr) pass->SetStageParameter(0, vs->GetParameter(vitrel::kShaderSetOwn));
  if (ps != nullptr) pass->SetStageParameter(1, ps->GetParameter(vitrel::kShaderSetOwn));
  vitrel::SamplerDesc sampler;
  sampler.filter = kSamplerFilterLinear;
  sampler.wrap_s = sampler.wrap_t = sampler.wrap_r = kSamplerWrapClamp;
  // One sample means no anisotropic filtering.
  sampler.max_anisotropy = 1;
  sampler.compare = kSamplerCompareAlways;
  vitrel::SamplerState* samplers[1] = {rm->GetSamplerState(sampler)};
  pass->SetSamplerStates(samplers, 1);
  // The result is source * alpha + target * (1 - alpha): 0.8 at alpha 0.25 over 0.4 gives 0.2 +
  // 0.3 = 0.5.
  vitrel::SimpleBlendDesc blend;
  blend.enable = 1;
  blend.op = kBlendAdd;
  blend.src = kBlendSrcAlpha;
  blend.dst = kBlendInvSrcAlpha;
  pass->SetBlendState(rm->GetBlendState(blend.ToBlendDesc()));
  rm->RegisterTechnique(id, technique.Get());
}

}  // namespace

const char* LottieCommonVertexSource(int32_t level) { return Pick(level, kCommonVertEs2, kCommonVertEs3); }
const char* LottieCommonPixelSource(int32_t level) { return Pick(level, kCommonFragEs2, kCommonFragEs3); }
const char* LottieGradientVertexSource(int32_t level) { return Pick(level, kGradientVertEs2, kGradientVertEs3); }
const char* LottieLinearGradientPixelSource(int32_t level) { return Pick(level, kLinearFragEs2, kLinearFragEs3); }
const char* LottieRadialGradientPixelSource(int32_t level) { return Pick(level, kRadialFragEs2, kRadialFragEs3); }

// The fields belong to the base class, so they are assigned in the body; an initialiser list can't
// name them. The unique id holds until SetLibraryId replaces it, and the language level starts at
// ES 2.
LottieEffectCreator::LottieEffectCreator() {
  initialized_ = 0;
  language_level_ = vitrel::kRenderSystemGLES2;
  library_id_ = vitrel::NextUniqueId();
}

LottieEffectCreator::~LottieEffectCreator() {}

void LottieEffectCreator::Initialize() { TechniqueLibrary::Initialize(); }

// The render system is checked after Initialize and before anything is built; without it or its
// manager the call does nothing.
void LottieEffectCreator::CreateTechnique(uint64_t id) {
  Initialize();
  if (render_system_ == nullptr || render_system_->GetRenderManager() == nullptr) return;
  // The ids are run-time values, not constant expressions, so they can't be the cases of a switch.
  if (id == kLottieTechniqueNormal) {
    BuildTechnique(render_system_, language_level_, kLottieTechniqueNormal, kLottieDrawNormal,
                   "Lottie_Effect_Shader_Normal");
  } else if (id == kLottieTechniqueImage) {
    BuildTechnique(render_system_, language_level_, kLottieTechniqueImage, kLottieDrawImage,
                   "Lottie_Effect_Shader_Image");
  } else if (id == kLottieTechniqueLinearGradient) {
    BuildTechnique(render_system_, language_level_, kLottieTechniqueLinearGradient, kLottieDrawLinearGradient,
                   "Lottie_Effect_Shader_Linear_Gradient");
  } else if (id == kLottieTechniqueRadialGradient) {
    BuildTechnique(render_system_, language_level_, kLottieTechniqueRadialGradient, kLottieDrawRadialGradient,
                   "Lottie_Effect_Shader_Radial_Gradient_Same_Center");
  }
}

// Builds no block: the stages here carry their parameters in their own tables.
void LottieEffectCreator::CreateUniformBlock(uint64_t id) {
  (void)id;
  Initialize();
}

// Builds nothing, as the four techniques have only a vertex and a pixel stage.
void LottieEffectCreator::CreateComputeTechnique(uint64_t id) {
  (void)id;
  Initialize();
}

// Maps a draw kind to its technique id. A new kind needs a case here, an id of its own and a
// branch in CreateTechnique.
vitrel::Technique* GetLottieTechnique(vitrel::RenderManager* manager, int32_t kind) {
  if (manager == nullptr) return nullptr;
  switch (kind) {
    case kLottieDrawNormal:
      return manager->FindTechnique(kLottieTechniqueNormal);
    case kLottieDrawImage:
      return manager->FindTechnique(kLottieTechniqueImage);
    case kLottieDrawLinearGradient:
      return manager->FindTechnique(kLottieTechniqueLinearGradient);
    case kLottieDrawRadialGradient:
      return manager->FindTechnique(kLottieTechniqueRadialGradient);
    default:
      return nullptr;
  }
}

}  // namespace lottie
}  // namespace orvo
