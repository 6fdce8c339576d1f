// A Java float array held for one native call: a global reference and its
// length; the elements are fetched on first use and given back (mode 0,
// copied back) when the holder goes, on the thread that made it.
#pragma once

#include <jni.h>
#include <stdint.h>

namespace orvo_jni {

class JavaFloatArrayHolder {
 public:
  // Null gives length 0 and no elements.
  JavaFloatArrayHolder(JNIEnv* env, jfloatArray array);
  ~JavaFloatArrayHolder();
  JavaFloatArrayHolder(const JavaFloatArrayHolder&) = delete;
  JavaFloatArrayHolder& operator=(const JavaFloatArrayHolder&) = delete;

  jfloatArray array() const { return array_; }
  int32_t length() const { return length_; }
  // The elements; null for a null array or when the VM cannot give them.
  jfloat* elements();
  // Writes `count` values from index `start` into the Java array (and into
  // the fetched elements, when there are any); false when the range does
  // not fit the array.
  bool writeRegion(int32_t start, int32_t count, const jfloat* values);

 private:
  JNIEnv* env_;
  jfloatArray array_ = nullptr;
  int32_t length_ = 0;
  jfloat* elements_ = nullptr;
};

}  // namespace orvo_jni
