// What the SDK overlay engine asks of the overlay layer that feeds it beyond
// new overlays: images and resources for the map's vector style, and the
// window images of the info-window pop-up. The layer answers each from its
// host; an empty answer means the host gave nothing.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

class GLOverlay;
// An image the host produced (defined by the bridge that makes it).
class GLOverlayImage;

// An image drawn by the host for a style rule (text or shape).
struct GLImageRequest {
  int32_t type = 0;
  int32_t color = 0;
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 0.0;
  float radius = 0.0f;
  std::string content;
  int32_t fontSize = 0;
};

// A resource the host fetches for the vector style; the answer comes back
// later through the call-back handle.
struct GLResourceRequest {
  std::string url;
  int32_t resourceType = 0;
  int64_t contextId = 0;
  int32_t expectWidth = 0;
  int32_t expectHeight = 0;
};

class GLOverlayResourceProvider {
 public:
  virtual ~GLOverlayResourceProvider() = default;
  virtual std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t imageId) = 0;
  virtual std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest& request) = 0;
  // False when the request could not be handed to the host.
  virtual bool RequestResource(const GLResourceRequest& request, uint64_t callbackHandle) = 0;
};

class GLInfoWindowProvider {
 public:
  virtual ~GLInfoWindowProvider() = default;
  // The whole window of `overlay`, or its contents inside the default frame.
  virtual std::shared_ptr<GLOverlayImage> GetInfoWindow(GLOverlay* overlay) = 0;
  virtual std::shared_ptr<GLOverlayImage> GetInfoContents(GLOverlay* overlay) = 0;
  // How long (ms) the window of `overlay` stays before it is drawn again;
  // false when the host gives no time.
  virtual bool GetInfoWindowUpdateOffsetTime(GLOverlay* overlay, int64_t* millis) = 0;
};

// The map's vector style: it reaches the layer's resources through the
// provider it is given (none until then).
class GLOverlayVectorStyle {
 public:
  void SetResourceProvider(GLOverlayResourceProvider* provider) {
    provider_.store(provider, std::memory_order_release);
  }
  GLOverlayResourceProvider* ResourceProvider() const { return provider_.load(std::memory_order_acquire); }

 private:
  std::atomic<GLOverlayResourceProvider*> provider_{nullptr};
};
