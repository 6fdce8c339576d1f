// The GL textures of the SDK overlay engine and the manager that hands them
// out. Image textures (one decoded image, mipmapped) are cached by image id,
// so overlays showing the same image share one GL texture; render textures
// (an empty RGBA target of a frame buffer) and cube textures (six faces, the
// sky box) are not cached.
//
// Textures are shared: overlays hold strong references, the manager weak
// ones. A texture may be destroyed on any thread, so it never deletes its GL
// texture itself: it hands the name to its manager, which deletes every
// handed-back name in one call at the start of the next draw pass on the GL
// thread (DeletePendingTextures).
//
// Threads: Load, Bind, Release, DeletePendingTextures and ReleaseAll on the
// GL thread of the owning container; the manager's cache and pending list
// are guarded by its mutex, so textures may be made and dropped anywhere.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/render/gl_render_constants.h"

class GLTextureManager;

class GLTexture {
 public:
  GLTexture() = default;
  virtual ~GLTexture();
  GLTexture(const GLTexture&) = delete;
  GLTexture& operator=(const GLTexture&) = delete;

  virtual void SetSize(double width, double height);
  // (width, height) in pixels.
  virtual void GetSize(double* width, double* height) const;
  // Loads when not loaded, then binds the texture to its target on the
  // active unit (the caller selects the unit).
  virtual void Bind() = 0;
  // Id of the image set last, 0 when none; the cache key.
  virtual uint64_t GetImageId() const { return imageId_; }
  // Wrap mode of the next upload; only image textures use it.
  virtual void SetRepeat(bool) {}
  // Uploads the source; nothing when loaded or without a source.
  virtual void Load() = 0;
  // Deletes the GL texture now (GL thread).
  virtual void Release() = 0;
  virtual bool IsLoaded() const = 0;

  // The GL name, kGLNoTexture while not loaded.
  int32_t glName() const { return glName_; }
  void SetManager(std::weak_ptr<GLTextureManager> manager) { manager_ = std::move(manager); }

 protected:
  double width_ = 0.0;
  double height_ = 0.0;
  uint64_t imageId_ = 0;
  orvo_common::ImageRef image_;
  std::vector<orvo_common::ImageRef> faces_;
  int32_t glName_ = kGLNoTexture;
  bool repeat_ = false;

 private:
  std::weak_ptr<GLTextureManager> manager_;
};

// A 2D texture of one image, mipmapped; the pixels are dropped once on the
// GPU. An image whose buffer holds fewer than width x height x 4 bytes is
// refused (logged, never read past its end).
class GLImageTexture : public GLTexture {
 public:
  // Takes the image's id and size.
  void SetImage(orvo_common::ImageRef image);
  void Bind() override;
  void SetRepeat(bool repeat) override { repeat_ = repeat; }
  void Load() override;
  void Release() override;
  bool IsLoaded() const override { return glName_ != kGLNoTexture; }
};

// An empty RGBA texture of a size, the colour target of a frame buffer. A
// new size re-specifies the storage of a loaded texture under the same name.
class GLRenderTexture : public GLTexture {
 public:
  void SetSize(double width, double height) override;
  void Bind() override;
  void Load() override;
  void Release() override;
  bool IsLoaded() const override { return glName_ != kGLNoTexture; }

 private:
  void SpecifyStorage();
};

// A cube map of six face images (+X, -X, +Y, -Y, +Z, -Z), each uploaded with
// its own size; loads only with exactly six faces.
class GLCubeTexture : public GLTexture {
 public:
  void SetFaces(std::vector<orvo_common::ImageRef> faces);
  void Bind() override;
  void Load() override;
  void Release() override;
  bool IsLoaded() const override { return glName_ != kGLNoTexture; }
};

// Lives in a shared owner (make it with std::make_shared): every texture it
// makes keeps a weak reference to it.
class GLTextureManager : public std::enable_shared_from_this<GLTextureManager> {
 public:
  GLTextureManager();
  virtual ~GLTextureManager();
  GLTextureManager(const GLTextureManager&) = delete;
  GLTextureManager& operator=(const GLTextureManager&) = delete;

  // The live cached texture of the image's id, else a new one cached under
  // it; empty for an empty image or another back end than GL ES.
  virtual std::shared_ptr<GLTexture> GetImageTexture(const orvo_common::ImageRef& image);
  // A new render texture of size 0 x 0 (the caller sets its size).
  virtual std::shared_ptr<GLTexture> CreateRenderTexture();
  // A new cube texture of the faces, sized from the first; empty for none.
  virtual std::shared_ptr<GLTexture> CreateCubeTexture(const std::vector<orvo_common::ImageRef>& faces);
  // GL thread: deletes every handed-back GL name in one call.
  virtual void DeletePendingTextures();
  // Whether the cache holds an entry for the id.
  virtual bool HasImageTexture(uint64_t imageId) const;
  // GL thread: releases every live cached texture and empties the cache.
  virtual void ReleaseAll();
  // Called by a texture's destructor (any thread): forgets its cache entry
  // and queues its GL name for deletion.
  virtual void RemoveTexture(const GLTexture* texture, int32_t glName);

  // GL names waiting for deletion.
  size_t PendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::map<uint64_t, std::weak_ptr<GLTexture>> cache_;
  std::vector<uint32_t> pending_;
  int32_t backendKind_;
};
