// Construction of the renderer and skeleton PBR techniques.
//
// Every technique of the two libraries is one pass over a vertex and a pixel
// stage, built by one scheme from its data: a RendererTechniqueDesc (the
// technique's "build function" is that record handed to
// BuildRendererTechnique) whose stages are GeneratedStageDesc records (the
// stage functions of render/shading/generated_technique.h: looked up by name
// first, so a stage shared by several techniques - RENDERER_POLYGON_VERT -
// is compiled once per render manager).
//
// Building technique T with id `id`:
//   1. the Technique and its pass "Pass" + T's name (AddPass, replace set);
//   2. the vertex stage, then the pixel stage;
//   3. the program of that stage pair under T's name (the render manager
//      keys programs by name and stage pair, so two libraries with a
//      technique of the same name never share one);
//   4. pass links: [0] the vertex stage's own (set 0) table, [1] the pixel
//      stage's; a stage without own parameters and textures has none;
//   5. the pipeline feature mask into the program (when both exist);
//   6. one sampler state per own texture of the pixel stage: the preset (or
//      the slot's own preset), or the technique's own descriptor (an equal
//      preset is returned as that preset's state); no own textures, no list;
//   7. the blend, depth-stencil and rasterizer states T names;
//   8. RegisterTechnique(id) and the builder's reference dropped (a racing
//      build of the same id loses and is destroyed).
// Nothing is reported: a stage that cannot be made is none, the pass then
// has no program, and the technique is registered all the same.
//
// Stage records (GeneratedStageDesc): name "RENDERER_<X>", base name "<X>"
// (tables "<X>_TEX", "<X>_PIPELINE_TEX", "<X>_PARA", "<X>_PIPELINE_PARA",
// layout "<X>_LAYOUT"), the stage value (size of one vertex-output record:
// 16 clip position + 4 point size + 4 per varying component), attributes
// (RendererAttribute below), own and pipeline texture tables and parameter
// blocks with std140 offsets (Std140 helpers below), the GLSL ES 1.00 text
// (level 2; null where the stage has none) and the GLSL ES 3.00 text
// (level 3, beginning "#version 300 es\n"). A stage that reads a shared
// uniform block lists it in its pipeline block as a member of type
// kGeneratedBlockReference with the block name, the instance name of the
// text and the block id variable (render/shading/technique_ids.h). A text that
// indexes a uniform array with vertex, tile or model data (palette entries,
// status tables, bone indices) clamps the index to the array first, e.g.
// colors[int(clamp(floor(colorIndex + 0.5), 0.0, 63.0))].
//
// Adding a technique: define its stage records and its RendererTechniqueDesc
// in the Part's own source (tech_*.cpp, GLSL texts beside them), declare the
// desc in its header, and add {&renderer_tech::<ID>, &<desc>} to the route
// table of techniques/renderer_technique_library.cpp. An id without a route
// builds nothing.
#pragma once

#include <stdint.h>

#include <mutex>

#include "render/shading/generated_technique.h"
#include "render/system/render_states.h"
#include "render/system/technique.h"

namespace vitrel {

class RenderSystem;

// One technique's data.
struct RendererTechniqueDesc {
  const char* name;  // technique and program name; the pass is "Pass" + name
  const GeneratedStageDesc* vertex_stage;
  const GeneratedStageDesc* pixel_stage;
  // Stored in the program for the light-pass objects; 0: none.
  uint32_t pipeline_feature_mask;
  // Samplers of the pixel stage's own textures: `sampler` when given, else
  // preset `sampler_preset` (-1: none).
  int32_t sampler_preset;
  const SamplerDesc* sampler;
  // Samplers of the vertex stage's own textures (-1: none).
  int32_t vertex_sampler_preset;
  int32_t blend_preset;                   // -1: none
  int32_t depth_stencil_preset;           // -1: none (used when depth_stencil is null)
  const DepthStencilDesc* depth_stencil;  // own descriptor
  int32_t rasterizer_preset;              // -1: none (used when rasterizer is null)
  const RasterizerDesc* rasterizer;       // own descriptor
  // Pixel-stage samplers slot by slot, for techniques whose textures take
  // different presets: one preset per own texture of the pixel stage in
  // binding order. Null: `sampler` or `sampler_preset` for every slot.
  const int32_t* sampler_presets = nullptr;
};

// A route of a library: a technique id and the data that builds it.
struct RendererTechniqueRoute {
  const uint64_t* id;
  const RendererTechniqueDesc* desc;
};

// Builds the technique of `desc` at `language_level` (2: the ES 1.00 texts,
// 3: the ES 3.00 texts, other: empty texts, so no stage and no program) and
// registers it under `id`. False when nothing was registered: no render
// system or manager, or the id was registered already (the first technique
// stays).
bool BuildRendererTechnique(RenderSystem* render_system, int32_t language_level, uint64_t id,
                            const RendererTechniqueDesc& desc);

// The set-up the libraries whose techniques BuildRendererTechnique makes
// share (the renderer, skeleton PBR and lane-road libraries): a fresh
// library id, uninitialised at language level 2 until its first request,
// which initialises it once (several threads may make their first request
// at the same time; the first call completes before any of them goes on);
// no compute techniques.
class BuilderTechniqueLibrary : public TechniqueLibrary {
 public:
  BuilderTechniqueLibrary();
  ~BuilderTechniqueLibrary() override;

