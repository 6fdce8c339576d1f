/*
 * Creates, fills, binds and frees GL textures for a facade that is backed either by a private
 * device texture or by a shared one. Creation accounts the memory, obtains a GL name and uploads
 * the levels, after which the owner mirrors name, description and size. Later pixel changes are
 * staged in a block first and sent to GL by a separate commit. Binding takes target and name from
 * the current backing, waits on a shared texture's fence and then settles the sampler of the unit.
 * Shared textures are published through an atomic state and listed process-wide, so that another
 * render system can take them over.
 */
#include "render/gles/gl_texture.h"

#include <stdlib.h>
#include <string.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <vector>

#include "qtk/codec/pixel_format.h"
#include "qtk/lock.h"
#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/gles/gl_enum.h"
#include "render/gles/gl_render_target.h"
#include "render/gles/gl_sampler_state.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_states.h"

namespace vitrel {

namespace {

// Number of pending GL errors drained before a copy (a context keeps at
// most one per error kind).
constexpr int kGlTexMaxDrainedErrors = 16;

// Extent of mip `level` of an extent of level 0 (at least 1).
uint32_t GlTexLevelExtent(uint32_t extent, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels count as extent 0
  // before the clamp. An extent of 5 gives 5, 2, 1, 1 for levels 0 to 3.
  const uint32_t shifted = level >= 32 ? 0 : extent >> level;
  return shifted == 0 ? 1 : shifted;
}

// Relies on the block-compressed codes forming one unbroken range with both ends included; a
// compressed format numbered outside it would take the uncompressed upload path.
bool GlTexIsCompressed(uint32_t format) {
  return format >= kFirstBlockCompressedCode && format <= kLastBlockCompressedCode;
}

bool GlTexHasMipmaps(const TextureDesc& desc) { return (desc.usage & TextureDesc::kUsageMipmaps) != 0; }

// Version 1 and 3 contexts have texture base/max levels and pixel-unpack
// buffers.
bool GlTexIsES3(const OGLRenderSystem* rs) {
  const RenderSystemVersion v = rs->GetVersion();
  return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
}

// The levels above 0 of a bound 2D texture with mipmaps: generated when the
// description gives no level count, else levels 1 .. level_count handed to
// `upload(level, bytes)` from `data` (each level's bytes after the ones of
// the level below; nothing without data). Nothing without mipmaps.
template <typename Upload>
void GlTexMipLevels2D(const OGLRenderSystem* rs, const TextureDesc& desc, const void* data, Upload upload) {
  if (!GlTexHasMipmaps(desc)) return;
  if (desc.level_count == 0) {
    // GL derives the chain from level 0, so the caller must have specified that level and left the
    // texture bound.
    glGenerateMipmap(GL_TEXTURE_2D);
    return;
  }
  if (data == nullptr) return;
  if (GlTexIsES3(rs)) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit GL expects a chain down to 1x1 and treats the texture as incomplete. A
    // 64x64 texture with level_count 2 carries levels 0 to 2, while a full chain would run to
    // level 6.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.level_count);
  }
  const uint8_t* level_data = static_cast<const uint8_t*>(data);
  for (uint32_t level = 1; level <= desc.level_count; ++level) {
    // The data starts with level 0, which the caller has already uploaded, so the pointer moves
    // past the level below before each upload: level 1 starts after level 0, level 2 after levels
    // 0 and 1.
    level_data += CalcImageSize2D(desc.format, desc.width, desc.height, level - 1);
    upload(level, level_data);
  }
}

// Byte count of a level as a GL size argument.
GLsizei GlTexSizeArg(uint64_t bytes) { return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<GLsizei>(bytes); }

// Query of the name bound to `target` on the active unit.
GLenum GlTexBindingQuery(GLenum target) {
  // BeginUpload saves the binding through this query. A further target needs its own case, or the
  // name saved would be that of the 2D binding.
  switch (target) {
    case GL_TEXTURE_CUBE_MAP:
      return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_EXTERNAL_OES:
      return GL_TEXTURE_BINDING_EXTERNAL_OES;
    default:
      return GL_TEXTURE_BINDING_2D;
  }
}

// GL sampler object of `sampler` (0: its parameters go into textures).
uint32_t GlTexSamplerName(const SamplerState* sampler) {
  // The cast gives null both for a null sampler and for one of another class, so 0 covers these as
  // well as a GL sampler state without an object.
  const OGLSamplerState* gl_sampler = dynamic_cast<const OGLSamplerState*>(sampler);
  return gl_sampler != nullptr ? gl_sampler->GetSamplerName() : 0;
}

}  // namespace

// --- utilities -------------------------------------------------------------------

uint32_t CheckGpuError() {
  // Reading a GL error also clears it, so a later check no longer sees the one returned here.
  const GLenum error = GLES().GetError();
  if (error != GL_NO_ERROR) VITREL_LOGI(kLogTagOgl, "gl error = %d\n", static_cast<int>(error));
  return error;
}

// Takes the single digit before the first dot: "OpenGL ES 3.2" gives 3. A null text, one without a
// dot, or one with no digit in front of it gives 0.
int32_t ParseGLVersion(const char* version) {
  if (version == nullptr) return 0;
  const char* dot = strchr(version, '.');
  if (dot == nullptr || dot == version) return 0;
  const char digit = dot[-1];
  return digit >= '0' && digit <= '9' ? static_cast<int32_t>(digit - '0') : 0;
}

// A null version string is not logged and comes out as 0 through ParseGLVersion.
int32_t GetGLVersion() {
  const GLubyte* raw = GLES().GetString(GL_VERSION);
  const char* text = reinterpret_cast<const char*>(raw);
  if (text != nullptr) VITREL_LOGI(kLogTagOgl, "gl_version = %s\n", text);
  return ParseGLVersion(text);
}

