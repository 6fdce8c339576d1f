/*
 * Builds small model files in memory, feeds them to the model and skeleton objects of the two
 * custom layers, and checks the entity, type, transform and log lines that result. The bytes go
 * through a borrowed block into SetData, which finds or makes a named resource in the layer's
 * registry and an entity that uses it. The first fixture brings up a framework, a scene and both
 * layers, and takes them down in reverse. The second adds a bare UV-animated entity whose time is
 * a plain number that the tests set, so offsets can be worked out by hand.
 */
#include "map_base/custom/custom_model_objects.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/model_fixture/skeleton_model.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/models/model_constants.h"
#include "model/model_names.h"
#include "model/tests/model_test_blocks.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/engine_types.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/resources/texture_resource.h"

namespace {

using maco::CustomLayerBase;
using maco::CustomScene;
using maco::MapSkeletonImp;
using maco::ModelImp;
using vitrel::SmartPtr;

// Collects the engine log lines while it lives.
class LogLines : public vitrel::EngineLogger {
 public:
  // Takes the place of the current logger and puts it back on destruction, so two of these must
  // end in the reverse order of their making, or the wrong logger is left installed.
  LogLines() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogLines() override { vitrel::SetLogger(previous_); }
  // Stores a line as "module/tag: text", which is why a test can look for "mapcore/custom:
  // [this=". The text is cut at 1023 characters. The lock is held only for the append, since the
  // formatting works on the caller's own stack and lines may come from several threads.
  void Log(uint32_t, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::string(module) + "/" + tag + ": " + text);
  }
  // Finds the part anywhere in a line gathered since the last Clear. A check that a line is
  // absent, or that a new one came, therefore needs a Clear before the call under test.
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::string& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

 private:
  vitrel::EngineLogger* previous_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Makes a container with one entry. Only the OBJ name gets an OBJ payload; the other names get the
// same glTF triangle, so differences between the glTF kinds in these tests come from the entry's
// name alone.
std::vector<uint8_t> Container(const std::string& entry) {
  std::vector<uint8_t> payload;
  if (entry == md::kSegmentObj) {
    payload = model_test::ObjPayload(model_test::MakeObjBlock(model_test::kSquareObj));
  } else {
    const std::string gltf = model_test::MakeTriangleGltf();
    payload.assign(gltf.begin(), gltf.end());
  }
  return model_test::MakeDat({{entry, payload}});
}

// A block over `bytes` (borrowed; the vector outlives the call).
struct Block {
  explicit Block(std::vector<uint8_t> data) : bytes(std::move(data)) {
    // An empty vector sets no data at all, which gives the tests a block without bytes for names
    // whose data is already shared.
    if (!bytes.empty()) block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
  }
  // Declared before the block that points into it, so it is filled first and destroyed last.
  std::vector<uint8_t> bytes;
  vitrel::DataBlock block{vitrel::kDataBlockBorrow};
};

struct ObjectsFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(framework.Init());
    framework.GetStateMachine()->SetupEntries();
    framework.Start();
    plugin = vitrel::MakeSmart<maco::CustomModelPlugin>();
    plugin->SetFramework(&framework);
    // CreateScene returns a raw pointer to its scene type; the fixture adopts it, so that the
    // scene is released with the other references in TearDown.
    scene = SmartPtr<CustomScene>::Adopt(static_cast<CustomScene*>(plugin->CreateScene("custom")));
    // Has to come before EnsureLayer: it sets the scene's owner, and a missing layer is made bound
    // to that owner.
    scene->Initialize(&framework);
    models = scene->EnsureLayer(maco::kCustomModelLayerKind);
    skeletons = scene->EnsureLayer(maco::kCustomSkeletonLayerKind);
    ASSERT_TRUE(models && skeletons);
  }
  // Lets go of the layers, the scene and the plugin while the framework still runs. Left to the
  // fixture's destructor, they would be released only after Uninit.
  void TearDown() override {
    models.Reset();
    skeletons.Reset();
    scene.Reset();
    plugin.Reset();
    framework.Stop();
    framework.Uninit();
  }

  bool SetModel(ModelImp* model, const std::string& name, const std::vector<uint8_t>& bytes) {
    // The borrowed bytes are gone when this returns, so what a test reads from the model later is
    // only what SetData kept.
    Block data(bytes);
    return model->SetData(name, data.block);
  }
  bool SetSkeleton(MapSkeletonImp* skeleton, const std::string& url, const std::vector<uint8_t>& bytes) {
    Block data(bytes);
    return skeleton->SetData(&framework, url, data.block);
  }

  // The first member, so it is made before the framework and destroyed after it; lines logged
  // while the framework is built or torn down still find a live logger.
  LogLines log;
  vitrel::Framework framework;
  SmartPtr<maco::CustomModelPlugin> plugin;
  SmartPtr<CustomScene> scene;
  SmartPtr<CustomLayerBase> models;
  SmartPtr<CustomLayerBase> skeletons;
};

