/*
 * Links a vertex and a pixel stage into a GL program, works out where each table member and
 * texture slot lands in it, and uploads values on Apply. Create tries a program of the share group
 * first, then a stored binary, then a real link. ResolveTable records locations in the order of
 * the table's members and Apply walks both by index, so that order must not change after Create. A
 * shared program holds the uniform values of its latest user, so a change of user forces a full
 * upload. Apply does not select the program: glUniform calls go to the current one, so it must be
 * in use already.
 */
#include "render/gles/gl_shader_program.h"

#include <string.h>

#include <vector>

#include "render/base/log.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gl_program_binary_cache.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_shared_programs.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {

namespace {

// Member kinds that are not uploaded with glUniform*: a uniform block (its
// bound object is a uniform buffer) and a storage buffer.
constexpr int32_t kGlProgramUniformBlock = 0x3001;
constexpr int32_t kGlProgramStorageBuffer = 0x4001;

// Largest indexed binding point of uniform and storage buffers.
constexpr int32_t kGlProgramBindingPoints = 24;

// Where this is false, block members keep location -1 and the apply loop passes over them.
bool GlProgramHasUniformBlocks(const RenderSystem* rs) {
  const int32_t v = rs->GetParameter().m_version;
  return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
}

// ES 3 offers storage buffers from minor version 1 on: 3.0 gives false, 3.1 gives true.
bool GlProgramHasStorageBuffers(const RenderSystem* rs) {
  const int32_t v = rs->GetParameter().m_version;
  return v == kRenderSystemVersion0 || (v == kRenderSystemGLES3 && rs->GetParameter().m_minorVersion >= 1);
}

// FNV-1a over the bytes of `data`, continuing `hash`.
uint64_t GlProgramDigest(uint64_t hash, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The exclusive-or comes before the multiplication, as FNV-1a requires; the product wraps at 64
  // bits by design.
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

uint64_t GlProgramDigestText(uint64_t hash, const std::string& text) {
  // The length goes in ahead of the text so that neighbouring names cannot run together: "ab" then
  // "c" digests differently from "a" then "bc".
  const uint64_t size = text.size();
  hash = GlProgramDigest(hash, &size, sizeof size);
  return GlProgramDigest(hash, text.data(), text.size());
}

// Values are widened to 64 bits, so each one adds eight bytes whatever its original type.
uint64_t GlProgramDigestInt(uint64_t hash, int64_t value) { return GlProgramDigest(hash, &value, sizeof value); }

// Digest of what the resolution of a program's tables reads: the names,
// kinds and order of every member and slot of both stages' tables. Two
// programs of equal stage sources and equal digests resolve to the same
// binding points and texture units.
uint64_t GlProgramLayoutDigest(Shader* const stages[2]) {
  uint64_t hash = 0xcbf29ce484222325ull;
  // Walks the tables in the order in which Create resolves them, because binding points and
  // texture units are numbered in that order.
  for (int32_t kind = kShaderSetOwn; kind <= kShaderSetPipeline; ++kind) {
    for (int32_t s = 0; s < 2; ++s) {
      const ShaderParameter* table = stages[s]->GetParameter(kind);
      // A missing table leaves its own mark, so the same table in another stage or set gives a
      // different digest.
      hash = GlProgramDigestInt(hash, table != nullptr ? 1 : 0);
      if (table == nullptr) continue;
      hash = GlProgramDigestInt(hash, static_cast<int64_t>(table->GetMembers().size()));
      for (const ShaderMember& m : table->GetMembers()) {
        hash = GlProgramDigestText(hash, m.name);
        hash = GlProgramDigestText(hash, m.block_name);
        hash = GlProgramDigestInt(hash, m.type);
        hash = GlProgramDigestInt(hash, static_cast<int64_t>(m.binding));
      }
      const std::vector<ShaderTextureSlot>* lists[3] = {&table->GetTextureSlots(), &table->GetSlots2(),
                                                        &table->GetSlots3()};
      for (const std::vector<ShaderTextureSlot>* list : lists) {
        // The list length separates the three lists; moving a slot from one to the next changes
        // the digest.
        hash = GlProgramDigestInt(hash, static_cast<int64_t>(list->size()));
        for (const ShaderTextureSlot& slot : *list) {
          hash = GlProgramDigestText(hash, slot.texture_name);
          hash = GlProgramDigestText(hash, slot.sampler_name);
          hash = GlProgramDigestInt(hash, slot.slot_kind);
        }
      }
    }
  }
  return hash;
}

}  // namespace

// Binds the uniform buffer set for member `m` to binding point `location`. On false nothing was
// bound, and the point keeps whatever buffer it had.
bool GlProgramBindUniformBlock(const ShaderParameter& table, const ShaderMember& m, int32_t location,
                               OGLExtFunctions& ext, OGLBufferBindings& buffers) {
  // A negative index means no object is assigned. Uniform buffers are looked up among the table's
  // bound textures, not its bound buffers.
  RecycleObject* bound = m.object_index >= 0 ? table.GetBoundTexture(static_cast<uint32_t>(m.object_index)) : nullptr;
  // The dynamic cast filters out null and objects of other kinds; the static cast then relies on
  // uniform buffers here being the GL class.
  const OGLUniformBuffer* buffer = static_cast<const OGLUniformBuffer*>(dynamic_cast<const UniformBuffer*>(bound));
  if (buffer == nullptr || !buffer->IsValid()) {
    VITREL_LOGI(kLogTagOgl, "UBO not valid [%s,%ld][%p]", m.name.c_str(), static_cast<long>(m.binding),
                static_cast<const void*>(bound));
    return false;
  }
  const ParameterBlock* block = buffer->GetBlock();
  const uint64_t block_id = block != nullptr ? block->GetDesc().id : UniformBlockDesc::kInvalidId;
  // For a block member `binding` holds the id of the expected block, not a GL binding point; the
  // GL point arrives in `location`. The test keeps a buffer with another layout from being read as
  // this block.
  if (block_id != m.binding) {
    VITREL_LOGI(kLogTagOgl, "UBO not same [%s,%ld][%s,%ld]", m.name.c_str(), static_cast<long>(m.binding),
                block != nullptr ? block->GetName().c_str() : "", static_cast<long>(block_id));
    return false;
  }
  ext.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(location), buffer->GetGLName());
  // glBindBufferBase also replaces the general GL_UNIFORM_BUFFER binding, so the tracker must be
  // told or it would go on reporting the earlier buffer.
  buffers.Note(GL_UNIFORM_BUFFER, buffer->GetGLName());
  return true;
}

