// Zip archives held in memory as their users read them: open, list every
// entry, then locate each listed name and read it to its end in small
// pieces (bounded), finish it and release the stream.
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "qtk/codec/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  vitrel::ZipArchive archive(data, static_cast<uint32_t>(size));
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  if ((entries == nullptr) != (count == 0)) __builtin_trap();
  if (archive.GetOpenError() != 0 && entries != nullptr) __builtin_trap();
  // Inflated bytes per input are bounded so that a small bomb stays quick.
  uint64_t budget = uint64_t{8} << 20;
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    if (entries[i].name == nullptr) __builtin_trap();
    if (!archive.LocateFile(entries[i].name)) continue;
    std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
    uint8_t chunk[1024];
    int32_t n = 0;
    while (budget > 0 && (n = stream->ReadDataWithBuffer(chunk, sizeof chunk)) > 0) {
      if (n > static_cast<int32_t>(sizeof chunk)) __builtin_trap();
      budget = budget > static_cast<uint64_t>(n) ? budget - static_cast<uint64_t>(n) : 0;
    }
    stream->FinishedReading();
  }
  vitrel::ZipArchive::FreeEntryList(entries, count);
  archive.LocateFile("config");
  archive.Close();
  return 0;
}
