// The part states of a point item and the release of its part resources,
// as the overlay hands them over. Placeholder: it records what it is given
// and changes nothing the item draws; the item holds no part resources.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {

class PointItemPartStates {
 public:
  // Placeholder: records the part codes (0 to 3) it is given, in order.
  void setPartState(int32_t part, int32_t a, int32_t b, int32_t c);
  const std::vector<int32_t>& getPartStates() const { return m_parts; }
  // Placeholder: counts the calls.
  void releasePartResources() { ++m_releaseCount; }
  int32_t getReleaseCount() const { return m_releaseCount; }
  // Placeholder: the word it was last given (bit 1: the item holds part
  // resources); 0 until then.
  void setStateWord(uint32_t word) { m_stateWord = word; }
  uint32_t getStateWord() const { return m_stateWord; }

 private:
  std::vector<int32_t> m_parts;
  int32_t m_releaseCount = 0;
  uint32_t m_stateWord = 0;
};

}  // namespace veld