// Uploads one plain uniform, or an array of them, from the table's data into the current program.
void GlProgramUploadUniform(GLint location, const ShaderMember& m, const uint8_t* data, uint32_t data_size,
                            std::vector<float>* mat3_scratch) {
  // A count of 0 marks a member that is not an array, which GL takes as one element.
  const GLsizei n = m.array_count > 0 ? m.array_count : 1;
  const uint32_t bytes = ShaderParamElementSize(m.type) * static_cast<uint32_t>(n);
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. With 64 bytes of data, 16 bytes at offset 48 fit; at offset 52 only 12 remain
  // and the upload is skipped.
  if (data == nullptr || bytes == 0 || m.byte_offset > data_size || bytes > data_size - m.byte_offset) return;
  const uint8_t* p = data + m.byte_offset;
  const GLfloat* f = reinterpret_cast<const GLfloat*>(p);
  const GLint* iv = reinterpret_cast<const GLint*>(p);
  switch (m.type) {
    case kShaderParamFloat:
      glUniform1fv(location, n, f);
      break;
    case kShaderParamVec2:
      glUniform2fv(location, n, f);
      break;
    case kShaderParamVec3:
      glUniform3fv(location, n, f);
      break;
    case kShaderParamVec4:
      glUniform4fv(location, n, f);
      break;
    case kShaderParamInt:
      glUniform1iv(location, n, iv);
      break;
    case kShaderParamInt4:
      glUniform4iv(location, n, iv);
      break;
    case kShaderParamMat3: {
      // Stored as three 16-byte columns; GL takes nine packed floats.
      mat3_scratch->resize(static_cast<size_t>(n) * 9);
      // Matrix k starts at byte 48k and its column c 16c further on. For k = 1 and c = 2, three
      // floats are copied from byte 80 to index 15, and the fourth float of the column is dropped.
      for (GLsizei k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) memcpy(&(*mat3_scratch)[k * 9 + c * 3], p + k * 48 + c * 16, 3 * sizeof(float));
      }
      glUniformMatrix3fv(location, n, GL_FALSE, mat3_scratch->data());
      break;
    }
    case kShaderParamMat4:
      // A 4x4 matrix is sixteen floats without padding, so it needs no repacking.
      glUniformMatrix4fv(location, n, GL_FALSE, f);
      break;
    default:
      break;
  }
}

