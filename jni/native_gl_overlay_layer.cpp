/*
 * Keeps a table of overlays by id, each with a holder for its Java options, a type and a bound,
 * next to one holder for the Java layer itself. A single mutex guards both, and it is taken anew
 * in each method that touches them, so two calls in a row are not one atomic step. Entries come in
 * only through createOverlay; later changes to an unknown id are dropped. sdkOverlayTypeOf stands
 * apart from the table and derives from a Java options object the type value that
 * hasNoParticleOverlay looks for.
 */
#include "jni/native_gl_overlay_layer.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "jni/jni_runtime.h"

namespace orvo_jni {

NativeGlOverlayLayer::NativeGlOverlayLayer(int64_t engine) : engine_(engine) {}

NativeGlOverlayLayer::~NativeGlOverlayLayer() = default;

void NativeGlOverlayLayer::setJavaLayer(std::unique_ptr<GlobalRefHolder> cell) {
  std::lock_guard<std::mutex> lock(mutex_);
  javaLayer_ = std::move(cell);
}

// The lock covers only the read of the pointer. The layer keeps ownership, so the result is valid
// until the next setJavaLayer or the end of this object.
GlobalRefHolder* NativeGlOverlayLayer::javaLayer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return javaLayer_.get();
}

// An id already in the table has its whole entry replaced, so a bound set earlier falls back to
// the default.
void NativeGlOverlayLayer::createOverlay(const std::string& id, jobject options, int32_t type) {
  Overlay overlay;
  overlay.options = GlobalRefHolder(options);
  overlay.type = type;
  std::lock_guard<std::mutex> lock(mutex_);
  overlays_[id] = std::move(overlay);
}

// Swaps only the options; type and bound stay as they were.
void NativeGlOverlayLayer::updateOptions(const std::string& id, jobject options) {
  GlobalRefHolder holder(options);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = overlays_.find(id);
  if (it != overlays_.end()) it->second.options = std::move(holder);
}

void NativeGlOverlayLayer::removeOverlay(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  overlays_.erase(id);
}

void NativeGlOverlayLayer::clearExcept(const std::vector<std::string>& keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  // erase returns the next iterator, so only the keeping branch advances. With a, b and c in the
  // table and b in keep, b alone remains; an empty keep clears the table.
  for (auto it = overlays_.begin(); it != overlays_.end();) {
    if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) {
      it = overlays_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string NativeGlOverlayLayer::findContaining(double, double, int32_t) const { return std::string(); }

bool NativeGlOverlayLayer::hasNoParticleOverlay() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : overlays_) {
    if (entry.second.type == kSdkOverlayTypeParticle) return false;
  }
  return true;
}

void NativeGlOverlayLayer::render(int32_t, int32_t, int32_t, bool, bool) {
  // The overlays are not drawn yet; the pass still takes the table's lock
  // as a drawing pass would.
  std::lock_guard<std::mutex> lock(mutex_);
}

int64_t NativeGlOverlayLayer::getNativeOverlayProperties(const std::string&, int32_t, int32_t) const { return 0; }

// Returns a copy, usable after the lock is gone. An unknown id and an overlay whose bound was
// never set look the same; hasOverlay tells them apart.
OverlayBound NativeGlOverlayLayer::getOverlayBound(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = overlays_.find(id);
  return it != overlays_.end() ? it->second.bound : OverlayBound();
}

void NativeGlOverlayLayer::setOverlayBound(const std::string& id, const OverlayBound& bound) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = overlays_.find(id);
  if (it != overlays_.end()) it->second.bound = bound;
}

size_t NativeGlOverlayLayer::overlayCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overlays_.size();
}

bool NativeGlOverlayLayer::hasOverlay(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overlays_.count(id) != 0;
}

// Returns 0 for null arguments, a failed JNI step and every other class alike.
int32_t sdkOverlayTypeOf(JNIEnv* env, jobject options) {
  if (env == nullptr || options == nullptr) return 0;
  jclass cls = env->GetObjectClass(options);
  jclass classClass = env->FindClass("java/lang/Class");
  if (checkJavaException(env) || cls == nullptr || classClass == nullptr) return 0;
  jmethodID getSimpleName = env->GetMethodID(classClass, "getSimpleName", "()Ljava/lang/String;");
  if (checkJavaException(env) || getSimpleName == nullptr) return 0;
  // A jclass is itself a java.lang.Class object, so it can be the receiver of the call.
  jstring name = static_cast<jstring>(env->CallObjectMethod(cls, getSimpleName));
  if (checkJavaException(env)) return 0;
  const std::string text = javaStringText(env, name);
  env->DeleteLocalRef(name);
  env->DeleteLocalRef(classClass);
  env->DeleteLocalRef(cls);
  // The simple name has no package and must match exactly, so a subclass with another name gives
  // 0.
  return text == "ParticleOverlayOptions" ? kSdkOverlayTypeParticle : 0;
}

}  // namespace orvo_jni
