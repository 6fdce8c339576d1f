// Caller images of a canvas and how they reach the render thread: the
// context copies the pixels into a `CanvasImage` and sends it in an
// `ImageCommand`; on the render thread the device's image manager keeps the
// images by id, and an image uploads its pixels into the renderer's texture
// table at its first draw after the pixels were set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/canvas_command.h"
#include "canvas/canvas_image_format.h"
#include "render/base/ref_counted.h"

namespace canvas_2d {

class CanvasContextInner;

// The texture kind of an image format; unknown formats are one channel.
int32_t TextureKindOfFormat(int32_t format);

class CanvasImage : public vitrel::RefCounted {
 public:
  CanvasImage() = default;
  ~CanvasImage() override;
  CanvasImage(const CanvasImage&) = delete;
  CanvasImage& operator=(const CanvasImage&) = delete;

  // Copies the pixels (the bytes a width x height image of `format` needs,
  // or `length` bytes for an unknown format) and marks them for upload.
  // False, keeping the image as it was, when `length` does not hold them.
  bool SetPixels(int32_t id, uint16_t width, uint16_t height, int32_t format, const uint8_t* pixels, uint32_t length,
                 bool premultiplied);
  // Takes the pending pixels and values of `other` (which keeps no pixels).
  void Adopt(CanvasImage* other);
  // Uploads pending pixels into `context`'s renderer (replacing the texture
  // made before); true when the image has a texture.
  bool CreateTexture(CanvasContextInner* context, const char* name);
  // Deletes the texture from the renderer that made it.
  void DeleteTexture();

  int32_t Id() const { return id_; }
  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }
  int32_t Format() const { return format_; }
  int32_t TextureId() const { return texture_; }
  bool UploadPending() const { return upload_pending_; }
  bool Premultiplied() const { return premultiplied_; }
  size_t PendingBytes() const { return pixels_.size(); }
  // Uploads made so far (each draw after new pixels makes one).
  int32_t Uploads() const { return uploads_; }

 private:
  int32_t id_ = -1;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int32_t format_ = 0;
  std::vector<uint8_t> pixels_;
  bool premultiplied_ = false;
  bool upload_pending_ = true;
  int32_t texture_ = -1;
  int32_t uploads_ = 0;
  CanvasContextInner* owner_ = nullptr;
};

// A create or delete request for the image `image_id`.
class ImageCommand : public CanvasCommand {
 public:
  int32_t image_id = -1;
  vitrel::SmartPtr<CanvasImage> image;
};

// The images of one canvas device by id, one reference each (render thread).
class CanvasImangeManager {
 public:
  // A new id stores the image; a known id keeps the stored object, which
  // takes the new pixels (uploaded at its next draw). False for null.
  bool AddImage(CanvasImage* image);
  bool RemoveImage(int32_t id);
  CanvasImage* GetImage(int32_t id) const;
  void ForEachImage(const std::function<void(CanvasImage*)>& fn) const;
  void Clear() { images_.clear(); }
  size_t Size() const { return images_.size(); }

 private:
  std::unordered_map<int32_t, vitrel::SmartPtr<CanvasImage>> images_;
};

}  // namespace canvas_2d