OGLShaderProgram::OGLShaderProgram(OGLRenderSystem* render_system)
    : ShaderProgram(render_system), gl_render_system_(render_system) {}

OGLShaderProgram::~OGLShaderProgram() {
  // program_ is set only once Create has succeeded, so a zero here means there is no program,
  // share or accounted memory to give back.
  if (program_ != 0) {
    // Only the wrapper that linked the program attached its stages (one
    // loaded from a binary has none); a linked program no longer needs
    // them, so they go even while other users keep the program.
    if (vertex_shader_ && attached_) glDetachShader(program_, vertex_shader_->GetHandle());
    if (pixel_shader_ && attached_) glDetachShader(program_, pixel_shader_->GetHandle());
    attached_ = false;
    // A shared program is deleted by its last user.
    const bool last = shared_ == nullptr || OGLSharedPrograms::Release(shared_);
    shared_ = nullptr;
    // Deletion goes through the render system; a program that still has other users is left alone.
    if (last) gl_render_system_->DeleteProgram(program_);
    program_ = 0;
    // Gives back the amounts that the allocation returned, not sizes computed again from tables
    // that may have changed since.
    gl_render_system_->FreeGraphicsMemory(static_cast<int32_t>(accounted_[0]), GPU_RES_PROGRAM_VERTEX, kTraceIdSystem);
    gl_render_system_->FreeGraphicsMemory(static_cast<int32_t>(accounted_[1]), GPU_RES_PROGRAM_PIXEL, kTraceIdSystem);
  }
  for (auto& kind : bindings_) {
    for (StageBindings& b : kind) b = StageBindings();
  }
  // The use counts are dropped while the stages are still held, because Reset may release the last
  // reference.
  if (vertex_shader_) vertex_shader_->RemoveProgramUse();
  if (pixel_shader_) pixel_shader_->RemoveProgramUse();
  vertex_shader_.Reset();
  pixel_shader_.Reset();
}

