/*
 * Opens the fixture smart-map scene and adds a sprite effect, a glTF model and, on request,
 * raindrops to the view's dynamic scene as data items. The file bytes are built on the calling
 * thread; one task on the view's logic thread then installs the image source and the resource
 * cache, files the bytes and adds the items. The task reports through a shared result, whose
 * component ids the beforeDestroy hook uses later. That hook returns to the logic thread, prints
 * the objects' state, removes them and clears both resource settings, then runs the hook installed
 * before it.
 */
#include "demo/host/demo_scene_components.h"

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <vector>

#include "canvas/canvas_view.h"
#include "demo/host/demo_particle_scene.h"
#include "demo/host/demo_smart_scene.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/model_fixture/model_container_writer.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "engine/map_view_entry.h"
#include "glyph/resource/map_resource_cache.h"
#include "map_modules/components/map_data_items.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "model/model_names.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "scene/model/map_model_component.h"
#include "scene/particle/map_particle_component.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/kml_parser.h"
#include "tools/particle_fixture/sprite_effect_package.h"

namespace demo_host {

namespace {

constexpr uint64_t kDemoSceneSeed = 1;
// The checker image of the park: 8 x 8 texels of amber and teal, the
// park showing through.
constexpr int kParkCheckerSide = 8;
// RGBA bytes; the alpha of 160 out of 255 leaves about 37 percent of the ground below visible.
constexpr uint8_t kParkCheckerA[4] = {240, 170, 40, 160};
constexpr uint8_t kParkCheckerB[4] = {40, 150, 160, 160};

// The textures the host's scene resources answer, made on first use on the
// view's logic thread and handed to the GPU through the framework's
// resource queue.
class DemoSceneImages {
 public:
  // Answers one image name; another name, a null framework or one without a render system gets an
  // empty pointer. The first successful call makes the texture and later calls return the same
  // one.
  vitrel::SmartPtr<vitrel::Texture> find(vitrel::Framework* framework, const std::string& name) {
    if (name != kDemoParkImageName || framework == nullptr || framework->GetRenderSystem() == nullptr) {
      return vitrel::SmartPtr<vitrel::Texture>();
    }
    if (m_checker) return m_checker;
    for (int y = 0; y < kParkCheckerSide; ++y) {
      for (int x = 0; x < kParkCheckerSide; ++x) {
        // The parity of x + y picks the colour: texel (0, 0) is amber, (1, 0) and (0, 1) are teal,
        // (1, 1) is amber again.
        const uint8_t* texel = ((x + y) & 1) == 0 ? kParkCheckerA : kParkCheckerB;
        m_pixels.insert(m_pixels.end(), texel, texel + 4);
      }
    }
    auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(framework->GetRenderSystem()->CreateTexture());
    vitrel::ImageData image;
    image.format = vitrel::kPixelFormatRGBA8;
    image.width = kParkCheckerSide;
    image.height = kParkCheckerSide;
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    // The order matters: the texture is checked before Initialize receives it, and the image has
    // its pixel data by then.
    if (!texture ||
        !image.data.SetData(m_pixels.data(), static_cast<uint32_t>(m_pixels.size()), vitrel::kDataBlockBorrow) ||
        !resource->Initialize(texture.Get(), image, false, 1)) {
      fprintf(stderr, "mapdemo: the park's checker image was not made\n");
      return vitrel::SmartPtr<vitrel::Texture>();
    }
    resource->SetSamplerPreset(canvas_2d::kCanvasSamplerPlain);
    // The texture is remembered only once the queue has accepted its resource, so a refused commit
    // is not answered later as a finished image.
    if (!framework->GetResourceQueue()->Commit(resource.Get(), false)) return vitrel::SmartPtr<vitrel::Texture>();
    m_checker = texture;
    return m_checker;
  }

