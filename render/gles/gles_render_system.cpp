#include "render/gles/gles_render_system.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include "render/base/engine_types.h"
#include "render/gles/egl_helper.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"
#include "render/base/log.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"

namespace vitrel {

namespace {

constexpr int32_t kGlesRsysTargetPoolCapacity = 32;
constexpr int32_t kGlesRsysObjectPoolCapacity = 128;
constexpr int64_t kGlesRsysUnset = -1;
// Largest pixel read accepted (bytes of the destination).
constexpr uint64_t kGlesRsysMaxReadBytes = 0x7FFFFFFFull;

const GLenum kGlesRsysBufferTargets[5] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
                                          GL_SHADER_STORAGE_BUFFER, GL_TEXTURE_BUFFER};
// Statistics group counting the binds of each buffer target.
const int32_t kGlesRsysBufferGroups[5] = {kStatVertexBuffer, kStatIndexBuffer, kStatUniformBuffer,
                                          kStatStorageBuffer, kStatTextureBuffer};

// Id of the calling thread: the host's thread service when installed, else
// the kernel's thread id.
uint64_t GlesRsysThreadId() {
  if (ThreadService* service = GetThreadService()) return service->GetCurrentThreadId();
  thread_local uint64_t tid = static_cast<uint64_t>(syscall(SYS_gettid));
  return tid;
}

// Bytes per pixel of a read in `format` / `type`; 0 for a pair not handled.
int32_t GlesRsysReadPixelBytes(GLenum format, GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
      switch (format) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA:
        case GL_RG: return 2;
        case GL_LUMINANCE:
        case GL_ALPHA:
        case GL_RED: return 1;
        default: return 0;
      }
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
    default: return 0;
  }
}

}  // namespace

OGLRenderSystem::OGLRenderSystem(RenderSystemVersion version)
    : RenderSystem(version), state_cache_(std::make_unique<OGLStateCache>()), ext_functions_(this) {
  for (int64_t& b : bound_buffers_) b = kGlesRsysUnset;
  ResetTextureCaches();
  render_target_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysTargetPoolCapacity);
  vertex_buffer_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  index_buffer_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  uniform_buffer_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  storage_buffer_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  texture_buffer_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  image_texture_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  texture_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  shared_texture_pool_ = MakeSmart<RecycleObjectPool>(0, kGlesRsysObjectPoolCapacity);
  VITREL_LOGI(kLogTagOgl, "version=%d", static_cast<int>(version));
}

OGLRenderSystem::~OGLRenderSystem() {
  VITREL_LOGI(kLogTagOgl, "version=%d", static_cast<int>(m_parameter.m_version));
  Destroy();
  state_cache_.reset();
  render_target_stack_.clear();
}

// --- lifecycle -----------------------------------------------------------------

bool OGLRenderSystem::Initialize(const GraphicsConfig* settings, uint32_t count) {
  if (m_bInit) return true;
  if (count != 0) {
    if (settings == nullptr) return false;
    const int32_t version = m_parameter.m_version;
    if (version < kRenderSystemVersion0 || version > kRenderSystemGLES3) return false;
    if (render_context_ == nullptr) render_context_ = MakeSmart<OGLRenderContext>(this);
    if (!render_context_->Initialize(settings, count) || !render_context_->MakeCurrent()) {
      render_context_.Reset();
      return false;
    }
  }
  m_parameter.m_threadID = GlesRsysThreadId();
  VITREL_LOGI(kLogTagOgl, "Initialize m_parameter.m_threadID:%lu",
              static_cast<unsigned long>(m_parameter.m_threadID));
  RenderSystem::Initialize(settings, count);
  m_bInit = false;  // set at the end, once everything is read
  state_cache_->Initialize();

  const GLESFunctions& gl = GLES();
  GLint image_units = 16;
  GLint combined_units = 16;
  gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &image_units);
  gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined_units);
  GLint units = image_units < combined_units ? image_units : combined_units;
  m_parameter.m_maxTextureUnits = units < 16 ? units : 16;
  GLint max_size = m_parameter.m_maxTextureSize;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  m_parameter.m_maxTextureSize = max_size;
  // Stays 1 where the anisotropy extension is missing (the query then fails).
  GLfloat anisotropy = 1.0f;
  gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
  m_parameter.m_maxAnisotropy = static_cast<int32_t>(anisotropy);
  GLint samples = m_parameter.m_maxMsaaSamples;
  ext_functions_.glGetInternalformativ(GL_RENDERBUFFER, GL_RGB8, 1, &samples);
  m_parameter.m_maxMsaaSamples = samples;
  VITREL_LOGI(kLogTagOgl, "m_maxMsaaSampleCount=%d", samples);
  GLint attribs = 16;
  gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
  vertex_attrib_limit_ = attribs < 16 ? attribs : 16;

  CollectionExtensions();

  const GLubyte* renderer = gl.GetString(GL_RENDERER);
  m_parameter.m_rendererName = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "";
  VITREL_LOGI(kLogTagOgl, "glGetString(GL_RENDERER)[%s]", m_parameter.m_rendererName.c_str());
  is_power_vr_ = m_parameter.m_rendererName.find("PowerVR") != std::string::npos;

  // Queries the driver does not know leave an error behind: clear them.
  for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
  }
  m_bInit = true;
  return true;
}

