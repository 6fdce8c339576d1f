/*
 * Holds caller pixels on the CPU until a draw needs them, then turns them into a texture of the
 * renderer and frees the copy. SetPixels or Adopt marks an image pending; the next CreateTexture
 * with a context uploads it and remembers that context, through which DeleteTexture later removes
 * the texture. The manager maps ids to images and feeds new pixels for a known id into the object
 * already stored.
 */
#include "canvas/device/canvas_image.h"

#include <string.h>

#include <utility>

#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_texture_codes.h"
#include "render/base/log.h"

namespace canvas_2d {
namespace {
constexpr char kImageTag[] = "canvas";
}  // namespace

int32_t TextureKindOfFormat(int32_t format) {
  switch (format) {
    case kImageFormatRGBA8888:
      return kTextureKindRgba;
    case kImageFormatRGB888:
      return kTextureKindRgb;
    case kImageFormatRGB565:
      return kTextureKindRgb565;
    default:
      return kTextureKindAlpha;
  }
}

CanvasImage::~CanvasImage() { DeleteTexture(); }

bool CanvasImage::SetPixels(int32_t id, uint16_t width, uint16_t height, int32_t format, const uint8_t* pixels,
                            uint32_t length, bool premultiplied) {
  // Unknown formats upload as one channel: they need a byte a pixel.
  uint64_t needed = ImageByteSize(width, height, format);
  // A zero side still gives 0 here and is refused below; an unknown format at 10 x 4 needs 40
  // bytes, so a length of 39 fails.
  if (needed == 0) needed = ImageByteSize(width, height, kImageFormatA8);
  if (pixels == nullptr || needed == 0 || length < needed) return false;
  pixels_.assign(pixels, pixels + needed);
  id_ = id;
  width_ = width;
  height_ = height;
  format_ = format;
  premultiplied_ = premultiplied;
  upload_pending_ = true;
  return true;
}

// The old texture and its owner stay untouched, so the next CreateTexture can delete that texture
// before replacing it.
void CanvasImage::Adopt(CanvasImage* other) {
  if (other == nullptr || other == this) return;
  pixels_ = std::move(other->pixels_);
  other->pixels_.clear();
  id_ = other->id_;
  width_ = other->width_;
  height_ = other->height_;
  format_ = other->format_;
  premultiplied_ = other->premultiplied_;
  upload_pending_ = true;
}

bool CanvasImage::CreateTexture(CanvasContextInner* context, const char* name) {
  (void)name;
  if (upload_pending_ && context != nullptr) {
    // Cleared before the attempt, so a failed upload is not retried until new pixels arrive.
    upload_pending_ = false;
    // Must precede the owner's assignment: it deletes through the old owner and then nulls the
    // field.
    DeleteTexture();
    owner_ = context;
    const uint32_t flags = premultiplied_ ? kImageFlagPremultiplied : 0;
    const int32_t made = pixels_.empty() ? 0
                                         : context->Renderer().CreateTexture(TextureKindOfFormat(format_), width_,
                                                                             height_, flags, pixels_.data());
    texture_ = made > 0 ? made : -1;
    ++uploads_;
    // The texture holds the pixels from now on.
    std::vector<uint8_t>().swap(pixels_);
    VITREL_LOGI(kImageTag, "CanvasImage-CreateTexture %p, id=%d", static_cast<void*>(this), texture_);
  }
  return texture_ != -1;
}

// The owner is a raw pointer, so this has to run while that context is alive.
void CanvasImage::DeleteTexture() {
  if (texture_ != -1 && owner_ != nullptr) {
    VITREL_LOGI(kImageTag, "CanvasImage-DeleteTexture %p, id=%d", static_cast<void*>(this), texture_);
    owner_->Renderer().DeleteTexture(texture_);
    texture_ = -1;
  }
  owner_ = nullptr;
}

bool CanvasImangeManager::AddImage(CanvasImage* image) {
  if (image == nullptr) return false;
  auto it = images_.find(image->Id());
  if (it == images_.end()) {
    images_.emplace(image->Id(), vitrel::SmartPtr<CanvasImage>(image));
    return true;
  }
  VITREL_LOGI(kImageTag, "AddImage id=%d ptr=%p", image->Id(), static_cast<void*>(image));
  if (it->second.Get() != image) it->second->Adopt(image);
  return true;
}

bool CanvasImangeManager::RemoveImage(int32_t id) {
  VITREL_LOGI(kImageTag, "RemoveImage id=%d", id);
  return images_.erase(id) != 0;
}

CanvasImage* CanvasImangeManager::GetImage(int32_t id) const {
  auto it = images_.find(id);
  return it == images_.end() ? nullptr : it->second.Get();
}

// The callback must not add or remove images, which could invalidate the iteration.
void CanvasImangeManager::ForEachImage(const std::function<void(CanvasImage*)>& fn) const {
  for (const auto& entry : images_) fn(entry.second.Get());
}

}  // namespace canvas_2d
