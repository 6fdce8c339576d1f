// The process's registry of downloaded shader resource packages (zip
// archives delivered with the style resources). The map view offers it the
// package of slot 0 and the package's version, and reads whether it is
// enabled at view creation. It starts disabled and nothing enables it: while
// disabled, views load no package and no version is accepted.
//
// Not locked: called from the map view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/codec/zip_archive.h"

namespace vitrel {

class CloudShaderResourceRegistry {
 public:
  // The one slot.
  static constexpr int32_t kSlotCount = 1;
  // Largest entry ReadEntry hands out.
  static constexpr uint32_t kMaxEntryBytes = 64u * 1024 * 1024;

  // The process's registry, made on the first call.
  static CloudShaderResourceRegistry& Instance();

  CloudShaderResourceRegistry() = default;
  ~CloudShaderResourceRegistry();
  CloudShaderResourceRegistry(const CloudShaderResourceRegistry&) = delete;
  CloudShaderResourceRegistry& operator=(const CloudShaderResourceRegistry&) = delete;

  bool IsEnabled() const { return enabled_; }
  // True only when the registry is enabled and `slot` holds no archive.
  bool NeedsPackage(int32_t slot) const;
  // Takes over `*bytes` (size bytes; *bytes is null afterwards), replacing
  // the slot's archive, and reads its "config" entry: exactly 4 bytes
  // become the slot's configuration value. Nothing for a slot that does not
  // exist (the bytes are still taken and freed).
  void LoadPackage(int32_t slot, std::unique_ptr<uint8_t[]>* bytes, uint32_t size);
  // The entry named `name` (byte-wise, case-sensitive) of the slot's
  // archive in a new buffer the registry keeps until it is destroyed (the
  // caller must not free it), its size in *size; null with size 0 when
  // there is no archive, no such entry, the entry is larger than
  // kMaxEntryBytes or cannot be read. An archive that failed to open or
  // holds an error is dropped from its slot.
  const uint8_t* ReadEntry(int32_t slot, const char* name, uint32_t* size, int32_t tag);
  // No version is accepted.
  bool AcceptVersion(uint64_t version) const;
  void SetVersion(int32_t slot, uint64_t version, int32_t length);

  uint64_t version(int32_t slot) const { return ValidSlot(slot) ? slots_[slot].version : 0; }
  int32_t version_length(int32_t slot) const { return ValidSlot(slot) ? slots_[slot].version_length : 0; }
  uint32_t config(int32_t slot) const { return ValidSlot(slot) ? slots_[slot].config : 0; }
  size_t handed_out() const { return entries_.size(); }

 private:
  struct Slot {
    std::unique_ptr<ZipArchive> archive;
    // The bytes under the archive; they outlive it.
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t version = 0;
    int32_t version_length = 0;
    uint32_t config = 0;
  };
  struct Entry {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t tag = 0;
  };

  static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
  void DropArchive(Slot* slot);

  Slot slots_[kSlotCount];
  std::vector<Entry> entries_;
  bool enabled_ = false;
};

}  // namespace vitrel