GPUOperateResult OGLShaderProgram::Create(VertexShader* vs, PixelShader* ps) {
  // A wrapper links once: later calls return success and ignore the stages passed in.
  if (program_ != 0) return 0;
  if (vs == nullptr || ps == nullptr || !vs->IsValid() || !ps->IsValid()) {
    gl_render_system_->RecordError(kShaderProgramInvalidInput, "OGL Program input invalid");
    VITREL_REPORT(kLogTagOgl, "OGL Program input invalid! vs=%p, ps=%p", static_cast<void*>(vs),
                  static_cast<void*>(ps));
    return kShaderProgramInvalidInput;
  }
  GLint status = GL_FALSE;
  // Programs of two GL stages are keyed by their source texts: a binary kept
  // from an earlier link (this start or an imported one) replaces linking,
  // and a program a member of the share group linked replaces both.
  const OGLVertexShader* gl_vs = dynamic_cast<const OGLVertexShader*>(vs);
  const OGLPixelShader* gl_ps = dynamic_cast<const OGLPixelShader*>(ps);
  OGLProgramBinaryCache& binaries = gl_render_system_->ProgramBinaries();
  OGLProgramBinaryCache::Key key;
  OGLSharedProgramKey shared_key;
  // Sharing and stored binaries need the source keys of both stages. Stages of another class, or
  // with key 0, still link, but the program stays private to this wrapper.
  const bool keyed = gl_vs != nullptr && gl_ps != nullptr && gl_vs->GetSourceKey() != 0 && gl_ps->GetSourceKey() != 0;
  Shader* stages[2] = {vs, ps};
  if (keyed) {
    key.vertex = gl_vs->GetSourceKey();
    key.pixel = gl_ps->GetSourceKey();
    shared_key.vertex_source = key.vertex;
    shared_key.pixel_source = key.pixel;
    shared_key.vertex_size = vs->GetSourceSize();
    shared_key.pixel_size = ps->GetSourceSize();
    // Block binding points and sampler units are stored in the GL program, so users whose tables
    // resolve differently must not share one. The binary key does without the digest because a
    // loaded program is resolved afresh.
    shared_key.layout = GlProgramLayoutDigest(stages);
    shared_key.version = gl_render_system_->GetParameter().m_version;
  }
  from_binary_ = false;
  attached_ = false;
  shared_ = keyed ? OGLSharedPrograms::Acquire(gl_render_system_, shared_key) : nullptr;
  GLuint program = 0;
  if (shared_ != nullptr) {
    program = shared_->name;
    status = GL_TRUE;
    // The binaries this render system exports cover every program it draws
    // with, as when it linked each one itself.
    if (!binaries.Holds(key)) binaries.Capture(key, program);
  } else {
    program = glCreateProgram();
  }
  // If glCreateProgram returned 0, status is still GL_FALSE and the failure branch below takes
  // over.
  if (program != 0 && shared_ == nullptr) {
    // A loaded binary is already linked, so the stages are not attached and attached_ stays false.
    if (keyed && binaries.Load(key, program)) {
      status = GL_TRUE;
      from_binary_ = true;
    } else {
      glAttachShader(program, vs->GetHandle());
      glAttachShader(program, ps->GetHandle());
      attached_ = true;
      binaries.PrepareLink(program);
      glLinkProgram(program);
      glGetProgramiv(program, GL_LINK_STATUS, &status);
      // A binary can be read only from a program that has linked, so capture waits for the status.
      if (status == GL_TRUE && keyed) binaries.Capture(key, program);
    }
    // Reached by linked and loaded programs alike, so later users of the share group can skip both
    // steps.
    if (status == GL_TRUE && keyed) shared_ = OGLSharedPrograms::Publish(gl_render_system_, shared_key, program);
  }
  // shared_ is null whenever this branch runs, since an entry is taken or published only with a
  // good status. program_ is still 0, so the destructor frees nothing and Create may be called
  // again.
  if (status != GL_TRUE) {
    // The log is read before the program is deleted; name 0 gives empty text.
    const std::vector<char> info = GlInfoLog(program, true);
    VITREL_REPORT(kLogTagOgl, "OGL ShaderProgram error = %s, vs:%s ps:%s", info.data(), vs->GetName().c_str(),
                  ps->GetName().c_str());
    gl_render_system_->RecordError(kShaderProgramLinkFailed, "OGL ShaderProgram error = %s, vs:%s ps:%s", info.data(),
                                   vs->GetName().c_str(), ps->GetName().c_str());
    if (program != 0) {
      if (attached_) {
        glDetachShader(program, vs->GetHandle());
        glDetachShader(program, ps->GetHandle());
      }
      gl_render_system_->DeleteProgram(program);
    }
    attached_ = false;
    return kShaderProgramLinkFailed;
  }
  // Must be set before the tables are resolved, because ResolveTable queries program_.
  program_ = program;
  vertex_shader_ = vs;
  pixel_shader_ = ps;
  vs->AddProgramUse();
  ps->AddProgramUse();

  // Vertex inputs: the element names of the vertex stage's layout.
  attribute_locations_.clear();
  attribute_mask_ = 0;
  if (const OGLVertexLayout* layout = dynamic_cast<const OGLVertexLayout*>(vs->GetVertexLayout())) {
    attribute_locations_.reserve(layout->GetElementCount());
    for (const OGLVertexLayout::Element& e : layout->GetElements()) {
      const GLint location = glGetAttribLocation(program, e.name.c_str());
      // Inputs the program does not use are stored as -1, which keeps this list parallel to the
      // layout's elements.
      attribute_locations_.push_back(location);
      // One bit per location in use: locations 0 and 3 give 9. The bound keeps the shift within 32
      // bits.
      if (location >= 0 && location < 32) attribute_mask_ |= 1u << location;
    }
  }

  // Own tables first, then the pipeline tables; block binding points and
  // texture units count on over both stages and both sets.
  int32_t next_block_binding = 0;
  int32_t next_texture_unit = 0;
  for (int32_t kind = kShaderSetOwn; kind <= kShaderSetPipeline; ++kind) {
    for (int32_t s = 0; s < 2; ++s) {
      // The two counters run through all four calls. If the vertex stage's own table takes points
      // 0 and 1, the first block of the pixel stage's own table gets 2, so no two members share a
      // point.
      ResolveTable(stages[s]->GetParameter(kind), &bindings_[kind][s], &next_block_binding, &next_texture_unit);
    }
  }

  for (int32_t s = 0; s < 2; ++s) {
    uint32_t bytes = 0;
    for (int32_t kind = kShaderSetOwn; kind <= kShaderSetPipeline; ++kind) {
      if (const ShaderParameter* table = stages[s]->GetParameter(kind)) bytes += table->GetDataSize();
    }
    // Each stage is charged for the data of both its tables, and the returned amount is kept for
    // the destructor.
    accounted_[s] = static_cast<uint32_t>(gl_render_system_->AllocGraphicsMemory(
        static_cast<int32_t>(bytes), kGPUAllocFlagShader, s == 0 ? GPU_RES_PROGRAM_VERTEX : GPU_RES_PROGRAM_PIXEL,
        kTraceIdSystem));
  }
  return 0;
}