TEST_F(ObjectsFixture, ModelDataChoosesTheEntityByTheContainersFirstEntry) {
  struct Case {
    const char* entry;
    int32_t type;
    bool gltf;
  };
  for (const Case& c : {Case{md::kSegmentObj, maco::kCustomModelTypeObj, false},
                        Case{md::kSegmentGltf, maco::kCustomModelTypeGltf, true},
                        Case{md::kSegmentGltfExt1, maco::kCustomModelTypeGltf, true},
                        Case{md::kSegmentGltfUv, maco::kCustomModelTypeGltfUv, true}}) {
    SCOPED_TRACE(c.entry);
    ModelImp model(models.Get());
    EXPECT_EQ(model.GetModelType(), maco::kCustomModelTypeNone);
    // The name differs for each entry because resources are shared by name: with one name for the
    // four cases, a resource left in the registry could answer for the next case with its own
    // type.
    ASSERT_TRUE(SetModel(&model, std::string("model-") + c.entry, Container(c.entry)));
    EXPECT_EQ(model.GetModelType(), c.type);
    ASSERT_NE(model.GetEntity(), nullptr);
    // The UV entity counts as a glTF entity too, so this cast succeeds for three of the four
    // cases, and the cast to the UV type below tells the last one apart.
    EXPECT_EQ(dynamic_cast<maco::MapGLTFEntity*>(model.GetEntity()) != nullptr, c.gltf);
    EXPECT_EQ(dynamic_cast<maco::CustomModelEntity*>(model.GetEntity()) != nullptr, !c.gltf);
    auto* uv = dynamic_cast<maco::CustomUvAnimationEntity*>(model.GetEntity());
    EXPECT_EQ(uv != nullptr, c.type == maco::kCustomModelTypeGltfUv);
    if (uv != nullptr) {
      // SetData on the model object has already started the UV animations. The bare entity in the
      // UV tests further down needs a StartAnimations call of its own.
      EXPECT_TRUE(uv->AnimationsRunning());
    }
    EXPECT_TRUE(model.HasResource());
    EXPECT_EQ(model.GetEntity()->GetResource()->GetState(), maco::kModelStateParsed) << "parsed at once";
  }
}

// Eleven and twelve bytes stand on the two sides of the length limit, and the log line tells which
// check refused the data, as the return value is false for both.
TEST_F(ObjectsFixture, ModelDataIsRefusedForLengthTypeAndUnreadableDirectories) {
  ModelImp model(models.Get());
  // 11 bytes: refused before the directory is read.
  EXPECT_FALSE(SetModel(&model, "short", std::vector<uint8_t>(11, 7)));
  EXPECT_TRUE(log.Contains("mapcore/custom: [this="));
  EXPECT_TRUE(log.Contains("Custom Model data length invalid!"));
  // Without this the line left by the 11-byte call would make the absence check on "length
  // invalid" fail.
  log.Clear();
  // 12 bytes: the directory check runs and finds no container.
  EXPECT_FALSE(SetModel(&model, "garbage", std::vector<uint8_t>(12, 7)));
  EXPECT_TRUE(log.Contains("Custom Model type error!"));
  EXPECT_FALSE(log.Contains("length invalid"));
  EXPECT_EQ(model.GetEntity(), nullptr);

  // obj after glTF: a type error that keeps the glTF entity.
  ASSERT_TRUE(SetModel(&model, "gltf", Container(md::kSegmentGltf)));
  renderer::ModelEntity* gltf = model.GetEntity();
  log.Clear();
  EXPECT_FALSE(SetModel(&model, "obj", Container(md::kSegmentObj)));
  EXPECT_TRUE(log.Contains("Custom Model type error!"));
  EXPECT_EQ(model.GetEntity(), gltf);
  EXPECT_EQ(model.GetModelType(), maco::kCustomModelTypeGltf);
  // The model already had a glTF entity, so the type clash has to be found before a resource named
  // "obj" is added; otherwise a later object could pick up data that was refused here.
  EXPECT_FALSE(model.HasSharedData("obj")) << "a refused call leaves no resource behind";
}

// The second object passes no bytes, which the length check would refuse under a new name. Its
// success shows that a known name is looked up before the data is measured. The name must match in
// full: "houses" does not find "house".
TEST_F(ObjectsFixture, OneNameSharesOneResourceParsedOnce) {
  ModelImp first(models.Get());
  ModelImp second(models.Get());
  ASSERT_TRUE(SetModel(&first, "house", Container(md::kSegmentGltf)));
  EXPECT_TRUE(second.HasSharedData("house"));
  EXPECT_FALSE(second.HasSharedData("houses"));
  // The shared data is not read again: even no bytes at all succeed.
  ASSERT_TRUE(SetModel(&second, "house", {}));
  // One resource serves two entities, so each object can have its own placement and visibility
  // over the same parsed model.
  EXPECT_EQ(models->GetRegistry()->ResourceCount(), 1u);
  EXPECT_EQ(first.GetEntity()->GetResource().Get(), second.GetEntity()->GetResource().Get());
  EXPECT_NE(first.GetEntity(), second.GetEntity());
  EXPECT_EQ(second.GetModelType(), maco::kCustomModelTypeGltf) << "the type comes from the shared resource";
  EXPECT_EQ(models->GetRegistry()->EntityCount(), 2u);
}

// A registered entity is read by the frame passes on other threads, so new
// data never swaps its resource: it gets a new entity that keeps the
// object's settings, and the old one stays in the registry until it expires.
TEST_F(ObjectsFixture, NewDataGetsANewEntityThatKeepsTheSettings) {
  ModelImp model(models.Get());
  ASSERT_TRUE(SetModel(&model, "first", Container(md::kSegmentGltf)));
  renderer::ModelEntity* first = model.GetEntity();
  model.SetCollision(maco::kCollideObstacle, 6.0f);
  model.SetVisible(false);
  ASSERT_TRUE(SetModel(&model, "second", Container(md::kSegmentGltf)));
  // The registry still holds the first entity, so its address cannot have been given to the new
  // one and the comparison of pointers means something.
  EXPECT_NE(model.GetEntity(), first);
  EXPECT_NE(model.GetEntity()->GetResource().Get(), nullptr);
  // Mode, priority and visibility were set on the first entity's state; they are read here from
  // the state of the second, so SetData has to carry them over.
  EXPECT_EQ(model.GetEntityState()->mode.load(), maco::kCollideObstacle);
  EXPECT_FLOAT_EQ(model.GetEntityState()->priority.load(), 6.0f);
  EXPECT_FALSE(model.GetEntityState()->visible.load());
  EXPECT_EQ(models->GetRegistry()->EntityCount(), 2u);
  // The same shared data again keeps the entity.
  renderer::ModelEntity* second = model.GetEntity();
  ASSERT_TRUE(SetModel(&model, "second", {}));
  // An entity is replaced only when the resource changes. The name "second" leads to the resource
  // already in use, so pointers taken from the object stay good.
  EXPECT_EQ(model.GetEntity(), second);
}

