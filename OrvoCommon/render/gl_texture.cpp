/*
 * Manages GL textures that get their names on the first Bind and, when destroyed, leave deletion
 * to a later call. Image and cube textures hold their pixels until Load uploads them; render
 * textures get empty storage of the size set by SetSize. A destructor only hands its GL name to
 * the manager, and DeletePendingTextures deletes the collected names with the context current. The
 * manager shares image textures by image id through weak references, so the cache keeps none
 * alive, and its mutex guards both the cache and the pending list.
 */
#include "OrvoCommon/render/gl_texture.h"

#include <GLES3/gl3.h>
#include <math.h>

#include <utility>

#include "OrvoCommon/render/gl_render_settings.h"
#include "platform/log.h"

namespace {

// Whether the image holds width x height RGBA pixels; an upload reads that
// many bytes. A 16-bit image or a short buffer is refused.
bool HoldsRgbaPixels(const orvo_common::SharedImage& image, int32_t width, int32_t height) {
  if (image.pixels == nullptr || width <= 0 || height <= 0 || image.length <= 0) return false;
  // Widened before multiplying: 40000 x 40000 RGBA pixels need 6.4 billion bytes, more than 32
  // bits hold.
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kGLTextureBytesPerPixel;
  return static_cast<uint64_t>(image.length) >= needed;
}

int32_t GlSize(double value) {
  // Sizes are truncated toward zero; out-of-range values give 0 (no upload).
  if (!(value > 0.0) || value >= 2147483647.0) return 0;
  return static_cast<int32_t>(value);
}

void LogLoadFailed() { platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kGLMsgLoadTextureFailed); }

int32_t GenTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  // GL does not hand out 0 as a texture name, so a 0 left here means that generation failed.
  return name == 0 ? kGLNoTexture : static_cast<int32_t>(name);
}

// Resets the caller's name after deleting, so a repeated Release does nothing and the destructor
// does not queue a dead name.
void DeleteTexture(int32_t* name) {
  if (*name == kGLNoTexture) return;
  GLuint gl = static_cast<GLuint>(*name);
  glDeleteTextures(1, &gl);
  *name = kGLNoTexture;
}

}  // namespace

GLTexture::~GLTexture() {
  // No GL call is made here, so the destructor needs no current context. The cache's weak
  // reference has already expired, since the shared count reaches zero before the destructor runs;
  // RemoveTexture relies on that.
  if (std::shared_ptr<GLTextureManager> manager = manager_.lock()) manager->RemoveTexture(this, glName_);
}

void GLTexture::SetSize(double width, double height) {
  width_ = width;
  height_ = height;
}

void GLTexture::GetSize(double* width, double* height) const {
  if (width != nullptr) *width = width_;
  if (height != nullptr) *height = height_;
}

void GLImageTexture::SetImage(orvo_common::ImageRef image) {
  image_ = std::move(image);
  // A null image drops pixels waiting for upload but keeps the previous id and size.
  if (image_ == nullptr) return;
  imageId_ = image_->id;
  width_ = image_->width;
  height_ = image_->height;
}

void GLImageTexture::Bind() {
  if (!IsLoaded()) Load();
  // After a failed load there is no name, and the texture bound before stays bound.
  if (glName_ != kGLNoTexture) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName_));
}

void GLImageTexture::Load() {
  if (IsLoaded() || image_ == nullptr || image_->pixels == nullptr) return;
  const int32_t width = GlSize(width_);
  const int32_t height = GlSize(height_);
  if (!HoldsRgbaPixels(*image_, width, height)) {
    // Never read past the buffer: the image stays unuploaded and is dropped.
    LogLoadFailed();
    // With the image gone, later binds return early from Load instead of failing and logging each
    // time.
    image_.reset();
    return;
  }
  glName_ = GenTexture();
  // Here the image is kept, so the next Bind tries again.
  if (glName_ == kGLNoTexture) {
    LogLoadFailed();
    return;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName_));
  const GLfloat wrap = repeat_ ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_->pixels.get());
  // The minifying filter reads mipmaps; without the full chain the texture would be incomplete and
  // sample black.
  glGenerateMipmap(GL_TEXTURE_2D);
  // GL has its own copy now. A Load after Release therefore does nothing until SetImage supplies
  // pixels again.
  image_.reset();
}

void GLImageTexture::Release() { DeleteTexture(&glName_); }

void GLRenderTexture::SetSize(double width, double height) {
  // A change within the tolerance is not stored either, so small steps are measured from the last
  // accepted size and cannot add up unnoticed. Respecifying the storage would lose the drawn
  // contents.
  if (fabs(width - width_) <= kGLRenderTextureSizeEpsilon && fabs(height - height_) <= kGLRenderTextureSizeEpsilon) {
    return;
  }
  width_ = width;
  height_ = height;
  if (IsLoaded()) SpecifyStorage();
}

void GLRenderTexture::Bind() {
  if (!IsLoaded()) Load();
  if (glName_ != kGLNoTexture) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName_));
}

void GLRenderTexture::Load() {
  // No name is made until both sides truncate to at least 1, so a bind before SetSize has no
  // effect.
  if (IsLoaded() || GlSize(width_) == 0 || GlSize(height_) == 0) return;
  glName_ = GenTexture();
  if (glName_ == kGLNoTexture) {
    LogLoadFailed();
    return;
  }
  SpecifyStorage();
}

