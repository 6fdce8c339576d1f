// The host's thread services as the map engine sees them: message threads
// made by a thread factory, the messages they run, and the process-wide
// factory the application module installs. A default factory over the base
// library's message threads serves when the host installs none.
#pragma once

#include <stdint.h>

#include <memory>

#include "qtk/thread/looper.h"

namespace orvo_app {

// A unit of work for a host message thread. The thread calls exactly one of
// Run and Abandon (Abandon when the work will never run, e.g. the thread quit
// first); each of them ends the message's life, so the thread never touches
// the message afterwards.
class ThreadMessage : public qtk::Runnable {
 public:
  // Kind of the messages that carry posted closures.
  static constexpr int32_t kKindClosure = 5;

  explicit ThreadMessage(int32_t kind = kKindClosure) : kind_(kind) {}
  int32_t kind() const { return kind_; }

 private:
  int32_t kind_;
};

// One message thread of the host.
class IMessageThread {
 public:
  virtual ~IMessageThread() {}
  // Id of the thread as the factory reports ids (0 when it has not started).
  virtual uint64_t threadId() = 0;
  // Queues `msg` to run after `delay_ms` milliseconds; `tag` names the
  // posting site for diagnostics. Ownership passes in every case: a refused
  // message is abandoned. True when it was queued.
  virtual bool post(ThreadMessage* msg, uint32_t delay_ms, uintptr_t tag) = 0;
  // Asks the thread to stop (messages still queued are abandoned).
  virtual void quit() = 0;
  // Waits until the thread has ended (after quit).
  virtual void finish() = 0;
  // Number of queued messages into `count`; false when unknown.
  virtual bool queuedCount(uint64_t* count) = 0;
};

// The host thread factory.
class IMessageThreadFactory {
 public:
  virtual ~IMessageThreadFactory() {}
  // Id of the calling thread.
  virtual uint64_t currentThreadId() = 0;
  // Mode 0: a thread for `name` that the factory keeps and ends itself (the
  // caller only observes it).
  virtual IMessageThread* createMessageThread(const char* name) = 0;
  // Mode 1: a started thread for `name` that the caller owns (quits, waits
  // for and deletes). `priority` is the host's priority class (5 for the
  // render device), `owner` the requesting object, `hostThread` and
  // `hostThreadId` the host thread passed through.
  virtual std::unique_ptr<IMessageThread> createOwnedMessageThread(const char* name, int32_t priority, void* owner,
                                                                   void* hostThread, uint64_t hostThreadId) = 0;
};

// The installed factory, or the default one when none is installed. Never
// null.
IMessageThreadFactory* GetMessageThreadFactory();
// Installs `factory` (null: back to the default) and returns the previous
// one (null when it was the default). Install before any device exists.
IMessageThreadFactory* SetMessageThreadFactory(IMessageThreadFactory* factory);

// Kernel id of the calling thread (the ids of the default factory).
uint64_t CurrentKernelThreadId();

}  // namespace orvo_app
