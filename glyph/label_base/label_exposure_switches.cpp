/*
 * Keeps three settings in one 64-bit atomic, so a reader can't pair one writer's flags with
 * another's time limit. Setting packs the struct and stores the word; getting loads the word and
 * unpacks it.
 */
#include "glyph/label_base/label_exposure_switches.h"

#include <atomic>

namespace veld {

namespace {

// The set as one word: the time limit in the low 32 bits, the two flags
// above it.
constexpr int kAllLabelsShift = 32;
constexpr int kFlaggedLabelsShift = 40;
constexpr uint64_t kTimeLimitMask = 0xffffffffu;
constexpr uint64_t kFlagMask = 0xffu;

}  // namespace

// Flags 1 and 0 with 300 ms pack to 0x10000012C. The limit goes through uint32_t first: widening
// -1 directly would sign-extend it over the flag bytes.
uint64_t PackLabelExposureSwitches(const LabelExposureSwitches& switches) {
  return (static_cast<uint64_t>(switches.allLabels) << kAllLabelsShift) |
         (static_cast<uint64_t>(switches.flaggedLabels) << kFlaggedLabelsShift) |
         (static_cast<uint64_t>(static_cast<uint32_t>(switches.timeLimitMs)) & kTimeLimitMask);
}

LabelExposureSwitches UnpackLabelExposureSwitches(uint64_t word) {
  LabelExposureSwitches switches;
  switches.allLabels = static_cast<uint8_t>((word >> kAllLabelsShift) & kFlagMask);
  switches.flaggedLabels = static_cast<uint8_t>((word >> kFlaggedLabelsShift) & kFlagMask);
  switches.timeLimitMs = static_cast<int32_t>(static_cast<uint32_t>(word & kTimeLimitMask));
  return switches;
}

namespace {

// A function-local static is built on first call, thread-safely, so it already holds the packed
// defaults when another static initializer asks.
std::atomic<uint64_t>& SwitchWord() {
  static std::atomic<uint64_t> word{PackLabelExposureSwitches(LabelExposureSwitches())};
  return word;
}

}  // namespace

LabelExposureSwitches PointLabelExposureSwitches() {
  return UnpackLabelExposureSwitches(SwitchWord().load(std::memory_order_acquire));
}

void SetPointLabelExposureSwitches(const LabelExposureSwitches& switches) {
  SwitchWord().store(PackLabelExposureSwitches(switches), std::memory_order_release);
}

}  // namespace veld