// --- device texture ----------------------------------------------------------------

OGLTextureInner::OGLTextureInner(OGLRenderSystem* render_system) : render_system_(render_system) {}

// Also frees a staged update block. A name wrapped without ownership is left alive.
OGLTextureInner::~OGLTextureInner() { Reclaim(); }

// Normally the bind goes through the render system's texture bindings on unit 0 and needs no undo.
// With direct binding the GL state is changed behind those bindings, so the former state is saved
// here and EndUpload must follow on every path.
void OGLTextureInner::BeginUpload(GLenum target) {
  if (!direct_binding_) {
    render_system_->Textures().BindTexture(0, target, name_);
    return;
  }
  const GLESFunctions& gl = GLES();
  gl.GetIntegerv(GL_ACTIVE_TEXTURE, &saved_unit_);
  gl.ActiveTexture(GL_TEXTURE0);
  // The query answers for the active unit, so it has to come after the switch to unit 0, while the
  // caller's unit had to be read before that switch.
  gl.GetIntegerv(GlTexBindingQuery(target), &saved_name_);
  saved_target_ = target;
  gl.BindTexture(target, name_);
}

void OGLTextureInner::EndUpload() {
  // A nonzero saved_target_ marks an open direct upload, so a call without a matching BeginUpload
  // changes nothing.
  if (!direct_binding_ || saved_target_ == 0) return;
  const GLESFunctions& gl = GLES();
  // The saved name belongs to unit 0, so it is bound again while that unit is still active;
  // switching units first would put it on the caller's unit.
  gl.BindTexture(saved_target_, static_cast<GLuint>(saved_name_));
  gl.ActiveTexture(static_cast<GLenum>(saved_unit_));
  saved_target_ = 0;
}

// Checks the extent and registers the memory, returning 9 for a side above the limit (a side equal
// to it passes) and 1 when the render system grants nothing. Must run before desc_ is replaced,
// since the former size is freed under the trace id still held there.
GPUOperateResult OGLTextureInner::AccountSize(const TextureDesc& desc) {
  const int32_t max_size = render_system_->GetParameter().m_maxTextureSize;
  if (desc.width > max_size || desc.height > max_size) return 9;
  const int32_t size = RenderSystem::CalcTextureMemorySize(desc);
  const int32_t accounted =
      render_system_->AllocGraphicsMemory(size, static_cast<int32_t>(desc.usage), GPU_RES_TEXTURE, desc.trace_id);
  if (accounted == 0) return 1;
  // The former size is given back only once the new one is granted, so a refusal leaves the
  // existing accounting as it was. For a moment both sizes are counted.
  if (name_ != 0 && memory_size_ > 0) render_system_->FreeGraphicsMemory(memory_size_, GPU_RES_TEXTURE, desc_.trace_id);
  memory_size_ = accounted;
  // The trace id the size is registered under.
  desc_.trace_id = desc.trace_id;
  return 0;
}

// Zeroing the size makes a second call do nothing, so error paths and Reclaim can both call it.
void OGLTextureInner::ReleaseAccounting() {
  if (memory_size_ > 0) render_system_->FreeGraphicsMemory(memory_size_, GPU_RES_TEXTURE, desc_.trace_id);
  memory_size_ = 0;
}

// Leaves the texture bound for the caller, who finishes with EndUpload. The unpack alignment set
// here is not put back by EndUpload.
OGLTextureInner::UploadFormat OGLTextureInner::BeginFormattedUpload(const TextureDesc& desc, GLenum target) {
  UploadFormat f;
  OGLMapping::MapTextureFormat(desc.format, render_system_->GetVersion(), f.internal, f.format, f.type);
  BeginUpload(target);
  GLES().PixelStorei(GL_UNPACK_ALIGNMENT, desc.unpack_alignment);
  return f;
}

// Keeps an existing name, so creating again respecifies the same GL texture. Zero is never a
// generated name and therefore stands for failure.
bool OGLTextureInner::EnsureName() {
  if (name_ != 0) return true;
  GLuint name = 0;
  glGenTextures(1, &name);
  name_ = name;
  VITREL_LOGI(kLogTagOgl, "create texture this=%p handle=%d", static_cast<void*>(this), static_cast<int>(name_));
  return name_ != 0;
}

// Runs after AccountSize has registered the size, so it takes that back before reporting;
// otherwise memory would stay counted for a texture that does not exist.
GPUOperateResult OGLTextureInner::NameFailure(const char* message) {
  ReleaseAccounting();
  VITREL_REPORT(kLogTagOgl, "%s", message);
  render_system_->RecordError(kTextureOperationFailed, "%s", message);
  name_ = 0;
  return 34;
}

// Extent and memory are settled before any GL object is made, and only then is the work handed on
// by format and resource type. Wrapped types are refused with 3.
GPUOperateResult OGLTextureInner::Create(const TextureDesc& desc, const void* data) {
  if (type_ != kOGLTextureOwned) return 3;
  Breadcrumb::SetTextureSize(desc.width, desc.height, desc.format);
  const GPUOperateResult accounted = AccountSize(desc);
  if (accounted != 0) return accounted;
  // Compressed formats are taken only as plain 2D textures. A compressed cube or external image
  // matches no branch and ends in the refusal below.
  if (GlTexIsCompressed(desc.format)) {
    if (desc.resource_type == GPU_RES_TEXTURE) return CreateCompressed2D(desc, data);
  } else if (desc.resource_type == TextureDesc::kTypeExternalImage) {
    return Create2DOES(desc);
  } else if (desc.resource_type == TextureDesc::kTypeTextureCube) {
    return CreateCube(desc, data);
  } else if (desc.resource_type == GPU_RES_TEXTURE) {
    return Create2D(desc, data);
  }
  // No texture of this kind can be made from the description: nothing was
  // created, so the caller must not take it for one.
  ReleaseAccounting();
  return 3;
}

