/*
 * Builds two techniques that clear by drawing, each from one vertex stage they share and a pixel
 * stage of its own that writes constant colours. CreateTechnique matches the id and hands the
 * colour names and the source for the current language level to ClearBuildTechnique, which fetches
 * or builds both stages, joins them in a program and registers the result. The render manager's
 * name tables act as the cache: layout and stages are looked up there first and built only when
 * absent. Pixel colours are described as vec4 members whose names must match the uniforms in the
 * sources.
 */
#include "render/system/clear_technique_library.h"

#include <string.h>

#include <string>

#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/shader_stage_tables.h"

namespace vitrel {

// Taken at load time, in this order.
extern const uint32_t TECH_CLEAR_EFFECT = AllocTechniqueId();
extern const uint32_t TECH_CLEAR_EFFECT2 = AllocTechniqueId();

namespace {

const char kClearVertEs2[] =
    "\n#define RENDER_SYSTEM_es2\nattribute highp vec3 position; void main () { gl_Position = vec4(position.x, "
    "position.y, position.z, 1.0); }";
// GLSL ES 3.00 wants the #version directive before anything else in the source, so this string
// must not gain the leading newline that the ES 2.0 strings have.
const char kClearVertEs3[] =
    "#version 300 es\n layout(location = 0) in vec3 position; void main() { gl_Position = vec4(position.x, "
    "position.y, position.z, 1.0); }";
// Fragment shaders in ES 2.0 have no default float precision, so the uniform has to state its own.
const char kClearFragEs2[] =
    "\n#define RENDER_SYSTEM_es2\nuniform mediump vec4 g_color; void main() { gl_FragColor = g_color; }";
const char kClearFragEs3[] =
    "#version 300 es\n precision mediump float; precision highp int; uniform vec4 g_color; layout(location = 0) "
    "out vec4 oFragColor; void main() { oFragColor = g_color; }";
// OpenGL ES 2.0 has no output locations: the second target is written
// through gl_FragData where the device has EXT_draw_buffers; without it only
// target 0 exists and receives color1.
const char kClear2FragEs2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "#ifdef GL_EXT_draw_buffers\n"
    "#extension GL_EXT_draw_buffers : enable\n"
    "#endif\n"
    "uniform mediump vec4 color1; uniform mediump vec4 color2; void main() { gl_FragData[0] = color1;\n"
    "#ifdef GL_EXT_draw_buffers\n"
    " gl_FragData[1] = color2;\n"
    "#endif\n"
    "}";
const char kClear2FragEs3[] =
    "#version 300 es\n precision mediump float; precision highp int; uniform vec4 color1; uniform vec4 color2; "
    "layout(location = 0) out vec4 FragColor1; layout(location = 1) out vec4 FragColor2; void main() { "
    "FragColor1 = color1; FragColor2 = color2; }";

// A level that is neither ES 2 nor ES 3 gives null, and the stage builders turn that into an empty
// source of length 0 marked kShaderCodeNone.
const char* ClearPick(int32_t level, const char* es2, const char* es3) {
  if (level == kRenderSystemGLES2) return es2;
  if (level == kRenderSystemGLES3) return es3;
  return nullptr;
}

// The caller must have resized the block past `index` beforehand; the member is written in place.
void ClearSetVec4Member(ShaderParamBlock& block, uint32_t index, const char* name, int32_t offset) {
  ShaderParamBlockMember& m = block.members[index];
  m.type = kShaderParamVec4;
  m.name = name;
  m.array_count = 1;
  m.offset = offset;
}

// Both clear techniques call this, and the second gets the stage that the first one registered.
// Returns null when the render system makes no stage object.
VertexShader* ClearBuildVertexStage(RenderSystem* rs, int32_t level) {
  static const char kName[] = "VITREL_CLEAR_VERT";
  RenderManager* rm = rs->GetRenderManager();
  if (VertexShader* found = rm->FindVertexShader(kName)) return found;

  // The layout stays registered even when the stage fails to build; a later
  // attempt reuses it.
  static const char kLayoutName[] = "CLEAR_VERT_LAYOUT";
  // Looked up separately from the stage, because the layout can be registered while the stage is
  // not.
  VertexLayout* layout = rm->FindVertexLayoutByName(kLayoutName);
  if (layout == nullptr) {
    VertexInputElement position;
    position.name = "position";
    position.semantic = 0x20;
    position.reserved = 0;  // location 0 in the sources
    // Three float components, not normalised, matching the vec3 `position` input of both vertex
    // sources.
    position.format = VertexInputElement::MakeFormat(3, kVertexComponentFloat, false);
    position.stream = 0;
    position.offset = 0;  // the only attribute: placed at the start
    SmartPtr<VertexLayout> made = SmartPtr<VertexLayout>::Adopt(rs->CreateVertexLayout(&position, 1));
    if (made != nullptr) {
      made->SetName(kLayoutName);
      // Registered, the manager keeps the creator's reference.
      layout =
          rm->RegisterVertexLayout(kLayoutName, made.Get()) ? made.Detach() : rm->FindVertexLayoutByName(kLayoutName);
    }
  }

  ShaderStageTables tables(kName);
  const char* source = ClearVertexSource(level);
  // A null source must not reach strlen.
  const uint32_t length = source != nullptr ? static_cast<uint32_t>(strlen(source)) : 0;
  SmartPtr<VertexShader> stage = SmartPtr<VertexShader>::Adopt(rs->CreateVertexShader(
      source != nullptr ? source : "", length, source != nullptr ? kShaderCodeSource : kShaderCodeNone, kName));
  if (stage == nullptr) return nullptr;
  stage->SetVertexLayout(layout);
  // The tables carry no members here: the vertex stage has no uniforms.
  tables.AttachTo(stage.Get());
  stage->SetAttribute(kClearStageAttribute);
  stage->SetName(kName);
  // Registered, the manager keeps the creator's reference.
  return rm->RegisterVertexShader(kName, stage.Get()) ? stage.Detach() : rm->FindVertexShader(kName);
}

// One of the two pixel stages: `colors` members of 4 floats, 16 bytes apart.
PixelShader* ClearBuildPixelStage(RenderSystem* rs, const char* name, const char* source, const char* const* colors,
                                  uint32_t color_count) {
  RenderManager* rm = rs->GetRenderManager();
  // The name alone decides a hit: when a stage is already registered under it, `source` and
  // `colors` are ignored, so different sources need different names.
  if (PixelShader* found = rm->FindPixelShader(name)) return found;

  ShaderStageTables tables(name);
  // With two colours the block is 32 bytes, color1 at offset 0 and color2 at 16; with one it is 16
  // bytes. Resize has to come before the loop, which writes members by index.
  tables.para.size = 16 * color_count;
  tables.para.Resize(color_count);
  for (uint32_t i = 0; i < color_count; ++i) {
    ClearSetVec4Member(tables.para, i, colors[i], static_cast<int32_t>(16 * i));
  }
  const uint32_t length = source != nullptr ? static_cast<uint32_t>(strlen(source)) : 0;
  SmartPtr<PixelShader> stage = SmartPtr<PixelShader>::Adopt(rs->CreatePixelShader(
      source != nullptr ? source : "", length, source != nullptr ? kShaderCodeSource : kShaderCodeNone, name));
  if (stage == nullptr) return nullptr;
  tables.AttachTo(stage.Get());
  stage->SetAttribute(kClearStageAttribute);
  stage->SetName(name);
  // Registered, the manager keeps the creator's reference.
  return rm->RegisterPixelShader(name, stage.Get()) ? stage.Detach() : rm->FindPixelShader(name);
}

// Assembles a technique with a single pass and registers it under `id`. The stages are found or
// built first, because the program and the stage parameters both come from them.
void ClearBuildTechnique(RenderSystem* rs, int32_t level, uint32_t id, const char* technique_name,
                         const char* pixel_name, const char* pixel_source, const char* const* colors,
                         uint32_t color_count) {
  RenderManager* rm = rs->GetRenderManager();
  const SmartPtr<Technique> technique = MakeSmart<Technique>();
  technique->SetId(static_cast<int32_t>(id));
  const SmartPtr<TechniquePass> pass = MakeSmart<TechniquePass>(std::string("Pass") + technique_name);
  technique->AddPass(pass, true);

  VertexShader* vs = ClearBuildVertexStage(rs, level);
  PixelShader* ps = ClearBuildPixelStage(rs, pixel_name, pixel_source, colors, color_count);
  pass->SetProgram(rm->CreateProgram(vs, ps, technique_name));
  // Slot 0 takes the vertex stage's own parameters and slot 1 the pixel stage's; a stage that
  // could not be built leaves its slot unset.
  if (vs != nullptr) pass->SetStageParameter(0, vs->GetParameter(kShaderSetOwn));
  if (ps != nullptr) pass->SetStageParameter(1, ps->GetParameter(kShaderSetOwn));

  // Unlike the stages, the technique is not detached: the local SmartPtr gives up its reference on
  // return.
  rm->RegisterTechnique(id, technique.Get());
}

}  // namespace

const char* ClearVertexSource(int32_t language_level) {
  return ClearPick(language_level, kClearVertEs2, kClearVertEs3);
}

const char* ClearPixelSource(int32_t language_level) { return ClearPick(language_level, kClearFragEs2, kClearFragEs3); }

const char* Clear2PixelSource(int32_t language_level) {
  return ClearPick(language_level, kClear2FragEs2, kClear2FragEs3);
}

ClearTechniqueLibrary::ClearTechniqueLibrary() {
  // Starts uninitialised at level 2, so the ES 2.0 sources are the ones chosen as long as the
  // level is left unchanged.
  initialized_ = 0;
  language_level_ = 2;
  library_id_ = NextUniqueId();
}

ClearTechniqueLibrary::~ClearTechniqueLibrary() {}

void ClearTechniqueLibrary::Initialize() { TechniqueLibrary::Initialize(); }

void ClearTechniqueLibrary::CreateTechnique(uint64_t id) {
  Initialize();
  if (render_system_ == nullptr || render_system_->GetRenderManager() == nullptr) return;
  // The whole 64-bit id is compared with a 32-bit constant, so an id with any bit set above bit
  // 31, such as a pass field, matches neither technique.
  if (id == TECH_CLEAR_EFFECT) {
    // The name must be spelled as the uniform in both single-colour pixel sources.
    static const char* const kColors[] = {"g_color"};
    ClearBuildTechnique(render_system_, language_level_, TECH_CLEAR_EFFECT, "TECH_CLEAR_EFFECT", "VITREL_CLEAR_FRAG",
                        ClearPixelSource(language_level_), kColors, 1);
  } else if (id == TECH_CLEAR_EFFECT2) {
    // The order fixes the offsets, color1 at 0 and color2 at 16, and the count passed below must
    // equal the length of this array.
    static const char* const kColors[] = {"color1", "color2"};
    ClearBuildTechnique(render_system_, language_level_, TECH_CLEAR_EFFECT2, "TECH_CLEAR_EFFECT2", "VITREL_CLEAR2_FRAG",
                        Clear2PixelSource(language_level_), kColors, 2);
  }
}

void ClearTechniqueLibrary::CreateUniformBlock(uint64_t id) {
  (void)id;
  // Even with nothing to build, the call initialises the library, as CreateTechnique does.
  Initialize();
}

void ClearTechniqueLibrary::CreateComputeTechnique(uint64_t id) {
  (void)id;
  Initialize();
}

}  // namespace vitrel