void OGLShaderProgram::ResolveTable(ShaderParameter* table, StageBindings* out, int32_t* next_block_binding,
                                    int32_t* next_texture_unit) {
  *out = StageBindings();
  // `present` stays false for a missing table, and Apply skips it.
  if (table == nullptr) return;
  out->present = true;
  const bool blocks = GlProgramHasUniformBlocks(gl_render_system_);
  OGLExtFunctions& ext = gl_render_system_->GetExtFunctions();

  const std::vector<ShaderMember>& members = table->GetMembers();
  // Starts each member at -1, the mark for nothing to write, so the `continue` branches below need
  // no further work.
  out->member_locations.assign(members.size(), -1);
  for (size_t i = 0; i < members.size(); ++i) {
    const ShaderMember& m = members[i];
    if (m.type == kGlProgramStorageBuffer) {
      // A storage member's binding point is the one given in the table; GL is not asked.
      out->member_locations[i] = static_cast<int32_t>(m.binding);
    } else if (m.type == kGlProgramUniformBlock) {
      if (!blocks) continue;
      GLuint index = ext.glGetUniformBlockIndex(program_, m.name.c_str());
      // The member name is tried first; the block name serves shaders that declare the block under
      // that name.
      if (index == GL_INVALID_INDEX && !m.block_name.empty()) {
        index = ext.glGetUniformBlockIndex(program_, m.block_name.c_str());
      }
      // Points 0 to 23 are handed out. A block that the program does not contain takes no point,
      // so the next one found gets it.
      if (index == GL_INVALID_INDEX || *next_block_binding >= kGlProgramBindingPoints) continue;
      const int32_t binding = (*next_block_binding)++;
      // The link from block to point is kept in the program, so Apply has only to bind a buffer to
      // the point.
      ext.glUniformBlockBinding(program_, index, static_cast<GLuint>(binding));
      out->member_locations[i] = binding;
    } else {
      out->member_locations[i] = glGetUniformLocation(program_, m.name.c_str());
    }
  }

  for (const ShaderTextureSlot& slot : table->GetTextureSlots()) {
    StageBindings::TextureSlot t;
    t.kind1 = slot.slot_kind == 1;
    t.location = glGetUniformLocation(program_, slot.texture_name.c_str());
    // Some shaders name the uniform after the sampler, so that name is tried when the texture's is
    // not found.
    if (t.location < 0 && !slot.sampler_name.empty()) {
      t.location = glGetUniformLocation(program_, slot.sampler_name.c_str());
    }
    // Only slots found in the program use up a unit: of three slots with the second absent, the
    // first gets 0 and the third gets 1. The absent one is still stored, so indices match the
    // table's slots.
    if (t.location >= 0) t.unit = (*next_texture_unit)++;
    out->texture_slots.push_back(t);
  }
  for (const ShaderTextureSlot& slot : table->GetSlots2()) {
    StageBindings::ObjectSlot o;
    o.location = glGetUniformLocation(program_, slot.texture_name.c_str());
    // The slot description is stored beside the location, so the binding record can be read
    // without going back to the table.
    o.desc = slot;
    out->image_slots.push_back(o);
  }
  for (const ShaderTextureSlot& slot : table->GetSlots3()) {
    StageBindings::ObjectSlot o;
    o.location = glGetUniformLocation(program_, slot.texture_name.c_str());
    o.desc = slot;
    out->storage_slots.push_back(o);
  }
}

