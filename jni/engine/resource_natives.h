// The natives of ResourceCallback: the application's answer to a resource
// request of the engine. The engine's side of one request is a callback peer
// (the request's receiver and id) kept in the resource callback registry;
// Java holds its id (handed over with the request as the native context) and
// ends it with exactly one of success, failure or cancel. The answer removes
// the peer from the registry, so a second answer, an unknown id or 0 does
// nothing.
//
// Threads: any Java thread; the peer's operation runs on it, synchronously.
#pragma once

#include <stdint.h>

#include "app/resource_request.h"
#include "jni/values/handle_registry.h"

namespace orvo_jni {

// The Java class of the answers and the item it delivers.
inline constexpr char kResourceCallbackClass[] = "com/tessarin/base/qx/tarn/ResourceCallback";
inline constexpr char kAppResourceItemClass[] = "com/tessarin/base/qx/tarn/OrvoAppResourceItem";
// Java resource types with an entry in the type table: 0 to 7.
inline constexpr int32_t kJavaResourceTypeCount = 8;

// The requests waiting for the application's answer, by the id Java holds.
HandleRegistry<orvo_app::ResourceCallbackPeer>& resourceCallbackRegistry();

// The engine's resource type of a Java one: 0-4 stay, 5-7 and every value
// outside the table become 0.
int32_t engineResourceType(int32_t javaType);

}  // namespace orvo_jni
