// Custom models drawn on Mesa through the model object: model-container
// data (an OBJ square with a coloured material, a glTF house) is given to a
// ModelImp of the custom scene's model layer, which parses it, has the
// entity's resource created on the render side through the resource queue
// and lays the entity's effect out; a render pipeline frame draws the items.
// Each image is compared with a checked-in reference (channel tolerance 8,
// at most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; ENGINE_UPDATE_REFERENCE_IMAGES rewrites the
// reference).
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/model_fixture/model_packs.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "glyph/resource/map_resource_cache.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_model_light.h"
#include "map_base/custom/custom_model_objects.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_effect_creators.h"
#include "map_base/models/tests/white_placeholder_textures.h"
#include "model/dat_parser.h"
#include "model/ibl_pack.h"
#include "model/model_batch_effects.h"
#include "model/model_image_based_light.h"
#include "model/model_names.h"
#include "model/model_render_effects.h"
#include "model/tests/model_test_blocks.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/point/map_model_overlay.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/render_pipeline.h"
#include "render/resources/texture_resource.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kImageSize = 96;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
constexpr float kFieldOfView = 3.14159265f / 4.0f;
constexpr float kNearPlane = 0.1f;

class Committer : public vitrel::RenderObjectCommiter {
 public:
  explicit Committer(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// A unit box (z 0 to 1) with a pyramid roof, as glTF JSON with an embedded
// buffer: two meshes, two materials.
std::string HouseGltf() {
  std::vector<float> vertices;
  std::vector<uint16_t> indexes;
  const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : faces) {
    const int axis = n[0] != 0 ? 0 : (n[1] != 0 ? 1 : 2);
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const uint16_t base = static_cast<uint16_t>(vertices.size() / 6);
    for (const auto& c : corners) {
      float p[3];
      p[axis] = 0.5f * n[axis];
      p[u] = 0.5f * c[0];
      p[v] = 0.5f * c[1];
      p[2] += 0.5f;
      vertices.insert(vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
    }
    const uint16_t a = base, b = static_cast<uint16_t>(base + 1), c = static_cast<uint16_t>(base + 2),
                   d = static_cast<uint16_t>(base + 3);
    if (n[axis] > 0) {
      indexes.insert(indexes.end(), {a, b, c, a, c, d});
    } else {
      indexes.insert(indexes.end(), {a, c, b, a, d, c});
    }
  }
  std::vector<uint8_t> buffer;
  auto append = [&buffer](const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), p, p + bytes);
    while (buffer.size() % 4 != 0) buffer.push_back(0);
  };
  append(vertices.data(), vertices.size() * sizeof(float));
  const size_t index_at = buffer.size();
  append(indexes.data(), indexes.size() * sizeof(uint16_t));
  const int count = static_cast<int>(vertices.size() / 6);
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],";
  json += "\"nodes\":[{\"mesh\":0}],";
  json +=
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,\"material\":0}]}],";
  json += "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.85,0.6,0.35,1.0]}}],";
  json +=
      "\"accessors\":[{\"bufferView\":0,\"byteOffset\":0,\"componentType\":5126,\"count\":" + std::to_string(count) +
      ",\"type\":\"VEC3\",\"min\":[-0.5,-0.5,0],\"max\":[0.5,0.5,1]},";
  json += "{\"bufferView\":0,\"byteOffset\":12,\"componentType\":5126,\"count\":" + std::to_string(count) +
          ",\"type\":\"VEC3\"},";
  json += "{\"bufferView\":1,\"byteOffset\":0,\"componentType\":5123,\"count\":" + std::to_string(indexes.size()) +
          ",\"type\":\"SCALAR\"}],";
  json += "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(vertices.size() * 4) +
          ",\"byteStride\":24,\"target\":34962},{\"buffer\":0,\"byteOffset\":" + std::to_string(index_at) +
          ",\"byteLength\":" + std::to_string(indexes.size() * 2) + ",\"target\":34963}],";
  json += "\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
          ",\"uri\":\"data:application/octet-stream;base64," + model_test::Base64(buffer) + "\"}]}";
  return json;
}

// A square in the file's x-z plane (x-y after the axis swap), its faces
// wound counter-clockwise seen along its normal, with an orange day
// material and a blue night one (a group needs three faces).
std::vector<uint8_t> OrangeSquareObj() {
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\nusemtl paint\nf 1//1 3//1 2//1\nf 1//1 4//1 3//1\n"
      "f 1//1 4//1 2//1\n";
  return model_test::ObjPayload(model_test::MakeObjBlock(
      obj, {{"day.mtl", "newmtl paint\nKd 1 0.5 0\n"}, {"night.mtl", "newmtl paint\nKd 0 0 1\n"}}));
}

class CustomModelRenderTest : public gl_image_test::GlFrameworkTest {
 protected:
  explicit CustomModelRenderTest(int32_t size = kImageSize) : GlFrameworkTest(size), size_(size) {}
  void SetUp() override {
    GlFrameworkTest::SetUp();
    if (HasFatalFailure()) return;
    framework_.Start();
    framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, maco::kRenderEffectLitBit);
    user_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(user_->InstallCullServices());
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(true);
    components_->Attach(&framework_);
    user_->GetPointLights().SetComponentTable(1, components_.Get());
    selector_ = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
    ASSERT_TRUE(selector_->Start());
    maco::EffectCreatorTable effects;
    maco::AddModelEffectCreators(&effects);
    selector_->SetTables(effects, effects, {});
    plugin_ = vitrel::MakeSmart<maco::CustomModelPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<maco::CustomScene>::Adopt(static_cast<maco::CustomScene*>(plugin_->CreateScene("custom")));
    scene_->Initialize(&framework_);
    layer_ = scene_->EnsureLayer(maco::kCustomModelLayerKind);
    ASSERT_TRUE(layer_);

