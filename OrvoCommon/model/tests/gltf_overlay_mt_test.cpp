// glTF overlays destroyed while the load worker converts their models: the
// worker's own reference keeps a running load alive, queued ones of
// destroyed overlays are skipped, and the GL thread reads a scene only
// once it is handed over.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "devkit/model_fixture/skinned_gltf.h"

namespace gltf_overlay_mt_test {

constexpr int kOverlays = 24;

TEST(GltfOverlayMtTest, OverlaysGoWhileTheWorkerLoadsTheirModels) {
  orvo_owner_test::FlatViewOwner owner(orvo_owner_test::FlatView(1e8, 1e8, 64.0));
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.UpdateMapState();
  const std::string glb = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  auto bytes = std::make_shared<GLByteString>(glb.size());
  memcpy(bytes->data(), glb.data(), glb.size());
  GLTFOverlayOptions options;
  options.SetModelData(bytes);
  options.SetGlbFormat(true);
  std::vector<std::unique_ptr<GLTFOverlay>> kept;
  std::vector<std::weak_ptr<GLTFModelLoader>> dropped;
  for (int i = 0; i < kOverlays; ++i) {
    auto overlay = std::make_unique<GLTFOverlay>();
    overlay->SetOptions(&options);
    overlay->SetMapContext(&context);
    overlay->Draw();  // queues the load
    if (i % 2 == 0) {
      dropped.push_back(overlay->loader());
      overlay.reset();  // gone while queued or loading
    } else {
      kept.push_back(std::move(overlay));
    }
  }
  for (const auto& overlay : kept) {
    while (overlay->scene().GetState() == kGltfSceneQueued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(overlay->scene().GetState(), kGltfSceneLoaded);
    ASSERT_EQ(overlay->scene().primitives().size(), 1u);
    overlay->scene().Animate(16.0);
    EXPECT_FALSE(overlay->IsSettled());
  }
  // The worker lets go of every dropped loader once it has passed it.
  for (const auto& loader : dropped) {
    while (!loader.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace gltf_overlay_mt_test
