// Decoding of packaged PNG and JPEG images into plain RGBA pixel buffers:
// 4 bytes per pixel (R, G, B, A; straight alpha), rows from the top down,
// no padding between rows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace orvo_app {

// Largest width or height a decoder accepts, and the largest pixel count.
inline constexpr uint32_t kMaxImageDimension = 16384;
inline constexpr uint64_t kMaxImagePixels = 64ull * 1024 * 1024;

class IDecodedImage {
 public:
  virtual ~IDecodedImage() {}
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual bool isPremultiplied() const = 0;
  virtual size_t byteSize() const = 0;
  // Copies the first `length` bytes of the pixels into `destination`. -1
  // when the image holds no pixels, `destination` is null or `length`
  // exceeds byteSize(); else 0.
  virtual int32_t copyPixels(void* destination, size_t length) const = 0;
  // The pixel buffer, still owned by the image (null when it holds none).
  virtual const uint8_t* pixels() const = 0;
  virtual int32_t pixelFormat() const = 0;
  virtual int32_t pixelSubFormat() const = 0;
  virtual size_t rowBytes() const = 0;
  // A new image with a copy of the pixels; null when this one holds none.
  virtual IDecodedImage* clone() const = 0;
  // A new image that takes over the buffer; this one keeps none.
  virtual IDecodedImage* take() = 0;
  // Forgets the buffer without freeing it (the caller took it over; it was
  // allocated with new[]).
  virtual void detachPixels() = 0;
  virtual void* extraData() const = 0;
  virtual void setUserData(void* data) = 0;
  virtual void* userData() const = 0;
};

class DecodedImage : public IDecodedImage {
 public:
  enum Source : int32_t { kSourceOther = 0, kSourcePng = 1, kSourceJpeg = 2 };

  // Takes `pixels` (allocated with new[], width x height x 4 bytes).
  DecodedImage(uint8_t* pixels, int32_t width, int32_t height, int32_t source);
  ~DecodedImage() override;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool isPremultiplied() const override { return false; }
  size_t byteSize() const override;
  int32_t copyPixels(void* destination, size_t length) const override;
  const uint8_t* pixels() const override { return pixels_.get(); }
  int32_t pixelFormat() const override { return 3; }
  int32_t pixelSubFormat() const override { return 2; }
  size_t rowBytes() const override { return static_cast<size_t>(width_) * 4; }
  IDecodedImage* clone() const override;
  IDecodedImage* take() override;
  void detachPixels() override { static_cast<void>(pixels_.release()); }
  void* extraData() const override { return nullptr; }
  void setUserData(void* data) override { userData_ = data; }
  void* userData() const override { return userData_; }
  int32_t source() const { return source_; }

 private:
  std::unique_ptr<uint8_t[]> pixels_;
  int32_t width_;
  int32_t height_;
  int32_t source_;
  void* userData_ = nullptr;
};

class IImageDecoder {
 public:
  virtual ~IImageDecoder() {}
  // A new image (the caller deletes it), or null.
  virtual IDecodedImage* decodeFromBuffer(const uint8_t* data, size_t size) = 0;
  // The requested size and format are hints a decoder may ignore.
  virtual IDecodedImage* decode(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t format) = 0;
};

// The built-in decoder: PNG when the data starts with the PNG signature,
// JPEG otherwise. Stateless; any number of threads may decode at once.
class DefaultImageDecoder : public IImageDecoder {
 public:
  IDecodedImage* decodeFromBuffer(const uint8_t* data, size_t size) override;
  IDecodedImage* decode(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t format) override;
};

// The process-wide built-in decoder (never destroyed).
DefaultImageDecoder* GetDefaultImageDecoder();

// Low-level decoders (the codec's PNG and JPEG decoders, qtk/codec, in RGBA
// layout): a new[] RGBA buffer and its size, or null. Truncated
// or damaged data gives null, as does a PNG whose data is too short to
// inflate to the size it declares. The only buffer of image size a decode
// allocates is the result.
uint8_t* DecodePngToRgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
uint8_t* DecodeJpegToRgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

}  // namespace orvo_app