void GLRenderTexture::SpecifyStorage() {
  if (IsLoaded()) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName_));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Only level 0 is specified, and the default minifying filter expects mipmaps, which would leave
  // the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Null data allocates storage with undefined contents, so the texture must be drawn or cleared
  // before it is sampled.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GlSize(width_), GlSize(height_), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void GLRenderTexture::Release() { DeleteTexture(&glName_); }

void GLCubeTexture::SetFaces(std::vector<orvo_common::ImageRef> faces) {
  faces_ = std::move(faces);
  if (!faces_.empty() && faces_[0] != nullptr) {
    width_ = faces_[0]->width;
    height_ = faces_[0]->height;
  }
}

void GLCubeTexture::Bind() {
  if (!IsLoaded()) Load();
  if (glName_ != kGLNoTexture) glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(glName_));
}

void GLCubeTexture::Load() {
  // The faces are all checked before a name is made, so a bad one leaves no partly filled cube
  // behind.
  if (IsLoaded() || faces_.size() != static_cast<size_t>(kGLCubeFaces)) return;
  for (const orvo_common::ImageRef& face : faces_) {
    // A face that is missing or short of its own size is never read; faces
    // that are not all one square size make no complete cube (it samples
    // black).
    if (face == nullptr || !HoldsRgbaPixels(*face, GlSize(face->width), GlSize(face->height)) ||
        GlSize(face->width) != GlSize(face->height) || GlSize(face->width) != GlSize(faces_[0]->width)) {
      LogLoadFailed();
      return;
    }
  }
  glName_ = GenTexture();
  if (glName_ == kGLNoTexture) {
    LogLoadFailed();
    return;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(glName_));
  for (int32_t i = 0; i < kGLCubeFaces; ++i) {
    const orvo_common::SharedImage& face = *faces_[static_cast<size_t>(i)];
    // The face targets are consecutive in the order +X, -X, +Y, -Y, +Z, -Z, so faces_[3] becomes
    // -Y.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i), 0, GL_RGBA, GlSize(face.width),
                 GlSize(face.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, face.pixels.get());
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  faces_.clear();
}

void GLCubeTexture::Release() { DeleteTexture(&glName_); }

GLTextureManager::GLTextureManager() : backendKind_(GetGLOverlayRenderSettings().backendKind) {}

GLTextureManager::~GLTextureManager() = default;

std::shared_ptr<GLTexture> GLTextureManager::GetImageTexture(const orvo_common::ImageRef& image) {
  if (image == nullptr || image->empty()) return nullptr;
  std::shared_ptr<GLTexture> texture;
  // Held across lookup and insertion, so two threads asking for the same image get the same
  // texture.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(image->id);
  if (it != cache_.end()) {
    texture = it->second.lock();
    if (texture == nullptr) cache_.erase(it);
  }
  if (texture == nullptr && backendKind_ == kGLBackendGles) {
    auto made = std::make_shared<GLImageTexture>();
    made->SetImage(image);
    // Requires that a shared_ptr owns the manager; otherwise this reference is empty and the
    // destructor has nobody to hand the name to.
    made->SetManager(weak_from_this());
    cache_[image->id] = made;
    texture = std::move(made);
  }
  return texture;
}

std::shared_ptr<GLTexture> GLTextureManager::CreateRenderTexture() {
  if (backendKind_ != kGLBackendGles) return nullptr;
  auto texture = std::make_shared<GLRenderTexture>();
  texture->SetManager(weak_from_this());
  return texture;
}

std::shared_ptr<GLTexture> GLTextureManager::CreateCubeTexture(const std::vector<orvo_common::ImageRef>& faces) {
  if (backendKind_ != kGLBackendGles || faces.empty()) return nullptr;
  auto texture = std::make_shared<GLCubeTexture>();
  texture->SetFaces(faces);
  texture->SetManager(weak_from_this());
  return texture;
}

void GLTextureManager::DeletePendingTextures() {
  if (backendKind_ != kGLBackendGles) return;
  std::vector<uint32_t> names;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty()) return;
    // Swapped out under the lock and deleted after it, so threads that drop textures do not wait
    // for GL.
    names.swap(pending_);
  }
  glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

bool GLTextureManager::HasImageTexture(uint64_t imageId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An entry whose texture has died still counts until it is erased.
  return cache_.find(imageId) != cache_.end();
}

// Deletes the names of live cached textures at once, so the context must be current. Render and
// cube textures are not in the cache and are untouched, and names already pending wait for
// DeletePendingTextures.
void GLTextureManager::ReleaseAll() {
  std::vector<std::shared_ptr<GLTexture>> live;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : cache_) {
      if (std::shared_ptr<GLTexture> texture = entry.second.lock()) live.push_back(std::move(texture));
    }
    cache_.clear();
  }
  // Released and dropped outside the lock: a reference taken here may be the
  // last one, and the destructor takes the lock.
  for (const std::shared_ptr<GLTexture>& texture : live) texture->Release();
}

void GLTextureManager::RemoveTexture(const GLTexture* texture, int32_t glName) {
  if (texture == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(texture->GetImageId());
  // Only a dead entry is this texture's: a live one was made for the same
  // image after this texture's last holder let go.
  if (it != cache_.end() && it->second.expired()) cache_.erase(it);
  // Queued whether or not an entry was erased, because the name belongs to this texture alone.
  if (glName >= 0 && backendKind_ == kGLBackendGles) pending_.push_back(static_cast<uint32_t>(glName));
}

size_t GLTextureManager::PendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}