// First makes the calls on an object without an entity, where setters answer false and getters
// give a neutral value, then repeats some of them with an OBJ entity behind the object.
TEST_F(ObjectsFixture, ModelOperationsWithoutAnEntityFailAndWithOneForwardTheAnswer) {
  ModelImp model(models.Get());
  EXPECT_FALSE(model.SetAlphaParam(0.5f));
  EXPECT_TRUE(log.Contains("Custom Model need SetData!"));
  EXPECT_FALSE(model.HasResource());
  EXPECT_FALSE(model.IsResourceReady());
  vitrel::AABBox3d box;
  EXPECT_FALSE(model.GetBox(box, true));
  model.SetVisible(false);  // nothing to hide
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  const vitrel::Matrix4x4f none = model.GetTransform();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(none.m[i], identity.m[i]) << i;
  // The null visitor parameter is enough because Layout returns before it has anything to draw.
  EXPECT_FALSE(model.Layout(nullptr));
  EXPECT_FALSE(model.SetRenderUnit(3));

  ASSERT_TRUE(SetModel(&model, "square", Container(md::kSegmentObj)));
  EXPECT_EQ(0, model.GetEntity()->GetRenderUnit());
  EXPECT_TRUE(model.SetRenderUnit(3));
  EXPECT_EQ(3, model.GetEntity()->GetRenderUnit());
  EXPECT_TRUE(model.SetAlphaParam(0.25f));
  EXPECT_FLOAT_EQ(model.GetEntity()->GetOpacity(), 0.25f);
  // Values the entity cannot take are answered false and leave it alone.
  for (float bad : {-0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    // Not-a-number needs its own case: it compares false with both bounds, so a check written as
    // "below 0 or above 1" would let it through.
    EXPECT_FALSE(model.SetAlphaParam(bad)) << bad;
    EXPECT_FLOAT_EQ(model.GetEntity()->GetOpacity(), 0.25f);
  }
  EXPECT_FALSE(model.SetRenderMode(1)) << "an OBJ entity has no render modes";
  model.SetCollision(maco::kCollideObstacle, 4.0f);
  EXPECT_EQ(model.GetEntityState()->mode.load(), maco::kCollideObstacle);
  EXPECT_FLOAT_EQ(model.GetEntityState()->priority.load(), 4.0f);
  EXPECT_TRUE(model.GetBox(box, false));
  EXPECT_LT(box.minimum.x, box.maximum.x);
}

// Layout tests visibility, then collision, then the resource's state. The third case gets past the
// first two and stops because the resource is parsed but not yet ready for drawing.
TEST_F(ObjectsFixture, LayoutStopsAtTheFirstReasonAndSaysWhich) {
  ModelImp model(models.Get());
  ASSERT_TRUE(SetModel(&model, "square", Container(md::kSegmentObj)));
  maco::CustomEntityState* state = model.GetEntityState();
  struct Case {
    bool visible;
    bool hidden;
    const char* says;
  };
  for (const Case& c :
       {Case{false, false, "Custom Model is not visible!"}, Case{true, true, "Custom Model collision State: 1!"},
        Case{true, false, "Custom Model resource state: "}}) {
    SCOPED_TRACE(c.says);
    log.Clear();
    // The three cases share one model, so each round writes the visibility and both collision
    // fields again; a value left from the round before would stop Layout too early.
    model.SetVisible(c.visible);
    state->hidden_by_collision.store(c.hidden);
    // The log line prints this number, and the "1" expected in the second case is the value of
    // kCollisionHit.
    state->record.state = c.hidden ? maco::kCollisionHit : maco::kCollisionFree;
    EXPECT_FALSE(model.Layout(nullptr));
    EXPECT_TRUE(log.Contains(c.says));
  }
}

TEST_F(ObjectsFixture, TheTransformScalesRotatesThenMovesByTheCoordinateMode) {
  maco::ModelTransform transform;
  transform.SetCoordMode(maco::kModelCoordWorld, vitrel::Vector3d(1, 2, 3));
  transform.SetPosition(vitrel::Vector3d(10, 20, 30));
  transform.SetScale(vitrel::Vector3f{2, 2, 2});
  transform.SetRotation(vitrel::Vector3f{0, 0, 90});
  const vitrel::Matrix4x4f& m = transform.Update(1.0f);
  EXPECT_FALSE(transform.IsDirty());
  vitrel::Vector4f out;
  // The point (1, 0, 0) is doubled to (2, 0, 0) and turned by 90 degrees about z to (0, 2, 0).
  // World mode then adds the position less the origin, (10 - 1, 20 - 2, 30 - 3), which gives (9,
  // 20, 27).
  vitrel::Matrix4x4f::MultiplyVector4f(out, m, vitrel::Vector4f{1, 0, 0, 1});
  EXPECT_NEAR(out.x, 9.0f, 1e-4f);
  EXPECT_NEAR(out.y, 20.0f, 1e-4f) << "x turned onto y, doubled, then moved";
  EXPECT_NEAR(out.z, 27.0f, 1e-4f);

  // Mode 0: longitude and latitude to level-20 world units, metres scaled.
  transform.SetCoordMode(maco::kModelCoordLonLat, vitrel::Vector3d(0, 0, 0));
  transform.SetPosition(vitrel::Vector3d(0, 0, 0));
  transform.Update(1.0f);
  // World units per metre: the world is 2^28 units wide at level 20, and 268435456 over the
  // equator's 40075016.7 m is about 6.698324.
  EXPECT_NEAR(transform.GetScaleFactor(), 6.698324f, 1e-5f);
  double unit = 0;
  const vitrel::Vector3d at = transform.ConvertedPosition(&unit);
  // 134217728 is 2^27, half of the world's 2^28 units. The tolerance of one unit leaves room for
  // rounding in the conversion.
  EXPECT_NEAR(at.x, 134217728.0, 1.0) << "longitude 0 is the middle of the world";
}

// The world box is the model's box scaled and moved once to the position,
// for both entity kinds (an OBJ model's box was once moved twice).
TEST_F(ObjectsFixture, WorldBoxesAreScaledAndMovedOnce) {
  for (const char* entry : {md::kSegmentObj, md::kSegmentGltf}) {
    SCOPED_TRACE(entry);
    ModelImp model(models.Get());
    ASSERT_TRUE(SetModel(&model, std::string("boxed ") + entry, Container(entry)));
    vitrel::AABBox3d local;
    ASSERT_TRUE(model.GetBox(local, false));
    // The expected values add this position as it stands, so the test relies on a new object's
    // coordinate mode neither converting longitude and latitude nor taking off an origin.
    model.SetPosition(vitrel::Vector3d(100.0, 200.0, 5.0));
    model.SetScale(vitrel::Vector3f{2.0f, 2.0f, 2.0f});
    vitrel::AABBox3d world;
    ASSERT_TRUE(model.GetBox(world, true));
    // With scale 2 and x position 100, a local edge at 1 belongs at 102. Moving the box twice
    // would put it at 202, and scaling after the move would put it at 202 as well.
    EXPECT_NEAR(world.minimum.x, local.minimum.x * 2 + 100.0, 1e-4);
    EXPECT_NEAR(world.maximum.y, local.maximum.y * 2 + 200.0, 1e-4);
    EXPECT_NEAR(world.maximum.z, local.maximum.z * 2 + 5.0, 1e-4);
  }
}

// The object's turn reaches its entity (drawn and boxed): a quarter turn
// about x stands the model's y extent up along z.
TEST_F(ObjectsFixture, ATurnReachesTheEntityAndItsWorldBox) {
  ModelImp model(models.Get());
  ASSERT_TRUE(SetModel(&model, "turned", Container(md::kSegmentGltf)));
  vitrel::AABBox3d local;
  ASSERT_TRUE(model.GetBox(local, false));
  model.SetPosition(vitrel::Vector3d(100.0, 200.0, 5.0));
  model.SetRotation(vitrel::Vector3f{90.0f, 0.0f, 0.0f});
  ASSERT_NE(nullptr, model.GetEntity()->GetTransform());
  // The angle is read back in degrees from the entity's own transform, which shows that the object
  // passed the turn on and did not only use it for its own matrix.
  EXPECT_EQ(90.0f, model.GetEntity()->GetTransform()->GetRotation().x);
  vitrel::AABBox3d world;
  ASSERT_TRUE(model.GetBox(world, true));
  // The quarter turn takes (x, y, z) to (x, -z, y). World z therefore spans the local y range plus
  // 5, and the lowest world y comes from the highest local z: -max.z + 200. The x range is only
  // moved.
  EXPECT_NEAR(world.minimum.z, local.minimum.y + 5.0, 1e-4);
  EXPECT_NEAR(world.maximum.z, local.maximum.y + 5.0, 1e-4);
  EXPECT_NEAR(world.minimum.y, -local.maximum.z + 200.0, 1e-4);
  EXPECT_NEAR(world.maximum.x, local.maximum.x + 100.0, 1e-4);
}

// The skeleton layer takes glTF containers, refuses an OBJ one, and hands data that is no
// container to the skeleton entity. The reported types show how far a refused call got: the failed
// skeleton parse keeps its type, while the OBJ and short data leave none.
TEST_F(ObjectsFixture, SkeletonDataTypesAndTheirReports) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    int32_t type;
    int32_t dat;
  };
  const std::vector<uint8_t> not_a_container(64, 0x5a);
  for (const Case& c :
       {Case{"gltf", Container(md::kSegmentGltf), true, maco::kCustomModelTypeGltf, maco::kModelDatGltf},
        Case{"uv", Container(md::kSegmentGltfUv), true, maco::kCustomModelTypeGltfUv, maco::kModelDatGltfUv},
        // Data that is no container goes to the skeleton entity, whose
        // parse refuses these bytes.
        Case{"skeleton", not_a_container, false, maco::kCustomModelTypeSkeleton, maco::kModelDatSkeleton},
        Case{"obj", Container(md::kSegmentObj), false, maco::kCustomModelTypeNone, maco::kModelDatNone},
        Case{"short", std::vector<uint8_t>(11, 1), false, maco::kCustomModelTypeNone, maco::kModelDatNone}}) {
    SCOPED_TRACE(c.what);
    log.Clear();
    // A new object for each case, so that the "none" types expected for refused data are not
    // hidden by an earlier success.
    MapSkeletonImp skeleton(skeletons.Get());
    EXPECT_EQ(SetSkeleton(&skeleton, c.what, c.bytes), c.ok);
    EXPECT_EQ(skeleton.GetDataType(), c.type);
    EXPECT_EQ(skeleton.GetDatType(), c.dat);
    if (c.type == maco::kCustomModelTypeSkeleton) {
      // The entity is there although SetData answered false, because the bytes are refused by the
      // entity's parse and not by the choice of its type.
      EXPECT_NE(dynamic_cast<maco::CustomSkeletonEntity*>(skeleton.GetEntity()), nullptr);
    }
    if (std::string(c.what) == "obj") {
      EXPECT_TRUE(log.Contains("Custom Skeleton data invalid!"));
    }
    if (std::string(c.what) == "short") {
      EXPECT_TRUE(log.Contains("Custom Skeleton data length invalid!"));
    }
  }
}

