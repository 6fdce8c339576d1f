/*
 * Answers configuration queries from built-in text and records listeners for configuration changes
 * in a process-wide registry. The registry files subscriptions under a message key, here the
 * qualified class name that the message constructor cuts out of its own signature. The default
 * service uses the same key, group and priority for adding, removing and counting, so those calls
 * find each other's entries.
 */
#include "app/cloud_config_service.h"

#include <string.h>

namespace lbs {
namespace adapter {

LBSEngineCloudConfigChangedMsg::LBSEngineCloudConfigChangedMsg()
    : key_(orvo_app::MessageKeyFromSignature(__PRETTY_FUNCTION__, "LBSEngineCloudConfigChangedMsg")) {}

// The message is never deleted, so the returned reference, whose address the default service
// passes on as messageWord, stays valid until the process ends.
const std::string& LBSEngineCloudConfigChangedMsg::Key() {
  static const LBSEngineCloudConfigChangedMsg* message = new LBSEngineCloudConfigChangedMsg();
  return message->key();
}

}  // namespace adapter
}  // namespace lbs

namespace orvo_app {

std::string MessageKeyFromSignature(const char* signature, const char* className) {
  if (signature == nullptr || className == nullptr || className[0] == '\0') return std::string();
  const std::string text = signature;
  const std::string tail = std::string("::") + className;
  // The last match is the constructor's own name: "a::Msg::Msg()" with class "Msg" is cut at the
  // second "::" and gives "a::Msg".
  size_t pos = text.rfind(tail);
  if (pos == std::string::npos) return std::string();
  return text.substr(0, pos);
}

MessageRegistry& MessageRegistry::instance() {
  static MessageRegistry registry;  // destroyed at process exit
  return registry;
}

void MessageRegistry::subscribe(const std::string& key, uint32_t group, int32_t priority, void* observer,
                                const void* messageWord) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<Subscription>>& list = lists_[key];
  for (const std::shared_ptr<Subscription>& entry : list) {
    std::shared_ptr<Subscription> held = entry;
    // The same group, priority and observer under one key is kept once; the earlier entry stays,
    // with its messageWord.
    if (held->group == group && held->priority == priority && held->observer == observer) return;
  }
  std::shared_ptr<Subscription> added = std::make_shared<Subscription>();
  added->group = group;
  added->priority = priority;
  added->observer = observer;
  added->messageWord = messageWord;
  list.push_back(std::move(added));
}

void MessageRegistry::unsubscribe(const std::string& key, uint32_t group, int32_t priority, void* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = lists_.find(key);
  if (found == lists_.end()) return;
  std::vector<std::shared_ptr<Subscription>>& list = found->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    std::shared_ptr<Subscription> held = *it;
    if (held->group == group && held->priority == priority && held->observer == observer) {
      // subscribe admits no duplicates, so removing one match is enough; returning at once also
      // avoids using the iterator that erase invalidated.
      list.erase(it);
      return;
    }
  }
}

// Returns copies, so a caller can walk them without the lock and even subscribe or unsubscribe
// meanwhile; the observer pointers stay unowned.
std::vector<MessageRegistry::Subscription> MessageRegistry::subscriptions(const std::string& key) const {
  std::vector<Subscription> copy;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = lists_.find(key);
  if (found == lists_.end()) return copy;
  copy.reserve(found->second.size());
  for (const std::shared_ptr<Subscription>& entry : found->second) copy.push_back(*entry);
  return copy;
}

bool DefaultCloudConfigService::getDefaultValue(const char* section, std::string* text) {
  if (section == nullptr || text == nullptr || strcmp(section, "tts") != 0) return false;
  *text = "{\"online_tts_switch\":1,\"play_network_timeout\":1200}";
  return true;
}

bool DefaultCloudConfigService::subscribe(const char* section, ICloudConfigListener* listener, int32_t /*extra*/) {
  if (section == nullptr || listener == nullptr || strcmp(section, "engine_pos") != 0) return false;
  const std::string& key = lbs::adapter::LBSEngineCloudConfigChangedMsg::Key();
  MessageRegistry::instance().subscribe(key, kEnginePosGroup, kEnginePosPriority, listener, &key);
  return true;
}

// Returns true even when the listener was not registered.
bool DefaultCloudConfigService::unsubscribe(ICloudConfigListener* listener) {
  MessageRegistry::instance().unsubscribe(lbs::adapter::LBSEngineCloudConfigChangedMsg::Key(), kEnginePosGroup,
                                          kEnginePosPriority, listener);
  return true;
}

// Counts across the process, since every instance of this service shares the registry.
size_t DefaultCloudConfigService::subscriberCount() const {
  size_t count = 0;
  for (const MessageRegistry::Subscription& entry :
       MessageRegistry::instance().subscriptions(lbs::adapter::LBSEngineCloudConfigChangedMsg::Key())) {
    if (entry.group == static_cast<uint32_t>(kEnginePosGroup) && entry.priority == kEnginePosPriority) ++count;
  }
  return count;
}

}  // namespace orvo_app
