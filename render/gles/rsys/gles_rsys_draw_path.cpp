// The draw path of the OpenGL ES render system.
//
// A render command is drawn pass by pass (mode 1: the passes of its
// technique) or with one program (mode 2). Each draw applies the command's
// render states through the state cache, binds the program, points the
// program's vertex attributes at the geometry's streams, selects the index
// data, binds textures and issues one draw call per part of the geometry.
// Every binding goes through a cache: the program, the enabled attribute
// arrays, attribute pointers and constant attribute values, and the buffer
// targets cost no GL call when unchanged.
#include <GLES3/gl32.h>
#include <stdint.h>
#include <string.h>
#include <GLES2/gl2ext.h>

#include "render/base/log.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gl_check.h"
#include "render/gles/gl_compute_program.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_buffer_bindings.h"
#include "render/gles/rsys/gl_device_info.h"
#include "render/gles/rsys/gl_draw_path.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr int32_t kDrawAttribCacheSize = 16;
constexpr uint32_t kDrawMaxAttribLocation = 32;

GLenum DrawPrimitiveMode(int32_t type) {
  switch (type) {
    case kPrimitiveTriangles:
      return GL_TRIANGLES;
    case kPrimitiveTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case kPrimitiveLines:
      return GL_LINES;
    case kPrimitiveLineLoop:
      return GL_LINE_LOOP;
    case kPrimitiveLineStrip:
      return GL_LINE_STRIP;
    default:
      return GL_POINTS;
  }
}

// Bytes of one attribute element of a GL component type.
uint32_t DrawComponentBytes(uint32_t type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_BOOL:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
    case GL_HALF_FLOAT_OES:
      return 2;
    default:
      return 4;
  }
}

// Vertices of client memory a stream can supply for an element that ends
// `element_end` bytes into a vertex (UINT32_MAX: no limit known).
uint32_t DrawClientVertexCapacity(const VertexStream& stream, uint32_t element_offset, uint32_t element_end) {
  const uint32_t size = stream.size;
  if (stream.offset > size || element_offset > size - stream.offset) return 0;
  const uint32_t start = stream.offset + element_offset;
  if (element_end > size - start) return 0;
  if (stream.stride == 0) return UINT32_MAX;
  return (size - start - element_end) / stream.stride + 1;
}

}  // namespace

OGLDrawPath::OGLDrawPath(OGLRenderSystem& owner, OGLStateCache& state, OGLBufferBindings& buffers, OGLExtFunctions& ext,
                         const OGLDeviceInfo& device)
    : owner_(owner), parameter_(owner.GetParameter()), state_(state), buffers_(buffers), ext_(ext), device_(device) {}

void OGLDrawPath::ForgetProgram(uint32_t name) {
  if (bound_program_ != name) return;
  GLES().UseProgram(0);
  bound_program_ = 0;
}

void OGLDrawPath::ResetBindings() {
  const GLESFunctions& gl = GLES();
  gl.UseProgram(0);
  bound_program_ = 0;
  DisableAttribArrays();
  attribs_reset_ = true;
}

void OGLDrawPath::ResetChangedBindings() {
  const GLESFunctions& gl = GLES();
  if (bound_program_ != 0) gl.UseProgram(0);
  bound_program_ = 0;
  for (int32_t i = 0; i < device_.GetVertexAttribLimit(); ++i) {
    if (i < kDrawAttribCacheSize && attrib_enabled_[i] == 0) continue;
    gl.DisableVertexAttribArray(static_cast<GLuint>(i));
    if (i < kDrawAttribCacheSize) attrib_enabled_[i] = 0;
  }
  attribs_reset_ = true;
}

void OGLDrawPath::DisableAttribArrays() {
  const GLESFunctions& gl = GLES();
  for (int32_t i = 0; i < device_.GetVertexAttribLimit(); ++i) gl.DisableVertexAttribArray(static_cast<GLuint>(i));
}

// --- program binding ---------------------------------------------------------

void OGLDrawPath::SetAttribArray(uint32_t location, bool enabled) {
  if (location >= static_cast<uint32_t>(kDrawAttribCacheSize)) {
    if (enabled) {
      GLES().EnableVertexAttribArray(location);
    } else {
      GLES().DisableVertexAttribArray(location);
    }
    return;
  }
  if ((attrib_enabled_[location] != 0) == enabled) return;
  if (enabled) {
    GLES().EnableVertexAttribArray(location);
  } else {
    GLES().DisableVertexAttribArray(location);
  }
  attrib_enabled_[location] = enabled ? 1 : 0;
}

