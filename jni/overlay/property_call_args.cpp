/*
 * Turns the raw references of a property call into native holders, with an empty value for a null
 * reference, and wraps a handler's yes or no for Java.
 */
#include "jni/overlay/property_call_args.h"

#include "jni/overlay/java_binding.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

std::string PropertyCallId(jobject* id) {
  if (id == nullptr || *id == nullptr) return std::string();
  return JavaStringHolder(static_cast<jstring>(*id)).str();
}

JavaObjectArrayHolder PropertyCallParameters(jobject* parameter) {
  if (parameter == nullptr || *parameter == nullptr) return JavaObjectArrayHolder();
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return JavaObjectArrayHolder();
  jclass arrayClass = env->FindClass("[Ljava/lang/Object;");
  if (arrayClass == nullptr) {
    // A failed FindClass leaves a Java exception pending, and most JNI calls are not allowed until
    // it is cleared.
    checkJavaException(env);
    return JavaObjectArrayHolder();
  }
  const bool isArray = env->IsInstanceOf(*parameter, arrayClass) == JNI_TRUE;
  env->DeleteLocalRef(arrayClass);
  return isArray ? JavaObjectArrayHolder(static_cast<jobjectArray>(*parameter)) : JavaObjectArrayHolder();
}

// The temporary holder ends with this statement, so the caller gets a local reference of its own.
jobject PropertyBooleanResult(bool value) { return NewLocalRefOf(NewJavaBoolean(value).get()); }

}  // namespace orvo_jni