    textures_ = vitrel::MakeSmart<model_image_test::WhitePlaceholderTextures>();
    ASSERT_NO_FATAL_FAILURE(model_image_test::InstallWhitePlaceholder(&framework_, textures_.Get()));
  }
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    textures_.Reset();
    layer_.Reset();
    scene_.Reset();
    plugin_.Reset();
    selector_.Reset();
    user_.reset();
    framework_.Stop();
    GlFrameworkTest::TearDown();
  }

  // The model's items after its resource went through the resource queue.
  std::vector<SmartPtr<vitrel::Renderer>> LayOut(maco::ModelImp* model) {
    Committer committer(&framework_);
    maco::TileBatchRecord record;
    maco::EffectLayoutFields fields;
    fields.framework = &framework_;
    fields.render_system = rs_.Get();
    fields.committer = &committer;
    fields.record = &record;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();  // takes the view's camera
    maco::SetEffectLayoutFields(&lp, &fields);
    // First layout: the parsed resource goes to the queue; the render side
    // makes its GPU objects.
    EXPECT_FALSE(model->Layout(&lp));
    vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
    queue->Flush();
    EXPECT_TRUE(vitrel::queue_test::DrainResourceQueue(queue));
    EXPECT_TRUE(model->IsResourceReady());
    EXPECT_TRUE(model->Layout(&lp));
    maco::SetEffectLayoutFields(&lp, nullptr);
    return committer.items;
  }

  // The view's camera: the layout bakes it into the items, the frame
  // draws with it.
  void Look(const vitrel::Vector3f& eye, const vitrel::Vector3f& target, const vitrel::Vector3f& up) {
    camera_ = gl_image_test::NewSquareCamera(size_);
    camera_->SetPerspective(kFieldOfView, 1.0f, kNearPlane, 20.0f);
    camera_->LookAt(eye, target, up);
    camera_->UpdateMatrices();
    framework_.GetRenderView()->SetCamera(camera_, nullptr);
  }
  std::vector<uint8_t> Draw(std::vector<SmartPtr<vitrel::Renderer>>* items) {
    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    std::vector<uint8_t> pixels = gl_image_test::DrawFrameAndReadBack(&egl_, &framework_, pipeline, camera_, items);
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    camera_ = nullptr;
    return pixels;
  }

  void Expect(const std::vector<uint8_t>& pixels, const std::string& name) {
    ASSERT_EQ(pixels.size(), static_cast<size_t>(size_) * size_ * 4);
    gl_image_test::ExpectMatchesReference(
        gl_image_test::TopRowFirst(pixels, size_), size_, std::string(CUSTOM_TEST_DATA_DIR) + "/" + name + ".png",
        kChannelTolerance, kMaxDifferingShare, std::string(CUSTOM_TEST_OUTPUT_DIR) + "/" + name + "_diff.png");
  }

  std::unique_ptr<CoreUserParameter> user_;
  SmartPtr<vitrel::ComponentTable> components_;
  SmartPtr<maco::EffectCreatorSelector> selector_;
  SmartPtr<maco::CustomModelPlugin> plugin_;
  SmartPtr<maco::CustomScene> scene_;
  SmartPtr<maco::CustomLayerBase> layer_;
  SmartPtr<model_image_test::WhitePlaceholderTextures> textures_;
  vitrel::Camera* camera_ = nullptr;
  int32_t size_;
};

bool SetData(maco::ModelImp* model, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(copy.data(), static_cast<uint32_t>(copy.size()), vitrel::kDataBlockBorrow);
  return model->SetData(name, block);
}

TEST_F(CustomModelRenderTest, AGltfHouseThroughTheModelObject) {
  maco::ModelImp model(layer_.Get());
  const std::string house = HouseGltf();
  ASSERT_TRUE(SetData(&model, "house", model_test::MakeDat({{md::kSegmentGltf, {house.begin(), house.end()}}})));
  Look(vitrel::Vector3f{-1.6f, -2.2f, 2.4f}, vitrel::Vector3f{0, 0, 0.5f}, vitrel::Vector3f{0, 0, 1});
  std::vector<SmartPtr<vitrel::Renderer>> items = LayOut(&model);
  ASSERT_FALSE(items.empty());
  const std::vector<uint8_t> pixels = Draw(&items);
  size_t warm = 0;
  for (size_t at = 0; at < pixels.size(); at += 4) warm += pixels[at] > pixels[at + 2] + 40 ? 1 : 0;
  EXPECT_GT(warm, 300u) << "the house's walls";
  Expect(pixels, "custom_gltf_house");

  // Hidden by collision: nothing is laid out.
  model.GetEntityState()->hidden_by_collision.store(true);
  Committer committer(&framework_);
  maco::EffectLayoutFields fields;
  fields.committer = &committer;
  vitrel::LayoutParameter lp(&framework_);
  maco::SetEffectLayoutFields(&lp, &fields);
  EXPECT_FALSE(model.Layout(&lp));
  maco::SetEffectLayoutFields(&lp, nullptr);
  EXPECT_TRUE(committer.items.empty());
}

TEST_F(CustomModelRenderTest, AnObjSquareThroughTheModelObject) {
  maco::ModelImp model(layer_.Get());
  ASSERT_TRUE(SetData(&model, "square", model_test::MakeDat({{md::kSegmentObj, OrangeSquareObj()}})));
  // The square (x and y 0 to 1) seen from the south at a pitch.
  Look(vitrel::Vector3f{0.5f, -1.2f, 1.8f}, vitrel::Vector3f{0.5f, 0.5f, 0}, vitrel::Vector3f{0, 0, 1});
  std::vector<SmartPtr<vitrel::Renderer>> items = LayOut(&model);
  ASSERT_FALSE(items.empty());
  const std::vector<uint8_t> pixels = Draw(&items);
  size_t orange = 0;
  for (size_t at = 0; at < pixels.size(); at += 4) orange += pixels[at] > 200 && pixels[at + 2] < 60 ? 1 : 0;
  EXPECT_GT(orange, 500u) << "the square seen from above";
  Expect(pixels, "custom_obj_square");
}

