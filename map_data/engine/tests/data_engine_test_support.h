// Host services for data engine tests: a scratch directory, a thread factory
// that records the threads it makes and their ends, a network service with
// settable hosts and a cloud-configuration service with settable sections.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cloud_config_service.h"
#include "app/thread_service.h"
#include "network/network_request.h"
#include "qtk/file.h"
#include "qtk/tests/poll_until.h"
#include "qtk/tests/temp_dir.h"

namespace data_engine_test {

// A scratch directory, removed with everything below it.
class ScratchDir : public qtk_test::TempDir {
 public:
  ScratchDir() : qtk_test::TempDir("data_engine_test") {}
  // Names a path without creating it: tests pass the result to MakeDir, which would fail if the
  // directory were already there.
  std::string sub(const std::string& name) const { return file(name); }
};

// Follows symbolic links, and a failing stat also answers false, so a missing path and an
// unreachable one look alike.
inline bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one level only and answers false for a directory that exists, so a test makes "cache"
// before "cache/cache_sql_lnds_v1".
inline bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

using qtk_test::WriteFile;

// Waits (up to a generous bound) until `done` holds.
template <class Predicate>
bool WaitFor(Predicate done) {
  // Thirty seconds only limits a condition that never comes true; callers assert the result.
  return qtk_test::PollUntil(done, std::chrono::seconds(30));
}

// Records the message threads it makes and whether their workers ended.
class RecordingThreadService : public orvo_app::ThreadService {
 public:
  RecordingThreadService() : orvo_app::ThreadService(nullptr) {}

  // Drops the caller's callback and gives the thread callback_ instead, which is how started() and
  // ended() count. The caller owns the thread, but the thread keeps a pointer into this service,
  // so the service must outlive it.
  std::unique_ptr<orvo_app::PollableMessageThread> createMessageThread(
      const char* name, int32_t priority, orvo_app::IThreadCallback* /*callback*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A std::string must not be built from null, so a nameless thread is recorded as "".
    names_.push_back(name != nullptr ? name : "");
    return std::make_unique<orvo_app::PollableMessageThread>(name, priority, &callback_);
  }

  // Returns a copy taken under the lock, so a test can compare it while further threads are being
  // made.
  std::vector<std::string> names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }
  int32_t started() const { return callback_.started.load(); }
  int32_t ended() const { return callback_.ended.load(); }

 private:
  // The counters are atomic so that a test can read them without mutex_ while a worker starts or
  // ends.
  struct Callback : public orvo_app::IThreadCallback {
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> ended{0};
    void onThreadStart() override { ++started; }
    void onThreadEnd() override { ++ended; }
  };

  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  Callback callback_;
};

// A network that carries nothing: each send returns -1 and never calls its callback, so code under
// test must not wait for an answer. Only the host table can be changed.
class FakeNetworkService : public orvo_app::INetworkService {
 public:
  int32_t networkType() override { return 1; }
  void addListener(orvo_app::INetworkTypeListener* /*listener*/) override {}
  void removeListener(orvo_app::INetworkTypeListener* /*listener*/) override {}
  int send(const RequestParams& /*params*/, orvo_app::IHttpResponseCallback* /*callback*/, qtk::IExecutor* /*executor*/,
           int /*callerTag*/) override {
    return -1;
  }
  int send(const RequestParams& /*params*/, orvo_app::IHttpReceiveCallback* /*callback*/, qtk::IExecutor* /*executor*/,
           int /*callerTag*/) override {
    return -1;
  }
  int send(const DownloadParams& /*params*/, orvo_app::IDownloadCallback* /*callback*/, qtk::IExecutor* /*executor*/,
           int /*callerTag*/) override {
    return -1;
  }
  void cancel(int /*requestId*/) override {}
  orvo_app::NetStatus GetNetStatus() override { return orvo_app::kNetStatusUnknown; }
  bool IsConnected() override { return false; }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver* /*observer*/) override {}
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver* /*observer*/) override {}
  void cancelDownloadFile(const std::string& /*path*/) override {}
  // An unknown key gives an empty string, as for a host that was never configured. Looking up with
  // find keeps the question from adding an entry.
  std::string GetHost(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = settings_.find(key);
    return found != settings_.end() ? found->second : std::string();
  }
  void set(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_[key] = value;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> settings_;
};

// Hands out section texts on request only. Subscriptions are refused, so a later set reaches a
// consumer when it asks again.
class FakeCloudConfigService : public orvo_app::ICloudConfigService {
 public:
  // A null section is looked up as "". When the section is missing, *text keeps what it held; when
  // found, text must not be null.
  bool getDefaultValue(const char* section, std::string* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = sections_.find(section != nullptr ? section : "");
    if (found == sections_.end()) return false;
    *text = found->second;
    return true;
  }
  bool subscribe(const char* /*section*/, orvo_app::ICloudConfigListener* /*listener*/, int32_t /*extra*/) override {
    return false;
  }
  bool unsubscribe(orvo_app::ICloudConfigListener* /*listener*/) override { return false; }
  // Replaces the whole text of the section; nothing is merged with the earlier one.
  void set(const std::string& section, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    sections_[section] = text;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> sections_;
};

}  // namespace data_engine_test