void OGLDrawPath::ResetVertexAttribRecords(int32_t count) {
  if (count > kDrawAttribCacheSize) count = kDrawAttribCacheSize;
  for (int32_t i = 0; i < count; ++i) attrib_records_[i] = VertexAttribRecord();
}

void OGLDrawPath::ForgetVertexAttribBuffer(uint32_t name) {
  for (VertexAttribRecord& record : attrib_records_) {
    if (record.buffer == static_cast<int64_t>(name)) record = VertexAttribRecord();
  }
}

void OGLDrawPath::BindProgram(ShaderProgram* program) {
  owner_.CheckInThread();
  OGLShaderProgram* gl_program = static_cast<OGLShaderProgram*>(program);
  // Someone else changed the program binding (ResetState, a deleted
  // program): the enabled arrays and attribute records are unknown.
  const bool in_sync = draw_program_ != nullptr && bound_program_ == draw_program_name_;
  if (!in_sync) {
    // Right after ResetState the arrays below the attribute limit are
    // disabled already.
    const uint32_t known_off = attribs_reset_ ? static_cast<uint32_t>(device_.GetVertexAttribLimit()) : 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kDrawAttribCacheSize); ++i) {
      if (i >= known_off) GLES().DisableVertexAttribArray(i);
      attrib_enabled_[i] = 0;
    }
    ResetVertexAttribRecords(kDrawAttribCacheSize);
    draw_attrib_mask_ = 0;
    draw_program_ = nullptr;
  }
  attribs_reset_ = false;
  if (gl_program == nullptr) {
    for (uint32_t i = 0; i < kDrawMaxAttribLocation; ++i) {
      if ((draw_attrib_mask_ & (1u << i)) != 0) SetAttribArray(i, false);
    }
    ResetVertexAttribRecords(kDrawAttribCacheSize);
    GLES().UseProgram(0);
    bound_program_ = 0;
    draw_program_ = nullptr;
    draw_program_name_ = 0;
    draw_attrib_mask_ = 0;
    return;
  }
  if (gl_program == draw_program_) {
    gl_program->Apply(false);
    return;
  }
  const uint32_t mask = gl_program->GetAttributeMask();
  for (uint32_t i = 0; i < kDrawMaxAttribLocation; ++i) {
    const uint32_t bit = 1u << i;
    if ((mask & bit) != 0 && (i >= static_cast<uint32_t>(kDrawAttribCacheSize) || (draw_attrib_mask_ & bit) == 0)) {
      SetAttribArray(i, true);
    } else if ((mask & bit) == 0 && (draw_attrib_mask_ & bit) != 0) {
      SetAttribArray(i, false);
    }
  }
  GLES().UseProgram(gl_program->GetProgramName());
  bound_program_ = gl_program->GetProgramName();
  draw_program_ = gl_program;
  draw_program_name_ = gl_program->GetProgramName();
  draw_attrib_mask_ = mask;
  ResetVertexAttribRecords(static_cast<int32_t>(gl_program->GetAttributeLocations().size()));
  owner_.RetainProgram(gl_program);
  // The stages' tables are shared between programs: one that was uploaded
  // into another program is clean although this program never saw it, so a
  // program that becomes current uploads everything.
  gl_program->Apply(true);
}

bool OGLDrawPath::BindComputeProgram(OGLComputeProgram* program) {
  const uint32_t name = program->GetProgramName();
  if (bound_program_ == name) return false;
  GLES().UseProgram(name);
  bound_program_ = name;
  owner_.RetainProgram(program);
  return true;
}

// --- textures ----------------------------------------------------------------

int32_t OGLDrawPath::SetPipelineTextures(Texture* const* textures, uint32_t count,
                                         const std::vector<OGLTextureActiveDesc>& descs) {
  SamplerState* sampler = state_.GetDefaultSamplerState();
  uint32_t i = 0;
  for (; i < descs.size(); ++i) {
    Texture* texture = i < count ? textures[i] : nullptr;
    const OGLTextureActiveDesc& desc = descs[i];
    const bool kind_ok = texture == nullptr || !desc.require_kind2 ||
                         static_cast<OGLTexture*>(texture)->GetType() == kOGLTextureBufferView;
    if (texture == nullptr || !texture->IsValid() || !kind_ok) {
      VITREL_LOGI(kLogTagOgl, "Graphics Pipeline Texute not valid. info:[%d, %d, %d, %d]", static_cast<int>(i),
                  static_cast<int>(count), desc.unit, texture != nullptr ? 1 : 0);
      break;
    }
    if (desc.unit < 0) continue;
    texture->Bind(desc.unit, sampler);
  }
  return static_cast<int32_t>(i);
}

