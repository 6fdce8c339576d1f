// What the SDK overlay engine asks of the overlay layer that feeds it beyond
// new overlays: images and resources for the map's vector style, and the
// window images of the info-window pop-up. The layer answers each from its
// host; an empty answer means the host gave nothing.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"

class GLOverlay;
class GLOverlayImageCache;  // OrvoCommon/style/gl_overlay_image_cache.h
// An image the host produced.
using GLOverlayImage = orvo_common::SharedImage;

// An image drawn by the host for a style rule (text or shape).
struct GLImageRequest {
  int32_t type = 0;
  int32_t color = 0;
  std::vector<double> rgba;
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
  // The line image of `kind` (0 solid, 1 thin solid, 2 round dashes, 3
  // square dashes); none when the host has none.
  virtual std::shared_ptr<GLOverlayImage> GetLineImage(int32_t /*kind*/) { return nullptr; }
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
// provider it is given (none until then). It keeps the provider weakly:
// a caller holds the provider it got for the whole call, so the layer that
// owns it cannot free it under the call.
class GLOverlayVectorStyle {
 public:
  void SetResourceProvider(std::weak_ptr<GLOverlayResourceProvider> provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    provider_ = std::move(provider);
  }
  // The provider, held for the caller; null when none is set or it is gone.
  std::shared_ptr<GLOverlayResourceProvider> ResourceProvider() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return provider_.lock();
  }
  // The provider's line image of `kind`; none without a provider.
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t kind) const {
    std::shared_ptr<GLOverlayResourceProvider> provider = ResourceProvider();
    return provider ? provider->GetLineImage(kind) : nullptr;
  }
  // The container's image cache, through which the overlays' drawn symbols
  // (point icons of vector tiles) are each made once; set by the container
  // when it is made, null for a style of no container.
  void SetImageCache(GLOverlayImageCache* cache) { imageCache_ = cache; }
  GLOverlayImageCache* ImageCache() const { return imageCache_; }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<GLOverlayResourceProvider> provider_;
  GLOverlayImageCache* imageCache_ = nullptr;
};
