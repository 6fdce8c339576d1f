// The view's light style controller: the light-shadow style records by
// render kind (a layer's id for the records of the configuration document)
// and by 64-bit primitive key. The configuration builder and the light style
// parser register records; layout reads a kind's style for a zoom level.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/style/style_record.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace maco {

class LightStyleControler {
 public:
  LightStyleControler() = default;
  virtual ~LightStyleControler() = default;
  LightStyleControler(const LightStyleControler&) = delete;
  LightStyleControler& operator=(const LightStyleControler&) = delete;

  // Appends the record to the kind's records (the controller takes a
  // reference); returns the record's index among them. Null: -1.
  virtual int32_t AddRecordForKind(int32_t kind, StyleRecord* record);
  // Registers the record under each key (a key's earlier record is
  // replaced).
  virtual void AddRecordForPrimitives(const std::vector<uint64_t>& keys, StyleRecord* record);
  // A new reference to the style of the kind's first record for the zoom
  // level, or null.
  virtual vitrel::SmartPtr<vitrel::RefCounted> FindRecord(int32_t kind, int32_t level);
  // The kind's records (new references), in registration order.
  std::vector<vitrel::SmartPtr<StyleRecord>> GetRecordsForKind(int32_t kind);
  vitrel::SmartPtr<StyleRecord> GetRecordForPrimitive(uint64_t key);
  // Removes every registered record.
  virtual void Clear();

 private:
  qtk::Mutex lock_;
  std::unordered_map<int32_t, std::vector<vitrel::SmartPtr<StyleRecord>>> by_kind_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<StyleRecord>> by_primitive_;
};

}  // namespace maco