GPUOperateResult OGLTextureInner::Create2D(const TextureDesc& desc, const void* data) {
  desc_ = desc;
  target_ = OGLMapping::MapResourceTarget(desc.resource_type);
  if (name_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    name_ = name;
    VITREL_LOGI(kLogTagOgl, "create texture this=%p handle=%d, w=%d, h=%d, traceid=%d", static_cast<void*>(this),
                static_cast<int>(name_), desc.width, desc.height, desc.trace_id);
    if (name_ == 0) return NameFailure("OGLTexture Create Fail");
  }
  const UploadFormat f = BeginFormattedUpload(desc, GL_TEXTURE_2D);
  const GLenum internal = f.internal;
  const GLenum format = f.format;
  const GLenum type = f.type;
  // Null data is valid here: GL allocates the level and leaves its contents undefined.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), desc.width, desc.height, 0, format, type, data);
  GlTexMipLevels2D(render_system_, desc, data, [&](uint32_t level, const uint8_t* level_data) {
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(internal),
                 static_cast<GLsizei>(GlTexLevelExtent(desc.width, level)),
                 static_cast<GLsizei>(GlTexLevelExtent(desc.height, level)), 0, format, type, level_data);
  });
  EndUpload();
  return 0;
}

// Compressed uploads take no pixel format or type, so only the internal format of the mapping is
// used. GL instead wants the exact byte count of each level, which is why the size is worked out
// anew per level.
GPUOperateResult OGLTextureInner::CreateCompressed2D(const TextureDesc& desc, const void* data) {
  desc_ = desc;
  target_ = OGLMapping::MapResourceTarget(desc.resource_type);
  if (!EnsureName()) return NameFailure("OGLTexture Create Fail");
  const GLenum internal = BeginFormattedUpload(desc, GL_TEXTURE_2D).internal;
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, desc.width, desc.height, 0,
                         GlTexSizeArg(CalcImageSize2D(desc.format, desc.width, desc.height, 0)), data);
  GlTexMipLevels2D(render_system_, desc, data, [&](uint32_t level, const uint8_t* level_data) {
    glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), internal,
                           static_cast<GLsizei>(GlTexLevelExtent(desc.width, level)),
                           static_cast<GLsizei>(GlTexLevelExtent(desc.height, level)), 0,
                           GlTexSizeArg(CalcImageSize2D(desc.format, desc.width, desc.height, level)), level_data);
  });
  EndUpload();
  return 0;
}

// Expects the data face by face, each face with all its levels: face 0 level 0, face 0 level 1 and
// so on, then face 1. The faces follow GL's enum order +X, -X, +Y, -Y, +Z, -Z.
GPUOperateResult OGLTextureInner::CreateCube(const TextureDesc& desc, const void* data) {
  desc_ = desc;
  target_ = GL_TEXTURE_CUBE_MAP;
  if (!EnsureName()) return NameFailure("OGLTexture CreateCube Fail");
  const UploadFormat f = BeginFormattedUpload(desc, GL_TEXTURE_CUBE_MAP);
  const GLenum internal = f.internal;
  const GLenum format = f.format;
  const GLenum type = f.type;
  const bool mipmaps = GlTexHasMipmaps(desc);
  if (data != nullptr) {
    uint32_t levels = 1;
    if (mipmaps && desc.level_count > 0) {
      // level_count counts the levels above 0, so a value of 3 means four images per face.
      levels = desc.level_count + 1u;
      if (GlTexIsES3(render_system_)) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, desc.level_count);
      }
    }
    const uint8_t* face_data = static_cast<const uint8_t*>(data);
    for (GLenum face = 0; face < 6; ++face) {
      for (uint32_t level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, static_cast<GLint>(level), static_cast<GLint>(internal),
                     static_cast<GLsizei>(GlTexLevelExtent(desc.width, level)),
                     static_cast<GLsizei>(GlTexLevelExtent(desc.height, level)), 0, format, type, face_data);
        // The pointer runs on across faces and is not reset. With three levels per face, the third
        // face starts after six images.
        face_data += CalcImageSize2D(desc.format, desc.width, desc.height, level);
      }
    }
    // GL generates cube mipmaps only when all six base faces exist with matching size and format,
    // so this waits until the face loop is done.
    if (mipmaps && desc.level_count == 0) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  } else {
    for (GLenum face = 0; face < 6; ++face) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(internal), desc.width, desc.height, 0,
                   format, type, nullptr);
    }
    // Without data the whole chain is generated whatever level_count says, which gives every level
    // storage for later updates.
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  }
  EndUpload();
  return 0;
}

// Allocates no pixel storage, since GL does not accept glTexImage2D for external textures; their
// pixels come from an image attached to the name.
GPUOperateResult OGLTextureInner::Create2DOES(const TextureDesc& desc) {
  desc_ = desc;
  target_ = GL_TEXTURE_EXTERNAL_OES;
  if (name_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    name_ = name;
    VITREL_LOGI(kLogTagOgl, "video_player create texture this=%p handle=%d", static_cast<void*>(this),
                static_cast<int>(name_));
  }
  VITREL_LOGI("video_test", "Create2DOES this=%p handle=%d", static_cast<void*>(this), static_cast<int>(name_));
  if (name_ == 0) return NameFailure("OGLTexture Create Fail");
  // The first bind of a new name fixes its kind in GL, so from here on it can only be used as an
  // external texture.
  BeginUpload(GL_TEXTURE_EXTERNAL_OES);
  GLES().PixelStorei(GL_UNPACK_ALIGNMENT, desc.unpack_alignment);
  EndUpload();
  VITREL_LOGI(kLogTagOgl, "video_player createOES handle:%d m_target:%d", static_cast<int>(name_),
              static_cast<int>(target_));
  return 0;
}

