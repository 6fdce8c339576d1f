// The overlay layer's peer over a real overlay container and Java options
// objects: options classes by type name, refused creates, draw levels and
// render groups, the z-index re-sort, hit tests, bounds, clearing and the
// property calls.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/property_handler_registry.h"
#include "jni/overlay/readers/options_reader_registry.h"

namespace orvo_jni {
namespace {

using namespace orvo_common;

// Overlays that log their id when drawn and answer hits when told to.
struct DrawLog {
  std::vector<std::string> drawn;
};

class TestOverlay : public GLOverlay {
 public:
  TestOverlay(DrawLog* log, bool hit) : log_(log), hit_(hit) {}
  // The layer stores an overlay's id as the name of its options, so the log reads as a list of ids
  // in draw order.
  void Draw() override { log_->drawn.push_back(GetOptions()->GetName()); }
  bool HitTest(double, double, double) const override { return hit_; }

 private:
  DrawLog* log_;
  bool hit_;
};

class TestFactory : public OverlayFactory {
 public:
  TestFactory(DrawLog* log, bool hit) : log_(log), hit_(hit) {}
  std::unique_ptr<GLOverlay> CreateOverlay(GLOverlayOptions* options) const override {
    // The base factory decides whether the options' type is supported. Its overlay is dropped at
    // once and a TestOverlay takes its place, so refusals stay the same as with the real factory.
    if (OverlayFactory::CreateOverlay(options) == nullptr) return nullptr;
    auto overlay = std::make_unique<TestOverlay>(log_, hit_);
    overlay->SetOptions(options);
    return overlay;
  }

