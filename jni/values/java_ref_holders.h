// Holders that keep Java objects alive across native code. Each is a value
// with shared ownership: copies share one counted state, and the Java-side
// release runs once, when the last copy goes, with the environment of the
// thread that drops it (getJniEnv). Local references belong to the thread
// that made them: a LocalRefHolder never leaves that thread.
//
// Texts cross the bridge as standard UTF-8 on the native side and UTF-16 on
// the Java side (converted here; a malformed sequence becomes U+FFFD), so
// that characters beyond the Basic Multilingual Plane survive both ways.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

namespace orvo_jni {

namespace holder_detail {

// The counted state of a reference holder: the reference, released when
// the last copy goes.
struct GlobalRefState {
  jobject ref = nullptr;
  bool weak = false;
  ~GlobalRefState();
};
struct LocalRefState {
  jobject ref = nullptr;
  ~LocalRefState();
};

// What the global and the local holder share: the reference and its
// counted state.
template <class State>
class RefHolder {
 public:
  jobject get() const { return state_ != nullptr ? state_->ref : nullptr; }
  template <class T>
  T as() const {
    return static_cast<T>(get());
  }
  bool isNull() const { return get() == nullptr; }
  // Drops this copy's share.
  void reset() { state_.reset(); }

 protected:
  std::shared_ptr<State> state_;
};

}  // namespace holder_detail

// One global reference (may be null).
class GlobalRefHolder : public holder_detail::RefHolder<holder_detail::GlobalRefState> {
 public:
  GlobalRefHolder() = default;
  // NewGlobalRef of `ref`; null stays null.
  explicit GlobalRefHolder(jobject ref);
  // A weak global reference to `ref` (NewWeakGlobalRef): it does not keep
  // the object from being collected. Its users take a local reference of
  // it for each use (NewLocalRef, null once the object is gone).
  static GlobalRefHolder Weak(jobject ref);
  // How many copies share the reference (0 when empty).
  long useCount() const { return state_.use_count(); }
  bool isWeak() const { return state_ != nullptr && state_->weak; }
};

// One local reference, taken as the JNI call returned it (may be null).
class LocalRefHolder : public holder_detail::RefHolder<holder_detail::LocalRefState> {
 public:
  LocalRefHolder() = default;
  explicit LocalRefHolder(jobject ref);
};

namespace holder_detail {
template <class Elem>
struct ArrayState;

// The Java array type of each element type, and whether a field read takes
// the elements at once (float and double arrays are read whole).
template <class Elem>
struct JavaArrayOf;
#define ORVO_JNI_ARRAY_OF(Elem, fetchOnRead)          \
  template <>                                         \
  struct JavaArrayOf<Elem> {                          \
    using Array = Elem##Array;                        \
    static constexpr bool kFetchOnRead = fetchOnRead; \
  };
ORVO_JNI_ARRAY_OF(jbyte, false)
ORVO_JNI_ARRAY_OF(jint, false)
ORVO_JNI_ARRAY_OF(jfloat, true)
ORVO_JNI_ARRAY_OF(jdouble, true)
#undef ORVO_JNI_ARRAY_OF
}  // namespace holder_detail

// A Java primitive array: a global reference, its length and, once asked
// for, its elements (kept until the release, which copies them back).
template <class Elem>
class JavaArrayHolder {
 public:
  using Array = typename holder_detail::JavaArrayOf<Elem>::Array;

  JavaArrayHolder() = default;
  // The Java array itself (null gives length 0 and no elements).
  explicit JavaArrayHolder(Array array);
  // A new Java array with a copy of `count` values (a negative count counts
  // as 0; null values give a zeroed array).
  JavaArrayHolder(const Elem* values, int32_t count);

  Array array() const;
  int32_t length() const;
  // The elements, fetched on first use; null for a null array or when the VM
  // cannot give them (its exception is cleared).
  Elem* elements() const;
  bool hasElements() const;
  // Writes `count` values from index `start` into the Java array (and into
  // the fetched elements, when there are any); false when the range does
  // not fit.
  bool writeRegion(int32_t start, int32_t count, const Elem* values) const;
  // Copies the fetched elements over the Java array (nothing when none were
  // fetched).
  void writeElementsBack() const;
  void reset() { state_.reset(); }

