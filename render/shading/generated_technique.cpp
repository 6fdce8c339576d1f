/*
 * Turns constant stage and technique descriptions into live shader stages, programs, passes and
 * techniques, and registers them with a render manager. A request enters at the library's
 * CreateTechnique, which looks the id up in the table and hands the matching description to
 * BuildGeneratedTechnique. That finds or creates the stages, links them into a one-pass technique,
 * applies samplers and fixed states, and registers the result under the id. Stages and vertex
 * layouts are shared through the manager's name registries, so techniques that name the same stage
 * use one object. Compute passes follow a shorter path with no samplers or fixed states.
 */
#include "render/shading/generated_technique.h"

#include <string.h>

#include <string>
#include <vector>

#include "render/base/log.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/shader_stage_tables.h"

namespace vitrel {

namespace {

// Static storage, so a stage without a text still passes a valid pointer to the creation call; the
// length 0 and kShaderCodeNone beside it mark the absence.
const char kGeneratedEmptyText[] = "";

// Fills the stage's tables (named after its base name) from its description.
void GeneratedFillStageTables(const GeneratedStageDesc& stage, ShaderStageTables* tables) {
  // The stage's own tables and the pipeline's stay apart, because pass building later asks only
  // for the own set (kShaderSetOwn).
  FillTextureTable(stage.textures, &tables->tex);
  FillTextureTable(stage.pipeline_textures, &tables->pipeline_tex);
  FillParamBlock(stage.params, &tables->para);
  FillParamBlock(stage.pipeline_params, &tables->pipeline_para);
}

// Folds a null render system and a missing manager into one null result, so callers need a single
// test.
RenderManager* GeneratedManagerOf(RenderSystem* render_system) {
  return render_system != nullptr ? render_system->GetRenderManager() : nullptr;
}

// Finishes a freshly created stage: tables, tag, name, registration. Returns
// the registered stage of that name (a racing registration keeps the first).
template <class Stage>
Stage* GeneratedFinishStage(RenderManager* rm, SmartPtr<Stage> created, const GeneratedStageDesc& desc,
                            bool (RenderManager::*register_fn)(const char*, Stage*),
                            Stage* (RenderManager::*find_fn)(const char*) const) {
  // Tables, tag and name are all set before registration, since from then on other code can find
  // the stage by name. If registration is refused, `created` drops the new object on return and
  // the caller gets the one already registered.
  ShaderStageTables tables(desc.base_name);
  GeneratedFillStageTables(desc, &tables);
  tables.AttachTo(created.Get());
  created->SetAttribute(desc.tag);
  created->SetName(desc.name);
  // Registered, the manager keeps the creator's reference.
  return (rm->*register_fn)(desc.name, created.Get()) ? created.Detach() : (rm->*find_fn)(desc.name);
}

// The layout "<base>_LAYOUT" of a vertex stage, registered on first use.
VertexLayout* GeneratedVertexLayout(RenderSystem* rs, RenderManager* rm, const GeneratedStageDesc& desc) {
  // The key is the base name, not the stage name: stages with the same base name share the layout
  // built from the first one's attributes. `base_name` must not be null, as a string is built from
  // it.
  const std::string layout_name = std::string(desc.base_name) + "_LAYOUT";
  if (VertexLayout* found = rm->FindVertexLayoutByName(layout_name.c_str())) return found;
  // A null attribute array means zero elements whatever the count says. A layout is still created
  // then, with a null pointer and count 0, which suits a vertex stage that reads no attributes.
  std::vector<VertexInputElement> elements(desc.attributes != nullptr ? desc.attribute_count : 0);
  for (size_t i = 0; i < elements.size(); ++i) {
    const VertexAttributeDesc& a = desc.attributes[i];
    VertexInputElement& e = elements[i];
    e.name = a.name;
    e.semantic = static_cast<uint32_t>(a.usage);
    e.reserved = a.input_size;
    // The low four bits of `components` are the component count, and any bit of the next four
    // turns the last argument on: 0x03 gives 3 and false, 0x13 gives 3 and true.
    e.format = VertexInputElement::MakeFormat(a.components & 0xFu, a.component_type, (a.components & 0xF0u) != 0);
    // Every attribute reads its own vertex stream, numbered by its location;
    // a geometry may point several streams into one buffer.
    e.stream = a.location;
    e.offset = a.offset;
  }
  SmartPtr<VertexLayout> layout = SmartPtr<VertexLayout>::Adopt(
      rs->CreateVertexLayout(elements.empty() ? nullptr : elements.data(), static_cast<uint32_t>(elements.size())));
  if (layout == nullptr) return nullptr;
  layout->SetName(layout_name);
  // Registered, the manager keeps the creator's reference.
  return rm->RegisterVertexLayout(layout_name.c_str(), layout.Get()) ? layout.Detach()
                                                                     : rm->FindVertexLayoutByName(layout_name.c_str());
}

}  // namespace

// Only the two named language levels pick a text. Any other level, or a null text for the chosen
// one, falls through to the empty result.
GeneratedStageText SelectStageText(const GeneratedStageDesc& stage, int32_t language_level) {
  const char* text = nullptr;
  if (language_level == kRenderSystemGLES2) text = stage.text_level2;
  if (language_level == kRenderSystemGLES3) text = stage.text_level3;
  if (text == nullptr) return GeneratedStageText{kGeneratedEmptyText, 0, kShaderCodeNone};
  // The text must be null-terminated; the length passed on leaves the terminator out.
  return GeneratedStageText{text, static_cast<uint32_t>(strlen(text)), kShaderCodeSource};
}

void FillTextureTable(const GeneratedTextureTableDesc& desc, ShaderTextureTable* table) {
  // Cleared before the null test, so refilling a table from an empty description leaves no old
  // entries behind.
  table->entries.clear();
  if (desc.slots == nullptr) return;
  table->entries.resize(desc.count);
  for (uint32_t i = 0; i < desc.count; ++i) {
    ShaderTextureEntry& e = table->entries[i];
    e.texture_name.clear();
    e.sampler_name = desc.slots[i].sampler_name != nullptr ? desc.slots[i].sampler_name : "";
    // The entry's index is its place in the description; the binding is carried separately and
    // need not equal it.
    e.binding = desc.slots[i].binding;
    e.slot_kind = 0;
  }
}

void FillParamBlock(const GeneratedParamBlockDesc& desc, ShaderParamBlock* block) {
  block->members.clear();
  block->size = 0;
  // A block without members keeps size 0, even if the description states another size.
  if (desc.members == nullptr || desc.count == 0) return;
  block->size = desc.size;
  block->Resize(desc.count);
  for (uint32_t i = 0; i < desc.count; ++i) {
    const GeneratedParamMember& in = desc.members[i];
    ShaderParamBlockMember& out = block->members[i];
    out.type = static_cast<int32_t>(in.type);
    out.name = in.name != nullptr ? in.name : "";
    out.block_name = in.block_name != nullptr ? in.block_name : "";
    // A count that is not positive becomes 1, so a plain member may leave it at 0. The result is
    // 16 bits wide, so larger counts do not fit.
    out.array_count = in.count > 0 ? static_cast<uint16_t>(in.count) : 1;
    out.offset = in.offset;
    if (in.type == kGeneratedBlockReference) {
      // The render system compares the bound block's id with this one; ids
      // are 32-bit counter values.
      const uint64_t id = in.block_id != nullptr ? *in.block_id : 0;
      // The id is read through the pointer at fill time, which lets a constant description refer
      // to an id handed out at run time; that id must be assigned before the stage is built. A
      // null pointer gives 0.
      out.binding = static_cast<int32_t>(static_cast<uint32_t>(id));
      out.offset = 0;
      out.array_count = 1;
    } else {
      out.binding = in.binding;
    }
  }
}

VertexShader* GetOrCreateVertexStage(RenderSystem* render_system, int32_t language_level,
                                     const GeneratedStageDesc& stage) {
  RenderManager* rm = GeneratedManagerOf(render_system);
  if (rm == nullptr || stage.name == nullptr) return nullptr;
  // A registered stage is returned as it is: the description and language level given now are not
  // compared with those it was built from.
  if (VertexShader* found = rm->FindVertexShader(stage.name)) return found;

  // The layout stays registered even when the stage fails; a later stage of
  // the same base name reuses it.
  VertexLayout* layout = GeneratedVertexLayout(render_system, rm, stage);
  const GeneratedStageText text = SelectStageText(stage, language_level);
  SmartPtr<VertexShader> created =
      SmartPtr<VertexShader>::Adopt(render_system->CreateVertexShader(text.text, text.length, text.kind, stage.name));
  // Nothing was registered under the stage's name, so a later request tries the creation again.
  if (created == nullptr) return nullptr;
  // Must precede the finishing step, which makes the stage visible to others. The layout may be
  // null here if its creation failed; that does not stop the stage.
  created->SetVertexLayout(layout);
  return GeneratedFinishStage<VertexShader>(rm, std::move(created), stage, &RenderManager::RegisterVertexShader,
                                            &RenderManager::FindVertexShader);
}

PixelShader* GetOrCreatePixelStage(RenderSystem* render_system, int32_t language_level,
                                   const GeneratedStageDesc& stage) {
  RenderManager* rm = GeneratedManagerOf(render_system);
  if (rm == nullptr || stage.name == nullptr) return nullptr;
  // Same path as the vertex stage, without a layout.
  if (PixelShader* found = rm->FindPixelShader(stage.name)) return found;
  const GeneratedStageText text = SelectStageText(stage, language_level);
  SmartPtr<PixelShader> created =
      SmartPtr<PixelShader>::Adopt(render_system->CreatePixelShader(text.text, text.length, text.kind, stage.name));
  if (created == nullptr) return nullptr;
  return GeneratedFinishStage<PixelShader>(rm, std::move(created), stage, &RenderManager::RegisterPixelShader,
                                           &RenderManager::FindPixelShader);
}

ComputeShader* GetOrCreateComputeStage(RenderSystem* render_system, int32_t language_level,
                                       const GeneratedStageDesc& stage, const uint32_t work_group_size[3]) {
  RenderManager* rm = GeneratedManagerOf(render_system);
  if (rm == nullptr || stage.name == nullptr) return nullptr;
  if (ComputeShader* found = rm->FindComputeShader(stage.name)) return found;
  const GeneratedStageText text = SelectStageText(stage, language_level);
  SmartPtr<ComputeShader> created =
      SmartPtr<ComputeShader>::Adopt(render_system->CreateComputeShader(text.text, text.length, text.kind, stage.name));
  if (created == nullptr) return nullptr;
  // A null array or a zero first size leaves the stage's work group size untouched; zeros in the
  // other two become 1. So {8, 8, 0} sets 8, 8, 1, while {0, 4, 4} sets nothing. This applies to a
  // newly created stage only, not to one found by name.
  if (work_group_size != nullptr && work_group_size[0] != 0) {
    created->SetWorkGroupSize(work_group_size[0], work_group_size[1] != 0 ? work_group_size[1] : 1,
                              work_group_size[2] != 0 ? work_group_size[2] : 1);
  }
  return GeneratedFinishStage<ComputeShader>(rm, std::move(created), stage, &RenderManager::RegisterComputeShader,
                                             &RenderManager::FindComputeShader);
}

GeneratedPassParts CreateGeneratedPass(RenderSystem* render_system, RenderManager* rm, int32_t language_level,
                                       const char* name, const GeneratedStageDesc* vertex_stage,
                                       const GeneratedStageDesc* pixel_stage) {
  GeneratedPassParts parts;
  // `parts.technique` holds the reference that keeps the raw `parts.pass` valid, so the parts must
  // outlive every use of that pointer. `rm` must not be null, as it is used untested below.
  parts.technique = MakeSmart<Technique>();
  const SmartPtr<TechniquePass> pass = MakeSmart<TechniquePass>(std::string("Pass") + name);
  parts.technique->AddPass(pass, true);
  parts.pass = pass.Get();  // held by the technique

  parts.vertex_stage =
      vertex_stage != nullptr ? GetOrCreateVertexStage(render_system, language_level, *vertex_stage) : nullptr;
  parts.pixel_stage =
      pixel_stage != nullptr ? GetOrCreatePixelStage(render_system, language_level, *pixel_stage) : nullptr;
  // A stage that is absent or failed goes in as null, and the program is handed to the pass
  // untested. A technique can therefore exist without a program.
  parts.program = rm->CreateProgram(parts.vertex_stage, parts.pixel_stage, name);
  parts.pass->SetProgram(parts.program);
  if (parts.vertex_stage != nullptr) {
    // Parameter index 0 is the vertex stage and 1 the pixel stage; a missing stage leaves its
    // index unset.
    parts.pass->SetStageParameter(0, parts.vertex_stage->GetParameter(kShaderSetOwn));
  }
  if (parts.pixel_stage != nullptr) parts.pass->SetStageParameter(1, parts.pixel_stage->GetParameter(kShaderSetOwn));
  return parts;
}

void SetGeneratedSamplers(RenderManager* rm, TechniquePass* pass, const ShaderParameter* table, int32_t preset,
                          const SamplerDesc* desc, bool vertex) {
  const uint32_t slots = table != nullptr ? table->GetTextureSlotCount() : 0;
  // With no description, a negative preset means "leave the pass alone". This must be tested
  // before the cast below, which would turn -1 into 4294967295.
  if (slots == 0 || (desc == nullptr && preset < 0)) return;
  SamplerState* state =
      desc != nullptr ? rm->GetSamplerState(*desc) : rm->GetSamplerStateByIndex(static_cast<uint32_t>(preset));
  // Each slot gets the same state: with preset 2, no description and 3 slots, the pass receives
  // state 2 three times. A description wins over the preset.
  std::vector<SamplerState*> states(slots, state);
  if (vertex) {
    pass->SetVertexSamplerStates(states.data(), slots);
  } else {
    pass->SetSamplerStates(states.data(), slots);
  }
}

bool RegisterGeneratedTechnique(RenderManager* rm, uint64_t id, Technique* technique) {
  return rm->RegisterTechnique(id, technique);
}

bool BuildGeneratedTechnique(RenderSystem* render_system, int32_t language_level, uint64_t id,
                             const GeneratedTechniqueDesc& desc) {
  RenderManager* rm = GeneratedManagerOf(render_system);
  if (rm == nullptr || desc.name == nullptr) return false;

  // A failed stage or program does not end the build; false comes back only for a missing manager,
  // a null name or a refused registration.
  const GeneratedPassParts parts =
      CreateGeneratedPass(render_system, rm, language_level, desc.name, desc.vertex_stage, desc.pixel_stage);
  TechniquePass* pass = parts.pass;

  // One sampler per set-0 texture slot of the pixel stage, in binding order.
  const ShaderParameter* pixel_own =
      parts.pixel_stage != nullptr ? parts.pixel_stage->GetParameter(kShaderSetOwn) : nullptr;
  SetGeneratedSamplers(rm, pass, pixel_own, desc.sampler_preset, desc.sampler, false);

  // As with samplers, a negative preset sets nothing on the pass.
  if (desc.rasterizer_preset >= 0) {
    pass->SetRasterizerState(rm->GetRasterizerStateByIndex(static_cast<uint32_t>(desc.rasterizer_preset)));
  }
  if (desc.depth_stencil != nullptr) pass->SetDepthStencilState(rm->GetDepthStencilState(*desc.depth_stencil));
  // An explicit blend description takes precedence, and the preset is looked at only without one.
  if (desc.blend != nullptr) {
    pass->SetBlendState(rm->GetSimpleBlendState(*desc.blend));
  } else if (desc.blend_preset >= 0) {
    pass->SetBlendState(rm->GetBlendStateByIndex(static_cast<uint32_t>(desc.blend_preset)));
  }

  // Unlike a new stage, the technique is not detached: the reference in `parts` goes away on
  // return.
  return RegisterGeneratedTechnique(rm, id, parts.technique.Get());
}

bool BuildGeneratedComputePass(RenderSystem* render_system, int32_t language_level, uint64_t id,
                               const GeneratedComputeDesc& desc) {
  RenderManager* rm = GeneratedManagerOf(render_system);
  if (rm == nullptr || desc.name == nullptr || desc.stage == nullptr) return false;
  // The stage may come back null and is passed on untested, as on the graphics path.
  ComputeShader* stage = GetOrCreateComputeStage(render_system, language_level, *desc.stage, desc.work_group_size);
  ComputeProgram* program = rm->CreateComputeProgram(stage);
  const SmartPtr<ComputePass> pass = MakeSmart<ComputePass>(std::string("Pass") + desc.name, program);
  return rm->RegisterComputeTechnique(id, pass.Get());
}

// A factory for having no library: InstallTechniqueLibrary answers its null with false.
TechniqueLibrary* CreateNoTechniqueLibrary() { return nullptr; }

// Takes over the caller's reference in every case. It is adopted before the manager is tested, so
// a null manager or a refused library still releases it.
bool InstallTechniqueLibrary(RenderManager* render_manager, TechniqueLibrary* library) {
  // The factory's reference, dropped on return.
  const SmartPtr<TechniqueLibrary> held = SmartPtr<TechniqueLibrary>::Adopt(library);
  if (held == nullptr) return false;
  return render_manager != nullptr && render_manager->AddTechniqueLibrary(held.Get());
}

// --- GeneratedTechniqueLibrary --------------------------------------------------------

GeneratedTechniqueLibrary::GeneratedTechniqueLibrary() {
  initialized_ = 0;
  language_level_ = kRenderSystemGLES2;
  // Taken per instance, so two libraries of the same class have different ids.
  library_id_ = NextUniqueId();
}

GeneratedTechniqueLibrary::~GeneratedTechniqueLibrary() {}

void GeneratedTechniqueLibrary::Initialize() { TechniqueLibrary::Initialize(); }

void GeneratedTechniqueLibrary::CreateTechnique(uint64_t id) {
  // Runs on each request, before the render system and language level members are read below.
  Initialize();
  uint32_t count = 0;
  const GeneratedTechniqueEntry* table = GetTechniqueTable(&count);
  if (table == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Ids are compared through pointers, as they are run-time values; entries with a null pointer
    // are skipped.
    if (table[i].id == nullptr || *table[i].id != id) continue;
    // The first matching entry ends the search, even when it has no description and builds
    // nothing. The build result is dropped, so a caller learns of success only by looking the
    // technique up.
    if (table[i].desc != nullptr) BuildGeneratedTechnique(render_system_, language_level_, id, *table[i].desc);
    return;
  }
}

// The base class builds no blocks; a library that has some overrides this, as
// BuiltinTechniqueLibrary does.
void GeneratedTechniqueLibrary::CreateUniformBlock(uint64_t id) {
  (void)id;
  Initialize();
}

void GeneratedTechniqueLibrary::CreateComputeTechnique(uint64_t id) {
  (void)id;
  Initialize();
}

}  // namespace vitrel