 private:
  DrawLog* log_;
  bool hit_;
};

// Counts the reads of one type code.
class CountingReader : public OptionsReader {
 public:
  explicit CountingReader(int32_t code) : OptionsReader(code) {}
  void Read(jobject*, GLOverlayOptions*, GLOverlay*) override { ++reads; }
  int reads = 0;
};

class NativeGlOverlayLayerJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // Options objects, strings and flags made by the tests are left to this frame, which TearDown
    // pops.
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    fixture_ = env_->FindClass("com/tessarin/base/hostkit/FixtureOptions");
    ASSERT_NE(nullptr, fixture_);
  }
  void TearDown() override {
    // Ended before the pop, and before the fixture's members go, because the peer was given the
    // address of container_ and its overlays write to log_.
    peer_.reset();
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // Called by each test rather than by SetUp, because the answer to hit tests is fixed when the
  // factory is made and is then shared by all overlays of the peer.
  void MakePeer(bool hit = false) {
    peer_ = std::make_unique<NativeGlOverlayLayer>(1, &container_, nullptr, std::make_shared<TestFactory>(&log_, hit));
  }
  jobject Options(const char* type) {
    jstring name = type != nullptr ? env_->NewStringUTF(type) : nullptr;
    return env_->NewObject(fixture_, env_->GetMethodID(fixture_, "<init>", "(Ljava/lang/String;)V"), name);
  }
  void Create(const std::string& id, const char* type, int32_t z = 0) {
    jobject options = Options(type);
    peer_->CreateOverlay(id, &options);
    // The z-index is set on the native options after the create, so Java reports no z change. A
    // refused create leaves no options under a new id, hence the check.
    if (GLOverlayOptions* o = peer_->FindOptions(id)) o->SetZIndex(z);
  }
  void SetZIndexUpdate(jobject options, bool value) {
    // The flags object belongs to the options, so writing its field changes what the next update
    // sees. The value stays until a test sets it back.
    jobject flags = env_->CallObjectMethod(
        options,
        env_->GetMethodID(fixture_, "getUpdateFlags", "()Lcom/orvo/api/maps/model/BaseOptions$BaseUpdateFlags;"));
    ASSERT_FALSE(env_->ExceptionCheck());
    ASSERT_NE(nullptr, flags);
    env_->SetBooleanField(flags, env_->GetFieldID(env_->GetObjectClass(flags), "zIndexUpdate", "Z"),
                          value ? JNI_TRUE : JNI_FALSE);
  }
  // The id must exist, as the options pointer is used unchecked.
  int32_t LevelOf(const std::string& id) { return peer_->FindOptions(id)->GetLevel(); }

  jclass fixture_ = nullptr;
  DrawLog log_;
  GLOverlayContainer container_{nullptr, nullptr};
  std::unique_ptr<NativeGlOverlayLayer> peer_;
};

TEST_F(NativeGlOverlayLayerJvmTest, TypeNamesChooseTheOptionsClassExactly) {
  MakePeer();
  struct Case {
    const char* type;
    int32_t code;  // 0: nothing created
  };
  // The type string the object reports decides, not its Java class: all cases use the same fixture
  // class. A different first letter or a trailing space is enough to create nothing.
  const Case cases[] = {{"PolylineOptions", kTypePolyline},
                        {"ArcOptions", kTypeArc},
                        {"CircleOptions", kTypeCircle},
                        {"PolygonOptions", kTypePolygon},
                        {"MarkerOptions", kTypeMarker},
                        {"ParticleOptions", kTypeParticle},
                        {"BuildingOptions", kTypeBuilding},
                        {"TerrainTileOverlayOptions", kTypeTerrain},
                        {"HeatMapGridLayerOptions", kTypeHeatMapGrid},
                        {"Orvo3DModelTileOverlayOptions", kTypeModelTile},
                        {"ContourLineOptions", kTypeContourLine},
                        {"arcOptions", 0},
                        {"ArcOptions ", 0},
                        {"ParticleOverlayOptions", 0},
                        {"", 0},
                        {nullptr, 0}};
  for (const Case& c : cases) {
    const std::string id = std::string("id-") + (c.type != nullptr ? c.type : "null");
    Create(id, c.type);
    GLOverlayOptions* options = peer_->FindOptions(id);
    if (c.code == 0) {
      EXPECT_EQ(nullptr, options) << id;
      continue;
    }
    ASSERT_NE(nullptr, options) << id;
    EXPECT_EQ(c.code, options->TypeCode()) << id;
    // The id becomes the options' name, which is what TestOverlay logs when drawn.
    EXPECT_EQ(id, options->GetName());
    EXPECT_NE(nullptr, peer_->FindOverlay(id)) << id;
    EXPECT_EQ(peer_->FindOverlay(id), container_.Find(options)) << id;
  }
  // Of the 16 cases, 5 expect nothing, which leaves 11 overlays.
  EXPECT_EQ(11u, container_.size());
  // A null options reference creates nothing either.
  peer_->CreateOverlay("none", nullptr);
  EXPECT_FALSE(peer_->hasOverlay("none"));
}

TEST_F(NativeGlOverlayLayerJvmTest, ASecondCreateUnderAnIdAndACreateWithoutManagerAreRefused) {
  MakePeer();
  Create("a", "MarkerOptions");
  GLOverlayOptions* first = peer_->FindOptions("a");
  // Refused even though the type differs: the marker's options stay at the same address, so
  // pointers handed out earlier remain good.
  Create("a", "PolylineOptions");
  EXPECT_EQ(first, peer_->FindOptions("a"));
  EXPECT_EQ(kTypeMarker, first->TypeCode());
  EXPECT_EQ(1u, container_.size());  // nothing left behind that no id removes
  peer_->RemoveOverlay("a");
  EXPECT_EQ(0u, container_.size());

  // With no container a create keeps nothing, and the render and hit test calls return their empty
  // answers.
  NativeGlOverlayLayer detached(1, nullptr, nullptr);
  jobject options = Options("MarkerOptions");
  detached.CreateOverlay("a", &options);
  EXPECT_EQ(0u, detached.overlayCount());
  EXPECT_EQ(0, detached.Render(2, 10, 0, false, false));
  EXPECT_EQ("", detached.FindOverlayAt(LatLngValue{}, 0));
}

TEST_F(NativeGlOverlayLayerJvmTest, ReadersRunAtCreateAndUpdateOfKnownIdsOnly) {
  MakePeer();
  auto readers = std::make_shared<OptionsReaderRegistry>();
  auto marker = std::make_shared<CountingReader>(kTypeMarker);
  ASSERT_TRUE(readers->Register(marker));
  // Set before the first create, because a create reads its options at once.
  peer_->SetReaderRegistry(readers);
  jobject options = Options("MarkerOptions");
  peer_->CreateOverlay("m", &options);
  EXPECT_EQ(1, marker->reads);
  EXPECT_TRUE(peer_->UpdateOverlay("m", &options));
  EXPECT_EQ(2, marker->reads);
  // The result is true for an unknown id too, so it does not tell whether an overlay was updated;
  // the unchanged count shows that nothing was read.
  EXPECT_TRUE(peer_->UpdateOverlay("unknown", &options));
  EXPECT_EQ(2, marker->reads);
  peer_->CreateOverlay("m", &options);  // refused: not read again
  EXPECT_EQ(2, marker->reads);
}

TEST_F(NativeGlOverlayLayerJvmTest, DrawLevelsFollowTheZRangeAndTheFlags) {
  MakePeer();
  // The values sit on and around the bounds 0 and 10, so that an off-by-one at either edge changes
  // a level.
  const int32_t zs[] = {-1, 0, 5, 10, 11};
  for (int32_t z : zs) Create("z" + std::to_string(z), "PolylineOptions", z);
  Create("marker", "MarkerOptions", -100);
  Create("points", "MultiPointOverlayOptions", -100);

  struct Case {
    int32_t upperZ, lowerZ;
    bool fold, early;
    int32_t levels[5];  // of z -1, 0, 5, 10, 11
    // The marker and the mass points have z -100, far below every range, so any level above the
    // lowest band comes from their kind or from the flags.
    int32_t marker, points;
  };
  // With bounds 0 and 10, a z up to 0 gets level 5, one above 0 and up to 10 gets level 6, and one
  // above 10 gets level 9. Both bounds thus belong to the band below them. With fold alone the top
  // band joins level 6; with early the two lower bands go to level 2, and z 11 stays at 9.
  const Case cases[] = {
      {10, 0, false, false, {5, 5, 6, 6, 9}, 9, 5},
      {10, 0, true, true, {2, 2, 2, 2, 9}, 9, 9},
      {10, 0, true, false, {5, 5, 6, 6, 6}, 9, 5},
      {10, 0, false, true, {2, 2, 2, 2, 9}, 9, 2},
      // lowerZ 5 over upperZ 3: upperZ becomes 6.
      {3, 5, false, false, {5, 5, 5, 9, 9}, 9, 5},
      // An open lowerZ with upperZ 3: lowerZ becomes 2.
      {3, kZOpenTop, false, false, {5, 5, 9, 9, 9}, 9, 5},
      // Both unset: the whole range is the middle band.
      {kZUnset, kZOpenTop, false, false, {6, 6, 6, 6, 6}, 9, 6},
  };
  for (const Case& c : cases) {
    peer_->Render(7, c.upperZ, c.lowerZ, c.fold, c.early);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(c.levels[i], LevelOf("z" + std::to_string(zs[i]))) << c.upperZ << "/" << c.lowerZ << " z " << zs[i];
    EXPECT_EQ(c.marker, LevelOf("marker")) << c.upperZ << "/" << c.lowerZ;
    EXPECT_EQ(c.points, LevelOf("points")) << c.upperZ << "/" << c.lowerZ;
  }
  EXPECT_TRUE(log_.drawn.empty());  // type 7 draws nothing

  // After the first assignment an overlay made later gets its level at the
  // next pass even with unchanged inputs.
  peer_->Render(7, 10, 0, false, false);
  Create("late", "PolylineOptions", 11);
  // The inputs equal those of the pass before, so the level has to come from the new overlay being
  // noticed and not from a changed range.
  peer_->Render(7, 10, 0, false, false);
  EXPECT_EQ(9, LevelOf("late"));
}

TEST_F(NativeGlOverlayLayerJvmTest, RenderTypesDrawTheirLevelGroups) {
  MakePeer();
  Create("low", "PolylineOptions", -1);  // level 5
  Create("mid", "PolylineOptions", 5);   // level 6
  Create("top", "PolylineOptions", 11);  // level 9
  struct Case {
    int32_t renderType;
    std::vector<std::string> drawn;
  };
  // Type 2 draws level 9, type 3 level 5 and type 4 level 6. Type 0 draws level 2, which holds
  // nothing here because neither flag is set. The other types draw nothing, and each call still
  // returns 0.
  const Case cases[] = {{0, {}}, {1, {}}, {2, {"top"}}, {3, {"low"}}, {4, {"mid"}}, {5, {}}, {-1, {}}, {7, {}}};
  for (const Case& c : cases) {
    log_.drawn.clear();
    EXPECT_EQ(0, peer_->Render(c.renderType, 10, 0, false, false));
    EXPECT_EQ(c.drawn, log_.drawn) << c.renderType;
  }
  // With both flags set everything but the top band is in level 2 (type 0).
  log_.drawn.clear();
  peer_->Render(0, 10, 0, true, true);
  EXPECT_EQ((std::vector<std::string>{"low", "mid"}), log_.drawn);
}

TEST_F(NativeGlOverlayLayerJvmTest, AZIndexUpdateMakesEveryLaterPassReSort) {
  MakePeer();
  // Both z values lie above the upper bound of 10, so both lines are in level 9 and render type 2
  // draws them together, with their order as the only difference.
  Create("a", "PolylineOptions", 11);
  Create("b", "PolylineOptions", 12);
  log_.drawn.clear();
  peer_->Render(2, 10, 0, false, false);
  ASSERT_EQ((std::vector<std::string>{"a", "b"}), log_.drawn);

  // A z change the Java side did not report keeps the old order.
  peer_->FindOptions("a")->SetZIndex(20);
  log_.drawn.clear();
  peer_->Render(2, 10, 0, false, false);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log_.drawn);

