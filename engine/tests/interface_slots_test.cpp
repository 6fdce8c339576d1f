// The virtual operations of the host-facing interfaces keep their slots: the
// host bridge calls them by vtable slot, so a reordered, added or removed
// declaration breaks it. Slots 0 and 1 are the destructors.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_interfaces.h"

namespace {

// The vtable slot a pointer to a virtual member function names (Itanium C++
// ABI: the pointer word holds the vtable byte offset, plus one on x86; on
// ARM the adjustment word's low bit marks a virtual function instead).
template <class F>
int64_t VirtualSlot(F member) {
  // The copy below fills exactly two words, so a member pointer of another size must stop the
  // build rather than be read short or past its end. With 8-byte pointers the expected size is 16
  // bytes.
  static_assert(sizeof(F) == 2 * sizeof(intptr_t), "two-word member function pointer expected");
  intptr_t words[2];
  // A member pointer cannot be cast to an integer, so its bytes are copied out. words[0] becomes
  // the pointer word and words[1] the adjustment word.
  memcpy(words, &member, sizeof words);
#if defined(__arm__) || defined(__aarch64__)
  // A clear low bit means the member is not virtual. The answer -1 equals no expected slot, since
  // the tables start at 2, so a method that loses its virtual keyword fails its row.
  if ((words[1] & 1) == 0) return -1;
  // The offset is in bytes and a vtable entry is one pointer wide. With 8-byte pointers an offset
  // of 64 gives slot 8, the one expected for render.
  return static_cast<int64_t>(words[0] / static_cast<intptr_t>(sizeof(void*)));
#else
  // Here the mark sits in the pointer word itself: a virtual member holds an odd value, its offset
  // plus one, while an even value is a plain function address.
  if ((words[0] & 1) == 0) return -1;
  // The mark has to come off before the division. With 8-byte pointers a stored 65 becomes 64 and
  // gives slot 8.
  return static_cast<int64_t>((words[0] - 1) / static_cast<intptr_t>(sizeof(void*)));
#endif
}

// One row of a slot table: the slot measured from the compiled interface beside the one the host
// bridge relies on. The macro below fills the fields by position, so their order must match it.
struct SlotCase {
  const char* name;
  int64_t slot;
  int64_t expected;
};

// Measures the slot from the member's address, so no object of the interface is needed. The method
// name also becomes the row's label. A removed or renamed method stops the build, and an
// overloaded one would too, because its address alone does not select a type for F.
#define SLOT(Class, method, expected) \
  SlotCase { #method, VirtualSlot(&Class::method), expected }

// The array decays to a pointer on the way in, so the caller has to pass the row count with it.
void ExpectSlots(const SlotCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // A non-fatal check lets the loop go on, so one run lists every moved slot. The first failing
    // row shows where the order changed: a declaration inserted just before render moves it from 8
    // to 9, and the rows after it by one as well.
    EXPECT_EQ(cases[i].slot, cases[i].expected) << cases[i].name;
  }
}

// The rows cover slots 2 to 50 without a gap. A new operation belongs after the last one, with a
// row of its own, because a place further up would shift what follows.
TEST(InterfaceSlotsTest, Engine) {
  const SlotCase cases[] = {
      SLOT(IOrvoEngine, init, 2),
      SLOT(IOrvoEngine, initContourLineOptions, 3),
      SLOT(IOrvoEngine, setEngineCallback, 4),
      SLOT(IOrvoEngine, getEngineCallback, 5),
      SLOT(IOrvoEngine, createEngineWithFrame, 6),
      SLOT(IOrvoEngine, setRenderFlags, 7),
      SLOT(IOrvoEngine, render, 8),
      SLOT(IOrvoEngine, postRender, 9),
      SLOT(IOrvoEngine, newMapState, 10),
      SLOT(IOrvoEngine, destroyMapState, 11),
      SLOT(IOrvoEngine, getCurrentMapState, 12),
      SLOT(IOrvoEngine, setMapState, 13),
      SLOT(IOrvoEngine, pushRendererState, 14),
      SLOT(IOrvoEngine, popRenderState, 15),
      SLOT(IOrvoEngine, setProjectionCenter, 16),
      SLOT(IOrvoEngine, setServiceViewRect, 17),
      SLOT(IOrvoEngine, getGlOverlayContainer, 18),
      SLOT(IOrvoEngine, isSdkEmbedded, 19),
      SLOT(IOrvoEngine, getCurTileIds, 20),
      SLOT(IOrvoEngine, getViewSize, 21),
      SLOT(IOrvoEngine, getDeviceFloat, 22),
      SLOT(IOrvoEngine, getVisibleWorldRect, 23),
      SLOT(IOrvoEngine, getMapCenter, 24),
      SLOT(IOrvoEngine, getMapZoomer, 25),
      SLOT(IOrvoEngine, getCameraDegree, 26),
      SLOT(IOrvoEngine, getMapAngle, 27),
      SLOT(IOrvoEngine, getViewMatrix, 28),
      SLOT(IOrvoEngine, getProjectionMatrix, 29),
      SLOT(IOrvoEngine, getViewProjectionMatrix, 30),
      SLOT(IOrvoEngine, screenToP20Point, 31),
      SLOT(IOrvoEngine, p20ToScreenPoint, 32),
      SLOT(IOrvoEngine, getGLUnitWithWin, 33),
      SLOT(IOrvoEngine, getTerrainElevation, 34),
      SLOT(IOrvoEngine, setTerrainAuth, 35),
      SLOT(IOrvoEngine, isEngineValid, 36),
      SLOT(IOrvoEngine, getVisibleWorldQuad, 37),
      SLOT(IOrvoEngine, getTileItems, 38),
      SLOT(IOrvoEngine, getCurrentTileItems, 39),
      SLOT(IOrvoEngine, setLabelEnable, 40),
      SLOT(IOrvoEngine, setIndoorEnable, 41),
      SLOT(IOrvoEngine, getNativeMapController, 42),
      SLOT(IOrvoEngine, getMapOperations, 43),
      SLOT(IOrvoEngine, getScreenShotProvider, 44),
      SLOT(IOrvoEngine, getCustomLayerStyleHolder, 45),
      SLOT(IOrvoEngine, getFieldOfView, 46),
      SLOT(IOrvoEngine, getEngineId, 47),
      SLOT(IOrvoEngine, runMainThreadTasks, 48),
      SLOT(IOrvoEngine, setCurrentLocation, 49),
      SLOT(IOrvoEngine, switchLanguage, 50),
  };
  // The count is taken while cases is still an array, so an added row is checked without a number
  // to update.
  ExpectSlots(cases, sizeof cases / sizeof cases[0]);
}

// Slots are counted per interface, from 2 to 51 here. The same method name can therefore have
// different numbers: setServiceViewRect is 11 in this table and 17 in the engine's.
TEST(InterfaceSlotsTest, MapOperations) {
  const SlotCase cases[] = {
      SLOT(IOrvoMapOperations, setMapCallback, 2),
      SLOT(IOrvoMapOperations, getMapModeState, 3),
      SLOT(IOrvoMapOperations, setMapModeAndStyle, 4),
      SLOT(IOrvoMapOperations, setParameter, 5),
      SLOT(IOrvoMapOperations, setMapBackgroundColor, 6),
      SLOT(IOrvoMapOperations, setSrvViewStateBoolValue, 7),
      SLOT(IOrvoMapOperations, setControllerState, 8),
      SLOT(IOrvoMapOperations, getSrvViewStateBoolValue, 9),
      SLOT(IOrvoMapOperations, createTextureFromImage, 10),
      SLOT(IOrvoMapOperations, setServiceViewRect, 11),
      SLOT(IOrvoMapOperations, createOverlay, 12),
      SLOT(IOrvoMapOperations, addNativeOverlay, 13),
      SLOT(IOrvoMapOperations, updateNativeArrowOverlay, 14),
      SLOT(IOrvoMapOperations, removeNativeOverlay, 15),
      SLOT(IOrvoMapOperations, removeNativeAllOverlay, 16),
      SLOT(IOrvoMapOperations, clearNativeOverlays, 17),
      SLOT(IOrvoMapOperations, getGlOverlayMgrPtr, 18),
      SLOT(IOrvoMapOperations, setCustomStyleData, 19),
      SLOT(IOrvoMapOperations, hideBuildings, 20),
      SLOT(IOrvoMapOperations, showHideBuildings, 21),
      SLOT(IOrvoMapOperations, setCustomThirdLayerStyle, 22),
      SLOT(IOrvoMapOperations, isEngineCreated, 23),
      SLOT(IOrvoMapOperations, setIndoorBuildingToBeActive, 24),
      SLOT(IOrvoMapOperations, setRoadArrowEnable, 25),
      SLOT(IOrvoMapOperations, setStyleChangeGradualEnable, 26),
      SLOT(IOrvoMapOperations, setRenderListenerStatus, 27),
      SLOT(IOrvoMapOperations, setSkyTexture, 28),
      SLOT(IOrvoMapOperations, setTrafficTextureAllInOne, 29),
      SLOT(IOrvoMapOperations, setTrafficTexture, 30),
      SLOT(IOrvoMapOperations, setCustomStyleTexture, 31),
      SLOT(IOrvoMapOperations, checkCustomStyleData, 32),
      SLOT(IOrvoMapOperations, setBackgroundTexture, 33),
      SLOT(IOrvoMapOperations, setTrafficEnable, 34),
      SLOT(IOrvoMapOperations, setBuildingEnable, 35),
      SLOT(IOrvoMapOperations, setViewState105, 36),
      SLOT(IOrvoMapOperations, setOfflineDataEnable, 37),
      SLOT(IOrvoMapOperations, getMapView, 38),
      SLOT(IOrvoMapOperations, setHighlightSubwayEnable, 39),
      SLOT(IOrvoMapOperations, setBuildingTextureEnable, 40),
      SLOT(IOrvoMapOperations, setAllContentEnable, 41),
      SLOT(IOrvoMapOperations, getRegisteredEngineId, 42),
      SLOT(IOrvoMapOperations, clearMapCache, 43),
      SLOT(IOrvoMapOperations, initOpenLayer, 44),
      SLOT(IOrvoMapOperations, setOpenLayerEnable, 45),
      SLOT(IOrvoMapOperations, setVectorOverlayPath, 46),
      SLOT(IOrvoMapOperations, setNaviLabelEnable, 47),
      SLOT(IOrvoMapOperations, addPoiFilter, 48),
      SLOT(IOrvoMapOperations, clearPoiFilter, 49),
      SLOT(IOrvoMapOperations, removePoiFilter, 50),
      SLOT(IOrvoMapOperations, addGestureMessage, 51),
  };
  ExpectSlots(cases, sizeof cases / sizeof cases[0]);
}

// The reserved rows matter as much as the named ones, since they hold places in the table. Without
// reserved9, onMapPOIClick would move from 17 to 16. Their names carry their slot number, so a
// reserved entry may be put to use only in its own place.
TEST(InterfaceSlotsTest, EngineCallback) {
  const SlotCase cases[] = {
      SLOT(IOrvoEngineCallback, reserved2, 2),
      SLOT(IOrvoEngineCallback, cancelRequireMapData, 3),
      SLOT(IOrvoEngineCallback, requireCharBitmap, 4),
      SLOT(IOrvoEngineCallback, requireCharsWidths, 5),
      SLOT(IOrvoEngineCallback, requireMapResource, 6),
      SLOT(IOrvoEngineCallback, reserved7, 7),
      SLOT(IOrvoEngineCallback, onMapRender, 8),
      SLOT(IOrvoEngineCallback, reserved9, 9),
      SLOT(IOrvoEngineCallback, reserved10, 10),
      SLOT(IOrvoEngineCallback, reserved11, 11),
      SLOT(IOrvoEngineCallback, reserved12, 12),
      SLOT(IOrvoEngineCallback, reserved13, 13),
      SLOT(IOrvoEngineCallback, OnIndoorBuildingActivity, 14),
      SLOT(IOrvoEngineCallback, reserved15, 15),
      SLOT(IOrvoEngineCallback, reserved16, 16),
      SLOT(IOrvoEngineCallback, onMapPOIClick, 17),
      SLOT(IOrvoEngineCallback, onMapBlandClick, 18),
      SLOT(IOrvoEngineCallback, onOrvoAppResourceRequest, 19),
      SLOT(IOrvoEngineCallback, getTerrainTileProvider, 20),
      SLOT(IOrvoEngineCallback, getStorageInitParam, 21),
      SLOT(IOrvoEngineCallback, getTileProviderList, 22),
      SLOT(IOrvoEngineCallback, getDefaultTerrainImage, 23),
      SLOT(IOrvoEngineCallback, getSkyBoxImages, 24),
  };
  ExpectSlots(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
