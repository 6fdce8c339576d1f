// The active indoor building on its way to a Java host: the indoor scene's
// building record reaches the observer binder as the map core's indoor
// observer, the view's observer manager tells the view proxy (one of its
// observers) of the building activity, and the
// callback adaptor gives Java its bytes, which the host reads back into the
// building (com.tessarin.base.hostkit.IndoorActivityRecord).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_indoor.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_map_view_proxy.h"
#include "jni/engine/engine_callback_adaptor.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"
#include "map_base/indoor/indoor_observer.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Slash-separated form, as FindClass expects; the record's name below is a field descriptor
// instead, with a leading L and a closing semicolon, because it is passed to GetFieldID.
constexpr char kIndoorJvmEngine[] = "com/tessarin/base/hostkit/RecordingMapEngine";
constexpr char kIndoorJvmRecord[] = "Lcom/tessarin/base/hostkit/IndoorActivityRecord;";
// Comes back as the first number in the recorded host calls, as in "OnIndoorBuildingActivity 5 0".
constexpr int32_t kIndoorJvmEngineId = 5;

// Wires the whole chain once per test: binder to observer manager to view proxy to callback
// adaptor to the Java engine object. Each link is handed a raw pointer to the next, so the fixture
// owns them all and takes them apart in TearDown.
class IndoorActivityJvmTest : public devkit::JvmTest {
 protected:
  // Built from the Java end backwards, so that every object exists before the one that points at
  // it. A failed ASSERT leaves the later members null, and gtest still runs TearDown.
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
    jclass cls = env_->FindClass(kIndoorJvmEngine);
    ASSERT_NE(nullptr, cls);
    jobject local = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    // The global reference keeps the host object alive after the local one is deleted, and the
    // adaptor and the helpers below use it for the whole test.
    engine_ = env_->NewGlobalRef(local);
    env_->DeleteLocalRef(local);
    env_->DeleteLocalRef(cls);
    adaptor_ = std::make_unique<orvo_jni::OrvoEngineCallbackAdaptor>(nullptr);
    adaptor_->setJavaCallback(env_, engine_);
    proxy_ = std::make_unique<OrvoMapViewProxy>(adaptor_.get());
    // The view's observer manager, with the proxy listed as the view's
    // observer, as a map view of the engine has it.
    observers_ = std::make_unique<veld::MapViewObserverMgr>();
    ASSERT_TRUE(observers_->addObserver(proxy_.get()));
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    binder_ = vitrel::MakeSmart<OrvoObserverBinder>(&framework_, kIndoorJvmEngineId);
    binder_->SetObserver(observers_.get());
  }
  // Undone from the binder towards Java. The binder goes before the framework it was created with,
  // the manager before the proxy it lists, and the adaptor lets go of the Java object before its
  // global reference is deleted. The null checks cover a SetUp that stopped early.
  void TearDown() override {
    if (binder_) binder_->ReleaseRegistration();
    binder_ = nullptr;
    framework_.Uninit();
    observers_.reset();
    if (adaptor_ != nullptr) adaptor_->clearJavaCallback(env_);
    proxy_.reset();
    adaptor_.reset();
    if (engine_ != nullptr) env_->DeleteGlobalRef(engine_);
    JvmTest::TearDown();
  }

  // Returns a new local reference that the caller deletes, or null when the host holds no
  // building.
  jobject Record() {
    jclass cls = env_->GetObjectClass(engine_);
    jobject record = env_->GetObjectField(engine_, env_->GetFieldID(cls, "lastIndoorRecord", kIndoorJvmRecord));
    env_->DeleteLocalRef(cls);
    return record;
  }
  // A null Java string becomes "<null>", so a missing field shows up as a readable mismatch
  // instead of building a std::string from a null pointer.
  std::string Text(jobject record, const char* field) {
    jclass cls = env_->GetObjectClass(record);
    auto text = static_cast<jstring>(env_->GetObjectField(record, env_->GetFieldID(cls, field, "Ljava/lang/String;")));
    env_->DeleteLocalRef(cls);
    if (text == nullptr) return "<null>";
    const char* utf = env_->GetStringUTFChars(text, nullptr);
    std::string out(utf);
    env_->ReleaseStringUTFChars(text, utf);
    env_->DeleteLocalRef(text);
    return out;
  }
  int32_t Int(jobject record, const char* field) {
    jclass cls = env_->GetObjectClass(record);
    const jint value = env_->GetIntField(record, env_->GetFieldID(cls, field, "I"));
    env_->DeleteLocalRef(cls);
    return value;
  }
  // A null array and an empty one both give an empty vector. GetIntArrayRegion copies the
  // elements, so there is no buffer to release.
  std::vector<int32_t> Ints(jobject record, const char* field) {
    jclass cls = env_->GetObjectClass(record);
    auto array = static_cast<jintArray>(env_->GetObjectField(record, env_->GetFieldID(cls, field, "[I")));
    env_->DeleteLocalRef(cls);
    std::vector<int32_t> out(array != nullptr ? static_cast<size_t>(env_->GetArrayLength(array)) : 0);
    if (!out.empty()) env_->GetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
    if (array != nullptr) env_->DeleteLocalRef(array);
    return out;
  }
  std::vector<std::string> Texts(jobject record, const char* field) {
    jclass cls = env_->GetObjectClass(record);
    auto array =
        static_cast<jobjectArray>(env_->GetObjectField(record, env_->GetFieldID(cls, field, "[Ljava/lang/String;")));
    env_->DeleteLocalRef(cls);
    std::vector<std::string> out = orvo_jni::overlay_fixtures::Strings(env_, array);
    if (array != nullptr) env_->DeleteLocalRef(array);
    return out;
  }

  jobject engine_ = nullptr;
  std::unique_ptr<orvo_jni::OrvoEngineCallbackAdaptor> adaptor_;
  std::unique_ptr<OrvoMapViewProxy> proxy_;
  std::unique_ptr<veld::MapViewObserverMgr> observers_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<OrvoObserverBinder> binder_;
};