  jobject options = Options("PolylineOptions");
  SetZIndexUpdate(options, true);
  // The update names b although it was a whose z changed. The report triggers a sort of all
  // overlays, and a at 20 moves behind b at 12.
  peer_->UpdateOverlay("b", &options);
  log_.drawn.clear();
  peer_->Render(2, 10, 0, false, false);
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), log_.drawn);

  // The top z-index follows the changed z-index at once.
  EXPECT_EQ(20, peer_->TopZIndex());
  NativeGlOverlayLayer detached(1, nullptr, nullptr);
  EXPECT_EQ(kZOpenTop, detached.TopZIndex());

  // From then on every pass re-sorts, also without a new report.
  SetZIndexUpdate(options, false);
  peer_->UpdateOverlay("b", &options);
  // b goes to 30, above a's 20. The order flips back although the flag was cleared before the
  // update.
  peer_->FindOptions("b")->SetZIndex(30);
  log_.drawn.clear();
  peer_->Render(2, 10, 0, false, false);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log_.drawn);
}

TEST_F(NativeGlOverlayLayerJvmTest, HitTestsHonourTheKindAndTheDrawOrder) {
  MakePeer(/*hit=*/true);
  // Every test overlay says it is hit, so the results depend on the requested kind and the draw
  // order alone.
  Create("line-low", "PolylineOptions", 1);
  Create("line-high", "PolylineOptions", 3);
  Create("marker", "MarkerOptions", 9);
  const LatLngValue point{39.9, 116.4};
  struct Case {
    int32_t kind;
    const char* id;
  };
  // Kind 0 finds the upper line and not the marker, although the marker has the highest z; asking
  // for markers by kind gives no id either. Between the two lines the one with z 3 wins over the
  // one with z 1.
  for (const Case& c : {Case{kTypePolyline, "line-high"}, Case{0, "line-high"}, Case{kTypeMarker, ""},
                        Case{kTypeGltf, ""}, Case{kTypeHeatMap, ""}})
    EXPECT_EQ(c.id, peer_->FindOverlayAt(point, c.kind)) << c.kind;
  peer_->RemoveOverlay("line-high");
  EXPECT_EQ("line-low", peer_->FindOverlayAt(point, 0));
  // A point that cannot be placed hits nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ("", peer_->FindOverlayAt(LatLngValue{nan, 0.0}, 0));
  EXPECT_EQ("", peer_->FindOverlayAt(LatLngValue{0.0, std::numeric_limits<double>::infinity()}, 0));

  // Java kind indexes.
  struct Kind {
    int32_t index, code;
  };
  // Indexes outside 1 to 3 map to 0, the same value that the search above takes as no particular
  // kind.
  for (const Kind& k :
       {Kind{1, kTypeMarker}, Kind{2, kTypePolyline}, Kind{3, kTypeGltf}, Kind{0, 0}, Kind{4, 0}, Kind{-1, 0}})
    EXPECT_EQ(k.code, HitKindTypeCode(k.index)) << k.index;
}