void OGLRenderSystem::Destroy() {
  VITREL_LOGI(kLogTagOgl, "m_bInit=%d", m_bInit ? 1 : 0);
  if (!m_bInit) return;
  m_bInit = false;
  CheckInThread();
  if (render_command_pool_) render_command_pool_->Clear();
  RecycleObjectPool* pools[] = {render_target_pool_.Get(),  vertex_buffer_pool_.Get(),  index_buffer_pool_.Get(),
                                uniform_buffer_pool_.Get(), storage_buffer_pool_.Get(), texture_buffer_pool_.Get(),
                                image_texture_pool_.Get(),  texture_pool_.Get(),        shared_texture_pool_.Get()};
  for (RecycleObjectPool* pool : pools) pool->Clear();
  const GLESFunctions& gl = GLES();
  for (int32_t i = 0; i < vertex_attrib_limit_; ++i) gl.DisableVertexAttribArray(static_cast<GLuint>(i));
  ResetTextureCaches();
  state_cache_->Reset();
  read_buffer_ = kGlesRsysUnset;
  ext_functions_.Reset();
  RenderSystem::Destroy();
}

void OGLRenderSystem::CheckInThread() {
  const uint64_t current = GlesRsysThreadId();
  if (current == m_parameter.m_threadID) return;
  VITREL_LOGI(kLogTagOgl,
              "Error: calling gl function in wrong thread, must be in renderThread!!!!!!! "
              "curThread:%lu,m_parameter.m_threadID:%lu",
              static_cast<unsigned long>(current), static_cast<unsigned long>(m_parameter.m_threadID));
  RecordError(kRenderErrorInvalidOperation, "Error: calling gl function in wrong thread, must be in renderThread!!!!!!!");
  fprintf(stderr,
          "Error: calling gl function in wrong thread, must be in renderThread!!!!!!! curThread:%lu,"
          "m_parameter.m_threadID:%lu\n",
          static_cast<unsigned long>(current), static_cast<unsigned long>(m_parameter.m_threadID));
  abort();
}

