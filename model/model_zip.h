// Zip archives in memory as the model packs read them (image-based
// lighting, UV animation): every entry that is not Mac metadata, capped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace md {

// Entries whose name holds this are skipped.
inline constexpr char kZipMacMetadata[] = "__MACOSX/.";

struct ZipLimits {
  uint32_t max_entry_bytes = 0;  // as listed and as read
  uint32_t max_entries = 0;      // of the listing
};

// Calls `take` with the name and bytes of every entry of the zip at `data`
// that is not Mac metadata, in archive order. Entries beyond the byte cap
// (as listed or as read), entries that do not read to their end with a good
// CRC, and listing entries beyond the entry cap are skipped. False when the
// data is no zip archive.
bool ForEachZipEntry(const uint8_t* data, size_t size, const ZipLimits& limits,
                     const std::function<void(const std::string& name, const std::vector<uint8_t>& bytes)>& take);

}  // namespace md