TEST_F(NativeGlOverlayLayerJvmTest, LevelTwentyPointsClampLongitudeAndLatitude) {
  struct Case {
    LatLngValue point;
    double x, y;
  };
  // At level 20 the world is 256 * 2^20 = 2^28 units wide, so latitude 0 and longitude 0 fall on
  // half of that.
  const double centre = 134217728.0;  // 2^27
  // Longitude grows to the right: 180 degrees adds one centre, and 400 is cut to 360 and adds two,
  // giving 3 * centre. The y axis points south, so a latitude beyond the northern limit ends at 0
  // and one beyond the southern limit at 2 * centre.
  const Case cases[] = {{{0.0, 0.0}, centre, centre},
                        {{0.0, 180.0}, 2 * centre, centre},
                        {{0.0, 400.0}, 3 * centre, centre},  // clamped to 360
                        {{89.0, 0.0}, centre, 0.0},          // Mercator limit
                        {{-89.0, 0.0}, centre, 2 * centre}};
  for (const Case& c : cases) {
    double x = 0.0;
    double y = 0.0;
    LatLngToP20(c.point, &x, &y);
    EXPECT_NEAR(c.x, x, 10.0) << c.point.latitude << "," << c.point.longitude;
    EXPECT_NEAR(c.y, y, 10.0) << c.point.latitude << "," << c.point.longitude;
  }
}

