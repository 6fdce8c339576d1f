// Test support of the message manager tests: a bare map view whose logic and
// GL executors are two plain threads, and messages that record what
// happened to them.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/framework/view/map_view.h"
#include "render/base/engine_types.h"

namespace veld {
namespace mgrtest {

// One executor thread: runs posted closures in order. Closures still queued
// when it stops are dropped without running.
class Executor {
 public:
  Executor() : m_thread([this] { run(); }) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_threadId != 0; });
  }
  ~Executor() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_cond.notify_all();
    m_thread.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_tasks.push_back(std::move(task));
      ++m_posted;
    }
    m_cond.notify_all();
  }
  // Runs `task` on the executor and waits for it.
  void runSync(const std::function<void()>& task) {
    std::promise<void> done;
    post([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }
  uint64_t threadId() const { return m_threadId; }
  int posted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted;
  }

 private:
  void run() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_threadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
    }
    m_cond.notify_all();
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
        if (m_quit) {
          m_tasks.clear();
          return;
        }
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      task();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<std::function<void()>> m_tasks;
  uint64_t m_threadId = 0;
  bool m_quit = false;
  int m_posted = 0;
  std::thread m_thread;
};

// Posts type 1 to the logic executor and type 2 to the GL executor.
class Proxy : public IMapThreadMessageProxy {
 public:
  Proxy(Executor* logic, Executor* gl) : m_logic(logic), m_gl(gl) {}
  void post(EMsgExecutorThreadType type, const ExcectorFunc& task, std::shared_ptr<bool> /*lifeFlag*/,
            unsigned long /*delayMillis*/, const FailedFunc& /*failed*/) override {
    if (type == kExecutorLogical) m_logic->post(task);
    if (type == kExecutorGL) m_gl->post(task);
  }
  CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                     std::shared_ptr<bool> lifeFlag, unsigned long delayMillis,
                                     const FailedFunc& failed) override {
    post(type, task, lifeFlag, delayMillis, failed);
    return std::make_shared<CancelableHolder>();
  }
  void postViewMessage(EMsgExecutorThreadType, std::shared_ptr<MapViewMessage>, std::shared_ptr<bool>, int32_t,
                       const FailedFunc&) override {}

 private:
  Executor* m_logic;
  Executor* m_gl;
};

// What happened to the messages of a test (any thread).
class Journal {
 public:
  void ran(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ran.push_back(name);
  }
  void deleted(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deleted.push_back(name);
  }
  std::vector<std::string> ranNames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ran;
  }
  std::vector<std::string> deletedNames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ran.clear();
    m_deleted.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_ran;
  std::vector<std::string> m_deleted;
};

// A message of any type, subtype and sub-category; navigation messages
// carry a navi payload whose effective-for-map flag they record.
class Message : public IMapMessage {
 public:
  Message(std::string name, MapMessageType type, int32_t subType, Journal* journal, int32_t subCategory = -1)
      : m_name(std::move(name)), m_type(type), m_subType(subType), m_subCategory(subCategory), m_journal(journal) {
    m_data = &m_navi;
  }
  ~Message() override { m_journal->deleted(m_name); }
  MapMessageType getType() const override { return m_type; }
  int32_t getSubCategory() const override { return m_subCategory; }
  int32_t getSubType() const override { return m_subType; }
  bool process(IMapViewPosture* /*posture*/) override {
    m_journal->ran(m_type == MapMessageTypeNavi ? m_name + (m_navi.isMessageEffectiveForMap ? "+" : "-") : m_name);
    return true;
  }
  void setData(void* data) { m_data = data; }

 private:
  std::string m_name;
  MapMessageType m_type;
  int32_t m_subType;
  int32_t m_subCategory;
  Journal* m_journal;
  MapNaviPayload m_navi;
};

}  // namespace mgrtest
}  // namespace veld
