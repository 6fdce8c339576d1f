// Test tasks and a log capture for the task stack's tests.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/framework/tasks/task.h"

namespace tasktest {

// A task that calls a function and counts its destruction.
class FnTask : public zrc::AsyncTask {
 public:
  FnTask(uint32_t category, int32_t priority, uint32_t type, std::function<void(FnTask*)> work = nullptr,
         std::atomic<int>* destroyed = nullptr)
      : zrc::AsyncTask(nullptr, category, priority, type), m_work(std::move(work)), m_destroyed(destroyed) {}
  ~FnTask() override {
    if (m_destroyed != nullptr) m_destroyed->fetch_add(1);
  }
  void Run() override {
    if (m_work) m_work(this);
  }

 private:
  std::function<void(FnTask*)> m_work;
  std::atomic<int>* m_destroyed;
};

// Holds every task that enters it until opened.
class Gate {
 public:
  void Enter() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_inside;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    --m_inside;
    m_changed.notify_all();
  }
  // Whether `count` tasks are inside within a generous bound.
  bool WaitInside(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_inside >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_inside = 0;
  bool m_open = false;
};

// Waits for a condition, polling, within a generous bound.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Installs itself as the engine logger while it lives and keeps every line.
class LogCapture : public qtk::IHostLogger {
 public:
  LogCapture() : m_previous(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogCapture() override { vitrel::SetLogger(m_previous); }
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(std::to_string(level) + " " + module + "/" + tag + " " + text);
    m_changed.notify_all();
  }
  // Whether a line containing `part` came, within a generous bound.
  bool WaitForLine(const std::string& part) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return HasLocked(part); });
  }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return HasLocked(part);
  }

 private:
  bool HasLocked(const std::string& part) const {
    for (const std::string& line : m_lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  qtk::IHostLogger* m_previous;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

}  // namespace tasktest