void OGLRenderSystem::CollectionExtensions() {
  const GLubyte* raw = GLES().GetString(GL_EXTENSIONS);
  const char* text = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
  VITREL_LOGI(kLogTagOgl, "glGetString(GL_EXTENSIONS)[%s]", text);
  extensions_.clear();
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (p > start) extensions_.emplace(start, static_cast<size_t>(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
}

bool OGLRenderSystem::IsSupport(int32_t feature) {
  const int32_t v = m_parameter.m_version;
  const int32_t minor = m_parameter.m_minorVersion;
  switch (feature) {
    case 0: return v == kRenderSystemGLES3;
    case 1: return ext_functions_.IsSupportASTC();
    case 2:
    case 4: return v == kRenderSystemVersion1 || (v == kRenderSystemGLES3 && minor >= 1);
    case 3: return v == kRenderSystemVersion1 || (v == kRenderSystemGLES3 && minor >= 2);
    case 5:
    case 6:
    case 7: return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
    case 8: return HasExtension("GL_EXT_multisampled_render_to_texture");
    default: return false;
  }
}

bool OGLRenderSystem::HasExtension(const char* name) {
  if (name == nullptr) return false;
  return extensions_.find(std::string_view(name)) != extensions_.end();
}

bool OGLRenderSystem::IsHuaweiDevice() {
  if (huawei_answer_ == 255) {
    huawei_answer_ = IsHuaweiFamilyDevice() ? 1 : 0;
    VITREL_LOGI(kLogTagOgl, "IsHuawei=%d", static_cast<int>(huawei_answer_));
  }
  return huawei_answer_ == 1;
}

// --- frames ----------------------------------------------------------------------

void OGLRenderSystem::BeginFrame() { BeginFrameStatistics(); }

void OGLRenderSystem::EndFrame() {
  ReleaseRetainedPrograms();
  EndFrameStatistics();
}

void OGLRenderSystem::ReclaimResources(int32_t budget_ms) {
  RecycleObjectPool* pools[] = {render_target_pool_.Get(),  vertex_buffer_pool_.Get(),  index_buffer_pool_.Get(),
                                uniform_buffer_pool_.Get(), storage_buffer_pool_.Get(), texture_buffer_pool_.Get(),
                                texture_pool_.Get(),        shared_texture_pool_.Get(), image_texture_pool_.Get()};
  for (RecycleObjectPool* pool : pools) pool->Reclaim(budget_ms);
}

// --- viewport, clears, states -----------------------------------------------------

void OGLRenderSystem::SetViewport(const Viewport& viewport) {
  CheckInThread();
  state_cache_->SetViewport(viewport);
}

const Viewport& OGLRenderSystem::GetViewport() { return state_cache_->GetViewport(); }

void OGLRenderSystem::Clear(uint32_t flags, const Vector4f& color, int32_t stencil, float depth) {
  CheckInThread();
  const GLESFunctions& gl = GLES();
  RenderSystemParameter& p = m_parameter;
  const BlendState* blend = state_cache_->GetBlendState();
  const DepthStencilState* ds = state_cache_->GetDepthStencilState();
  GLbitfield bits = 0;
  bool color_mask_changed = false;
  bool depth_mask_changed = false;
  bool stencil_mask_changed = false;
  if (flags & kClearColor) {
    if (blend != nullptr && blend->MasksAnyChannel()) {
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      color_mask_changed = true;
    }
    if (Vector4f::notEquals(color, p.m_clearColor)) {
      gl.ClearColor(color.x, color.y, color.z, color.w);
      p.m_clearColor = color;
    }
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearDepth) {
    if (ds != nullptr && ds->GetDesc().depth_write == 0) {
      gl.DepthMask(GL_TRUE);
      depth_mask_changed = true;
    }
    float diff = depth - p.m_clearDepth;
    if (diff > 1e-8f || diff < -1e-8f) {
      gl.ClearDepthf(depth);
      p.m_clearDepth = depth;
    }
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) {
    if (ds != nullptr && (ds->GetDesc().front.write_mask != 0xFFFF || ds->GetDesc().back.write_mask != 0xFFFF)) {
      gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFFFFFFFFu);
      stencil_mask_changed = true;
    }
    if (stencil != p.m_clearStencil) {
      gl.ClearStencil(stencil);
      p.m_clearStencil = stencil;
    }
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits != 0) gl.Clear(bits);
  if (color_mask_changed) {
    const BlendDesc& d = blend->GetDesc();
    gl.ColorMask(d.write_red & 1, d.write_green & 1, d.write_blue & 1, d.write_alpha & 1);
  }
  if (depth_mask_changed) gl.DepthMask(GL_FALSE);
  if (stencil_mask_changed) {
    gl.StencilMaskSeparate(GL_FRONT, ds->GetDesc().front.write_mask);
    gl.StencilMaskSeparate(GL_BACK, ds->GetDesc().back.write_mask);
  }
}

void OGLRenderSystem::ClearBuffers(uint32_t flags, const Vector4f* colors, const int32_t* draw_buffers,
                                   int32_t count, int32_t stencil, float depth) {
  const int32_t v = m_parameter.m_version;
  if (colors == nullptr || draw_buffers == nullptr || count < 0) count = 0;
  if (v != kRenderSystemVersion1 && v != kRenderSystemGLES3) {
    // ES 2.0 has one colour buffer: the entry for draw buffer 0 is cleared.
    const Vector4f* color0 = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      if (draw_buffers[i] == 0) {
        color0 = &colors[i];
        break;
      }
    }
    uint32_t plain_flags = flags;
    if (color0 == nullptr) plain_flags &= ~kClearColor;
    Clear(plain_flags, color0 != nullptr ? *color0 : m_parameter.m_clearColor, stencil, depth);
    return;
  }
  CheckInThread();
  const GLESFunctions& gl = GLES();
  const BlendState* blend = state_cache_->GetBlendState();
  const DepthStencilState* ds = state_cache_->GetDepthStencilState();
  bool color_mask_changed = false;
  bool depth_mask_changed = false;
  bool stencil_mask_changed = false;
  if ((flags & kClearColor) && blend != nullptr && blend->MasksAnyChannel()) {
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    color_mask_changed = true;
  }
  if ((flags & kClearDepth) && ds != nullptr && ds->GetDesc().depth_write == 0) {
    gl.DepthMask(GL_TRUE);
    depth_mask_changed = true;
  }
  if ((flags & kClearStencil) && ds != nullptr &&
      (ds->GetDesc().front.write_mask != 0xFFFF || ds->GetDesc().back.write_mask != 0xFFFF)) {
    gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFFFFFFFFu);
    stencil_mask_changed = true;
  }
  if ((flags & kClearDepth) && (flags & kClearStencil)) {
    ext_functions_.glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
  } else if (flags & kClearDepth) {
    ext_functions_.glClearBufferfv(GL_DEPTH, 0, &depth);
  } else if (flags & kClearStencil) {
    ext_functions_.glClearBufferiv(GL_STENCIL, 0, &stencil);
  }
  if (flags & kClearColor) {
    for (int32_t i = 0; i < count; ++i) {
      if (draw_buffers[i] < 0 || draw_buffers[i] > 7) continue;
      const GLfloat value[4] = {colors[i].x, colors[i].y, colors[i].z, colors[i].w};
      ext_functions_.glClearBufferfv(GL_COLOR, draw_buffers[i], value);
    }
  }
  if (color_mask_changed) {
    const BlendDesc& d = blend->GetDesc();
    gl.ColorMask(d.write_red & 1, d.write_green & 1, d.write_blue & 1, d.write_alpha & 1);
  }
  if (depth_mask_changed) gl.DepthMask(GL_FALSE);
  if (stencil_mask_changed) {
    gl.StencilMaskSeparate(GL_FRONT, ds->GetDesc().front.write_mask);
    gl.StencilMaskSeparate(GL_BACK, ds->GetDesc().back.write_mask);
  }
}

