// Two floats published as one value: both live in one 64-bit atomic word,
// so a reader on any thread sees a pair that was stored whole (never the
// first of one store with the second of another), and update changes the
// pair by compare-and-swap, so two writers changing one half each keep
// each other's change. No lock: fit for per-frame paths.
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>

namespace qtk {

struct FloatPair {
  float first = 0.0f;
  float second = 0.0f;
};

class AtomicFloatPair {
 public:
  AtomicFloatPair() : m_bits(Pack(FloatPair())) {}
  explicit AtomicFloatPair(FloatPair initial) : m_bits(Pack(initial)) {}
  AtomicFloatPair(const AtomicFloatPair&) = delete;
  AtomicFloatPair& operator=(const AtomicFloatPair&) = delete;

  FloatPair load() const { return Unpack(m_bits.load(std::memory_order_acquire)); }
  void store(FloatPair pair) { m_bits.store(Pack(pair), std::memory_order_release); }
  // Replaces the pair p by change(p), retried until no other writer came
  // between; the pair stored.
  template <class Change>
  FloatPair update(Change change) {
    uint64_t seen = m_bits.load(std::memory_order_acquire);
    FloatPair next = change(Unpack(seen));
    while (!m_bits.compare_exchange_weak(seen, Pack(next), std::memory_order_acq_rel, std::memory_order_acquire)) {
      next = change(Unpack(seen));
    }
    return next;
  }

 private:
  // The second float takes the high half of the word.
  static constexpr uint32_t kSecondShift = 32;
  static constexpr uint64_t kLowHalf = 0xFFFFFFFFull;

  static uint64_t Pack(FloatPair pair) {
    uint32_t first = 0, second = 0;
    memcpy(&first, &pair.first, sizeof first);
    memcpy(&second, &pair.second, sizeof second);
    return (static_cast<uint64_t>(second) << kSecondShift) | first;
  }
  static FloatPair Unpack(uint64_t bits) {
    const uint32_t first = static_cast<uint32_t>(bits & kLowHalf);
    const uint32_t second = static_cast<uint32_t>(bits >> kSecondShift);
    FloatPair pair;
    memcpy(&pair.first, &first, sizeof first);
    memcpy(&pair.second, &second, sizeof second);
    return pair;
  }

  std::atomic<uint64_t> m_bits;
};

}  // namespace qtk
