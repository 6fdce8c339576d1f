// OpenGL ES shader programs: a vertex and a pixel stage linked into a GL
// program. Linking resolves, once, the location of every vertex input of the
// vertex stage and of every member and texture slot of the stages' parameter
// tables (uniform blocks get binding points, texture slots texture units).
// Applying the program for a draw sets the sampler units once, uploads the
// plain uniforms that are dirty (all of them when forced) and binds uniform
// and storage buffers through the render system's binding cache. Render
// thread only.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include <vector>

#include "render/system/shader.h"

namespace vitrel {

struct OGLSharedProgram;
class OGLBufferBindings;
class OGLExtFunctions;
class OGLRenderSystem;

// Binds the uniform buffer bound to block member `m` of `table` at binding
// point `location`. False (and logged) when no valid buffer is bound or it
// holds another block than the member's binding names. The bind also binds
// the buffer to GL_UNIFORM_BUFFER itself, which `buffers` is told.
bool GlProgramBindUniformBlock(const ShaderParameter& table, const ShaderMember& m, int32_t location,
                               OGLExtFunctions& ext, OGLBufferBindings& buffers);
// Uploads the plain uniform member `m` of a table's data (`data_size` bytes)
// to `location` of the current program; a member outside the data is
// skipped. 3x3 matrices are repacked through `mat3_scratch`.
void GlProgramUploadUniform(GLint location, const ShaderMember& m, const uint8_t* data, uint32_t data_size,
                            std::vector<float>* mat3_scratch);
// Applies `table` to the current program: per member with a location
// (`locations`, member by member), binds its storage buffer (when
// `storage_usable`; an invalid one is logged when `log_invalid_storage`) or
// its uniform block, and uploads a plain uniform when dirty or `force`.
// Clears the table's dirty marks.
void GlProgramApplyTable(OGLRenderSystem* rs, ShaderParameter* table, const std::vector<int32_t>& locations, bool force,
                         bool storage_usable, bool log_invalid_storage, std::vector<float>* mat3_scratch);

class OGLShaderProgram : public ShaderProgram {
 public:
  // Locations of one stage's table of one set kind.
  struct StageBindings {
    // Per member: uniform location, uniform-block binding point or storage
    // binding index; -1 when the program does not use the member.
    std::vector<int32_t> member_locations;
    struct TextureSlot {
      int32_t location = -1;
      int32_t unit = -1;  // texture unit, -1 when the slot is unused
      bool kind1 = false;
    };
    std::vector<TextureSlot> texture_slots;
    // Slots of kinds 2 (images) and 3 (storage): location and description.
    struct ObjectSlot {
      int32_t location = -1;
      ShaderTextureSlot desc;
    };
    std::vector<ObjectSlot> image_slots;
    std::vector<ObjectSlot> storage_slots;
    bool present = false;  // the stage has a table of this kind
  };

  explicit OGLShaderProgram(OGLRenderSystem* render_system);
  ~OGLShaderProgram() override;

  // 15 when a stage is missing or not valid; 17 when linking fails (the GL
  // program is deleted and the info log reported).
  GPUOperateResult Create(VertexShader* vertex_shader, PixelShader* pixel_shader) override;
  bool IsValid() const override { return program_ != 0; }

  // Called by the render system when it makes the program current: sets the
  // sampler units on the first call, uploads dirty uniforms (every uniform
  // with `force`), binds buffers.
  void Apply(bool force);

  // Uploads the plain members of `table` that are dirty (or all with
  // `force`), clearing their dirty flags, and binds its buffer members.
  // `locations` holds one entry per member.
  void UpdateUniformParam(ShaderParameter* table, const std::vector<int32_t>& locations, bool force);

  GLuint GetProgramName() const { return program_; }
  // One location per vertex input of the vertex stage (-1: not used).
  const std::vector<int32_t>& GetAttributeLocations() const { return attribute_locations_; }
  // Bit n set when attribute location n is used (locations 0-31).
  uint32_t GetAttributeMask() const { return attribute_mask_; }
  // Resolved tables: set kind (0 own, 1 pipeline), stage (0 vertex, 1 pixel).
  const StageBindings& GetBindings(int32_t kind, int32_t stage) const { return bindings_[kind & 1][stage & 1]; }
  bool IsAppliedOnce() const { return applied_once_; }
  // True when the program came from a kept binary instead of a link.
  bool IsFromBinary() const { return from_binary_; }
  // True when the GL program is one that another member of the share group
  // linked (or this one linked and others use): see gl_shared_programs.h.
  bool IsShared() const { return shared_ != nullptr; }

 private:
  // Resolves one stage table, continuing the block binding and texture unit
  // counters.
  void ResolveTable(ShaderParameter* table, StageBindings* out, int32_t* next_block_binding,
                    int32_t* next_texture_unit);

  OGLRenderSystem* gl_render_system_;
  GLuint program_ = 0;
  std::vector<int32_t> attribute_locations_;
  uint32_t attribute_mask_ = 0;
  StageBindings bindings_[2][2];
  uint32_t accounted_[2] = {0, 0};  // block bytes of the vertex and pixel stage
  bool applied_once_ = false;
  bool from_binary_ = false;
  // This wrapper attached its stages to the GL program (it linked it).
  bool attached_ = false;
  // The share group's entry of the GL program, or null when the program is
  // this wrapper's alone.
  OGLSharedProgram* shared_ = nullptr;
  std::vector<float> mat3_scratch_;  // repacked 3x3 matrices (reused)
};

}  // namespace vitrel
