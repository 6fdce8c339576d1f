// The lifecycle natives of GLMapEngine (process set-up, map creation,
// frames, teardown) and the records they build from their Java arguments.
// The natives themselves are the exported Java_..._GLMapEngine_* symbols of
// the generated header; every one that takes a handle takes an id of the
// engine registry (jni/engine/native_engines.h) and answers its neutral result for
// an id that finds no map.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "app/service_ids.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_interfaces.h"
#include "network/orvo_network_service.h"

namespace orvo_jni {

// The ten strings of nativeInitParam, in argument order.
struct InitParamStrings {
  jstring values[10] = {};
};

// The application layer's initialisation record of nativeInitParam: texts
// 1, "", 2, 3, 4, 5, 6, 7; setting = i1, mode 1, language; the location's
// latitude and longitude (0 for a null location). Null strings read as "".
EngineInitParams initParamRecord(JNIEnv* env, const InitParamStrings& strings, jint i1, jint language,
                                 jobject location);
// The network service's hosts: strings 6 to 10.
lbs::network::OrvoServiceInitParams networkInitRecord(JNIEnv* env, const InitParamStrings& strings);
// The engine's creation record of nativeCreateOrvoInstance.
EngineInitRecord engineCreateRecord(jboolean flag, jfloat f1, jfloat f2, jfloat f3);

// How often the process-wide registration of the Java glyph host ran (at
// most once).
int32_t glyphHostRegistrationRuns();

// The texts of nativeGetMapSDKVersion and nativeGetMapSDKDeps.
inline constexpr char kMapSdkVersion[] = "\"orvo_ver_0.0.0.0\"";
inline constexpr char kMapSdkDeps[] = "\"qtk:source;vitrel:source\"";

// The application layer's switch of the operation-record module.
inline constexpr int32_t kOperationRecordSwitch = orvo_app::kSwitchOperationRecord;

}  // namespace orvo_jni