// Follows one object through three stages: no entity, an entity whose parse failed, and a loaded
// model. Play answers only true or false, so the reason is read from GetLastPlayResult after each
// call.
TEST_F(ObjectsFixture, SkeletonTracksAndPlayResults) {
  MapSkeletonImp skeleton(skeletons.Get());
  renderer::AnimationTrackInfo walk;
  walk.items = {{"bend", renderer::kAnimationItemGltf, 0, 2}, {"back", renderer::kAnimationItemGltf, 0, 1}};
  // Tracks belong to the entity, so without one there is nothing to add to and the id is -1.
  EXPECT_EQ(skeleton.AddAnimationTrack(walk), -1);
  EXPECT_FALSE(skeleton.PlayAnimationTrack(0));
  EXPECT_EQ(skeleton.GetLastPlayResult(), renderer::kAnimationNoEntity);
  EXPECT_EQ(skeleton.GetCurrentAnimation(0), "");

  // Data that is no skeleton model: the entity exists, its parse failed,
  // and a play finds nothing ready.
  EXPECT_FALSE(SetSkeleton(&skeleton, "walker.ske", std::vector<uint8_t>(64, 0x5a)));
  ASSERT_TRUE(skeleton.HasEntity());
  const int32_t early = skeleton.AddAnimationTrack(walk);
  // A track can be added before the model is readable; only playing it has to wait for a parsed
  // model.
  ASSERT_GE(early, 0);
  EXPECT_FALSE(skeleton.PlayAnimationTrack(early));
  EXPECT_EQ(skeleton.GetLastPlayResult(), Skeleton::kAnimationNotReady);

  // The fixture: tracks play as play lists of its clips.
  ASSERT_TRUE(SetSkeleton(&skeleton, "bar.ske", model_fixture::MakeSkeletonFixtureFile()));
  const int32_t id = skeleton.AddAnimationTrack(walk);
  // Ids go on rising when new data arrives, so an id kept from before the change is not mistaken
  // for the new track.
  EXPECT_GT(id, early);
  EXPECT_TRUE(skeleton.PlayAnimationTrack(id));
  EXPECT_EQ(skeleton.GetLastPlayResult(), renderer::kAnimationPlayed);
  EXPECT_FALSE(skeleton.PlayAnimationTrack(id + 7));
  EXPECT_EQ(skeleton.GetLastPlayResult(), renderer::kAnimationUnknownTrack);
  std::vector<renderer::AnimationItemInfo> info;
  ASSERT_TRUE(skeleton.GetAnimationInfo(&info));
  ASSERT_EQ(2u, info.size());
  EXPECT_EQ("back", info[1].name);
  EXPECT_TRUE(skeleton.RemoveAnimationTrack(id));
  // A removed track gives the same answer as an id that was never handed out.
  EXPECT_FALSE(skeleton.PlayAnimationTrack(id));
  EXPECT_EQ(skeleton.GetLastPlayResult(), renderer::kAnimationUnknownTrack);

  // The transform is the entity's answer: values it cannot take are refused.
  vitrel::Matrix4x4f bad = vitrel::Matrix4x4f::Identity();
  // One infinite element in the first matrix is enough to have the whole call refused.
  bad.m[12] = std::numeric_limits<float>::infinity();
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  EXPECT_FALSE(skeleton.SetTransform(bad, identity, identity));
  EXPECT_TRUE(skeleton.SetTransform(identity, identity, identity));
}

