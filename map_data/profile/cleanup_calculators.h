// The clean-up calculators of the render cache: per owner data type, how
// much of its stored bytes the garbage collection keeps, from the user's
// read frequency, the type's size and its priority; and the loss value of
// one garbage-collection cycle.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "map_data/profile/user_frequency.h"

namespace data_engine {

// One store file of a render cache folder that the garbage collection may
// recycle.
struct RenderSubFloderInfo {
  int32_t folderType = 0;  // the render folder kind of the directory holding it
  std::string path;        // full path
  int64_t size = 0;        // bytes
  int64_t lastUse = 0;     // the later of modification and access, wall seconds
  int64_t keepTime = 0;    // the kind's keep time, ms
};

}  // namespace data_engine

namespace veld {
namespace mapdata {

struct CacheDataTypeCleanupInfo {
  uint32_t dataType = 0;    // the owner type
  int64_t keepSize = 0;     // bytes kept
  int64_t currentSize = 0;  // bytes stored
  float weight = 0;         // normalised: sums to 1 over the table
  int64_t cleanSize = 0;    // bytes to remove
  int32_t priority = 0;
  float userWeight = 0;  // share of the user's read frequency
};
using CleanupTable = std::map<uint32_t, CacheDataTypeCleanupInfo>;

class UserDataWeightCalculator {
 public:
  // Fills a user-frequency table for a number of days.
  using FrequencySource = std::function<void(int32_t, UserFrequencyTable&)>;

  explicit UserDataWeightCalculator(FrequencySource source = FrequencySource()) : source_(std::move(source)) {}
  // Sets each entry's user weight to its share of the read frequency over
  // `days` (1..30); equal shares when nothing was read.
  void updateUserWeight(CleanupTable& table, int32_t days);

 private:
  FrequencySource source_;
};

class DataTypeWeightCalculator {
 public:
  static constexpr float kDefaultAlpha = 0.5f;
  static constexpr float kDefaultBeta = 0.2f;
  static constexpr float kDefaultGamma = 0.3f;

  void setAlpha(float alpha) { alpha_ = alpha; }
  void setBeta(float beta) { beta_ = beta; }
  void setGamma(float gamma) { gamma_ = gamma; }
  float alpha() const { return alpha_; }
  float beta() const { return beta_; }
  float gamma() const { return gamma_; }
  // Weight of each entry from its user weight, normalised size and
  // normalised priority, normalised to sum to 1.
  void updateDataTypeWeightNormalized(CleanupTable& table);

 private:
  float alpha_ = kDefaultAlpha;  // user weight
  float beta_ = kDefaultBeta;    // normalised size
  float gamma_ = kDefaultGamma;  // normalised priority
};

class DataTypeCleanupCalculator {
 public:
  // Each entry keeps at most weight x threshold bytes and cleans the rest.
  void calculatorCleanup(int64_t threshold, CleanupTable& table);
};

class LossCalculator {
 public:
  static constexpr float kTrafficWeight = 4.0f;
  static constexpr float kDiskWeight = 1.0f;
  static constexpr float kMissWeight = 0.8f;

  // traffic weight x actual / total traffic + disk weight x actual / total
  // disk + miss weight x (1 - hit ratio); a share whose total is 0 counts 0.
  // The interval is not used.
  float calculateLoss(int64_t actualDisk, int64_t totalDisk, int64_t actualTraffic, int64_t totalTraffic,
                      int32_t interval, float hitRatio) const;
};

}  // namespace mapdata
}  // namespace veld