void OGLRenderSystem::ResetState() {
  if (!m_bInit) return;
  CheckInThread();
  const GLESFunctions& gl = GLES();
  state_cache_->Reset();
  ResetBufferCaches();
  for (int32_t i = 0; i < 5; ++i) {
    if (BufferTargetAvailable(i)) BindBuffer(kGlesRsysBufferTargets[i], 0);
  }
  ResetTextureCaches();
  m_parameter.m_clearColor = Vector4f{-1.0f, -1.0f, -1.0f, -1.0f};
  m_parameter.m_clearDepth = -1.0f;
  m_parameter.m_clearStencil = -1;
  gl.UseProgram(0);
  bound_program_ = 0;
  read_buffer_ = kGlesRsysUnset;
  for (int32_t i = 0; i < vertex_attrib_limit_; ++i) gl.DisableVertexAttribArray(static_cast<GLuint>(i));
  attribs_reset_ = true;
}

// --- buffer and object caches -------------------------------------------------------

int32_t OGLRenderSystem::BufferTargetIndex(uint32_t target) {
  for (int32_t i = 0; i < 5; ++i) {
    if (kGlesRsysBufferTargets[i] == target) return i;
  }
  return -1;
}

bool OGLRenderSystem::BufferTargetAvailable(int32_t index) const {
  const int32_t v = m_parameter.m_version;
  const int32_t minor = m_parameter.m_minorVersion;
  switch (index) {
    case 0:
    case 1: return true;
    case 2: return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
    case 3: return v == kRenderSystemVersion0 || (v == kRenderSystemGLES3 && minor >= 1);
    case 4: return v == kRenderSystemVersion0 || (v == kRenderSystemGLES3 && minor >= 2);
    default: return false;
  }
}