// Reclaim comes first because it lets go of the former name and resets type and ownership, so the
// fields below must be set after it.
void OGLTextureInner::Wrap(uint32_t name, OGLTextureType type, const TextureDesc& desc, bool owns) {
  Reclaim();
  name_ = name;
  type_ = type;
  desc_ = desc;
  // Types above kOGLTextureWrapped are bound as buffer textures, whatever resource type the
  // description gives.
  target_ = type > kOGLTextureWrapped ? GL_TEXTURE_BUFFER : OGLMapping::MapResourceTarget(desc.resource_type);
  memory_size_ = RenderSystem::CalcTextureMemorySize(desc);
  owns_ = owns;
}

// Deletes the GL name only if it is owned and of type kOGLTextureOwned, and merely forgets it
// otherwise. The object then has its default type and ownership again, and repeated calls are
// harmless.
void OGLTextureInner::Reclaim() {
  if (owns_ && type_ == kOGLTextureOwned && name_ != 0) {
    render_system_->DeleteTexture(name_);
    VITREL_LOGI(kLogTagOgl, "destroy texture this=%p handle=%d", static_cast<void*>(this), static_cast<int>(name_));
    ReleaseAccounting();
  }
  name_ = 0;
  memory_size_ = 0;
  FreePending();
  type_ = kOGLTextureOwned;
  owns_ = true;
}

// Copies from the bound framebuffer into one level. Level 0 defines or redefines the texture,
// while higher levels need a name that already has a matching description.
GPUOperateResult OGLTextureInner::CopyTexImage2D(const TextureDesc& desc, bool discard_depth_stencil, uint32_t level) {
  if (type_ != kOGLTextureOwned) return 3;
  const GLESFunctions& gl = GLES();
  // Older errors are cleared so that the check after the copy does not blame it for them. The
  // bound ends the loop even if GL keeps reporting errors.
  for (int i = 0; i < kGlTexMaxDrainedErrors && gl.GetError() != GL_NO_ERROR; ++i) {
  }
  if (level > 0) {
    if (name_ == 0) {
      VITREL_REPORT(kLogTagOgl, "CopyTexImage2D Use High Mip Before Mip0, pointer is %p", static_cast<void*>(this));
      return 3;
    }
    // The copied rectangle may be smaller than the level but not larger: for a texture 256 wide,
    // level 2 is 64 wide, so widths 1 to 64 pass.
    if (desc_.resource_type != desc.resource_type || desc_.format != desc.format || desc.width == 0 ||
        desc.height == 0 || GlTexLevelExtent(desc_.width, level) < desc.width ||
        GlTexLevelExtent(desc_.height, level) < desc.height) {
      VITREL_REPORT(kLogTagOgl, "CopyTexImage2D DescError width:%u height:%u type:%d format:%d", desc.width,
                    desc.height, static_cast<int>(desc.resource_type), static_cast<int>(desc.format));
      return 3;
    }
  } else {
    // With the same kind, role, extents and format the accounting and stored description are kept.
    // Usage, trace id and source offsets are not compared; the offsets for the copy are read from
    // the argument.
    const bool reuse = name_ != 0 && desc_.resource_type == desc.resource_type && desc_.role == desc.role &&
                       desc_.width == desc.width && desc_.height == desc.height && desc_.depth == desc.depth &&
                       desc_.format == desc.format;
    if (!reuse) {
      const GPUOperateResult accounted = AccountSize(desc);
      if (accounted != 0) return accounted;
      // Replaced only after AccountSize, which still needs the old trace id to free the former
      // size.
      desc_ = desc;
      target_ = OGLMapping::MapResourceTarget(desc.resource_type);
      if (name_ == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        name_ = name;
        VITREL_LOGI(kLogTagOgl, "create texture this=%p handle=%d", static_cast<void*>(this), static_cast<int>(name_));
      }
    }
  }

  // A multisampled current target is resolved first: the copy reads the
  // resolved pixels.
  OGLRenderTarget* ms_target = dynamic_cast<OGLRenderTarget*>(render_system_->Targets().Current());
  bool resolved = false;
  if (ms_target != nullptr && ms_target->GetMultisampleFramebuffer() != 0) {
    GLint bound = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Resolves only if the multisample framebuffer is really the one bound in GL. The copy needs a
    // single-sampled source, as GL rejects glCopyTexImage2D from a multisampled framebuffer.
    if (static_cast<GLuint>(bound) == ms_target->GetMultisampleFramebuffer()) {
      ms_target->ResolveMultisample();
      gl.BindFramebuffer(GL_FRAMEBUFFER, ms_target->GetFramebuffer());
      resolved = true;
    }
  }

  GPUOperateResult result = 0;
  if (name_ != 0) {
    GLenum internal = GL_RGBA;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    OGLMapping::MapTextureFormat(desc.format, render_system_->GetVersion(), internal, format, type);
    render_system_->Textures().BindTexture(0, GL_TEXTURE_2D, name_);
    if (discard_depth_stencil) render_system_->Targets().DiscardDepthStencil();
    glCopyTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), internal, desc.source_x, desc.source_y, desc.width,
                     desc.height, 0);
    if (GlTexHasMipmaps(desc)) glGenerateMipmap(GL_TEXTURE_2D);
    // One check covers both the copy and the mipmap generation. On an error the result is 5, but
    // the name and its accounting stay in place.
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
      render_system_->RecordError(kRenderErrorInvalidOperation,
                                  "glCopyTexImage2D error = %d, (%d, %d), (%d, %d), %d, %d", static_cast<int>(error),
                                  desc.source_x, desc.source_y, desc.width, desc.height, static_cast<int>(internal),
                                  discard_depth_stencil ? 1 : 0);
      VITREL_LOGI(kLogTagOgl, "glCopyTexImage2D error = %d, (%d, %d), (%d, %d), %d, %d", static_cast<int>(error),
                  desc.source_x, desc.source_y, desc.width, desc.height, static_cast<int>(internal),
                  discard_depth_stencil ? 1 : 0);
      result = 5;
    }
  } else {
    // Reached only at level 0 when GL gave no name, so the size registered above is taken back.
    ReleaseAccounting();
    VITREL_REPORT(kLogTagOgl, "OGLTexture Copy Fail");
    render_system_->RecordError(kTextureOperationFailed, "OGLTexture Copy Fail");
    result = 34;
  }
  // Binds the multisample framebuffer again so that later drawing goes on where it was before the
  // copy.
  if (resolved) gl.BindFramebuffer(GL_FRAMEBUFFER, ms_target->GetMultisampleFramebuffer());
  return result;
}

