// A shared value that a writer replaces whole now and then and readers on
// any thread read every frame: a reader takes no lock and allocates
// nothing. The current value sits behind an atomic pointer; a reader
// counts itself in, loads the pointer and reads through it until it counts
// itself out. A replaced value is kept until a moment when no reader is
// counted in, so a reader never meets a freed one: the writer frees it at
// once when it finds no reader, or else the last reader out frees it
// (trying the writers' mutex, never waiting on it; a writer that holds it
// frees it itself). Publish and Update take turns under the writers' mutex.
//
// The reading side lives as long as the snapshot: no read may be in
// progress when it is destroyed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qtk {

template <class T>
class SharedSnapshot {
 public:
  explicit SharedSnapshot(std::shared_ptr<const T> initial = nullptr)
      : m_owned(std::make_unique<Node>(std::move(initial))), m_current(m_owned.get()) {}
  ~SharedSnapshot() = default;
  SharedSnapshot(const SharedSnapshot&) = delete;
  SharedSnapshot& operator=(const SharedSnapshot&) = delete;

 private:
  struct Node {
    explicit Node(std::shared_ptr<const T> v) : value(std::move(v)) {}
    std::shared_ptr<const T> value;
  };

 public:

  // A read: the value current when it began stays valid until it ends.
  class Read {
   public:
    explicit Read(const SharedSnapshot& snapshot) : m_snapshot(snapshot) {
      m_snapshot.m_readers.fetch_add(1, std::memory_order_seq_cst);
      m_node = m_snapshot.m_current.load(std::memory_order_seq_cst);
    }
    ~Read() { m_snapshot.leave(); }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

    // Null when the value published is null.
    const T* get() const { return m_node->value.get(); }
    const T* operator->() const { return get(); }
    const T& operator*() const { return *get(); }
    // The value itself, for a reader that keeps it past the read.
    const std::shared_ptr<const T>& shared() const { return m_node->value; }

   private:
    const SharedSnapshot& m_snapshot;
    const Node* m_node;
  };

  // The current value, kept by the caller (a count of the value taken, no
  // lock).
  std::shared_ptr<const T> Load() const {
    Read read(*this);
    return read.shared();
  }

  void Publish(std::shared_ptr<const T> value) {
    std::lock_guard<std::mutex> lock(m_writers);
    replaceLocked(std::move(value));
  }

  // Publishes make(current) for the current value (null allowed), read and
  // replaced inside one turn of the writers: no other writer comes between.
  // `make` answering false keeps the current value. Whether it replaced.
  template <class Make>
  bool Update(Make make) {
    std::lock_guard<std::mutex> lock(m_writers);
    std::shared_ptr<const T> next;
    if (!make(m_owned->value, &next)) return false;
    replaceLocked(std::move(next));
    return true;
  }

  // Replaced values not freed yet (for tests).
  size_t RetiredCount() const {
    std::lock_guard<std::mutex> lock(m_writers);
    return m_retired.size();
  }

 private:
  void replaceLocked(std::shared_ptr<const T> value) {
    std::unique_ptr<Node> next = std::make_unique<Node>(std::move(value));
    m_current.store(next.get(), std::memory_order_seq_cst);
    m_retired.push_back(std::move(m_owned));
    m_owned = std::move(next);
    reclaimLocked();
  }

  // Frees the replaced values when no reader is counted in: a reader that
  // counts itself in from now on loads the current value.
  void reclaimLocked() const {
    if (m_readers.load(std::memory_order_seq_cst) != 0) {
      m_retiredPending.store(!m_retired.empty(), std::memory_order_release);
      return;
    }
    m_retired.clear();
    m_retiredPending.store(false, std::memory_order_release);
  }

  void leave() const {
    if (m_readers.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
    if (!m_retiredPending.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(m_writers, std::try_to_lock);
    if (lock.owns_lock()) reclaimLocked();
  }

  mutable std::atomic<unsigned> m_readers{0};
  std::unique_ptr<Node> m_owned;  // the current value's node; under m_writers
  std::atomic<Node*> m_current;
  mutable std::mutex m_writers;
  mutable std::vector<std::unique_ptr<Node>> m_retired;  // under m_writers
  mutable std::atomic<bool> m_retiredPending{false};
};

}  // namespace qtk
