// The library's load and unload entries: what the VM calls when it loads
// libmapengine.so (JNI_OnLoad) and when it unloads it (JNI_OnUnload). The
// load fills the caches of the runtime floor (jni/values/jni_runtime.h: the
// SDK's class loader, the String class, the VM) and then those of the glyph
// host (jni/glyph/glyph_bridge.h); the unload releases them again.
//
// No native is registered with RegisterNatives: every native is an exported
// symbol named after its Java class and method, and the VM binds it by name.
#pragma once

#include <jni.h>

#include "jni/values/jni_runtime.h"

namespace orvo_jni {

// What the load entry does, with the class path of the SDK class that gives
// the class loader: every step is checked; on any failure the exception is
// cleared, what was cached is released and -1 is returned. Otherwise it
// returns kJniVersion. A second load replaces the caches of the first.
jint loadRuntime(JavaVM* vm, const char* classToolsPath = kClassToolsPath);
// What the unload entry does: releases the String class and the glyph
// caches. The VM, the class loader and the classes of findSdkClass stay.
void unloadRuntime(JavaVM* vm);

}  // namespace orvo_jni

extern "C" {
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void* reserved);
}
