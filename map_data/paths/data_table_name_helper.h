// Which table of a store file holds a data type, and which columns hold its
// key and its values, for offline and online files; for data of a
// registered data source, the names of its registration.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace veld {

class DataSourceRegistry;
class IDataProvider;

class DataTableNameHelper {
 public:
  DataTableNameHelper();

  // Offline names ignore the source id; online with a source id the
  // source's names (empty for an unregistered source or without a
  // registry). A data type outside 0..123 gives an empty name.
  std::string getTableName(uint32_t dataType, bool offline, int32_t sourceId) const;
  std::string getKeyColumn(uint32_t dataType, bool offline, int32_t sourceId) const;
  std::string getValueColumn(uint32_t dataType, bool offline, int32_t sourceId) const;

  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  // The registry of data sources (not owned).
  void setDataSourceRegistry(const DataSourceRegistry* registry) { registry_ = registry; }

 private:
  enum class Column { kTable, kKey, kValue };
  std::string lookUp(uint32_t dataType, bool offline, int32_t sourceId, Column column) const;

  std::vector<std::string> offlineTables_;
  std::vector<std::string> offlineValueColumns_;
  std::vector<std::string> offlineKeyColumns_;
  std::vector<std::string> onlineTables_;
  std::vector<std::string> onlineValueColumns_;
  std::vector<std::string> onlineKeyColumns_;
  IDataProvider* provider_ = nullptr;
  const DataSourceRegistry* registry_ = nullptr;
};

}  // namespace veld
