/*
 * Spreads the rows of the static name table into six vectors indexed by data type and answers name
 * queries from them. The three public getters differ only in the column they ask lookUp for. An
 * offline request is settled first, then a registered source, and the built-in online names come
 * last.
 */
#include "map_data/paths/data_table_name_helper.h"

#include "map_data/paths/data_file_naming.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_table_names.h"

namespace veld {

// Each vector starts with an empty text in every slot, so a data type without a row yields empty
// names.
DataTableNameHelper::DataTableNameHelper()
    : offlineTables_(kDataTypeTableEntries),
      offlineValueColumns_(kDataTypeTableEntries),
      offlineKeyColumns_(kDataTypeTableEntries),
      onlineTables_(kDataTypeTableEntries),
      onlineValueColumns_(kDataTypeTableEntries),
      onlineKeyColumns_(kDataTypeTableEntries) {
  for (const DataTableNames& n : kDataTableNames) {
    offlineTables_[n.dataType] = n.offlineTable;
    offlineValueColumns_[n.dataType] = n.offlineValueColumns;
    offlineKeyColumns_[n.dataType] = n.offlineKeyColumn;
    onlineTables_[n.dataType] = n.onlineTable;
    onlineValueColumns_[n.dataType] = n.onlineValueColumn;
    onlineKeyColumns_[n.dataType] = n.onlineKeyColumn;
  }
}

std::string DataTableNameHelper::lookUp(uint32_t dataType, bool offline, int32_t sourceId, Column column) const {
  // A negative data type passed as unsigned turns into a huge number (-1 becomes 4294967295) and
  // fails this one check too.
  if (dataType >= static_cast<uint32_t>(kDataTypeTableEntries)) return std::string();
  if (offline) {
    switch (column) {
      case Column::kTable:
        return offlineTables_[dataType];
      case Column::kKey:
        return offlineKeyColumns_[dataType];
      case Column::kValue:
        return offlineValueColumns_[dataType];
    }
  }
  // The source's own names replace the built-in ones here, whatever the data type. Type 10 without
  // a source gives the value column "c".
  if (sourceId != 0) {
    if (registry_ == nullptr) return std::string();
    switch (column) {
      case Column::kTable:
        return registry_->getTableName(sourceId);
      case Column::kKey:
        return registry_->getKeyColumn(sourceId);
      case Column::kValue:
        return registry_->getValueColumn(sourceId);
    }
  }
  switch (column) {
    case Column::kTable:
      return onlineTables_[dataType];
    case Column::kKey:
      return onlineKeyColumns_[dataType];
    case Column::kValue:
      return onlineValueColumns_[dataType];
  }
  return std::string();
}

std::string DataTableNameHelper::getTableName(uint32_t dataType, bool offline, int32_t sourceId) const {
  return lookUp(dataType, offline, sourceId, Column::kTable);
}
std::string DataTableNameHelper::getKeyColumn(uint32_t dataType, bool offline, int32_t sourceId) const {
  return lookUp(dataType, offline, sourceId, Column::kKey);
}
std::string DataTableNameHelper::getValueColumn(uint32_t dataType, bool offline, int32_t sourceId) const {
  return lookUp(dataType, offline, sourceId, Column::kValue);
}

}  // namespace veld
