// The obfuscation of record lines. Every record line the service writes to
// its roll files is stored as one printable line: the text with its NUL,
// padded to whole 32-bit words (every padding byte holds the padding count,
// 1 to 4), enciphered with XXTEA (Corrected Block TEA) under a 16-byte key,
// base64-encoded (RFC 4648, "=" padding) and URL-escaped ("+", "/", "="
// become %2B, %2F, %3D). The result holds only letters, digits and "%", so
// it never holds a line break.
//
// This keeps casual readers of the record directory from reading the
// lines; it protects nothing: the key is a setting of the service with a
// built-in default, and anyone holding the binary holds the key.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace rlq {

inline constexpr size_t kRecordObfuscationKeySize = 16;

// The key, read as four little-endian 32-bit words.
struct RecordObfuscationKey {
  uint8_t bytes[kRecordObfuscationKeySize];
};

// The built-in key (the service's setting defaults to it).
inline constexpr RecordObfuscationKey kDefaultRecordObfuscationKey = {
    {0x5a, 0x3c, 0x91, 0x07, 0xe4, 0x2b, 0x6d, 0xb8, 0x13, 0xf0, 0x4e, 0xa9, 0x72, 0xc5, 0x08, 0x9d}};

// Obfuscates `text` into `*out`. False for an empty text (`*out` is left
// alone); a text of 1 to 3 characters gives an empty line and true.
bool obfuscateRecord(const std::string& text, std::string* out,
                     const RecordObfuscationKey& key = kDefaultRecordObfuscationKey);
// The same for the `length` characters at `text`.
bool obfuscateRecord(const char* text, size_t length, std::string* out,
                     const RecordObfuscationKey& key = kDefaultRecordObfuscationKey);

// Restores the text of an obfuscated line into `*out`. False, with `*out`
// left alone, for an empty or malformed line (an escape cut short, a
// character outside base64, fewer than two words) and for a line whose
// padding does not check out (a line cut short, another key).
bool deobfuscateRecord(const std::string& line, std::string* out,
                       const RecordObfuscationKey& key = kDefaultRecordObfuscationKey);
// The same for the `length` characters at `line`.
bool deobfuscateRecord(const char* line, size_t length, std::string* out,
                       const RecordObfuscationKey& key = kDefaultRecordObfuscationKey);

// XXTEA over `count` words (at least 2; fewer are left as they are) with the
// key's four words: delta 0x9E3779B9, 6 + 52 / count cycles.
void xxteaEncipher(uint32_t* words, size_t count, const uint32_t key[4]);
void xxteaDecipher(uint32_t* words, size_t count, const uint32_t key[4]);

}  // namespace rlq
