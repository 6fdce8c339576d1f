// Road tile records as the road plugin's parser driver reads them: the
// fuzzer's bytes are split into the record's secondary buffer (the
// multi-language names) and its main buffer, and the driver runs its full
// parse (names, then the road chapters) and its header read with observers
// that touch everything they are handed.
//
// Input: secondary length (u16, little-endian; cut to what is left), the
// secondary bytes, then the main bytes.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/load/bmd_data_parser.h"
#include "map_data/bmd/bmd_reader.h"

namespace {

constexpr size_t kLengthBytes = 2;
constexpr int32_t kRoadDataType = 2;

class Toucher : public bmd::BmdChapterObserver, public maco::BmdLineBuilderHost {
 public:
  uint64_t sum = 0;
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override {
    for (const auto& lang : names) {
      for (const auto& n : lang.second) sum += n.text.size() + n.id;
    }
  }
  void OnChapterBegin(int, const uint8_t* body, size_t length) override {
    if (length > 0) sum += body[0] + body[length - 1];
  }
  bool OnFeatureBegin(int, const bmd::Feature& f) override {
    for (char c : f.name) sum += static_cast<uint8_t>(c);
    sum += f.road_class + f.direction;
    return true;
  }
  void OnFeaturePoints(int, const bmd::Coord* coords, size_t count) override {
    for (size_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(coords[i].x) + coords[i].flags;
  }
  void OnChapterBytes(int, const uint8_t* bytes, size_t length) override {
    std::vector<bmd::TrafficBand> bands;
    bmd::ParseTrafficBands(bytes, length, &bands);
    for (const bmd::TrafficBand& b : bands) sum += b.tpid + b.code;
  }
  void FinishLineBuilder(int32_t flag) override { sum += static_cast<uint32_t>(flag); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kLengthBytes) return 0;
  size_t secondary = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
  const uint8_t* rest = data + kLengthBytes;
  const size_t left = size - kLengthBytes;
  if (secondary > left) secondary = left;

  auto record = vitrel::MakeSmart<CZvCommonGridData>(kRoadDataType);
  record->SetExtraData(rest, static_cast<int32_t>(secondary));
  record->SetData(rest + secondary, static_cast<int32_t>(left - secondary));

  Toucher line;
  Toucher point;
  bmd::ObserverList observers{&point, &line, nullptr, nullptr};
  maco::CZvBmdMultiNameDataParser parser(&observers);
  const uint8_t* body = parser.Parse(record.Get(), true);
  if (body != nullptr && body != record->GetData()) __builtin_trap();
  const uint8_t* header = parser.Parse(record.Get(), false);
  if (header != nullptr && header != record->GetData()) __builtin_trap();
  return 0;
}
