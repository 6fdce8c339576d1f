/*
 * Makes 2-D textures with immutable storage that compute shaders can use as images, and keeps
 * their graphics memory charge in step with the GL name. Create validates, charges the memory,
 * then allocates storage and uploads the initial levels. Later changes go through a pair of calls:
 * Lock checks a region and supplies staging memory, and Unlock uploads it and drops the staging.
 * GetTexture lends the same GL name to code that expects an ordinary texture. Destroy undoes all
 * of this and leaves the object ready for another Create.
 */
#include "render/gles/gl_image_texture.h"

#include <GLES3/gl32.h>

#include "qtk/codec/pixel_format.h"
#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/gles/gl_enum.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {

namespace {

// Image load/store needs an OpenGL ES 3.1 context (version 0 stands for
// any API in the feature tests).
bool ImageTextureSupported(const OGLRenderSystem& rs) {
  const RenderSystemParameter& p = rs.GetParameter();
  return p.m_version == kRenderSystemVersion0 || (p.m_version == kRenderSystemGLES3 && p.m_minorVersion >= 1);
}

uint32_t ImageTextureExtent(uint32_t extent, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the guard. An extent of 100 is 12 at
  // level 3 and would be 0 at level 7, where it is held at 1.
  const uint32_t shifted = level < 32 ? extent >> level : 0;
  return shifted > 0 ? shifted : 1;
}

}  // namespace

OGLImageTexture::OGLImageTexture(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
}

OGLImageTexture::~OGLImageTexture() { Destroy(); }

// The full chain has one level per halving of the larger extent plus the base: 256x64 gives 9.
// level_count counts the levels after the base, so 3 gives 4 levels, 20 is cut to 9, and 0 stands
// for the whole chain.
uint32_t OGLImageTexture::StorageLevels(const TextureDesc& desc) {
  if ((desc.usage & TextureDesc::kUsageMipmaps) == 0) return 1;
  uint32_t largest = desc.width > desc.height ? desc.width : desc.height;
  uint32_t chain = 1;
  while (largest > 1) {
    largest >>= 1;
    ++chain;
  }
  if (desc.level_count == 0) return chain;
  const uint32_t asked = static_cast<uint32_t>(desc.level_count) + 1;
  return asked < chain ? asked : chain;
}

void OGLImageTexture::ReleaseAccounting() {
  // Reads desc_.trace_id, so it must run before desc_ is reset; otherwise the bytes would be
  // returned under another trace than the one charged. Zeroing the size makes a second call
  // harmless.
  if (accounted_size_ != 0) {
    render_system_->FreeGraphicsMemory(static_cast<int32_t>(accounted_size_), GPU_RES_IMAGE_TEXTURE, desc_.trace_id);
  }
  accounted_size_ = 0;
}

void OGLImageTexture::FreeStaging() {
  owned_staging_.reset();
  staging_ = nullptr;
}

void OGLImageTexture::Destroy() {
  // The view wraps texture_, so it goes before the name is deleted and could be handed out again
  // by GL.
  if (view_) {
    view_->Destroy();
    view_.Reset();
  }
  if (texture_ != 0) {
    render_system_->DeleteTexture(texture_);
    VITREL_LOGI(kLogTagOgl, "destroy texture this=%p handle=%d", static_cast<void*>(this), static_cast<int>(texture_));
    texture_ = 0;
  }
  ReleaseAccounting();
  FreeStaging();
  levels_ = 0;
  desc_ = TextureDesc();
}

