// The overlay layer peer's services to the property handlers, over a real
// overlay container, Java options objects and a scripted engine: the
// info-window pop-up, the top marker, the tile overlays' state, the view
// bound with the overlays in view, the screen projection through the Java
// layer's engine id, and the layer module's handlers that reach them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/model/obj_model_overlay.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/library_load.h"
#include "jni/engine/tests/scripted_engine.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"

namespace orvo_jni {
namespace {

using namespace orvo_common;

// A scripted engine whose visible world rectangle the test sets.
class BoundEngine : public scripted::ScriptedEngine {
 public:
  explicit BoundEngine(scripted::CallLog* log) : ScriptedEngine(log) {}
  OrvoRect2D getVisibleWorldRect() override { return visible; }
  OrvoRect2D visible;
};

class OverlayLayerServicesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(128));
    fixture_ = env_->FindClass("com/tessarin/base/hostkit/FixtureOptions");
    ASSERT_NE(nullptr, fixture_);
    peer_ = std::make_unique<NativeGlOverlayLayer>(1, &container_, nullptr);
  }
  void TearDown() override {
    peer_.reset();
    if (handle_ != nullptr) DestroyEngineHandle(handle_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  void Create(const std::string& id, const char* type, int32_t z = 0) {
    jstring name = env_->NewStringUTF(type);
    jobject options = env_->NewObject(fixture_, env_->GetMethodID(fixture_, "<init>", "(Ljava/lang/String;)V"), name);
    peer_->CreateOverlay(id, &options);
    if (GLOverlayOptions* o = peer_->FindOptions(id)) o->SetZIndex(z);
  }
  // The peer reaches a scripted engine whose view is `visible`.
  void UseEngine(const OrvoRect2D& visible) {
    auto made = std::make_unique<BoundEngine>(&log_);
    engine_ = made.get();
    engine_->visible = visible;
    handle_ = CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(made), 0));
    OrvoEngineHandle* handle = handle_;
    peer_->SetEngineHandleSource([handle]() { return handle; });
  }
  // A Java layer object with `engineId` for the peer.
  void UseJavaLayer(int32_t engineId) {
    jclass layerClass = env_->FindClass("com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer");
    ASSERT_NE(nullptr, layerClass);
    jobject layer = env_->NewObject(layerClass, env_->GetMethodID(layerClass, "<init>", "()V"));
    env_->CallVoidMethod(layer, env_->GetMethodID(layerClass, "setEngineId", "(I)V"), engineId);
    ASSERT_FALSE(env_->ExceptionCheck());
    peer_->setJavaLayer(std::make_unique<GlobalRefHolder>(layer));
  }
  jobject Property(const char* id, const char* name, jobject parameter) {
    jobject idRef = id != nullptr ? env_->NewStringUTF(id) : nullptr;
    jobject nameRef = env_->NewStringUTF(name);
    return peer_->GetProperty(&idRef, &nameRef, &parameter);
  }
  jobjectArray Array(std::vector<jobject> elements) {
    jobjectArray array =
        env_->NewObjectArray(static_cast<jsize>(elements.size()), env_->FindClass("java/lang/Object"), nullptr);
    for (size_t i = 0; i < elements.size(); ++i) env_->SetObjectArrayElement(array, static_cast<jsize>(i), elements[i]);
    return array;
  }
  jobject Boxed(bool value) { return env_->NewLocalRef(NewJavaBoolean(value).get()); }
  jobject Boxed(double value) { return env_->NewLocalRef(NewJavaDouble(value).get()); }
  GLTileOverlay* Tiles(const std::string& id) { return dynamic_cast<GLTileOverlay*>(peer_->FindOverlay(id)); }
  // Makes the options of `id` cover the one level-20 point (x, y).
  void PlaceAt(const std::string& id, double x, double y) {
    const double xy[] = {x, y};
    peer_->FindOptions(id)->SetPoints(xy, 1, true);
  }

  jclass fixture_ = nullptr;
  GLOverlayContainer container_{nullptr, nullptr};
  std::unique_ptr<NativeGlOverlayLayer> peer_;
  scripted::CallLog log_;
  BoundEngine* engine_ = nullptr;
  OrvoEngineHandle* handle_ = nullptr;
};

