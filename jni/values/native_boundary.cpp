// The exception handler and the count check of the natives.
#include "jni/values/native_boundary.h"

#include <exception>
#include <new>

#include "jni/values/jni_runtime.h"
#include "platform/log.h"

namespace orvo_jni {

// Rethrowing the current exception lets the typed handlers below sort it and read its text. With
// no exception being handled, the bare throw would call std::terminate.
void reportNativeException(const char* native) noexcept {
  const char* name = native != nullptr ? native : "?";
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    // Has to stand before the std::exception handler, which would otherwise take it as its base
    // class.
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: %s ran out of memory (%s)", name, e.what());
  } catch (const std::exception& e) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: %s failed: %s", name, e.what());
  } catch (...) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: %s failed with an unknown exception", name);
  }
}

int32_t countWithinArray(const char* native, int32_t count, int32_t length) {
  // A negative length counts as an empty array, so the answer is then 0.
  const int32_t available = length > 0 ? length : 0;
  // For a length of 8, a count of 5 or 0 is returned as it is, while 12 and -1 both give 8 and a
  // log line.
  if (count >= 0 && count <= available) return count;
  platform::LogPrint(platform::kLogWarn, platform::kMapcoreLogTag,
                     "jni: %s was given %d elements of an array of %d; the array's length holds",
                     native != nullptr ? native : "?", count, available);
  return available;
}

bool hostObjectOfClass(JNIEnv* env, jobject object, std::atomic<jclass>* slot, const char* classPath,
                       const char* native) {
  if (object == nullptr) return true;
  const char* name = native != nullptr ? native : "?";
  // A missing environment, slot or path leaves the class null, so the object is refused rather
  // than passed unchecked.
  jclass cls = env != nullptr && slot != nullptr && classPath != nullptr ? findSdkClass(env, slot, classPath) : nullptr;
  if (cls == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "jni: %s refused a host object: its class %s cannot be found", name,
                       classPath != nullptr ? classPath : "?");
    return false;
  }
  // Instances of subclasses pass as well, since the method ids of a class hold for them.
  if (env->IsInstanceOf(object, cls) == JNI_TRUE) return true;
  platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: %s refused a host object that is not a %s",
                     name, classPath);
  return false;
}

}  // namespace orvo_jni