GPUOperateResult OGLImageTexture::Create(const TextureDesc& desc, const uint8_t* data) {
  Breadcrumb::SetTextureSize(desc.width, desc.height, desc.format);
  render_system_->CheckInThread();
  if (!ImageTextureSupported(*render_system_)) {
    VITREL_REPORT(kLogTagOgl, "Ogl ImageTexture Api Support Fail");
    render_system_->RecordError(kImageTextureCreateFailed, "Ogl ImageTexture Api Support Fail");
    return kImageTextureUnsupported;
  }
  if (IsBlockCompressed(desc.format)) return kImageTextureCompressed;
  // Immutable storage cannot be respecified, so a new Create needs a new name. The refusals above
  // leave an existing texture intact; the ones from here on leave the object empty.
  Destroy();

  const int32_t max_size = render_system_->GetParameter().m_maxTextureSize;
  if (desc.width > max_size || desc.height > max_size) return kImageTextureTooLarge;
  // The size function counts a missing extent as 1; storage of a zero
  // extent cannot be made, so such a description has no size.
  const int32_t size = desc.width == 0 || desc.height == 0 ? 0 : RenderSystem::CalcTextureMemorySize(desc);
  if (size <= 0) return kImageTextureNoSize;
  // Only 2-D storage is made; any other kind is refused before it is
  // charged, so the caller never takes an empty object for a texture.
  if (desc.resource_type != TextureDesc::kTypeTexture2D) return kImageTextureUnsupported;
  const int32_t charged =
      render_system_->AllocGraphicsMemory(size, static_cast<int32_t>(desc.usage), GPU_RES_IMAGE_TEXTURE, desc.trace_id);
  if (charged <= 0) return kImageTextureNoSize;
  // The amount kept is the one the allocator reported, which is what ReleaseAccounting later gives
  // back, not the computed size.
  accounted_size_ = static_cast<uint32_t>(charged);
  desc_.trace_id = desc.trace_id;  // the trace the bytes are charged to
  return Create2D(desc, data);
}

GPUOperateResult OGLImageTexture::Create2D(const TextureDesc& desc, const uint8_t* data) {
  desc_ = desc;
  target_ = OGLMapping::MapResourceTarget(desc.resource_type);
  if (texture_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    VITREL_LOGI(kLogTagOgl, "create Imagetexture this=%p handle=%d", static_cast<void*>(this),
                static_cast<int>(texture_));
    if (texture_ == 0) {
      ReleaseAccounting();
      desc_ = TextureDesc();
      VITREL_REPORT(kLogTagOgl, "OGLImageTexture Create Fail");
      render_system_->RecordError(kImageTextureCreateFailed, "OGLImageTexture Create Fail");
      return kImageTextureCreateFailed;
    }
  }
  GLenum upload_internal = GL_RGBA;
  GLenum format = GL_RGBA;
  GLenum type = GL_UNSIGNED_BYTE;
  OGLMapping::MapTextureFormat(desc.format, render_system_->GetVersion(), upload_internal, format, type);
  // Two lookups on purpose: storage needs a sized format, while the upload needs the client format
  // and type. upload_internal is not used further.
  const GLenum internal = OGLMapping::MapImageFormat(desc.format);

  render_system_->Textures().BindTexture(0, GL_TEXTURE_2D, texture_);
  const GLESFunctions& gl = GLES();
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, desc.unpack_alignment);

  const bool mipmapped = (desc.usage & TextureDesc::kUsageMipmaps) != 0;
  // With no explicit level count the chain is derived from level 0 by GL; with one, data has to
  // contain each of the levels itself.
  const bool generate = mipmapped && desc.level_count == 0;
  const uint32_t levels = StorageLevels(desc);
  // Allocates all levels at once. Without data their contents stay undefined until something
  // writes them.
  render_system_->GetExtFunctions().glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels), internal, desc.width,
                                                   desc.height);
  if (data != nullptr) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc.width, desc.height, format, type, data);
  if (generate) {
    glGenerateMipmap(GL_TEXTURE_2D);
  } else if (data != nullptr && levels > 1) {
    // The explicit levels follow level 0 in `data`, each half the extents
    // of the one before.
    const uint8_t* level_data = data;
    for (uint32_t level = 1; level < levels; ++level) {
      // Advances by the size of the previous level, so level 3 starts at data plus the sizes of
      // levels 0, 1 and 2.
      level_data += CalcImageSize2D(desc.format, desc.width, desc.height, level - 1);
      glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                      static_cast<GLsizei>(ImageTextureExtent(desc.width, level)),
                      static_cast<GLsizei>(ImageTextureExtent(desc.height, level)), format, type, level_data);
    }
  }
  // Lock uses this count to refuse levels that have no storage.
  levels_ = levels;
  return 0;
}

