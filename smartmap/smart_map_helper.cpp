/*
 * Turns scene data into the forms that are passed on: posture contents, unpacked JSON and images,
 * scene keys and 16-bit text. A posture content starts as a flat point list taken from the
 * geometry, which BuildPostureContent then encodes. Unpacking walks the archive's entry list,
 * makes one entry current at a time and reads it whole through ReadEntry, so the archive's current
 * entry is state the steps share. SmartUnitBuffer stands apart and keeps its unit pointer,
 * capacity and length in step.
 */
#include "smartmap/smart_map_helper.h"

#include <stdio.h>
#include <string.h>

#include "glyph/resource/map_image.h"
#include "glyph/text/string_hash_key.h"
#include "qtk/clock.h"
#include "qtk/codec/zip_archive.h"
#include "render/system/technique.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_posture.h"

namespace smartmap {

namespace {

void AppendPoints(const veld::MapDataPoints& from, SmartCoordinates& out) {
  for (const veld::MapDataPoint& point : from) out.push_back({point.x, point.y, point.z});
}

// Null data or another type gives an empty list, which later becomes an all-zero overview area.
SmartCoordinates PointsOf(const veld::MapData* data) {
  SmartCoordinates points;
  if (data == nullptr) return points;
  switch (data->GetType()) {
    case veld::kMapDataPoint:
      AppendPoints(static_cast<const veld::PointData*>(data)->points, points);
      break;
    case veld::kMapDataLine:
      for (const veld::MapDataPoints& part : static_cast<const veld::LineData*>(data)->parts) {
        AppendPoints(part, points);
      }
      break;
    case veld::kMapDataArea:
      for (const veld::MapDataPolygon& polygon : static_cast<const veld::AreaData*>(data)->polygons) {
        // The overview area uses just the first two points, so the order counts: a first polygon
        // whose inner ring has two or more points is represented by that ring, and by its outer
        // ring when the inner one is empty.
        AppendPoints(polygon.inner, points);
        AppendPoints(polygon.outer, points);
      }
      break;
    default:
      break;
  }
  return points;
}

// The whole current entry of `archive`, at most kMaxEntryBytes of it; false
// when the entry is larger, does not open or a read fails.
bool ReadEntry(vitrel::ZipArchive& archive, const vitrel::ZipEntryInfo& entry, std::string& out) {
  // Checked before the buffer is allocated, so an oversized entry costs no memory.
  if (entry.uncompressed_size > SmartMapHelper::kMaxEntryBytes) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (!stream) return false;
  // The entry's length and a zero byte; the length is below the cap, so the
  // sum cannot wrap.
  std::string bytes(static_cast<size_t>(entry.uncompressed_size) + 1, '\0');
  size_t filled = 0;
  while (filled < entry.uncompressed_size) {
    // A read may deliver less than asked, so the next one continues at `filled`.
    int32_t read = stream->ReadDataWithBuffer(reinterpret_cast<uint8_t*>(&bytes[filled]),
                                              static_cast<uint32_t>(entry.uncompressed_size - filled));
    if (read < 0) return false;
    if (read == 0) break;
    filled += static_cast<size_t>(read);
  }
  if (stream->FinishedReading() != 0) return false;
  // Drops the spare byte and any part that was not filled; `out` changes only after this point, so
  // a failed read leaves it as it was.
  bytes.resize(filled);
  out = std::move(bytes);
  return true;
}

bool Contains(const char* name, const char* part) { return name != nullptr && strstr(name, part) != nullptr; }

}  // namespace

qtk::shared_ptr<vitrel::Variants> SmartMapHelper::BuildPostureMsgContent(uint32_t engineID, const std::string& sceneKey,
                                                                         int32_t nPostureAttr, bool flag,
                                                                         const veld::MapDataPtr& data) {
  SmartCoordinates points = PointsOf(data.Get());
  qtk::shared_ptr<vitrel::Variants> content = BuildPostureContent(engineID, sceneKey, nPostureAttr, points, flag);
  SMART_LOGI("engineID = %u, placemarkID = %s, nPostureAttr = %d, overviewArea = (%f, %f, %f, %f)", engineID,
             data ? data->placemarkId.c_str() : "", nPostureAttr, points.size() > 0 ? points[0].x : 0.0,
             points.size() > 0 ? points[0].y : 0.0, points.size() > 1 ? points[1].x : 0.0,
             points.size() > 1 ? points[1].y : 0.0);
  return content;
}

std::string SmartMapHelper::EntryFileName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SmartMapHelper::UnzipResourcePackage(const uint8_t* data, int32_t size, std::string& json, SmartImageList* images,
                                          bool scanAll) {
  if (data == nullptr || size <= 0) return false;
  vitrel::ZipArchive archive(data, static_cast<uint32_t>(size));
  if (archive.GetOpenError() != 0 || !archive.last_error().empty()) {
    archive.Close();
    return false;
  }
  uint32_t count = 0;
  // From here on, each way out has to free the list and close the archive, the early return in the
  // loop included.
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const vitrel::ZipEntryInfo& entry = entries[i];
    // LocateFile makes the entry current, which ReadEntry relies on when it opens the current
    // file.
    if (entry.name == nullptr || entry.name[0] == '\0' || !archive.LocateFile(entry.name)) continue;
    // When no entry can be read, the loop runs out and the result is still true, with `json`
    // unchanged.
    if (!scanAll) {
      std::string text;
      if (!ReadEntry(archive, entry, text)) continue;
      json = std::move(text);
      vitrel::ZipArchive::FreeEntryList(entries, count);
      archive.Close();
      return true;
    }
    // Tested before the extensions, because a name such as "__MACOSX/._a.png" would match those
    // too.
    if (Contains(entry.name, "__MACOSX/.")) continue;
    if (Contains(entry.name, ".json")) {
      std::string text;
      if (ReadEntry(archive, entry, text)) json = std::move(text);
      continue;
    }
    if (!Contains(entry.name, ".png") || images == nullptr) continue;
    std::string fileName = EntryFileName(entry.name);
    if (fileName.empty() || fileName[0] == '.') continue;
    std::string bytes;
    if (!ReadEntry(archive, entry, bytes)) continue;
    auto image = std::make_shared<zrc::CZvMapImage>();
    image->initWithImageData(bytes.data(), bytes.size());
    // Name and key come from the bare file name, so "a/x.png" and "b/x.png" get the same ones.
    image->SetName(fileName, veld::StringToHashKey(fileName));
    image->SetAttribute(0);
    image->SetTime(static_cast<uint64_t>(qtk::WallClockMillis()));
    images->push_back(std::move(image));
  }
  vitrel::ZipArchive::FreeEntryList(entries, count);
  archive.Close();
  return true;
}

