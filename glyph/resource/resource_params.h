// Request parameters of the resource caches: what a texture request and a
// bundle request carry from the caller through the resource loader to the
// host and back, and the parameter with which a cache hands a request to
// its loader.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace zrc {

// Texture request parameters.
struct CZvTexParamsEx {
  uint8_t hasNinePatch = 0;       // the image is (or is to be taken as) a nine-patch
  uint8_t hostImageKind = 0;      // set: the host is asked for image data, not an image
  uint8_t mipmaps = 0;            // build mipmaps for the GPU texture
  uint8_t makeTexture = 1;        // 1: the image becomes a texture; 0: it goes to the image list
  uint8_t keepStraightAlpha = 0;  // set: not premultiplied on its way to the image list
  int32_t traceId = 0;            // GPU memory trace id of the texture resource
  int32_t resourceValue = 0;      // passed to the texture resource's initialisation
  int32_t samplerPreset = 7;      // sampler preset index of the texture resource
  uint64_t textureId = 0;         // the cache key
  int64_t requestValue = 0;       // passed to the host
  int32_t width = 0;              // passed to the host
  int32_t height = 0;
  std::string uriExtension;  // passed to the host
  std::string color;         // passed to the host
  int32_t compressType = 0;  // logged with the result
  int32_t requestFlag = 0;   // 1 sets the host request's flag
};

// Bundle request parameters.
struct CZvBundleParams {
  uint64_t bundleId = 0;
  int64_t requestTag = 0;  // passed to the host
  int32_t bundleType = 0;  // 1 Lottie, 2..5 binary
};

// User data types of a load request.
enum ResourceUserDataType : int32_t {
  kUserDataNone = 0,
  kUserDataTexture = 1,           // texture parameters, host kind "image"
  kUserDataTextureImageData = 3,  // texture parameters, host kind "image data"
  kUserDataBundle = 4,            // bundle parameters, host kind "binary"
};

// One request a cache hands to its loader: the resource name and the user
// data, owned by the parameter until the loader takes it.
struct ResourceLoadParameter {
  std::string name;
  int32_t userDataType = kUserDataNone;
  std::unique_ptr<CZvTexParamsEx> texParams;      // types 1 and 3
  std::unique_ptr<CZvBundleParams> bundleParams;  // type 4
};

}  // namespace zrc
