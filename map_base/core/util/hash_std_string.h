// The 32-bit text hash of the map core (multiplier 0xc6a4a793, seed
// 0xbc9f1d34): language codes, style group files and tile etags are hashed
// with it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace veld {

uint32_t HashBytes(const void* data, size_t size);
inline uint32_t HashStdString(const std::string& text) { return HashBytes(text.data(), text.size()); }

}  // namespace veld
