/*
 * Cuts a tile response, which may arrive in pieces, into records and writes the intact ones to the
 * tile cache store. Receive appends bytes and calls ReadRecord until nothing whole is left.
 * ReadRecord waits for the stream header, learns a record's length, then passes its body through
 * OnRecord and ReceiveKmlData to SaveDBCache. Once the error flag is set no further record is
 * read, while a record that is too short or of too high a level is stepped over. The free
 * functions build the names, keys and value layout used on that path.
 */
#include "smartmap/tile/smart_tile_receiver.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <utility>

#include "app/app_storage.h"
#include "map_base/core/keys/grid_key.h"
#include "qtk/checksum.h"
#include "qtk/clock.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

constexpr uint64_t kTileKeySeed = 0;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr uint8_t kUncheckedMark[4] = {1, 2, 3, 4};
constexpr uint32_t kCrcBytes = 4;
constexpr int kYBits = 28;
constexpr int kXShift = 28;
constexpr int kLevelShift = 56;
constexpr uint64_t kCoordinateMask = (uint64_t{1} << kYBits) - 1;

uint64_t ReadU64(const uint8_t* bytes) {
  return static_cast<uint64_t>(ReadTileWord(bytes)) | (static_cast<uint64_t>(ReadTileWord(bytes + 4)) << 32);
}

void PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFFu);
}

}  // namespace

// Splits the word by its bit fields. With level 10, x 3 and y 5 the word is 10 << 56 | 3 << 28 |
// 5, and the masks give those three numbers back. The level is the whole top byte, so it is never
// negative but can reach 255, and callers compare it with kTileMaxLevel themselves.
PackedTileId UnpackTileId(uint64_t packed) {
  PackedTileId id;
  id.y = static_cast<int32_t>(packed & kCoordinateMask);
  id.x = static_cast<int32_t>((packed >> kXShift) & kCoordinateMask);
  id.level = static_cast<int32_t>(packed >> kLevelShift);
  return id;
}

// Cuts values to their fields without checking them: level keeps its low 8 bits, x and y their low
// 28, so an x of 2^28 packs as 0.
uint64_t PackTileId(int32_t level, int32_t x, int32_t y) {
  return (static_cast<uint64_t>(level & 0xFF) << kLevelShift) |
         ((static_cast<uint64_t>(x) & kCoordinateMask) << kXShift) | (static_cast<uint64_t>(y) & kCoordinateMask);
}

// The order is x, y, level in upper-case hex without padding: x 26, y 11, level 10 gives "1A-B-A".
// Three numbers of at most 8 digits, two dashes and the terminator need 27 bytes, well within the
// buffer.
std::string SmartTileName(int32_t x, int32_t y, int32_t level) {
  char name[64];
  snprintf(name, sizeof name, "%X-%X-%X", static_cast<unsigned>(x), static_cast<unsigned>(y),
           static_cast<unsigned>(level));
  return name;
}

uint64_t SmartTileStoreKey(int32_t subLayerId, const std::string& tileName, int32_t dataType) {
  // The first call just measures the text. Sub-layer 18, tile "1A-B-A" and data type 31 give
  // "12-1A-B-A-1f"; the hash covers these exact characters, so a change of letter case or
  // separator would make stored tiles unfindable.
  const int needed = snprintf(nullptr, 0, "%x-%s-%x", static_cast<unsigned>(subLayerId), tileName.c_str(),
                              static_cast<unsigned>(dataType));
  if (needed <= 0) return 0;
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  snprintf(&text[0], text.size(), "%x-%s-%x", static_cast<unsigned>(subLayerId), tileName.c_str(),
           static_cast<unsigned>(dataType));
  // Drops the terminator that snprintf needed room for, so that it is not hashed.
  text.resize(static_cast<size_t>(needed));
  return qtk::MurmurHash64B(text.data(), text.size(), kTileKeySeed);
}

