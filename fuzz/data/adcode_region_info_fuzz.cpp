// The domestic and overseas region information as read from a code data
// file: the first byte picks the decoder (even: domestic, odd: overseas),
// the next four give the length of the record section; the index section
// follows it. Every code of the index is then looked up every way.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "map_data/adcode/overseas_region_info.h"
#include "map_data/adcode/region_info_decoder.h"

namespace {

// Bounds the lookup rounds of one run: both helpers stop collecting codes at this count, however
// long the index is.
constexpr size_t kMaxCodes = 64;

// Serves both sections from memory. Each read copies into the caller's vector, so the sections
// stay intact for later reads.
class FuzzSource : public veld::OverseasRegionSource {
 public:
  FuzzSource(std::vector<uint8_t> info, std::vector<uint8_t> index)
      : info_(std::move(info)), index_(std::move(index)) {}
  int32_t readRegionIndex(std::vector<uint8_t>* out) override {
    *out = index_;
    return 0;
  }
  int32_t readRegionInfo(uint32_t offset, uint32_t length, std::vector<uint8_t>* out) override {
    // The sum is taken in 64 bits: offset 0xFFFFFFFF with length 2 gives 4294967297 and is
    // refused, where 32 bits would wrap to 1 and pass.
    if (static_cast<uint64_t>(offset) + length > info_.size()) return 13;
    out->assign(info_.begin() + offset, info_.begin() + offset + length);
    return 0;
  }

 private:
  std::vector<uint8_t> info_;
  std::vector<uint8_t> index_;
};

uint32_t le32u(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void domestic(std::vector<uint8_t> records, std::vector<uint8_t> index) {
  std::vector<uint32_t> codes;
  // Codes are collected before load, which takes the index by move. Only entries lying wholly in
  // the first half count: a 40-byte index has a half of 20, so offsets 0 and 8 are read and 16 is
  // not.
  for (size_t at = 0; at + 8 <= index.size() / 2 && codes.size() < kMaxCodes; at += 8)
    codes.push_back(le32u(&index[at]));
  veld::RegionInfoDecoder decoder;
  if (decoder.load(std::move(records), std::move(index)) != 0) return;
  for (uint32_t code : codes) {
    uint32_t offset = 0;
    decoder.lookupCode(code, &offset);
    for (uint32_t wanted = 2; wanted <= 4; ++wanted) {
      decoder.lookupCodeAtType(code, wanted, &offset);
      decoder.getSubAreaList(code, wanted);
    }
    veld::RegionRecord record;
    // The name is resolved only after getRecord succeeds, as the record is not known to be filled
    // otherwise.
    if (decoder.getRecord(code, &record) == 0) decoder.text(record.name);
    decoder.getParentRecord(code, &record);
    decoder.getSubAreaList(code);
    decoder.getAdcodeByUrID(decoder.getUrIDByAdcode(code));
    veld::AdCityInfo city;
    decoder.getCityInfo(code, &city);
  }
  for (veld::AreaLevel level = 2; level <= 4; ++level) decoder.getAreaListByType(level);
  decoder.getCityInfoList();
}

void overseas(std::vector<uint8_t> info, std::vector<uint8_t> index) {
  std::vector<uint32_t> codes;
  if (index.size() >= 4) {
    const uint64_t n = le32u(index.data());
    // The codes start after a 4-byte count and n 36-byte entries. With n = 1 and 56 bytes, they
    // are read at 40 and 48. As n is 64-bit, a huge count cannot wrap; it just puts the start past
    // the end and yields no codes.
    for (uint64_t at = 4 + 36 * n; at + 8 <= index.size() && codes.size() < kMaxCodes; at += 8) {
      codes.push_back(le32u(&index[at]));
    }
  }
  // Declared before the decoder and so destroyed after it, which keeps the pointer passed to init
  // valid throughout.
  FuzzSource source(std::move(info), std::move(index));
  veld::OverseasRegionInfoDecoder decoder;
  if (decoder.init(&source) != 0) return;
  for (const veld::AreaInfo& region : decoder.getRegionList()) {
    const int32_t country = static_cast<int32_t>(region.adcode);
    for (uint8_t type = 2; type <= 4; ++type) decoder.getAreaList(country, type);
    decoder.getCityInfoList(country);
  }
  for (uint32_t code : codes) {
    const int32_t country = static_cast<int32_t>(code / veld::kOverseasCountryDivisor);
    veld::OverseasRegionRecord record;
    decoder.getRecord(country, code, &record);
    decoder.getParentRecord(country, code, &record);
    veld::AdCityInfo city;
    decoder.getCityInfo(country, code, &city);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool isOverseas = (data[0] & 1) != 0;
  const size_t split = le32u(data + 1);
  const uint8_t* rest = data + 5;
  const size_t restSize = size - 5;
  // A length beyond the input is clamped: with 10 bytes left, a split of 4 gives sections of 4 and
  // 6, and 1000 gives 10 and 0.
  const size_t cut = split < restSize ? split : restSize;
  std::vector<uint8_t> first(rest, rest + cut);
  std::vector<uint8_t> second(rest + cut, rest + restSize);
  if (isOverseas) {
    overseas(std::move(first), std::move(second));
  } else {
    domestic(std::move(first), std::move(second));
  }
  return 0;
}
