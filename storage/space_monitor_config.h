// The space monitor's configuration: which cache container looks after each
// directory below the storage root and how much it may keep. The rows come
// from the dynamic file "otecj" (scrambled JSON placed by the host) or, when
// it is missing or unreadable, from the built-in table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

namespace gc_dir_config {

// One configuration row. Sizes are mebibytes, ages days; -1 means no limit.
struct ExcelCol {
  std::string path;  // relative to the storage root
  bool isExternal = false;
  int32_t containerType = 0;
  float maxSize = 0;
  int32_t maxFileCount = 0;
  float maxDays = 0;
  int32_t strategy = 0;
  bool isClearTopDirOnly = false;
  int32_t kind = 0;  // only the built-in table sets it
  float reservedSize = 0;
  int32_t reservedFileCount = 0;
  float reservedDays = 0;  // read from text as an integer
  bool encryptedDb = false;
  bool encryptedRecord = false;
  bool forceThin = false;
  bool onekeyClean = false;
  int32_t moduleToken = 0;
  int32_t bizId = 0;
  int32_t groupId = 0;
};

// Number of rows of the built-in table.
constexpr size_t kInCodeRowCount = 108;
// Name of the dynamic file and the directory below the storage root that
// holds it.
constexpr char kDynamicConfigName[] = "otecj";
constexpr char kDynamicConfigDir[] = "/logs/sab";

// The built-in rows.
const std::vector<ExcelCol>& inCodeRows();

// Decodes the bytes of a dynamic file: checks the trailer (last byte = length
// - 2, byte before = sum of the bytes before it, both mod 256) and the frame,
// unscrambles and parses the JSON array of rows. False when any step fails;
// a document that is not an array gives true with no rows.
bool decodeDynamicConfig(const uint8_t* data, size_t size, std::vector<ExcelCol>* rows);
// Scrambles `text` the way the dynamic file's body is scrambled (with a pad
// in front chosen by the length); the database sources derive their page
// key with it.
std::string scramble(const std::string& text);
// Frames, scrambles and adds the trailer: the bytes of a dynamic file
// holding `json`, as decodeDynamicConfig reads them.
std::string encodeDynamicConfig(const std::string& json);

// The process-wide configuration (made on first use, never destroyed).
class SpaceMonitorConfig {
 public:
  static SpaceMonitorConfig& instance();

  // The storage root below which the dynamic file lies.
  void setRootPath(const std::string& root);
  std::string rootPath() const;

  // Loads the rows once: the dynamic file below "<root>/logs/sab" when it
  // gives rows, else the built-in table.
  void load();
  // Reads "<directory>/otecj". False (rows untouched) when it is missing or
  // unreadable.
  bool injectDynamicConfig(const std::string& directory, std::vector<ExcelCol>* rows) const;
  // The built-in table.
  void useInCodeConfig();

  // A copy of the rows.
  std::vector<ExcelCol> rows() const;
  void setRows(std::vector<ExcelCol> rows);

  // The usage-tracking switch (false at start).
  bool usageTracking() const;
  void setUsageTracking(bool on);

  SpaceMonitorConfig() = default;  // tests; the process uses instance()

 private:
  mutable std::mutex mutex_;
  std::string root_;
  std::vector<ExcelCol> rows_;
  bool usageTracking_ = false;
};

}  // namespace gc_dir_config