 private:
  std::shared_ptr<holder_detail::ArrayState<Elem>> state_;
};

extern template class JavaArrayHolder<jbyte>;
extern template class JavaArrayHolder<jint>;
extern template class JavaArrayHolder<jfloat>;
extern template class JavaArrayHolder<jdouble>;

// A Java byte array, also made from and read as raw bytes.
class JavaByteArrayHolder : public JavaArrayHolder<jbyte> {
 public:
  using JavaArrayHolder<jbyte>::JavaArrayHolder;
  JavaByteArrayHolder() = default;
  JavaByteArrayHolder(const void* bytes, int32_t length)
      : JavaArrayHolder<jbyte>(static_cast<const jbyte*>(bytes), length) {}
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(elements()); }
};

using JavaIntArrayHolder = JavaArrayHolder<jint>;
using JavaFloatArrayHolder = JavaArrayHolder<jfloat>;
using JavaDoubleArrayHolder = JavaArrayHolder<jdouble>;

// A Java object array: a global reference and its length (taken once).
// Elements are fetched one at a time as local references of the calling
// thread.
class JavaObjectArrayHolder {
 public:
  JavaObjectArrayHolder() = default;
  // Null gives length 0.
  explicit JavaObjectArrayHolder(jobjectArray array);

  jobjectArray array() const { return array_.as<jobjectArray>(); }
  int32_t length() const { return length_; }
  // Element `index`; null out of range, for a null element or when the VM
  // raised an exception (cleared).
  LocalRefHolder element(int32_t index) const;
  void reset() {
    array_.reset();
    length_ = 0;
  }

 private:
  GlobalRefHolder array_;
  int32_t length_ = 0;
};

// A Java string with its UTF-8 text (fetched on first use; empty, never
// null, for a null string).
class JavaStringHolder {
 public:
  JavaStringHolder() = default;
  // The Java string itself (NewGlobalRef).
  explicit JavaStringHolder(jstring string);
  // A new Java string of a NUL-terminated UTF-8 text; null gives a null
  // string.
  explicit JavaStringHolder(const char* utf8);
  JavaStringHolder(const char* utf8, size_t length);

  jstring get() const;
  bool isNull() const { return get() == nullptr; }
  const char* text() const { return str().c_str(); }
  size_t length() const { return str().size(); }
  const std::string& str() const;
  void reset() { state_.reset(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The length of a Java byte array (0 for null or without an environment).
jsize javaByteArrayLength(JNIEnv* env, jbyteArray array);
// The first `length` bytes of `array` copied to `out`; false when the VM
// refuses them (its exception cleared).
bool copyJavaBytes(JNIEnv* env, jbyteArray array, jsize length, void* out);
// The bytes of a Java byte array appended to `out` (a vector or string of
// bytes); false, with `out` as it was, for null, an empty array or bytes
// the VM refuses.
template <class Bytes>
bool appendJavaBytes(JNIEnv* env, jbyteArray array, Bytes* out) {
  const jsize length = javaByteArrayLength(env, array);
  if (length <= 0) return false;
  const size_t start = out->size();
  out->resize(start + static_cast<size_t>(length));
  if (copyJavaBytes(env, array, length, &(*out)[start])) return true;
  out->resize(start);
  return false;
}

// A new Java array of the `count` elements at `values` (byte, int, float
// or double), a local reference its caller owns; null, its exception
// cleared, when the count does not fit a Java array or the VM cannot make
// or fill it.
template <class Elem>
typename holder_detail::JavaArrayOf<Elem>::Array newJavaArray(JNIEnv* env, const Elem* values, size_t count);
// The same of `count` bytes.
jbyteArray newJavaByteArray(JNIEnv* env, const void* bytes, size_t count);

// A new local Java string of `length` bytes of UTF-8 (null for null text).
jstring newJavaString(JNIEnv* env, const char* utf8, size_t length);
// The UTF-8 text of a Java string (empty for null).
std::string javaStringText(JNIEnv* env, jstring string);
// Standard UTF-8 of UTF-16 units and back; malformed input becomes U+FFFD.
std::u16string utf8ToUtf16(const char* utf8, size_t length);
std::string utf16ToUtf8(const char16_t* units, size_t count);

}  // namespace orvo_jni
