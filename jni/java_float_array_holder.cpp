#include "jni/java_float_array_holder.h"

#include <string.h>

#include "jni/jni_runtime.h"

namespace orvo_jni {

JavaFloatArrayHolder::JavaFloatArrayHolder(JNIEnv* env, jfloatArray array) : env_(env) {
  if (env_ == nullptr || array == nullptr) return;
  array_ = static_cast<jfloatArray>(env_->NewGlobalRef(array));
  if (array_ != nullptr) length_ = env_->GetArrayLength(array_);
}

JavaFloatArrayHolder::~JavaFloatArrayHolder() {
  if (array_ == nullptr) return;
  if (elements_ != nullptr) env_->ReleaseFloatArrayElements(array_, elements_, 0);
  env_->DeleteGlobalRef(array_);
}

jfloat* JavaFloatArrayHolder::elements() {
  if (elements_ == nullptr && array_ != nullptr) {
    elements_ = env_->GetFloatArrayElements(array_, nullptr);
    if (elements_ == nullptr) checkJavaException(env_);
  }
  return elements_;
}

bool JavaFloatArrayHolder::writeRegion(int32_t start, int32_t count, const jfloat* values) {
  if (array_ == nullptr || values == nullptr || start < 0 || count < 0 || count > length_ - start) return false;
  env_->SetFloatArrayRegion(array_, start, count, values);
  if (checkJavaException(env_)) return false;
  if (elements_ != nullptr) memcpy(elements_ + start, values, static_cast<size_t>(count) * sizeof(jfloat));
  return true;
}

}  // namespace orvo_jni