void OGLRenderSystem::ResetBufferCaches() {
  for (int64_t& b : bound_buffers_) b = kGlesRsysUnset;
}

void OGLRenderSystem::ResetTextureCaches() {
  active_texture_unit_ = -1;
  for (int i = 0; i < 16; ++i) {
    bound_textures_2d_[i] = kGlesRsysUnset;
    bound_textures_other_[i] = kGlesRsysUnset;
    bound_samplers_[i] = kGlesRsysUnset;
  }
}

void OGLRenderSystem::BindBuffer(uint32_t target, uint32_t name) {
  const int32_t index = BufferTargetIndex(target);
  if (index < 0 || !BufferTargetAvailable(index)) return;
  if (bound_buffers_[index] == static_cast<int64_t>(name)) return;
  GLES().BindBuffer(target, name);
  bound_buffers_[index] = name;
  m_parameter.m_groups[kGlesRsysBufferGroups[index]].binds.fetch_add(1, std::memory_order_relaxed);
}

void OGLRenderSystem::DeleteBuffer(uint32_t target, uint32_t name) {
  CheckInThread();
  if (name == 0) return;
  const int32_t index = BufferTargetIndex(target);
  if (index >= 0 && bound_buffers_[index] == static_cast<int64_t>(name)) BindBuffer(target, 0);
  // Vertex-attribute records naming the buffer would let a later buffer that
  // gets the same name skip its attribute pointer.
  ForgetVertexAttribBuffer(name);
  GLES().DeleteBuffers(1, &name);
}

void OGLRenderSystem::DeleteTexture(uint32_t name) {
  CheckInThread();
  if (name == 0) return;
  // GL unbinds a deleted texture from every unit: the caches follow.
  for (int i = 0; i < 16; ++i) {
    if (bound_textures_2d_[i] == static_cast<int64_t>(name)) bound_textures_2d_[i] = 0;
    if (bound_textures_other_[i] == static_cast<int64_t>(name)) bound_textures_other_[i] = 0;
  }
  GLES().DeleteTextures(1, &name);
}

void OGLRenderSystem::DeleteProgram(uint32_t name) {
  CheckInThread();
  if (name == 0) return;
  if (bound_program_ == name) {
    GLES().UseProgram(0);
    bound_program_ = 0;
  }
  GLES().DeleteProgram(name);
}

void OGLRenderSystem::SetReadBuffer(uint32_t buffer) {
  const int32_t v = m_parameter.m_version;
  if (v != kRenderSystemVersion1 && v != kRenderSystemGLES3) return;
  if (read_buffer_ == static_cast<int64_t>(buffer)) return;
  ext_functions_.glReadBuffer(buffer);
  read_buffer_ = buffer;
}

// --- read-back -------------------------------------------------------------------------

bool OGLRenderSystem::ReadPixel(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                                int32_t stride, PixelFormat format) {
  return ActualReadPixel(result, kTargetAttachmentColor0, x, y, width, height, stride, format, false);
}

bool OGLRenderSystem::ReadPixelAsync(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                                     PixelCallback callback, void* user_data, TargetAttachmentType attachment,
                                     int32_t stride, PixelFormat format) {
  if (attachment == kTargetAttachmentDepth || attachment == kTargetAttachmentStencil) return false;
  if (!ActualReadPixel(result, attachment, x, y, width, height, stride, format, true)) return false;
  if (callback != nullptr) callback(result, user_data);
  return true;
}