TEST_F(OverlayLayerServicesJvmTest, ThePopupBindsMarkersOnlyAndRisesAboveTheTopZIndex) {
  Create("marker", "MarkerOptions", 40);
  Create("line", "PolylineOptions", 70);
  EXPECT_EQ(nullptr, peer_->PopupOverlay());

  // A polyline gets no window, but the first show makes the pop-up.
  peer_->ShowInfoWindow("line");
  GLPopupOverlay* popup = peer_->PopupOverlay();
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(nullptr, popup->BoundOverlay());
  GLOverlayOptions* popupOptions = peer_->FindOptions(kPopupOverlayId);
  ASSERT_NE(nullptr, popupOptions);
  EXPECT_EQ(kTypePopup, popupOptions->TypeCode());
  EXPECT_EQ(kPopupOverlayLevel, popupOptions->GetLevel());
  EXPECT_EQ(popup, container_.Find(popupOptions));
  EXPECT_EQ(peer_->Callbacks(), popup->InfoWindowProvider());

  peer_->ShowInfoWindow("marker");
  EXPECT_EQ(peer_->FindOverlay("marker"), popup->BoundOverlay());
  EXPECT_TRUE(popup->Shown());
  EXPECT_EQ(71, popupOptions->GetZIndex());
  // The host gives no window image in this build.
  EXPECT_FALSE(popup->HasWindowImage());
  peer_->HideInfoWindow();
  EXPECT_FALSE(popup->Shown());

  // The pop-up shares the open top rather than wrapping below everything.
  peer_->FindOptions("line")->SetZIndex(kZOpenTop);
  peer_->ShowInfoWindow("marker");
  EXPECT_EQ(kZOpenTop, popupOptions->GetZIndex());

  // An unknown id still has a pop-up, bound to nothing new.
  peer_->ShowInfoWindow("nope");
  EXPECT_EQ(peer_->FindOverlay("marker"), popup->BoundOverlay());

  // The shown marker going takes the binding with it.
  peer_->RemoveOverlay("marker");
  EXPECT_EQ(nullptr, popup->BoundOverlay());
  EXPECT_FALSE(popup->Shown());
}

TEST_F(OverlayLayerServicesJvmTest, ClearsAndRemovalsForgetThePopupAndAKeptEntryMakesWayForANewOne) {
  Create("marker", "MarkerOptions");
  peer_->ShowInfoWindow("marker");
  GLOverlayOptions* first = peer_->FindOptions(kPopupOverlayId);
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(2u, container_.size());

  // Kept by a clear: still filed, no longer the pop-up.
  peer_->ClearOverlays({kPopupOverlayId, "marker"});
  EXPECT_EQ(nullptr, peer_->PopupOverlay());
  EXPECT_TRUE(peer_->hasOverlay(kPopupOverlayId));
  // The kept one lets go of the marker and of the peer.
  auto* kept = dynamic_cast<GLPopupOverlay*>(peer_->FindOverlay(kPopupOverlayId));
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(nullptr, kept->BoundOverlay());
  EXPECT_EQ(nullptr, kept->InfoWindowProvider());
  peer_->HideInfoWindow();
  EXPECT_FALSE(peer_->OnInfoWindowTap(0, 0));

  // The next show replaces the kept entry: one pop-up in table and
  // container, the new one bound.
  peer_->ShowInfoWindow("marker");
  ASSERT_NE(nullptr, peer_->PopupOverlay());
  EXPECT_EQ(peer_->FindOverlay("marker"), peer_->PopupOverlay()->BoundOverlay());
  EXPECT_EQ(2u, peer_->overlayCount());
  EXPECT_EQ(2u, container_.size());

  // Removing the pop-up's entry by its id leaves no pop-up to reach.
  peer_->RemoveOverlay(kPopupOverlayId);
  EXPECT_EQ(nullptr, peer_->PopupOverlay());
  peer_->RefreshInfoWindow();
  peer_->HideInfoWindow();
  peer_->ShowInfoWindow("marker");
  ASSERT_NE(nullptr, peer_->PopupOverlay());

  // An empty clear removes it with everything else.
  peer_->ClearOverlays({});
  EXPECT_EQ(nullptr, peer_->PopupOverlay());
  EXPECT_EQ(0u, container_.size());
}