// Makes no GL call; it only records where the pixels will go and prepares memory for them. The
// texture changes in Unlock.
bool OGLImageTexture::Lock(TextureUpdate& lock, uint32_t level, uint32_t flags, const TextureRegion* region) {
  if (desc_.resource_type != TextureDesc::kTypeTexture2D || IsBlockCompressed(desc_.format)) return false;
  // A level the storage does not have has no pixels to upload into.
  if (texture_ == 0 || level >= levels_) return false;
  const int32_t width = static_cast<int32_t>(ImageTextureExtent(desc_.width, level));
  const int32_t height = static_cast<int32_t>(ImageTextureExtent(desc_.height, level));
  TextureRegion rect;
  if (region != nullptr) {
    // The region is half-open and measured in pixels of the chosen level. At level 2 of a
    // 64-pixel-wide texture the width is 16, so x0 = 4, x1 = 16 is accepted and covers 12 pixels,
    // while x1 = 17 or an empty region is refused.
    if (region->x0 < 0 || region->x0 >= region->x1 || region->x1 > width || region->y0 < 0 ||
        region->y0 >= region->y1 || region->y1 > height) {
      return false;
    }
    rect = *region;
  } else {
    rect.x1 = width;
    rect.y1 = height;
  }
  const uint64_t pitch = CalcImageSize1D(desc_.format, static_cast<uint32_t>(rect.x1 - rect.x0), 0);
  lock.row_pitch = static_cast<uint32_t>(pitch);
  lock_region_ = rect;
  lock_level_ = level;
  lock_flags_ = flags;
  // A second Lock without an Unlock discards the earlier staging, and its pixels are never
  // uploaded.
  FreeStaging();
  if (lock.data != nullptr) {
    // Only the pointer is kept, so the caller's memory must stay alive until Unlock and hold rows
    // of row_pitch bytes.
    staging_ = static_cast<uint8_t*>(lock.data);
  } else {
    // make_unique zeroes the array, so pixels the caller leaves unwritten are uploaded as zeros.
    owned_staging_ = std::make_unique<uint8_t[]>(static_cast<size_t>(pitch * static_cast<uint64_t>(rect.y1 - rect.y0)));
    staging_ = owned_staging_.get();
    lock.data = staging_;
  }
  return true;
}

bool OGLImageTexture::Unlock() {
  // A null staging_ means no Lock is pending, so a repeated Unlock returns false.
  if (desc_.resource_type != TextureDesc::kTypeTexture2D || staging_ == nullptr) return false;
  render_system_->CheckInThread();
  // Without the upload flag the staging is dropped, the texture stays as it was, and the call
  // still succeeds.
  if ((lock_flags_ & kTextureUpdateUpload) != 0 && texture_ != 0) {
    GLenum internal = GL_RGBA;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    OGLMapping::MapTextureFormat(desc_.format, render_system_->GetVersion(), internal, format, type);
    render_system_->Textures().BindTexture(0, target_, texture_);
    // The locked rows are tightly packed.
    const GLESFunctions& gl = GLES();
    // With an alignment of 4, GL would expect padding after a row of, say, 5 one-byte pixels and
    // read the following rows shifted.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(target_, static_cast<GLint>(lock_level_), lock_region_.x0, lock_region_.y0,
                    lock_region_.x1 - lock_region_.x0, lock_region_.y1 - lock_region_.y0, format, type, staging_);
    // 4 is GL's default alignment.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  // Memory that Lock allocated dies here, so the pointer it stored in lock.data must not be used
  // afterwards.
  FreeStaging();
  return true;
}

void OGLImageTexture::GenerateMipmaps() {
  render_system_->CheckInThread();
  if (texture_ == 0) return;
  render_system_->Textures().BindTexture(0, target_, texture_);
  glGenerateMipmap(target_);
}

// The view is created on first use and then reused. The object keeps ownership, and the pointer is
// good only until the next Destroy, which Create also runs.
Texture* OGLImageTexture::GetTexture() {
  if (!IsValid()) return nullptr;
  if (!view_) {
    view_ = SmartPtr<Texture>::Adopt(render_system_->CreateTexture());
    // A wrapped name: the view never uploads to it or deletes it.
    static_cast<OGLTexture*>(view_.Get())->Create(texture_, kOGLTextureWrapped, desc_);
  }
  return view_.Get();
}

}  // namespace vitrel
