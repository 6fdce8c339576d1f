// The natives of GLOverlay and GLOverlayBundle over overlays and managers
// registered as Java would get them, in a real VM: registry ids (0 or
// unknown ids answer the neutral values), the boolean and float
// conversions, the priority presets, and the bundle's add, remove, clear
// and sort reaching the view's overlays.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlay.h"
#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/jni_runtime.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace orvo_jni {
namespace {

// Each test gets its own view operator, facade and manager id, but the registries behind
// nativeOverlays() and nativeOverlayManagers() are the ones the natives look in, and they are not
// part of the fixture. An id made here therefore has to be taken out again by TearDown, or it
// would outlive the test that made it.
class OverlayNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // A failed ASSERT in SetUp makes gtest skip the test body, so no native is called on a runtime
    // that did not load. The base SetUp has to come first because vm_ is handed on here.
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    facet_ = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
    facade_ = std::make_shared<orvo_app::OverlayFacade>(facet_.Get());
    manager_ = nativeOverlayManagers().add(facade_);
    ASSERT_NE(manager_, 0);
  }
  void TearDown() override {
    // A test may have removed one of these ids itself, as the neutral values test does, so remove
    // also runs for ids that are already gone. Overlays go before their manager, and both go
    // before the base class takes its part down.
    for (int64_t id : overlays_) nativeOverlays().remove(id);
    nativeOverlayManagers().remove(manager_);
    JvmTest::TearDown();
  }

  // An overlay of `kind` made as the engine makes it; its id.
  jlong NewOverlay(int32_t kind) {
    // release() gives up the factory result's ownership and the shared_ptr takes it over, so the
    // wrapper has one owning group. The local pointer ends with this function; from then on the
    // registry entry is what Engine and InView reach the overlay through.
    std::shared_ptr<orvo_app::OverlayWrapper> wrapper(facade_->createOverlay(kind, 0).release());
    const jlong id = nativeOverlays().add(wrapper);
    overlays_.push_back(id);
    return id;
  }
  // The id must be live: the result of find is dereferenced unchecked. The raw pointer is meant
  // for use within one statement, while the registry still holds the wrapper.
  veld::MapBaseOverlay* Engine(jlong id) { return nativeOverlays().find(id)->handle()->overlay(); }
  // Returns (layer, sub-priority) in the order the engine fills them in, so preset 3 reads as
  // {120, -1}.
  std::pair<int32_t, int32_t> Priority(jlong id) {
    std::pair<int32_t, int32_t> p{0, 0};
    Engine(id)->Attributes().getOverlayPriority(p.first, p.second);
    return p;
  }
  // Compares by identity with a copy of the view's list, so two overlays of the same kind are not
  // mixed up.
  bool InView(jlong id) {
    for (const auto& overlay : facet_->copyOverlays())
      if (overlay == nativeOverlays().find(id)->handle()->wrap()) return true;
    return false;
  }

  // Declared before facade_, which was given its raw pointer: members are destroyed in reverse
  // order, so the facade goes first.
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet_;
  std::shared_ptr<orvo_app::OverlayFacade> facade_;
  jlong manager_ = 0;
  std::vector<int64_t> overlays_;
};