TEST_F(ObjectsFixture, OneIblSetPerNameIsSharedByTheGltfSkeletons) {
  MapSkeletonImp first(skeletons.Get());
  MapSkeletonImp second(skeletons.Get());
  // Fails because no entity exists yet that could hold the set.
  EXPECT_FALSE(first.SetIBL(&framework, "sky", nullptr, nullptr, nullptr, 1));
  ASSERT_TRUE(SetSkeleton(&first, "a", Container(md::kSegmentGltf)));
  ASSERT_TRUE(SetSkeleton(&second, "b", Container(md::kSegmentGltfExt1)));
  auto texture = vitrel::MakeSmart<vitrel::RefCounted>();
  EXPECT_TRUE(first.SetIBL(&framework, "sky", texture.Get(), texture.Get(), texture.Get(), 1));
  // Null textures and a different last argument still succeed: the name "sky" is known, so the
  // existing set is attached and the arguments are not used. This is why the mode read below is 1
  // and not 2.
  EXPECT_TRUE(second.SetIBL(&framework, "sky", nullptr, nullptr, nullptr, 2));
  EXPECT_EQ(skeletons->GetRegistry()->IblSetCount(), 1u);
  ASSERT_TRUE(first.GetEntityState()->ibl_set);
  EXPECT_EQ(first.GetEntityState()->ibl_set.Get(), second.GetEntityState()->ibl_set.Get());
  auto* set = static_cast<maco::CustomIblSet*>(first.GetEntityState()->ibl_set.Get());
  EXPECT_EQ(set->mode, 1) << "the first caller's set";
  EXPECT_EQ(set->textures[0].Get(), texture.Get());
  EXPECT_FALSE(set->light) << "objects that are no textures make no light";

  // Three texture resources make the set's light, which the glTF entity
  // draws with.
  SmartPtr<vitrel::TextureResource> resources[3];
  SmartPtr<vitrel::Texture> textures[3];
  for (int i = 0; i < 3; ++i) {
    textures[i] = SmartPtr<vitrel::Texture>::Adopt(new veld::gpu_test::NullGpuTexture());
    resources[i] = vitrel::MakeSmart<vitrel::TextureResource>(0);
    // The light needs real textures inside its resources; the null GPU texture provides them
    // without a graphics device.
    ASSERT_TRUE(resources[i]->SetTexture(textures[i].Get(), 0));
  }
  EXPECT_TRUE(first.SetIBL(&framework, "lit", resources[0].Get(), resources[1].Get(), resources[2].Get(), 5));
  auto* lit = static_cast<maco::CustomIblSet*>(first.GetEntityState()->ibl_set.Get());
  ASSERT_TRUE(lit->light);
  // The order of SetIBL's arguments matters: the first texture becomes the irradiance cube and the
  // second the radiance cube. The 5 passed last comes back as the light's mip count.
  EXPECT_EQ(lit->light->GetIrradianceCube(), textures[0].Get());
  EXPECT_EQ(lit->light->GetRadianceCube(), textures[1].Get());
  EXPECT_EQ(lit->light->GetValues().mip_count, 5);
  auto* gltf = dynamic_cast<renderer::GLTFEntity*>(first.GetEntity());
  ASSERT_NE(gltf, nullptr);
  EXPECT_EQ(gltf->GetCurrentSettings().image_based_light.Get(), lit->light.Get());

  // The layer's key-to-integer map keeps the first value of a key.
  first.EnsureLayerValue(9, 1);
  second.EnsureLayerValue(9, 2);
  int32_t value = 0;
  ASSERT_TRUE(second.FindLayerValue(9, &value));
  // The map belongs to the layer, so the second object sees the 1 stored by the first, and its own
  // attempt to store 2 under key 9 changes nothing.
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(second.FindLayerValue(10, &value));
}