TEST_F(NativeGlOverlayLayerJvmTest, BoundsClearingParticlesAndTeardown) {
  MakePeer();
  // An unknown id gives -1 for all four values; the negative width and height set it apart from
  // the box of a real overlay.
  const GLOverlayOptions::Rect unknown = peer_->GetOverlayBoundRect("nope");
  EXPECT_EQ(-1.0, unknown.left);
  EXPECT_EQ(-1.0, unknown.top);
  EXPECT_EQ(-1.0, unknown.width);
  EXPECT_EQ(-1.0, unknown.height);

  Create("a", "PolylineOptions");
  Create("b", "ParticleOptions");
  Create("c", "MarkerOptions");
  // Two x, y pairs, (10, 40) and (30, 20). The box takes the smaller value of each axis as left
  // and top, 10 and 20, and the differences as its size, 20 by 20.
  const double xy[] = {10.0, 40.0, 30.0, 20.0};
  peer_->FindOptions("a")->SetPoints(xy, 2, true);
  const GLOverlayOptions::Rect bound = peer_->GetOverlayBoundRect("a");
  EXPECT_EQ(10.0, bound.left);
  EXPECT_EQ(20.0, bound.top);
  EXPECT_EQ(20.0, bound.width);
  EXPECT_EQ(20.0, bound.height);

  EXPECT_FALSE(peer_->HasNoParticleOverlay());
  // The list holds the ids to keep, not those to remove: a and c stay, the particle overlay b
  // goes, and the unknown zz adds nothing. An empty list keeps nothing and so clears everything.
  peer_->ClearOverlays({"a", "c", "zz"});
  EXPECT_TRUE(peer_->HasNoParticleOverlay());
  EXPECT_EQ(2u, peer_->overlayCount());
  EXPECT_EQ(2u, container_.size());
  peer_->ClearOverlays({});
  EXPECT_EQ(0u, peer_->overlayCount());
  EXPECT_EQ(0u, container_.size());

  // The peer's end takes its overlays out and leaves the container without
  // a layer.
  Create("d", "MarkerOptions");
  EXPECT_EQ(1u, container_.size());
  peer_.reset();
  EXPECT_EQ(0u, container_.size());
  EXPECT_EQ(nullptr, container_.GetListener());
  // Without a listener a key stays without an overlay.
  GLOverlayOptions loose(kTypeMarker);
  EXPECT_TRUE(container_.Add(&loose, nullptr));
  EXPECT_EQ(nullptr, container_.Find(&loose));
  EXPECT_TRUE(container_.Remove(&loose));
}

