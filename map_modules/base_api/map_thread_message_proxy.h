// Carrying work onto the executors of a render device: the executor types,
// the posted function types and cancelable holders, the message thread that
// wraps one host thread (CMapMessageThread), the host's executor proxy of the
// single-thread mode, and the interface through which map views post to their
// device (IMapThreadMessageProxy; the device implements it in
// framework/device/). Also the log lines of the map engine.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <functional>
#include <memory>

#include "map_modules/base_api/message_thread_factory.h"

namespace veld {

// ---------------------------------------------------------------------------
// Log lines of the map engine: module "map" on the engine logger.

inline constexpr char kMapLogModule[] = "map";
inline constexpr uint32_t kMapLogInfo = 8;
inline constexpr uint32_t kMapLogDetail = 16;
inline constexpr uint32_t kMapLogWarn = 32;
inline constexpr uint32_t kMapLogError = 64;

// One line to the engine logger (nothing while no logger is installed).
void MapLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// An error line that also goes to the host's application log sink at level 4
// (module "map").
void MapLogReport(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Impossible state: the line is reported as by MapLogReport, written to
// stderr, and the process stops.
[[noreturn]] void MapFatal(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace veld

#define VELD_LOGI(tag, ...) ::veld::MapLogPrint(::veld::kMapLogInfo, tag, __func__, __LINE__, __VA_ARGS__)
#define VELD_LOGW(tag, ...) ::veld::MapLogPrint(::veld::kMapLogWarn, tag, __func__, __LINE__, __VA_ARGS__)
#define VELD_LOGE(tag, ...) ::veld::MapLogPrint(::veld::kMapLogError, tag, __func__, __LINE__, __VA_ARGS__)
#define VELD_REPORT(tag, ...) ::veld::MapLogReport(tag, __func__, __LINE__, __VA_ARGS__)
#define VELD_FATAL(tag, ...) ::veld::MapFatal(tag, __func__, __LINE__, __VA_ARGS__)

namespace veld {

class MapViewMessage;

// Executor of a device: 1 the logic executor, 2 the GL executor. Other values
// select no executor.
enum EMsgExecutorThreadType : int32_t {
  kExecutorLogical = 1,
  kExecutorGL = 2,
};

// How a device gets its executors: 0 two host threads made in the factory's
// mode 0 (not owned), 1 two threads the device owns, 2 no threads: the host's
// own thread and executor proxy.
enum MessageThreadMode : int32_t {
  kThreadModeHost = 0,
  kThreadModeOwned = 1,
  kThreadModeProxy = 2,
};

using ExcectorFunc = std::function<void()>;
using FailedFunc = std::function<void()>;

// Posted work that can be called off before it starts.
class ICancelable {
 public:
  virtual ~ICancelable() {}
  // Marks the work cancelled; true when it had not started (it never will).
  virtual bool cancel() = 0;
};

// What a cancelable post returns. Dropping a holder does not cancel.
class CancelableHolder {
 public:
  CancelableHolder() = default;
  explicit CancelableHolder(std::shared_ptr<ICancelable> item) : item_(std::move(item)) {}

  // True when the holder has no item, else the item's cancel().
  bool cancel() { return item_ == nullptr ? true : item_->cancel(); }
  bool hasItem() const { return item_ != nullptr; }

 private:
  std::shared_ptr<ICancelable> item_;
};
using CancelableHolderPtr = std::shared_ptr<CancelableHolder>;

// Cancels through a holder: false without a holder, true for a holder without
// an item, else the item's cancel().
bool CancelHolder(const CancelableHolderPtr& holder);

// The host's executor proxy (single-thread mode): runs closures on the host
// thread for either executor type.
class IThreadExecutorProxy {
 public:
  virtual ~IThreadExecutorProxy() {}
  virtual void post(EMsgExecutorThreadType type, const ExcectorFunc& func) = 0;
  virtual void postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis) = 0;
  virtual CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func) = 0;
  virtual CancelableHolderPtr cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                    unsigned long delayMillis) = 0;
};

// One host message thread: made through the thread factory (modes 0 and 1)
// or adopted from the host (mode 2). Only a thread made in mode 1 is owned:
// quit and deleted by this object.
class CMapMessageThread {
 public:
  CMapMessageThread(const char* name, orvo_app::IMessageThreadFactory* factory, MessageThreadMode mode,
                    void* hostThread, uint64_t hostThreadId);
  virtual ~CMapMessageThread();
  CMapMessageThread(const CMapMessageThread&) = delete;
  CMapMessageThread& operator=(const CMapMessageThread&) = delete;

  virtual void onStart() {}
  virtual void onStop() {}

  // For an owned thread, refreshes the thread id from the started thread.
  void start();
  // Quits and waits for an owned thread; nothing for others.
  void quit(bool wait);

  orvo_app::IMessageThread* handle() const { return m_handle; }
  uint64_t threadId() const { return m_threadId; }
  MessageThreadMode mode() const { return m_mode; }
  bool owned() const { return m_ownedHandle != nullptr; }
  // Messages queued in an owned thread; 0 otherwise.
  uint64_t pendingCount();

 private:
  // The thread in every mode; it points at m_ownedHandle when this object
  // owns the thread (mode 1) and is a plain observer otherwise.
  orvo_app::IMessageThread* m_handle = nullptr;
  std::unique_ptr<orvo_app::IMessageThread> m_ownedHandle;
  uint64_t m_threadId = 0;
  MessageThreadMode m_mode;
};

// What map views use to post to their device's executors.
class IMapThreadMessageProxy {
 public:
  virtual ~IMapThreadMessageProxy() {}
  virtual void post(EMsgExecutorThreadType type, const ExcectorFunc& task, std::shared_ptr<bool> lifeFlag,
                    unsigned long delayMillis, const FailedFunc& failed) = 0;
  virtual CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                             std::shared_ptr<bool> lifeFlag, unsigned long delayMillis,
                                             const FailedFunc& failed) = 0;
  // Hands `message` to the attached view with `engineId` on the executor.
  virtual void postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                               std::shared_ptr<bool> lifeFlag, int32_t engineId, const FailedFunc& failed) = 0;
};

}  // namespace veld
