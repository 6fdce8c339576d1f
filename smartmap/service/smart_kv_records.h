// The smart map's small records in the view's key-value store (kind 81):
// two-level records (a section maps each type to a record section that
// holds the record's items and the time of its first save), one-level items
// written by mode, and the close-button records that hide a closed card
// again when its scene is opened later and expire after three days.
//
// Threads: the view's logic thread; the store is the only shared party.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

namespace fsdata {
class MapDataLoader;
}  // namespace fsdata

namespace vitrel {
class Variants;
}  // namespace vitrel

namespace smartmap {

inline constexpr int32_t kSmartRecordStoreKind = 81;
inline constexpr char kSmartClickStoreName[] = "smart_clickv2.kpz";
inline constexpr char kSmartRecordClickSection[] = "smart_recordClick";
inline constexpr char kSmartCloseButtonSection[] = "smart_closebutton";
inline constexpr char kSmartRecordAutoIdKey[] = "kvdb_autoId";
inline constexpr char kSmartRecordTimestampKey[] = "kvdb_timestamp";
// A close-button record older than this many seconds is purged.
inline constexpr int64_t kSmartCloseButtonLifeSeconds = 259200;

// How a one-level item is written.
inline constexpr int32_t kSmartRecordModeCount = 1;
inline constexpr int32_t kSmartRecordModeOverwrite = 2;
inline constexpr int32_t kSmartRecordModeWriteOnce = 3;

class SmartKvRecords {
 public:
  using Clock = std::function<int64_t()>;
  // A closed card found for a scene: its packed placemark id and value.
  using ClosedCardVisitor = std::function<void(const std::string& packedPlacemarkId, const std::string& value)>;

  // `store` (null: nothing is read or written) outlives the records; the
  // clock gives whole seconds (GetCurrentTimeSec unless given).
  explicit SmartKvRecords(fsdata::MapDataLoader* store, Clock clock = Clock());

  void setStore(fsdata::MapDataLoader* store) { m_store = store; }
  void setTable(const std::string& table) { m_table = table; }
  const std::string& table() const { return m_table; }

  // `content` holds a key and a value. False when nothing was written.
  bool save2Level(const std::string& section, const std::string& type, const vitrel::Variants& content, int32_t mode);
  bool save1Level(const std::string& section, const vitrel::Variants& item, int32_t mode);
  // Removes the close-button records older than their life, the first time
  // only; later calls do nothing.
  void purgeExpiredOnce();
  bool purged() const { return m_purged; }
  // Visits the closed cards recorded for `sceneKey`.
  void restoreClosedCards(const std::string& sceneKey, const ClosedCardVisitor& visit);

  // The name of the record section of a counter: "<section>_<hex>".
  static std::string RecordSectionName(const std::string& section, uint32_t counter);

 private:
  bool get(const std::string& section, const std::string& key, std::string& value);
  bool set(const std::string& section, const std::string& key, const std::string& value);

  fsdata::MapDataLoader* m_store;
  Clock m_clock;
  std::string m_table = kSmartClickStoreName;
  bool m_purged = false;
};

}  // namespace smartmap