// The visibility queries of a model object with the view's camera: a
// UV-animated house passes the screen test and the view-volume test while
// the camera looks at it, neither while it lies ahead off the screen, and
// it is out of view behind the camera; an OBJ model has no screen test.
TEST_F(CustomModelRenderTest, VisibilityQueriesFollowTheCamera) {
  maco::ModelImp uv(layer_.Get());
  EXPECT_FALSE(uv.PassesScreenTest(&framework_)) << "no entity";
  const std::string house = HouseGltf();
  ASSERT_TRUE(SetData(&uv, "uv house", model_test::MakeDat({{md::kSegmentGltfUv, {house.begin(), house.end()}}})));
  ASSERT_EQ(uv.GetModelType(), maco::kCustomModelTypeGltfUv);
  maco::ModelImp obj(layer_.Get());
  ASSERT_TRUE(SetData(&obj, "square", model_test::MakeDat({{md::kSegmentObj, OrangeSquareObj()}})));

  struct Case {
    const char* name;
    vitrel::Vector3f target;
    bool on_screen;
    bool in_view;
  };
  // Looking along +x the house lies ahead, 60 degrees off the axis: off
  // the screen. Looking the other way its corners lie behind the camera:
  // the view-volume test drops it whatever their projection.
  for (const Case& c : {Case{"looking at it", {0, 0, 0.5f}, true, true},
                        Case{"looking along +x", {-0.6f, -2.2f, 2.4f}, false, false}}) {
    Look(vitrel::Vector3f{-1.6f, -2.2f, 2.4f}, c.target, vitrel::Vector3f{0, 0, 1});
    EXPECT_EQ(uv.PassesScreenTest(&framework_), c.on_screen) << c.name;
    EXPECT_EQ(uv.IsVisibleInView(&framework_), c.in_view) << c.name;
    EXPECT_FALSE(obj.PassesScreenTest(&framework_)) << c.name;
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    camera_->Release();
    camera_ = nullptr;
  }
  Look(vitrel::Vector3f{-1.6f, -2.2f, 2.4f}, vitrel::Vector3f{-3.2f, -4.4f, 4.3f}, vitrel::Vector3f{0, 0, 1});
  EXPECT_FALSE(uv.IsVisibleInView(&framework_)) << "looking the other way";
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
  camera_->Release();
  camera_ = nullptr;
}

}  // namespace

namespace {

// The light interface works on the main pipeline's light lists.
TEST_F(CustomModelRenderTest, ModelLightsJoinAndLeaveTheViewsLightList) {
  maco::ModelLightInterface lights(nullptr);
  EXPECT_FALSE(lights.CreateLightA()) << "no framework, no list";
  lights.SetFramework(&framework_);
  EXPECT_FALSE(lights.CreateLightB()) << "no main pipeline";

  vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
  framework_.GetRenderView()->SetMainPipeline(pipeline);
  vitrel::LightList* list = lights.GetLightList();
  ASSERT_NE(list, nullptr);
  const size_t before = list->Size();
  SmartPtr<vitrel::LightObj> point = lights.CreateLightA();
  SmartPtr<vitrel::LightObj> spot = lights.CreateLightB();
  ASSERT_TRUE(point && spot);
  EXPECT_EQ(point->GetKind(), vitrel::kLightPoint);
  EXPECT_EQ(spot->GetKind(), vitrel::kLightSpot);
  EXPECT_NE(point->GetId(), spot->GetId());
  EXPECT_EQ(list->Size(), before + 2);
  EXPECT_FALSE(lights.DestroyLightA(spot.Get())) << "a spot light is not a point light";
  EXPECT_TRUE(lights.DestroyLightB(spot.Get()));
  EXPECT_FALSE(lights.DestroyLightB(spot.Get()));
  EXPECT_EQ(spot->GetState(), vitrel::kLightRemoved);
  EXPECT_TRUE(lights.DestroyLightA(point.Get()));
  EXPECT_EQ(list->Size(), before);

  // The controller moves the first active directional light.
  maco::ModelLightController* controller = lights.GetLightController();
  ASSERT_EQ(controller, lights.GetLightController()) << "kept";
  vitrel::LightList* suns = lights.GetDirectionalLights();
  ASSERT_NE(suns, nullptr);
  suns->Clear();
  EXPECT_FALSE(controller->SetLightPosition(1, 2, 3));
  auto hidden = vitrel::MakeSmart<vitrel::DirectionalLightObj>(false);
  hidden->SetId(vitrel::NextLightId());
  hidden->SetState(vitrel::kLightHidden);
  auto sun = vitrel::MakeSmart<vitrel::DirectionalLightObj>(true);
  sun->SetId(vitrel::NextLightId());
  ASSERT_TRUE(suns->Add(hidden.Get()));
  ASSERT_TRUE(suns->Add(sun.Get()));
  EXPECT_TRUE(controller->SetLightPosition(1, 2, 3));
  EXPECT_EQ(sun->GetWorldPosition()[1], 2.0);
  EXPECT_NE(hidden->GetWorldPosition()[1], 2.0);
  suns->Clear();
  framework_.GetRenderView()->SetMainPipeline(nullptr);
  pipeline->Release();
}

}  // namespace

namespace {

// The view's resource cache: binary bundles of bytes by URI, counting the
// requests.
class ModelBundleCache : public zrc::IMapResourceCache {
 public:
  void Init(vitrel::Framework*, orvo_app::IResourceLoader*, zrc::IMapTextureCache*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop, int32_t, int64_t, int64_t) override {}
  void Uninit() override {}
  SmartPtr<zrc::MapEffectBundle> GenerateBundleAsync(const std::string& uri, zrc::CZvBundleParams& params) override {
    ++requests;
    auto it = bytes.find(uri);
    if (it == bytes.end()) return nullptr;
    auto bundle = vitrel::MakeSmart<zrc::MapCommonBinaryBundle>(params.bundleType, 0);
    bundle->SetData(it->second.data(), it->second.size());
    return bundle;
  }
  std::string ResolveUri(const std::string& uri, uint64_t*, std::shared_ptr<zrc::MapAsyncData>*) override {
    return uri;
  }
  void AddAsyncData(const std::string&, const std::shared_ptr<zrc::MapAsyncData>&) override {}
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return registry; }
  void SetReclaimInterval(int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*) override {}
  SmartPtr<zrc::MapEffectBundle> GenerateBundle(const void*, size_t, const zrc::CZvBundleParams&) override {
    return nullptr;
  }
  void OnLoadFailed(uint64_t) override {}

  std::map<std::string, std::vector<uint8_t>> bytes;
  int requests = 0;
  AsyncDataRegistry registry;
};

