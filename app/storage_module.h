// The local-storage module of the application context (module 1). It keeps
// the directory of its logs, the context's root path followed by "log/";
// nothing else of it is used by the engine yet.
#pragma once

#include <stdint.h>

#include <string>

#include "app/app_context.h"

namespace orvo_app {

// Placeholder: keeps its log directory, accepts init and start and answers no
// service; no local storage yet.
class StorageModule : public IContextModule {
 public:
  // Takes the root path from the context's application information.
  explicit StorageModule(const AppContext& context);

  bool init(int32_t serviceId) override;
  bool start(int32_t serviceId) override;
  void* queryService(int32_t /*serviceId*/) override { return nullptr; }

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace orvo_app