int32_t OGLDrawPath::SetTextures(const std::vector<SmartPtr<Texture>>& textures,
                                 const std::vector<OGLTextureActiveDesc>& descs, bool pixel_stage) {
  uint32_t sampler_count = 0;
  SamplerState* const* samplers = state_.GetSamplers(false, &sampler_count);
  SamplerState* fallback = state_.GetDefaultSamplerState();
  // The walk lasts as long as the slots: a slot past the end of the list
  // has no texture and stops it with a log line, as a null texture does.
  size_t i = 0;
  for (; i < descs.size(); ++i) {
    Texture* texture = i < textures.size() ? textures[i].Get() : nullptr;
    const OGLTextureActiveDesc& desc = descs[i];
    const bool kind_ok = texture == nullptr || !desc.require_kind2 ||
                         static_cast<OGLTexture*>(texture)->GetType() == kOGLTextureBufferView;
    if (texture == nullptr || !texture->IsValid() || !kind_ok) {
      VITREL_LOGI(kLogTagOgl, "Graphics Custom Texute not valid. info:[%d, %d, %d, %d, %d]", static_cast<int>(i),
                  static_cast<int>(textures.size()), desc.unit, texture != nullptr ? 1 : 0, pixel_stage ? 1 : 0);
      break;
    }
    if (desc.unit < 0) continue;
    SamplerState* sampler =
        (samplers != nullptr && i < sampler_count && samplers[i] != nullptr) ? samplers[i] : fallback;
    texture->Bind(desc.unit, sampler);
  }
  return static_cast<int32_t>(i);
}

// --- draws ---------------------------------------------------------------------

void OGLDrawPath::ApplyCommandStates(RenderCommand* command, const TechniquePass* pass) {
  const ShaderParameterSet* set = command->PeekShaderParameterSet();
  // The command's states where it has them, else the pass's; what neither
  // gives falls back to the state cache's defaults.
  BlendState* blend = set != nullptr ? set->blend : nullptr;
  RasterizerState* rasterizer = set != nullptr ? set->rasterizer : nullptr;
  DepthStencilState* depth_stencil = set != nullptr ? set->depth_stencil : nullptr;
  if (pass != nullptr) {
    if (blend == nullptr) blend = pass->GetBlendState();
    if (rasterizer == nullptr) rasterizer = pass->GetRasterizerState();
    if (depth_stencil == nullptr) depth_stencil = pass->GetDepthStencilState();
  }
  state_.SetBlendState(blend);
  state_.SetRasterizerState(rasterizer);
  state_.SetDepthStencilState(depth_stencil);
  state_.SetScissorState(command->GetScissorState());
}

GPUOperateResult OGLDrawPath::Render(RenderCommand* command) {
  owner_.CheckInThread();
  if (command == nullptr) return 0;
  const ShaderParameterSet* set = command->PeekShaderParameterSet();
  const int32_t mode = command->GetMode();
  if (mode == RenderCommand::kModeProgram) {
    ApplyCommandStates(command, nullptr);
    if (set != nullptr) {
      state_.SetSamplerList(set->samplers.data(), static_cast<uint32_t>(set->samplers.size()), false);
      state_.SetSamplerList(set->pipeline_samplers.data(), static_cast<uint32_t>(set->pipeline_samplers.size()), true);
    }
    return DrawCommand(command, command->GetProgram());
  }
  if (mode != RenderCommand::kModeTechnique || set == nullptr || set->technique == nullptr) return 0;

  GPUOperateResult result = 0;
  const Technique* technique = set->technique;
  for (uint32_t p = 0; p < technique->GetPassCount(); ++p) {
    const TechniquePass* pass = technique->GetPass(p);
    ApplyCommandStates(command, pass);
    if (!set->samplers.empty()) {
      state_.SetSamplerList(set->samplers.data(), static_cast<uint32_t>(set->samplers.size()), false);
    } else {
      SamplerState* pass_samplers[OGLStateCache::kMaxSamplers];
      uint32_t n = pass->GetSamplerCount();
      if (n > static_cast<uint32_t>(OGLStateCache::kMaxSamplers)) n = OGLStateCache::kMaxSamplers;
      for (uint32_t i = 0; i < n; ++i) pass_samplers[i] = pass->GetSamplerState(i);
      state_.SetSamplerList(pass_samplers, n, false);
    }
    state_.SetSamplerList(set->pipeline_samplers.data(), static_cast<uint32_t>(set->pipeline_samplers.size()), true);
    GPUOperateResult code = DrawCommand(command, pass->GetProgram());
    if (code != 0) result = code;
  }
  return result;
}