TEST_F(OverlayLayerServicesJvmTest, TheTopFlagMovesFromMarkerToMarkerAndSkipsOtherKinds) {
  Create("a", "MarkerOptions");
  Create("b", "MarkerOptions");
  Create("line", "PolylineOptions");
  auto top = [this](const char* id) { return dynamic_cast<GLMarkerOptions*>(peer_->FindOptions(id))->Top(); };
  const int32_t plainLevel = peer_->FindOptions("a")->GetLevel();

  peer_->SetToTop("line");
  peer_->SetToTop("nope");
  EXPECT_FALSE(top("a"));
  EXPECT_FALSE(top("b"));

  peer_->SetToTop("a");
  EXPECT_TRUE(top("a"));
  EXPECT_EQ(kMaxOverlayLevel, peer_->FindOptions("a")->GetLevel());
  peer_->SetToTop("b");
  EXPECT_FALSE(top("a"));
  EXPECT_EQ(plainLevel, peer_->FindOptions("a")->GetLevel());
  EXPECT_TRUE(top("b"));

  // The marker raised last may be gone: the next raise goes on.
  peer_->RemoveOverlay("b");
  peer_->SetToTop("a");
  EXPECT_TRUE(top("a"));

  // Through the layer module's "set2Top".
  Create("c", "MarkerOptions");
  EXPECT_EQ(nullptr, Property("c", "set2Top", nullptr));
  EXPECT_TRUE(top("c"));
  EXPECT_FALSE(top("a"));
}

TEST_F(OverlayLayerServicesJvmTest, TileStateReachesEveryTileOverlayAndClearTileCacheIsTheLayersHandler) {
  Create("t1", "TileOverlayOptions");
  Create("t2", "TileOverlayOptions");
  Create("line", "PolylineOptions");
  ASSERT_NE(nullptr, Tiles("t1"));
  ASSERT_NE(nullptr, Tiles("t2"));
  EXPECT_EQ(std::string("tileOverlayShader"), Tiles("t1")->ShaderName());

  // "clearTileCache" is offered by the layer and the tile request modules;
  // the layer's, registered first, clears every tile overlay whatever id.
  EXPECT_EQ(nullptr, Property("line", "clearTileCache", nullptr));
  EXPECT_EQ(1, Tiles("t1")->CacheClears());
  EXPECT_EQ(1, Tiles("t2")->CacheClears());

  struct Case {
    const char* what;
    std::vector<jobject> elements;
    bool nullArray;
    bool flinging;  // expected afterwards
  };
  const Case cases[] = {
      {"one true", {Boxed(true)}, false, true},
      {"two elements are ignored", {Boxed(false), Boxed(false)}, false, true},
      {"a null array is ignored", {}, true, true},
      {"no elements are ignored", {}, false, true},
      {"one false", {Boxed(false)}, false, false},
  };
  for (const Case& c : cases) {
    jobject parameter = c.nullArray ? nullptr : Array(c.elements);
    EXPECT_EQ(nullptr, Property("", "setFlingState", parameter)) << c.what;
    EXPECT_EQ(c.flinging, Tiles("t1")->FlingState()) << c.what;
    EXPECT_EQ(c.flinging, Tiles("t2")->FlingState()) << c.what;
  }
}

