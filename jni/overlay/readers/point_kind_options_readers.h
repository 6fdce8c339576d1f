// The readers of mass points (type code 6), navigate arrows (19) and 3D
// models (12). The mass-point and model readers write their one-shot flag
// back into the Java object once they took over what it guards.
#pragma once

#include <jni.h>

#include <atomic>

#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/jni_runtime.h"

class GLMultiPointOptions;
class GLMultiPointOverlay;
class GLNavigateArrowOverlay;
class GL3DModelOptions;
class GLObjModelOverlay;

namespace orvo_jni {

struct MultiPointOverlayOptionsBinding;
struct NavigateArrowOptionsBinding;
struct GL3DModelOptionsBinding;

class MultiPointOptionsReader
    : public BoundOptionsReader<MultiPointOverlayOptionsBinding, GLMultiPointOptions, GLMultiPointOverlay> {
 public:
  MultiPointOptionsReader();

 protected:
  void ReadBound(MultiPointOverlayOptionsBinding& java, GLMultiPointOptions* options,
                 GLMultiPointOverlay* overlay) override;
};

class NavigateArrowOptionsReader
    : public BoundOptionsReader<NavigateArrowOptionsBinding, GLOverlayOptions, GLNavigateArrowOverlay> {
 public:
  NavigateArrowOptionsReader();

 protected:
  void ReadBound(NavigateArrowOptionsBinding& java, GLOverlayOptions* options,
                 GLNavigateArrowOverlay* overlay) override;
};

class GL3DModelOptionsReader : public BoundOptionsReader<GL3DModelOptionsBinding, GL3DModelOptions, GLObjModelOverlay> {
 public:
  GL3DModelOptionsReader();

 protected:
  void ReadBound(GL3DModelOptionsBinding& java, GL3DModelOptions* options, GLObjModelOverlay* overlay) override;
};

// Writes the Java boolean field `field` of `object`, an object of the class
// of `Binding` (nothing for a null object, a missing field or an object of
// another class). The class is found through the SDK's class loader.
template <class Binding>
void WriteJavaBooleanField(jobject object, const char* field, bool value) {
  static std::atomic<jclass> slot{nullptr};
  if (object == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  jclass cls = findSdkClass(env, &slot, Binding::kClassPath);
  if (cls == nullptr || env->IsInstanceOf(object, cls) != JNI_TRUE) return;
  jfieldID id = env->GetFieldID(cls, field, "Z");
  if (id == nullptr) {
    checkJavaException(env);
    return;
  }
  env->SetBooleanField(object, id, value ? JNI_TRUE : JNI_FALSE);
}

}  // namespace orvo_jni