// --- UV-animated entity ---------------------------------------------------------------

// A UV animation pack around the triangle model: its container under
// "uv/model.dat" and `json` under "uv/config.json" (left out when empty).
std::vector<uint8_t> UvPack(const std::string& json,
                            const std::vector<uint8_t>& model = Container(md::kSegmentGltfUv)) {
  std::vector<codec_test::ZipTestEntry> entries = {{"uv/model.dat", std::string(model.begin(), model.end())}};
  if (!json.empty()) entries.push_back({"uv/config.json", json});
  return codec_test::BuildZip(entries);
}

// Offset u 0 -> 1 over the first second of each separate.
std::string UvSeparateJson(const char* mesh, double delay, int plays) {
  // snprintf would cut a text past 511 characters and leave broken JSON. With the short mesh names
  // used here the text stays well below that.
  char text[512];
  snprintf(text, sizeof text,
           R"({"mesh_name": "%s", "channel": 0, "delay": %g, "speed": 1, "play_times": %d, "key_frame": [
                {"time": 0, "offset": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1}},
                {"time": 1, "offset": {"x": 1, "y": 0}, "scale": {"x": 1, "y": 1}}]})",
           mesh, delay, plays);
  return text;
}

// Puts the separates into one named animation and always adds a generated mapping for channel 1 of
// "roof". The keys must be spelled exactly as here, since the tests reach the animation and the
// mapping through them.
std::string UvConfigJson(int version, const std::string& name, const std::vector<std::string>& separates) {
  std::string json = "{\"version\": " + std::to_string(version) +
                     R"(, "uv_mapping": [{"mesh_name": "roof", "channel": 1, "mapping_type": 1}], "uv_nimatons": [)";
  json += "{\"animaton_name\": \"" + name + "\", \"animation_separate\": [";
  for (size_t i = 0; i < separates.size(); ++i) json += (i ? "," : "") + separates[i];
  return json + "]}]}";
}

struct UvEntityFixture : ObjectsFixture {
  void SetUp() override {
    ObjectsFixture::SetUp();
    // The entity asks this function for the time, and it reads the fixture's now_ms. The entity
    // must therefore not outlive the fixture.
    entity = vitrel::MakeSmart<renderer::UvAnimationEntity>([this] { return now_ms; });
    entity->SetFramework(&framework);
    // SetData stores the parsed model and UV records in the entity's resource, so one has to be in
    // place first; the last part of the refusal test shows the failure without it.
    entity->SetResource(entity->CreateResource().Get());
  }
  void TearDown() override {
    // The entity works with the framework, so it goes before the base fixture shuts that down.
    entity.Reset();
    ObjectsFixture::TearDown();
  }
  bool SetPack(const std::vector<uint8_t>& bytes) {
    Block data(bytes);
    return entity->SetData(&framework, &data.block);
  }
  // Whether channel 0 of `mesh` is animated after an update at `ms`.
  bool AnimatedAt(int64_t ms, const char* mesh, float* offset_u = nullptr) {
    // Sets the shared clock and leaves it there, so a start, pause or restart that follows a call
    // takes effect at that call's time.
    now_ms = ms;
    entity->UpdateUvAnimations();
    renderer::UvTransformState state;
    // For a mesh that is not animated the state reads as not set with offset 0, which the cases
    // with an offset of 0.0 count on.
    entity->GetMeshUvState(mesh, &state);
    if (offset_u != nullptr) *offset_u = state.offset[0][0];
    return state.set[0] != 0;
  }

  int64_t now_ms = 10000;
  SmartPtr<renderer::UvAnimationEntity> entity;
};

// Roof waits 1.5 s and then loops without end (plays -1); wall starts at once and plays its
// one-second loop twice. The version 1 configuration makes both continuous: they have no names to
// play by and run from StartAnimations.
TEST_F(UvEntityFixture, ContinuousAnimationsRunFromStartWithTheirDelayAndPlays) {
  ASSERT_TRUE(
      SetPack(UvPack(UvConfigJson(1, "scroll", {UvSeparateJson("roof", 1.5, -1), UvSeparateJson("wall", 0, 2)}))));
  EXPECT_EQ(maco::kModelStateParsed, entity->GetResource()->GetState());
  EXPECT_TRUE(entity->GetUvAnimationNames().empty()) << "version 1 animations are continuous";
  // This call also moves the clock to 20000, which becomes the start time for the cases below.
  EXPECT_FALSE(AnimatedAt(20000, "wall")) << "nothing runs before StartAnimations";
  entity->StartAnimations();
  EXPECT_TRUE(log.Contains("SetData StartAnimation:0"));
  struct Case {
    int64_t ms;  // since StartAnimations
    bool roof;
    bool wall;
    float wall_offset;
  };
  for (const Case& c : {Case{0, false, true, 0.0f}, Case{1400, false, true, 0.4f}, Case{1600, true, true, 0.6f},
                        Case{2000, true, true, 0.0f}, Case{2100, true, false, 0.0f}, Case{60000, true, false, 0.0f}}) {
    SCOPED_TRACE(c.ms);
    float offset = -1.0f;
    // At 1400 ms wall is 400 ms into its second loop, offset 0.4. At exactly 2000 ms it still
    // counts as animated, back at offset 0, and at 2100 ms its two plays are over.
    EXPECT_EQ(c.wall, AnimatedAt(20000 + c.ms, "wall", &offset));
    EXPECT_NEAR(c.wall_offset, offset, 1e-3f);
    EXPECT_EQ(c.roof, AnimatedAt(20000 + c.ms, "roof"));
  }
  float offset = 0.0f;
  EXPECT_TRUE(AnimatedAt(21700, "roof", &offset));
  // 1700 ms since the start less the 1500 ms delay is 200 ms of a one-second loop. The clock has
  // gone back here from 80000 to 21700, which works because the offset comes from the time since
  // the start and not from steps between updates.
  EXPECT_NEAR(0.2f, offset, 1e-3f) << "the delay is taken off before the loop";
  entity->StartAnimations();
  // Had the second call taken 21700 as a new start, roof would be back in its delay and not
  // animated.
  EXPECT_TRUE(AnimatedAt(21700, "roof", &offset)) << "a second start keeps the start time";
  EXPECT_NEAR(0.2f, offset, 1e-3f);

  renderer::UvMappingState mapping;
  ASSERT_TRUE(entity->GetMeshUvMapping("roof", &mapping));
  EXPECT_EQ(1, mapping.set[1]);
  EXPECT_EQ(1, mapping.type[1]);
}