TEST_F(OverlayLayerServicesJvmTest, ViewBoundSelectsTheOverlaysInViewForTheHandlers) {
  // Without an engine the view is empty at the origin.
  Create("far", "MarkerOptions");
  PlaceAt("far", 5000.0, 5000.0);
  GLOverlayOptions::Rect none = peer_->GetViewBound();
  EXPECT_EQ(0.0, none.left);
  EXPECT_EQ(0.0, none.width);

  UseEngine(OrvoRect2D{1000.0, 2000.0, 500.0, 400.0});
  const GLOverlayOptions::Rect view = peer_->GetViewBound();
  EXPECT_EQ(1000.0, view.left);
  EXPECT_EQ(2000.0, view.top);
  EXPECT_EQ(500.0, view.width);
  EXPECT_EQ(400.0, view.height);

  Create("in", "MarkerOptions");
  PlaceAt("in", 1200.0, 2100.0);
  Create("hidden", "MarkerOptions");
  PlaceAt("hidden", 1300.0, 2200.0);
  peer_->FindOverlay("hidden")->SetHidden(true);
  // One world width east of the view still counts.
  Create("wrapped", "PolylineOptions");
  PlaceAt("wrapped", 1100.0 + kWorldWidthLevel20, 2300.0);

  std::vector<std::string> ids;
  peer_->CollectOverlaysInView(&ids);
  EXPECT_EQ((std::vector<std::string>{"hidden", "in", "wrapped"}), ids);

  // "checkInBounds": in view and shown.
  struct Case {
    const char* id;
    int answer;  // -1 null, 0 false, 1 true
  };
  for (const Case& c : {Case{"in", 1}, Case{"hidden", 0}, Case{"far", 0}, Case{"nope", -1}}) {
    jobject answer = Property(c.id, "checkInBounds", nullptr);
    if (c.answer < 0) {
      EXPECT_EQ(nullptr, answer) << c.id;
    } else {
      ASSERT_NE(nullptr, answer) << c.id;
      EXPECT_EQ(c.answer == 1, JavaBooleanValue(answer)) << c.id;
    }
  }

  // "getMapScreenOverlays" fills the caller's list; without a list it does
  // nothing.
  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  EXPECT_EQ(nullptr, Property("", "getMapScreenOverlays", Array({list})));
  ASSERT_EQ(3, JavaListSize(list));
  EXPECT_EQ("hidden", javaStringText(env_, JavaListGet(list, 0).as<jstring>()));
  EXPECT_EQ("wrapped", javaStringText(env_, JavaListGet(list, 2).as<jstring>()));
  EXPECT_EQ(nullptr, Property("", "getMapScreenOverlays", Array({})));
  EXPECT_EQ(nullptr, Property("", "getMapScreenOverlays", nullptr));
  EXPECT_EQ(3, JavaListSize(list));
}

TEST_F(OverlayLayerServicesJvmTest, ScreenProjectionGoesThroughTheJavaLayersEngine) {
  double x = -1.0;
  double y = -1.0;
  // Neither engine nor Java layer yet.
  peer_->P20ToScreen(10.0f, 20.0f, &x, &y);
  EXPECT_EQ(0.0, x);
  EXPECT_EQ(0.0, y);

  UseEngine(OrvoRect2D{});
  engine_->viewState->screen = orvo_app::MapStatePoint{321.5, 654.25};
  x = y = -1.0;
  peer_->P20ToScreen(10.0f, 20.0f, &x, &y);  // no Java layer
  EXPECT_EQ(0.0, x);
  EXPECT_FALSE(log_.has("view p20ToScreenPoint(10,20,0)"));

  UseJavaLayer(0);  // engine id 0 has no map state
  peer_->P20ToScreen(10.0f, 20.0f, &x, &y);
  EXPECT_EQ(0.0, x);
  EXPECT_EQ(0.0, y);

  UseJavaLayer(3);
  peer_->P20ToScreen(10.5f, 20.25f, &x, &y);
  EXPECT_EQ(321.5, x);
  EXPECT_EQ(654.25, y);
  EXPECT_TRUE(log_.has("view p20ToScreenPoint(10.5,20.25,0)"));
  peer_->P20ToScreen3(1.0f, 2.0f, 3.0f, &x, &y);
  EXPECT_TRUE(log_.has("view p20ToScreenPoint(1,2,3)"));
}

