// The part states of a point item, as its overlay hands them over when a
// hide policy names parts of the items: parts 0, 1 and 2 are the item's
// icon layers; each named part is marked (codes 0 to 2) and code 3 applies
// the marks, after which the marked layers are not drawn and the item
// holds part resources (bit 1 of its state word). Releasing them (when the
// overlay leaves its view) drops the hidden parts, so that the item draws
// whole again, and clears the bit; a second release does nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace veld {

// The part code that applies the parts marked before it.
inline constexpr int32_t kPartStateApply = 3;
// Bit of an item's state word: the item holds part resources.
inline constexpr uint32_t kPointItemStateHoldsParts = 1u << 1;

class PointItemPartStates {
 public:
  static constexpr int32_t kPartCount = 3;

  // `part` 0 to 2 marks that part, kPartStateApply applies the marks; other
  // codes are ignored. The three values ride along with the code and are 0
  // from every caller.
  void setPartState(int32_t part, int32_t a, int32_t b, int32_t c);
  // The codes given, in order (at most kMaxRecorded, the first ones).
  const std::vector<int32_t>& getPartStates() const { return m_parts; }
  // Whether icon layer `part` is hidden by an applied part state.
  bool isPartHidden(int32_t part) const { return part >= 0 && part < kPartCount && (m_hiddenMask & (1u << part)) != 0; }
  // Drops the hidden parts when the item holds part resources.
  void releasePartResources();
  int32_t getReleaseCount() const { return m_releaseCount; }
  // The item's state word (bit 1: it holds part resources).
  void setStateWord(uint32_t word) { m_stateWord = word; }
  uint32_t getStateWord() const { return m_stateWord; }

 private:
  static constexpr size_t kMaxRecorded = 16;

  std::vector<int32_t> m_parts;
  uint32_t m_pendingMask = 0;
  uint32_t m_hiddenMask = 0;
  int32_t m_releaseCount = 0;
  uint32_t m_stateWord = 0;
};

}  // namespace veld
