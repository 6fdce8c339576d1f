// The thread a piece of state belongs to. The first thread that checks binds
// it; a check from any other thread afterwards is a broken threading
// contract and ends the process with a log line.
#pragma once

#include <atomic>
#include <thread>

namespace zrc {

class ThreadAffinity {
 public:
  ThreadAffinity() = default;
  ThreadAffinity(const ThreadAffinity&) = delete;
  ThreadAffinity& operator=(const ThreadAffinity&) = delete;

  // Binds on first use; aborts (logged with `what`) on a foreign thread.
  void Check(const char* what);
  // Forgets the bound thread (after a teardown, before a new owner).
  void Reset() { owner_.store(std::thread::id(), std::memory_order_release); }
  bool IsBound() const { return owner_.load(std::memory_order_acquire) != std::thread::id(); }

 private:
  std::atomic<std::thread::id> owner_{std::thread::id()};
};

}  // namespace zrc