void SmartUnitBuffer::Grow(int32_t capacity) {
  if (capacity < 0) capacity = 0;
  // The extra unit and the zero fill of make_unique leave a 0 after the kept text even when it
  // fills the capacity.
  std::unique_ptr<uint16_t[]> grown = std::make_unique<uint16_t[]>(static_cast<size_t>(capacity) + 1);
  const int32_t kept = m_length < capacity ? m_length : capacity;
  memcpy(grown.get(), m_units, static_cast<size_t>(kept) * sizeof(uint16_t));
  // The copy has to come first: m_units may point into the old heap block, which this assignment
  // frees. Pointers taken from units() before then are stale.
  m_heap = std::move(grown);
  m_units = m_heap.get();
  m_capacity = capacity;
  m_length = kept;
}

void SmartUnitBuffer::SetLength(int32_t length) {
  m_length = length < 0 ? 0 : length > m_capacity ? m_capacity : length;
}

namespace {
// A scene guid is the next engine-wide id shifted by this.
constexpr int32_t kSceneGuidOffset = 47;
}  // namespace

int32_t SmartMapHelper::NextSceneGuid() {
  return static_cast<int32_t>(vitrel::NextUniqueId() + static_cast<uint32_t>(kSceneGuidOffset));
}

uint32_t SmartMapHelper::SceneKeyHash(const std::string& key) {
  uint32_t h = 0;
  // Wraps modulo 2^32. For "ab": 97 * 131 + 98 = 12805; an empty key gives 0.
  for (char c : key) h = h * 131u + static_cast<uint8_t>(c);
  return h;
}

std::string SmartMapHelper::GlobalSceneKey() { return "{\"customJson\":global}"; }

std::string SmartMapHelper::ModeSceneKey(int32_t mapMode, int32_t mapState, bool service) {
  char buffer[256];
  // Both formats take the same three numbers. Mode 1 and state 2 without service give
  // {"mapMode":1,"mapTime":0,"mapState":2}; SceneKeyHash works on the bytes, so field order and
  // spacing are part of the key.
  snprintf(buffer, sizeof buffer,
           service ? "{\"mapMode\":%d,\"mapTime\":%d,\"mapState\":%d,\"service\":\"ozk\"}"
                   : "{\"mapMode\":%d,\"mapTime\":%d,\"mapState\":%d}",
           mapMode, 0, mapState);
  return buffer;
}

std::string SmartMapHelper::MapActiveSceneKey() {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "{\"mapActive\":%d}", 1);
  return buffer;
}

}  // namespace smartmap