// Sends the values of all four tables to the program. Without `force`, plain uniforms go out only
// when marked dirty, while buffers are bound on each call.
void OGLShaderProgram::Apply(bool force) {
  if (program_ == 0) return;
  // Another user of a shared program drew since this one uploaded: the
  // program holds that user's values.
  if (OGLSharedPrograms::TakeTurn(shared_, this)) {
    force = true;
    // Clearing this makes the loop below write the texture units again, along with the forced
    // uniforms.
    applied_once_ = false;
  }
  Shader* stages[2] = {vertex_shader_.Get(), pixel_shader_.Get()};
  for (int32_t kind = kShaderSetOwn; kind <= kShaderSetPipeline; ++kind) {
    for (int32_t s = 0; s < 2; ++s) {
      const StageBindings& b = bindings_[kind][s];
      ShaderParameter* table = stages[s]->GetParameter(kind);
      // `present` tells whether the table existed at Create; the pointer is fetched anew and may
      // be null by now.
      if (!b.present || table == nullptr) continue;
      // Texture units are uniform values that the program keeps, so once per turn of this user is
      // enough.
      if (!applied_once_) {
        for (const StageBindings::TextureSlot& t : b.texture_slots) {
          if (t.location >= 0) glUniform1i(t.location, t.unit);
        }
      }
      // Image and storage slots (kinds 2 and 3) keep their resolved
      // locations; their units and binding points come from the shader's
      // layout qualifiers.
      UpdateUniformParam(table, b.member_locations, force);
    }
  }
  applied_once_ = true;
}

void OGLShaderProgram::UpdateUniformParam(ShaderParameter* table, const std::vector<int32_t>& locations, bool force) {
  // Invalid storage buffers are passed over without a log line here. The scratch vector is a
  // member so that its memory is reused from one matrix upload to the next.
  GlProgramApplyTable(gl_render_system_, table, locations, force, GlProgramHasStorageBuffers(gl_render_system_), false,
                      &mat3_scratch_);
}

void GlProgramApplyTable(OGLRenderSystem* rs, ShaderParameter* table, const std::vector<int32_t>& locations, bool force,
                         bool storage_usable, bool log_invalid_storage, std::vector<float>* mat3_scratch) {
  if (table == nullptr) return;
  const std::vector<ShaderMember>& members = table->GetMembers();
  // Takes the shorter length, so a member list that has grown or shrunk since Create cannot cause
  // a read past either end.
  const size_t count = members.size() < locations.size() ? members.size() : locations.size();
  const uint8_t* data = table->GetData();
  const uint32_t data_size = table->GetDataSize();
  OGLExtFunctions& ext = rs->GetExtFunctions();
  for (size_t i = 0; i < count; ++i) {
    const int32_t location = locations[i];
    // Members that the program does not use, or that got no binding point, were resolved to -1.
    if (location < 0) continue;
    const ShaderMember& m = members[i];
    if (m.type == kGlProgramStorageBuffer) {
      RecycleObject* bound =
          m.object_index >= 0 ? table->GetBoundBuffer(static_cast<uint32_t>(m.object_index)) : nullptr;
      // Buffers of this render system are its GL classes.
      const OGLStorageBuffer* buffer = static_cast<const OGLStorageBuffer*>(dynamic_cast<const StorageBuffer*>(bound));
      if (buffer == nullptr || !buffer->IsValid()) {
        if (log_invalid_storage) {
          VITREL_LOGI(kLogTagOgl, "SSBO not valid [%s,%ld][%p]", m.name.c_str(), static_cast<long>(m.binding),
                      static_cast<const void*>(bound));
        }
        continue;
      }
      // A storage member declares the least byte size it expects with its
      // offset field.
      if (buffer->GetAccountedSize() < m.declared_offset) {
        VITREL_LOGI(kLogTagOgl, "SSBO not same [%s,%ld] size [%d,%d]", m.name.c_str(), static_cast<long>(m.binding),
                    buffer->GetAccountedSize(), m.declared_offset);
        continue;
      }
      // Comes after the checks above, so a size mismatch is logged even where storage buffers
      // cannot be bound.
      if (location >= kGlProgramBindingPoints || !storage_usable) continue;
      ext.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(location), buffer->GetGLName());
      rs->Buffers().Note(GL_SHADER_STORAGE_BUFFER, buffer->GetGLName());
      continue;
    }
    if (m.type == kGlProgramUniformBlock) {
      // Bound on each call whatever the dirty flag says, because binding points belong to the
      // context and another program may have changed them. A failed bind does not stop the
      // remaining members.
      GlProgramBindUniformBlock(*table, m, location, ext, rs->Buffers());
      continue;
    }
    // Plain uniforms keep their values in the program between draws, so an unchanged one can be
    // left out.
    if (m.dirty == 0 && !force) continue;
    GlProgramUploadUniform(location, m, data, data_size, mat3_scratch);
  }
  // Runs after the whole loop and covers skipped members too, so the next unforced call sends only
  // what is changed from here on.
  table->ClearDirty();
}

}  // namespace vitrel
