/*
 * Answers property calls about the layer as a whole: the info window, marker order, tile overlays
 * and what is in view. NativeGlOverlayLayer::GetProperty copies the registry pointer under the
 * peer's lock and invokes it after letting go. The handlers then unpack their Java arguments and
 * call a layer method that does its own locking, except CheckInBounds, which holds the locks
 * across several steps. Commands answer null and tests answer a boxed Boolean.
 */
#include "jni/overlay/layer_property_handlers.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "jni/overlay/java_binding.h"
#include "jni/overlay/marker_property_handlers.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/property_call_args.h"
#include "jni/overlay/readers/gltf_options_reader.h"
#include "jni/overlay/readers/heat_map_options_readers.h"
#include "jni/overlay/tile_request_handlers.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {
namespace {

// The parameter lengths the handlers need.
constexpr int32_t kTapParameterCount = 2;
constexpr int32_t kFlagParameterCount = 1;

// A screen coordinate from Java: truncated toward zero, saturated at the
// int range; NaN counts as 0.
int32_t ScreenCoordinate(float value) {
  // Tested first because comparisons with NaN are false: it would pass both range checks and reach
  // the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // The int maximum 2147483647 has no float of its own and rounds up to 2147483648, so >= also
  // stops the first value the cast cannot hold. Inside the range 12.9 gives 12 and -3.7 gives -3.
  if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

jobject BooleanResult(bool value) { return NewLocalRefOf(NewJavaBoolean(value).get()); }

jobject ShowInfoWindow(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  layer->ShowInfoWindow(PropertyCallId(id));
  return nullptr;
}

jobject HideInfoWindow(jobject*, jobject*, NativeGlOverlayLayer* layer) {
  layer->HideInfoWindow();
  return nullptr;
}

jobject RedrawInfoWindow(jobject*, jobject*, NativeGlOverlayLayer* layer) {
  layer->RefreshInfoWindow();
  return nullptr;
}

// The answer travels in the caller's list, parameter 0, to which the ids are added; the return
// value is null whether or not there were any.
jobject GetMapScreenOverlays(jobject*, jobject* parameter, NativeGlOverlayLayer* layer) {
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() < 1) return nullptr;
  LocalRefHolder list = parameters.element(0);
  if (list.isNull()) return nullptr;
  std::vector<std::string> ids;
  layer->CollectOverlaysInView(&ids);
  // The ids go to Java after the peer's lock is released.
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return nullptr;
  for (const std::string& id : ids) {
    LocalRefHolder text(newJavaString(env, id.data(), id.size()));
    JavaListAdd(list.get(), text.get());
  }
  return nullptr;
}

jobject OnInfoWindowTap(jobject*, jobject* parameter, NativeGlOverlayLayer* layer) {
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  // A Boolean here too, not null, so a call with the wrong number of arguments reads as a tap that
  // missed.
  if (parameters.length() != kTapParameterCount) return BooleanResult(false);
  const int32_t x = ScreenCoordinate(JavaFloatValue(parameters.element(0).get()));
  const int32_t y = ScreenCoordinate(JavaFloatValue(parameters.element(1).get()));
  return BooleanResult(layer->OnInfoWindowTap(x, y));
}

jobject SetInfoWindowShown(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() != kFlagParameterCount) return nullptr;
  layer->SetInfoWindowShown(name, JavaBooleanValue(parameters.element(0).get()));
  return nullptr;
}

jobject SetToTop(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  // Only a marker can be raised, and one at a time: the layer clears the flag on the marker raised
  // before.
  layer->SetToTop(PropertyCallId(id));
  return nullptr;
}

jobject SetFlingState(jobject*, jobject* parameter, NativeGlOverlayLayer* layer) {
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() != kFlagParameterCount) return nullptr;
  layer->SetFlingState(JavaBooleanValue(parameters.element(0).get()));
  return nullptr;
}

jobject ClearTileCache(jobject*, jobject*, NativeGlOverlayLayer* layer) {
  layer->ClearTileCaches();
  return nullptr;
}

// Null means the id has no overlay or no options; false means the overlay is out of view or
// hidden.
jobject CheckInBounds(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  bool inView = false;
  {
    // The overlay is used under the peer's lock: a removal on another
    // thread waits until the test is done.
    auto table = layer->LockTable();
    // The peer's lock comes before the passes', as in the layer's own methods; the other way round
    // could deadlock with them.
    auto passes = layer->LockPasses();
    GLOverlay* overlay = layer->FindOverlay(name);
    GLOverlayOptions* options = overlay != nullptr ? overlay->GetOptions() : nullptr;
    if (options == nullptr) return nullptr;
    // GetViewBound takes the peer's lock again, which its recursive mutex allows. A hidden overlay
    // answers false even when its bounds meet the view.
    inView = options->IntersectsView(layer->GetViewBound()) && !overlay->IsHidden();
  }
  return BooleanResult(inView);
}

}  // namespace

void LayerPropertyModule::RegisterHandlers(PropertyHandlerMap& map) const {
  InsertAbsent(map, {{"showInfoWindow", ShowInfoWindow},
                     {"hideInfoWindow", HideInfoWindow},
                     {"redrawInfoWindow", RedrawInfoWindow},
                     {"getMapScreenOverlays", GetMapScreenOverlays},
                     {"onInfoWindowTap", OnInfoWindowTap},
                     {"setInfoWindowShown", SetInfoWindowShown},
                     {"set2Top", SetToTop},
                     {"setFlingState", SetFlingState},
                     {"clearTileCache", ClearTileCache},
                     {"checkInBounds", CheckInBounds}});
}

void RegisterOverlayLayerPropertyModules(PropertyHandlerRegistry& registry) {
  // A module loses any name that one registered above it has claimed, so moving a line can change
  // which handler answers.
  registry.Register(std::make_shared<MultiPointPropertyModule>());
  registry.Register(std::make_shared<MarkerPropertyModule>());
  registry.Register(std::make_shared<LayerPropertyModule>());
  registry.Register(std::make_shared<HeatMapPropertyModule>());
  registry.Register(std::make_shared<TileRequestPropertyModule>());
  registry.Register(std::make_shared<ModelPropertyModule>());
}

}  // namespace orvo_jni