GPUOperateResult OGLDrawPath::DrawCommand(RenderCommand* command, ShaderProgram* program) {
  // A pass without a linked program (a stage that did not compile on this
  // device) draws nothing.
  if (program == nullptr || !program->IsValid()) return 0;
  const RenderGeometry* geometry = command->GetRenderGeometry();
  if (geometry == nullptr) return 0;
  OGLShaderProgram* gl_program = static_cast<OGLShaderProgram*>(program);
  BindProgram(program);

  // Attribute records are dropped once per frame, so that buffers deleted
  // and re-made between frames under a reused name are pointed at again.
  if (attrib_frame_ != parameter_.m_frameNumber) {
    ResetVertexAttribRecords(kDrawAttribCacheSize);
    attrib_frame_ = parameter_.m_frameNumber;
  }

  const ShaderParameterSet* set = command->PeekShaderParameterSet();
  uint32_t client_vertices = UINT32_MAX;  // vertices every client stream can supply
  GPUOperateResult code = BindVertexStreams(*geometry, set, program, &client_vertices);
  if (code != 0) return code;
  uint32_t index_count = 0;
  bool have_indices = false;
  code = BindIndexData(*geometry, &index_count, &have_indices);
  if (code != 0) return code;
  BindPipelineTextures(*gl_program, set);

  // One draw per part.
  GPUOperateResult result = 0;
  const bool es3 = parameter_.m_version == kRenderSystemGLES3 || parameter_.m_version == kRenderSystemVersion1;
  for (uint16_t i = 0; i < geometry->PartCount(); ++i) {
    const DrawPart& part = geometry->Part(i);
    code = BindPartTextures(*gl_program, part);
    if (code == 0) code = DrawGeometryPart(part, client_vertices, index_count, have_indices, es3);
    if (code != 0) result = code;
  }
  parameter_.m_drawCount.fetch_add(geometry->PartCount(), std::memory_order_relaxed);
  return result;
}