class ModelItemView : public veld::overlay_test::CountingMapView {
 public:
  ModelItemView() : CountingMapView(0) {}
  veld::IMapViewPosture* getPosture() const override { return const_cast<veld::point_test::FlatPosture*>(&posture); }
  vitrel::Framework* GetMapEnv() const override { return framework; }
  zrc::IMapResourceCache* getMapResourceCache() const override { return const_cast<ModelBundleCache*>(&cache); }
  veld::point_test::FlatPosture posture;
  vitrel::Framework* framework = nullptr;
  ModelBundleCache cache;
};

constexpr char kHouseUri[] = "http://models/house.dat";
constexpr double kHouseX = 1000.0;
constexpr double kHouseY = 2000.0;

// A model item of a model overlay, loaded from the view's resource cache,
// reaches the custom scene through the factory of the view's component
// table and draws the house as the model object does.
TEST_F(CustomModelRenderTest, AModelItemDrawsThroughTheCustomScenesFactory) {
  auto host = vitrel::MakeSmart<maco::CustomComponent>();
  host->AttachScene(scene_.Get());
  ASSERT_TRUE(components_->Add(maco::GetCustomComponentId(), host.Get()));
  ASSERT_TRUE(maco::FindModelApiFactory(&framework_));

  auto view = vitrel::MakeSmart<ModelItemView>();
  view->framework = &framework_;
  const std::string house = HouseGltf();
  view->cache.bytes[kHouseUri] = model_test::MakeDat({{md::kSegmentGltf, {house.begin(), house.end()}}});
  veld::MapOverlayWrap overlay = vitrel::MakeSmart<veld::MapOverlayProxyOf<veld::MapModelOverlay>>(false);
  overlay->getImpl()->setMapView(view.Get());
  auto proxy = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<veld::MapModelOverlayItem>>(0, false);
  veld::MapModelOverlayItem* item = proxy->impl();
  ASSERT_TRUE(overlay->addItem(veld::MapOverlayItemWrap(proxy.Get())));
  item->setModelResource(kHouseUri, 7);
  item->setPosition({kHouseX, kHouseY, 0.0}, veld::kOverlayCoordWorld20);
  item->setScale(vitrel::Vector3f{1.0f, 1.0f, 1.0f});
  veld::CMapModelComponent* component = item->getComponent();

  Look(vitrel::Vector3f{static_cast<float>(kHouseX) - 1.6f, static_cast<float>(kHouseY) - 2.2f, 2.4f},
       vitrel::Vector3f{static_cast<float>(kHouseX), static_cast<float>(kHouseY), 0.5f}, vitrel::Vector3f{0, 0, 1});
  Committer committer(&framework_);
  maco::TileBatchRecord record;
  maco::EffectLayoutFields fields;
  fields.framework = &framework_;
  fields.render_system = rs_.Get();
  fields.committer = &committer;
  fields.record = &record;
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  maco::SetEffectLayoutFields(&lp, &fields);
  // Frame 1 asks the cache; frame 2 hands the bytes to a model object of
  // the scene, whose parsed resource then goes through the resource queue;
  // frame 3 draws.
  item->Layout(&lp);
  EXPECT_EQ(component->getModel(), nullptr);
  EXPECT_EQ(view->cache.requests, 0);
  item->Layout(&lp);
  ASSERT_NE(component->getModel(), nullptr);
  EXPECT_EQ(view->cache.requests, 1);
  EXPECT_TRUE(component->hasModelData());
  EXPECT_TRUE(committer.items.empty());
  vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
  queue->Flush();
  ASSERT_TRUE(vitrel::queue_test::DrainResourceQueue(queue));
  EXPECT_TRUE(component->getModel()->IsResourceReady());
  item->Layout(&lp);
  EXPECT_EQ(view->cache.requests, 1) << "the bytes arrived once";
  maco::SetEffectLayoutFields(&lp, nullptr);
  ASSERT_FALSE(committer.items.empty());

  // The box the item's click test and screen fit use stands at the item's
  // position: the house is one unit wide, one high.
  const veld::ModelBoundingBox box = component->getBoundingBox();
  ASSERT_TRUE(box.isValid());
  EXPECT_NEAR((box.min[0] + box.max[0]) / 2, kHouseX, 1e-3);
  EXPECT_NEAR((box.min[1] + box.max[1]) / 2, kHouseY, 1e-3);
  EXPECT_NEAR(box.max[0] - box.min[0], 1.0, 1e-3);

  const std::vector<uint8_t> pixels = Draw(&committer.items);
  Expect(pixels, "custom_gltf_house");

  // The model's entity is the scene's: leaving the overlay drops it.
  maco::ModelApi* model = component->getModel();
  ASSERT_NE(model, nullptr);
  overlay->removeItem(veld::MapOverlayItemWrap(proxy.Get()));
  EXPECT_EQ(component->getModel(), nullptr);
  EXPECT_FALSE(component->hasModelData());
  overlay->getImpl()->setMapView(nullptr);
  components_->Remove(maco::GetCustomComponentId());
}

