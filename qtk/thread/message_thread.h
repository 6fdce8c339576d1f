// Named POSIX threads, and message threads: threads that run a Looper.
//
// Life of a message thread: construct (name, ring capacity) -> Start ->
// Run: the looper dispatches messages -> GetLooper()->Quit() from any thread
// -> the quit message is dispatched, the loop ends and the messages still
// queued (delayed ones included) are disposed of -> the thread exits ->
// Join -> destroy. The destructor neither quits nor joins: the owner does
// both first.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "qtk/thread/looper.h"

namespace qtk {

// A POSIX thread that runs a target runnable (itself unless another target
// is given). Its own Run and Abandon do nothing.
class Thread : public Runnable {
 public:
  // Longest name kept, in characters.
  static constexpr size_t kMaxNameLength = 31;

  // A thread without name running itself.
  Thread();
  // `name` is kept up to 31 characters (null: no name). `target` null means
  // the thread runs itself.
  explicit Thread(const char* name, Runnable* target = nullptr);
  // Neither stops nor joins the thread.
  ~Thread() override;

  void Run() override {}
  void Abandon() override {}

  // Creates the thread (default attributes); true when it was created.
  // Starting a thread that already started fails.
  virtual bool Start();
  // Waits for the thread to end. Joining twice, or joining a thread that
  // never started, returns at once.
  virtual void Join();
  // The pthread handle (meaningful while started and not joined).
  virtual pthread_t GetNativeHandle() const { return handle_; }

  // The stored name; empty when constructed without one.
  const char* GetName() const { return name_; }
  // Kernel thread id written by the new thread (0 until it runs).
  int32_t GetThreadId() const { return tid_.load(std::memory_order_acquire); }
  bool IsStarted() const { return started_; }
  bool IsJoined() const { return joined_; }

  // Reads the calling thread's kernel name into `buffer` and returns its
  // length; -1 for a null buffer or a size below 16.
  static int ReadCurrentThreadName(char* buffer, size_t size);

 private:
  static void* ThreadMain(void* arg);

  Runnable* target_;
  pthread_t handle_{};
  std::atomic<int32_t> tid_{0};
  bool started_ = false;
  bool joined_ = false;
  char name_[kMaxNameLength + 1] = {};
};

class MessageThread;

// Handler that forwards ordinary messages to its message thread.
class MessageThreadHandler : public MessageHandler {
 public:
  MessageThreadHandler(MessageThread* thread, IMessageLooper* looper) : MessageHandler(looper), thread_(thread) {}
  void HandleMessage(Message* msg) override;

 private:
  MessageThread* thread_;
};

// A named thread running a Looper.
class MessageThread : public Thread, public IMessageDisposer {
 public:
  MessageThread(const char* name, uint32_t ring_capacity);
  // Disposes of the messages still queued, frees the pooled messages, then
  // destroys the looper and the handler. Quit and Join the thread first.
  ~MessageThread() override;

  // Runs the looper until it quits, then disposes of what is left.
  void Run() override;

  // Abandons the runnable of a runnable message unless its task was quietly
  // cancelled.
  void Dispose(Message* msg, bool is_runnable, bool is_delayed) override;
  // Called on the thread before the loop starts and after it ended.
  virtual void OnLooperStart() {}
  // Receives ordinary messages sent through GetHandler(); false by default.
  virtual bool HandleMessage(Message* /*msg*/) { return false; }
  virtual void OnLooperStop() {}

  Looper* GetLooper() const { return looper_.get(); }
  MessageHandler* GetHandler() const { return handler_.get(); }

 private:
  std::unique_ptr<Looper> looper_;
  std::unique_ptr<MessageThreadHandler> handler_;
};

}  // namespace qtk
