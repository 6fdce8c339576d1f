// OpenGL ES compute programs: one compute stage linked into a GL program.
// Linking resolves, once, where each member and slot of the stage's own
// parameter table lives in the program (uniform locations, uniform-block and
// storage binding points, texture units, image-slot locations and units).
// Applying the program before a dispatch sets the sampler units once,
// uploads the plain uniforms that are dirty (all of them when forced), binds
// uniform and storage buffers, and binds the buffer textures and image
// textures of the image slots to their image units. Compute programs exist only on OpenGL ES 3.1 and later.
// Render thread only.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "render/system/shader.h"

namespace vitrel {

class OGLRenderSystem;
class Texture;
class SamplerState;

class OGLComputeProgram : public ComputeProgram {
 public:
  // Where the stage's table lives in the linked program.
  struct BindingTables {
    // Per member: uniform location, uniform-block binding point or storage
    // binding point; -1 when the program does not use the member.
    std::vector<int32_t> uniform_locations;
    // Per texture slot: uniform location (-1 when absent).
    std::vector<int32_t> texture_locations;
    struct TextureUnit {
      int32_t unit = -1;   // -1 when the slot's location is -1
      bool image = false;  // slot kind 1
    };
    std::vector<TextureUnit> texture_units;
    struct ImageUnit {
      uint16_t unit = 0;
      uint32_t access = 0;  // GL access
      uint32_t format = 0;  // GL image format
    };
    // Buffer-image slots (kind 2) and texture-image slots (kind 3).
    std::vector<int32_t> buffer_image_locations;
    std::vector<ImageUnit> buffer_image_units;
    std::vector<int32_t> texture_image_locations;
    std::vector<ImageUnit> texture_image_units;
  };

  explicit OGLComputeProgram(OGLRenderSystem* render_system);
  ~OGLComputeProgram() override;

  // 15 when the stage is null or not valid; 17 when linking fails (the GL
  // program is deleted and the info log reported).
  GPUOperateResult Create(ComputeShader* shader) override;
  bool IsValid() const override { return program_ != 0; }

  // Before a dispatch, after the program was made current: sets the sampler
  // units on the first call, uploads dirty uniforms (every uniform with
  // `force`) and binds buffers.
  void Apply(bool force);
  // Binds `textures` (at least one per texture slot) to the program's
  // texture units, each with its sampler or the default sampler. False when
  // too few textures are given or one that a used slot needs is missing or
  // unusable.
  bool ApplyTexture(Texture** textures, uint32_t count, SamplerState** samplers);
  // Uploads the plain members of `table` whose own dirty flag is set (all
  // with `force`), clearing those flags, and binds its buffer members.
  // `locations` holds one entry per member.
  void UpdateUniformParam(ShaderParameter* table, const std::vector<int32_t>& locations, bool force);

  GLuint GetProgramName() const { return program_; }
  // Null until a link with a stage that has a parameter table.
  const BindingTables* GetBindingTables() const { return tables_.get(); }
  bool IsAppliedOnce() const { return applied_once_; }

 private:
  void BuildBindingTables(const ShaderParameter& table);
  // Binds the valid objects of the table's buffer-image and texture-image
  // slots to their image units.
  void BindImages(const ShaderParameter& table);

  OGLRenderSystem* gl_render_system_;
  std::unique_ptr<BindingTables> tables_;
  GLuint program_ = 0;
  bool applied_once_ = false;
  uint32_t accounted_ = 0;           // value block bytes counted as GPU memory
  std::vector<float> mat3_scratch_;  // repacked 3x3 matrices (reused)
};

}  // namespace vitrel
