#include "render/gles/gles_render_system.h"

#include <GLES3/gl32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <GLES2/gl2ext.h>

#include <string_view>
#include <utility>

#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/gles/egl_helper.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"
#include "render/system/render_share_group.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"

namespace vitrel {

namespace {

// The first OpenGL ES version with base-vertex draws.
constexpr GLint kBaseVertexMajor = 3;
constexpr GLint kBaseVertexMinor = 2;

// Id of the calling thread: the host's thread service when installed, else
// the kernel's thread id.
uint64_t GlesRsysThreadId() {
  if (ThreadService* service = GetThreadService()) return service->GetCurrentThreadId();
  thread_local uint64_t tid = static_cast<uint64_t>(syscall(SYS_gettid));
  return tid;
}

// Write masks a clear opened because the bound states close them.
struct OpenedClearMasks {
  bool color = false;
  bool depth = false;
  bool stencil = false;
};

// Opens the write masks of the cleared buffers that the bound blend and
// depth-stencil states close.
OpenedClearMasks OpenClearMasks(const GLESFunctions& gl, uint32_t flags, const BlendState* blend,
                                const DepthStencilState* ds) {
  OpenedClearMasks opened;
  if ((flags & kClearColor) && blend != nullptr && blend->MasksAnyChannel()) {
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    opened.color = true;
  }
  if ((flags & kClearDepth) && ds != nullptr && ds->GetDesc().depth_write == 0) {
    gl.DepthMask(GL_TRUE);
    opened.depth = true;
  }
  if ((flags & kClearStencil) && ds != nullptr &&
      (ds->GetDesc().front.write_mask != 0xFFFF || ds->GetDesc().back.write_mask != 0xFFFF)) {
    gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFFFFFFFFu);
    opened.stencil = true;
  }
  return opened;
}

// Puts back the masks of the bound states after a clear.
void RestoreClearMasks(const GLESFunctions& gl, const OpenedClearMasks& opened, const BlendState* blend,
                       const DepthStencilState* ds) {
  if (opened.color) {
    const BlendDesc& d = blend->GetDesc();
    gl.ColorMask(d.write_red & 1, d.write_green & 1, d.write_blue & 1, d.write_alpha & 1);
  }
  if (opened.depth) gl.DepthMask(GL_FALSE);
  if (opened.stencil) {
    gl.StencilMaskSeparate(GL_FRONT, ds->GetDesc().front.write_mask);
    gl.StencilMaskSeparate(GL_BACK, ds->GetDesc().back.write_mask);
  }
}

}  // namespace

OGLRenderSystem::OGLRenderSystem(RenderSystemVersion version)
    : RenderSystem(version),
      state_cache_(std::make_unique<OGLStateCache>()),
      ext_functions_(this),
      buffers_(m_parameter),
      textures_(m_parameter, ext_functions_),
      targets_(m_parameter, ext_functions_),
      draw_path_(*this, *state_cache_, buffers_, ext_functions_, device_),
      read_backs_(*this) {
  VITREL_LOGI(kLogTagOgl, "version=%d", static_cast<int>(version));
}

OGLRenderSystem::~OGLRenderSystem() {
  VITREL_LOGI(kLogTagOgl, "version=%d", static_cast<int>(m_parameter.m_version));
  Destroy();
  RenderShareGroup::Leave(this);
  // Objects made or released after Destroy (or by a system that never
  // initialized) wait in the pools, each holding its pool: clearing here
  // breaks that cycle. They hold no GL names.
  pools_.Clear();
  state_cache_.reset();
  targets_.Clear();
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
  RenderShareGroup::SetThread(this, m_parameter.m_threadID);
  VITREL_LOGI(kLogTagOgl, "Initialize m_parameter.m_threadID:%lu", static_cast<unsigned long>(m_parameter.m_threadID));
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
  device_.SetVertexAttribLimit(attribs < 16 ? attribs : 16);
  // The context's own version: a host's context may be newer than the one
  // the render system was told of (an ES 2 context knows neither query and
  // leaves 0).
  GLint major = 0;
  GLint minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  device_.SetBaseVertexDraws(major > kBaseVertexMajor || (major == kBaseVertexMajor && minor >= kBaseVertexMinor));

  CollectionExtensions();

  const GLubyte* renderer = gl.GetString(GL_RENDERER);
  m_parameter.m_rendererName = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "";
  VITREL_LOGI(kLogTagOgl, "glGetString(GL_RENDERER)[%s]", m_parameter.m_rendererName.c_str());
  device_.SetRendererName(m_parameter.m_rendererName);

  read_backs_.Open();
  program_binaries_.Initialize(m_parameter.m_version == kRenderSystemGLES3, HasExtension("GL_OES_get_program_binary"));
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
  // What this system made on the share group and others still hold (the
  // per-frame targets its views took turns on with theirs) stays alive with
  // a member drawing on this thread.
  HandOverSharedTextures();
  render_command_pool_->Clear();
  pools_.Clear();
  compute_pass_ = nullptr;
  state_reset_ = false;
  read_backs_.Close();
  draw_path_.DisableAttribArrays();
  textures_.Reset();
  state_cache_->Reset();
  targets_.ResetReadBuffer();
  ext_functions_.Reset();
  program_binaries_.Reset();
  RenderShareGroup::Leave(this);
  RenderSystem::Destroy();
}

