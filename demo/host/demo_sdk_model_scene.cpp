#include "demo/host/demo_sdk_model_scene.h"

#include <GLES3/gl3.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/model/obj_model_overlay.h"
#include "demo/host/demo_sdk_scene_support.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "engine/orvo_engine_handle.h"

namespace demo_host {

namespace {

// The passes in the overlay layer's order, after the task pass.
constexpr int32_t kModelPasses[] = {1, 2, 4, 7, 8, 9, 5, 6};
constexpr uint64_t kModelImageId = 0x5d5f0000u;
// The OBJ tile's texture: a checker of two colours.
constexpr int32_t kCheckerSide = 8;
constexpr uint8_t kCheckerA[3] = {240, 200, 40};
constexpr uint8_t kCheckerB[3] = {40, 120, 220};
// A square of side 1 with its texture, both windings (the program culls
// front faces).
constexpr char kObjTile[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3 4/4\nf 1/1 4/4 3/3 2/2\n";

orvo_common::ImageRef Checker() {
  orvo_common::ImageRef image = MakeSceneImage(kModelImageId, kCheckerSide, kCheckerSide);
  for (int32_t y = 0; y < kCheckerSide; ++y) {
    for (int32_t x = 0; x < kCheckerSide; ++x)
      PutScenePixel(image.get(), x, y, (x + y) % 2 == 0 ? kCheckerA : kCheckerB);
  }
  return image;
}

struct SdkModelScene {
  GLOverlayContainer* container = nullptr;
  SceneListener listener;
  GLTFOverlayOptions gltfOptions;
  GLTFOverlay gltf;
  GL3DModelOptions objOptions;
  GLObjModelOverlay obj;

  void Draw() {
    // The models test depth among themselves, over the map's picture: the
    // map's own depth values come from its own camera.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    container->Draw(orvo_common::kTaskPass);
    for (int32_t pass : kModelPasses) container->Draw(pass);
  }
  void TakeDown() {
    container->Remove(&objOptions);
    container->Remove(&gltfOptions);
    gltf.Release();
    obj.Release();
    if (container->GetListener() == &listener) container->SetListener(nullptr);
  }
};

}  // namespace

bool DemoSetUpSdkModelScene(DemoMap* map, double lon, double lat) {
  GLOverlayContainer* container = map->handle != nullptr ? GetEngineGlOverlayContainer(map->handle) : nullptr;
  if (container == nullptr) {
    fprintf(stderr, "demo host: map %d has no overlay container for the SDK models\n", map->index);
    return false;
  }
  auto scene = std::make_shared<SdkModelScene>();
  scene->container = container;
  if (container->GetListener() == nullptr) container->SetListener(&scene->listener);

  const std::string glb = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  auto bytes = std::make_shared<GLByteString>(glb.size());
  memcpy(bytes->data(), glb.data(), glb.size());
  const orvo_app::P20Point at = SceneAt(lon, lat, kDemoGltfOffset[0], kDemoGltfOffset[1]);
  scene->gltfOptions.SetPosition(lat + kDemoGltfOffset[1], lon + kDemoGltfOffset[0], at.x, at.y);
  scene->gltfOptions.SetModelData(bytes);
  scene->gltfOptions.SetGlbFormat(true);
  scene->gltfOptions.SetScale(kDemoGltfScale);
  scene->gltfOptions.SetAltitude(kDemoModelAltitude);
  scene->gltf.SetOptions(&scene->gltfOptions);
  bool ok = container->Add(&scene->gltfOptions, &scene->gltf);

  const orvo_app::P20Point objAt = SceneAt(lon, lat, kDemoObjOffset[0], kDemoObjOffset[1]);
  scene->objOptions.SetPosition(lat + kDemoObjOffset[1], lon + kDemoObjOffset[0], objAt.x, objAt.y);
  scene->objOptions.SetTexture(Checker());
  scene->objOptions.SetFixedLength(kDemoObjMetres);
  scene->objOptions.SetAltitude(kDemoModelAltitude);
  scene->objOptions.SetModelData(std::make_shared<const std::string>(kObjTile));
  scene->obj.SetOptions(&scene->objOptions);
  ok = container->Add(&scene->objOptions, &scene->obj) && ok;
  return HookSceneToMap(map, scene, ok, "model");
}

}  // namespace demo_host
