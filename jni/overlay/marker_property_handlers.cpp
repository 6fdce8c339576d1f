/*
 * Serves the property calls for single markers and mass points. Getters find the overlay under the
 * peer's lock, copy out plain values and build the Java result once the lock is gone. Setters read
 * their Java arguments on the calling thread and post a command through PostMarkerChange, which
 * looks the marker up by id when it runs, normally at the start of the next Render. A getter
 * called right after a setter may therefore still give the old value, and a change for a marker
 * that is gone is dropped silently. From a getter, null means that no fitting overlay was found.
 */
#include "jni/overlay/marker_property_handlers.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/obj_model_overlay.h"
#include "jni/overlay/animation_bindings.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_animation_builder.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/property_call_args.h"
#include "jni/overlay/readers/heat_map_options_readers.h"
#include "jni/overlay/readers/level20_world.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

namespace {

// The marker of `id`, or null when the id names no marker; use it under the
// peer's lock. The getters hold the lock only to find the marker (a removal
// cannot free it meanwhile) and read what the marker published.
GLMarkerOverlay* MarkerOf(NativeGlOverlayLayer* layer, const std::string& id) { return layer->FindMarker(id); }

// `read(marker)` on the marker of the id of a property call, under the
// peer's lock; false when the id names no marker.
template <class Read>
bool ReadMarker(NativeGlOverlayLayer* layer, jobject* id, Read read) {
  // The Java string is converted before the lock is taken, to keep that work out of it. The lock
  // ends with this function, so `read` must copy values out and not keep the marker's address.
  const std::string name = PropertyCallId(id);
  auto table = layer->LockTable();
  GLMarkerOverlay* marker = MarkerOf(layer, name);
  if (marker == nullptr) return false;
  read(*marker);
  return true;
}

jobject IsInfoWindowShown(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  bool shown = false;
  if (!ReadMarker(layer, id, [&](GLMarkerOverlay& marker) { shown = marker.HostView().infoWindowShown; })) {
    return nullptr;
  }
  return PropertyBooleanResult(shown);
}

jobject IsClickable(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  bool clickable = false;
  if (!ReadMarker(layer, id, [&](GLMarkerOverlay& marker) { clickable = marker.IsClickable(); })) return nullptr;
  return PropertyBooleanResult(clickable);
}

jobject SetClickable(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() < 1) return nullptr;
  const bool clickable = JavaBooleanValue(parameters.element(0).get());
  // The command captures the plain bool, not the Java array, whose local references end with this
  // native call. It is handed to the layer even for an unknown id; the lookup happens when it
  // runs.
  layer->PostMarkerChange(name, [clickable](GLMarkerOverlay* marker) { marker->SetClickable(clickable); });
  return nullptr;
}

jobject GetMarkerInfoWindowOffset(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  int32_t x = 0, y = 0;
  {
    auto table = layer->LockTable();
    GLOverlay* overlay = layer->FindOverlay(name);
    GLOverlayOptions* options = layer->FindOptions(name);
    if (overlay == nullptr || options == nullptr) return nullptr;
    // The type code is checked before the cast, so an overlay of another kind that happens to
    // derive from the class is not taken for a marker. Kinds other than marker and model answer
    // null.
    if (auto* marker =
            options->TypeCode() == orvo_common::kTypeMarker ? dynamic_cast<GLMarkerOverlay*>(overlay) : nullptr) {
      // One HostView copy supplies both numbers; two calls could mix the x of one published state
      // with the y of the next.
      const GLMarkerHostView view = marker->HostView();
      x = view.infoWindowOffsetX;
      y = view.infoWindowOffsetY;
    } else if (auto* model = options->TypeCode() == orvo_common::kTypeModel ? dynamic_cast<GLObjModelOverlay*>(overlay)
                                                                            : nullptr) {
      x = model->InfoWindowOffsetX();
      y = model->InfoWindowOffsetY();
    } else {
      return nullptr;
    }
  }
  return NewLocalRefOf(NewJavaPoint(x, y).get());
}

