/*
 * Keeps zip packages in memory by slot and hands out their entries as buffers it owns. LoadPackage
 * replaces a slot's archive and then calls ReadEntry itself for the configuration value, so that
 * buffer joins the shared entry list too. Handed-out buffers outlast the archive they came from,
 * and dropping an archive leaves the slot's version and configuration as they were.
 */
#include "techniques/cloud_shader_registry.h"

#include <string.h>

#include <utility>

namespace vitrel {

CloudShaderResourceRegistry& CloudShaderResourceRegistry::Instance() {
  static CloudShaderResourceRegistry registry;
  return registry;
}

// Slot declares bytes after archive, so plain member destruction, which runs in reverse order,
// would free the bytes while the archive still exists. Dropping the archives here keeps the right
// order.
CloudShaderResourceRegistry::~CloudShaderResourceRegistry() {
  for (Slot& slot : slots_) DropArchive(&slot);
}

void CloudShaderResourceRegistry::DropArchive(Slot* slot) {
  if (slot->archive) slot->archive->Close();
  slot->archive.reset();
  slot->bytes.reset();
}

bool CloudShaderResourceRegistry::NeedsPackage(int32_t slot) const {
  return enabled_ && ValidSlot(slot) && !slots_[slot].archive;
}

void CloudShaderResourceRegistry::LoadPackage(int32_t slot, std::unique_ptr<uint8_t[]>* bytes, uint32_t size) {
  if (bytes == nullptr) return;
  std::unique_ptr<uint8_t[]> taken = std::move(*bytes);
  if (!ValidSlot(slot)) return;
  Slot& s = slots_[slot];
  DropArchive(&s);
  s.bytes = std::move(taken);
  s.archive = std::make_unique<ZipArchive>(s.bytes.get(), s.bytes ? size : 0);
  uint32_t config_size = 0;
  const uint8_t* config = ReadEntry(slot, "config", &config_size, 0);
  // An absent entry or one of another size leaves the slot's previous value in place.
  if (config != nullptr && config_size == sizeof s.config) memcpy(&s.config, config, sizeof s.config);
}

const uint8_t* CloudShaderResourceRegistry::ReadEntry(int32_t slot, const char* name, uint32_t* size, int32_t tag) {
  if (size != nullptr) *size = 0;
  if (!ValidSlot(slot) || name == nullptr || size == nullptr) return nullptr;
  Slot& s = slots_[slot];
  if (!s.archive) return nullptr;
  if (!s.archive->last_error().empty() || s.archive->GetOpenError() != 0) {
    DropArchive(&s);
    return nullptr;
  }
  uint32_t count = 0;
  ZipEntryInfo* list = s.archive->ListEntries(&count);
  const uint8_t* result = nullptr;
  for (uint32_t i = 0; i < count && result == nullptr; ++i) {
    if (strcmp(list[i].name, name) != 0 || !s.archive->LocateFile(name)) continue;
    const uint32_t entry_size = list[i].uncompressed_size;
    // The size comes from the package's directory: a bound on what is
    // allocated for it, and the whole entry must arrive.
    if (entry_size > kMaxEntryBytes) break;
    // An empty entry still gets one byte, so it returns a non-null pointer with size 0 and stays
    // distinct from a failure.
    std::unique_ptr<uint8_t[]> buffer = std::make_unique<uint8_t[]>(entry_size == 0 ? 1 : entry_size);
    std::unique_ptr<ZipReadStream> stream = s.archive->OpenCurrentFile();
    if (!stream) break;
    uint32_t read = 0;
    while (read < entry_size) {
      // A read may deliver less than asked for, so the loop continues from what has arrived. The
      // entry size limit keeps each count within int32_t.
      const int32_t n = stream->ReadDataWithBuffer(buffer.get() + read, entry_size - read);
      if (n <= 0) break;
      read += static_cast<uint32_t>(n);
    }
    const bool whole = read == entry_size && stream->FinishedReading() == 0;
    stream.reset();
    if (!whole) break;
    *size = entry_size;
    result = buffer.get();
    // Growing the vector moves the owning pointers, not the buffers, so pointers handed out
    // earlier stay valid.
    entries_.push_back({std::move(buffer), tag});
  }
  ZipArchive::FreeEntryList(list, count);
  return result;
}

bool CloudShaderResourceRegistry::AcceptVersion(uint64_t version) const {
  (void)version;
  return false;
}

void CloudShaderResourceRegistry::SetVersion(int32_t slot, uint64_t version, int32_t length) {
  if (!ValidSlot(slot)) return;
  slots_[slot].version = version;
  slots_[slot].version_length = length;
}

}  // namespace vitrel