// Without the custom component the item finds no factory and draws
// nothing, frame after frame.
TEST_F(CustomModelRenderTest, AModelItemWithoutTheCustomComponentDrawsNothing) {
  auto view = vitrel::MakeSmart<ModelItemView>();
  view->framework = &framework_;
  view->cache.bytes[kHouseUri] = {1, 2, 3};
  veld::MapOverlayWrap overlay = vitrel::MakeSmart<veld::MapOverlayProxyOf<veld::MapModelOverlay>>(false);
  overlay->getImpl()->setMapView(view.Get());
  auto proxy = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<veld::MapModelOverlayItem>>(0, false);
  ASSERT_TRUE(overlay->addItem(veld::MapOverlayItemWrap(proxy.Get())));
  proxy->impl()->setModelResource(kHouseUri, 7);
  vitrel::LayoutParameter lp(&framework_);
  for (int frame = 0; frame < 3; ++frame) proxy->impl()->Layout(&lp);
  EXPECT_EQ(proxy->impl()->getComponent()->getModel(), nullptr);
  EXPECT_EQ(view->cache.requests, 0) << "nothing to hand the bytes to";
  overlay->removeItem(veld::MapOverlayItemWrap(proxy.Get()));
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace

namespace {

// --- UV animation ---------------------------------------------------------------------

constexpr int32_t kFrameSize = 512;
class CustomModelFrameTest : public CustomModelRenderTest {
 protected:
  CustomModelFrameTest() : CustomModelRenderTest(kFrameSize) {}

  // One more layout of a ready model, then the resource queue's uploads.
  std::vector<SmartPtr<vitrel::Renderer>> LayOutAgain(maco::ModelImp* model) {
    Committer committer(&framework_);
    maco::TileBatchRecord record;
    maco::EffectLayoutFields fields;
    fields.framework = &framework_;
    fields.render_system = rs_.Get();
    fields.committer = &committer;
    fields.record = &record;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    maco::SetEffectLayoutFields(&lp, &fields);
    EXPECT_TRUE(model->Layout(&lp));
    maco::SetEffectLayoutFields(&lp, nullptr);
    // Whatever this layout queued is created before the frame draws (a
    // ready model may queue nothing).
    vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
    queue->Flush();
    while (queue->Process(1000)) {
    }
    return committer.items;
  }
};

// The UV-scrolling plane through the model object, seen from above at 0 s
// and at 0.5 s, when the texture coordinates have moved by a quarter of the
// plane: the stripes and the glow (which lights half the plane) with them.
TEST_F(CustomModelFrameTest, AUvScrollingPlaneThroughTheModelObject) {
  maco::ModelImp model(layer_.Get());
  ASSERT_TRUE(SetData(&model, "uv plane", model_fixture::MakeUvPlanePack()));
  ASSERT_EQ(model.GetModelType(), maco::kCustomModelTypeGltfUv);
  auto* entity = dynamic_cast<renderer::UvAnimationEntity*>(model.GetEntity());
  ASSERT_NE(entity, nullptr);
  int64_t now_ms = 0;
  entity->SetClock([&now_ms] { return now_ms; });
  // The plane spans x -1..0 under the glTF scene root (its x mirrored).
  auto look = [this] {
    Look(vitrel::Vector3f{-0.5f, 0.5f, 1.6f}, vitrel::Vector3f{-0.5f, 0.5f, 0}, vitrel::Vector3f{0, 1, 0});
  };
  look();
  ASSERT_FALSE(LayOut(&model).empty());

  struct Frame {
    int64_t ms;
    const char* reference;
  };
  std::vector<uint8_t> previous;
  for (const Frame& f : {Frame{0, "custom_uv_plane_start"}, Frame{500, "custom_uv_plane_quarter"}}) {
    SCOPED_TRACE(f.reference);
    now_ms = f.ms;
    if (camera_ == nullptr) look();
    std::vector<SmartPtr<vitrel::Renderer>> items = LayOutAgain(&model);
    ASSERT_FALSE(items.empty());
    const std::vector<uint8_t> pixels = Draw(&items);
    Expect(pixels, f.reference);
    if (!previous.empty()) EXPECT_NE(previous, pixels) << "the coordinates moved";
    previous = pixels;
  }
}

}  // namespace

namespace {

// --- whole frames of the fixture containers -------------------------------------------

// A pixel of the house's cream walls and of the grey block of its lowest
// level of detail.
bool Cream(const uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] > 100 && p[2] < 190; }
bool Grey(const uint8_t* p) { return abs(p[0] - p[1]) < 12 && abs(p[1] - p[2]) < 12 && p[0] > 40 && p[0] < 200; }

size_t CountPixels(const std::vector<uint8_t>& pixels, bool (*test)(const uint8_t*)) {
  size_t count = 0;
  for (size_t at = 0; at + 3 < pixels.size(); at += 4) count += test(&pixels[at]) ? 1 : 0;
  return count;
}

// The OBJ house of the fixture, and its container with levels of detail:
// the container names level 2 its default, so the model's resource chooses
// level 2 (and lists both levels) and the frame shows the grey block alone,
// where the plain container shows the house with its roof (the plain effect
// draws an object in its first group's colour: the walls' cream).
TEST_F(CustomModelFrameTest, AnObjHouseAndItsLevelOfDetailThroughTheModelObject) {
  struct Case {
    const char* reference;
    std::vector<uint8_t> bytes;
    int32_t chosen_lod;
    bool roof;
  };
  const Case cases[] = {
      {"custom_obj_house", model_fixture::MakeObjHouse(), 0, true},
      {"custom_obj_house_lod2", model_fixture::MakeLodHouse(), model_fixture::kLodHouseDefaultLod, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    maco::ModelImp model(layer_.Get());
    ASSERT_TRUE(SetData(&model, c.reference, c.bytes));
    ASSERT_EQ(model.GetModelType(), maco::kCustomModelTypeObj);
    Look(vitrel::Vector3f{2.6f, -1.9f, 2.3f}, vitrel::Vector3f{0.5f, 0.5f, 0.6f}, vitrel::Vector3f{0, 0, 1});
    std::vector<SmartPtr<vitrel::Renderer>> items = LayOut(&model);
    ASSERT_FALSE(items.empty());
    auto* lods = dynamic_cast<md::ModelLodHolder*>(model.GetEntity()->GetResource().Get());
    ASSERT_NE(lods, nullptr);
    const md::ModelLodRecord* record = lods->GetLodRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->chosen_lod, c.chosen_lod);
    EXPECT_EQ(record->lods.size(), c.roof ? 0u : 2u);
    const std::vector<uint8_t> pixels = Draw(&items);
    const size_t cream = CountPixels(pixels, Cream);
    const size_t grey = CountPixels(pixels, Grey);
    EXPECT_GT(c.roof ? cream : grey, 30000u) << "the model";
    EXPECT_EQ(c.roof ? grey : cream, 0u) << "the other level";
    Expect(pixels, c.reference);
  }
}

// A batch-effect look of the skeleton layer's model in a whole frame.
struct SkeletonLayerLook {
  const char* name;
  int32_t render_mode;
  uint32_t effect_type;
  // Whether the frame's light pass draws it (the lit family).
  bool lit;
};

// The UV-animated kind of the skinned bar in `look`'s render mode, laid out
// by the skeleton layer and drawn by the view's main pipeline, matched with
// the reference custom_<name>_bar. The default render mode draws through
// the plain batch effect, render mode 1 through the plain PBR effect; the
// frame's light pass draws both (with the scene's ambient light the PBR bar
// shows its albedo darkened); render mode 3 through the toon effect, which
// the light pass leaves to the plain draw.
class SkeletonLayerLookTest : public CustomModelFrameTest, public ::testing::WithParamInterface<SkeletonLayerLook> {};

TEST_P(SkeletonLayerLookTest, TheSkinnedBarInAWholeFrame) {
  const SkeletonLayerLook& look = GetParam();
  SmartPtr<maco::CustomLayerBase> skeletons = scene_->EnsureLayer(maco::kCustomSkeletonLayerKind);
  ASSERT_TRUE(skeletons);
  maco::MapSkeletonImp object(skeletons.Get());
  const std::string bar = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  std::vector<uint8_t> bytes = model_test::MakeDat({{md::kSegmentGltfUv, {bar.begin(), bar.end()}}});
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
  ASSERT_TRUE(object.SetData(&framework_, "bar", block));
  auto* entity = dynamic_cast<renderer::GLTFEntity*>(object.GetEntity());
  ASSERT_NE(entity, nullptr);
  ASSERT_TRUE(object.SetRenderMode(look.render_mode));

  vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
  framework_.GetRenderView()->SetMainPipeline(pipeline);
  Look(vitrel::Vector3f{1.2f, 0.6f, 2.6f}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});
  Committer committer(&framework_);
  maco::TileBatchRecord record;
  maco::EffectLayoutFields fields;
  fields.framework = &framework_;
  fields.render_system = rs_.Get();
  fields.committer = &committer;
  fields.record = &record;
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  maco::SetEffectLayoutFields(&lp, &fields);
  EXPECT_FALSE(object.Layout(&lp)) << "nothing to draw before the resource is created";
  vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
  queue->Flush();
  while (queue->Process(1000)) {
  }
  EXPECT_TRUE(object.Layout(&lp));
  maco::SetEffectLayoutFields(&lp, nullptr);
  renderer::ModelGLTFRenderEffect* effect = entity->GetModelRenderer(&framework_);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(dynamic_cast<renderer::ModelGLTFPbrRenderEffect*>(effect) != nullptr,
            look.render_mode == renderer::kRenderModePbr);
  ASSERT_EQ(committer.items.size(), 1u);
  auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(committer.items[0].Get());
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->GetEffectType(), look.effect_type);
  EXPECT_EQ((drawn->GetFlagWord() & vitrel::kRendererLit) != 0, look.lit) << "drawn by the light pass or not";

  const std::vector<uint8_t> pixels = gl_image_test::TopRowFirst(
      gl_image_test::DrawFrameAndReadBack(&egl_, &framework_, pipeline, camera_, &committer.items), kFrameSize);
  framework_.GetRenderView()->SetMainPipeline(nullptr);
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
  camera_ = nullptr;
  // The bar's albedo (0.8, 0.4, 0.2), lit or darkened: red above green above
  // blue.
  size_t bar_pixels = 0;
  for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
    bar_pixels += pixels[at] > pixels[at + 1] + 20 && pixels[at + 1] > pixels[at + 2] ? 1 : 0;
  }
  EXPECT_GT(bar_pixels, 30000u) << "the bar";
  // The centre of the frame and a point near the lower right of the bar
  // both lie on its near, widest face: one colour. A bar drawn inside out
  // shows its darker far face at the centre.
  const auto at = [&pixels](int32_t x, int32_t y) { return &pixels[(static_cast<size_t>(y) * kFrameSize + x) * 4]; };
  const uint8_t* centre = at(kFrameSize / 2, kFrameSize / 2);
  const uint8_t* near_face = at(kFrameSize * 315 / 512, kFrameSize * 300 / 512);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], near_face[c], kChannelTolerance) << "channel " << c;
  const std::string name = std::string("custom_") + look.name + "_bar";
  gl_image_test::ExpectMatchesReference(pixels, kFrameSize, std::string(CUSTOM_TEST_DATA_DIR) + "/" + name + ".png",
                                        kChannelTolerance, kMaxDifferingShare,
                                        std::string(CUSTOM_TEST_OUTPUT_DIR) + "/" + name + "_diff.png");
}

