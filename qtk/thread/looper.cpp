#include "qtk/thread/looper.h"

#include <pthread.h>

#include "qtk/clock.h"

namespace qtk {

namespace {

// Spins between calls of Yield while marking a reference block dead.
constexpr uint32_t kLooperDeadSpinLimit = 256;

pthread_key_t g_looper_current_key;
pthread_once_t g_looper_current_once = PTHREAD_ONCE_INIT;

// The key has no destructor: the looper in it is owned by its message
// thread, which deletes it. A thread that ends while its looper is still
// current (it left Run without unwinding back through it) must not delete
// the looper a second time.
void LooperCreateCurrentKey() { pthread_key_create(&g_looper_current_key, nullptr); }

// Time a message was meant to run: post time plus delay for a delayed
// message, else 0. Only meaningful for messages stamped while the looper had
// observers.
int64_t LooperScheduledTime(const Message* msg) {
  const uint32_t delay = msg->PostStampDelay();
  if (delay == 0) return 0;
  return static_cast<int64_t>(msg->PostStampTime()) + delay;
}

// The calling thread's line of the reference blocks' post counts. Bit i
// of the free mask: owned line i has no owner. Threads without an owned
// line take the shared lines in turn.
std::atomic<uint32_t> g_looper_free_lines{(1u << kLooperRefOwnedLines) - 1};
std::atomic<uint32_t> g_looper_shared_turn{0};

bool LooperLineIsShared(uint32_t line) { return line >= kLooperRefOwnedLines; }

struct LooperPostLineOwner {
  // kLooperRefPostLines until the thread's first post.
  uint32_t line = kLooperRefPostLines;
  ~LooperPostLineOwner() {
    // The thread's posts are over (the count on its line is back where it
    // started); the release hands its last store to the next owner. Posts
    // later in the thread's end go to a shared line.
    if (!LooperLineIsShared(line)) g_looper_free_lines.fetch_or(1u << line, std::memory_order_release);
    line = kLooperRefOwnedLines;
  }
};

thread_local LooperPostLineOwner t_looper_post_line;

uint32_t LooperPostLine() {
  LooperPostLineOwner& owner = t_looper_post_line;
  if (owner.line != kLooperRefPostLines) return owner.line;
  uint32_t free = g_looper_free_lines.load(std::memory_order_relaxed);
  while (free != 0) {
    const uint32_t pick = static_cast<uint32_t>(__builtin_ctz(free));
    if (g_looper_free_lines.compare_exchange_weak(free, free & ~(1u << pick), std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
      owner.line = pick;
      return pick;
    }
  }
  const uint32_t turn = g_looper_shared_turn.fetch_add(1, std::memory_order_relaxed);
  owner.line = kLooperRefOwnedLines + turn % (kLooperRefPostLines - kLooperRefOwnedLines);
  return owner.line;
}

}  // namespace

// ---------------------------------------------------------------------------
// Runnable

Runnable::~Runnable() { BiasedAssign<TaskState>(&task_state_, nullptr); }

void Runnable::SetTaskState(TaskState* state) { BiasedAssign(&task_state_, state); }

// ---------------------------------------------------------------------------
// LooperRef

void LooperRef::MarkDead(bool wait) {
  dead.store(true, std::memory_order_seq_cst);
  if (!wait) return;
  uint32_t attempts = 0;
  for (PostLine& line : post_lines) {
    while (line.posts.load(std::memory_order_seq_cst) != 0) {
      if (++attempts % kLooperDeadSpinLimit == 0) Yield();
    }
  }
}

uint32_t LooperRef::PostsInProgress() const {
  uint32_t posts = 0;
  for (const PostLine& line : post_lines) posts += line.posts.load(std::memory_order_acquire);
  return posts;
}

bool LooperRef::Post(Message* msg, uint32_t delay_ms) {
  if (IsDead()) return false;
  const uint32_t index = LooperPostLine();
  PostLine& line = post_lines[index];
  const bool shared = LooperLineIsShared(index);
  if (shared) {
    line.posts.fetch_add(1, std::memory_order_seq_cst);
  } else {
    line.posts.store(line.posts.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
  }
  bool posted = false;
  if (!dead.load(std::memory_order_seq_cst)) {
    IMessageLooper* target = looper.load(std::memory_order_acquire);
    if (target != nullptr) posted = target->PostDelayed(msg, delay_ms);
  }
  if (shared) {
    line.posts.fetch_sub(1, std::memory_order_release);
  } else {
    line.posts.store(line.posts.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  }
  return posted;
}

// ---------------------------------------------------------------------------
// BaseMessageLooper

BaseMessageLooper::BaseMessageLooper() {
  ref_ = new LooperRef(this);
  BiasedAddRef(ref_);
  handler_ = std::make_unique<MessageHandler>(ref_);
}

BaseMessageLooper::~BaseMessageLooper() {
  DetachReference();
  handler_.reset();
  BiasedRelease(ref_);
  ref_ = nullptr;
  ObserverNode* n = observers_.load(std::memory_order_acquire);
  while (n != nullptr) {
    ObserverNode* next = n->next.load(std::memory_order_relaxed);
    delete n;
    n = next;
  }
  n = retired_;
  while (n != nullptr) {
    ObserverNode* next = n->retired_next;
    delete n;
    n = next;
  }
  observers_.store(nullptr, std::memory_order_release);
  retired_ = nullptr;
}

void BaseMessageLooper::DetachReference() {
  ref_->MarkDead(true);
  ref_->looper.store(nullptr, std::memory_order_release);
}

void BaseMessageLooper::Quit() {
  if (IsQuitRequested()) return;
  Message* msg = Message::Obtain();
  msg->what = kQuitMessage;
  // Posts already past the dead check reach the queue before the quit
  // message; later handler posts fail.
  ref_->MarkDead(true);
  if (!PostAt(msg, 0)) Message::Recycle(msg);  // another Quit came first
}

bool BaseMessageLooper::Dispatch(Message* msg) {
  const bool observed = HasObservers();
  int64_t scheduled = 0;
  int64_t start = 0;
  if (observed) {
    start = MonotonicMillis();
    scheduled = LooperScheduledTime(msg);
    ForEachObserver([&](Observer* o) { o->OnBeforeDispatch(this, msg, scheduled, start); });
  }

  const bool is_quit = msg->what == kQuitMessage;
  if (is_quit) {
    quit_seen_.store(true, std::memory_order_release);
  } else {
    TaskState* state = msg->task_state;
    if (state == nullptr || state->TryStart() >= 0) {
      if (msg->what == kRunnableMessage && msg->runnable != nullptr) {
        msg->runnable->Run();
      } else if (msg->target != nullptr) {
        msg->target->HandleMessage(msg);
      }
      if (state != nullptr) state->Finish();
    } else if (state->state() == TaskState::kCancelledWithNotice && msg->what == kRunnableMessage &&
               msg->runnable != nullptr) {
      msg->runnable->Abandon();
      if (observed) {
        const int64_t now = MonotonicMillis();
        ForEachObserver([&](Observer* o) { o->OnDiscarded(this, msg, scheduled, now); });
      }
    }
  }

  if (observed) {
    const int64_t end = MonotonicMillis();
    ForEachObserver([&](Observer* o) { o->OnAfterDispatch(this, msg, scheduled, end, end - start); });
  }
  Message::Recycle(msg);
  return !is_quit;
}

bool BaseMessageLooper::AddObserver(Observer* observer) {
  if (observer == nullptr) return false;
  ObserverNode* tail = nullptr;
  for (ObserverNode* n = observers_.load(std::memory_order_acquire); n != nullptr;
       n = n->next.load(std::memory_order_acquire)) {
    if (n->observer == observer) return false;
    tail = n;
  }
  ObserverNode* node = new ObserverNode;
  node->observer = observer;
  if (tail == nullptr) {
    observers_.store(node, std::memory_order_release);
  } else {
    tail->next.store(node, std::memory_order_release);
  }
  return true;
}

bool BaseMessageLooper::RemoveObserver(Observer* observer) {
  if (observer == nullptr) return false;
  ObserverNode* prev = nullptr;
  for (ObserverNode* n = observers_.load(std::memory_order_acquire); n != nullptr;
       n = n->next.load(std::memory_order_acquire)) {
    if (n->observer == observer) {
      ObserverNode* next = n->next.load(std::memory_order_acquire);
      if (prev == nullptr) {
        observers_.store(next, std::memory_order_release);
      } else {
        prev->next.store(next, std::memory_order_release);
      }
      // The node keeps its link so that a poster standing on it walks on;
      // it is freed with the looper.
      n->retired_next = retired_;
      retired_ = n;
      return true;
    }
    prev = n;
  }
  return false;
}

bool BaseMessageLooper::PostDelayed(Message* msg, uint32_t delay_ms) {
  if (delay_ms == 0) return PostAt(msg, 0);
  uint32_t when = static_cast<uint32_t>(WallClockMillis() + delay_ms);
  if (when == 0) when = 1;  // 0 would mean "now"
  return PostAt(msg, when);
}

LooperRef* BaseMessageLooper::AcquireReference() {
  BiasedAddRef(ref_);
  return ref_;
}

uint32_t BaseMessageLooper::NextDelayed(int64_t* out_ms) {
  if (out_ms != nullptr) *out_ms = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Looper

void MessageQueueObserver::OnQueueIdle(uint32_t delayed_count) { looper_->HandleQueueIdle(delayed_count); }

void MessageQueueObserver::OnMessageDiscarded(Message* msg, uint64_t /*due_time*/) {
  looper_->HandleMessageDiscarded(msg);
}

Looper::Looper(uint32_t ring_capacity) {
  adapter_ = std::make_unique<MessageQueueObserver>(this);
  queue_ = std::make_unique<MessageQueue>(ring_capacity);
  queue_->SetObserver(adapter_.get());
}

Looper::~Looper() {
  // Refuse posts first, so that no thread is inside the queue while it goes.
  DetachReference();
  Flush(nullptr);
  queue_.reset();
  ForEachObserver([&](Observer* o) { o->OnLooperDestroyed(this); });
  adapter_.reset();
}

Looper* Looper::Current() {
  pthread_once(&g_looper_current_once, LooperCreateCurrentKey);
  return static_cast<Looper*>(pthread_getspecific(g_looper_current_key));
}

void Looper::SetCurrent(Looper* looper) {
  pthread_once(&g_looper_current_once, LooperCreateCurrentKey);
  pthread_setspecific(g_looper_current_key, looper);
}

void Looper::Loop() {
  if (HasObservers()) {
    const uint32_t pending = PendingNormal();
    const uint32_t delayed = NextDelayed(nullptr);
    ForEachObserver([&](Observer* o) { o->OnLoopStart(this, pending, delayed); });
  }
  while (!IsQuitSeen()) {
    Message* msg = queue_->Next(nullptr);
    if (!busy_) {
      busy_ = true;
      ForEachObserver([&](Observer* o) { o->OnBusy(this); });
    }
    if (!Dispatch(msg)) break;
  }
  if (HasObservers()) ForEachObserver([&](Observer* o) { o->OnLoopEnd(this); });
}

bool Looper::PostAt(Message* msg, uint32_t wall_ms) {
  if (wall_ms == 0) return PostDelayed(msg, 0);
  // A time already past posts at once.
  const int32_t delay = static_cast<int32_t>(wall_ms - static_cast<uint32_t>(WallClockMillis()));
  return PostDelayed(msg, delay > 0 ? static_cast<uint32_t>(delay) : 0);
}

bool Looper::PostDelayed(Message* msg, uint32_t delay_ms) {
  if (msg == nullptr || IsQuitRequested()) return false;
  if (msg->what == kQuitMessage && MarkQuitRequested()) return false;
  if (queue_ == nullptr) return false;
  if (HasObservers()) {
    msg->SetPostStamp(static_cast<uint64_t>(MonotonicMillis()), delay_ms);
    ForEachObserver([&](Observer* o) { o->OnPost(this, msg, delay_ms); });
  }
  const uint64_t due = delay_ms == 0 ? 0 : static_cast<uint64_t>(MonotonicMillis()) + delay_ms;
  return queue_->Enqueue(msg, due);
}

void Looper::Flush(IMessageDisposer* disposer) {
  if (queue_ != nullptr) queue_->Flush(disposer);
}

uint32_t Looper::PendingNormal() { return queue_ != nullptr ? queue_->PendingNormal() : 0; }
uint32_t Looper::PendingHigh() { return queue_ != nullptr ? queue_->PendingHigh() : 0; }
uint32_t Looper::PendingUrgent() { return queue_ != nullptr ? queue_->PendingUrgent() : 0; }

uint32_t Looper::NextDelayed(int64_t* out_ms) {
  if (out_ms != nullptr) *out_ms = 0;
  if (queue_ == nullptr) return 0;
  uint64_t earliest = 0;
  const uint32_t count = queue_->DelayedCount(&earliest);
  if (count != 0 && out_ms != nullptr) *out_ms = static_cast<int64_t>(earliest) - MonotonicMillis();
  return count;
}

void Looper::RemoveMessages(int32_t what) {
  if (queue_ != nullptr) queue_->RemoveMessages(what);
}

void Looper::HandleQueueIdle(uint32_t delayed_count) {
  busy_ = false;
  ForEachObserver([&](Observer* o) { o->OnIdle(this, delayed_count); });
}

void Looper::HandleMessageDiscarded(Message* msg) {
  if (!HasObservers()) return;
  const int64_t now = MonotonicMillis();
  const int64_t scheduled = LooperScheduledTime(msg);
  ForEachObserver([&](Observer* o) {
    o->OnBeforeDispatch(this, msg, scheduled, now);
    o->OnAfterDispatch(this, msg, scheduled, now, 0);
    o->OnDiscarded(this, msg, scheduled, now);
  });
}

// ---------------------------------------------------------------------------
// MessageHandler

MessageHandler::MessageHandler(IMessageLooper* looper)
    : ref_(looper != nullptr ? looper->AcquireReference() : nullptr) {}

MessageHandler::MessageHandler(LooperRef* ref) : ref_(ref) {
  if (ref_ != nullptr) BiasedAddRef(ref_);
}

MessageHandler::~MessageHandler() {
  BiasedRelease(ref_);
  ref_ = nullptr;
}

bool MessageHandler::SendMessage(Message* msg, uint32_t delay_ms, uintptr_t tag, int32_t priority,
                                 TaskState** out_state) {
  if (out_state != nullptr) *out_state = nullptr;
  if (msg == nullptr) return false;
  if (ref_ != nullptr) {
    msg->tag = tag;
    msg->priority = priority & 3;
    // An ordinary message without target goes to this handler. Runnable
    // messages never reach a handler, so they keep no pointer to it.
    if (msg->target == nullptr && msg->what != kRunnableMessage) msg->target = this;
    if (!ref_->IsDead()) {
      if (out_state != nullptr) {
        TaskState* state = *msg->EnsureTaskState();
        BiasedAddRef(state);
        *out_state = state;
      }
      // Once posted the message belongs to the looper: do not touch it.
      if (ref_->Post(msg, delay_ms)) return true;
    }
  }
  if (msg->what == kRunnableMessage && msg->runnable != nullptr) msg->runnable->Abandon();
  Message::Recycle(msg);
  return false;
}

bool MessageHandler::PostRunnable(Runnable* runnable, uint32_t delay_ms, uintptr_t tag, int32_t priority,
                                  TaskState** out_state) {
  if (out_state != nullptr) *out_state = nullptr;
  Message* msg = Message::ObtainRunnable(runnable);
  if (msg == nullptr) return false;
  runnable->SetTaskState(*msg->EnsureTaskState());
  return SendMessage(msg, delay_ms, tag, priority, out_state);
}

}  // namespace qtk