// A pack as the payload of a container's UV segment (the form the model
// object recognises as a UV-animated model) gives the batch effects the
// roof's UV vectors: offset and scale of channel 0, the generated mapping
// of channel 1. Its custom light image waits for a query with a render
// system; a mesh without an animation gets none.
TEST_F(UvEntityFixture, AWrappedPackGivesTheMeshesUvValues) {
  std::string json = UvConfigJson(1, "scroll", {UvSeparateJson("roof", 0, -1)});
  // Position 1 is just behind the opening brace, and the inserted text ends with a comma, so the
  // result is still one JSON object.
  json.insert(1, R"("custom_textures": [{"mesh_name": "roof", "texture_type": 1, "texture_uri": "uv/glow.png"}], )");
  const std::vector<uint8_t> pack = codec_test::BuildZip({{"uv/model.dat",
                                                           [] {
                                                             const std::vector<uint8_t> model =
                                                                 Container(md::kSegmentGltfUv);
                                                             return std::string(model.begin(), model.end());
                                                           }()},
                                                          {"uv/config.json", json},
                                                          {"uv/glow.png", "not decoded before a render system asks"}});
  const std::vector<uint8_t> wrapped = model_test::MakeDat({{md::kSegmentGltfUv, pack}});
  ModelImp model(models.Get());
  ASSERT_TRUE(SetModel(&model, "wrapped", wrapped));
  EXPECT_EQ(model.GetModelType(), maco::kCustomModelTypeGltfUv);

  // The entity reads the same bytes directly. SetPack is thus given a pack inside a container here
  // and a bare zip in the other tests, and both are accepted.
  ASSERT_TRUE(SetPack(wrapped));
  EXPECT_TRUE(entity->HasUvAnimation());
  entity->StartAnimations();
  now_ms += 250;
  entity->UpdateUvAnimations();
  renderer::MeshUvParams roof;
  ASSERT_TRUE(entity->GetMeshUvParams(nullptr, "roof", &roof));
  const float channel0[4] = {0.25f, 0.0f, 1.0f, 1.0f};
  // The clock stood at 10000 when the animation started and is now 250 ms on, a quarter of the
  // loop, so the vector is offset (0.25, 0) followed by scale (1, 1).
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(channel0[i], roof.vectors[0][i], 1e-4f) << i;
  EXPECT_EQ(0.0f, roof.vectors[1][3]) << "channel 0 keeps its coordinates";
  EXPECT_EQ(1.0f, roof.vectors[4][3]) << "channel 1 generates them";
  EXPECT_EQ(1.0f, roof.vectors[5][3]);
  EXPECT_EQ(nullptr, roof.texture) << "no render system asked yet";
  auto* resource = dynamic_cast<renderer::UvEntityResource*>(entity->GetResource().Get());
  ASSERT_NE(resource, nullptr);
  // The query above passed a null render system, so the image bytes are neither decoded nor
  // dropped. That lets the test use plain text in place of a picture.
  EXPECT_TRUE(resource->GetCustomTextureHandle().HasPendingImage(0)) << "the image waits";

  renderer::MeshUvParams wall;
  ASSERT_TRUE(entity->GetMeshUvParams(nullptr, "wall", &wall));
  EXPECT_EQ(0.0f, wall.vectors[0][0]);
  EXPECT_EQ(1.0f, wall.vectors[0][2]) << "an unanimated mesh keeps offset 0 and scale 1";
}