TEST_F(OverlayNativesJvmTest, IdsThatFindNothingAnswerTheNeutralValues) {
  const jlong live = NewOverlay(orvo_app::kOverlayKindRoute);
  const jlong removed = NewOverlay(orvo_app::kOverlayKindPolyline);
  nativeOverlays().remove(removed);
  // Four ways to miss: zero, an id that was valid until just now, one well past the ids given out,
  // and a negative one.
  for (jlong handle : {jlong{0}, removed, live + 1000, jlong{-5}}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetType(env_, nullptr, handle), -1);
    EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetSubType(env_, nullptr, handle), -1);
    EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(env_, nullptr, handle), 0);
    EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetOverlayPriority(env_, nullptr, handle), 0);
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsVisible(env_, nullptr, handle));
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsClickable(env_, nullptr, handle));
    // These calls return nothing, so here it only counts that they come back. Their effect is
    // judged after the loop, through the view's overlay count and the live overlay's untouched
    // secondary value.
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetVisible(env_, nullptr, handle, JNI_TRUE);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayOnTop(env_, nullptr, handle, JNI_TRUE);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveAll(env_, nullptr, handle);
    // A bundle call with the unknown id on either side changes nothing.
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(env_, nullptr, manager_, handle, 7);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(env_, nullptr, handle, live, 7);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeClearAllGLOverlay(env_, nullptr, handle, JNI_TRUE);
  }
  EXPECT_EQ(facet_->getOverlayCount(), 0);
  EXPECT_EQ(Engine(live)->Attributes().getSecondaryValue(), 0u);  // no code without a manager
  // The live id still answers its real type, which shows that the -1 answers above come from the
  // lookup and not from the native as such.
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetType(env_, nullptr, live), 16);
}

// jboolean is an unsigned byte, so a caller can hand over values other than 0 and 1. The 0 stands
// between 2 and 255 so that 255 has to switch the overlay back on and cannot pass on a state left
// from before.
TEST_F(OverlayNativesJvmTest, BooleansAreTrueForEveryNonZeroByte) {
  const jlong id = NewOverlay(orvo_app::kOverlayKindPolyline);
  struct Case {
    jboolean byte;
    bool expected;
  };
  for (const Case& c : {Case{2, true}, Case{0, false}, Case{255, true}, Case{1, true}}) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetVisible(env_, nullptr, id, c.byte);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetClickable(env_, nullptr, id, c.byte);
    EXPECT_EQ(Engine(id)->isVisible(), c.expected);
    // The getters must answer exactly JNI_TRUE, not the byte that was set: after 255 goes in, 1
    // has to come out.
    EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsVisible(env_, nullptr, id) == JNI_TRUE,
              c.expected);
    EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsClickable(env_, nullptr, id) == JNI_TRUE,
              c.expected);
  }
}

TEST_F(OverlayNativesJvmTest, DisplayLevelsKeepTheirFractionAndTheOtherBound) {
  const jlong id = NewOverlay(orvo_app::kOverlayKindRoute);
  // Both ends get known values first, so a setter that overwrote the other end would show. 4.5 and
  // 17.25 are exact in float and double, so widening adds no error, while a detour through an
  // integer would give 4 and 17.
  Engine(id)->Attributes().setDisplayLevels(3.0, 20.0);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMinDisplayLevel(env_, nullptr, id, 4.5f);
  double lo = 0, hi = 0;
  Engine(id)->getDisplayLevel(lo, hi);
  EXPECT_DOUBLE_EQ(lo, 4.5);
  EXPECT_DOUBLE_EQ(hi, 20.0);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMaxDisplayLevel(env_, nullptr, id, 17.25f);
  Engine(id)->getDisplayLevel(lo, hi);
  EXPECT_DOUBLE_EQ(lo, 4.5);
  EXPECT_DOUBLE_EQ(hi, 17.25);
}

// Index 21 is still a preset and 22 is the first that is not. The refused indexes run while the
// pair is (120, -1), and that pair has to survive each of them.
TEST_F(OverlayNativesJvmTest, PriorityPresetsOutsideTheTableChangeNothing) {
  const jlong id = NewOverlay(orvo_app::kOverlayKindRoute);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(env_, nullptr, id, 3);
  EXPECT_EQ(Priority(id), std::make_pair(120, -1));
  for (jint index : {22, -1, 1000}) {
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(env_, nullptr, id, index);
    EXPECT_EQ(Priority(id), std::make_pair(120, -1)) << index;
  }
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(env_, nullptr, id, 21);
  EXPECT_EQ(Priority(id), std::make_pair(1000, 60));
  // The layer stays, the sub-priority is the value.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriority(env_, nullptr, id, 7);
  EXPECT_EQ(Priority(id), std::make_pair(1000, 7));
  // On top: preset 17; false leaves the pair.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayOnTop(env_, nullptr, id, JNI_FALSE);
  EXPECT_EQ(Priority(id), std::make_pair(1000, 7));
  // Comes after the JNI_FALSE call so that the untouched pair (1000, 7) is seen first. The preset
  // then replaces the sub-priority 7 with 21.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayOnTop(env_, nullptr, id, JNI_TRUE);
  EXPECT_EQ(Priority(id), std::make_pair(1000, 21));
}