bool OGLRenderSystem::ActualReadPixel(ReadPixelResult& result, TargetAttachmentType attachment, int32_t x,
                                      int32_t y, int32_t width, int32_t height, int32_t stride, PixelFormat format,
                                      bool async) {
  (void)async;  // reads are made at once
  CheckInThread();
  result.ok = false;
  // Only colour attachments can be read with glReadPixels on OpenGL ES.
  if (attachment < kTargetAttachmentColor0 || attachment > kTargetAttachmentColor7) return false;
  if (width <= 0 || height <= 0 || stride < 0) return false;
  const GLESFunctions& gl = GLES();

  GLint framebuffer = 0;
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  SetReadBuffer(framebuffer == 0 ? GL_BACK : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));

  GLenum before = gl.GetError();
  VITREL_LOGI(kLogTagOgl, "glReadPixels Before error=%u", before);
  GLenum gl_format = GL_RGBA;
  GLenum gl_type = GL_UNSIGNED_BYTE;
  if (format != kPixelFormatRGBA8) {
    GLint type = 0;
    gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    VITREL_LOGI(kLogTagOgl, "glReadPixels GL_IMPLEMENTATION_COLOR_READ_TYPE type = %d error=%u", type,
                gl.GetError());
    GLint fmt = 0;
    gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &fmt);
    VITREL_LOGI(kLogTagOgl, "glReadPixels GL_IMPLEMENTATION_COLOR_READ_FORMAT format = %d error=%u", fmt,
                gl.GetError());
    gl_format = static_cast<GLenum>(fmt);
    gl_type = static_cast<GLenum>(type);
  }
  VITREL_LOGI(kLogTagOgl, "glReadPixels format=%d, type=%d", static_cast<int>(gl_format), static_cast<int>(gl_type));
  const int32_t bpp = GlesRsysReadPixelBytes(gl_format, gl_type);
  if (bpp == 0) return false;

  const uint64_t row_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp);
  const uint64_t row_stride = stride == 0 ? row_bytes : static_cast<uint64_t>(stride);
  if (row_stride < row_bytes || row_stride * static_cast<uint64_t>(height) > kGlesRsysMaxReadBytes) return false;
  result.pixels.resize(static_cast<size_t>(row_stride * static_cast<uint64_t>(height)));

  const bool unaligned = (row_bytes % 4) != 0;
  if (unaligned) gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(x, y, width, height, gl_format, gl_type, result.pixels.data());
  if (unaligned) gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  const GLenum error = gl.GetError();
  VITREL_LOGI(kLogTagOgl, "glReadPixels (%d, %d), (%d, %d), %d, (%d, %d) %u clearError=%u", x, y, width, height,
              static_cast<int>(row_stride), static_cast<int>(gl_format), static_cast<int>(gl_type), error, before);
  if (error != GL_NO_ERROR) {
    VITREL_LOGE(kLogTagOgl, "glReadPixels error = %d, (%d, %d), (%d, %d), %d, (%d, %d)", static_cast<int>(error), x,
                y, width, height, static_cast<int>(row_stride), static_cast<int>(gl_format),
                static_cast<int>(gl_type));
    return false;
  }
  // Rows were read tightly packed: spread them to the stride, last row first.
  if (row_stride != row_bytes) {
    uint8_t* base = result.pixels.data();
    for (int32_t row = height - 1; row > 0; --row) {
      memmove(base + static_cast<uint64_t>(row) * row_stride, base + static_cast<uint64_t>(row) * row_bytes,
              static_cast<size_t>(row_bytes));
    }
  }
  result.x = x;
  result.y = y;
  result.width = width;
  result.height = height;
  result.stride = static_cast<int32_t>(row_stride);
  result.bytes_per_pixel = bpp;
  result.format = format;
  result.gl_format = gl_format;
  result.gl_type = gl_type;
  result.ok = true;
  return true;
}

}  // namespace vitrel