std::vector<uint8_t> SmartTileStoreValue(uint32_t time, int32_t firstVersion, int32_t secondVersion,
                                         const uint8_t* payload, uint32_t length) {
  // The vector starts out zeroed, so a null payload with a non-zero length leaves zero bytes after
  // the 12-byte header.
  std::vector<uint8_t> value(kTileStoreHeaderBytes + length);
  PutU32(value.data(), time);
  PutU32(value.data() + 4, static_cast<uint32_t>(firstVersion));
  PutU32(value.data() + 8, static_cast<uint32_t>(secondVersion));
  if (length > 0 && payload != nullptr) memcpy(value.data() + kTileStoreHeaderBytes, payload, length);
  return value;
}

bool SmartTilePayloadIntact(const uint8_t* payload, uint32_t length) {
  if (payload == nullptr) return false;
  if (length >= sizeof kUncheckedMark && memcmp(payload, kUncheckedMark, sizeof kUncheckedMark) == 0) return true;
  if (length <= 3 || length < kCrcBytes) return false;
  // For a 20-byte payload the check covers bytes 0 to 15 and compares with the word at 16. A
  // payload of exactly 4 bytes is checked as the CRC of no bytes.
  const uint32_t covered = length - kCrcBytes;
  return qtk::Crc32(payload, covered) == ReadTileWord(payload + covered);
}

CZvSmartHttpReceiver::CZvSmartHttpReceiver(orvo_app::IAppStorage* store, int32_t subLayerId, int32_t dataType,
                                           std::string storeName)
    : maco::HttpReceiver(nullptr),
      m_store(store),
      m_subLayerId(subLayerId),
      m_dataType(dataType),
      m_storeName(std::move(storeName)) {}

int64_t CZvSmartHttpReceiver::NowSec() const {
  if (m_clock) return m_clock();
  return qtk::WallClockMicros() / kMicrosPerSecond;
}

uint64_t CZvSmartHttpReceiver::GridKeyOf(const PackedTileId& id) const {
  return maco::MakeGridKeyEx(id.level, id.x, id.y, static_cast<uint32_t>(m_dataType), 0);
}

bool CZvSmartHttpReceiver::ReadHeader() {
  // With fewer than 8 bytes nothing is consumed, so the next Receive tries the header again.
  if (static_cast<uint32_t>(GetLength()) < kTileStreamHeaderBytes) return m_headerRead;
  if (ReadTileWord(GetData()) != 0) {
    m_error = true;
    return m_headerRead;
  }
  Consume(kTileStreamHeaderBytes);
  m_headerRead = true;
  m_recordLength = 0;
  return true;
}

// Takes two passes for a record. The first reads the length and leaves the head in the buffer; the
// second, once head and body are there, handles and consumes both. A body of 20 bytes sets
// m_recordLength to 28, and passes return false until 28 bytes are buffered.
bool CZvSmartHttpReceiver::ReadRecord() {
  if (m_error) return false;
  if (!m_headerRead && !ReadHeader()) return false;
  if (m_error) return false;
  const uint32_t buffered = static_cast<uint32_t>(GetLength());
  if (m_recordLength == 0) {
    if (buffered < kTileRecordHeadBytes) return false;
    const uint32_t body = ReadTileWord(GetData());
    // Lengths are checked before anything is read: an empty body, or one
    // longer than any tile, ends the stream.
    if (body == 0 || body > kTileRecordMaxBody) {
      m_error = true;
      SMART_LOGI("[this=%p]tile record length %u refused", static_cast<void*>(this), body);
      return false;
    }
    m_recordLength = body + kTileRecordHeadBytes;
    return true;
  }
  if (buffered < m_recordLength) return false;
  const uint8_t* head = GetData();
  const uint32_t bodyLength = m_recordLength - kTileRecordHeadBytes;
  const uint8_t* body = head + kTileRecordHeadBytes;
  if (bodyLength < kTileRecordMinBody) {
    // Too short for its tile id: ignored.
    ++m_skipped;
  } else if (const PackedTileId id = UnpackTileId(ReadU64(body + 4)); id.level <= kTileMaxLevel) {
    SmartTileRecord record;
    // Points into the receive buffer, so OnRecord has to finish with the body before Consume
    // below.
    record.body = body;
    record.length = bodyLength;
    record.secondVersion = static_cast<int32_t>(ReadTileWord(head + 4));
    record.dataType = m_dataType;
    record.gridKey = GridKeyOf(id);
    OnRecord(record);
  } else {
    // A record of an impossible level is skipped, not left in the buffer.
    ++m_skipped;
    SMART_LOGI("[this=%p]tile record of level %d skipped", static_cast<void*>(this), id.level);
  }
  // Runs for skipped and refused records too; otherwise the same record would be read again
  // without end.
  Consume(m_recordLength);
  m_recordLength = 0;
  return true;
}

