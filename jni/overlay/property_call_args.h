// The arguments of the layer's named property calls as the kind handlers
// read them: the overlay id as a native string and the parameter as an
// object array.
#pragma once

#include <jni.h>

#include <string>

#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// The id's text; "" for a null id.
std::string PropertyCallId(jobject* id);
// The parameter as an object array; an empty holder (length 0) for null or
// for an object that is not an Object[].
JavaObjectArrayHolder PropertyCallParameters(jobject* parameter);
// A fresh local java/lang/Boolean for a handler's answer (null on failure).
jobject PropertyBooleanResult(bool value);

}  // namespace orvo_jni