// Supplies one handler that answers whether overlay "a" exists, enough to show that a call by name
// reaches the registered function along with the layer.
class TagModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override {
    InsertAbsent(map, {{"isClickable", [](jobject*, jobject*, NativeGlOverlayLayer* layer) -> jobject {
                          LocalRefHolder answer = NewJavaBoolean(layer->hasOverlay("a"));
                          // The holder releases its reference when the handler returns, so a
                          // separate local reference is handed to the caller.
                          return NewLocalRefOf(answer.get());
                        }}});
  }
};

TEST_F(NativeGlOverlayLayerJvmTest, PropertyCallsNeedAnIdAndANameAndAnswerNullForUnknownNames) {
  MakePeer();
  auto handlers = std::make_shared<PropertyHandlerRegistry>();
  handlers->Register(std::make_shared<TagModule>());
  peer_->SetPropertyHandlers(handlers);
  Create("a", "MarkerOptions");
  jobject id = env_->NewStringUTF("a");
  jobject name = env_->NewStringUTF("isClickable");
  jobject unknown = env_->NewStringUTF("noSuchProperty");
  jobject parameter = nullptr;
  // The answer is true, which needs the handler to be found by name and "a" to exist in this peer.
  jobject answer = peer_->GetProperty(&id, &name, &parameter);
  ASSERT_NE(nullptr, answer);
  EXPECT_TRUE(JavaBooleanValue(answer));
  EXPECT_EQ(nullptr, peer_->GetProperty(&id, &unknown, &parameter));
  EXPECT_EQ(nullptr, peer_->GetProperty(nullptr, &name, &parameter));
  EXPECT_EQ(nullptr, peer_->GetProperty(&id, nullptr, &parameter));
  // A valid pointer to a null reference, as opposed to the null pointer passed just before; both
  // count as having no name.
  jobject nullName = nullptr;
  EXPECT_EQ(nullptr, peer_->GetProperty(&id, &nullName, &parameter));
  // Without a registry even the name that was answered above gives null.
  peer_->SetPropertyHandlers(nullptr);
  EXPECT_EQ(nullptr, peer_->GetProperty(&id, &name, &parameter));
}

}  // namespace
}  // namespace orvo_jni
