// A small value made of several fields, published whole: a writer stores
// it and a reader on any thread loads a value that was stored whole, never
// fields of one store mixed with fields of another. The value lives in
// 64-bit atomic words behind a sequence count that is odd while a store is
// in progress; a reader takes no lock and tries again only when a store
// ran meanwhile. Fit for per-frame reads of multi-field values (a pair of
// display levels, a position) that another thread may change. Stores from
// several threads take turns (a store claims the odd count first); a value
// with one writing thread may use storeAlone, which claims nothing (no
// read-modify-write: fit for a per-frame path that publishes many). A
// change of some fields that keeps the others (update) reads and stores
// inside one claim, so writers of different fields never undo each other.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <type_traits>

namespace qtk {

template <class T>
class SeqSnapshot {
  static_assert(std::is_trivially_copyable<T>::value, "a snapshot value is copied as bytes");

 public:
  SeqSnapshot() : SeqSnapshot(T()) {}
  explicit SeqSnapshot(const T& initial) { storeWords(initial); }
  SeqSnapshot(const SeqSnapshot&) = delete;
  SeqSnapshot& operator=(const SeqSnapshot&) = delete;

  T load() const {
    for (;;) {
      const uint32_t before = m_sequence.load(std::memory_order_acquire);
      if ((before & kStoring) == 0) {
        uint64_t words[kWords];
        for (size_t i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) == before) {
          T value;
          memcpy(&value, words, sizeof(T));
          return value;
        }
      }
      // A store is a few word writes: let its thread finish it.
      std::this_thread::yield();
    }
  }

  // A store of the value's one writing thread: never mixed with store()
  // or storeAlone() of another thread.
  void storeAlone(const T& value) {
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    storeWords(value);
    m_sequence.store(sequence + 2, std::memory_order_release);
  }

  void store(const T& value) {
    const uint32_t sequence = claim();
    storeWords(value);
    m_sequence.store(sequence + 2, std::memory_order_release);
  }

  // Stores change(v) for the value v it replaces, read inside the same
  // claim: no store of another thread comes between (a read-modify-write
  // of any thread, without a lock). `change` runs while readers wait: a
  // few field writes, no call that may block. The value stored.
  template <class Change>
  T update(Change change) {
    const uint32_t sequence = claim();
    T value;
    uint64_t words[kWords];
    for (size_t i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_relaxed);
    memcpy(&value, words, sizeof(T));
    change(value);
    storeWords(value);
    m_sequence.store(sequence + 2, std::memory_order_release);
    return value;
  }

 private:
  // Makes the count odd for this thread's store (after any other thread's
  // store in progress); the count it found.
  uint32_t claim() {
    uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    for (;;) {
      if ((sequence & kStoring) == 0 &&
          m_sequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        break;
      }
      if ((sequence & kStoring) != 0) {
        std::this_thread::yield();
        sequence = m_sequence.load(std::memory_order_relaxed);
      }
    }
    std::atomic_thread_fence(std::memory_order_release);
    return sequence;
  }

  static constexpr size_t kWordBytes = sizeof(uint64_t);
  static constexpr size_t kWords = (sizeof(T) + kWordBytes - 1) / kWordBytes;
  static constexpr uint32_t kStoring = 1u;

  void storeWords(const T& value) {
    uint64_t words[kWords] = {};
    memcpy(words, &value, sizeof(T));
    for (size_t i = 0; i < kWords; ++i) m_words[i].store(words[i], std::memory_order_relaxed);
  }

  std::atomic<uint32_t> m_sequence{0};
  std::atomic<uint64_t> m_words[kWords];
};

}  // namespace qtk