bool OGLRenderSystem::ExportPipelineCache(std::vector<uint8_t>* out) {
  if (out == nullptr) return false;
  out->clear();
  if (!m_bInit) return false;
  CheckInThread();
  return program_binaries_.Export(out);
}

bool OGLRenderSystem::ImportPipelineCache(const uint8_t* data, size_t size) {
  if (!m_bInit) return false;
  CheckInThread();
  return program_binaries_.Import(data, size);
}

void OGLRenderSystem::CheckInThread() {
  const uint64_t current = GlesRsysThreadId();
  if (current == m_parameter.m_threadID) return;
  VITREL_LOGI(kLogTagOgl,
              "Error: calling gl function in wrong thread, must be in renderThread!!!!!!! "
              "curThread:%lu,m_parameter.m_threadID:%lu",
              static_cast<unsigned long>(current), static_cast<unsigned long>(m_parameter.m_threadID));
  RecordError(kRenderErrorInvalidOperation,
              "Error: calling gl function in wrong thread, must be in renderThread!!!!!!!");
  fprintf(stderr,
          "Error: calling gl function in wrong thread, must be in renderThread!!!!!!! curThread:%lu,"
          "m_parameter.m_threadID:%lu\n",
          static_cast<unsigned long>(current), static_cast<unsigned long>(m_parameter.m_threadID));
  abort();
}

void OGLRenderSystem::CollectionExtensions() { device_.ReadExtensions(); }

bool OGLRenderSystem::IsSupport(int32_t feature) {
  const int32_t v = m_parameter.m_version;
  const int32_t minor = m_parameter.m_minorVersion;
  switch (feature) {
    case 0:
      return v == kRenderSystemGLES3;
    case 1:
      return ext_functions_.IsSupportASTC();
    case 2:
    case 4:
      return v == kRenderSystemVersion1 || (v == kRenderSystemGLES3 && minor >= 1);
    case 3:
      return v == kRenderSystemVersion1 || (v == kRenderSystemGLES3 && minor >= 2);
    case 5:
    case 6:
    case 7:
      return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
    case 8:
      return HasExtension("GL_EXT_multisampled_render_to_texture");
    default:
      return false;
  }
}

bool OGLRenderSystem::HasExtension(const char* name) { return device_.HasExtension(name); }

bool OGLRenderSystem::IsHuaweiDevice() { return device_.IsHuaweiDevice(); }

// --- frames ----------------------------------------------------------------------

void OGLRenderSystem::BeginFrame() {
  BeginFrameStatistics();
  if (m_bInit && read_backs_.HasWork()) {
    CheckInThread();
    read_backs_.Step();
  }
}

void OGLRenderSystem::EndFrame() {
  ReleaseRetainedPrograms();
  EndFrameStatistics();
}

void OGLRenderSystem::ReclaimResources(int32_t budget_ms) { pools_.Reclaim(budget_ms); }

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
  const OpenedClearMasks opened = OpenClearMasks(gl, flags, blend, ds);
  if (flags & kClearColor) {
    if (Vector4f::notEquals(color, p.m_clearColor)) {
      gl.ClearColor(color.x, color.y, color.z, color.w);
      p.m_clearColor = color;
    }
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearDepth) {
    float diff = depth - p.m_clearDepth;
    if (diff > 1e-8f || diff < -1e-8f) {
      gl.ClearDepthf(depth);
      p.m_clearDepth = depth;
    }
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) {
    if (stencil != p.m_clearStencil) {
      gl.ClearStencil(stencil);
      p.m_clearStencil = stencil;
    }
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits != 0) gl.Clear(bits);
  RestoreClearMasks(gl, opened, blend, ds);
}