INSTANTIATE_TEST_SUITE_P(
    BatchEffects, SkeletonLayerLookTest,
    ::testing::Values(SkeletonLayerLook{"plain", renderer::kRenderModeDefault, renderer::kRenderEffectUnlit, true},
                      SkeletonLayerLook{"pbr", renderer::kRenderModePbr, renderer::kRenderEffectPbr, true},
                      SkeletonLayerLook{"toon", renderer::kRenderModeToon, renderer::kRenderEffectToon, false}),
    [](const ::testing::TestParamInfo<SkeletonLayerLook>& info) { return info.param.name; });

}  // namespace

namespace {

// The skinned bar as a UV-animated model of the custom layer in the PBR
// render mode: lit by the PBR effect (the scene's ambient light darkens its
// albedo), then with the unlit pipeline in its flat base colour (0.8, 0.4,
// 0.2) through the default layout; cleared, lit again. No model data yet:
// refused.
TEST_F(CustomModelFrameTest, TheUnlitPipelineDrawsTheBarInItsFlatBaseColour) {
  maco::ModelImp model(layer_.Get());
  EXPECT_FALSE(model.SetUnlitPipeline(true)) << "no model";
  const std::string bar = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  ASSERT_TRUE(SetData(&model, "bar", model_test::MakeDat({{md::kSegmentGltfUv, {bar.begin(), bar.end()}}})));
  ASSERT_TRUE(model.SetRenderMode(renderer::kRenderModePbr));
  EXPECT_FALSE(model.SetUnlitPipeline(true)) << "parsed but not yet created: no batches to draw";
  Look(vitrel::Vector3f{1.2f, 0.6f, 2.6f}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});
  std::vector<SmartPtr<vitrel::Renderer>> lit = LayOut(&model);
  ASSERT_EQ(lit.size(), 1u);
  const uint32_t lit_type = dynamic_cast<renderer::PooledModelRenderEffect*>(lit[0].Get())->GetEffectType();
  EXPECT_EQ(lit_type, renderer::kRenderEffectPbr);
  const std::vector<uint8_t> lit_pixels = Draw(&lit);