TEST_F(IndoorActivityJvmTest, TheFixtureMallsOpenFloorReachesTheJavaHost) {
  // The mall parsed as the indoor source's parser does; its default floor's
  // record is what the scene reports active.
  maco::SeniorIndoorSource source(maco::kIndoorDetailSceneType, maco::kIndoorDetailDataType,
                                  maco::kIndoorDetailIndexType);
  auto resource = vitrel::MakeSmart<maco::SeniorIndoorGridResource>();
  maco::SeniorIndoorParser parser(false);
  maco::IndoorParseContext context;
  context.scene_type = maco::kIndoorDetailSceneType;
  context.owner = &source;
  parser.SetContext(context);
  const std::string tile = bmd::MakeFixtureMallTile();
  ASSERT_TRUE(parser.ParseBytes(reinterpret_cast<const uint8_t*>(tile.data()), tile.size(), maco::kIndoorDetailDataType,
                                resource.Get()));
  ASSERT_EQ(1u, resource->Buildings().size());
  const maco::IndoorBuilding* active = nullptr;
  // Picks the floor whose record names floor 2 as current. Entries with another grid type, another
  // resource type or no building info are passed over. The pointer is borrowed from the parsed
  // resource, which therefore has to stay in scope until the last use of it.
  for (const maco::IndoorFloorGridEntry& entry : resource->Buildings().begin()->second->floor_grids) {
    auto* grid = dynamic_cast<maco::SeniorIndoorFloorGrid*>(entry.grid.Get());
    auto* floor =
        grid != nullptr ? dynamic_cast<maco::SeniorIndoorFloorResource*>(grid->GetCurrentResource()) : nullptr;
    if (floor != nullptr && floor->BuildingInfo() != nullptr && floor->BuildingInfo()->current_floor == 2) {
      active = floor->BuildingInfo();
    }
  }
  ASSERT_NE(nullptr, active);

  // Called through the map core's interface, the way the indoor scene sees the binder.
  maco::IndoorObserver* observer = binder_.Get();
  EXPECT_TRUE(observer->onActivityIndoor(active, maco::kIndoorDetailSceneType));
  const std::vector<std::string> calls = orvo_jni::overlay_fixtures::TakeCalls(env_, engine_);
  ASSERT_EQ(1u, calls.size());
  // Only the start of the line is compared; the trailing space keeps an id such as 51 from
  // matching.
  EXPECT_EQ(0u, calls[0].find("OnIndoorBuildingActivity 5 ")) << calls[0];
  jobject record = Record();
  // Has to stop the test here, since the helpers below call GetObjectClass on the record.
  ASSERT_NE(nullptr, record) << "the host could not read the bytes";
  EXPECT_EQ("Fixture Mall", Text(record, "name"));
  EXPECT_EQ(bmd::kFixtureMallId, Text(record, "poiId"));
  EXPECT_EQ("2F", Text(record, "floorName"));
  // This is the floor number, not a position: floor 2 sits at position 3 of the list below, which
  // goes from -1 straight to 1. Names and indexes run in parallel, so -2 pairs with "B2" and 2
  // with "2F".
  EXPECT_EQ(2, Int(record, "floorIndex"));
  EXPECT_EQ(std::vector<int32_t>({-2, -1, 1, 2, 3}), Ints(record, "floorIndexes"));
  EXPECT_EQ(std::vector<std::string>({"B2", "B1", "1F", "2F", "3F"}), Texts(record, "floorNames"));
  EXPECT_TRUE(Ints(record, "parkingFloors").empty());
  env_->DeleteLocalRef(record);

  // Another scene cannot take the activation over: nothing reaches Java.
  EXPECT_FALSE(observer->onActivityIndoor(active, maco::kIndoorParkingSceneType));
  // Empty also because the earlier TakeCalls removed the first call from the host's list.
  EXPECT_TRUE(orvo_jni::overlay_fixtures::TakeCalls(env_, engine_).empty());
  // The scene closes the building: Java hears of no building.
  EXPECT_TRUE(observer->onActivityIndoor(nullptr, maco::kIndoorDetailSceneType));
  // With a null building the value after the engine id is 0, and the host's last record goes back
  // to null.
  EXPECT_EQ(std::vector<std::string>({"OnIndoorBuildingActivity 5 0"}),
            orvo_jni::overlay_fixtures::TakeCalls(env_, engine_));
  EXPECT_EQ(nullptr, Record());
}

}  // namespace
