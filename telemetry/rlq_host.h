// The host services the log-collection service is given, under the names
// the service uses: the application layer's thread service (which makes the
// worker thread) and the network service (the host's network proxy, through
// which every upload goes).
#pragma once

#include "app/thread_service.h"
#include "network/network_request.h"

namespace rlq {

using ThreadFactory = orvo_app::ThreadService;
using NetworkService = orvo_app::INetworkService;

}  // namespace rlq
