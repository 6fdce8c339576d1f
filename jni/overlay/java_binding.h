// The conversions that the overlay options readers and the property
// handlers share, on top of the Java bindings (java_value_proxies.h): lists
// walked one element at a time, geographic points, the options' type name,
// boxed booleans and fresh local references for results handed to Java.
//
// A list or boxed value of another class than the one expected reads as
// null (or 0, false); no method is called on it.
//
// Every call into Java here (list size and element, constructors) is
// followed by the exception check: a pending exception is described to the
// log and cleared, and the call counts as having given null (or 0).
// Method ids are looked up once per process, on the first use that finds
// them; a class that cannot be found is looked up again at the next use.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

// A geographic point in degrees (the native form of LatLng).
struct LatLngValue {
  double latitude = 0.0;
  double longitude = 0.0;
  bool operator==(const LatLngValue& o) const { return latitude == o.latitude && longitude == o.longitude; }
};

// The size of a java/util/List; 0 for null, a negative size or an exception.
int32_t JavaListSize(jobject list);
// Element `index` of a java/util/List as a local reference of this thread
// (null for a null list, a null element or an exception).
LocalRefHolder JavaListGet(jobject list, int32_t index);

// Appends the points of a List of LatLng to `out`, one element reference at
// a time (each released before the next is fetched); a null element gives
// (0, 0). False, `out` untouched, for a null list.
bool ReadLatLngList(jobject list, std::vector<LatLngValue>* out);

// The point of a bound LatLng binding, read again from its object; the
// members as they are (zero when fresh) when nothing is bound.
LatLngValue LatLngValueOf(LatLngBinding& binding);
// Element `index` of an object array as a point; (0, 0) for a null element,
// one of another class or an index out of range.
LatLngValue LatLngElementOf(const JavaObjectArrayHolder& array, int32_t index);

// Binds the Java options object `javaOptions` points at; false, with
// nothing to hand over, for a null pointer, a null object or an object of
// another class.
template <class Binding>
bool BindJavaOptions(jobject* javaOptions, Binding* java) {
  return javaOptions != nullptr && *javaOptions != nullptr && java->bind(*javaOptions);
}

// A global reference to the object of a local one (empty for null).
GlobalRefHolder GlobalRefFromLocal(const LocalRefHolder& local);

// The `type` of a Java options object (BaseOptions) into `out` ("" for a
// null type). False, `out` untouched, for a null reference.
bool ReadOptionsTypeName(jobject options, std::string* out);

// A new java/lang/Boolean (empty on failure).
LocalRefHolder NewJavaBoolean(bool value);

// The value of a java/lang/Boolean (false for null or an exception).
bool JavaBooleanValue(jobject boxed);
// A new java/lang/Double (empty on failure).
LocalRefHolder NewJavaDouble(double value);
// floatValue() of a java/lang/Double (0 for null or an exception).
float JavaFloatValue(jobject boxed);
// A new android/graphics/Point (empty on failure).
LocalRefHolder NewJavaPoint(int32_t x, int32_t y);
// A new LatLng (empty on failure).
LocalRefHolder NewJavaLatLng(double latitude, double longitude);
// Adds `element` to a java/util/List (its answer is not used); nothing for
// a null list.
void JavaListAdd(jobject list, jobject element);

// A fresh local reference to `ref` for a result handed back to Java (null
// stays null).
jobject NewLocalRefOf(jobject ref);

// The Java overlay layer's `mNative`: the id of its native peer in the
// layer registry (0: none, also for a null layer or a missing field).
int64_t GetLayerPeer(jobject layer);
// Writes `mNative`; nothing for a null layer.
void SetLayerPeer(jobject layer, int64_t peerId);

}  // namespace orvo_jni
