// The host's cloud-configuration service: remote configuration sections by
// name, and listeners told when a section changes. The host may install its
// own service in the application context; the default one only knows the
// built-in "tts" value and the "engine_pos" subscription.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

namespace orvo_app {

// Receives the new text of a section it subscribed to. The service may call
// it on a thread of its own.
class ICloudConfigListener {
 public:
  virtual ~ICloudConfigListener() {}
  virtual void onCloudConfigChanged(const std::string& text) = 0;
};

class ICloudConfigService {
 public:
  virtual ~ICloudConfigService() {}
  // True and the section's text (JSON) in `text` when the section exists;
  // false leaves `text` unchanged.
  virtual bool getDefaultValue(const char* section, std::string* text) = 0;
  // Registers `listener` (not owned) for changes of `section`; `extra` is
  // the subscriber's tag (the engine passes 296). True when registered.
  virtual bool subscribe(const char* section, ICloudConfigListener* listener, int32_t extra) = 0;
  // Removes every subscription of `listener`; it is not called afterwards.
  virtual bool unsubscribe(ICloudConfigListener* listener) = 0;
};

// The default service of the application context: "tts" has a built-in
// value, only "engine_pos" can be subscribed to (once per listener), any
// other section is refused.
class DefaultCloudConfigService : public ICloudConfigService {
 public:
  static constexpr int32_t kEnginePosGroup = 16;
  static constexpr int32_t kEnginePosPriority = 1;

  bool getDefaultValue(const char* section, std::string* text) override;
  bool subscribe(const char* section, ICloudConfigListener* listener, int32_t extra) override;
  bool unsubscribe(ICloudConfigListener* listener) override;

  // Number of listeners subscribed to "engine_pos".
  size_t subscriberCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ICloudConfigListener*> enginePosListeners_;
};

}  // namespace orvo_app
