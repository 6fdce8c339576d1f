// Reading a route from its Java beans: a GLRouteOverlayData object into a
// GLRouteOverlayDataRecord and a GLRouteProperty object into a
// GLRoutePropertyRecord (engine/gl_route_records.h), through the value
// proxies of jni/values/java_value_proxies.h. Lists are read through their size
// and get methods, int arrays through JavaIntArrayHolder.
//
// A null bean leaves its record as it starts (all zero, lists empty); a null
// list or array reads as an empty one, and a null element of a list is
// skipped. Geographic values become degrees x 3,600,000, truncated toward
// zero, longitude first; flag arrays keep each int's low byte.
//
// Threads: the calling Java thread; the class and field ids are shared.
#pragma once

#include <jni.h>

#include "engine/gl_route_records.h"

namespace orvo_jni {

// The record of `data` (a GLRouteOverlayData, may be null).
orvo_app::GLRouteOverlayDataRecord ReadRouteOverlayData(JNIEnv* env, jobject data);
// The record of `property` (a GLRouteProperty, may be null).
orvo_app::GLRoutePropertyRecord ReadRouteProperty(JNIEnv* env, jobject property);

}  // namespace orvo_jni
