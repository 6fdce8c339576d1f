/*
 * Links one compute shader into a GL program and supplies its uniforms, images and textures.
 * Create links the program and turns the shader's parameter table into binding tables whose
 * entries run parallel to the table's members and slots. Apply then uploads changed values and
 * binds images, while ApplyTexture binds the textures passed by the caller to the units chosen at
 * creation. Neither makes the program current, and Apply sets uniforms with glUniform1i, so the
 * program must already be in use when it runs.
 */
#include "render/gles/gl_compute_program.h"

#include <string.h>

#include <vector>

#include "render/base/log.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gl_enum.h"
#include "render/gles/gl_image_texture.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gl_state_cache.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Member kinds that are not uploaded with glUniform*.
constexpr int32_t kGlComputeUniformBlock = 0x3001;
// For this kind and for uniform blocks, the entry in uniform_locations is a buffer binding point
// and not a GL uniform location.
constexpr int32_t kGlComputeStorageBuffer = 0x4001;

// Largest indexed binding point of uniform and storage buffers.
constexpr int32_t kGlComputeBindingPoints = 24;

}  // namespace

OGLComputeProgram::OGLComputeProgram(OGLRenderSystem* render_system)
    : ComputeProgram(render_system), gl_render_system_(render_system) {}

// Undoes Create. Detaching and both counters need the shader, so its reference is dropped only
// after them, and the program is deleted last.
OGLComputeProgram::~OGLComputeProgram() {
  tables_.reset();
  if (compute_shader_ && compute_shader_->GetHandle() != 0) {
    gl_render_system_->FreeGraphicsMemory(static_cast<int32_t>(accounted_), GPU_RES_COMPUTE, kTraceIdOther);
    accounted_ = 0;
    if (program_ != 0) glDetachShader(program_, compute_shader_->GetHandle());
  }
  if (compute_shader_) {
    if (OGLComputeShader* gl_shader = dynamic_cast<OGLComputeShader*>(compute_shader_.Get())) {
      gl_shader->RemoveLinkedProgram();
    }
    compute_shader_->RemoveProgramUse();
    compute_shader_.Reset();
  }
  if (program_ != 0) {
    gl_render_system_->DeleteProgram(program_);
    program_ = 0;
  }
}

// Returns 0 on success. Once a program exists, further calls also return 0 but ignore the shader
// passed in and keep the first one.
GPUOperateResult OGLComputeProgram::Create(ComputeShader* shader) {
  if (program_ != 0) return 0;
  if (shader == nullptr || !shader->IsValid()) {
    gl_render_system_->RecordError(kShaderProgramInvalidInput, "OGL Computer Program input unvalid");
    return kShaderProgramInvalidInput;
  }
  const GLuint program = glCreateProgram();
  // Stays GL_FALSE when glCreateProgram returns 0, so a failed creation and a failed link share
  // the error path below.
  GLint status = GL_FALSE;
  if (program != 0) {
    glAttachShader(program, shader->GetHandle());
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &status);
  }
  if (status != GL_TRUE) {
    const std::vector<char> info = GlInfoLog(program, true);
    VITREL_REPORT(kLogTagOgl, "OGL Computer ShaderProgram error = %s, cs:%s ", info.data(), shader->GetName().c_str());
    gl_render_system_->RecordError(kShaderProgramLinkFailed, "OGL Computer ShaderProgram error = %s, cs:%s",
                                   info.data(), shader->GetName().c_str());
    if (program != 0) {
      glDetachShader(program, shader->GetHandle());
      gl_render_system_->DeleteProgram(program);
    }
    return kShaderProgramLinkFailed;
  }

  // Members change only from here on, so a failed Create leaves program_ at 0 and can be repeated.
  // program_ must be set before BuildBindingTables, which queries it.
  applied_once_ = false;
  program_ = program;
  compute_shader_ = shader;
  shader->AddProgramUse();
  if (OGLComputeShader* gl_shader = dynamic_cast<OGLComputeShader*>(shader)) gl_shader->AddLinkedProgram();
  const ShaderParameter* table = shader->GetParameter(kShaderSetOwn);
  // Without a parameter table tables_ stays null: Apply then uploads nothing, and ApplyTexture
  // counts zero slots and succeeds.
  if (table != nullptr) {
    if (!tables_) BuildBindingTables(*table);
    // The returned amount is kept, because the destructor hands back exactly this number.
    accounted_ = static_cast<uint32_t>(gl_render_system_->AllocGraphicsMemory(table->GetDataSize(), kGPUAllocFlagShader,
                                                                              GPU_RES_COMPUTE, kTraceIdOther));
  }
  return 0;
}