// The program's attributes on the geometry's vertex streams (a constant
// value where a stream has no data); `client_vertices` is lowered to what
// every client-memory stream can supply.
GPUOperateResult OGLDrawPath::BindVertexStreams(const RenderGeometry& geometry, const ShaderParameterSet* set,
                                                ShaderProgram* program, uint32_t* client_vertices) {
  const OGLShaderProgram* gl_program = static_cast<const OGLShaderProgram*>(program);
  const VertexLayout* layout = geometry.GetVertexLayout();
  if (layout == nullptr && set != nullptr) layout = set->layout;
  if (layout == nullptr && program->GetVertexShader() != nullptr)
    layout = program->GetVertexShader()->GetVertexLayout();
  const std::vector<int32_t>& locations = gl_program->GetAttributeLocations();
  const VertexStreamList& streams = geometry.Streams();
  base_vertex_ = StreamsBaseVertex(geometry, layout, locations);
  // The program's attributes the layout feeds; the others read the constant
  // 0001, never an array an earlier draw left enabled (BindProgram keeps the
  // arrays of locations both programs use, pointing at the earlier draw's
  // buffer).
  uint32_t fed = 0;
  if (layout != nullptr) {
    const OGLVertexLayout* gl_layout = static_cast<const OGLVertexLayout*>(layout);
    const uint32_t elements = gl_layout->GetElementCount();
    for (uint32_t e = 0; e < elements && e < locations.size(); ++e) {
      if (locations[e] < 0) continue;
      const uint32_t location = static_cast<uint32_t>(locations[e]);
      const OGLVertexLayout::Element& element = gl_layout->GetElement(e);
      const bool cached = location < static_cast<uint32_t>(kDrawAttribCacheSize);
      VertexAttribRecord scratch;
      VertexAttribRecord& record = cached ? attrib_records_[location] : scratch;
      const VertexStream* stream = element.stream < streams.Count() ? &streams.Get(element.stream) : nullptr;

      if (location < kDrawMaxAttribLocation) fed |= 1u << location;
      if (stream == nullptr || (stream->buffer == nullptr && stream->data == nullptr)) {
        // No data: a constant value (the stream's element words, else 0001).
        float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (stream != nullptr) memcpy(value, stream->element, sizeof(value));
        SetAttribConstant(location, value, &record);
        continue;
      }

      int64_t name = 0;
      const uint8_t* pointer;
      const uint32_t element_offset = element.offset;
      if (stream->buffer != nullptr) {
        const OGLVertexBuffer* buffer = static_cast<const OGLVertexBuffer*>(stream->buffer);
        if (!buffer->IsValid()) {
          owner_.RecordError(kDrawBadData, "OGL Render Vertex data unvalid");
          return kDrawBadData;
        }
        if (buffer->IsGpuResident()) {
          name = buffer->GetGLName();
          const uintptr_t start =
              static_cast<uintptr_t>(stream->offset) - static_cast<uintptr_t>(base_vertex_) * stream->stride;
          pointer = reinterpret_cast<const uint8_t*>(start + element_offset);
        } else {
          pointer = buffer->GetClientData() + stream->offset + element_offset;
        }
      } else {
        pointer = static_cast<const uint8_t*>(stream->data) + stream->offset + element_offset;
      }
      if (name == 0) {
        // Client memory: never past the block the stream points into.
        VertexStream bounded = *stream;
        if (stream->buffer != nullptr && stream->buffer->GetSize() < bounded.size) {
          bounded.size = stream->buffer->GetSize();
        }
        const uint32_t end = element.components * DrawComponentBytes(element.gl_type);
        const uint32_t capacity = DrawClientVertexCapacity(bounded, element_offset, end);
        if (capacity < *client_vertices) *client_vertices = capacity;
      }
      SetAttribArray(location, true);
      buffers_.Bind(GL_ARRAY_BUFFER, static_cast<uint32_t>(name));
      const uint8_t normalized = element.normalized ? 1 : 0;
      const uint16_t stride = static_cast<uint16_t>(stream->stride);
      if (record.buffer != name || record.pointer != pointer || record.components != element.components ||
          record.type != element.gl_type || record.normalized != normalized || record.stride != stride) {
        GLES().VertexAttribPointer(location, static_cast<GLint>(element.components), element.gl_type,
                                   normalized ? GL_TRUE : GL_FALSE, stride, pointer);
        record.buffer = name;
        record.pointer = pointer;
        record.components = static_cast<uint8_t>(element.components);
        record.type = element.gl_type;
        record.normalized = normalized;
        record.stride = stride;
      }
    }
  }
  const uint32_t unfed = gl_program->GetAttributeMask() & ~fed;
  for (uint32_t location = 0; location < kDrawMaxAttribLocation; ++location) {
    if ((unfed & (1u << location)) == 0) continue;
    const float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    VertexAttribRecord scratch;
    const bool cached = location < static_cast<uint32_t>(kDrawAttribCacheSize);
    SetAttribConstant(location, value, cached ? &attrib_records_[location] : &scratch);
  }
  return 0;
}

int32_t OGLDrawPath::StreamsBaseVertex(const RenderGeometry& geometry, const VertexLayout* layout,
                                       const std::vector<int32_t>& locations) const {
  if (layout == nullptr || !device_.HasBaseVertexDraws()) return 0;
  // Instanced draws keep their pointers (no instanced base-vertex entry).
  for (uint16_t i = 0; i < geometry.PartCount(); ++i) {
    if (geometry.Part(i).instance_count > 1) return 0;
  }
  const OGLVertexLayout* gl_layout = static_cast<const OGLVertexLayout*>(layout);
  const VertexStreamList& streams = geometry.Streams();
  int64_t base = -1;
  for (uint32_t e = 0; e < gl_layout->GetElementCount() && e < locations.size(); ++e) {
    if (locations[e] < 0) continue;
    const uint32_t index = gl_layout->GetElement(e).stream;
    if (index >= streams.Count()) continue;
    const VertexStream& stream = streams.Get(index);
    if (stream.buffer == nullptr && stream.data == nullptr) continue;  // a constant
    // Client memory is bounded by its block: it keeps its own pointers.
    if (stream.buffer == nullptr || !stream.buffer->IsGpuResident()) return 0;
    // The stream's vertex i lies at offset + i * stride = (offset mod
    // stride) + (i + offset / stride) * stride: it starts at vertex
    // offset / stride of a pointer within the first vertex.
    if (stream.stride == 0) return 0;
    const int64_t vertex = stream.offset / stream.stride;
    if (base >= 0 && vertex != base) return 0;
    base = vertex;
  }
  return base > 0 && base <= INT32_MAX ? static_cast<int32_t>(base) : 0;
}

