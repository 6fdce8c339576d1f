/*
 * Wraps references to Java objects, arrays and strings in shared state, so that copies of a holder
 * share one reference and the last copy to go deletes it. Constructors take the JNI environment
 * themselves and leave the holder empty when the reference or the environment cannot be had;
 * accessors of an empty holder then answer null, zero or an empty value. Array elements and string
 * text are fetched from Java at first use and kept in the shared state, under a mutex or a once
 * flag. Strings cross as UTF-16 through the two converters near the end.
 */
#include "jni/values/java_ref_holders.h"

#include <string.h>

#include <mutex>

#include "jni/values/jni_runtime.h"

namespace orvo_jni {

// Makes a global reference of its own, so the caller still owns `ref` and may delete it. State is
// allocated after the reference exists, so a failure leaves the holder empty.
GlobalRefHolder::GlobalRefHolder(jobject ref) {
  if (ref == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  jobject global = env->NewGlobalRef(ref);
  if (global == nullptr) return;
  state_ = std::make_shared<holder_detail::GlobalRefState>();
  state_->ref = global;
}

// Same steps as the constructor, but the reference does not keep the object alive. The `weak` flag
// must be set with it, since the destructor picks the matching JNI delete call by it.
GlobalRefHolder GlobalRefHolder::Weak(jobject ref) {
  GlobalRefHolder holder;
  if (ref == nullptr) return holder;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return holder;
  jweak weak = env->NewWeakGlobalRef(ref);
  if (weak == nullptr) return holder;
  holder.state_ = std::make_shared<holder_detail::GlobalRefState>();
  holder.state_->ref = weak;
  holder.state_->weak = true;
  return holder;
}

// Asks for the environment again because the last copy may go on another thread than the one that
// made the reference. Without an environment the reference is left undeleted.
holder_detail::GlobalRefState::~GlobalRefState() {
  if (ref == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  if (weak) {
    env->DeleteWeakGlobalRef(ref);
  } else {
    env->DeleteGlobalRef(ref);
  }
}

// Adopts `ref` itself instead of making a new reference, so the caller must not delete it too. JNI
// local references belong to one thread, so the copies must stay on the thread that got it.
LocalRefHolder::LocalRefHolder(jobject ref) {
  if (ref == nullptr) return;
  state_ = std::make_shared<holder_detail::LocalRefState>();
  state_->ref = ref;
}

holder_detail::LocalRefState::~LocalRefState() {
  if (ref == nullptr) return;
  if (JNIEnv* env = getJniEnv()) env->DeleteLocalRef(ref);
}

namespace holder_detail {

// Left undefined, so an element type without a row below fails to compile.
template <class Elem>
struct ArrayTraits;

// The JNI array calls of one element type (Byte, Int, Float, Double).
#define ORVO_JNI_ARRAY_TRAITS(Elem, Kind)                                                              \
  template <>                                                                                          \
  struct ArrayTraits<Elem> {                                                                           \
    using Array = Elem##Array;                                                                         \
    static Array make(JNIEnv* env, jsize n) { return env->New##Kind##Array(n); }                       \
    static void setRegion(JNIEnv* env, Array a, jsize start, jsize n, const Elem* v) {                 \
      env->Set##Kind##ArrayRegion(a, start, n, v);                                                     \
    }                                                                                                  \
    static Elem* get(JNIEnv* env, Array a) { return env->Get##Kind##ArrayElements(a, nullptr); }       \
    static void release(JNIEnv* env, Array a, Elem* e) { env->Release##Kind##ArrayElements(a, e, 0); } \
  };
// For this row `Array` is jbyteArray and `make` calls NewByteArray. `release` passes mode 0, which
// copies the elements back into the Java array and frees the buffer, so edits made through the
// pointer reach Java at release at the latest.
ORVO_JNI_ARRAY_TRAITS(jbyte, Byte)
ORVO_JNI_ARRAY_TRAITS(jint, Int)
ORVO_JNI_ARRAY_TRAITS(jfloat, Float)
ORVO_JNI_ARRAY_TRAITS(jdouble, Double)
#undef ORVO_JNI_ARRAY_TRAITS

template <class Elem>
struct ArrayState {
  using Traits = ArrayTraits<Elem>;
  typename Traits::Array array = nullptr;  // global reference
  int32_t length = 0;
  std::mutex mutex;  // copies on several threads may ask for the elements
  // Set before the attempt, so a failed fetch is not repeated and `elements` stays null.
  bool fetched = false;
  Elem* elements = nullptr;

  ~ArrayState() {
    if (array == nullptr) return;
    JNIEnv* env = getJniEnv();
    if (env == nullptr) return;
    // Must come before the global reference is deleted, because the release call still needs the
    // array.
    if (elements != nullptr) Traits::release(env, array, elements);
    env->DeleteGlobalRef(array);
  }

  // Gets the elements at the first call and the same pointer afterwards. The pointer belongs to
  // this state and is valid until the state is destroyed.
  Elem* fetch() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!fetched && array != nullptr) {
      fetched = true;
      if (JNIEnv* env = getJniEnv()) {
        elements = Traits::get(env, array);
        // A failed fetch can leave an exception pending, and most JNI calls are not allowed until
        // it is cleared.
        if (elements == nullptr) checkJavaException(env);
      }
    }
    return elements;
  }

  // Copies the fetched elements into Java without releasing them, so pointers already handed out
  // stay valid. Does nothing when no elements were fetched.
  void writeBack() {
    std::lock_guard<std::mutex> lock(mutex);
    if (array == nullptr || elements == nullptr) return;
    if (JNIEnv* env = getJniEnv()) Traits::setRegion(env, array, 0, length, elements);
  }

  // Writes `count` values from `start` into the Java array and into the
  // fetched elements, if any; false when the range does not fit.
  bool writeRegion(int32_t start, int32_t count, const Elem* values) {
    // Compares with `length - start` because `start + count` could overflow. With length 10 and
    // start 8, a count of 3 is refused as 3 > 2; start 10 with count 0 passes.
    if (array == nullptr || values == nullptr || start < 0 || count < 0 || start > length || count > length - start) {
      return false;
    }
    JNIEnv* env = getJniEnv();
    if (env == nullptr) return false;
    Traits::setRegion(env, array, start, count, values);
    if (checkJavaException(env)) return false;
    std::lock_guard<std::mutex> lock(mutex);
    // The fetched elements may be a separate copy of the array. Without this update a later
    // write-back or the final release would put the old values over the new ones.
    if (elements != nullptr && count > 0) memcpy(elements + start, values, static_cast<size_t>(count) * sizeof(Elem));
    return true;
  }
};

// Takes a global reference of its own and leaves the caller's alone. The length is read once,
// since a Java array never changes its length.
template <class Elem>
std::shared_ptr<ArrayState<Elem>> AdoptArray(typename ArrayTraits<Elem>::Array array) {
  if (array == nullptr) return nullptr;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return nullptr;
  auto state = std::make_shared<ArrayState<Elem>>();
  state->array = static_cast<typename ArrayTraits<Elem>::Array>(env->NewGlobalRef(array));
  if (state->array == nullptr) return nullptr;
  state->length = env->GetArrayLength(state->array);
  return state;
}

// Makes a new Java array holding `count` values. A negative count gives an empty array, and null
// `values` leaves the zeros Java fills a new array with.
template <class Elem>
std::shared_ptr<ArrayState<Elem>> CopyArray(const Elem* values, int32_t count) {
  using Traits = ArrayTraits<Elem>;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return nullptr;
  if (count < 0) count = 0;
  typename Traits::Array local = Traits::make(env, count);
  if (local == nullptr) {
    checkJavaException(env);
    return nullptr;
  }
  if (values != nullptr && count > 0) Traits::setRegion(env, local, 0, count, values);
  auto state = std::make_shared<ArrayState<Elem>>();
  state->array = static_cast<typename Traits::Array>(env->NewGlobalRef(local));
  // The global reference now holds the array; a local one kept here would last until the native
  // method returns or the thread detaches.
  env->DeleteLocalRef(local);
  if (state->array == nullptr) return nullptr;
  state->length = count;
  return state;
}

}  // namespace holder_detail

template <class Elem>
JavaArrayHolder<Elem>::JavaArrayHolder(Array array) : state_(holder_detail::AdoptArray<Elem>(array)) {}
template <class Elem>
JavaArrayHolder<Elem>::JavaArrayHolder(const Elem* values, int32_t count)
    : state_(holder_detail::CopyArray<Elem>(values, count)) {}
template <class Elem>
typename JavaArrayHolder<Elem>::Array JavaArrayHolder<Elem>::array() const {
  return state_ != nullptr ? state_->array : nullptr;
}
template <class Elem>
int32_t JavaArrayHolder<Elem>::length() const {
  return state_ != nullptr ? state_->length : 0;
}
// The pointer is shared by the copies of the holder and lives as long as the last of them.
template <class Elem>
Elem* JavaArrayHolder<Elem>::elements() const {
  return state_ != nullptr ? state_->fetch() : nullptr;
}
// Tells whether elements are already held, without fetching them as elements() would.
template <class Elem>
bool JavaArrayHolder<Elem>::hasElements() const {
  if (state_ == nullptr) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->elements != nullptr;
}
template <class Elem>
bool JavaArrayHolder<Elem>::writeRegion(int32_t start, int32_t count, const Elem* values) const {
  return state_ != nullptr && state_->writeRegion(start, count, values);
}

template <class Elem>
void JavaArrayHolder<Elem>::writeElementsBack() const {
  if (state_ != nullptr) state_->writeBack();
}

// The template bodies are in this source, so other sources link against these instantiations. A
// further element type needs a row in the traits table and a line here.
template class JavaArrayHolder<jbyte>;
template class JavaArrayHolder<jint>;
template class JavaArrayHolder<jfloat>;
template class JavaArrayHolder<jdouble>;

// Returns a local reference that the caller owns. A count beyond the jsize range, or null `values`
// with a count above 0, answers null; a count of 0 gives an empty array even for null `values`.
template <class Elem>
typename holder_detail::JavaArrayOf<Elem>::Array newJavaArray(JNIEnv* env, const Elem* values, size_t count) {
  using Traits = holder_detail::ArrayTraits<Elem>;
  if (env == nullptr || count > static_cast<size_t>(INT32_MAX) || (count > 0 && values == nullptr)) return nullptr;
  const jsize length = static_cast<jsize>(count);
  typename Traits::Array array = Traits::make(env, length);
  // The exception check comes first so that it also runs, and clears, when the allocation returned
  // null.
  if (checkJavaException(env) || array == nullptr) return nullptr;
  if (length > 0) Traits::setRegion(env, array, 0, length, values);
  if (checkJavaException(env)) {
    env->DeleteLocalRef(array);
    return nullptr;
  }
  return array;
}
template jbyteArray newJavaArray<jbyte>(JNIEnv*, const jbyte*, size_t);
template jintArray newJavaArray<jint>(JNIEnv*, const jint*, size_t);
template jfloatArray newJavaArray<jfloat>(JNIEnv*, const jfloat*, size_t);
template jdoubleArray newJavaArray<jdouble>(JNIEnv*, const jdouble*, size_t);

jbyteArray newJavaByteArray(JNIEnv* env, const void* bytes, size_t count) {
  return newJavaArray(env, static_cast<const jbyte*>(bytes), count);
}

JavaObjectArrayHolder::JavaObjectArrayHolder(jobjectArray array) {
  if (array == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  array_ = GlobalRefHolder(array);
  // The length is kept so that element() can check an index without a JNI call.
  if (!array_.isNull()) length_ = env->GetArrayLength(array_.as<jobjectArray>());
}

// An index out of range answers an empty holder before Java could throw. A null element gives an
// empty holder as well, so the two look alike to the caller.
LocalRefHolder JavaObjectArrayHolder::element(int32_t index) const {
  if (array_.isNull() || index < 0 || index >= length_) return LocalRefHolder();
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return LocalRefHolder();
  LocalRefHolder element(env->GetObjectArrayElement(array_.as<jobjectArray>(), index));
  if (checkJavaException(env)) return LocalRefHolder();
  return element;
}

// Shared by the copies of a string holder; `once` lets several threads ask for the text while one
// of them fills it.
struct JavaStringHolder::State {
  jstring string = nullptr;  // global reference
  std::once_flag once;
  std::string text;
  ~State() {
    if (string == nullptr) return;
    if (JNIEnv* env = getJniEnv()) env->DeleteGlobalRef(string);
  }
};

JavaStringHolder::JavaStringHolder(jstring string) {
  if (string == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  auto state = std::make_shared<State>();
  state->string = static_cast<jstring>(env->NewGlobalRef(string));
  // The state is kept only with a reference in it, so get() and str() need not check `string` when
  // a state exists.
  if (state->string != nullptr) state_ = std::move(state);
}

JavaStringHolder::JavaStringHolder(const char* utf8) : JavaStringHolder(utf8, utf8 != nullptr ? strlen(utf8) : 0) {}

// The length is explicit, so the text may contain zero bytes. str() later answers these exact
// bytes, even where malformed UTF-8 became U+FFFD in the Java string.
JavaStringHolder::JavaStringHolder(const char* utf8, size_t length) {
  if (utf8 == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  jstring local = newJavaString(env, utf8, length);
  if (local == nullptr) return;
  auto state = std::make_shared<State>();
  state->string = static_cast<jstring>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (state->string == nullptr) return;
  // The text is known: no need to ask Java for it.
  std::call_once(state->once, [&] { state->text.assign(utf8, length); });
  state_ = std::move(state);
}

jstring JavaStringHolder::get() const { return state_ != nullptr ? state_->string : nullptr; }

// The reference stays valid while a copy of the holder lives; an empty holder answers a static
// string. The first call settles the text, so if there is no environment at that moment it stays
// empty.
const std::string& JavaStringHolder::str() const {
  static const std::string kEmpty;
  if (state_ == nullptr) return kEmpty;
  std::call_once(state_->once, [this] {
    if (JNIEnv* env = getJniEnv()) state_->text = javaStringText(env, state_->string);
  });
  return state_->text;
}

// Decodes standard UTF-8, putting U+FFFD in place of malformed input instead of failing. For F0 9F
// 98 80 the loop builds cp 0x1F600; less 0x10000 that is 0xF600, which gives the pair D83D DE00.
std::u16string utf8ToUtf16(const char* utf8, size_t length) {
  std::u16string out;
  if (utf8 == nullptr) return out;
  // Enough for the whole result: one to three bytes give one unit, and four bytes give two.
  out.reserve(length);
  const auto* s = reinterpret_cast<const uint8_t*>(utf8);
  size_t i = 0;
  while (i < length) {
    const uint8_t b = s[i];
    uint32_t cp = 0xFFFD;
    size_t need = 0;
    uint32_t min = 0;
    // The lead byte sets how many continuation bytes must follow and the smallest value that
    // length may encode. C0 and C1 could only start overlong forms, and F5 and above would exceed
    // U+10FFFF, so they fall to the last branch and consume one byte.
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b < 0xE0) {
      cp = b & 0x1F, need = 1, min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      cp = b & 0x0F, need = 2, min = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
      cp = b & 0x07, need = 3, min = 0x10000;
    } else {
      cp = 0xFFFD;
    }
    ++i;
    size_t got = 0;
    // Stops at the first byte that is not a continuation and leaves it for the next round. E2 82
    // 41 thus gives U+FFFD and then "A", rather than losing the letter.
    while (got < need && i < length && (s[i] & 0xC0) == 0x80) {
      cp = (cp << 6) | (s[i] & 0x3F);
      ++i;
      ++got;
    }
    // Rejects truncated sequences, overlong forms (E0 80 80 decodes to 0, below 0x800), values
    // past U+10FFFF and encoded surrogates (ED A0 80 decodes to 0xD800).
    if (got < need || (need > 0 && cp < min) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// The reverse of utf8ToUtf16 for well-formed text: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
// 0x1F600, written as F0 9F 98 80. A surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* units, size_t count) {
  std::string out;
  if (units == nullptr) return out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t cp = units[i];
    // The `i + 1 < count` test comes before the reads of the next unit, so a high surrogate at the
    // very end is treated as unpaired.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Goes through UTF-16 because NewStringUTF expects JNI's modified UTF-8, which encodes zero and
// characters above U+FFFF differently. Returns a local reference that the caller owns, or null
// with the exception cleared.
jstring newJavaString(JNIEnv* env, const char* utf8, size_t length) {
  if (env == nullptr || utf8 == nullptr) return nullptr;
  const std::u16string units = utf8ToUtf16(utf8, length);
  jstring s = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
  if (s == nullptr) checkJavaException(env);
  return s;
}

// Copies the units into a buffer of its own, so there are no string characters to release
// afterwards. Answers an empty string on null input or a Java exception.
std::string javaStringText(JNIEnv* env, jstring string) {
  if (env == nullptr || string == nullptr) return std::string();
  const jsize n = env->GetStringLength(string);
  std::u16string units(static_cast<size_t>(n), u'\0');
  if (n > 0) env->GetStringRegion(string, 0, n, reinterpret_cast<jchar*>(&units[0]));
  if (checkJavaException(env)) return std::string();
  return utf16ToUtf8(units.data(), units.size());
}

jsize javaByteArrayLength(JNIEnv* env, jbyteArray array) {
  return env != nullptr && array != nullptr ? env->GetArrayLength(array) : 0;
}

// `env` and `array` must not be null, and `out` must have room for `length` bytes. A length beyond
// the array's makes Java throw, which is cleared and answered with false.
bool copyJavaBytes(JNIEnv* env, jbyteArray array, jsize length, void* out) {
  env->GetByteArrayRegion(array, 0, length, static_cast<jbyte*>(out));
  return !checkJavaException(env);
}

}  // namespace orvo_jni
