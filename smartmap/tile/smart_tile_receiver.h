// The receiver of a smart layer's tile stream: cuts the response into tile
// records, checks each tile body's CRC-32 and keeps the good ones in the
// layer's tile cache store, where the layer's data provider reads them
// back.
//
// Stream (little-endian): an 8-byte header (a zero word, 4 bytes skipped),
// then records of an 8-byte head (body length L, second version) and L
// bytes of body: first version, the packed tile id (y in bits 0-27, x in
// 28-55, level in 56-63), then the tile payload whose last 4 bytes are the
// CRC-32 of the bytes before them. A payload starting 01 02 03 04 is kept
// without the check.
//
// Threads: one receiver per response, on the thread that delivers it; the
// store guards itself.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_base/core/data_access/http_receiver.h"

namespace orvo_app {
class IAppStorage;
}

namespace smartmap {

inline constexpr uint32_t kTileStreamHeaderBytes = 8;
inline constexpr uint32_t kTileRecordHeadBytes = 8;
// A record body holds the first version and the packed tile id first.
inline constexpr uint32_t kTileRecordMinBody = 12;
// A tile body longer than this ends the stream as malformed.
inline constexpr uint32_t kTileRecordMaxBody = 16u * 1024u * 1024u;
inline constexpr int32_t kTileMaxLevel = 20;
// The stored value: receive time, first version, second version, payload.
inline constexpr uint32_t kTileStoreHeaderBytes = 12;
// CRC failures are counted per window of this many seconds.
inline constexpr int64_t kCrcFailureWindowSec = 3599;

// A little-endian word of a stream or a stored tile.
inline uint32_t ReadTileWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// A tile id unpacked from a record.
struct PackedTileId {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
};
PackedTileId UnpackTileId(uint64_t packed);
uint64_t PackTileId(int32_t level, int32_t x, int32_t y);

// The tile name "%X-%X-%X" of x, y and level.
std::string SmartTileName(int32_t x, int32_t y, int32_t level);
// The cache-store key of a tile: MurmurHash64B of "%x-%s-%x" (sub-layer id,
// tile name, data type).
uint64_t SmartTileStoreKey(int32_t subLayerId, const std::string& tileName, int32_t dataType);
// The stored value of a payload.
std::vector<uint8_t> SmartTileStoreValue(uint32_t time, int32_t firstVersion, int32_t secondVersion,
                                         const uint8_t* payload, uint32_t length);
// True when the payload is marked unchecked (01 02 03 04) or its last four
// bytes are the CRC-32 of the bytes before them (more than 3 bytes).
bool SmartTilePayloadIntact(const uint8_t* payload, uint32_t length);

// One record cut from the stream.
struct SmartTileRecord {
  const uint8_t* body = nullptr;
  uint32_t length = 0;
  int32_t secondVersion = 0;
  int32_t dataType = 0;
  uint64_t gridKey = 0;
};

class CZvSmartHttpReceiver : public maco::HttpReceiver {
 public:
  // Wall-clock seconds.
  using Clock = std::function<int64_t()>;

  // `store` (not owned, may be null: nothing is kept) outlives the receiver.
  CZvSmartHttpReceiver(orvo_app::IAppStorage* store, int32_t subLayerId, int32_t dataType, std::string storeName);

  // Keeps a record of the smart data type with a body of at least 12
  // bytes; false otherwise.
  virtual bool OnRecord(const SmartTileRecord& record);
  virtual bool ReadHeader();
  // Reads one record when it is whole; true while the caller should go on
  // (a record was taken, skipped, or the length of the next one learnt).
  virtual bool ReadRecord();
  // Append, then every whole record.
  bool Receive(const void* bytes, int32_t length);

  // Keeps an intact tile body (false for a level above 20); a tile whose
  // check fails is dropped, counted and named to the failure handler.
  bool ReceiveKmlData(const uint8_t* body, int32_t length, int32_t secondVersion);
  bool SaveDBCache(int32_t dataType, const std::string& tileName, const uint8_t* payload, uint32_t length,
                   uint32_t time, int32_t firstVersion, int32_t secondVersion);

  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // Asked for after each kept tile (the view's render request).
  void SetRenderRequest(std::function<void()> request) { m_renderRequest = std::move(request); }
  // Told the grid key of each tile that failed its check, so that it is
  // requested again.
  void SetCrcFailureHandler(std::function<void(uint64_t)> handler) { m_crcFailed = std::move(handler); }
  // Told the grid key of each tile kept in the store.
  void SetStoredHandler(std::function<void(uint64_t)> handler) { m_storedKey = std::move(handler); }

  bool HasError() const { return m_error; }
  bool HeaderRead() const { return m_headerRead; }
  int32_t CrcFailures() const { return m_crcFailures; }
  int64_t CrcWindowStart() const { return m_crcWindowStart; }
  int32_t StoredTiles() const { return m_stored; }
  int32_t SkippedRecords() const { return m_skipped; }

 private:
  int64_t NowSec() const;
  uint64_t GridKeyOf(const PackedTileId& id) const;

  orvo_app::IAppStorage* m_store;
  int32_t m_subLayerId;
  int32_t m_dataType;
  std::string m_storeName;
  bool m_headerRead = false;
  bool m_error = false;
  // Head and body of the record being read; 0 while unknown.
  uint32_t m_recordLength = 0;
  int32_t m_crcFailures = 0;
  int64_t m_crcWindowStart = 0;
  int32_t m_stored = 0;
  int32_t m_skipped = 0;
  Clock m_clock;
  std::function<void()> m_renderRequest;
  std::function<void(uint64_t)> m_crcFailed;
  std::function<void(uint64_t)> m_storedKey;
};

}  // namespace smartmap
