// The host's cloud-configuration service: remote configuration sections by
// name, and listeners told when a section changes. The host may install its
// own service in the application context; the default one only knows the
// built-in "tts" value and the "engine_pos" subscription.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_context.h"

namespace lbs {
namespace adapter {

// The message posted when the engine's cloud configuration changes. Its key
// is its own qualified class name.
class LBSEngineCloudConfigChangedMsg {
 public:
  LBSEngineCloudConfigChangedMsg();
  const std::string& key() const { return key_; }
  // The key of every message of this kind.
  static const std::string& Key();

 private:
  std::string key_;
};

}  // namespace adapter
}  // namespace lbs

namespace orvo_app {

// The qualified class name inside a constructor's signature text: everything
// before the last "::<className>". Empty when the text has no such part.
std::string MessageKeyFromSignature(const char* signature, const char* className);

// Process-wide subscriptions to messages by key. A subscription is matched
// by group, priority and observer; the observer is not owned.
class MessageRegistry {
 public:
  struct Subscription {
    uint32_t group = 0;
    int32_t priority = 0;
    void* observer = nullptr;
    const void* messageWord = nullptr;
  };

  // The process's registry, made on first use.
  static MessageRegistry& instance();

  // Adds a subscription unless one with the same group, priority and
  // observer exists for the key.
  void subscribe(const std::string& key, uint32_t group, int32_t priority, void* observer, const void* messageWord);
  // Removes the first matching subscription; nothing when there is none.
  void unsubscribe(const std::string& key, uint32_t group, int32_t priority, void* observer);
  // The key's subscriptions in order (a copy).
  std::vector<Subscription> subscriptions(const std::string& key) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<Subscription>>> lists_;
};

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
// value, only "engine_pos" can be subscribed to (once per listener, as a
// subscription to LBSEngineCloudConfigChangedMsg with group 16 and priority
// 1), any other section is refused.
class DefaultCloudConfigService : public ICloudConfigService {
 public:
  static constexpr int32_t kEnginePosGroup = 16;
  static constexpr int32_t kEnginePosPriority = 1;

  bool getDefaultValue(const char* section, std::string* text) override;
  bool subscribe(const char* section, ICloudConfigListener* listener, int32_t extra) override;
  bool unsubscribe(ICloudConfigListener* listener) override;

  // Number of subscriptions to LBSEngineCloudConfigChangedMsg with group
  // 16 and priority 1 (process-wide).
  size_t subscriberCount() const;
};

// Default of the eighth host service slot.
class DefaultEighthService : public IHostService {
 public:
  virtual int32_t firstValue() { return 0; }
  virtual int32_t secondValue() { return 10; }
  virtual void notify() {}
};

// Default of the eleventh host service slot.
class DefaultEleventhService : public IHostService {
 public:
  virtual std::string firstText() { return std::string(); }
  virtual void firstNotify() {}
  virtual std::string secondText() { return std::string(); }
  virtual std::string thirdText() { return std::string(); }
  virtual void secondNotify() {}
};

}  // namespace orvo_app
