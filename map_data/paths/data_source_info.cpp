/*
 * Holds the description of a source as owned copies of the texts it is given. Setters test their
 * required texts before storing, so a refused call leaves the earlier values whole. Getters return
 * pointers into the members, which hold only until that text is set again or the object is
 * destroyed.
 */
#include "map_data/paths/data_source_info.h"

namespace veld {

namespace {

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

DataSourceInfo::DataSourceInfo() = default;
DataSourceInfo::~DataSourceInfo() = default;

bool DataSourceInfo::setName(const char* name) {
  if (!HasText(name)) return false;
  name_ = name;
  return true;
}

const char* DataSourceInfo::getName() const { return TextOrNull(name_); }

bool DataSourceInfo::setLocation(const char* directory, const char* fileName) {
  if (!HasText(fileName)) return false;
  // A missing directory does not clear one stored by an earlier call; only the file name is
  // replaced.
  if (HasText(directory)) directory_ = directory;
  fileName_ = fileName;
  return true;
}

const char* DataSourceInfo::getDirectory() const { return TextOrNull(directory_); }
const char* DataSourceInfo::getFileName() const { return TextOrNull(fileName_); }

bool DataSourceInfo::setFlag(int32_t flag) {
  flag_ = flag;
  return true;
}

int32_t DataSourceInfo::getFlag() const { return flag_; }

// The data type is stored unchecked; the registry refuses a negative one when the source is
// registered.
bool DataSourceInfo::setTable(int32_t dataType, const char* table, const char* keyColumn, const char* valueColumn) {
  if (!HasText(table) || !HasText(keyColumn) || !HasText(valueColumn)) return false;
  dataType_ = dataType;
  table_ = table;
  keyColumn_ = keyColumn;
  valueColumn_ = valueColumn;
  return true;
}

int32_t DataSourceInfo::getDataType() const { return dataType_; }
const char* DataSourceInfo::getTableName() const { return table_.c_str(); }
const char* DataSourceInfo::getKeyColumn() const { return keyColumn_.c_str(); }
const char* DataSourceInfo::getValueColumn() const { return valueColumn_.c_str(); }

}  // namespace veld
