// The texture component of the model image tests: a white one-pixel
// placeholder texture (the model effects draw untextured batches with it),
// uploaded through the framework's resource queue and registered as the
// framework's texture component.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include "map_base/core/param/view_services.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/resources/texture_resource.h"

namespace model_image_test {

class WhitePlaceholderTextures : public maco::TextureManagerComponent {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t, const maco::TextureRequest&) override { return nullptr; }
  bool HasSourceData(const vitrel::RefCounted*) override { return true; }
  vitrel::SmartPtr<vitrel::RefCounted> GetPlaceholderTexture(int32_t) override { return white; }
  vitrel::SmartPtr<vitrel::TextureResource> white;
  uint8_t pixel[4] = {255, 255, 255, 255};
};

// Makes and uploads `textures`' white texture on `framework` and registers
// `textures` as its texture component (the test removes it). Fails the test
// (fatally) when a step does not succeed.
inline void InstallWhitePlaceholder(vitrel::Framework* framework, WhitePlaceholderTextures* textures) {
  vitrel::ImageData image;
  image.width = 1;
  image.height = 1;
  image.format = vitrel::kPixelFormatRGBA8;
  image.data.Attach(textures->pixel, sizeof textures->pixel);
  textures->white = vitrel::MakeSmart<vitrel::TextureResource>(0);
  ASSERT_TRUE(textures->white->Initialize(nullptr, image, false, 0, vitrel::GPU_RES_TEXTURE));
  vitrel::ResourceQueue* queue = framework->GetResourceQueue();
  ASSERT_TRUE(queue->Commit(textures->white.Get(), false));
  queue->Flush();
  ASSERT_TRUE(queue->Process(1000));
  ASSERT_TRUE(textures->white->GetTexture());
  ASSERT_TRUE(vitrel::ServiceTable(framework).Add(maco::kTextureManagerComponentKey, textures));
}

}  // namespace model_image_test