// Frees only a block allocated by Update; memory supplied by the caller is just forgotten. The
// reset makes a second call harmless.
void OGLTextureInner::FreePending() {
  if (pending_.owned) free(pending_.block);
  pending_ = PendingUpdate();
}

// Stages one update for CommitUpdate without touching GL. A caller with its own data must keep it
// alive until the commit, with rows packed tightly. With null data, a zeroed block is returned in
// update.data for the caller to fill before committing.
bool OGLTextureInner::Update(TextureUpdate& update, uint32_t level, uint32_t flags, const TextureRegion* region,
                             uint32_t face) {
  if (type_ != kOGLTextureOwned || GlTexIsCompressed(desc_.format)) return false;
  if (desc_.resource_type != GPU_RES_TEXTURE && desc_.resource_type != TextureDesc::kTypeTextureCube) return false;
  // Refuses levels past the end of the chain: for 8x4, level 3 passes because 8 >> 3 is 1, while
  // level 4 gives 0 for both sides. The test against 32 comes first to keep the shifts defined.
  if (level >= 32 || ((desc_.width >> level) == 0 && (desc_.height >> level) == 0)) return false;
  const int64_t level_width = GlTexLevelExtent(desc_.width, level);
  const int64_t level_height = GlTexLevelExtent(desc_.height, level);
  TextureRegion r{0, 0, static_cast<int32_t>(level_width), static_cast<int32_t>(level_height)};
  if (region != nullptr) {
    // Regions are half-open: x1 and y1 lie just outside, so they may equal the level's extent, and
    // empty regions are refused.
    if (region->x0 < 0 || region->y0 < 0 || region->x0 >= region->x1 || region->y0 >= region->y1 ||
        region->x1 > level_width || region->y1 > level_height) {
      return false;
    }
    r = *region;
  }
  const uint64_t width = static_cast<uint64_t>(r.x1 - r.x0);
  const uint64_t rows = static_cast<uint64_t>(r.y1 - r.y0);
  const uint64_t pitch = CalcImageSize1D(desc_.format, static_cast<uint32_t>(width), 0);
  // The earlier staged update is dropped only after the checks, so a refused level or region
  // leaves it intact.
  FreePending();
  update.row_pitch = static_cast<uint32_t>(pitch);
  pending_.level = level;
  pending_.flags = flags;
  pending_.region = r;
  pending_.face = desc_.resource_type == TextureDesc::kTypeTextureCube ? face : 0;
  pending_.size = pitch * rows;
  if (update.data != nullptr) {
    pending_.block = static_cast<uint8_t*>(update.data);
    pending_.owned = false;
  } else {
    pending_.block = static_cast<uint8_t*>(calloc(1, static_cast<size_t>(pending_.size)));
    if (pending_.block == nullptr) {
      pending_ = PendingUpdate();
      return false;
    }
    pending_.owned = true;
    // The block still belongs to this object. The caller must not free it, nor use it after the
    // next commit, successful staging or reclaim.
    update.data = pending_.block;
  }
  return true;
}

// Returns false only when nothing is staged. Without the upload flag or a GL name the staged block
// is dropped unsent and the result is still true.
bool OGLTextureInner::CommitUpdate() {
  if (pending_.block == nullptr) return false;
  const PendingUpdate& p = pending_;
  if ((p.flags & kTextureUpdateUpload) != 0 && name_ != 0) {
    GLenum internal = GL_RGBA;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    OGLMapping::MapTextureFormat(desc_.format, render_system_->GetVersion(), internal, format, type);
    // A cube map is bound as a whole, but glTexSubImage2D has to name one of its faces.
    const GLenum upload_target = target_ == GL_TEXTURE_CUBE_MAP ? OGLMapping::MapCubeFace(p.face) : target_;
    render_system_->Textures().BindTexture(0, target_, name_);
    const GLESFunctions& gl = GLES();
    // The block holds tightly packed rows.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLsizei w = p.region.x1 - p.region.x0;
    const GLsizei h = p.region.y1 - p.region.y0;
    if (GlTexIsES3(render_system_) && render_system_->IsHuaweiDevice()) {
      GLuint buffer = 0;
      glGenBuffers(1, &buffer);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(p.size), p.block, GL_STATIC_DRAW);
      // With an unpack buffer bound, the null pointer means offset 0 in that buffer, so the pixels
      // come from the copy made just above.
      glTexSubImage2D(upload_target, static_cast<GLint>(p.level), p.region.x0, p.region.y0, w, h, format, type,
                      nullptr);
      // Must be unbound before the next upload, because GL would otherwise read client pointers as
      // offsets into this buffer.
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      glDeleteBuffers(1, &buffer);
    } else {
      glTexSubImage2D(upload_target, static_cast<GLint>(p.level), p.region.x0, p.region.y0, w, h, format, type,
                      p.block);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, desc_.unpack_alignment);
    if (target_ == GL_TEXTURE_2D) {
      Breadcrumb::SetTextureSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h), desc_.format);
    }
  }
  // The reference p points into pending_, so nothing may read it after this call.
  FreePending();
  return true;
}

