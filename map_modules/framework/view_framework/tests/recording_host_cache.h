// Host cache services for tests: each records the calls it receives, in
// order, as text lines, and keeps what was registered.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/host_cache_services.h"

namespace view_test {

// The service and its handle write into one list, so calls made through the handle appear between
// openHandle and closeHandle in the order they really happened, and a test can compare the whole
// sequence at once.
class RecordingHostCache : public orvo_app::HostCacheService {
 public:
  class Handle : public orvo_app::HostCacheHandle {
   public:
    explicit Handle(std::vector<std::string>* calls) : calls_(calls) {}
    void removeByMask(uint64_t mask, uint64_t from, uint64_t to, int32_t flag) override {
      Add("removeByMask", mask, from, to, flag);
    }
    void removeByMaskDirect(uint64_t mask, uint64_t from, uint64_t to, int32_t flag) override {
      Add("removeByMaskDirect", mask, from, to, flag);
    }

   private:
    void Add(const char* name, uint64_t mask, uint64_t from, uint64_t to, int32_t flag) {
      char line[160];
      // The # flag puts 0x before nonzero values only, so a zero bound is recorded as plain 0. The
      // longest line takes 87 characters, well within the buffer.
      snprintf(line, sizeof line, "%s %#llx %#llx %#llx %d", name, static_cast<unsigned long long>(mask),
               static_cast<unsigned long long>(from), static_cast<unsigned long long>(to), flag);
      calls_->push_back(line);
    }
    // Not owned: points at the list of the enclosing recorder.
    std::vector<std::string>* calls_;
  };

  void registerConfigCallback(const ConfigTextCallback& callback) override {
    calls.push_back("registerConfigCallback");
    // The parameter hides the member, hence this->. Tests call the stored callback themselves to
    // get the text.
    this->callback = callback;
  }
  orvo_app::HostCacheHandle* openHandle() override {
    calls.push_back("openHandle");
    // Every open returns the same member, so callers must give it back through closeHandle and
    // never delete it.
    return &handle;
  }
  void closeHandle(orvo_app::HostCacheHandle* h) override {
    // A handle that did not come from here is recorded with a question mark, which makes an exact
    // comparison fail.
    calls.push_back(h == &handle ? "closeHandle" : "closeHandle ?");
  }
  void removeMainType(int32_t mainType, int32_t reserved, bool flag) override {
    calls.push_back("removeMainType " + std::to_string(mainType) + " " + std::to_string(reserved) + " " +
                    std::to_string(flag));
  }
  bool clearType(int32_t mainType, int32_t subType) override {
    calls.push_back("clearType " + std::to_string(mainType) + " " + std::to_string(subType));
    return true;
  }

  std::vector<std::string> calls;
  ConfigTextCallback callback;
  // Holds the address of this object's list; a copied recorder would have a handle that still
  // writes into the original.
  Handle handle{&calls};
};

class RecordingCachePolicy : public orvo_app::HostCachePolicyService {
 public:
  void registerPolicy(const orvo_app::HostCachePolicyMap& map) override {
    calls.push_back("registerPolicy");
    policies = map;
  }
  void clearType(uint8_t mainType, int32_t reason, int32_t flag) override {
    // std::to_string prints the byte as a number, so 12 appears as "12" and not as a character.
    calls.push_back("clearType " + std::to_string(mainType) + " " + std::to_string(reason) + " " +
                    std::to_string(flag));
  }

  std::vector<std::string> calls;
  orvo_app::HostCachePolicyMap policies;
};

// Injects both for a scope.
class ScopedHostCaches {
 public:
  ScopedHostCaches() {
    orvo_app::SetHostCacheService(&cache);
    orvo_app::SetHostCachePolicyService(&policy);
  }
  // Runs before the members are destroyed, so the services are withdrawn while the recorders still
  // exist. It sets null and does not restore earlier services, so scopes must not be nested.
  ~ScopedHostCaches() {
    orvo_app::SetHostCacheService(nullptr);
    orvo_app::SetHostCachePolicyService(nullptr);
  }
  // The installed pointers refer to this object's members, and a copy's destructor would withdraw
  // them early.
  ScopedHostCaches(const ScopedHostCaches&) = delete;
  ScopedHostCaches& operator=(const ScopedHostCaches&) = delete;

  RecordingHostCache cache;
  RecordingCachePolicy policy;
};

}  // namespace view_test