void OGLDrawPath::SetAttribConstant(uint32_t location, const float value[4], VertexAttribRecord* record) {
  SetAttribArray(location, false);
  if (!record->has_constant || memcmp(record->constant, value, sizeof record->constant) != 0) {
    GLES().VertexAttrib4f(location, value[0], value[1], value[2], value[3]);
    memcpy(record->constant, value, sizeof record->constant);
    record->has_constant = true;
  }
}

// The geometry's index data: its buffer (or client block) bound, the index
// base, size and type recorded; `index_count` and `have_indices` say what a
// draw may read.
GPUOperateResult OGLDrawPath::BindIndexData(const RenderGeometry& geometry, uint32_t* index_count, bool* have_indices) {
  const IndexStream& indices = geometry.Indices();
  *index_count = 0;
  *have_indices = false;
  if (indices.GetSource() == kStreamSourceBuffer && indices.GetBuffer() != nullptr) {
    const OGLIndexBuffer* buffer = static_cast<const OGLIndexBuffer*>(indices.GetBuffer());
    if (!buffer->IsValid()) {
      owner_.RecordError(kDrawBadData, "OGL Render Index data unvalid");
      return kDrawBadData;
    }
    if (buffer->IsGpuResident()) {
      buffers_.Bind(GL_ELEMENT_ARRAY_BUFFER, buffer->GetGLName());
      index_base_ = nullptr;
    } else {
      buffers_.Bind(GL_ELEMENT_ARRAY_BUFFER, 0);
      index_base_ = buffer->GetClientData();
    }
    index_element_size_ = buffer->GetIndexSize();
    index_type_ = index_element_size_ == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    *index_count = index_element_size_ != 0 ? buffer->GetSize() / index_element_size_ : 0;
    *have_indices = true;
  } else if (indices.GetSource() == kStreamSourceClient && indices.GetData() != nullptr) {
    buffers_.Bind(GL_ELEMENT_ARRAY_BUFFER, 0);
    index_base_ = static_cast<const uint8_t*>(indices.GetData());
    index_element_size_ = indices.GetIndexSize() == 4 ? 4 : 2;
    index_type_ = index_element_size_ == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    *index_count = indices.GetSize() / index_element_size_;
    *have_indices = true;
  }
  return 0;
}

// Pipeline textures (pixel stage, then vertex stage): the command's stage
// textures on the program's pipeline slots.
void OGLDrawPath::BindPipelineTextures(const OGLShaderProgram& program, const ShaderParameterSet* set) {
  for (int32_t stage = 1; stage >= 0; --stage) {
    const OGLShaderProgram::StageBindings& bindings = program.GetBindings(kShaderSetPipeline, stage);
    if (bindings.texture_slots.empty()) continue;
    draw_descs_.clear();
    for (const auto& slot : bindings.texture_slots) draw_descs_.push_back(OGLTextureActiveDesc{slot.unit, false});
    Texture* stage_textures[ShaderParameterSet::kMaxTextures] = {};
    uint32_t count = 0;
    if (set != nullptr) {
      const SmartPtr<Texture>* list = stage == 1 ? set->pixel_textures : set->vertex_textures;
      count = stage == 1 ? set->pixel_texture_count : set->vertex_texture_count;
      for (uint32_t i = 0; i < count; ++i) stage_textures[i] = list[i].Get();
    }
    const uint32_t wanted = static_cast<uint32_t>(draw_descs_.size());
    const int32_t bound = SetPipelineTextures(stage_textures, count, draw_descs_);
    if (static_cast<uint32_t>(bound) < wanted) {
      owner_.RecordError(kDrawBadTexture, stage == 1 ? "OGL Render Pipeline PS Texture data unvalid"
                                                     : "OGL Render Pipeline VS Texture data unvalid");
    }
  }
}