  // Once: marks the library initialised and copies the render system's
  // language level.
  void Initialize() override;
  // Initialize only.
  void CreateComputeTechnique(uint64_t id) override;

 protected:
  // Builds and registers technique `id` of `desc` at the library's language
  // level.
  void BuildTechnique(uint64_t id, const RendererTechniqueDesc& desc);

 private:
  std::once_flag initialize_once_;
};

// --- stage data helpers ------------------------------------------------------------

// An attribute record from the packed value the technique data quotes:
// format in the low 32 bits (components in bits 0-3, normalised flag in
// bits 4-7, component type in bits 8-15, class in bits 16-23), location in
// the high 32 bits. Usage: -1 none, 0 position, 1 normal, 2 tangent,
// 3 texture coordinate or generic vector, 4 colour.
constexpr VertexAttributeDesc RendererAttribute(const char* name, int32_t usage, uint64_t format_and_location) {
  return VertexAttributeDesc{name,
                             usage,
                             static_cast<uint8_t>(format_and_location & 0xFF),
                             static_cast<uint8_t>((format_and_location >> 8) & 0xFF),
                             static_cast<uint8_t>((format_and_location >> 16) & 0xFF),
                             static_cast<uint16_t>(format_and_location >> 32),
                             0};
}

// Attribute formats of the stages (four, three, two and one floats; four
// normalised unsigned bytes).
inline constexpr uint64_t kRendererFormatVec4 = 0x100204;
inline constexpr uint64_t kRendererFormatVec3 = 0x200203;
inline constexpr uint64_t kRendererFormatVec2 = 0x300202;
inline constexpr uint64_t kRendererFormatFloat = 0x400201;
inline constexpr uint64_t kRendererFormatUByte4Norm = 0x100814;
constexpr uint64_t RendererFormatAt(uint64_t format, uint32_t location) {
  return format | (static_cast<uint64_t>(location) << 32);
}

// The attributes that most stages declare, at the location a stage gives
// them: the position (three floats, usage 0), normal (three floats, usage
// 1) and texture coordinate (two floats, usage 3) of the renderer stages,
// and the lit stages' vertex position (three floats, no usage).
constexpr VertexAttributeDesc PositionAttribute(uint32_t location) {
  return RendererAttribute("position", 0, RendererFormatAt(kRendererFormatVec3, location));
}
constexpr VertexAttributeDesc NormalAttribute(uint32_t location) {
  return RendererAttribute("normal", 1, RendererFormatAt(kRendererFormatVec3, location));
}
constexpr VertexAttributeDesc TexcoordAttribute(uint32_t location) {
  return RendererAttribute("texcoord", 3, RendererFormatAt(kRendererFormatVec2, location));
}
constexpr VertexAttributeDesc VertexAttribAttribute(uint32_t location) {
  return RendererAttribute("vertex_attrib", -1, RendererFormatAt(kRendererFormatVec3, location));
}

// std140 placement of a member of a parameter block: its base alignment
// and the bytes it takes. Scalars and vec2 outside arrays take 4 and 8 bytes
// aligned to their size; vec3, vec4, mat3, mat4 align to 16 (vec3 takes 12,
// mat3 48, mat4 64); every element of an array of scalars or vectors takes
// 16 bytes; block references take nothing. 0 for an unknown type.
constexpr uint32_t Std140Alignment(uint32_t type, int32_t count) {
  if (type == kGeneratedBlockReference) return 1;
  if (count > 1) return 16;
  switch (type) {
    case kShaderParamFloat:
    case kShaderParamInt:
      return 4;
    case kShaderParamVec2:
      return 8;
    case kShaderParamVec3:
    case kShaderParamVec4:
    case kShaderParamInt4:
    case kShaderParamMat3:
    case kShaderParamMat4:
      return 16;
    default:
      return 0;
  }
}
constexpr uint32_t Std140Size(uint32_t type, int32_t count) {
  if (type == kGeneratedBlockReference) return 0;
  const uint32_t n = count > 1 ? static_cast<uint32_t>(count) : 1u;
  switch (type) {
    case kShaderParamFloat:
    case kShaderParamInt:
      return count > 1 ? 16 * n : 4;
    case kShaderParamVec2:
      return count > 1 ? 16 * n : 8;
    case kShaderParamVec3:
      return count > 1 ? 16 * n : 12;
    case kShaderParamVec4:
    case kShaderParamInt4:
      return 16 * n;
    case kShaderParamMat3:
      return 48 * n;
    case kShaderParamMat4:
      return 64 * n;
    default:
      return 0;
  }
}

// Checks a parameter block against the std140 rules: each member's offset
// is the running end rounded up to its alignment (block references at 0),
// and `size` is the end of the last member. False on the first mismatch,
// with the index of the member (or the member count for the size) in
// `*bad_member` when given.
bool CheckStd140Block(const GeneratedParamBlockDesc& block, uint32_t* bad_member = nullptr);

}  // namespace vitrel
