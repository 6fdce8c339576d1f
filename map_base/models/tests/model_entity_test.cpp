/*
 * Takes custom and glTF model entities from raw container bytes to drawable resources. SetData
 * either parses at once or stores the bytes until Update hands a task to the proxy, and the
 * resource's state shows the progress: no data, data ready, in task, parsed, queued, ready. The
 * fixture supplies the services the entities look up, and tests steer them through the shared
 * state machine, the picker and the occlusion service. Parse tasks wait in the proxy until a test
 * calls Run, so the states in between can be checked. The last tests drive the tasks directly,
 * without an entity's Update.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/custom_model_resource.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_async_task.h"
#include "map_base/models/model_constants.h"
#include "map_base/pick/pick_controler.h"
#include "model/gltf_resource.h"
#include "model/model_names.h"
#include "model/tests/model_test_blocks.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/math/camera.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

// An effect made by the creator tables, remembering its key and kind.
class EntityTestEffect : public vitrel::RefCounted {
 public:
  EntityTestEffect(int32_t key, int32_t kind) : key(key), kind(kind) {}
  int32_t key;
  int32_t kind;
};

// A running proxy that keeps the tasks it is given (the test runs them).
class EntityTestProxy : public zrc::AsyncTaskProxy {
 public:
  explicit EntityTestProxy(vitrel::Framework* framework) : zrc::AsyncTaskProxy(framework) {}
  // Takes a reference and runs nothing, so a test can look at the resource between the hand-over
  // and the parse. Returning true tells the caller that the task was accepted.
  bool AddTask(zrc::Task* task) override {
    tasks.emplace_back(task);
    return true;
  }
  std::vector<vitrel::SmartPtr<zrc::Task>> tasks;
};

class ModelEntityTest : public ::testing::Test {
 protected:
  // The framework is initialised and started before the parameters, selector and picker are built
  // on its address. The state word starts with the lit bit set, so a test that wants plain
  // rendering switches it off itself.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.Start();
    params_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(params_->InstallCullServices());
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(true);
    components_->Attach(&framework_);
    params_->GetPointLights().SetComponentTable(1, components_.Get());
    framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, maco::kRenderEffectLitBit);
    selector_ = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
    ASSERT_TRUE(selector_->Start());
    maco::EffectCreatorTable effects;
    for (int32_t key : {maco::kGltfModelEffectKey, maco::kCustomModelEffectKey}) {
      // The creator echoes the key and kind it was asked for, so a test can tell from the returned
      // object which effect the entity chose.
      effects[key] = [](int32_t type, int32_t kind, int32_t) {
        return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<EntityTestEffect>(type, kind));
      };
    }
    selector_->SetTables(effects, effects, {});
    picker_ = vitrel::MakeSmart<maco::PickControler>(&framework_);
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kPickControlerService, picker_.Get()));
    proxy_ = vitrel::MakeSmart<EntityTestProxy>(&framework_);
    // The proxy is started before it is registered, so whoever finds it in the table finds it
    // running.
    vitrel::AsyncState::Start(proxy_.Get());
    ASSERT_TRUE(framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, proxy_.Get()));
  }
  // Undoes SetUp while the framework is still initialised: the proxy and the picker leave its
  // tables first, then the selector and the parameters go, and only then is it stopped.
  void TearDown() override {
    framework_.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
    vitrel::ServiceTable(&framework_).Remove(maco::kPickControlerService);
    selector_ = nullptr;
    params_.reset();
    framework_.Stop();
    framework_.Uninit();
  }

  // Makes an entity with a framework and an empty resource, ready for SetData. The flag chooses
  // between a parse inside SetData and one by a task that Update starts.
  vitrel::SmartPtr<maco::CustomModelEntity> CustomEntity(bool async) {
    auto entity = vitrel::MakeSmart<maco::CustomModelEntity>();
    entity->SetFramework(&framework_);
    entity->SetAsyncParse(async);
    // The smart pointer from CreateResource dies with this statement; from then on the entity's
    // own reference keeps the resource.
    entity->SetResource(entity->CreateResource().Get());
    return entity;
  }

  // One OBJ segment holding a square: four vertices, with x and y from 0 to 1.
  static std::vector<uint8_t> SquareContainer() {
    return model_test::MakeDat(
        {{md::kSegmentObj, model_test::ObjPayload(model_test::MakeObjBlock(model_test::kSquareObj))}});
  }

  // Declared first so that it is destroyed last: the members below are given its address.
  vitrel::Framework framework_;
  std::unique_ptr<CoreUserParameter> params_;
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  vitrel::SmartPtr<maco::EffectCreatorSelector> selector_;
  vitrel::SmartPtr<maco::PickControler> picker_;
  vitrel::SmartPtr<EntityTestProxy> proxy_;
};

// Wraps the bytes in a block that lives only for this call and passes on the result of SetData. An
// empty vector leaves the block without data, which is how the tests hand over nothing.
bool SetEntityData(renderer::ModelEntity* entity, vitrel::Framework* framework, const std::vector<uint8_t>& bytes) {
  vitrel::DataBlock block;
  if (!bytes.empty()) block.SetData(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), 2);
  return entity->SetData(framework, &block);
}

TEST_F(ModelEntityTest, SynchronousCustomDataIsParsedAtOnceAndAFailedParseGoesBackToNoData) {
  auto entity = CustomEntity(false);
  ASSERT_TRUE(SetEntityData(entity.Get(), &framework_, SquareContainer()));
  EXPECT_EQ(maco::kModelStateParsed, entity->GetResource()->GetState());
  // The entity hands out the base resource type, so the cast is needed to reach the kind word and
  // the parsed model.
  auto* resource = dynamic_cast<maco::CustomModelResource*>(entity->GetResource().Get());
  ASSERT_NE(nullptr, resource);
  EXPECT_EQ(maco::kCustomModelResourceKind, resource->GetKindWord());
  ASSERT_NE(nullptr, resource->GetModelResource());
  EXPECT_EQ(4, resource->GetModelResource()->VertexDesc().vertex_count);
  // The held bytes are released after the parse.
  EXPECT_EQ(nullptr, entity->GetDataHolder()->Block().data());

  // A container whose OBJ block does not parse never reaches state 7.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } failures[] = {
      {"no normals", model_test::MakeDat(
                         {{md::kSegmentObj, model_test::ObjPayload(model_test::MakeObjBlock("v 0 0 0\nf 1 1 1\n"))}})},
      {"not a container", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  // The two inputs fail at different depths: the first is a container whose OBJ has a face but no
  // normals, the second is no container at all. Both must end as if nothing had been set.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    auto failing = CustomEntity(false);
    EXPECT_FALSE(SetEntityData(failing.Get(), &framework_, f.bytes));
    EXPECT_EQ(maco::kModelStateNoData, failing->GetResource()->GetState());
  }

  // An empty block changes nothing, for either kind, parsed at once or by a
  // task.
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    auto empty = CustomEntity(async);
    EXPECT_FALSE(SetEntityData(empty.Get(), &framework_, {}));
    EXPECT_EQ(maco::kModelStateNoData, empty->GetResource()->GetState());
    auto gltf = vitrel::MakeSmart<maco::MapGLTFEntity>();
    gltf->SetFramework(&framework_);
    gltf->SetAsyncParse(async);
    gltf->SetResource(gltf->CreateResource().Get());
    EXPECT_FALSE(SetEntityData(gltf.Get(), &framework_, {}));
    EXPECT_EQ(maco::kModelStateNoData, gltf->GetResource()->GetState());
    // Update is what would start a task, so it runs before the proxy's list is checked.
    gltf->Update(&framework_);
    EXPECT_TRUE(proxy_->tasks.empty()) << "no parse task for nothing";
  }
}

TEST_F(ModelEntityTest, AsynchronousDataIsCopiedParsedByATaskAndCommitted) {
  auto custom = CustomEntity(true);
  auto gltf = vitrel::MakeSmart<maco::MapGLTFEntity>();
  gltf->SetFramework(&framework_);
  gltf->SetAsyncParse(true);
  gltf->SetResource(gltf->CreateResource().Get());
  {
    // The caller's bytes are gone once SetData returns: the entity must
    // hold its own copy (ASan reports a borrowed block).
    std::vector<uint8_t> bytes = SquareContainer();
    // For data that both keep for a task, the custom entity returns false and the glTF entity
    // true. Acceptance therefore has to be read from the state, not from the return value.
    EXPECT_FALSE(SetEntityData(custom.Get(), &framework_, bytes));
    const std::string asset = model_test::MakeTriangleGltf();
    std::vector<uint8_t> container =
        model_test::MakeDat({{md::kSegmentGltf, std::vector<uint8_t>(asset.begin(), asset.end())}});
    EXPECT_TRUE(SetEntityData(gltf.Get(), &framework_, container));
    // Zeroing spoils the bytes for an entity that merely kept a pointer, even where the freed
    // memory would still be readable.
    memset(bytes.data(), 0, bytes.size());
    memset(container.data(), 0, container.size());
  }
  EXPECT_EQ(maco::kModelStateDataReady, custom->GetResource()->GetState());
  EXPECT_EQ(maco::kModelStateDataReady, gltf->GetResource()->GetState());
  // A second SetData while the data waits does not replace it.
  EXPECT_FALSE(SetEntityData(custom.Get(), &framework_, {9, 9, 9}));
  // The refused block had three bytes, so another size shows that the container is still the one
  // held.
  EXPECT_NE(3u, custom->GetDataHolder()->Block().size());

  // Update turns the waiting data into a task, one for each entity here, and the state changes as
  // soon as the task is queued.
  custom->Update(&framework_);
  gltf->Update(&framework_);
  ASSERT_EQ(2u, proxy_->tasks.size());
  EXPECT_EQ(maco::kModelStateInTask, custom->GetResource()->GetState());
  // The tasks run on the test's own thread, so their results can be read right after. Clearing the
  // list then drops the proxy's references.
  for (auto& task : proxy_->tasks) task->Run();
  proxy_->tasks.clear();
  EXPECT_EQ(maco::kModelStateParsed, custom->GetResource()->GetState());
  ASSERT_EQ(maco::kModelStateParsed, gltf->GetResource()->GetState());
  auto* gltf_resource = dynamic_cast<md::GLTFResource*>(gltf->GetResource().Get());
  ASSERT_NE(nullptr, gltf_resource);
  // The one-triangle asset must come out as a single batch.
  EXPECT_EQ(1u, gltf_resource->GetBatches().size());

  // State 7: committed to the resource queue (state 8), created there.
  custom->Update(&framework_);
  EXPECT_EQ(vitrel::kResourceQueued, custom->GetResource()->GetState());
}

TEST_F(ModelEntityTest, LoadingAnAttachedResourceCreatesTheGpuObjectsAndMakesItReady) {
  auto entity = CustomEntity(false);
  ASSERT_TRUE(SetEntityData(entity.Get(), &framework_, SquareContainer()));
  auto* resource = dynamic_cast<maco::CustomModelResource*>(entity->GetResource().Get());
  ASSERT_NE(nullptr, resource);
  // The direct Load below is made with an entity attached; the queue's path further down works
  // without one.
  resource->AttachEntity(entity.Get());
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter parameter;
  parameter.render_system = &rs;
  // Load creates both buffers and moves the state on to ready in one call, with the fake render
  // system in place of a GPU.
  EXPECT_TRUE(resource->Load(&parameter, &framework_));
  EXPECT_EQ(maco::kModelStateReady, resource->GetState());
  EXPECT_NE(nullptr, resource->GetModelResource()->GetVertexBuffer());
  EXPECT_NE(nullptr, resource->GetModelResource()->GetIndexBuffer());
  EXPECT_TRUE(resource->Unload(&parameter));
  // The parsed model resource outlives Unload and can still be asked; its vertex buffer is gone.
  EXPECT_EQ(nullptr, resource->GetModelResource()->GetVertexBuffer());

  // The resource queue's path: Create on the resource creates the holder's
  // objects; without a parameter nothing happens.
  auto queued = CustomEntity(false);
  ASSERT_TRUE(SetEntityData(queued.Get(), &framework_, SquareContainer()));
  auto* second = dynamic_cast<maco::CustomModelResource*>(queued->GetResource().Get());
  EXPECT_FALSE(second->Create(nullptr));
  // A fresh parameter, so that cpu_delta covers this creation alone.
  vitrel::MemoryUsageParameter again;
  again.render_system = &rs;
  ASSERT_TRUE(second->Create(&again));
  // Creating the buffers is reported as CPU memory given back, hence a delta below zero.
  EXPECT_LT(again.cpu_delta, 0);
  EXPECT_NE(nullptr, second->GetModelResource()->GetVertexBuffer());
}

TEST_F(ModelEntityTest, APendingResourceReplacesTheCurrentOneOnlyWhenReady) {
  auto entity = CustomEntity(false);
  // Holding the first resource keeps its address valid for the comparisons, even after the entity
  // has replaced it.
  vitrel::SmartPtr<vitrel::GraphicsResource> first = entity->GetResource();
  auto second = entity->CreateResource();
  // The entity already has a resource, so the new one waits as pending instead of taking over at
  // once.
  entity->SetResource(second.Get());
  EXPECT_EQ(first.Get(), entity->GetResource().Get());
  EXPECT_EQ(second.Get(), entity->GetPendingResource());
  // Empty, queued and failed are all short of ready. The current resource stays in use through
  // each of them, so a model does not vanish because its successor is late or broken.
  for (int32_t state : {maco::kModelStateNoData, vitrel::kResourceQueued, maco::kModelStateTaskFailed}) {
    second->SetState(state);
    entity->Update(&framework_);
    EXPECT_EQ(first.Get(), entity->GetResource().Get()) << state;
  }
  second->SetState(maco::kModelStateReady);
  // The swap is made by Update, which has to run after the state has become ready.
  entity->Update(&framework_);
  EXPECT_EQ(second.Get(), entity->GetResource().Get());
  EXPECT_EQ(nullptr, entity->GetPendingResource());
}

TEST_F(ModelEntityTest, EffectsAreMadeOnceAndTheLightEffectFollowsThePickStyle) {
  auto entity = CustomEntity(false);
  // Nothing has been picked for id 5 yet, so the plain kind is chosen although the lit bit is set.
  const auto plain = entity->CreateRenderEffects(&framework_, 5);
  auto* made = dynamic_cast<EntityTestEffect*>(plain.Get());
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(maco::kCustomModelEffectKey, made->key);
  EXPECT_EQ(maco::kCustomModelPlainEffectKind, made->kind);
  // The address is the proof: a second creation would give another object while the first is still
  // held.
  EXPECT_EQ(plain.Get(), entity->CreateRenderEffects(&framework_, 5).Get());

  // The light kind needs two things together: a LightShadowStyle picked for the same id, and the
  // lit bit in the state word.
  picker_->SetPickResult(5, vitrel::MakeSmart<maco::LightShadowStyle>().Get());
  const auto light = entity->CreateRenderEffects(&framework_, 5);
  ASSERT_NE(nullptr, dynamic_cast<EntityTestEffect*>(light.Get()));
  EXPECT_EQ(maco::kCustomModelLightEffectKind, dynamic_cast<EntityTestEffect*>(light.Get())->kind);
  EXPECT_EQ(light.Get(), entity->CreateRenderEffects(&framework_, 5).Get());
  // Without the lit effects the plain one comes back, the same object.
  framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, 1);
  // The pick result is still in place, so the state word alone decides here. The address can match
  // only if the plain effect was kept while the light one was in use.
  EXPECT_EQ(plain.Get(), entity->CreateRenderEffects(&framework_, 5).Get());

  // glTF: without a ready textured resource the plain kind (2).
  auto gltf = vitrel::MakeSmart<maco::MapGLTFEntity>();
  gltf->SetResource(gltf->CreateResource().Get());
  const auto gltf_plain = gltf->CreateRenderEffects(&framework_, 5);
  ASSERT_NE(nullptr, dynamic_cast<EntityTestEffect*>(gltf_plain.Get()));
  EXPECT_EQ(maco::kGltfPlainEffectKind, dynamic_cast<EntityTestEffect*>(gltf_plain.Get())->kind);
  EXPECT_EQ(gltf_plain.Get(), gltf->CreateRenderEffects(&framework_, 5).Get());
}

TEST_F(ModelEntityTest, TheEstateTakesThePickStyleOnlyUnderTheLitEffects) {
  auto entity = CustomEntity(false);
  maco::ModelStyleState* style = entity->GetStyleState();
  ASSERT_NE(nullptr, style);
  auto light = vitrel::MakeSmart<maco::LightShadowStyle>();
  picker_->SetPickResult(42, light.Get());
  maco::TileBatchRecord record;
  record.id = 42;
  // The entity reaches the record through these fields, so changing the record between two updates
  // changes what the next UpdateEstate sees.
  maco::EffectLayoutFields fields;
  fields.framework = &framework_;
  fields.record = &record;
  vitrel::LayoutParameter layout;
  maco::SetEffectLayoutFields(&layout, &fields);

  entity->UpdateEstate(&layout);
  // The style is looked up by the record's id, 42. It arrives even while the record's flag is
  // unset, but the lit bit in the style's flags does not.
  EXPECT_EQ(light.Get(), style->GetLightStyle());
  EXPECT_EQ(0u, style->GetFlags() & maco::kRenderEffectLitBit);
  EXPECT_EQ(maco::kEstateDay, style->estate);
  // A record with its flag set adds bit 4.
  record.flag = 1;
  entity->UpdateEstate(&layout);
  EXPECT_NE(0u, style->GetFlags() & maco::kRenderEffectLitBit);
  // Lit effects off: the light style goes and the flags word is 1 again.
  framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, 1);
  record.flag = 0;
  entity->UpdateEstate(&layout);
  EXPECT_EQ(nullptr, style->GetLightStyle());
  EXPECT_EQ(maco::kRenderStyleDefaultFlags, style->GetFlags());
  // The layout refers to a local structure, so it is unhooked once the updates are done.
  maco::SetEffectLayoutFields(&layout, nullptr);

  // Ready only with opacity above 0 and the ready flag.
  style->MarkReady();
  EXPECT_TRUE(style->IsReady(false));
  // Opacity 0 defeats the ready mark, even when the argument is true.
  style->opacity = 0.0f;
  EXPECT_FALSE(style->IsReady(true));
}

TEST_F(ModelEntityTest, TheBoxIsWrittenOnlyWithAResource) {
  auto entity = vitrel::MakeSmart<maco::CustomModelEntity>();
  // Seven serves as a marker: after the refused call it must still be there, so a caller's values
  // survive a missing resource.
  double lo[3] = {7, 7, 7};
  double hi[3] = {7, 7, 7};
  EXPECT_FALSE(entity->GetBoundingBox(lo, hi, false));
  EXPECT_EQ(7.0, lo[0]);
  auto with = CustomEntity(false);
  ASSERT_TRUE(SetEntityData(with.Get(), &framework_, SquareContainer()));
  ASSERT_TRUE(with->GetBoundingBox(lo, hi, false));
  EXPECT_DOUBLE_EQ(0.0, lo[0]);
  EXPECT_DOUBLE_EQ(1.0, hi[0]);
  EXPECT_DOUBLE_EQ(1.0, hi[1]);
  const double at[3] = {100, 200, 0};
  with->UpdateRenderParam(maco::kModelCoordWorld, at);
  with->SetScale(2.0f);
  // The last argument selects the placed box instead of the one in model space. With scale 2 at
  // (100, 200, 0) the unit square reaches x = 100 + 2 * 1 = 102 and y = 200 + 2 * 1 = 202.
  ASSERT_TRUE(with->GetBoundingBox(lo, hi, true));
  EXPECT_DOUBLE_EQ(100.0, lo[0]);
  EXPECT_DOUBLE_EQ(102.0, hi[0]);
  EXPECT_DOUBLE_EQ(202.0, hi[1]);
}

TEST_F(ModelEntityTest, PlacementRefusesValuesNotFiniteInSinglePrecision) {
  auto entity = CustomEntity(false);
  ASSERT_TRUE(SetEntityData(entity.Get(), &framework_, SquareContainer()));
  // A valid placement goes in first, so that a refused call which still changed something would
  // show in the mode or in the box.
  const double at[3] = {100, 200, 0};
  ASSERT_TRUE(entity->UpdateRenderParam(maco::kModelCoordWorld, at));
  ASSERT_TRUE(entity->SetScale(2.0f));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    double position[3];
  } positions[] = {
      {"an infinite x", {inf, 0, 0}}, {"a NaN y", {0, nan, 0}},        {"a z of -inf", {0, 0, -inf}},
      {"an x of 1e39", {1e39, 0, 0}}, {"a y of -1e39", {0, -1e39, 0}},
  };
  // 1e39 is finite as a double but exceeds the largest float, about 3.4e38, and would turn
  // infinite when narrowed. The bad value sits in x, y or z by turns, so each component has to be
  // tested, and in the three modes alike.
  for (const auto& p : positions) {
    SCOPED_TRACE(p.what);
    for (int32_t mode : {maco::kModelCoordLonLat, maco::kModelCoordSphere, maco::kModelCoordWorld}) {
      EXPECT_FALSE(entity->UpdateRenderParam(mode, p.position)) << mode;
    }
    EXPECT_EQ(maco::kModelCoordWorld, entity->GetTransform()->GetMode());
  }
  for (const float scale : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(entity->SetScale(scale));
  }
  double lo[3];
  double hi[3];
  // The box combines position and scale, so this one check shows that neither was touched by the
  // refused calls.
  ASSERT_TRUE(entity->GetBoundingBox(lo, hi, true));
  EXPECT_DOUBLE_EQ(100.0, lo[0]);
  EXPECT_DOUBLE_EQ(102.0, hi[0]);
  EXPECT_DOUBLE_EQ(202.0, hi[1]);
  // The largest single-precision value is still a place.
  const double far[3] = {3.4e38, 0, 0};
  EXPECT_TRUE(entity->UpdateRenderParam(maco::kModelCoordWorld, far));

  auto gltf = vitrel::MakeSmart<maco::MapGLTFEntity>();
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // One bad element is enough to refuse the whole matrix, and a refusal leaves the entity without
  // an override.
  matrix[12] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(gltf->SetOverrideMatrix(matrix));
  EXPECT_FALSE(gltf->HasOverrideMatrix());
  matrix[12] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(gltf->SetOverrideMatrix(matrix));
  matrix[12] = 5.0f;
  // The refusals before leave nothing behind that blocks a good matrix.
  ASSERT_TRUE(gltf->SetOverrideMatrix(matrix));
  EXPECT_FLOAT_EQ(5.0f, gltf->GetOverrideMatrix()[12]);
}

TEST_F(ModelEntityTest, AGltfModelIsVisibleAndHitOnlyWhereTheCameraSeesIt) {
  auto owned_camera = vitrel::MakeSmart<vitrel::Camera>();
  framework_.GetRenderView()->SetCamera(owned_camera.Get(), nullptr);
  vitrel::Camera* camera = framework_.GetCamera();
  ASSERT_EQ(owned_camera.Get(), camera);
  camera->SetViewport(vitrel::CameraViewport{0, 0, 100, 100, 0.0f, 1.0f});
  camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
  // The eye is 29 units from the target, since 21 * 21 + 20 * 20 = 29 * 29. With a 60 degree angle
  // and a square viewport the view reaches about 16.7 units to either side at that distance.
  camera->LookAt(vitrel::Vector3f(1.0f, -20.0f, 20.0f), vitrel::Vector3f(1.0f, 1.0f, 0.0f),
                 vitrel::Vector3f(0.0f, 0.0f, 1.0f));
  auto entity = vitrel::MakeSmart<maco::MapGLTFEntity>();
  entity->SetResource(entity->CreateResource().Get());
  EXPECT_FALSE(entity->IsVisible(&framework_));  // no model yet: an empty box
  const std::string asset = model_test::MakeTriangleGltf();
  ASSERT_TRUE(
      SetEntityData(entity.Get(), &framework_,
                    model_test::MakeDat({{md::kSegmentGltf, std::vector<uint8_t>(asset.begin(), asset.end())}})));
  // The triangle spans (0, 0, 0) to (2, 3, 1) in the asset, (-2, 0, 0) to
  // (0, 3, 1) under the scene root, which mirrors x.
  const double at[3] = {0, 0, 0};
  entity->UpdateRenderParam(maco::kModelCoordWorld, at);
  EXPECT_TRUE(entity->IsVisible(&framework_));
  // The first point is the middle of the placed box. The second lies 39 units to the side of the
  // view axis, well outside both the box and the picture.
  const double inside[3] = {-1.0, 1.5, 0.5};
  const double beside[3] = {40.0, 1.5, 0.5};
  EXPECT_TRUE(entity->HitTest(&framework_, inside));
  EXPECT_FALSE(entity->HitTest(&framework_, beside));
  // Moved far off the screen: neither visible nor hit.
  const double away[3] = {5000, 0, 0};
  entity->UpdateRenderParam(maco::kModelCoordWorld, away);
  EXPECT_FALSE(entity->IsVisible(&framework_));
  const double moved_inside[3] = {5001.0, 1.5, 0.5};
  EXPECT_FALSE(entity->HitTest(&framework_, moved_inside));
}

// An occlusion service of the view that answers `answer` for every point.
class FixedOcclusion : public maco::OcclusionService {
 public:
  bool IsActive() const override { return active; }
  // Records the point before answering, so the index is the number of earlier queries, wrapped to
  // the list: with four answers the fifth query gets the first one again. An empty list falls back
  // to the fixed answer.
  int32_t Query(const double world[3]) override {
    queried.push_back({world[0], world[1], world[2]});
    return answers.empty() ? answer : answers[(queried.size() - 1) % answers.size()];
  }
  bool active = true;
  int32_t answer = maco::OcclusionService::kOccluded;
  // Takes precedence over the fixed answer whenever it is not empty.
  std::vector<int32_t> answers;
  // The points in call order. The length also selects the next answer, so a test clears the list
  // before each new case.
  std::vector<std::array<double, 3>> queried;
};

TEST_F(ModelEntityTest, AModelOnScreenIsHiddenOnlyWhenTheOcclusionServiceHidesAllFourCorners) {
  auto owned_camera = vitrel::MakeSmart<vitrel::Camera>();
  framework_.GetRenderView()->SetCamera(owned_camera.Get(), nullptr);
  vitrel::Camera* camera = framework_.GetCamera();
  camera->SetViewport(vitrel::CameraViewport{0, 0, 100, 100, 0.0f, 1.0f});
  camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
  camera->LookAt(vitrel::Vector3f(1.0f, -20.0f, 20.0f), vitrel::Vector3f(1.0f, 1.0f, 0.0f),
                 vitrel::Vector3f(0.0f, 0.0f, 1.0f));
  auto entity = vitrel::MakeSmart<maco::MapGLTFEntity>();
  entity->SetResource(entity->CreateResource().Get());
  const std::string asset = model_test::MakeTriangleGltf();
  ASSERT_TRUE(
      SetEntityData(entity.Get(), &framework_,
                    model_test::MakeDat({{md::kSegmentGltf, std::vector<uint8_t>(asset.begin(), asset.end())}})));
  const double at[3] = {0, 0, 0};
  entity->UpdateRenderParam(maco::kModelCoordWorld, at);
  // Shows that the camera sees the model, so that the false further down can only come from the
  // service.
  ASSERT_TRUE(entity->IsVisible(&framework_)) << "no service: a corner on screen is enough";

  auto service = vitrel::MakeSmart<FixedOcclusion>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kOcclusionService, service.Get()));
  EXPECT_FALSE(entity->IsVisible(&framework_)) << "all four corners occluded";
  // With each corner hidden there is no early way out, so the four are asked once each. The count
  // must hold before the entries are indexed.
  ASSERT_EQ(service->queried.size(), 4u);
  // The corners in their order: (min x, min y, min z), (max x, max y,
  // min z), (max x, min y, max z), (min x, max y, max z).
  double lo[3];
  double hi[3];
  ASSERT_TRUE(entity->GetBoundingBox(lo, hi, true));
  // Compared without a tolerance: the corners have to be the box's own values, unrounded. Two lie
  // on a diagonal of the bottom face, two on the crossing diagonal of the top.
  EXPECT_EQ(service->queried[0], (std::array<double, 3>{lo[0], lo[1], lo[2]}));
  EXPECT_EQ(service->queried[1], (std::array<double, 3>{hi[0], hi[1], lo[2]}));
  EXPECT_EQ(service->queried[2], (std::array<double, 3>{hi[0], lo[1], hi[2]}));
  EXPECT_EQ(service->queried[3], (std::array<double, 3>{lo[0], hi[1], hi[2]}));
  // The same point is a hit in the test without a service. This call comes after the comparisons
  // because it may add queries of its own.
  EXPECT_FALSE(entity->HitTest(&framework_, std::array<double, 3>{-1.0, 1.5, 0.5}.data())) << "hidden: no hit";

  const struct {
    const char* what;
    bool active;
    std::vector<int32_t> answers;
    bool visible;
  } cases[] = {
      {"the last corner seen", true, {2, 2, 2, 0}, true},
      {"the first corner seen", true, {1}, true},
      {"an inactive service", false, {2}, true},
  };
  // One corner is enough: three answers of 2 followed by a 0 make the model visible. An answer of
  // 1 counts as seen too, and an inactive service has no say whatever it would answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service->active = c.active;
    service->answers = c.answers;
    // Starts the answers from the front again; otherwise the fourth corner would not be sure to
    // get the fourth answer.
    service->queried.clear();
    EXPECT_EQ(c.visible, entity->IsVisible(&framework_));
  }
  // Off the screen the service is not asked.
  service->active = true;
  service->answers.clear();
  service->queried.clear();
  const double away[3] = {5000, 0, 0};
  entity->UpdateRenderParam(maco::kModelCoordWorld, away);
  EXPECT_FALSE(entity->IsVisible(&framework_));
  // The screen test comes first, which spares the service queries for models outside the view.
  EXPECT_TRUE(service->queried.empty());
  // The service belongs to this test alone, so it leaves the table before the fixture is taken
  // down.
  vitrel::ServiceTable(&framework_).Remove(maco::kOcclusionService);
}

TEST_F(ModelEntityTest, APositionInLonLatStandsAtItsMapPoint) {
  struct Case {
    const char* what;
    int32_t mode;
    double given[3];
    double world[3];
  };
  double x = 0.0;
  double y = 0.0;
  // The expected points come from the converters themselves. The test thus pins which conversion a
  // mode uses and how the height is treated, not the arithmetic of the projection.
  veld::GeoConverter::Instance()->LonLatToPixel20(116.397, 39.909, x, y);
  double sx = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  veld::LonLatToSphere(116.397, 39.909, 10.0, 6378137.0, sx, sy, sz);
  // The height's unit depends on the mode: 250 in lon/lat gives 250 / 100 * 6.698324 = 16.74581
  // world units, while the sphere's 10 goes to the conversion unchanged. The world case has to
  // stay last, because the refusal checks below expect the entity at its position.
  const Case cases[] = {
      // 250 cm above the ground: 2.5 m in world units.
      {"lon/lat, height in cm", maco::kModelCoordLonLat, {116.397, 39.909, 250.0}, {x, y, 2.5 * 6.698324}},
      {"on the sphere", maco::kModelCoordSphere, {116.397, 39.909, 10.0}, {sx, sy, sz}},
      {"world units as given", maco::kModelCoordWorld, {100.0, 200.0, 3.0}, {100.0, 200.0, 3.0}},
  };
  // Neither kind gets a framework or a resource here, so placing a model must work before either
  // is set.
  for (bool gltf : {false, true}) {
    vitrel::SmartPtr<renderer::ModelEntity> entity;
    if (gltf) {
      entity = vitrel::MakeSmart<maco::MapGLTFEntity>();
    } else {
      entity = vitrel::MakeSmart<maco::CustomModelEntity>();
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (gltf ? " (glTF)" : " (custom)"));
      ASSERT_TRUE(entity->UpdateRenderParam(c.mode, c.given));
      const double* at = entity->GetTransform()->GetPosition();
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.world[i], at[i], 1e-5) << i;
      double matrix[16];
      entity->GetTransform()->GetWorldMatrix(1.0, matrix);
      // Elements 12 and 13 hold the x and y translation, taken over exactly from the converted
      // position.
      EXPECT_DOUBLE_EQ(at[0], matrix[12]);
      EXPECT_DOUBLE_EQ(at[1], matrix[13]);
      auto* controller = dynamic_cast<maco::ModelTransformController*>(entity->GetTransform());
      ASSERT_NE(controller, nullptr);
      // The position is kept as given beside the converted one; a later change of mode can then
      // start from the original numbers.
      EXPECT_EQ(c.given[0], controller->GetGivenPosition()[0]);
    }
    // A mode of its own and a latitude that is not a number are refused; the
    // model stays where it was.
    const double bad_lat[3] = {116.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
    EXPECT_FALSE(entity->UpdateRenderParam(maco::kModelCoordLonLat, bad_lat));
    // These coordinates were accepted before, so the unknown mode 7 alone causes the refusal.
    EXPECT_FALSE(entity->UpdateRenderParam(7, cases[0].given));
    EXPECT_EQ(maco::kModelCoordWorld, entity->GetTransform()->GetMode());
    EXPECT_EQ(100.0, entity->GetTransform()->GetPosition()[0]);
    // The mode alone converts the kept position again.
    EXPECT_TRUE(entity->UpdateRenderParam(maco::kModelCoordWorld, nullptr));
  }
}

// --- parse tasks ------------------------------------------------------------

// Hands out the bytes it holds per resource key (none for other keys).
class EntityTestReader : public maco::ModelDataReader {
 public:
  // An unknown key returns false, while an empty entry returns true with null data and length 0.
  // The task has to treat both as nothing read.
  bool Read(maco::ModelReadRequest* request) override {
    auto found = data.find(request->resource->GetKey());
    if (found == data.end()) return false;
    request->length = static_cast<uint32_t>(found->second.size());
    // The request gets a malloc'ed copy, so the map's own bytes stay as they are. The empty case
    // is split off because malloc(0) may or may not return null.
    request->data = found->second.empty() ? nullptr : malloc(found->second.size());
    if (request->data != nullptr) memcpy(request->data, found->second.data(), found->second.size());
    return true;
  }
  std::map<uint64_t, std::vector<uint8_t>> data;
};

class EntityTestLoader : public vitrel::Loader {
 public:
  // Notes the key in call order and loads nothing, so the resource's state is not changed from
  // here.
  void RequestResource(vitrel::GraphicsResource* resource) override { requested.push_back(resource->GetKey()); }
  std::vector<uint64_t> requested;
};

// A resource with a key but no entity, for tests that drive a task directly. The kind word is set
// by hand for the same reason.
vitrel::SmartPtr<maco::CustomModelResource> KeyedResource(int32_t low) {
  auto resource = vitrel::MakeSmart<maco::CustomModelResource>();
  resource->SetKey(low, 0);
  resource->SetKindWord(maco::kCustomModelResourceKind);
  return resource;
}

TEST_F(ModelEntityTest, ATaskIsNamedAfterItsFirstResource) {
  auto task = vitrel::MakeSmart<maco::ModelAsyncTask>(31, &framework_, 128);
  // The default name holds until a resource is added. Null is ignored and leaves the count at 0.
  EXPECT_EQ("default-2-1", task->GetName());
  task->AddResource(nullptr);
  EXPECT_EQ(0u, task->GetResourceCount());
  auto first = KeyedResource(0xAB);
  auto second = KeyedResource(0xCD);
  task->AddResource(first.Get());
  task->AddResource(second.Get());
  // The name joins the constructor's 31 and 128 with the first resource's key in hexadecimal: 0xAB
  // becomes ab. The second resource changes neither the name nor the owner.
  EXPECT_EQ("Model-31-128-ab", task->GetName());
  EXPECT_EQ(first->GetKey(), task->GetOwnerGuid());
  EXPECT_EQ(maco::kModelStateInTask, second->GetState());
  // A task dropped before it ran gives its resources back (state 0).
  task = nullptr;
  // Left in the in-task state, the resources would look as if a parse were still to come.
  EXPECT_EQ(maco::kModelStateNoData, first->GetState());
  EXPECT_EQ(maco::kModelStateNoData, second->GetState());
}

TEST_F(ModelEntityTest, AReaderTaskParsesEachResourceAndSendsEmptyReadsBackToTheLoader) {
  auto reader = vitrel::MakeSmart<EntityTestReader>();
  auto loader = vitrel::MakeSmart<EntityTestLoader>();
  auto good = KeyedResource(1);
  auto bad = KeyedResource(2);
  auto empty = KeyedResource(3);
  auto missing = KeyedResource(4);
  reader->data[good->GetKey()] = model_test::MakeDat(
      {{md::kSegmentObj, model_test::ObjPayload(model_test::MakeObjBlock(model_test::kSquareObj))}});
  reader->data[bad->GetKey()] = {1, 2, 3};
  reader->data[empty->GetKey()] = {};
  auto task = vitrel::MakeSmart<maco::ModelAsyncTask>(31, &framework_, 128);
  // The order counts: the loader check below expects the empty and the missing resource in the
  // order in which they were added.
  for (auto* r : {good.Get(), bad.Get(), empty.Get(), missing.Get()}) task->AddResource(r);
  task->SetDataReader(reader.Get());
  task->SetLoader(loader.Get());
  auto entity = vitrel::MakeSmart<maco::CustomModelEntity>();
  task->SetParser(entity->CreateParser().Get());
  task->Run();
  EXPECT_EQ(maco::kModelStateParsed, good->GetState());
  // A bad container fails its own resource and does not stop the task, which still gets to the two
  // after it.
  EXPECT_EQ(maco::kModelStateTaskFailed, bad->GetState());
  EXPECT_EQ((std::vector<uint64_t>{empty->GetKey(), missing->GetKey()}), loader->requested);
  EXPECT_EQ(0u, task->GetResourceCount());
  // The list is empty: dropping the task changes no state.
  task = nullptr;
  EXPECT_EQ(maco::kModelStateParsed, good->GetState());
}

TEST_F(ModelEntityTest, AHolderTaskParsesItsFirstResourceAndAnEmptyTaskOnlyClears) {
  auto entity = vitrel::MakeSmart<maco::CustomModelEntity>();
  auto holder = vitrel::MakeSmart<maco::ModelDataHolder>();
  std::vector<uint8_t> bytes = SquareContainer();
  // The holder is filled directly, in place of an entity's SetData. The vector stays alive until
  // the task has run.
  ASSERT_TRUE(holder->Block().SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), 2));
  auto resource = KeyedResource(9);
  auto task = vitrel::MakeSmart<maco::ModelAsyncTask>(31, &framework_, 128);
  task->AddResource(resource.Get());
  task->SetDataHolder(holder.Get());
  task->SetParser(entity->CreateParser().Get());
  task->Run();
  EXPECT_EQ(maco::kModelStateParsed, resource->GetState());
  // The task lets go of the holder after the parse, so it no longer keeps the container's bytes
  // alive.
  EXPECT_EQ(nullptr, task->GetDataHolder());

  auto idle = KeyedResource(10);
  auto bare = vitrel::MakeSmart<maco::ModelAsyncTask>(31, &framework_, 128);
  bare->AddResource(idle.Get());
  // With no reader, holder or parser there is nothing to parse. Run still empties the list, so
  // dropping the task later has no resource to give back, and the state stays as AddResource left
  // it.
  bare->Run();
  EXPECT_EQ(0u, bare->GetResourceCount());
  EXPECT_EQ(maco::kModelStateInTask, idle->GetState());
}

}  // namespace