void OGLTextureInner::GenerateMipmap() {
  if (type_ != kOGLTextureOwned || name_ == 0) return;
  render_system_->Textures().BindTexture(0, target_, name_);
  glGenerateMipmap(target_);
}

// --- facade ---------------------------------------------------------------------

OGLTexture::OGLTexture(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
}

OGLTexture::~OGLTexture() { ReleaseBacking(true); }

void OGLTexture::SetAppliedSampler(SamplerState* sampler) { sampler_ = sampler; }

// Drops either kind of backing and clears the fields mirrored from it. Clear keeps the chosen
// sampler for the next backing, while Destroy forgets it too.
void OGLTexture::ReleaseBacking(bool forget_sampler) {
  shared_texture_.Reset();
  if (inner_ != nullptr) {
    inner_->Reclaim();
    inner_.reset();
  }
  handle_ = 0;
  memory_size_ = 0;
  desc_ = TextureDesc();
  if (forget_sampler) {
    SetAppliedSampler(nullptr);
    sampler_mode_ = kSamplerModePerBind;
  } else if (sampler_ != nullptr && sampler_mode_ == kSamplerModeApplied) {
    // The next backing does not carry the sampler's parameters yet.
    sampler_mode_ = kSamplerModePending;
  }
}

void OGLTexture::Clear() { ReleaseBacking(false); }

void OGLTexture::Destroy() { ReleaseBacking(true); }

void OGLTexture::CopyFromInner() {
  handle_ = inner_->GetName();
  desc_ = inner_->GetDesc();
  memory_size_ = inner_->GetMemorySize();
}

// Gives the facade a new, empty device texture. The shared flag and old trace id are read before
// Clear because it resets both, and the old contents do not survive.
OGLTextureInner* OGLTexture::BeginDeviceBacking(int32_t trace_id) {
  const bool was_shared = shared_texture_ != nullptr;
  const int32_t old_trace = desc_.trace_id;
  Clear();
  shared_ = false;
  inner_ = std::make_unique<OGLTextureInner>(render_system_);
  if (was_shared) {
    VITREL_LOGI(kLogTagGraphics, "[OGLTexture::Create Shared To Device] [%d, %d]", old_trace, trace_id);
  }
  return inner_.get();
}

GPUOperateResult OGLTexture::Create(SharedTexture* shared) {
  OGLSharedTexture* backing = dynamic_cast<OGLSharedTexture*>(shared);
  // Null or a shared texture of another class is refused before anything is cleared, so the
  // present backing stays in use.
  if (backing == nullptr) return 3;
  const bool was_device = inner_ != nullptr;
  const int32_t old_trace = desc_.trace_id;
  SmartPtr<OGLSharedTexture> held(backing);  // before Clear: `shared` may be the current backing
  Clear();
  if (was_device) {
    VITREL_LOGI(kLogTagGraphics, "[OGLTexture::Create  Device To Shared] [%d, %d]", old_trace,
                backing->GetDesc().trace_id);
  }
  shared_ = true;
  shared_texture_ = std::move(held);
  handle_ = backing->GetHandle();
  desc_ = backing->GetDesc();
  // The shared texture keeps its own memory size, so the facade reports none.
  memory_size_ = 0;
  return 0;
}

GPUOperateResult OGLTexture::Create(const TextureDesc& desc, const void* data) {
  render_system_->CheckInThread();
  OGLTextureInner* inner = BeginDeviceBacking(desc.trace_id);
  const GPUOperateResult result = inner->Create(desc, data);
  // After a failure handle_, desc_ and memory_size_ stay as Clear left them.
  if (result == 0) CopyFromInner();
  return result;
}

// Ownership goes along with the name: with type kOGLTextureOwned a later Reclaim deletes it, with
// other types it does not.
GPUOperateResult OGLTexture::Create(uint32_t name, OGLTextureType type, const TextureDesc& desc) {
  OGLTextureInner* inner = BeginDeviceBacking(desc.trace_id);
  inner->Wrap(name, type, desc, true);
  CopyFromInner();
  return 0;
}

GPUOperateResult OGLTexture::Create(void* image, DestroyFn destroy, void* user_a, void* user_b, void* desc) {
  // The owner of the external image keeps its GL name alive and deletes it.
  (void)destroy;
  (void)user_a;
  (void)user_b;
  if (image == nullptr || desc == nullptr) return 3;
  uint32_t name = 0;
  // The untyped arguments must point to a 32-bit GL name and a whole TextureDesc. Copying the
  // bytes puts no alignment demand on the caller's memory.
  memcpy(&name, image, sizeof name);
  TextureDesc wrapped;
  memcpy(&wrapped, desc, sizeof wrapped);
  OGLTextureInner* inner = BeginDeviceBacking(wrapped.trace_id);
  // The owned type keeps updates and mipmap generation working, while the false flag stops Reclaim
  // from deleting the name.
  inner->Wrap(name, kOGLTextureOwned, wrapped, false);
  CopyFromInner();
  return 0;
}

bool OGLTexture::IsValid() {
  if (shared_texture_ != nullptr) return shared_texture_->IsValid();
  return inner_ != nullptr && inner_->GetName() != 0;
}

GPUOperateResult OGLTexture::CopyTexImage2D(const TextureDesc& desc, bool discard_depth_stencil, uint32_t level) {
  render_system_->CheckInThread();
  OGLTextureInner* inner = BeginDeviceBacking(desc.trace_id);
  const GPUOperateResult result = inner->CopyTexImage2D(desc, discard_depth_stencil, level);
  if (result == 0) CopyFromInner();
  return result;
}

