// Reading of a cloud bundle package: a zip archive held in memory (through
// minizip), its entries read under a cap per asset type, and the package's
// "md5.json" digest list against which every entry is checked before
// anything of the package is stored.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/codec/zip_archive.h"

namespace style_cloud {

// Outcome of reading one entry.
enum class BundleEntryRead {
  kOk,
  kNotFound,      // no entry of that name
  kOpenFailed,    // unsupported method, encrypted or a damaged local header
  kReadFailed,    // the inflater failed
  kTooLarge,      // more bytes than the entry's cap
  kSizeMismatch,  // bytes read differ from the size the directory declares
  kCrcMismatch,   // the stored CRC-32 does not match the bytes
};

// The cap on the inflated bytes of an entry: assets_info and md5.json are
// small documents, icon sets are the largest resources.
size_t BundleEntryCap(const std::string& name);

// A zip archive over bytes that stay the caller's and must outlive it.
class CloudBundleZip {
 public:
  CloudBundleZip();
  ~CloudBundleZip();
  CloudBundleZip(const CloudBundleZip&) = delete;
  CloudBundleZip& operator=(const CloudBundleZip&) = delete;

  // Opens the archive; false (with minizip's code in `*error` when given)
  // when the bytes are no zip archive.
  bool open(const uint8_t* bytes, size_t size, int* error);
  bool isOpen() const { return file_ != nullptr; }
  void close();

  // The entry names in archive order. False when the central directory is
  // damaged, holds more than kPackageMaxEntries entries or a name longer
  // than kEntryNameMaxChars (`names` then holds those before the fault).
  // The directory is walked once, on the first call (or the first
  // locate), and the listing kept until the archive is closed.
  bool listEntries(std::vector<std::string>& names);

  // Makes the first entry named `name` current: looked up in the listing
  // and reached directly, so that going through all entries by name stays
  // one pass over the directory. Only entries of the listing are found.
  bool locate(const std::string& name);

  // Bytes minizip has read from the archive since it was opened.
  uint64_t bytesRead() const { return memory_.bytes_read; }

  // Reads the current entry whole (at most `cap` bytes) into `out`. The size
  // in the zip headers is only compared with what was read, never used to
  // size a buffer.
  BundleEntryRead readCurrent(size_t cap, std::vector<uint8_t>& out);

 private:
  // Where an entry's header stands in the central directory (minizip's
  // unz64_file_pos).
  struct EntryPosition {
    uint64_t directoryOffset = 0;
    uint64_t number = 0;
  };
  // Walks the central directory once: names_, positions_ and firstByName_.
  void walkDirectory();

  // The bytes under the open archive and what minizip has read of them.
  vitrel::ZipMemorySource memory_;
  void* file_ = nullptr;  // unzFile
  bool walked_ = false;
  bool listComplete_ = false;
  std::vector<std::string> names_;
  std::vector<EntryPosition> positions_;
  std::unordered_map<std::string, size_t> firstByName_;
};

// Parses "md5.json": a JSON object from entry name to the 32 hex digits of
// the entry's MD5 digest. False when the text is no such object (a value
// that is no string of 32 hex digits included). Digits are kept in lower case.
bool ParseBundleMd5List(const uint8_t* bytes, size_t size, std::map<std::string, std::string>& out);

// Checks every entry of an open package against its "md5.json": the list
// must exist and parse, each entry other than the list itself and the
// "__MACOSX" ones must be listed with its digest, be read whole within its
// cap and hold at least one byte, and no name may occur twice. False at the first failure, with the
// offending entry name in `*failedEntry` when given.
bool VerifyBundleEntries(CloudBundleZip& zip, std::string* failedEntry);

}  // namespace style_cloud
