// An engine callback for tests that answers resource requests with a
// listener that accepts every request and never answers it.
#pragma once

#include <memory>

#include "app/resource_request.h"
#include "engine/orvo_engine_callback.h"

namespace engine_test {

class SilentResourceListener : public orvo_app::IResourceRequestListener {
 public:
  void requireMapResource(const orvo_app::MapResourceRequestRecord&, const orvo_app::ResourceCallbackPeer&) override {}
};

class ListeningEngineCallback : public IOrvoEngineCallback {
 public:
  std::shared_ptr<orvo_app::IResourceRequestListener> getResourceListener() override { return listener; }
  std::shared_ptr<SilentResourceListener> listener = std::make_shared<SilentResourceListener>();
};

}  // namespace engine_test