bool OGLTexture::Update(TextureUpdate& update, uint32_t level, uint32_t flags, const TextureRegion* region,
                        uint32_t face) {
  // Shared backings have no inner_ here, so they cannot be updated through the facade. Staging
  // makes no GL call and so needs no thread check, unlike the commit.
  if (inner_ == nullptr) return false;
  return inner_->Update(update, level, flags, region, face);
}

bool OGLTexture::CommitUpdate() {
  if (inner_ == nullptr) return false;
  render_system_->CheckInThread();
  return inner_->CommitUpdate();
}

void OGLTexture::GenerateMipmap() {
  if (inner_ == nullptr) return;
  render_system_->CheckInThread();
  inner_->GenerateMipmap();
}

GLenum OGLTexture::GetTarget() const {
  if (shared_texture_ != nullptr && shared_texture_->GetInner() != nullptr)
    return shared_texture_->GetInner()->GetTarget();
  if (inner_ != nullptr) return inner_->GetTarget();
  return GL_TEXTURE_2D;
}

OGLTextureType OGLTexture::GetType() const {
  if (shared_texture_ != nullptr && shared_texture_->GetInner() != nullptr)
    return shared_texture_->GetInner()->GetType();
  if (inner_ != nullptr) return inner_->GetType();
  return kOGLTextureOwned;
}

// A sampler set here takes precedence over those passed to Bind. Null goes back to using the one
// given with each bind.
void OGLTexture::SetSamplerState(SamplerState* sampler) {
  SetAppliedSampler(sampler);
  sampler_mode_ = sampler != nullptr ? kSamplerModePending : kSamplerModePerBind;
}

// Binds the backing first and the sampler second. If the sampler has a GL object, that is bound to
// the unit; otherwise its parameters are written into the texture, where they persist, so sampler_
// and sampler_mode_ record what has been written.
void OGLTexture::Bind(int32_t unit, SamplerState* sampler) {
  render_system_->CheckInThread();
  GLenum target = GL_TEXTURE_2D;
  uint32_t name = 0;
  OGLTextureType type = kOGLTextureOwned;
  if (shared_texture_ != nullptr) {
    // The wait comes before the bind so that drawing here does not run ahead of the upload, which
    // may have been issued from another context.
    shared_texture_->WaitFence();
    if (shared_texture_->GetInner() != nullptr) {
      target = shared_texture_->GetInner()->GetTarget();
      type = shared_texture_->GetInner()->GetType();
    }
    name = shared_texture_->GetHandle();
  } else if (inner_ != nullptr) {
    target = inner_->GetTarget();
    name = inner_->GetName();
    type = inner_->GetType();
  }
  render_system_->Textures().BindTexture(unit, target, name);
  // Buffer textures have no filtering or wrapping, so the unit's sampler binding is left as it is.
  if (type == kOGLTextureBufferView) return;
  // External images take no sampler object: its mipmap filters and wraps do
  // not apply to them, so their parameters are written into the texture in
  // the form they accept (OGLSamplerState::ApplyToTexture).
  const bool external = target == GL_TEXTURE_EXTERNAL_OES;
  if (sampler_mode_ != kSamplerModePerBind) {
    const uint32_t sampler_name = external ? 0 : GlTexSamplerName(sampler_.Get());
    if (sampler_name != 0) {
      render_system_->Textures().BindSampler(unit, sampler_name);
      return;
    }
    // A sampler object on the unit overrides the texture's own parameters, so it is unbound for
    // those parameters to count.
    render_system_->Textures().BindSampler(unit, 0);
    // The parameters stay in the texture, so they are written once per backing: the mode goes from
    // pending to applied, and later binds skip this.
    if (sampler_mode_ == kSamplerModePending && sampler_ != nullptr) {
      sampler_->ApplyToTexture(target);
      sampler_mode_ = kSamplerModeApplied;
    }
    return;
  }
  const uint32_t sampler_name = external ? 0 : GlTexSamplerName(sampler);
  if (sampler_name != 0) {
    render_system_->Textures().BindSampler(unit, sampler_name);
    return;
  }
  render_system_->Textures().BindSampler(unit, 0);
  // Nothing needs writing when this sampler's parameters were the last ones written. A null
  // sampler leaves the texture with those it has.
  if (sampler == nullptr || sampler == sampler_.Get()) return;
  if (sampler_ != nullptr) {
    sampler->ApplyDiffToTexture(sampler_.Get(), target);
  } else {
    sampler->ApplyToTexture(target);
  }
  // Set only after the write, because the difference is taken against the sampler applied before.
  SetAppliedSampler(sampler);
}

// Moves the accounting to another render system and keeps the GL name. render_system_ changes
// last, since the size has to be freed at the old one first; later deletion then goes through the
// heir.
void OGLTextureInner::MoveTo(OGLRenderSystem* heir) {
  if (heir == nullptr || heir == render_system_) return;
  if (owns_ && type_ == kOGLTextureOwned && name_ != 0 && memory_size_ > 0) {
    render_system_->FreeGraphicsMemory(memory_size_, GPU_RES_TEXTURE, desc_.trace_id);
    heir->AllocGraphicsMemory(memory_size_, static_cast<int32_t>(desc_.usage), GPU_RES_TEXTURE, desc_.trace_id);
  }
  render_system_ = heir;
}

// --- shared texture ----------------------------------------------------------------

namespace {

// The shared textures alive: a render system that goes hands those it made
// and others hold to a member of its share group. Changed where a shared
// texture is made or deleted (the pools reuse them), read when a render
// system goes.
qtk::Mutex& LiveSharedTexturesLock() {
  // Never deleted, so textures destroyed while the process exits can still take the lock.
  // Initialisation of a function-local static is thread-safe in C++.
  static qtk::Mutex* lock = new qtk::Mutex();  // lives with the process
  return *lock;
}

std::vector<OGLSharedTexture*>& LiveSharedTextures() {
  static auto* textures = new std::vector<OGLSharedTexture*>();  // lives with the process
  return *textures;
}

}  // namespace

