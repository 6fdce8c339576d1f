// What the wrapper map's JVM tests share: handing an app's downloaded tiles
// back to the engine as the app does.
#pragma once

#include <jni.h>

#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"

namespace orvo_jni {

// Each answer of `provider.takeAnswers()` goes back through the overlay
// layer's "finishTileReqTask" call on the overlay `overlayId`. False when
// takeAnswers threw (the exception is left pending for the caller).
inline bool AnswerDownloadedTiles(JNIEnv* env, jobject layer, jobject provider, const char* overlayId) {
  jclass cls = env->GetObjectClass(provider);
  auto answers = static_cast<jobjectArray>(env->CallObjectMethod(
      provider, env->GetMethodID(cls, "takeAnswers", "()[Lcom/tessarin/base/qx/tarn/bean/TileReqTaskHandle;")));
  env->DeleteLocalRef(cls);
  if (env->ExceptionCheck()) return false;
  jclass objectClass = env->FindClass("java/lang/Object");
  jstring id = env->NewStringUTF(overlayId);
  jstring call = env->NewStringUTF("finishTileReqTask");
  for (jsize i = 0; answers != nullptr && i < env->GetArrayLength(answers); ++i) {
    jobject handle = env->GetObjectArrayElement(answers, i);
    jobjectArray parameter = env->NewObjectArray(1, objectClass, handle);
    jobject result = Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeGetNativeOverlayProperties(
        env, layer, id, call, parameter);
    if (result != nullptr) env->DeleteLocalRef(result);
    env->DeleteLocalRef(parameter);
    env->DeleteLocalRef(handle);
  }
  if (answers != nullptr) env->DeleteLocalRef(answers);
  env->DeleteLocalRef(call);
  env->DeleteLocalRef(id);
  env->DeleteLocalRef(objectClass);
  return true;
}

}  // namespace orvo_jni
