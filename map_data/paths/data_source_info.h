// Description of a named blob store that a module registers as a data
// source: its name, where its file lies, and the data type, table and
// columns of its rows. Created and released through the data provider,
// filled by the registering module and copied by the data-source registry.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class DataSourceInfo {
 public:
  // Data type of a description whose table was never set; refused by the
  // registry.
  static constexpr int32_t kNoDataType = -1;

  DataSourceInfo();
  virtual ~DataSourceInfo();

  // Null or empty: false, nothing changes.
  virtual bool setName(const char* name);
  // Null when empty.
  virtual const char* getName() const;
  // A null or empty file name: false, nothing changes. Else the file name is
  // stored, and the directory when it is neither null nor empty.
  virtual bool setLocation(const char* directory, const char* fileName);
  // Null when empty.
  virtual const char* getDirectory() const;
  virtual const char* getFileName() const;
  virtual bool setFlag(int32_t flag);
  virtual int32_t getFlag() const;
  // Any of the three texts null or empty: false, nothing stored.
  virtual bool setTable(int32_t dataType, const char* table, const char* keyColumn, const char* valueColumn);
  virtual int32_t getDataType() const;
  // The texts, possibly empty (never null).
  virtual const char* getTableName() const;
  virtual const char* getKeyColumn() const;
  virtual const char* getValueColumn() const;

 private:
  std::string name_;
  std::string directory_;
  std::string fileName_;
  int32_t flag_ = 0;
  std::string table_;
  std::string keyColumn_;
  std::string valueColumn_;
  int32_t dataType_ = kNoDataType;
};

}  // namespace veld
