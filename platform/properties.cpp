/*
 * Stores named string values in one process-wide map guarded by a single mutex. The functions
 * reject bad names before they take the lock, and values are copied in and out, so no caller holds
 * a pointer into the map.
 */
#include "platform/properties.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace platform {
namespace {

struct PropTable {
  std::mutex mutex;
  // std::less<> lets find() take a string_view, so a look-up builds no temporary std::string.
  std::map<std::string, std::string, std::less<>> values;
};

// Never destroyed: code running at exit may still read properties.
PropTable& GetPropTable() {
  static PropTable* table = new PropTable;
  return *table;
}

bool PropNameValid(const char* name) { return name != nullptr && name[0] != '\0'; }

}  // namespace

int GetSystemProperty(const char* name, char* value, size_t value_size) {
  if (!PropNameValid(name) || value == nullptr || value_size == 0) return -1;
  PropTable& table = GetPropTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.values.find(std::string_view(name));
  size_t len = 0;
  if (it != table.values.end()) {
    // Cuts the value to leave room for the zero: "abcdef" with a value_size of 4 copies "abc" and
    // returns 3.
    len = it->second.size() < value_size - 1 ? it->second.size() : value_size - 1;
    memcpy(value, it->second.data(), len);
  }
  value[len] = '\0';
  return static_cast<int>(len);
}

std::string GetSystemProperty(const char* name) {
  if (!PropNameValid(name)) return std::string();
  PropTable& table = GetPropTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.values.find(std::string_view(name));
  // The copy is made before the lock is released, so a later change of the table cannot affect it.
  return it != table.values.end() ? it->second : std::string();
}

bool SetSystemProperty(const char* name, const char* value) {
  if (!PropNameValid(name) || value == nullptr) return false;
  // Reads at most kPropValueMax bytes, however long the text is. A length of 91 passes, 92 is
  // refused.
  size_t len = strnlen(value, kPropValueMax);
  if (len >= kPropValueMax) return false;
  std::string copy(value, len);
  PropTable& table = GetPropTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.values[name] = std::move(copy);
  return true;
}

void ClearSystemProperty(const char* name) {
  if (!PropNameValid(name)) return;
  PropTable& table = GetPropTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.values.find(std::string_view(name));
  if (it != table.values.end()) table.values.erase(it);
}

void ClearSystemProperties() {
  PropTable& table = GetPropTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.values.clear();
}

}  // namespace platform