jobject GetMarkerScreenPos(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  int32_t x = 0, y = 0;
  {
    auto table = layer->LockTable();
    GLOverlayOptions* options = layer->FindOptions(name);
    if (options == nullptr) return nullptr;
    double sx = 0.0, sy = 0.0;
    if (options->TypeCode() == orvo_common::kTypeMarker) {
      GLMarkerOverlay* overlay = layer->FindMarker(name);
      if (overlay == nullptr) return nullptr;
      const GLMarkerHostView view = overlay->HostView();
      // In view mode the marker already has a screen position, which is answered as it stands;
      // otherwise its world position and height are projected through the camera.
      if (view.viewMode) {
        x = view.screenX;
        y = view.screenY;
      } else {
        // P20ToScreen3 sets both outputs to 0 before it looks for the engine id, the handle and
        // the map state. When one of them is missing the answer is therefore the point (0, 0), not
        // null.
        layer->P20ToScreen3(static_cast<float>(view.x), static_cast<float>(view.y), view.height, &sx, &sy);
        x = TruncToInt32(sx);
        y = TruncToInt32(sy);
      }
    } else if (auto* model = options->TypeCode() == orvo_common::kTypeModel ? dynamic_cast<GL3DModelOptions*>(options)
                                                                            : nullptr) {
      // P20ToScreen projects at height 0, so a model's answer is the screen position of its world
      // point on the ground plane.
      layer->P20ToScreen(static_cast<float>(model->WorldX()), static_cast<float>(model->WorldY()), &sx, &sy);
      x = TruncToInt32(sx);
      y = TruncToInt32(sy);
    } else {
      return nullptr;
    }
  }
  return NewLocalRefOf(NewJavaPoint(x, y).get());
}

jobject SetAnimation(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() < 1) return nullptr;
  // Built on the caller's thread: reading the Java object calls Java.
  std::shared_ptr<GLOverlayAnimation> animation = BuildAnimation(parameters.element(0).get());
  // Nothing is posted when no animation could be built, so the marker keeps the one it has.
  if (animation == nullptr) return nullptr;
  // The captured shared pointer keeps the animation alive until the command has run, after this
  // function has returned.
  layer->PostMarkerChange(name, [animation](GLMarkerOverlay* marker) { marker->SetAnimation(animation); });
  return nullptr;
}

jobject StartAnimation(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  // The start never reports a start (the animation runs from the next
  // draw): the answer is null for an id of no marker, else false.
  if (MarkerOf(layer, name) == nullptr) return nullptr;
  // The command finds the marker again by id, so one removed after the check above is left alone.
  layer->PostMarkerChange(name, [](GLMarkerOverlay* marker) { marker->StartAnimation(); });
  return PropertyBooleanResult(false);
}

jobject GetPosition(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  double x = 0.0, y = 0.0;
  if (!ReadMarker(layer, id, [&](GLMarkerOverlay& marker) {
        // Taken once so that x and y belong to the same position; the conversion to latitude and
        // longitude waits until the lock is released.
        const GLMarkerHostView view = marker.HostView();
        x = view.x;
        y = view.y;
      })) {
    return nullptr;
  }
  const LatLngValue point = WorldToLatLng(x, y);
  return NewLocalRefOf(NewJavaLatLng(point.latitude, point.longitude).get());
}

jobject GetAlpha(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  float alpha = 0.0f;
  if (!ReadMarker(layer, id, [&](GLMarkerOverlay& marker) { alpha = marker.HostView().alpha; })) return nullptr;
  // The float is widened to a double, so a value without an exact binary form shows its rounding:
  // 0.1f arrives as 0.10000000149011612.
  return NewLocalRefOf(NewJavaDouble(alpha).get());
}

jobject GetRotateAngle(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  float angle = 0.0f;
  if (!ReadMarker(layer, id, [&](GLMarkerOverlay& marker) { angle = marker.HostView().rotateAngle; })) return nullptr;
  return NewLocalRefOf(NewJavaDouble(angle).get());
}

