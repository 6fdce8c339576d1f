// Administrative codes: the current code of the device, look-ups by code
// and by point, and the detail record of a code. The service of this build
// has no code data: every look-up answers "unknown".
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace data_engine {

// A look-up key: a country code (156 for this build's data) and a value.
struct AdcodeKey {
  int32_t country = 0;
  int32_t value = 0;
};

// The detail of a code.
struct AdcodeDetail {
  std::string name;
  std::string shortName;
  std::string parentName;
  int32_t level = 0;
};

// Placeholder: has no code data; every look-up answers "unknown" or nothing.
class AdcodeService {
 public:
  static constexpr int32_t kCountryCode = 156;
  // Status of a look-up that found nothing.
  static constexpr int32_t kUnknown = -1;

  virtual ~AdcodeService() {}
  // 0 and the code in `code` when the current code is known.
  virtual int32_t currentCode(int32_t* code);
  // The code for `key`, 0 when unknown.
  virtual int32_t query(const AdcodeKey& key);
  // Codes of the regions containing the point (coordinates in millionths
  // of a degree); appended to `codes`.
  virtual void codesAtPoint(int64_t x, int64_t y, std::vector<int32_t>* codes);
  // 0 and the detail in `detail` when the pair is known.
  virtual int32_t queryDetail(int32_t a, int32_t b, AdcodeDetail* detail);
};

}  // namespace data_engine
