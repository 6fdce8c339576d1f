// Shared parts of the load-task tests: a view over a scripted data service
// with per-type global versions, a task proxy that keeps what it is handed
// (so that a test runs the tasks itself, in order), and a log capture.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/local_provider_test_support.h"
#include "render/base/engine_types.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace loadtest {

// A running proxy that keeps every task handed to it, unrun.
class KeepingProxy : public zrc::AsyncTaskProxy {
 public:
  explicit KeepingProxy(vitrel::Framework* framework) : zrc::AsyncTaskProxy(framework) {}
  bool AddTask(zrc::Task* task) override {
    tasks.emplace_back(task);
    return true;
  }
  std::vector<vitrel::SmartPtr<zrc::Task>> tasks;
};

// Scripted blobs, and a global version per map-core data type.
class VersionedMapData : public localtest::ScriptedMapData {
 public:
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t, uint32_t) override {
    for (const auto& entry : versions) {
      if (DataAccessMgr::ToSDDataType(static_cast<uint32_t>(entry.first)) == static_cast<uint8_t>(type)) {
        return entry.second;
      }
    }
    return 0;
  }
  // Read n answers `read_answers[n]` when there is one, else `answers`.
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                       std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    if (reads.size() < read_answers.size()) answers = read_answers[reads.size()];
    return localtest::ScriptedMapData::getMapDataBlobs(param, blobs);
  }
  // Map-core data type -> version.
  std::map<int32_t, uint32_t> versions;
  std::vector<std::vector<veld::mapdata::MapDataBlob>> read_answers;
};

// A usable blob of a copy of `bytes` (status 0) that holds its bytes.
inline veld::mapdata::MapDataBlob Blob(const std::string& bytes, uint32_t version = 0,
                                       const std::string& language = "zh-Hans") {
  auto held = std::make_shared<const std::string>(bytes);
  veld::mapdata::MapDataBlob blob;
  blob.status = 0;
  blob.data = held->empty() ? nullptr : reinterpret_cast<const uint8_t*>(held->data());
  blob.size = static_cast<uint32_t>(held->size());
  blob.holder = held;
  blob.firstVersion = version;
  blob.language = language;
  return blob;
}

// A view whose data access manager reads `map`, with a keeping proxy as
// its task proxy 0.
class LoadView {
 public:
  LoadView() : links_(&map, nullptr), view_(&links_) {
    Framework()->GetStateMachine()->SetupEntries();
    proxy = vitrel::MakeSmart<KeepingProxy>(Framework());
    vitrel::AsyncState::Start(proxy.Get());
    EXPECT_TRUE(Framework()->GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, proxy.Get()));
  }
  vitrel::Framework* Framework() { return &view_.framework; }
  vitrel::StateMachine* States() { return Framework()->GetStateMachine(); }
  void SetClock(int64_t ms) { Framework()->GetFrameRecord().logic_begin_ms = ms; }
  // Runs and drops the kept task `index`; the tasks behind it stay.
  void RunAndDrop(size_t index) {
    vitrel::SmartPtr<zrc::Task> task = proxy->tasks[index];
    proxy->tasks.erase(proxy->tasks.begin() + static_cast<ptrdiff_t>(index));
    task->Run();
  }

  VersionedMapData map;
  vitrel::SmartPtr<KeepingProxy> proxy;

 private:
  localtest::Links links_;
  localtest::TestView view_;
};

// Captures the engine logger's lines for a scope.
class LogCapture : public vitrel::EngineLogger {
 public:
  LogCapture() { vitrel::SetLogger(this); }
  ~LogCapture() override { vitrel::SetLogger(nullptr); }
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::to_string(level) + "|" + (module ? module : "") + "|" + (tag ? tag : "") + "|" + text);
  }
  size_t Count(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

}  // namespace loadtest
