/*
 * Turns a platform window, or a Java surface whose three int fields describe one, into an id in a
 * registry shared by the whole process. Each entry is a shared hold owning one reference on its
 * window, so a hold already looked up outlives the removal of its id. Both ways of adding end in
 * the same registry, and 0 stands for failure.
 */
#include "jni/map/native_windows.h"

#include <stddef.h>

#include "jni/values/handle_registry.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_fields.h"
#include "platform/native_window.h"

namespace orvo_jni {

namespace {

// The surface's int fields the window is made from, in this order.
SdkFields<3>& SurfaceFields() {
  static SdkFields<3> fields("android/view/Surface", {{"mWidth", "I"}, {"mHeight", "I"}, {"mFormat", "I"}});
  return fields;
}

HandleRegistry<NativeWindowHold>& WindowRegistry() {
  static HandleRegistry<NativeWindowHold> registry;
  return registry;
}

}  // namespace

NativeWindowHold::NativeWindowHold(platform::NativeWindow* window) : window_(window) {
  platform::NativeWindowAcquire(window_);
}

// Runs when the last shared_ptr goes, which may be a caller's from findNativeWindow after the id
// was removed.
NativeWindowHold::~NativeWindowHold() { platform::NativeWindowRelease(window_); }

int64_t addNativeWindow(platform::NativeWindow* window) {
  if (window == nullptr) return 0;
  return WindowRegistry().add(std::make_shared<NativeWindowHold>(window));
}

int64_t addSurfaceWindow(JNIEnv* env, jobject surface) {
  if (env == nullptr || surface == nullptr) return 0;
  const jfieldID* fields = SurfaceFields().ids(env);
  // A field id is valid only on an instance of its class, so the class is checked before the
  // reads.
  if (fields == nullptr || env->IsInstanceOf(surface, SurfaceFields().cls()) != JNI_TRUE) return 0;
  const jint width = env->GetIntField(surface, fields[0]);
  const jint height = env->GetIntField(surface, fields[1]);
  const jint format = env->GetIntField(surface, fields[2]);
  if (checkJavaException(env)) return 0;
  // The window checks the size and the format.
  platform::NativeWindow* window = platform::CreateNativeWindow(width, height, format);
  if (window == nullptr) return 0;
  // Two references exist after this call: the creator's, given up below, and the hold's.
  const int64_t id = addNativeWindow(window);
  // The registry's hold keeps the window.
  platform::NativeWindowRelease(window);
  return id;
}

std::shared_ptr<NativeWindowHold> findNativeWindow(int64_t id) { return WindowRegistry().find(id); }

bool removeNativeWindow(int64_t id) { return WindowRegistry().remove(id) != nullptr; }

}  // namespace orvo_jni
