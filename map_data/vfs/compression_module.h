// Compression modules of the compressed store container and their record
// cipher.
//
// A module is chosen by name from a fixed table ("zlib", "zstd", "bsr"); the
// name of the module that wrote a container stands in its header. A module
// context holds the level and, when the store was opened with a password,
// the record cipher: AES-128 over the first (at most four) 16-byte blocks of
// each record, block by block; the rest of the record stays plain.
//
// Record form of "bsr": a 16-bit big-endian prefix length P, the P bytes
// before the page's longest run of zero bytes (the first of equally long
// ones), then the bytes after it; the run's length is the page size minus
// (record length - 2).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace fsdata {

class CompressionContext;

struct CompressionModule {
  const char* name;
  // The largest record that compressing n bytes can produce.
  size_t (*bound)(size_t n);
  // 0 on success; *outLen is the capacity on entry, the record length on return.
  int (*compress)(const CompressionContext& ctx, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen);
  // 0 on success; *outLen is the page size on entry, the bytes produced on return.
  int (*uncompress)(const CompressionContext& ctx, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen);
};

// The table entry of `name` (compared exactly), or null.
const CompressionModule* findCompressionModule(const std::string& name);

// AES-128 over the first blocks of a record (see above).
class RecordCipher {
 public:
  // The key is the password's first 16 bytes, zero-padded; null when the
  // cipher cannot be set up.
  static std::unique_ptr<RecordCipher> create(const std::string& password);
  ~RecordCipher();
  RecordCipher(const RecordCipher&) = delete;
  RecordCipher& operator=(const RecordCipher&) = delete;

  // Number of bytes enciphered in a record of `length` bytes.
  static size_t cipheredBytes(size_t length);
  bool encrypt(uint8_t* record, size_t length) const;
  bool decrypt(const uint8_t* in, uint8_t* out, size_t length) const;

 private:
  RecordCipher();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One per open compressed container.
class CompressionContext {
 public:
  // `level` as given by the store's URI (kDefaultLevel when absent); a
  // password (present) sets up the cipher. Result 0, or 7 when the cipher
  // cannot be built.
  static int open(const CompressionModule* module, int level, const std::string* password,
                  std::unique_ptr<CompressionContext>* out);

  const CompressionModule& module() const { return *module_; }
  int level() const { return level_; }
  bool ciphered() const { return cipher_ != nullptr; }

  // Compresses (and enciphers) one page into `record`. 0 on success.
  int compressPage(const uint8_t* page, size_t pageSize, std::vector<uint8_t>* record);
  // Deciphers and uncompresses one record into exactly `pageSize` bytes;
  // anything else fails. 0 on success.
  int uncompressPage(const uint8_t* record, size_t length, uint8_t* page, size_t pageSize);

 private:
  CompressionContext(const CompressionModule* module, int level) : module_(module), level_(level) {}
  const CompressionModule* module_;
  int level_;
  std::unique_ptr<RecordCipher> cipher_;
  std::vector<uint8_t> scratch_;  // deciphered record
};

}  // namespace fsdata