  ASSERT_TRUE(model.SetUnlitPipeline(true));
  Look(vitrel::Vector3f{1.2f, 0.6f, 2.6f}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});
  std::vector<SmartPtr<vitrel::Renderer>> flat = LayOutAgain(&model);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(dynamic_cast<renderer::PooledModelRenderEffect*>(flat[0].Get())->GetEffectType(),
            renderer::kRenderEffectUnlit)
      << "the default layout";
  const std::vector<uint8_t> pixels = Draw(&flat);
  size_t base_colour = 0;
  size_t lit_base_colour = 0;
  for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
    const auto is_base = [](const uint8_t* p) {
      return abs(p[0] - 204) <= 3 && abs(p[1] - 102) <= 3 && abs(p[2] - 51) <= 3;
    };
    base_colour += is_base(&pixels[at]) ? 1 : 0;
    lit_base_colour += is_base(&lit_pixels[at]) ? 1 : 0;
  }
  EXPECT_GT(base_colour, 30000u) << "the bar's faces, every one in the base colour";
  EXPECT_LT(lit_base_colour, 1000u) << "lit, the faces are shaded";

  ASSERT_TRUE(model.SetUnlitPipeline(false));
  Look(vitrel::Vector3f{1.2f, 0.6f, 2.6f}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});
  std::vector<SmartPtr<vitrel::Renderer>> again = LayOutAgain(&model);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(dynamic_cast<renderer::PooledModelRenderEffect*>(again[0].Get())->GetEffectType(), lit_type);
  Draw(&again);
}

// The bar in the PBR render mode drawn by the view's main pipeline under a
// sun from the east and one from the west: lit, the sun's side changes
// the faces' shades; with the unlit pipeline the two frames are the same,
// every face in the flat base colour.
TEST_F(CustomModelFrameTest, TheUnlitBarLooksTheSameUnderEverySun) {
  maco::ModelImp model(layer_.Get());
  const std::string bar = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  ASSERT_TRUE(SetData(&model, "bar", model_test::MakeDat({{md::kSegmentGltfUv, {bar.begin(), bar.end()}}})));
  ASSERT_TRUE(model.SetRenderMode(renderer::kRenderModePbr));
  maco::ModelLightInterface lights(nullptr);
  lights.SetFramework(&framework_);
  bool created = false;
  // One frame of a fresh main pipeline whose only directional light stands
  // at `sun`.
  auto frame = [&](const double sun[3]) {
    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    framework_.GetRenderView()->SetMainPipeline(pipeline);
    vitrel::LightList* suns = lights.GetDirectionalLights();
    EXPECT_NE(suns, nullptr);
    auto light = vitrel::MakeSmart<vitrel::DirectionalLightObj>(true);
    if (suns != nullptr) {
      suns->Clear();
      light->SetId(vitrel::NextLightId());
      light->SetVisible(1);
      light->SetEnabled(1);
      light->SetLayerMask(-1);
      light->SetColor(1.0f, 1.0f, 1.0f);
      light->SetIntensity(1.0f);
      light->SetDirection(static_cast<float>(-sun[0]), static_cast<float>(-sun[1]), static_cast<float>(-sun[2]));
      EXPECT_TRUE(suns->Add(light.Get()));
      EXPECT_TRUE(lights.GetLightController()->SetLightPosition(sun[0], sun[1], sun[2]));
    }
    Look(vitrel::Vector3f{1.2f, 0.6f, 2.6f}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});
    std::vector<SmartPtr<vitrel::Renderer>> items = created ? LayOutAgain(&model) : LayOut(&model);
    created = true;
    EXPECT_EQ(items.size(), 1u);
    // The frame releases the pipeline, and its light lists with it.
    std::vector<uint8_t> pixels = gl_image_test::DrawFrameAndReadBack(&egl_, &framework_, pipeline, camera_, &items);
    framework_.GetRenderView()->SetMainPipeline(nullptr);
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    camera_ = nullptr;
    return pixels;
  };
  const double east[3] = {10.0, 2.0, 4.0};
  const double west[3] = {-10.0, 2.0, 4.0};
  const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t count = 0;
    for (size_t at = 0; at + 3 < a.size() && at + 3 < b.size(); at += 4) {
      count += abs(a[at] - b[at]) > kChannelTolerance || abs(a[at + 1] - b[at + 1]) > kChannelTolerance ||
                       abs(a[at + 2] - b[at + 2]) > kChannelTolerance
                   ? 1
                   : 0;
    }
    return count;
  };
  const std::vector<uint8_t> lit_east = frame(east);
  const std::vector<uint8_t> lit_west = frame(west);
  EXPECT_GT(differing(lit_east, lit_west), 1000u) << "lit, the sun's side shows";

  ASSERT_TRUE(model.SetUnlitPipeline(true));
  const std::vector<uint8_t> flat_east = frame(east);
  const std::vector<uint8_t> flat_west = frame(west);
  EXPECT_EQ(flat_east, flat_west) << differing(flat_east, flat_west) << " pixels differ";
  size_t base_colour = 0;
  for (size_t at = 0; at + 3 < flat_east.size(); at += 4) {
    const uint8_t* p = &flat_east[at];
    base_colour += abs(p[0] - 204) <= 3 && abs(p[1] - 102) <= 3 && abs(p[2] - 51) <= 3 ? 1 : 0;
  }
  EXPECT_GT(base_colour, 30000u) << "the bar's faces in the base colour";
}