void OGLRenderSystem::ClearBuffers(uint32_t flags, const Vector4f* colors, const int32_t* draw_buffers, int32_t count,
                                   int32_t stencil, float depth) {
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
  const OpenedClearMasks opened = OpenClearMasks(gl, flags, blend, ds);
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
  RestoreClearMasks(gl, opened, blend, ds);
}

void OGLRenderSystem::ResetState() {
  if (!m_bInit) return;
  CheckInThread();
  state_cache_->Reset();
  buffers_.Reset();
  UnbindForHost();
  draw_path_.ResetBindings();
  state_reset_ = true;
}

void OGLRenderSystem::UnbindForHost() {
  for (int32_t i = 0; i < OGLBufferBindings::kTargetCount; ++i) {
    if (buffers_.IsAvailable(i)) buffers_.Bind(OGLBufferBindings::TargetAt(i), 0);
  }
  // A sampler object left bound would override the texture parameters of
  // whoever draws next with GL calls of its own.
  textures_.UnbindSamplers();
  textures_.Reset();
  m_parameter.m_clearColor = Vector4f{-1.0f, -1.0f, -1.0f, -1.0f};
  m_parameter.m_clearDepth = -1.0f;
  m_parameter.m_clearStencil = -1;
  targets_.ResetReadBuffer();
  compute_pass_ = nullptr;
}

void OGLRenderSystem::ResetChangedState() {
  if (!m_bInit) return;
  // Without a complete reset before it (the first one; a second one with
  // the host's drawing in between) the caches may not hold what GL holds.
  if (!state_reset_) {
    ResetState();
    return;
  }
  CheckInThread();
  state_cache_->ResetChanged();
  // The buffer cache stays: what it holds is bound (unset entries bind 0).
  UnbindForHost();
  draw_path_.ResetChangedBindings();
  state_reset_ = false;
}

// --- GL object deletion --------------------------------------------------------------

void OGLRenderSystem::DeleteBuffer(uint32_t target, uint32_t name) {
  CheckInThread();
  if (name == 0) return;
  if (buffers_.IsBound(target, name)) buffers_.Bind(target, 0);
  // Vertex-attribute records naming the buffer would let a later buffer that
  // gets the same name skip its attribute pointer.
  draw_path_.ForgetVertexAttribBuffer(name);
  GLES().DeleteBuffers(1, &name);
}

void OGLRenderSystem::ForgetDeletedBuffer(uint32_t name) {
  if (name == 0) return;
  draw_path_.ForgetVertexAttribBuffer(name);
  buffers_.Forget(name);
}

void OGLRenderSystem::DeleteTexture(uint32_t name) {
  CheckInThread();
  if (name == 0) return;
  // GL unbinds a deleted texture from every unit: the caches follow.
  textures_.ForgetTexture(name);
  GLES().DeleteTextures(1, &name);
  // The contexts sharing this one's objects keep what they had bound of
  // the name (GL unbinds it in the current context only) and may be given
  // the name again for a new texture: their caches forget it too.
  RenderShareGroup::ForEachOther(
      this,
      [](RenderSystem* member, void* deleted) {
        if (auto* gl = dynamic_cast<OGLRenderSystem*>(member)) {
          gl->Textures().ForgetTexture(*static_cast<const uint32_t*>(deleted));
        }
      },
      &name);
}

void OGLRenderSystem::DeleteProgram(uint32_t name) {
  CheckInThread();
  if (name == 0) return;
  draw_path_.ForgetProgram(name);
  GLES().DeleteProgram(name);
}

void OGLRenderSystem::DeleteSampler(uint32_t name) {
  if (name == 0) return;
  CheckInThread();
  textures_.UnbindSampler(name);
  const GLuint sampler = name;
  ext_functions_.glDeleteSamplers(1, &sampler);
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

bool OGLRenderSystem::ReadPixelsAsync(const ReadBackRect& rect, PixelFormat format, ReadBackCallback callback,
                                      void* user_data) {
  if (!m_bInit) return false;
  CheckInThread();
  return read_backs_.Request(rect, format, std::move(callback), user_data);
}

bool OGLRenderSystem::ActualReadPixel(ReadPixelResult& result, TargetAttachmentType attachment, int32_t x, int32_t y,
                                      int32_t width, int32_t height, int32_t stride, PixelFormat format, bool async) {
  (void)async;  // reads are made at once
  CheckInThread();
  return targets_.ReadPixels(result, attachment, x, y, width, height, stride, format);
}

}  // namespace vitrel
