// The local database engine: holds the configuration of the data layer's
// offline databases and names each per-area database file. It opens no
// database; the database managers open the files it names.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace data_engine {

// Configuration of the offline databases. Only the root directory is read
// here; the other fields belong to the caller and are kept as given.
struct LocalDbConfig {
  std::string rootDir;
  std::string text1;
  std::string text2;
  int64_t number1 = 0;
  int64_t number2 = 0;
  int64_t number3 = 0;
  int32_t flags = 0;
};

// Kinds of database file of an area (see kLocalDbFileNames).
constexpr uint32_t kLocalDbKindFirst = 1;
constexpr uint32_t kLocalDbKindLast = 9;

// File names by kind, index 0 for kind 1. Kind 2 names "m3" and kind 3 "m2";
// kind 7 has no file of its own.
constexpr const char* kLocalDbFileNames[kLocalDbKindLast] = {
    "m1.kpz", "m3.kpz", "m2.kpz", "m4_pro.kpz", "m5a.kpz", "m5b.kpz", "", "m2_lane.kpz", "m2_adas.kpz",
};

class IFsDataLocalDbEngine {
 public:
  // Copies the whole configuration when its root directory is not empty;
  // otherwise changes nothing and answers false.
  virtual bool setConfig(const LocalDbConfig& config) = 0;
  virtual const LocalDbConfig& getConfig() const = 0;
  // The path of the file of `dbKind` for the area: root, "a<area>" (the
  // area written as a signed number), file name. Empty for kinds outside
  // 1-9; for kind 7 the area directory itself.
  virtual std::string getDbFilePath(uint32_t areaCode, uint32_t dbKind) const = 0;
  virtual ~IFsDataLocalDbEngine() {}
};

// A new engine holding `config`, or null (logged "set config error") when
// the configuration has no root directory.
std::unique_ptr<IFsDataLocalDbEngine> fsdata_createLocalDbEngine(const LocalDbConfig& config);

}  // namespace data_engine
