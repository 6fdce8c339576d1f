#include "map_base/core/grid/tile_data_record.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "qtk/checksum.h"
#include "render/base/log.h"

namespace {

constexpr char kRecordLogTag[] = "maps";

// Stored raster tiles carry a 4-byte prefix before the image.
constexpr int32_t kImagePrefixSize = 4;
// A stripped image shorter than this holds no usable data.
constexpr int32_t kMinImageSize = 9;
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegStart[] = {0xFF, 0xD8};
constexpr uint8_t kEtc2Tag[] = {'E', 'T', 'C', '2'};
// Least sizes at which a stripped image is classified by its signature.
constexpr int32_t kMinPngSize = 9;
constexpr int32_t kMinJpegSize = 5;
constexpr int32_t kMinEtc2Size = 4;

// True when the `size` bytes at `data` are at least `min_size` and start
// with `tag` (never reads past `size`).
template <size_t N>
bool StartsWith(const uint8_t* data, int32_t size, int32_t min_size, const uint8_t (&tag)[N]) {
  return size >= min_size && static_cast<size_t>(size) >= N && memcmp(data, tag, N) == 0;
}

}  // namespace

CZvCommonGridData::CZvCommonGridData(int32_t data_type) { SetDataType(data_type); }

CZvCommonGridData::~CZvCommonGridData() {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  maco::DecodeGridKey(GetGuid(), level, x, y);
  VITREL_LOGI(kRecordLogTag, "[this=%p] released record %d-%d-%d (key %llu), data %p, size %d",
              static_cast<void*>(this), x, y, level, static_cast<unsigned long long>(GetGuid()),
              static_cast<const void*>(GetData()), GetDataSize());
}

bool CZvCommonGridData::Bind(const uint8_t* data, int32_t size) {
  if (!CZvGridDataBase::Bind(data, size)) return false;
  // The record's own bytes are no longer reachable through it.
  std::vector<uint8_t>().swap(data_);
  return true;
}

void CZvCommonGridData::AdoptData(std::vector<uint8_t> bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) bytes.clear();
  data_ = std::move(bytes);
  const int32_t size = static_cast<int32_t>(data_.size());
  CZvGridDataBase::Bind(size > 0 ? data_.data() : nullptr, size);
  no_data_ = size <= 0;
}

void CZvCommonGridData::SetData(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size <= 0) {
    AdoptData({});
    return;
  }
  AdoptData(std::vector<uint8_t>(bytes, bytes + size));
}

void CZvCommonGridData::SetData(std::vector<uint8_t> bytes) { AdoptData(std::move(bytes)); }

bool CZvCommonGridData::OnDataSet() { return true; }

void CZvCommonGridData::SetExtraData(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size <= 0) {
    std::vector<uint8_t>().swap(extra_);
    return;
  }
  extra_.assign(bytes, bytes + size);
}

void CZvCommonGridData::SetExtraData(std::vector<uint8_t> bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) bytes.clear();
  extra_ = std::move(bytes);
}

bool CZvImageGridData::OnDataSet() {
  const uint8_t* data = GetData();
  const int32_t size = GetDataSize();
  if (HasNoData() || data == nullptr || size <= 0) return false;

  // The prefix of a re-saved texture tile is the CRC-32 of the rest: a tile
  // that fails it reads as missing and is asked for again.
  const bool texture_tile = StartsWith(data + std::min(size, kImagePrefixSize), size - std::min(size, kImagePrefixSize),
                                       kMinEtc2Size, kEtc2Tag);
  if (texture_tile) {
    const uint32_t stored = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (stored != qtk::Crc32(data + kImagePrefixSize, static_cast<uint32_t>(size - kImagePrefixSize))) {
      AdoptData({});
      SetNoData(true);
      SetNeedsOnlineData(true);
      return false;
    }
  }
  std::vector<uint8_t> image;
  if (size > kImagePrefixSize) image.assign(data + kImagePrefixSize, data + size);
  AdoptData(std::move(image));

  const uint8_t* stripped = GetData();
  const int32_t stripped_size = GetDataSize();
  SetNoData(stripped == nullptr || stripped_size < kMinImageSize);
  if (stripped != nullptr) {
    if (StartsWith(stripped, stripped_size, kMinPngSize, kPngSignature) ||
        StartsWith(stripped, stripped_size, kMinJpegSize, kJpegStart)) {
      SetEncodedImage(true);
    } else if (StartsWith(stripped, stripped_size, kMinEtc2Size, kEtc2Tag)) {
      SetEncodedImage(false);
    }
  }
  return !HasNoData();
}