 private:
  // A member and not a local of find, because the image data only borrows these bytes (8 x 8
  // texels of 4 bytes, 256 in all) and the resource is still in use after find returns.
  std::vector<uint8_t> m_pixels;
  vitrel::SmartPtr<vitrel::Texture> m_checker;
};

// What the scene added, to take off again.
struct DemoSceneObjects {
  // Component ids in the order the items were added: 0 is the effect, 1 the model and 2, only with
  // weather, the raindrops. The hook relies on these positions.
  std::vector<int32_t> ids;
  bool ok = false;
  // This text stands until the logic task replaces it, so it is what gets reported when the task
  // never ran.
  const char* failure = "the view's logic thread did not answer";
};

}  // namespace

void FileSceneData(zrc::IMapResourceCache* cache, const char* uri, const std::vector<uint8_t>& bytes) {
  auto data = std::make_shared<zrc::MapAsyncData>();
  data->uri = uri;
  // Copied (not taken over): the cache keeps its own bytes.
  data->SetData(const_cast<uint8_t*>(bytes.data()), bytes.size(), false);
  cache->AddAsyncData(uri, data);
}

// The smart scene has to open first, since the objects go into the dynamic scene that the logic
// task looks up by id.
bool DemoSetUpSceneComponents(DemoMap* map, const std::string& serviceUrl, bool weather) {
  // The scene's objects without its heat.
  if (!DemoSetUpSmartScene(map, serviceUrl, false)) return false;
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  double longitude = 0.0;
  double latitude = 0.0;
  if (view == nullptr || !bmd::FixtureSmartMapParkCentre(kDemoSceneSeed, &longitude, &latitude)) {
    fprintf(stderr, "mapdemo: map %d: no view or park for the scene components\n", map->index);
    return false;
  }
  const std::string gltf = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  model_fixture::DatSegmentSpec bar;
  bar.name = md::kSegmentGltf;
  bar.payload.assign(gltf.begin(), gltf.end());
  const std::vector<uint8_t> bundle = model_fixture::MakeDat({bar});
  const std::vector<uint8_t> package = ::particle::test::SpriteEffectPackage(kDemoParticleSprites, kDemoParticleConfig);

  auto objects = std::make_shared<DemoSceneObjects>();
  auto images = std::make_shared<DemoSceneImages>();
  // Everything is captured by value and the outcome is written through a shared pointer, so the
  // task refers to no local variable of this function.
  DemoRunOnLogic(view, [view, objects, images, bundle, package, longitude, latitude, weather]() {
    vitrel::Framework* framework = view->GetMapEnv();
    zrc::IMapResourceCache* cache = view->getMapResourceCache();
    vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
    auto* dynamic = manager != nullptr
                        ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoDynamicSceneId).Get())
                        : nullptr;
    vitrel::SmartPtr<veld::SmartSceneStyles> resources = veld::SmartSceneStylesOf(framework);
    // Without all three there is nowhere to file the bytes or add the items, so the task stops
    // before it changes anything; ok stays false and the caller prints the reason.
    if (cache == nullptr || dynamic == nullptr || resources == nullptr) {
      objects->failure = cache == nullptr ? "the view has no resource cache" : "the view has no dynamic scene";
      return;
    }
    // The host's scene resources: the park's image and the view's cache.
    resources->setImageSource(
        [images](vitrel::Framework* f, const std::string& name) { return images->find(f, name); });
    resources->setResourceCache(cache);
    // Both files are in the cache before an item naming their URI is added, so a component that
    // asks for its file at once can find it.
    FileSceneData(cache, kDemoSceneParticleUri, package);
    FileSceneData(cache, kDemoSceneModelUri, bundle);

    // All the items share this one priority, and the effect and the model also share the park's
    // centre as their position.
    const int32_t effectLayer = static_cast<int32_t>(smartmap::kEffectOrder);
    auto particle = vitrel::MakeSmart<veld::ParticleData>();
    particle->m_resourceUrl = kDemoSceneParticleUri;
    particle->position = {longitude, latitude, 0.0};
    particle->priority = effectLayer;
    auto model = vitrel::MakeSmart<veld::ModelData>();
    model->m_resourceUrl = kDemoSceneModelUri;
    model->configuration = kDemoSceneModelConfig;
    model->position = {longitude, latitude, 0.0};
    model->priority = effectLayer;
    auto raindrop = vitrel::MakeSmart<veld::RaindropData>();
    raindrop->configuration = kDemoSceneRaindropConfig;
    raindrop->priority = effectLayer;
    smartmap::SceneComponentManager& components = dynamic->manager();
    // Effect first, model second: the lookups by ids[0] and ids[1] depend on this order. The
    // optional raindrops come last so that they do not shift the other two.
    std::vector<veld::MapDataPtr> items = {veld::MapDataPtr(particle.Get()), veld::MapDataPtr(model.Get())};
    if (weather) items.push_back(veld::MapDataPtr(raindrop.Get()));
    for (const veld::MapDataPtr& item : items) {
      const int32_t id = components.AddItemComponent(item);
      // A negative id means that no component was made. It is not stored, and the set-up fails
      // with ok still false.
      if (id < 0) {
        objects->failure = "the view made no component of an object";
        return;
      }
      objects->ids.push_back(id);
    }
    // Every run shows the same effect frame.
    auto* effect = dynamic_cast<veld::CMapParticleComponent*>(
        veld::SceneItemInner(components.GetComponent(objects->ids[0]).get()));
    // A component of another type gives null here; the held clock is then not installed, but the
    // set-up still succeeds.
    if (effect != nullptr) {
      effect->setRendererFactory([] { return ::particle::createParticleRenderer(DemoHeldParticleClock()); });
    }
    objects->ok = true;
  });
  if (!objects->ok) {
    fprintf(stderr, "mapdemo: map %d: the scene components were not added (%s)\n", map->index, objects->failure);
    return false;
  }
  const int index = map->index;
  // The hook already on the map is kept and called from the new one, after the objects are gone.
  // Assigning without this copy would lose its clean-up.
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, objects, index, before]() {
    DemoRunOnLogic(view, [view, objects, index]() {
      vitrel::Framework* framework = view->GetMapEnv();
      vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
      // The scene is looked up again instead of being kept from the set-up, so if it has gone in
      // the meantime the report and the removal are skipped.
      auto* dynamic = manager != nullptr
                          ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoDynamicSceneId).Get())
                          : nullptr;
      if (dynamic != nullptr) {
        // The state is read and printed before the removal below, while the ids still lead to
        // their components.
        auto* model = dynamic_cast<veld::CMapModelComponent*>(
            veld::SceneItemInner(dynamic->manager().GetComponent(objects->ids[1]).get()));
        auto* effect = dynamic_cast<veld::CMapParticleComponent*>(
            veld::SceneItemInner(dynamic->manager().GetComponent(objects->ids[0]).get()));
        printf("mapdemo: map %d: scene components: %zu objects, %zu components in the scene; effect %s, model %s\n",
               index, objects->ids.size(), dynamic->manager().size(),
               effect != nullptr && effect->getRenderer() != nullptr ? "playing" : "not playing",
               model != nullptr && model->hasModelData() ? "loaded" : "not loaded");
        for (int32_t id : objects->ids) dynamic->manager().RemoveComponent(id);
      }
      vitrel::SmartPtr<veld::SmartSceneStyles> resources = veld::SmartSceneStylesOf(framework);
      if (resources != nullptr) {
        // An empty source replaces the lambda that shares ownership of the checker image, and the
        // cache pointer is cleared too, so the styles keep neither past the map's teardown.
        resources->setImageSource(veld::SmartSceneStyles::ImageSource());
        resources->setResourceCache(nullptr);
      }
    });
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
