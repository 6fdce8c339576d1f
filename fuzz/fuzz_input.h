// Helpers shared by the fuzz targets: the fuzzer's bytes as the forms the
// decoders take (a NUL-terminated text, UTF-16 units, values read in turn).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace fuzz {

// Writes the bytes as the whole file at `path` (for decoders that read
// files); a file that cannot be written ends the run, since every later
// check would test nothing.
inline void WriteInputFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

// The bytes as a std::string (its c_str() is NUL-terminated; embedded NULs
// end the text for decoders that read C strings).
inline std::string AsText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The bytes as little-endian 16-bit units followed by a 0 unit (an odd last
// byte is dropped).
inline std::u16string AsUtf16(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return units;
}

// Values read in turn from the fuzzer's bytes, in the host's byte order; once
// the bytes run out (a value that does not fit whole included), every value
// reads as zero.
class FuzzReader {
 public:
  FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T Take() {
    T value{};
    if (size_ - at_ >= sizeof(T)) {
      memcpy(&value, data_ + at_, sizeof(T));
      at_ += sizeof(T);
    } else {
      at_ = size_;
    }
    return value;
  }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