OGLSharedTexture::OGLSharedTexture(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
  qtk::AutoLock lock(LiveSharedTexturesLock());
  LiveSharedTextures().push_back(this);
}

OGLSharedTexture::~OGLSharedTexture() {
  {
    // The texture leaves the list before it is torn down, so HandOver cannot meet it half
    // destroyed. The inner scope ends the lock before Destroy does its GL work.
    qtk::AutoLock lock(LiveSharedTexturesLock());
    std::vector<OGLSharedTexture*>& live = LiveSharedTextures();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  Destroy();
}

// Returns the number of textures moved. The checks on both render systems mean that the calling
// thread must be acceptable to each of them.
int32_t OGLSharedTexture::HandOver(OGLRenderSystem* from, OGLRenderSystem* heir) {
  if (from == nullptr || heir == nullptr || from == heir) return 0;
  from->CheckInThread();
  heir->CheckInThread();
  // The heir's pool of shared textures, as its factory hands one out; the
  // one taken goes back to it unused.
  SmartPtr<SharedTexture> probe = SmartPtr<SharedTexture>::Adopt(heir->CreateSharedTexture());
  RecycleObjectPool* heir_pool = probe != nullptr ? probe->GetPool() : nullptr;
  if (heir_pool == nullptr) return 0;
  int32_t moved = 0;
  // Locked only after the factory call, because constructing a shared texture takes the same lock.
  // The probe is declared earlier and is therefore released after the lock.
  qtk::AutoLock lock(LiveSharedTexturesLock());
  for (OGLSharedTexture* texture : LiveSharedTextures()) {
    // Skips the probe, textures of other render systems, and those without a device texture, which
    // have nothing to move.
    if (texture == probe.Get() || texture->render_system_ != from || texture->inner_ == nullptr) continue;
    // Held by someone (an object waiting to be recycled is at the bias less
    // one) and still in its maker's pool.
    if (texture->GetRefCount() < kRefCountBias || texture->GetPool() == nullptr) continue;
    texture->inner_->MoveTo(heir);
    texture->render_system_ = heir;
    // When its last holder lets go, the texture now returns to the heir's pool and not to that of
    // the system going away.
    texture->SetPool(heir_pool);
    ++moved;
  }
  if (moved > 0) VITREL_LOGI(kLogTagOgl, "OGLSharedTexture::HandOver %d", static_cast<int>(moved));
  return moved;
}

// Accepts only an empty texture, so a filled one must go through Destroy first. After a failure
// the state stays empty and inner_ is kept for another try.
GPUOperateResult OGLSharedTexture::Create(const TextureDesc& desc, const void* data) {
  if (state_.load(std::memory_order_acquire) != kSharedTextureEmpty) return 3;
  if (inner_ == nullptr) {
    inner_ = std::make_unique<OGLTextureInner>(render_system_);
    // Direct binding makes each upload restore the GL bindings it found, so the render system's
    // own binding records are left alone.
    inner_->SetDirectBinding(true);
  }
  const GPUOperateResult result = inner_->Create(desc, data);
  if (result != 0) return result;
  handle_ = inner_->GetName();
  desc_ = inner_->GetDesc();
  memory_size_ = inner_->GetMemorySize();
  // Placed after the upload commands in the stream, so the fence signals only once GL has finished
  // them.
  fence_ = render_system_->GetExtFunctions().glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Stored last with release order: a thread that reads this state with acquire also sees the
  // handle, description and fence written before it.
  state_.store(kSharedTextureFenced, std::memory_order_release);
  return 0;
}

// Does nothing once the texture is ready. Until then each call asks whether the fence has
// signalled, and if not queues a wait on the GPU, which does not block the calling thread. The
// state stays fenced in that case, so the next bind asks again.
void OGLSharedTexture::WaitFence() {
  if (state_.load(std::memory_order_acquire) != kSharedTextureFenced) return;
  const GLenum error = GLES().GetError();
  if (error != GL_NO_ERROR)
    VITREL_LOGI(kLogTagOgl, "OGLSharedTexture::CheckFencSync error:%d", static_cast<int>(error));
  // Preset so that a query which writes nothing leads to a wait and not to the ready state.
  GLint status = GL_UNSIGNALED;
  GLsizei length = 0;
  render_system_->GetExtFunctions().glGetSynciv(fence_, GL_SYNC_STATUS, 1, &length, &status);
  if (status != GL_UNSIGNALED) {
    state_.store(kSharedTextureReady, std::memory_order_release);
  } else {
    render_system_->GetExtFunctions().glWaitSync(fence_, 0, GL_TIMEOUT_IGNORED);
  }
}

// A texture whose fence is still pending counts as valid, since Bind waits for it.
bool OGLSharedTexture::IsValid() {
  return inner_ != nullptr && handle_ != 0 && state_.load(std::memory_order_acquire) != kSharedTextureEmpty;
}

// The state is emptied first so that IsValid turns false before the GL name goes. Afterwards
// Create may be called again.
void OGLSharedTexture::Destroy() {
  state_.store(kSharedTextureEmpty, std::memory_order_release);
  if (inner_ != nullptr) {
    inner_->Reclaim();
    inner_.reset();
  }
  handle_ = 0;
  memory_size_ = 0;
  desc_ = TextureDesc();
  if (fence_ != nullptr) {
    // Allowed even while a queued glWaitSync still uses the fence: GL then puts off the deletion
    // until that wait is over.
    render_system_->GetExtFunctions().glDeleteSync(fence_);
    fence_ = nullptr;
  }
}

}  // namespace vitrel
