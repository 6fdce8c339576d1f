/*
 * Starts and joins POSIX threads and runs loopers on them. ThreadMain publishes the thread id,
 * sets the name and calls the target's Run; a message thread's Run loops until the looper ends,
 * then flushes what is left through Dispose. The destructor flushes again, for messages queued
 * after that or on a thread that never started.
 */
#include "qtk/thread/message_thread.h"

#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "qtk/thread/looper_stat.h"
#include "qtk/thread/thread_name.h"

namespace qtk {

namespace {

// Longest thread name the kernel keeps, in characters.
constexpr size_t kMessageThreadKernelNameLength = 15;

void MessageThreadSetName(const char* name) {
  char cut[Thread::kMaxNameLength + 1];
  snprintf(cut, sizeof(cut), "%s", name);
  // A name that is too long is refused rather than cut, so a failure leads to a second try with 15
  // characters.
  if (pthread_setname_np(pthread_self(), cut) == 0) return;
  cut[kMessageThreadKernelNameLength] = '\0';
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace

// ---------------------------------------------------------------------------
// Thread

Thread::Thread() : Thread(nullptr, nullptr) {}

Thread::Thread(const char* name, Runnable* target) : target_(target != nullptr ? target : this) {
  if (name != nullptr) snprintf(name_, sizeof(name_), "%s", name);
}

Thread::~Thread() {}

bool Thread::Start() {
  if (started_) return false;
  pthread_t handle;
  // A failed create leaves handle_ and started_ as they were, so Start may be called again.
  if (pthread_create(&handle, nullptr, &Thread::ThreadMain, this) != 0) return false;
  handle_ = handle;
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_ || joined_) return;
  pthread_join(handle_, nullptr);
  handle_ = pthread_t{};
  joined_ = true;
}

void* Thread::ThreadMain(void* arg) {
  Thread* self = static_cast<Thread*>(arg);
  self->tid_.store(static_cast<int32_t>(syscall(SYS_gettid)), std::memory_order_release);
  if (self->name_[0] != '\0') MessageThreadSetName(self->name_);
  self->target_->Run();
  return nullptr;
}

int Thread::ReadCurrentThreadName(char* buffer, size_t size) { return ReadCurrentThreadKernelName(buffer, size); }

// ---------------------------------------------------------------------------
// MessageThread

void MessageThreadHandler::HandleMessage(Message* msg) { thread_->HandleMessage(msg); }

MessageThread::MessageThread(const char* name, uint32_t ring_capacity)
    : Thread(name),
      looper_(std::make_unique<Looper>(ring_capacity)),
      handler_(std::make_unique<MessageThreadHandler>(this, looper_.get())) {}

// Dispose calls made from here reach this class's version, since derived parts are already gone.
// The explicit resets are needed because members are otherwise destroyed in reverse order of
// declaration, handler_ first.
MessageThread::~MessageThread() {
  looper_->Flush(this);
  Message::DrainPool();
  // The looper goes before its handler (the handler outlives the loop).
  looper_.reset();
  handler_.reset();
}

void MessageThread::Run() {
  LooperStatObj::Register(looper_.get());
  // Set before OnLooperStart and cleared after OnLooperStop, so both hooks run with this looper
  // current.
  Looper::SetCurrent(looper_.get());
  OnLooperStart();
  looper_->Loop();
  looper_->Flush(this);
  OnLooperStop();
  Looper::SetCurrent(nullptr);
}

void MessageThread::Dispose(Message* msg, bool is_runnable, bool /*is_delayed*/) {
  if (!is_runnable || msg->runnable == nullptr) return;
  // The message's own state wins over the runnable's; with neither, the runnable is abandoned.
  const TaskState* state = msg->task_state != nullptr ? msg->task_state : msg->runnable->GetTaskState();
  if (state != nullptr && state->state() == TaskState::kCancelled) return;
  msg->runnable->Abandon();
}

}  // namespace qtk
