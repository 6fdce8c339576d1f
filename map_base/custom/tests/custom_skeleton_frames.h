// The skeleton frames of the custom scene drawn on Mesa, shared by the ES 3
// and the ES 2.0 test programs: the skeleton fixture (an orange bar of three
// bones whose upper two bend about z) given to a skeleton object of the
// scene's skeleton layer, parsed by the skeleton entity, created through the
// resource queue, laid out by its render effect and drawn by a render
// pipeline frame on a 512 x 512 surface. Each frame is compared with a
// checked-in reference (channel tolerance 8, at most 1 % of the pixels
// differing; a diff image is written next to the test binary on failure;
// ENGINE_UPDATE_REFERENCE_IMAGES rewrites the reference).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/model_fixture/skeleton_model.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_model_objects.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_effect_creators.h"
#include "map_base/models/tests/white_placeholder_textures.h"
#include "model/skeleton_entity.h"
#include "qtk/codec/data_block.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"

namespace skeleton_frames {

using vitrel::SmartPtr;

constexpr int32_t kImageSize = 512;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
constexpr float kFieldOfView = 3.14159265f / 4.0f;
constexpr float kNearPlane = 0.1f;
constexpr int64_t kMicrosPerSecond = 1000000;

// A pixel of the bar's orange texture, and of the blue border.
inline bool Orange(const uint8_t* p) { return p[0] > 180 && p[2] < 90; }
inline bool Blue(const uint8_t* p) { return p[2] > 180 && p[0] < 80; }

class Committer : public vitrel::RenderObjectCommiter {
 public:
  explicit Committer(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// One skeleton object of the scene with its entity on an injected clock.
struct SkeletonObject {
  std::unique_ptr<maco::MapSkeletonImp> object;
  renderer::SkeletonEntity* entity = nullptr;
  int64_t now = 0;
  bool created = false;
};

class SkeletonFrameTest : public gl_image_test::GlFrameworkTest {
 protected:
  explicit SkeletonFrameTest(int es_major) : GlFrameworkTest(kImageSize, es_major) {}

  void SetUp() override {
    GlFrameworkTest::SetUp();
    if (HasFatalFailure()) return;
    framework_.Start();
    framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, maco::kRenderEffectLitBit);
    user_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(user_->InstallCullServices());
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(true);
    components_->Attach(&framework_);
    selector_ = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
    ASSERT_TRUE(selector_->Start());
    maco::EffectCreatorTable effects;
    maco::AddModelEffectCreators(&effects);
    selector_->SetTables(effects, effects, {});
    plugin_ = vitrel::MakeSmart<maco::CustomModelPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<maco::CustomScene>::Adopt(static_cast<maco::CustomScene*>(plugin_->CreateScene("custom")));
    scene_->Initialize(&framework_);
    layer_ = scene_->EnsureLayer(maco::kCustomSkeletonLayerKind);
    ASSERT_TRUE(layer_);
    textures_ = vitrel::MakeSmart<model_image_test::WhitePlaceholderTextures>();
    ASSERT_NO_FATAL_FAILURE(model_image_test::InstallWhitePlaceholder(&framework_, textures_.Get()));
  }
  void TearDown() override {
    objects_.clear();
    if (textures_) vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    textures_.Reset();
    layer_.Reset();
    scene_.Reset();
    plugin_.Reset();
    selector_.Reset();
    user_.reset();
    framework_.Stop();
    GlFrameworkTest::TearDown();
  }

  // A skeleton object holding `scene` written as the compressed file; its
  // animation clock reads `now` of the returned record. Null (with a
  // failure) when the data is refused.
  SkeletonObject* Add(const Skeleton::SceneInfo& scene, const std::string& name) {
    auto record = std::make_unique<SkeletonObject>();
    record->object = std::make_unique<maco::MapSkeletonImp>(layer_.Get());
    std::vector<uint8_t> bytes = model_fixture::DeflateBytes(model_fixture::WriteSkeletonFile(scene));
    vitrel::DataBlock block(vitrel::kDataBlockBorrow);
    block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
    EXPECT_TRUE(record->object->SetData(&framework_, name, block)) << name;
    record->entity = dynamic_cast<renderer::SkeletonEntity*>(record->object->GetEntity());
    EXPECT_NE(nullptr, record->entity) << name;
    if (record->entity == nullptr) return nullptr;
    int64_t* now = &record->now;
    record->entity->Animation()->SetClock([now] { return *now; });
    objects_.push_back(std::move(record));
    return objects_.back().get();
  }

  // The frame of `skeleton` at its clock's time now, seen from the front
  // (the bar stands from y 0 to 3 at z 0), read back top row first. The
  // first frame of an object moves its parsed resource through the queue.
  // `items` receives the number of laid-out items.
  std::vector<uint8_t> Frame(SkeletonObject* skeleton, size_t* items = nullptr) {
    return Frame(std::vector<SkeletonObject*>{skeleton}, items);
  }
  // The frame of `skeletons`, laid out in their order.
  std::vector<uint8_t> Frame(const std::vector<SkeletonObject*>& skeletons, size_t* items = nullptr) {
    camera_ = gl_image_test::NewSquareCamera(kImageSize);
    camera_->SetPerspective(kFieldOfView, 1.0f, kNearPlane, 20.0f);
    camera_->LookAt(vitrel::Vector3f{0.0f, 1.5f, 6.0f}, vitrel::Vector3f{0.0f, 1.5f, 0.0f}, vitrel::Vector3f{0, 1, 0});
    camera_->UpdateMatrices();
    framework_.GetRenderView()->SetCamera(camera_, nullptr);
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
    for (SkeletonObject* skeleton : skeletons) {
      if (skeleton->created) continue;
      EXPECT_FALSE(skeleton->object->Layout(&lp)) << "nothing to draw before the resource is created";
      vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
      queue->Flush();
      EXPECT_TRUE(vitrel::queue_test::DrainResourceQueue(queue));
      skeleton->created = true;
    }
    for (SkeletonObject* skeleton : skeletons) EXPECT_TRUE(skeleton->object->Layout(&lp));
    maco::SetEffectLayoutFields(&lp, nullptr);
    if (items != nullptr) *items = committer.items.size();
    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera_, &committer.items);
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    camera_ = nullptr;
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kImageSize) * kImageSize * 4);
    return gl_image_test::TopRowFirst(pixels, kImageSize);
  }

  static void Expect(const std::vector<uint8_t>& image, const std::string& name) {
    gl_image_test::ExpectMatchesReference(image, kImageSize, std::string(CUSTOM_TEST_DATA_DIR) + "/" + name + ".png",
                                          kChannelTolerance, kMaxDifferingShare,
                                          std::string(CUSTOM_TEST_OUTPUT_DIR) + "/" + name + "_diff.png");
  }

  // Pixels matching `test` left and right of the bar's axis (x 0 at the
  // image's middle column). This camera shows world -x on the right.
  template <typename Test>
  static void CountHalves(const std::vector<uint8_t>& image, Test test, size_t* left, size_t* right) {
    *left = *right = 0;
    for (int32_t y = 0; y < kImageSize; ++y) {
      for (int32_t x = 0; x < kImageSize; ++x) {
        if (!test(&image[(static_cast<size_t>(y) * kImageSize + x) * 4])) continue;
        ++*(x < kImageSize / 2 ? left : right);
      }
    }
  }

  // The three looks of the fixture at the clip's start (straight) and half
  // a second on (its upper part turned by 45 degrees about z, towards -x,
  // on the screen's right): plain,
  // with a blue border and drawn as a PBR model (its texture as emissive
  // light). Every image matches the reference `prefix`_<look>_<time>.
  void ExpectLooksAtTwoTimes(const std::string& prefix) {
    struct Look {
      const char* name;
      bool pbr;
      float border;
    };
    const Look looks[] = {{"plain", false, 0.0f}, {"border", false, 0.08f}, {"pbr", true, 0.0f}};
    struct Time {
      const char* name;
      int64_t micros;
    };
    const Time times[] = {{"rest", 0}, {"bent", kMicrosPerSecond / 2}};
    for (const Look& look : looks) {
      SkeletonObject* skeleton =
          Add(look.pbr ? model_fixture::MakeSkeletonFixturePbrScene() : model_fixture::MakeSkeletonFixtureScene(),
              look.name);
      ASSERT_NE(nullptr, skeleton);
      const float blue[4] = {0.1f, 0.2f, 0.9f, 1.0f};
      skeleton->entity->SetBorder(blue, look.border);
      std::vector<std::vector<uint8_t>> images;
      for (const Time& time : times) {
        const std::string name = prefix + "_" + look.name + "_" + time.name;
        SCOPED_TRACE(name);
        skeleton->now = time.micros;
        size_t items = 0;
        images.push_back(Frame(skeleton, &items));
        const std::vector<uint8_t>& image = images.back();
        ASSERT_EQ(look.border > 0.0f ? 3u : 2u, items) << "the depth clear, then a border is a pass of its own";
        size_t left = 0;
        size_t right = 0;
        CountHalves(image, Orange, &left, &right);
        EXPECT_GT(left + right, 2000u) << "the bar's texture";
        // Every look shows the texture in its own colour (the PBR look's
        // emission decoded once, not twice: twice lost most of the green).
        double green = 0.0;
        size_t bar = 0;
        for (size_t i = 0; i < image.size(); i += 4) {
          if (!Orange(&image[i])) continue;
          green += image[i + 1];
          ++bar;
        }
        EXPECT_NEAR(model_fixture::kSkeletonFixtureTexel[1], bar > 0 ? green / bar : 0.0, 40.0);
        if (time.micros == 0) {
          EXPECT_NEAR(static_cast<double>(left), static_cast<double>(right), 0.1 * (left + right)) << "straight";
        } else {
          EXPECT_GT(right, left * 2) << "bent towards the right";
        }
        if (look.border > 0.0f) {
          size_t blue_left = 0;
          size_t blue_right = 0;
          CountHalves(image, Blue, &blue_left, &blue_right);
          EXPECT_GT(blue_left, 100u) << "a rim on either side";
          EXPECT_GT(blue_right, 100u) << "a rim on either side";
        }
        Expect(image, name);
      }
      size_t moved = 0;
      for (size_t i = 0; i < images[0].size(); i += 4) moved += abs(images[0][i] - images[1][i]) > 8 ? 1 : 0;
      EXPECT_GT(moved, 2000u) << look.name << ": the bend moved the bar";
    }
  }

  std::unique_ptr<CoreUserParameter> user_;
  SmartPtr<vitrel::ComponentTable> components_;
  SmartPtr<maco::EffectCreatorSelector> selector_;
  SmartPtr<maco::CustomModelPlugin> plugin_;
  SmartPtr<maco::CustomScene> scene_;
  SmartPtr<maco::CustomLayerBase> layer_;
  SmartPtr<model_image_test::WhitePlaceholderTextures> textures_;
  std::vector<std::unique_ptr<SkeletonObject>> objects_;
  vitrel::Camera* camera_ = nullptr;
};

}  // namespace skeleton_frames