TEST_F(OverlayNativesJvmTest, TheBundleAddsRemovesClearsAndSortsTheViewsOverlays) {
  const jlong route = NewOverlay(orvo_app::kOverlayKindRoute);
  const jlong line = NewOverlay(orvo_app::kOverlayKindPolyline);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(env_, nullptr, manager_, 0, 99);
  EXPECT_EQ(facet_->getOverlayCount(), 0);

  // The code needs 33 bits: cut to 32 it would come back as 0x23456789. The -2 for the polyline
  // checks that the sign extends over the full 64 bits when it is read as unsigned.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(env_, nullptr, manager_, route,
                                                                              0x123456789LL);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(env_, nullptr, manager_, line, -2);
  EXPECT_TRUE(InView(route));
  EXPECT_TRUE(InView(line));
  EXPECT_EQ(Engine(route)->Attributes().getSecondaryValue(), 0x123456789ull);
  EXPECT_EQ(Engine(line)->Attributes().getSecondaryValue(), static_cast<uint64_t>(int64_t{-2}));

  // The Ex forms do nothing.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlayEx(env_, nullptr, manager_, route);
  EXPECT_TRUE(InView(route));

  // Re-prioritised, then sorted: the polyline (layer 80) goes before the
  // route once the route's layer is 1000 and the polyline's is lower.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(env_, nullptr, line, 5);
  // The route was added first, so without a sort it would stand at index 0. Only the polyline's
  // priority is set in this test; the route keeps the one it was created with.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeSortAllGLOverlay(env_, nullptr, manager_);
  auto order = facet_->copyOverlays();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], nativeOverlays().find(line)->handle()->wrap());

  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlay(env_, nullptr, manager_, route);
  EXPECT_FALSE(InView(route));
  EXPECT_TRUE(InView(line));

  // The polyline has to own items at this point, or the count of 0 at the end would prove nothing
  // about clearing.
  const int32_t items = Engine(line)->getItemCount();
  ASSERT_GT(items, 0);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeClearAllGLOverlay(env_, nullptr, manager_, JNI_FALSE);
  EXPECT_FALSE(InView(line));
  EXPECT_EQ(Engine(line)->getItemCount(), items);
  // The clear before this emptied the view, and a clear reaches overlays through the view, so the
  // polyline must be added again before the second clear can empty its items.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(env_, nullptr, manager_, line, 1);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeClearAllGLOverlay(env_, nullptr, manager_, 2);
  EXPECT_FALSE(InView(line));
  EXPECT_EQ(Engine(line)->getItemCount(), 0);  // a byte of 2 is true: items go too

  // Taps are always taken, whatever the ids.
  EXPECT_TRUE(
      Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeOnSingleTapPointOverlay(env_, nullptr, 0, 1, 2));
  EXPECT_TRUE(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeOnSingleTapLineOverlay(env_, nullptr,
                                                                                                    manager_, 1, 2));
}

// A new turn arrow starts with one item, so index 0 is its only valid one. Removing index 5 must
// leave the count at 1 and not fall back to some other item.
TEST_F(OverlayNativesJvmTest, ItemsAreCountedAndRemovedThroughTheOverlay) {
  const jlong id = NewOverlay(orvo_app::kOverlayKindTurnArrow);
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetType(env_, nullptr, id), 4);
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(env_, nullptr, id), 1);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveItem(env_, nullptr, id, 5);  // none there
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(env_, nullptr, id), 1);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveItem(env_, nullptr, id, 0);
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(env_, nullptr, id), 0);
}

}  // namespace
}  // namespace orvo_jni
