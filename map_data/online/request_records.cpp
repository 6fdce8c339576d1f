#include "map_data/online/request_records.h"

#include "qtk_serialize/serialize_json.h"

namespace fsdata {

void readParamRecord(const std::string& text, Serialize::Serializable* record) {
  if (record == nullptr || text.empty()) return;
  Serialize::JsonReader reader(text.c_str());
  // A partial read keeps what it could read; the rest stays at its defaults.
  (void)Serialize::ReadRecord(record, &reader);
}

}  // namespace fsdata
