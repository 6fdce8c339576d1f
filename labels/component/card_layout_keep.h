// What a label component keeps of its card layout between frames of a
// still view: the key of the inputs the last layouts read (the camera, the
// view's states and services, the label's position, fields, card state
// and style) and how many layouts in a row ran with it. A card laid out
// twice in a row under one key is settled; while the key holds, the next
// frames keep that layout instead of running it again.
//
// Threads: the view's logic thread (the card layout's).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace veld {

// Words of a card layout key.
inline constexpr size_t kCardLayoutKeyWords = 96;

// The inputs of one card layout, packed into words in the order they are
// added; two keys are equal when every word is.
class CardLayoutKey {
 public:
  void Add(uint64_t value) {
    if (count_ < kCardLayoutKeyWords) {
      words_[count_] = value;
    } else {
      overflow_ = true;
    }
    ++count_;
  }
  void AddFloat(float value) {
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    Add(bits);
  }
  void AddDouble(double value) {
    uint64_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    Add(bits);
  }
  void AddPointer(const void* pointer) { Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
  // A key that ran out of words stands for no inputs (it never holds).
  bool Complete() const { return !overflow_ && count_ > 0; }
  bool operator==(const CardLayoutKey& other) const {
    return count_ == other.count_ && Complete() && other.Complete() &&
           memcmp(words_, other.words_, count_ * sizeof(uint64_t)) == 0;
  }
  bool operator!=(const CardLayoutKey& other) const { return !(*this == other); }

 private:
  // Words past count_ are never read.
  uint64_t words_[kCardLayoutKeyWords];
  size_t count_ = 0;
  bool overflow_ = false;
};

class CardLayoutKeep {
 public:
  // Layouts in a row under one key after which the layout is kept.
  static constexpr uint8_t kSettledRuns = 2;

  // Whether the layout under `key` is settled and kept.
  bool Holds(const CardLayoutKey& key) const { return runs_ >= kSettledRuns && key == last_; }
  // A layout ran under `key` and left the card settled.
  void Note(const CardLayoutKey& key) {
    if (runs_ > 0 && key == last_) {
      if (runs_ < kSettledRuns) ++runs_;
      return;
    }
    last_ = key;
    runs_ = key.Complete() ? 1 : 0;
  }
  // The next layout runs in full (the card or its state changed).
  void Forget() { runs_ = 0; }
  bool Kept() const { return runs_ >= kSettledRuns; }

 private:
  CardLayoutKey last_;
  uint8_t runs_ = 0;
};

}  // namespace veld