bool CZvSmartHttpReceiver::Receive(const void* bytes, int32_t length) {
  if (!Append(bytes, length)) {
    m_error = true;
    return false;
  }
  while (ReadRecord()) {
  }
  return !m_error;
}

// ReadRecord does not look at the result: a record refused here is consumed all the same.
bool CZvSmartHttpReceiver::OnRecord(const SmartTileRecord& record) {
  if (record.body == nullptr || record.length < kTileRecordMinBody || m_dataType != kSmartDataType) return false;
  return ReceiveKmlData(record.body, static_cast<int32_t>(record.length), record.secondVersion);
}

bool CZvSmartHttpReceiver::ReceiveKmlData(const uint8_t* body, int32_t length, int32_t secondVersion) {
  if (body == nullptr || length < static_cast<int32_t>(kTileRecordMinBody)) return false;
  const int32_t firstVersion = static_cast<int32_t>(ReadTileWord(body));
  const PackedTileId id = UnpackTileId(ReadU64(body + 4));
  if (id.level > kTileMaxLevel) return false;
  const int64_t now = NowSec();
  const std::string tileName = SmartTileName(id.x, id.y, id.level);
  const uint8_t* payload = body + kTileRecordMinBody;
  const uint32_t payloadLength = static_cast<uint32_t>(length) - kTileRecordMinBody;
  if (SmartTilePayloadIntact(payload, payloadLength)) {
    // The stored handler hears of a tile once the store has accepted it, while the render request
    // below is made whether or not the write succeeded.
    if (SaveDBCache(m_dataType, tileName, payload, payloadLength, static_cast<uint32_t>(now), firstVersion,
                    secondVersion) &&
        m_storedKey) {
      m_storedKey(GridKeyOf(id));
    }
    if (m_renderRequest) m_renderRequest();
    return true;
  }
  // A damaged tile is never kept: it is counted and requested again.
  SMART_LOGI("[this=%p]ReceiveKmlData checkCrc32 fail", static_cast<void*>(this));
  ++m_crcFailures;
  // A failure 3600 or more seconds after the window's start moves the start to now and sets the
  // count back to zero; at exactly 3599 seconds the old window goes on.
  if (now - m_crcWindowStart > kCrcFailureWindowSec) {
    m_crcFailures = 0;
    m_crcWindowStart = now;
  }
  if (m_crcFailed) m_crcFailed(GridKeyOf(id));
  return true;
}

bool CZvSmartHttpReceiver::SaveDBCache(int32_t dataType, const std::string& tileName, const uint8_t* payload,
                                       uint32_t length, uint32_t time, int32_t firstVersion, int32_t secondVersion) {
  const std::vector<uint8_t> value = SmartTileStoreValue(time, firstVersion, secondVersion, payload, length);
  const uint64_t key = SmartTileStoreKey(m_subLayerId, tileName, dataType);
  std::map<uint64_t, orvo_app::StoreBytes> entries;
  // The entry refers to the bytes of `value`, which must stay alive and unchanged until WriteBatch
  // returns.
  entries[key] = orvo_app::StoreBytes{value.data(), static_cast<uint32_t>(value.size())};
  const bool saved = m_store != nullptr && m_store->WriteBatch(orvo_app::kStoreTypeSmartTile, m_storeName, entries);
  if (!saved) {
    SMART_LOGI("[this=%p]save db failed %s, %d", static_cast<void*>(this), tileName.c_str(), 0);
    return false;
  }
  ++m_stored;
  return true;
}

}  // namespace smartmap