void OGLComputeProgram::BuildBindingTables(const ShaderParameter& table) {
  tables_ = std::make_unique<BindingTables>();
  BindingTables& t = *tables_;
  OGLExtFunctions& ext = gl_render_system_->GetExtFunctions();
  int32_t next_texture_unit = 0;
  int32_t next_block_binding = 0;

  const std::vector<ShaderMember>& members = table.GetMembers();
  // Starting at -1 keeps the indexes aligned with the members even when one is skipped below.
  t.uniform_locations.assign(members.size(), -1);
  for (size_t i = 0; i < members.size(); ++i) {
    const ShaderMember& m = members[i];
    if (m.type == kGlComputeStorageBuffer) {
      // Taken from the shader's table as it is, since OpenGL ES has no call to move a storage
      // block. It cannot collide with the numbers given to uniform blocks, because the two buffer
      // targets have separate binding points.
      t.uniform_locations[i] = static_cast<int32_t>(m.binding);
    } else if (m.type == kGlComputeUniformBlock) {
      GLuint index = ext.glGetUniformBlockIndex(program_, m.name.c_str());
      if (index == GL_INVALID_INDEX && !m.block_name.empty()) {
        index = ext.glGetUniformBlockIndex(program_, m.block_name.c_str());
      }
      // A number is used up only by a block that was found. With three blocks of which the second
      // is missing, the entries become 0, -1 and 1; after 24 blocks (0 to 23) the rest stay at -1.
      if (index == GL_INVALID_INDEX || next_block_binding >= kGlComputeBindingPoints) continue;
      const int32_t binding = next_block_binding++;
      ext.glUniformBlockBinding(program_, index, static_cast<GLuint>(binding));
      t.uniform_locations[i] = binding;
    } else {
      t.uniform_locations[i] = glGetUniformLocation(program_, m.name.c_str());
    }
  }

  for (const ShaderTextureSlot& slot : table.GetTextureSlots()) {
    GLint location = glGetUniformLocation(program_, slot.texture_name.c_str());
    if (location < 0 && !slot.sampler_name.empty())
      location = glGetUniformLocation(program_, slot.sampler_name.c_str());
    BindingTables::TextureUnit unit;
    unit.image = slot.slot_kind == 1;
    // Units are packed over the slots found in the program: locations 5, -1, 7 give units 0, none,
    // 1. The entry is pushed in every case, so the slot index still matches the caller's texture
    // array.
    if (location >= 0) unit.unit = next_texture_unit++;
    t.texture_locations.push_back(location);
    t.texture_units.push_back(unit);
  }

  // Image slots: the tables carry no unit, access or format of their own.
  // The shader's binding qualifier fixes the unit (OpenGL ES cannot change
  // it with glUniform1i), so the unit is read back from the program; access
  // is read-write, which serves readonly and writeonly images alike, and
  // format 0 stands for the bound object's own format.
  const auto learn_image_slot = [this](const ShaderTextureSlot& slot, std::vector<int32_t>& locations,
                                       std::vector<BindingTables::ImageUnit>& units) {
    const GLint location = glGetUniformLocation(program_, slot.texture_name.c_str());
    BindingTables::ImageUnit unit;
    unit.access = OGLMapping::MapImageAccess(0);
    if (location >= 0) {
      GLint bound_unit = 0;
      glGetUniformiv(program_, location, &bound_unit);
      unit.unit = static_cast<uint16_t>(bound_unit);
    }
    locations.push_back(location);
    units.push_back(unit);
  };
  for (const ShaderTextureSlot& slot : table.GetSlots2()) {
    learn_image_slot(slot, t.buffer_image_locations, t.buffer_image_units);
  }
  for (const ShaderTextureSlot& slot : table.GetSlots3()) {
    learn_image_slot(slot, t.texture_image_locations, t.texture_image_units);
  }
}