TEST_F(OverlayLayerServicesJvmTest, InfoWindowTapsTruncateTheScreenPointAndNeedTwoElements) {
  Create("marker", "MarkerOptions");
  EXPECT_EQ(nullptr, Property("marker", "showInfoWindow", nullptr));
  GLPopupOverlay* popup = peer_->PopupOverlay();
  ASSERT_NE(nullptr, popup);
  popup->SetScreenRect(10, 20, 5, 5);

  struct Case {
    const char* what;
    std::vector<double> point;
    bool nullArray;
    bool hit;
  };
  const Case cases[] = {
      {"inside, truncated to (10, 20)", {10.9, 20.9}, false, true},
      {"right edge is out", {15.0, 22.0}, false, false},
      {"bottom edge is out", {12.0, 25.0}, false, false},
      {"just left of the window", {9.9, 22.0}, false, false},
      {"three elements", {11.0, 21.0, 0.0}, false, false},
      {"one element", {11.0}, false, false},
      {"null array", {}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<jobject> boxed;
    for (double v : c.point) boxed.push_back(Boxed(v));
    jobject answer = Property("", "onInfoWindowTap", c.nullArray ? nullptr : Array(boxed));
    ASSERT_NE(nullptr, answer) << c.what;
    EXPECT_EQ(c.hit, JavaBooleanValue(answer)) << c.what;
  }

  // A hidden window takes no taps.
  EXPECT_EQ(nullptr, Property("", "hideInfoWindow", nullptr));
  jobject answer = Property("", "onInfoWindowTap", Array({Boxed(11.0), Boxed(21.0)}));
  EXPECT_FALSE(JavaBooleanValue(answer));
  EXPECT_EQ(nullptr, Property("", "redrawInfoWindow", nullptr));
}

TEST_F(OverlayLayerServicesJvmTest, InfoWindowSwitchReachesTheMarkerAndForeignElementsReadAsZero) {
  Create("marker", "MarkerOptions");
  Create("line", "PolylineOptions");
  auto* marker = dynamic_cast<GLMarkerOverlay*>(peer_->FindOverlay("marker"));
  ASSERT_NE(nullptr, marker);
  EXPECT_FALSE(marker->IsInfoWindowShown());
  EXPECT_EQ(nullptr, Property("marker", "setInfoWindowShown", Array({Boxed(true)})));
  EXPECT_TRUE(marker->IsInfoWindowShown());
  // An element of another class than Boolean reads false; no method of it
  // is called.
  EXPECT_EQ(nullptr, Property("marker", "setInfoWindowShown", Array({env_->NewStringUTF("true")})));
  EXPECT_FALSE(marker->IsInfoWindowShown());
  EXPECT_EQ(nullptr, Property("line", "setInfoWindowShown", Array({Boxed(true)})));

  // Tap coordinates of another class than Double read as (0, 0).
  EXPECT_EQ(nullptr, Property("marker", "showInfoWindow", nullptr));
  peer_->PopupOverlay()->SetScreenRect(0, 0, 1, 1);
  jobject answer = Property("", "onInfoWindowTap", Array({env_->NewStringUTF("5"), Boxed(true)}));
  EXPECT_TRUE(JavaBooleanValue(answer));
}

TEST_F(OverlayLayerServicesJvmTest, ThePeerRegistersItsModulesAndGivesTheStyleItsResources) {
  EXPECT_EQ(peer_->Callbacks(), container_.GetStyleConfig()->ResourceProvider());
  // Names of every module answer (null for those not in this build), and a
  // name no module offers answers null.
  for (const char* name :
       {"isClickable", "getMultiPointItem", "getHeatMapItem", "finishTileReqTask", "tapClick", "noSuchProperty"}) {
    EXPECT_EQ(nullptr, Property("x", name, nullptr)) << name;
  }
  // A null id answers null, also for a handler that uses none.
  Create("t", "TileOverlayOptions");
  EXPECT_EQ(nullptr, Property(nullptr, "clearTileCache", nullptr));
  EXPECT_EQ(0, Tiles("t")->CacheClears());
  // Without a Java layer the host gives no images or resources.
  EXPECT_EQ(nullptr, peer_->Callbacks()->GetBuiltInImage(3));
  EXPECT_FALSE(peer_->Callbacks()->RequestResource(GLResourceRequest{}, 1));
  peer_.reset();
  EXPECT_EQ(nullptr, container_.GetStyleConfig()->ResourceProvider());
}

// A glTF model is hit at the screen point of its projected box and missed a
// pixel beyond it, through the walk that markers take (the point to the
// screen through the Java layer's engine); models are tested in the walk of
// every kind and of kind 13 only.
TEST_F(OverlayLayerServicesJvmTest, AGltfModelIsHitInsideItsProjectedBoxOnly) {
  // A flat top-down view of 64 pixels about the model's anchor, 12 world
  // units across; the model's box 5 units east and south of the anchor.
  constexpr double kFrame = 64.0;
  constexpr double kUnitsPerPixel = 12.0 / kFrame;
  constexpr double kAnchor[2] = {100000000.0, 80000000.0};
  orvo_owner_test::FlatView view(kAnchor[0], kAnchor[1], kFrame, kUnitsPerPixel);
  view.AllMatrices(orvo_owner_test::kIdentityMatrix);
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.UpdateMapState();
  Create("model", "GLTFOverlayOptions", 5);
  Create("line", "PolylineOptions", 1);
  auto* options = dynamic_cast<GLTFOverlayOptions*>(peer_->FindOptions("model"));
  auto* model = dynamic_cast<GLTFOverlay*>(peer_->FindOverlay("model"));
  ASSERT_NE(nullptr, options);
  ASSERT_NE(nullptr, model);
  options->SetPosition(30.0, 120.0, kAnchor[0], kAnchor[1]);
  const float minimum[3] = {0.0f, 0.0f, 0.0f};
  const float maximum[3] = {5.0f, 5.0f, 1.0f};
  options->GrowBox(minimum, maximum);
  model->SetMapContext(&context);
  UseEngine(OrvoRect2D{});
  UseJavaLayer(3);
  const double reach = 5.0 / kUnitsPerPixel;
  struct Case {
    const char* what;
    double dx, dy;
    int32_t kind;
    const char* id;
  };
  const Case cases[] = {
      {"inside, glTF kind", 1, 1, kTypeGltf, "model"},
      {"inside, every kind", reach - 1, reach - 1, 0, "model"},
      {"a pixel east of the box", reach + 1, 1, kTypeGltf, ""},
      {"a pixel north of the box", 1, -1, kTypeGltf, ""},
      {"inside, marker kind", 1, 1, kTypeMarker, ""},
  };
  for (const Case& c : cases) {
    engine_->viewState->screen = orvo_app::MapStatePoint{kFrame / 2 + c.dx, kFrame / 2 + c.dy};
    EXPECT_EQ(c.id, peer_->FindOverlayAt(LatLngValue{30.0, 120.0}, c.kind)) << c.what;
  }
  model->SetMapContext(nullptr);
}

// The info-window switch reaches markers (5) and 3D models (12); a glTF
// model (13) follows its options' tap state instead, and unknown ids do
// nothing.
TEST_F(OverlayLayerServicesJvmTest, TheInfoWindowSwitchReachesMarkersAndThreeDModelsOnly) {
  Create("house", "GL3DModelOptions");
  Create("model", "GLTFOverlayOptions");
  auto* house = dynamic_cast<GLObjModelOverlay*>(peer_->FindOverlay("house"));
  ASSERT_NE(nullptr, house);
  EXPECT_FALSE(house->IsInfoWindowShown());
  EXPECT_EQ(nullptr, Property("house", "setInfoWindowShown", Array({Boxed(true)})));
  EXPECT_TRUE(house->IsInfoWindowShown());
  peer_->SetInfoWindowShown("house", false);
  EXPECT_FALSE(house->IsInfoWindowShown());
  auto* options = dynamic_cast<GLTFOverlayOptions*>(peer_->FindOptions("model"));
  ASSERT_NE(nullptr, options);
  peer_->SetInfoWindowShown("model", true);
  EXPECT_FALSE(options->TapState());
  peer_->SetInfoWindowShown("nobody", true);
  EXPECT_EQ(nullptr, Property("nobody", "setInfoWindowShown", Array({Boxed(true)})));
}

}  // namespace
}  // namespace orvo_jni
