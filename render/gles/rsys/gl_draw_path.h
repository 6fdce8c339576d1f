// The draw path of the OpenGL ES render system: it draws render commands
// (the passes of their technique, or one program), binds programs with their
// vertex attributes, index data and textures, and keeps the caches of the
// bound program, the enabled attribute arrays, the attribute pointers and
// constant attribute values. Render thread only. Its body is the render
// system's own (gles_rsys_draw_path.cpp): it takes the render system and
// the GL object kinds, which take the render system's header.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/base/render_error_codes.h"

namespace vitrel {

class OGLBufferBindings;
class OGLComputeProgram;
class OGLDeviceInfo;
class OGLExtFunctions;
class OGLRenderSystem;
class OGLShaderProgram;
class OGLStateCache;
class RenderCommand;
class RenderGeometry;
class ShaderParameterSet;
class ShaderProgram;
class TechniquePass;
class Texture;
class VertexLayout;
struct DrawPart;
struct RenderSystemParameter;

// Texture unit of a pipeline or material texture; a negative unit is skipped.
struct OGLTextureActiveDesc {
  int32_t unit = -1;
  // The texture must be of the kind the texture object reports as 2.
  bool require_kind2 = false;
};

class OGLDrawPath {
 public:
  // The render system checks the thread, records errors and retains the
  // programs it binds; the other parts are its siblings.
  OGLDrawPath(OGLRenderSystem& owner, OGLStateCache& state, OGLBufferBindings& buffers, OGLExtFunctions& ext,
              const OGLDeviceInfo& device);
  OGLDrawPath(const OGLDrawPath&) = delete;
  OGLDrawPath& operator=(const OGLDrawPath&) = delete;

  // The body of OGLRenderSystem::Render.
  GPUOperateResult Render(RenderCommand* command);
  // Makes `program` current for drawing (null unbinds): enabled attribute
  // arrays follow the program's attributes, its parameters are uploaded.
  void BindProgram(ShaderProgram* program);
  // Makes compute program `program` current (glUseProgram unless it is the
  // bound program) and retains it for the frame; true when the binding
  // changed. The next BindProgram finds the binding changed and binds its
  // program afresh.
  bool BindComputeProgram(OGLComputeProgram* program);
  // Texture binding of a program's pipeline slots and own slots (the bodies
  // of OGLRenderSystem::SetPipelineTextures and SetTextures).
  int32_t SetPipelineTextures(Texture* const* textures, uint32_t count, const std::vector<OGLTextureActiveDesc>& descs);
  int32_t SetTextures(const std::vector<SmartPtr<Texture>>& textures, const std::vector<OGLTextureActiveDesc>& descs,
                      bool pixel_stage);

  // After GL buffer `name` was deleted: attribute records that read it are
  // forgotten, so the next draw sets its pointers again.
  void ForgetVertexAttribBuffer(uint32_t name);
  // Before program `name` is deleted: unbinds it when it is the bound one.
  void ForgetProgram(uint32_t name);
  // ResetState: unbinds the program and disables the arrays below the
  // attribute limit (known to be off until the next program is bound).
  void ResetBindings();
  // The same end state as ResetBindings with the calls of what the caches
  // say differs only: the program unbound when one is, the arrays disabled
  // that are enabled (those past the cached ones always).
  void ResetChangedBindings();
  // Disables the arrays below the attribute limit.
  void DisableAttribArrays();

 private:
  struct VertexAttribRecord {
    int64_t buffer = -1;  // -1 unset
    const void* pointer = nullptr;
    float constant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool has_constant = false;
    uint8_t components = 0;
    uint8_t normalized = 0;
    uint16_t stride = 0;
    uint32_t type = 0;
  };
  GPUOperateResult DrawCommand(RenderCommand* command, ShaderProgram* program);
  // The steps of DrawCommand.
  GPUOperateResult BindVertexStreams(const RenderGeometry& geometry, const ShaderParameterSet* set,
                                     ShaderProgram* program, uint32_t* client_vertices);
  // The base vertex of the geometry's streams for `layout` (see base_vertex_).
  int32_t StreamsBaseVertex(const RenderGeometry& geometry, const VertexLayout* layout,
                            const std::vector<int32_t>& locations) const;
  GPUOperateResult BindIndexData(const RenderGeometry& geometry, uint32_t* index_count, bool* have_indices);
  void BindPipelineTextures(const OGLShaderProgram& program, const ShaderParameterSet* set);
  GPUOperateResult BindPartTextures(const OGLShaderProgram& program, const DrawPart& part);
  GPUOperateResult DrawGeometryPart(const DrawPart& part, uint32_t client_vertices, uint32_t index_count,
                                    bool have_indices, bool es3);
  void ApplyCommandStates(RenderCommand* command, const TechniquePass* pass);
  void ResetVertexAttribRecords(int32_t count);
  void SetAttribArray(uint32_t location, bool enabled);
  // The array of `location` off and its constant `value` (set when the
  // record does not hold it already).
  void SetAttribConstant(uint32_t location, const float value[4], VertexAttribRecord* record);

  OGLRenderSystem& owner_;
  RenderSystemParameter& parameter_;
  OGLStateCache& state_;
  OGLBufferBindings& buffers_;
  OGLExtFunctions& ext_;
  const OGLDeviceInfo& device_;

  uint32_t bound_program_ = 0;
  const ShaderProgram* draw_program_ = nullptr;  // compared only, never followed
  uint32_t draw_program_name_ = 0;
  uint32_t draw_attrib_mask_ = 0;
  VertexAttribRecord attrib_records_[16];
  uint8_t attrib_enabled_[16] = {};
  // ResetBindings disabled the arrays below the attribute limit and no
  // program was bound since: they need not be disabled again.
  bool attribs_reset_ = false;
  uint64_t attrib_frame_ = 0;
  // The vertex the current draw's GPU streams start at: their attribute
  // pointers point into the buffers' first vertex and the draw starts at
  // this one (0
  // where the streams cannot be shifted alike or the context has no
  // base-vertex draws), so draws of one buffer at other vertices keep the
  // pointers of the draw before.
  int32_t base_vertex_ = 0;
  // Index data of the current draw.
  const uint8_t* index_base_ = nullptr;
  uint32_t index_element_size_ = 2;
  uint32_t index_type_ = 0x1403;  // GL_UNSIGNED_SHORT
  // Scratch list of the texture binding (capacity kept between draws).
  std::vector<OGLTextureActiveDesc> draw_descs_;
};

}  // namespace vitrel