TEST_F(UvEntityFixture, NamedAnimationsPlayAsTrackItemsWhileTheirTrackRuns) {
  ASSERT_TRUE(SetPack(UvPack(UvConfigJson(2, "wave", {UvSeparateJson("roof", 0, -1)}))));
  EXPECT_EQ(std::vector<std::string>{"wave"}, entity->GetUvAnimationNames());
  // This is the entity's own track set, so pausing or resuming through it acts on the entity's UV
  // playback as well.
  renderer::AnimationTrackSet& tracks = entity->GetTracks();
  renderer::AnimationTrackInfo info;
  info.items = {{"wave", renderer::kAnimationItemUv},
                {"body", renderer::kAnimationItemGltf},
                {"wave", renderer::kAnimationItemEither},
                {"other", renderer::kAnimationItemEither}};
  const int32_t id = tracks.AddTrack(info);
  renderer::AnimationTrackInfo plain;
  plain.items = {{"body", renderer::kAnimationItemGltf}};
  const int32_t plain_id = tracks.AddTrack(plain);

  EXPECT_EQ(renderer::kAnimationNoTrack, entity->PlayAnimationTrack(id + plain_id + 100));
  EXPECT_FALSE(entity->ReStartAnimationTrack(id)) << "never played here";
  // A restart is refused for a track the entity has not played, and it must be refused before the
  // track set is touched, or the two would disagree on whether it runs.
  EXPECT_EQ(renderer::kAnimationStopped, tracks.FindTrack(id)->state) << "and the track was not restarted";
  EXPECT_FALSE(AnimatedAt(now_ms, "roof")) << "nothing plays before the track";

  EXPECT_EQ(renderer::kAnimationOk, entity->PlayAnimationTrack(plain_id));
  std::vector<std::string> items;
  entity->CollectActiveUvItems(&items);
  EXPECT_TRUE(items.empty()) << "a track of model animations only has no UV items";

  EXPECT_EQ(renderer::kAnimationOk, entity->PlayAnimationTrack(id));
  EXPECT_EQ(renderer::kAnimationRunning, tracks.FindTrack(id)->state);
  entity->CollectActiveUvItems(&items);
  // Of the four items, the UV "wave" and the either-type "wave" count. "body" is a model
  // animation, and "other" names no UV animation in this configuration.
  EXPECT_EQ((std::vector<std::string>{"wave", "wave"}), items) << "UV items, and either-type items of a UV name";

  const int64_t start = now_ms;
  float offset = 0.0f;
  EXPECT_TRUE(AnimatedAt(start + 500, "roof", &offset));
  EXPECT_NEAR(0.5f, offset, 1e-3f);
  ASSERT_TRUE(tracks.PauseTrack(id));
  EXPECT_TRUE(AnimatedAt(start + 1500, "roof", &offset)) << "a paused track holds its state";
  EXPECT_NEAR(0.5f, offset, 1e-3f);
  ASSERT_TRUE(tracks.ResumeTrack(id));
  EXPECT_TRUE(AnimatedAt(start + 1750, "roof", &offset));
  // Paused from 500 to 1500 ms, the track has played 1750 - 1000 = 750 ms, so the offset is 0.75.
  EXPECT_NEAR(0.75f, offset, 1e-3f) << "the paused second is not played";

  EXPECT_EQ(renderer::kAnimationOk, entity->PlayAnimationTrack(id));
  entity->CollectActiveUvItems(&items);
  EXPECT_EQ(2u, items.size()) << "playing again keeps the first item list";
  EXPECT_TRUE(entity->ReStartAnimationTrack(id));
  EXPECT_TRUE(AnimatedAt(start + 2000, "roof", &offset));
  // The restart came at 1750 ms, so 250 ms have passed. Without it the track would have played a
  // full second by now and the offset would be back at 0.
  EXPECT_NEAR(0.25f, offset, 1e-3f) << "time from the restart";

  EXPECT_TRUE(entity->RemoveAnimationTrack(id));
  EXPECT_EQ(nullptr, tracks.FindTrack(id));
  EXPECT_FALSE(entity->RemoveAnimationTrack(id));
  EXPECT_FALSE(AnimatedAt(start + 2100, "roof")) << "a removed track leaves no state behind";
  EXPECT_TRUE(entity->RemoveAllAnimationTrack());
  EXPECT_EQ(nullptr, tracks.FindTrack(plain_id));
}

// The log line names the stage that refused: unzip, find the configuration, read it, parse the
// model. In the last case the configuration is good and only the model fails, yet its animation
// name must not be kept, since records and model are taken together or not at all.
TEST_F(UvEntityFixture, RefusedDataLeavesTheResourceAndItsRecordsAlone) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  std::vector<uint8_t> broken_zip = UvPack(UvConfigJson(2, "wave", {}));
  // A zip's directory stands at its end, so the first 40 bytes alone cannot be opened.
  broken_zip.resize(40);
  const Case cases[] = {
      {"a cut zip", broken_zip, "SetData Parser zip faild"},
      {"no configuration", UvPack(""), "UvConfigDataParser json is null"},
      {"version 3", UvPack(UvConfigJson(3, "wave", {})), "SetData Parser config faild"},
      {"no model", UvPack(UvConfigJson(2, "wave", {}), std::vector<uint8_t>(16, 7)), "GLTFEntity parse data failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    // A fresh entity and resource for each case, so that the "no data" state checked below belongs
    // to this case alone.
    entity = vitrel::MakeSmart<renderer::UvAnimationEntity>([this] { return now_ms; });
    entity->SetFramework(&framework);
    entity->SetResource(entity->CreateResource().Get());
    EXPECT_FALSE(SetPack(c.bytes));
    EXPECT_TRUE(log.Contains(c.line));
    EXPECT_EQ(maco::kModelStateNoData, entity->GetResource()->GetState());
    auto* uv = dynamic_cast<renderer::UvEntityResource*>(entity->GetResource().Get());
    ASSERT_NE(nullptr, uv);
    EXPECT_FALSE(uv->GetAnimationHandle().IsNamedAnimation("wave")) << "no UV records without their model";
  }

  // A parsed resource keeps its model and its records.
  ASSERT_TRUE(SetPack(UvPack(UvConfigJson(2, "wave", {UvSeparateJson("roof", 0, -1)}))));
  EXPECT_FALSE(SetPack(UvPack(UvConfigJson(1, "scroll", {}))));
  // The refused pack has version 1, whose animations show no names. Finding "wave" here proves
  // that the records of the first pack were not replaced.
  EXPECT_EQ(std::vector<std::string>{"wave"}, entity->GetUvAnimationNames());
  EXPECT_EQ(maco::kModelStateParsed, entity->GetResource()->GetState());

  // A bare container is a model without UV data.
  entity = vitrel::MakeSmart<renderer::UvAnimationEntity>([this] { return now_ms; });
  entity->SetFramework(&framework);
  entity->SetResource(entity->CreateResource().Get());
  ASSERT_TRUE(SetPack(Container(md::kSegmentGltfUv)));
  EXPECT_TRUE(entity->GetUvAnimationNames().empty());

  // Without a resource.
  entity = vitrel::MakeSmart<renderer::UvAnimationEntity>([this] { return now_ms; });
  log.Clear();
  EXPECT_FALSE(SetPack(UvPack(UvConfigJson(2, "wave", {}))));
  EXPECT_TRUE(log.Contains("SetData uvResource is null"));
  entity->StartAnimations();
  // With no resource the start has no effect, and the entity does not report itself as running.
  EXPECT_FALSE(entity->AnimationsRunning());
}

}  // namespace