// A texture of one decoded image of an IBL pack, as a host makes it: a
// texture resource (with the image's levels) committed to the view's
// resource queue.
SmartPtr<vitrel::TextureResource> IblTextureResource(vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue,
                                                     const md::TextureDataInfo& info, int32_t sampler_preset) {
  auto texture = SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  if (!texture || !info.IsValid()) return nullptr;
  vitrel::ImageData image;
  image.width = info.desc.width;
  image.height = info.desc.height;
  image.mip_levels = info.desc.level_count;
  image.format = vitrel::kPixelFormatRGBA8;
  image.data.Attach(const_cast<uint8_t*>(info.pixels.data()), static_cast<uint32_t>(info.pixels.size()));
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>(0);
  if (!resource->Initialize(texture.Get(), image, info.desc.level_count > 0, 0,
                            static_cast<vitrel::GPUResourceType>(info.desc.resource_type)) ||
      !resource->SetSamplerPreset(sampler_preset) || !queue->Commit(resource.Get(), true)) {
    return nullptr;
  }
  return resource;
}

// An image-based-lit model of the skeleton layer in a whole frame: the
// UV-animated kind of the skinned bar in the default render mode, given
// the fixture pack's cube maps and look-up table, draws through the IBL
// effect, whose family the frame's full light pass draws with the pack's
// cube maps bound (the bar shows its albedo lit by the environment).
TEST_F(CustomModelFrameTest, AnImageBasedLitModelOfTheSkeletonLayerInAWholeFrame) {
  // The image-based-lit family is no technique of the frame's own library:
  // the custom component brings it when it joins the scene.
  vitrel::RenderManager* manager = rs_->GetRenderManager();
  const uint64_t lit_family = vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS;
  ASSERT_EQ(manager->FindTechnique(lit_family), nullptr);
  int32_t component_id = 0;
  auto component = SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("custom", &component_id));
  ASSERT_TRUE(component);
  component->AttachScene(scene_.Get());
  ASSERT_NE(manager->FindTechnique(lit_family), nullptr);
  component->AttachScene(scene_.Get());
  EXPECT_NE(manager->FindTechnique(lit_family), nullptr) << "a second attachment keeps the libraries";

  SmartPtr<maco::CustomLayerBase> skeletons = scene_->EnsureLayer(maco::kCustomSkeletonLayerKind);
  ASSERT_TRUE(skeletons);
  maco::MapSkeletonImp object(skeletons.Get());
  const std::string bar = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  std::vector<uint8_t> bytes = model_test::MakeDat({{md::kSegmentGltfUv, {bar.begin(), bar.end()}}});
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
  ASSERT_TRUE(object.SetData(&framework_, "bar", block));
  auto* entity = dynamic_cast<renderer::GLTFEntity*>(object.GetEntity());
  ASSERT_NE(entity, nullptr);

  const std::vector<uint8_t> pack = model_fixture::MakeIblPack();
  md::IBLTextureResult decoded;
  md::IblParseHelper::ParseIbl(pack.data(), pack.size(), &decoded);
  ASSERT_TRUE(decoded.IsValid());
  vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
  constexpr int32_t kLinear = 5;
  constexpr int32_t kLinearBetweenLevels = 8;
  SmartPtr<vitrel::TextureResource> diffuse = IblTextureResource(rs_.Get(), queue, decoded.diffuse, kLinear);
  SmartPtr<vitrel::TextureResource> specular =
      IblTextureResource(rs_.Get(), queue, decoded.specular, kLinearBetweenLevels);
  SmartPtr<vitrel::TextureResource> lut = IblTextureResource(rs_.Get(), queue, decoded.brdf_lut, kLinear);
  ASSERT_TRUE(diffuse && specular && lut);
  ASSERT_TRUE(object.SetIBL(&framework_, "sky", diffuse.Get(), specular.Get(), lut.Get(),
                            model_fixture::kIblPackSpecularLevels));
  ASSERT_TRUE(object.SetRenderMode(renderer::kRenderModeDefault));
  auto* light = dynamic_cast<renderer::ModelImageBasedLight*>(entity->GetCurrentSettings().image_based_light.Get());
  ASSERT_NE(light, nullptr);

  vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
  framework_.GetRenderView()->SetMainPipeline(pipeline);
  Look(vitrel::Vector3f{1.2f, 0.6f, 2.6f}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});
  Committer committer(&framework_);
  maco::TileBatchRecord record;
  maco::EffectLayoutFields fields;
  fields.framework = &framework_;
  fields.render_system = rs_.Get();
  fields.committer = &committer;
  fields.record = &record;
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  maco::SetEffectLayoutFields(&lp, &fields);
  EXPECT_FALSE(object.Layout(&lp)) << "nothing to draw before the resource is created";
  queue->Flush();
  while (queue->Process(1000)) {
  }
  EXPECT_TRUE(object.Layout(&lp));
  maco::SetEffectLayoutFields(&lp, nullptr);
  ASSERT_NE(dynamic_cast<renderer::ModelGLTFPbrIblRenderEffect*>(entity->GetModelRenderer(&framework_)), nullptr);
  EXPECT_TRUE(light->IsRegistered()) << "listed with the view's pipeline";
  ASSERT_EQ(committer.items.size(), 1u);
  auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(committer.items[0].Get());
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->GetEffectType(), renderer::kRenderEffectPbr);
  EXPECT_EQ(drawn->GetIblObject(), light);
  EXPECT_NE(drawn->GetFlagWord() & vitrel::kRendererLit, 0u) << "drawn by the light pass";

  const std::vector<uint8_t> pixels = gl_image_test::TopRowFirst(
      gl_image_test::DrawFrameAndReadBack(&egl_, &framework_, pipeline, camera_, &committer.items), kFrameSize);
  framework_.GetRenderView()->SetMainPipeline(nullptr);
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
  camera_ = nullptr;
  // The bar covers the middle of the frame: pixels unlike the corner's
  // background.
  size_t bar_pixels = 0;
  for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
    bool differs = false;
    for (size_t c = 0; c < 3; ++c) differs = differs || abs(pixels[at + c] - pixels[c]) > 24;
    bar_pixels += differs ? 1 : 0;
  }
  EXPECT_GT(bar_pixels, 30000u) << "the bar";
  gl_image_test::ExpectMatchesReference(pixels, kFrameSize, std::string(CUSTOM_TEST_DATA_DIR) + "/custom_ibl_bar.png",
                                        kChannelTolerance, kMaxDifferingShare,
                                        std::string(CUSTOM_TEST_OUTPUT_DIR) + "/custom_ibl_bar_diff.png");
}

}  // namespace
