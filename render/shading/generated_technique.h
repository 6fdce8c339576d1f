// The generated technique pattern: every technique library of the engine
// describes its techniques as data and builds them with the steps below.
//
// A technique is one named pass over a vertex and a pixel stage. A library
// keeps, per technique, a GeneratedTechniqueDesc (name, the two stage
// descriptors, sampler and render-state choices) and builds it the first time
// the render manager asks for its id (RenderManager::FindTechnique ->
// TechniqueLibrary::CreateTechnique -> BuildGeneratedTechnique):
//
//   1. make the Technique and its pass "Pass" + name, AddPass(pass, true);
//   2. get the vertex stage, then the pixel stage: the stage registered under
//      the stage name if any (the first definition of a name wins for the
//      whole render manager), else build it from its descriptor: vertex
//      layout "<base>_LAYOUT", texture tables "<base>_TEX" (set 0) and
//      "<base>_PIPELINE_TEX" (set 1), parameter blocks "<base>_PARA" (set 0)
//      and "<base>_PIPELINE_PARA" (set 1), the text of the render system's
//      language level (2: GLSL ES 1.00, 3: GLSL ES 3.00, other: empty text);
//   3. the program of the stage pair under the technique name (the render
//      manager keys programs by name and stage pair, so two libraries with a
//      technique of the same name never share a program);
//   4. link the stages' own (set 0) parameter tables: entry 0 vertex, 1 pixel;
//   5. one sampler state per set-0 texture slot of the pixel stage;
//   6. rasterizer, depth-stencil and blend states where the technique has them;
//   7. RegisterTechnique(id) and drop the builder's reference.
// A stage that fails to build leaves the pass without program; the technique
// is registered all the same and never rebuilt.
//
// Descriptors are plain aggregates of pointers and numbers, so tables of
// them are constant-initialised and may be defined in any unit. Ids are
// assigned by static initialisers; descriptors refer to block ids through a
// pointer so that they read the id's value when a stage is built.
//
// Everything that builds runs on the render thread.
#pragma once

#include <stdint.h>

#include "render/system/render_states.h"
#include "render/system/technique.h"

namespace vitrel {

class RenderManager;
class RenderSystem;
class VertexShader;
class PixelShader;
class ComputeShader;

// --- technique ids --------------------------------------------------------------
//
// Bits 0-31: a process-unique number (AllocTechniqueId); bits 32-39: the pass
// selector of a pass-variant id; bits 40-43: the lighting kind of a group id.

inline constexpr uint64_t PASSPREZ = 1;
inline constexpr uint64_t PASSSHADOW = 2;
inline constexpr uint64_t PASSLIGHTVS = 4;
inline constexpr uint64_t PASSLIGHTPS = 8;

struct TechniqueKey {
  // True when the key and the mask share a bit.
  static constexpr bool TestBits(uint64_t key, uint64_t mask) { return (key & mask) != 0; }
  static constexpr uint64_t kPassSelectorMask = 0x000000FF00000000ull;
  static constexpr uint64_t kLightingKindMask = 0x00000F0000000000ull;
  static constexpr int kPassSelectorShift = 32;
  static constexpr int kLightingKindShift = 40;