// Slots with no location, or whose bound object is null, of another type or invalid, are skipped,
// which leaves whatever the image unit held before.
void OGLComputeProgram::BindImages(const ShaderParameter& table) {
  OGLExtFunctions& ext = gl_render_system_->GetExtFunctions();
  for (size_t i = 0; i < tables_->buffer_image_locations.size(); ++i) {
    if (tables_->buffer_image_locations[i] < 0) continue;
    const OGLTextureBuffer* buffer =
        dynamic_cast<const OGLTextureBuffer*>(table.GetBoundSlot2(static_cast<uint32_t>(i)));
    if (buffer == nullptr || !buffer->IsValid()) continue;
    const BindingTables::ImageUnit& unit = tables_->buffer_image_units[i];
    const GLenum format = unit.format != 0 ? unit.format : OGLTextureBuffer::InternalFormat(buffer->GetDesc().format);
    ext.glBindImageTexture(unit.unit, buffer->GetGLTexture(), 0, GL_FALSE, 0, unit.access, format);
  }
  const std::vector<int32_t>& records = table.GetSlot3Records();
  for (size_t i = 0; i < tables_->texture_image_locations.size(); ++i) {
    if (tables_->texture_image_locations[i] < 0) continue;
    OGLImageTexture* image = dynamic_cast<OGLImageTexture*>(table.GetBoundSlot3(static_cast<uint32_t>(i)));
    if (image == nullptr || !image->IsValid()) continue;
    const BindingTables::ImageUnit& unit = tables_->texture_image_units[i];
    // (layered, layer, level) of the slot; all zero when it has none.
    const size_t at = i * 3;
    // Records are flat triples, so slot 2 reads entries 6, 7 and 8 and needs at least 9 of them; a
    // shorter list falls back to level 0, layer 0, not layered.
    const bool has_record = at + 2 < records.size();
    const GLboolean layered = has_record && records[at] != 0 ? GL_TRUE : GL_FALSE;
    const GLint layer = has_record ? records[at + 1] : 0;
    const GLint level = has_record ? records[at + 2] : 0;
    const GLenum format = unit.format != 0 ? unit.format : OGLMapping::MapImageFormat(image->GetDesc().format);
    ext.glBindImageTexture(unit.unit, image->GetName(), level, layered, layer, unit.access, format);
  }
}

void OGLComputeProgram::Apply(bool force) {
  ShaderParameter* table = compute_shader_ ? compute_shader_->GetParameter(kShaderSetOwn) : nullptr;
  if (table == nullptr || !tables_) {
    applied_once_ = true;
    return;
  }
  // Sampler units are stored in the program object, so setting them once after linking is enough;
  // Create clears the flag for a new program.
  if (!applied_once_) {
    for (size_t i = 0; i < tables_->texture_locations.size(); ++i) {
      if (tables_->texture_locations[i] >= 0)
        glUniform1i(tables_->texture_locations[i], tables_->texture_units[i].unit);
    }
  }
  // An unchanged table is skipped unless force is set. The dirty flag belongs to the shader's
  // table and is cleared only after the upload.
  if ((table->IsDirty() || force) && !tables_->uniform_locations.empty()) {
    UpdateUniformParam(table, tables_->uniform_locations, force);
    table->SetDirty(false);
  }
  // Done on each Apply, even with a clean table, because image units are context state that other
  // programs may have rebound since.
  BindImages(*table);
  applied_once_ = true;
}

// Both arrays are indexed by slot, not by texture unit. A false result can come after some
// textures were already bound, and those stay bound.
bool OGLComputeProgram::ApplyTexture(Texture** textures, uint32_t count, SamplerState** samplers) {
  const size_t slots = tables_ ? tables_->texture_units.size() : 0;
  if (count < slots) return false;
  if (slots == 0) return true;
  if (textures == nullptr) return false;
  SamplerState* fallback = gl_render_system_->GetStateCache().GetDefaultSamplerState();
  for (size_t j = 0; j < slots; ++j) {
    const BindingTables::TextureUnit& unit = tables_->texture_units[j];
    // Tested before the texture is read, so a null entry is accepted for a slot the program does
    // not use.
    if (unit.unit < 0) continue;
    Texture* texture = textures[j];
    if (texture == nullptr) return false;
    // The cast is unchecked: each texture passed in must be an OGLTexture.
    const int32_t kind = static_cast<OGLTexture*>(texture)->GetType();
    // An image slot accepts only a buffer view, while other slots take any kind that is valid.
    if (!texture->IsValid() || (unit.image && kind != kOGLTextureBufferView)) {
      VITREL_LOGI(kLogTagOgl, "Compute Pipeline Texute not valid. info:[%d, %d, %d, %d]", static_cast<int>(j),
                  unit.image ? 1 : 0, texture->IsValid() ? 1 : 0, static_cast<int>(kind));
      return false;
    }
    // A null array and a null entry both select the state cache's default sampler.
    SamplerState* sampler = samplers != nullptr && samplers[j] != nullptr ? samplers[j] : fallback;
    texture->Bind(unit.unit, sampler);
  }
  return true;
}

void OGLComputeProgram::UpdateUniformParam(ShaderParameter* table, const std::vector<int32_t>& locations, bool force) {
  // Compute programs link only on contexts with storage buffers: no version test here.
  GlProgramApplyTable(gl_render_system_, table, locations, force, true, true, &mat3_scratch_);
}

}  // namespace vitrel
