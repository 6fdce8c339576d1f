// The render engine's device table: counted references to the render devices
// of the process by integer key. A key keeps its position once entered, so a
// device entered again under the same key gets the same position.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class DeviceTable {
 public:
  DeviceTable() = default;
  ~DeviceTable() = default;
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // Enters `object` (a counted reference is kept) under `key` and returns its
  // position: a new key gets the next position, a known key its old one (the
  // reference there is replaced). A null object is refused: kInvalidIndex.
  int32_t Enter(int32_t key, RefCounted* object);
  // Releases the reference of `key` (the position stays reserved for the
  // key); returns the position, or kInvalidIndex for an unknown key.
  int32_t Remove(int32_t key);
  // Position of `key`, or kInvalidIndex.
  int32_t PositionOf(int32_t key);
  // A counted reference to the object at `position`, or null.
  SmartPtr<RefCounted> At(int32_t position);

 private:
  qtk::Mutex lock_;
  std::map<int32_t, int32_t> positions_;
  std::vector<SmartPtr<RefCounted>> objects_;
};

// The process-wide table of the render engine.
DeviceTable& GetDeviceTable();

}  // namespace vitrel