  // `mark` is given already shifted into bits 40-43.
  static constexpr uint64_t SetLightingKind(uint64_t id, uint64_t mark) {
    return (id & ~kLightingKindMask) | (mark & kLightingKindMask);
  }
  // `kind` is given already shifted into bits 32-39.
  static constexpr uint64_t SetPassSelector(uint64_t id, uint64_t kind) {
    return (id & ~kPassSelectorMask) | (kind & kPassSelectorMask);
  }
  static constexpr uint64_t PassSelector(uint64_t id) { return (id & kPassSelectorMask) >> kPassSelectorShift; }
  static constexpr uint64_t LightingKind(uint64_t id) { return (id & kLightingKindMask) >> kLightingKindShift; }
};

// --- descriptors -------------------------------------------------------------------

// Type code of a member that refers to a pipeline uniform block (its
// offset is 0, its count 1; the render system binds the block's buffer).
inline constexpr uint32_t kGeneratedBlockReference = 12289;
// Type code of a default-constructed member.
inline constexpr uint32_t kGeneratedDefaultMember = 257;

// GLSL input size codes of a vertex attribute record.
inline constexpr uint8_t kAttribInputVec4 = 0x10;
inline constexpr uint8_t kAttribInputVec3 = 0x20;
inline constexpr uint8_t kAttribInputVec2 = 0x30;
inline constexpr uint8_t kAttribInputFloat = 0x40;

// One vertex input of a vertex stage, in location order.
struct VertexAttributeDesc {
  const char* name;        // GLSL attribute name
  int32_t usage;           // -1 none; 0 position, 1 normal, 3 texture coordinate, 2 and 4 other uses
  uint8_t components;      // low nibble: count 1-4; high nibble non-zero: normalised integers
  uint8_t component_type;  // VertexComponentType (2 float, 8 unsigned byte, ...)
  uint8_t input_size;      // kAttribInput*
  uint16_t location;       // the attribute's location in the texts
  uint32_t offset;         // byte offset within its vertex stream (0 in generated records)
};

// One texture slot of a stage's texture table; bindings run 0, 1, 2 ... in
// table order. Generated slots have kind 0 and an empty texture string.
struct GeneratedTextureSlot {
  const char* sampler_name;  // GLSL sampler uniform
  int16_t binding;
};

// One member of a stage parameter block.
struct GeneratedParamMember {
  uint32_t type;             // ShaderParamType code, or kGeneratedBlockReference
  const char* block_name;    // block references: the pipeline block's name; else ""
  const char* name;          // GLSL uniform name; block references: the instance name
  int16_t count;             // 1, or the array length
  int32_t offset;            // std140 byte offset (storage buffers: the byte size they expect)
  const uint64_t* block_id;  // block references: the block's id variable; else null
  int32_t binding;           // storage buffers (type 16385): the binding point; else 0
};

struct GeneratedTextureTableDesc {
  const GeneratedTextureSlot* slots;
  uint32_t count;
};

// A parameter block: byte size (end of the last member; 0 without members)
// and its members.
struct GeneratedParamBlockDesc {
  uint32_t size;
  const GeneratedParamMember* members;
  uint32_t count;
};

// A plain uniform of a parameter block: no block reference, no binding.
constexpr GeneratedParamMember GeneratedUniform(uint32_t type, const char* name, int16_t count, int32_t offset) {
  return GeneratedParamMember{type, "", name, count, offset, nullptr, 0};
}

// The empty texture table and parameter block of stages that have none.
inline constexpr GeneratedTextureTableDesc kGeneratedNoTextures = {nullptr, 0};
inline constexpr GeneratedParamBlockDesc kGeneratedNoParams = {0, nullptr, 0};

// Everything a library knows of one stage.
struct GeneratedStageDesc {
  const char* name;                       // full stage name, library prefix + base name ("VITREL_COLOR_VERT")
  const char* base_name;                  // base name the descriptor names derive from ("COLOR_VERT")
  int32_t tag;                            // the stage's 32-bit tag
  const VertexAttributeDesc* attributes;  // vertex stages; null/0 for none
  uint32_t attribute_count;
  GeneratedTextureTableDesc textures;           // set 0 ("_TEX")
  GeneratedTextureTableDesc pipeline_textures;  // set 1 ("_PIPELINE_TEX")
  GeneratedParamBlockDesc params;               // set 0 ("_PARA")
  GeneratedParamBlockDesc pipeline_params;      // set 1 ("_PIPELINE_PARA")
  const char* text_level2;                      // GLSL ES 1.00 text, or null when the stage has none
  const char* text_level3;                      // GLSL ES 3.00 text, or null
};

// Everything a library knows of one technique (one pass).
struct GeneratedTechniqueDesc {
  const char* name;  // technique name; the pass is "Pass" + name
  const GeneratedStageDesc* vertex_stage;
  const GeneratedStageDesc* pixel_stage;
  // Samplers of the pixel stage's set-0 slots: `sampler` when given, else
  // the preset `sampler_preset` (-1: no samplers).
  const SamplerDesc* sampler;
  int32_t sampler_preset;
  int32_t rasterizer_preset;              // -1: none
  const DepthStencilDesc* depth_stencil;  // null: none
  const SimpleBlendDesc* blend;           // null: see blend_preset
  int32_t blend_preset;                   // -1: none (used when blend is null)
};

// A compute pass: its name (the pass is "Pass" + name) and its compute stage
// (no attributes; both texts are created as source text, kind 3).
struct GeneratedComputeDesc {
  const char* name;
  const GeneratedStageDesc* stage;
  uint32_t work_group_size[3];  // local size stored with the stage
};

// A library's table row: the id variable and the technique it names.
struct GeneratedTechniqueEntry {
  const uint64_t* id;
  const GeneratedTechniqueDesc* desc;
};

// --- build steps ---------------------------------------------------------------------

// The text of `stage` for a language level: the level 2 or level 3 text, or
// an empty text (length 0, kind kShaderCodeNone) for any other level or a
// missing text. Texts get kind kShaderCodeSource.
struct GeneratedStageText {
  const char* text;
  uint32_t length;
  int32_t kind;
};
GeneratedStageText SelectStageText(const GeneratedStageDesc& stage, int32_t language_level);

// Fills the descriptor objects of a stage (names "<base>_TEX", ...).
void FillTextureTable(const GeneratedTextureTableDesc& desc, ShaderTextureTable* table);
void FillParamBlock(const GeneratedParamBlockDesc& desc, ShaderParamBlock* block);

// The stage registered under `stage.name`, else a new one built from the
// descriptor and registered. Null for a null render system (or one without
// render manager) and when the render system fails to create the stage.
VertexShader* GetOrCreateVertexStage(RenderSystem* render_system, int32_t language_level,
                                     const GeneratedStageDesc& stage);
PixelShader* GetOrCreatePixelStage(RenderSystem* render_system, int32_t language_level,
                                   const GeneratedStageDesc& stage);

// The compute stage registered under `stage.name`, else a new one (as above).
ComputeShader* GetOrCreateComputeStage(RenderSystem* render_system, int32_t language_level,
                                       const GeneratedStageDesc& stage, const uint32_t work_group_size[3]);

// The one-pass technique both libraries build: a Technique with pass "Pass"
// + `name` (steps 1-4 above), its stages (either may be null), the program
// of that stage pair and the stages' own tables linked to the pass. The
// parts own `technique` (the pass is held by it; stages and program by the
// render manager) and hand it to RegisterGeneratedTechnique.
struct GeneratedPassParts {
  SmartPtr<Technique> technique;
  TechniquePass* pass;
  VertexShader* vertex_stage;
  PixelShader* pixel_stage;
  ShaderProgram* program;
};
GeneratedPassParts CreateGeneratedPass(RenderSystem* render_system, RenderManager* rm, int32_t language_level,
                                       const char* name, const GeneratedStageDesc* vertex_stage,
                                       const GeneratedStageDesc* pixel_stage);

// Sets one sampler state per own texture slot of `table` on `pass` (vertex
// samplers when `vertex` is set): `desc` when given, else preset `preset`;
// nothing when the table has no slots or neither is given.
void SetGeneratedSamplers(RenderManager* rm, TechniquePass* pass, const ShaderParameter* table, int32_t preset,
                          const SamplerDesc* desc, bool vertex);

// Registers `technique` under `id` (the render manager takes a reference of
// its own; step 8). False when the id already had a technique.
bool RegisterGeneratedTechnique(RenderManager* rm, uint64_t id, Technique* technique);

// Builds the compute pass of `desc` (stage, program "Prog_" + stage name,
// ComputePass "Pass" + name) and registers it under `id`. False when nothing
// was registered.
bool BuildGeneratedComputePass(RenderSystem* render_system, int32_t language_level, uint64_t id,
                               const GeneratedComputeDesc& desc);

// Builds the technique of `desc` and registers it under `id` (steps 1-7
// above). False when nothing was registered (null render system, an id
// already registered keeps the first technique and also gives false).
bool BuildGeneratedTechnique(RenderSystem* render_system, int32_t language_level, uint64_t id,
                             const GeneratedTechniqueDesc& desc);

// Library installation: the factory of a family that is not built here
// (always null), and the step every installer repeats per factory result:
// add the library to the render manager (which takes its own reference and
// becomes the owner's) and drop the factory's reference. False for null or a
// library already added (the library is released either way).
TechniqueLibrary* CreateNoTechniqueLibrary();
bool InstallTechniqueLibrary(RenderManager* render_manager, TechniqueLibrary* library);

// Base of the generated libraries: a fresh library id, Initialize once, and
// CreateTechnique as a linear match of the id against a table of entries
// (first equal id wins; entries without descriptor build nothing).
class GeneratedTechniqueLibrary : public TechniqueLibrary {
 public:
  GeneratedTechniqueLibrary();
  ~GeneratedTechniqueLibrary() override;

  void Initialize() override;
  void CreateTechnique(uint64_t id) override;
  // Initialize only; libraries with pipeline blocks or compute passes
  // override them.
  void CreateUniformBlock(uint64_t id) override;
  void CreateComputeTechnique(uint64_t id) override;

 protected:
  // The library's table, in its order.
  virtual const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const = 0;
};

}  // namespace vitrel