jobject SetAnimationListener(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() < 1) return nullptr;
  // The marker's animations call AnimationListener's methods on it.
  LocalRefHolder object = parameters.element(0);
  // Static, so the class is looked up once and shared by later calls, and atomic because those
  // calls may come from different threads.
  static std::atomic<jclass> listenerClass{nullptr};
  // A null or an object of another class leaves the present listener in place; this call cannot
  // clear it.
  if (object.isNull() ||
      !hostObjectOfClass(getJniEnv(), object.get(), &listenerClass, kAnimationListenerClass, "setAnimationListener")) {
    return nullptr;
  }
  // A JNI local reference is valid only on this thread and during this call, while the listener is
  // called later from the drawing thread, so the Java object is held by a global reference.
  std::shared_ptr<GLAnimationListener> listener =
      std::make_shared<JavaAnimationListener>(GlobalRefHolder(object.get()));
  layer->PostMarkerChange(name, [listener](GLMarkerOverlay* marker) { marker->SetAnimationListener(listener); });
  return nullptr;
}

jobject GetMultiPointItem(jobject*, jobject* parameter, NativeGlOverlayLayer* layer) {
  if (parameter == nullptr || *parameter == nullptr) return nullptr;
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() < 1) return nullptr;
  const LatLngValue point = LatLngElementOf(parameters, 0);
  // This search gives only the id of the topmost multi-point overlay hit, and it lets go of its
  // locks on return. The overlay is therefore looked up again below, its kind checked again, and
  // the hit test repeated to learn which item was hit.
  const std::string id = layer->FindOverlayAt(point, orvo_common::kTypeMultiPoint);
  double x = 0.0, y = 0.0;
  if (!WorldPointOf(point, &x, &y)) return nullptr;
  GLMultiPointHit hit;
  bool found = false;
  {
    auto table = layer->LockTable();
    auto passes = layer->LockPasses();
    auto* points = dynamic_cast<GLMultiPointOverlay*>(layer->FindOverlay(id));
    if (points == nullptr || points->GetOptions() == nullptr ||
        points->GetOptions()->TypeCode() != orvo_common::kTypeMultiPoint)
      return nullptr;
    found = points->HitTest(x, y, 0.0, &hit);
  }
  MultiPointItemHitTestBinding java;
  if (!java.create()) return nullptr;
  // The points may have changed between the two tests, so the second can miss: Java then gets an
  // object with index -1 and no overlay name, not null.
  java.index = found ? hit.index : -1;
  java.overlayName = found ? JavaStringHolder(id.c_str(), id.size()) : JavaStringHolder();
  java.writeAll();
  return NewLocalRefOf(java.object.get());
}

// The handlers need the layer's peer; without one they answer null.
PropertyHandler MarkerHandlerWithLayer(jobject (*handler)(jobject*, jobject*, NativeGlOverlayLayer*)) {
  // The lambda captures just the function pointer, so it stays valid for as long as the registry
  // keeps it, and the handlers themselves need no null check on the layer.
  return [handler](jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) -> jobject {
    return layer != nullptr ? handler(id, parameter, layer) : nullptr;
  };
}

}  // namespace

void MarkerPropertyModule::RegisterHandlers(PropertyHandlerMap& map) const {
  InsertAbsent(map, {{"isInfoWindowShown", MarkerHandlerWithLayer(IsInfoWindowShown)},
                     {"isClickable", MarkerHandlerWithLayer(IsClickable)},
                     {"setClickable", MarkerHandlerWithLayer(SetClickable)},
                     {"getMarkerInfoWindowOffset", MarkerHandlerWithLayer(GetMarkerInfoWindowOffset)},
                     {"getMarkerScreenPos", MarkerHandlerWithLayer(GetMarkerScreenPos)},
                     {"setAnimation", MarkerHandlerWithLayer(SetAnimation)},
                     {"startAnimation", MarkerHandlerWithLayer(StartAnimation)},
                     {"getPosition", MarkerHandlerWithLayer(GetPosition)},
                     {"getAlpha", MarkerHandlerWithLayer(GetAlpha)},
                     {"getRotateAngle", MarkerHandlerWithLayer(GetRotateAngle)},
                     {"setAnimationListener", MarkerHandlerWithLayer(SetAnimationListener)}});
}

void MultiPointPropertyModule::RegisterHandlers(PropertyHandlerMap& map) const {
  InsertAbsent(map, {{"getMultiPointItem", MarkerHandlerWithLayer(GetMultiPointItem)}});
}

}  // namespace orvo_jni