// The part's textures on the program's own slots: the pixel stage's first,
// the vertex stage's after them. kDrawBadTexture when one is missing.
GPUOperateResult OGLDrawPath::BindPartTextures(const OGLShaderProgram& program, const DrawPart& part) {
  const OGLShaderProgram::StageBindings& pixel_own = program.GetBindings(kShaderSetOwn, 1);
  const OGLShaderProgram::StageBindings& vertex_own = program.GetBindings(kShaderSetOwn, 0);
  if (!pixel_own.texture_slots.empty()) {
    draw_descs_.clear();
    for (const auto& slot : pixel_own.texture_slots) draw_descs_.push_back(OGLTextureActiveDesc{slot.unit, false});
    if (static_cast<size_t>(SetTextures(part.textures, draw_descs_, true)) < draw_descs_.size()) {
      owner_.RecordError(kDrawBadTexture, "OGL Render PS Texture data unvalid");
      return kDrawBadTexture;
    }
  }
  if (!vertex_own.texture_slots.empty()) {
    draw_descs_.assign(pixel_own.texture_slots.size(), OGLTextureActiveDesc{-1, false});
    for (const auto& slot : vertex_own.texture_slots) draw_descs_.push_back(OGLTextureActiveDesc{slot.unit, false});
    if (static_cast<size_t>(SetTextures(part.textures, draw_descs_, false)) < draw_descs_.size()) {
      owner_.RecordError(kDrawBadTexture, "OGL Render VS Texture data unvalid");
      return kDrawBadTexture;
    }
  }
  return 0;
}

// One part's draw, its ranges checked against the data the draw would read
// (client memory past its end would be read by the driver).
GPUOperateResult OGLDrawPath::DrawGeometryPart(const DrawPart& part, uint32_t client_vertices, uint32_t index_count,
                                               bool have_indices, bool es3) {
  GPUOperateResult result = 0;
  const uint32_t count = PrimitiveElementCount(part.primitive_type, part.primitive_count);
  if (count == 0) return 0;
  const GLenum mode = DrawPrimitiveMode(part.primitive_type);
  if (part.arrays != 0) {
    if (part.first_vertex > client_vertices || count > client_vertices - part.first_vertex) {
      owner_.RecordError(kDrawBadData, "OGL Render Vertex data unvalid");
      return kDrawBadData;
    }
  } else if (!have_indices || part.first_index > index_count || count > index_count - part.first_index) {
    owner_.RecordError(kDrawBadData, "OGL Render Index data unvalid");
    return kDrawBadData;
  }
  uint32_t instances = part.instance_count > 1 ? part.instance_count : 1;
  const bool ext_instancing = !es3 && instances > 1 && ext_.IsSupportDrawInstanced();
  if (instances > 1 && !es3 && !ext_instancing) {
    owner_.RecordError(kDrawNoInstancing, "OGL Render instanced draw unsupported");
    result = kDrawNoInstancing;
    instances = 1;
  }
  const GLsizei n = static_cast<GLsizei>(count);
  if (part.arrays != 0) {
    const GLint first = static_cast<GLint>(part.first_vertex) + base_vertex_;
    if (instances == 1) {
      VITREL_GL_CHECK(GLES().DrawArrays(mode, first, n));
    } else if (es3) {
      VITREL_GL_CHECK(ext_.glDrawArraysInstanced(mode, first, n, static_cast<GLsizei>(instances)));
    } else {
      VITREL_GL_CHECK(ext_.glDrawArraysInstancedEXT(mode, first, n, static_cast<GLsizei>(instances)));
    }
  } else {
    const void* start = index_base_ + static_cast<uintptr_t>(index_element_size_) * part.first_index;
    if (instances == 1 && base_vertex_ != 0) {
      VITREL_GL_CHECK(GLES().DrawElementsBaseVertex(mode, n, index_type_, start, base_vertex_));
    } else if (instances == 1) {
      VITREL_GL_CHECK(GLES().DrawElements(mode, n, index_type_, start));
    } else if (es3) {
      VITREL_GL_CHECK(ext_.glDrawElementsInstanced(mode, n, index_type_, start, static_cast<GLsizei>(instances)));
    } else {
      VITREL_GL_CHECK(ext_.glDrawElementsInstancedEXT(mode, n, index_type_, start, static_cast<GLsizei>(instances)));
    }
  }
  parameter_.m_vertexCount.fetch_add(static_cast<int32_t>(static_cast<uint64_t>(count) * instances),
                                     std::memory_order_relaxed);
  return result;
}

}  // namespace vitrel
