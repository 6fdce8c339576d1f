/*
 * Reads a zip package held in memory through minizip and checks its entries against the MD5 list
 * inside it. After open, the first call of listEntries or locate walks the directory once and
 * keeps names and positions; locate then moves minizip to an entry and readCurrent inflates it
 * under a size cap. The current entry is state inside the minizip handle, so a read belongs
 * directly after a successful locate. VerifyBundleEntries runs this whole sequence for a package.
 */
#include "style/cloud/cloud_bundle_zip.h"

#include <cjson/cJSON.h>
#include <minizip/unzip.h>
#include <string.h>

#include <set>

#include "qtk/checksum.h"
#include "style/cloud/cloud_bundle_constants.h"

namespace style_cloud {

namespace {

// Length of an MD5 digest as hex text.
constexpr size_t kMd5HexChars = 32;
// Compression methods a package entry may use: stored and deflate (zlib).
// minizip opens a bzip2 entry (12) without a bzip2 decoder as its raw
// stream, unchecked, and refuses the other methods itself.
constexpr uLong kZipMethodStored = 0;
// The numeric value is 8, the number that the zip format also uses for deflate.
constexpr uLong kZipMethodDeflate = Z_DEFLATED;
// General-purpose flag bits: enciphered, strong encryption. A package never
// holds enciphered entries, and minizip would read one as its ciphertext.
constexpr uLong kZipFlagEncrypted = 0x1;
constexpr uLong kZipFlagStrongEncryption = 0x40;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool IsHexDigits(const char* text) {
  if (text == nullptr || strlen(text) != kMd5HexChars) return false;
  for (size_t i = 0; i < kMd5HexChars; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

// Matches parts of names, and the order of the tests decides: a name holding both "assets_info"
// and "icon" gets the 1 MiB cap, not the 128 MiB one.
size_t BundleEntryCap(const std::string& name) {
  if (Contains(name, kAssetsInfoMarker) || Contains(name, kMd5ListName)) return kEntryCapInfo;
  if (Contains(name, "icon")) return kEntryCapIcons;
  return kEntryCapDefault;
}

CloudBundleZip::CloudBundleZip() = default;

CloudBundleZip::~CloudBundleZip() { close(); }

bool CloudBundleZip::open(const uint8_t* bytes, size_t size, int* error) {
  // Must come before memory_ is filled again, because a handle still open reads through that same
  // struct.
  close();
  if (error != nullptr) *error = UNZ_OK;
  if (bytes == nullptr || size == 0) {
    if (error != nullptr) *error = UNZ_PARAMERROR;
    return false;
  }
  // The bytes are not copied. The caller has to keep them alive and unchanged until close or the
  // next open.
  memory_.bytes = bytes;
  memory_.size = size;
  memory_.position = 0;
  memory_.bytes_read = 0;
  zlib_filefunc64_def functions;
  vitrel::FillZipMemoryFunctions(&functions, &memory_);
  file_ = unzOpen2_64("", &functions);
  if (file_ == nullptr) {
    if (error != nullptr) *error = UNZ_BADZIPFILE;
    return false;
  }
  return true;
}

// Can be called again at any time. The cached directory goes with the handle, since its positions
// mean nothing for another package.
void CloudBundleZip::close() {
  if (file_ != nullptr) unzClose(static_cast<unzFile>(file_));
  file_ = nullptr;
  walked_ = false;
  listComplete_ = false;
  names_.clear();
  positions_.clear();
  firstByName_.clear();
}

void CloudBundleZip::walkDirectory() {
  // Set before the walk has succeeded, so a damaged directory is walked only once. The names found
  // up to the damage stay, with listComplete_ false.
  walked_ = true;
  listComplete_ = false;
  names_.clear();
  positions_.clear();
  firstByName_.clear();
  if (file_ == nullptr) return;
  unzFile file = static_cast<unzFile>(file_);
  int rc = unzGoToFirstFile(file);
  if (rc == UNZ_END_OF_LIST_OF_FILE) {
    listComplete_ = true;
    return;
  }
  char name[kEntryNameMaxChars + 2];
  while (rc == UNZ_OK) {
    // Reached only when a further entry exists, so a package of exactly 65536 entries still counts
    // as complete.
    if (names_.size() >= kPackageMaxEntries) return;
    unz_file_info64 info;
    unz64_file_pos position;
    if (unzGetCurrentFileInfo64(file, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return;
    // A longer name is refused instead of being cut, because a cut name could equal that of
    // another entry.
    if (info.size_filename > kEntryNameMaxChars) return;
    if (unzGetFilePos64(file, &position) != UNZ_OK) return;
    name[info.size_filename] = '\0';
    names_.emplace_back(name, strnlen(name, info.size_filename));
    positions_.push_back({position.pos_in_zip_directory, position.num_of_file});
    // The first entry of a name is the one a look-up finds.
    firstByName_.emplace(names_.back(), names_.size() - 1);
    rc = unzGoToNextFile(file);
  }
  listComplete_ = rc == UNZ_END_OF_LIST_OF_FILE;
}

// On false the names found so far are still handed out, so the caller has to check the result
// before treating the list as complete.
bool CloudBundleZip::listEntries(std::vector<std::string>& names) {
  names.clear();
  if (file_ == nullptr) return false;
  if (!walked_) walkDirectory();
  names = names_;
  return listComplete_;
}

bool CloudBundleZip::locate(const std::string& name) {
  if (file_ == nullptr || name.empty() || name.size() > kEntryNameMaxChars) return false;
  // The walk moves minizip's current entry, so it has to happen before the positioning below.
  if (!walked_) walkDirectory();
  // Case-sensitive, the first entry of the name.
  auto found = firstByName_.find(name);
  if (found == firstByName_.end()) return false;
  unz64_file_pos position;
  position.pos_in_zip_directory = positions_[found->second].directoryOffset;
  position.num_of_file = positions_[found->second].number;
  return unzGoToFilePos64(static_cast<unzFile>(file_), &position) == UNZ_OK;
}

// Reads the entry minizip stands on, whichever that is. The output is filled only for kOk.
BundleEntryRead CloudBundleZip::readCurrent(size_t cap, std::vector<uint8_t>& out) {
  out.clear();
  if (file_ == nullptr) return BundleEntryRead::kNotFound;
  unzFile file = static_cast<unzFile>(file_);
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return BundleEntryRead::kOpenFailed;
  }
  if (info.compression_method != kZipMethodStored && info.compression_method != kZipMethodDeflate) {
    return BundleEntryRead::kOpenFailed;
  }
  if ((info.flag & (kZipFlagEncrypted | kZipFlagStrongEncryption)) != 0) return BundleEntryRead::kOpenFailed;
  if (unzOpenCurrentFile(file) != UNZ_OK) return BundleEntryRead::kOpenFailed;
  BundleEntryRead result = BundleEntryRead::kOk;
  std::vector<uint8_t> chunk(kEntryReadChunk);
  for (;;) {
    const int n = unzReadCurrentFile(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n < 0) {
      result = n == UNZ_CRCERROR ? BundleEntryRead::kCrcMismatch : BundleEntryRead::kReadFailed;
      break;
    }
    if (n == 0) break;
    // Counts the bytes really inflated, not the size the entry declares, and tests before
    // appending, so the output never grows past the cap. An entry of exactly the cap passes.
    if (out.size() + static_cast<size_t>(n) > cap) {
      result = BundleEntryRead::kTooLarge;
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  // minizip reports a wrong checksum of a fully read entry when the entry is closed, so this
  // result matters. It is looked at only if reading went well, which keeps an earlier cause from
  // being overwritten.
  const int closed = unzCloseCurrentFile(file);
  if (result == BundleEntryRead::kOk) {
    if (out.size() != info.uncompressed_size) {
      result = BundleEntryRead::kSizeMismatch;
    } else if (closed == UNZ_CRCERROR) {
      result = BundleEntryRead::kCrcMismatch;
    } else if (closed != UNZ_OK) {
      result = BundleEntryRead::kReadFailed;
    }
  }
  if (result != BundleEntryRead::kOk) out.clear();
  return result;
}

// Accepts one flat JSON object of names and 32-digit hex texts. A single bad item refuses the
// whole list and leaves the output empty.
bool ParseBundleMd5List(const uint8_t* bytes, size_t size, std::map<std::string, std::string>& out) {
  out.clear();
  if (bytes == nullptr || size == 0) return false;
  cJSON* doc = cJSON_ParseWithLength(reinterpret_cast<const char*>(bytes), size);
  if (doc == nullptr) return false;
  bool ok = cJSON_IsObject(doc);
  for (const cJSON* item = ok ? doc->child : nullptr; item != nullptr && ok; item = item->next) {
    if (item->string == nullptr || !cJSON_IsString(item) || !IsHexDigits(item->valuestring)) {
      ok = false;
      break;
    }
    std::string digest(item->valuestring);
    // Bringing digests to lower case lets them be compared as plain text, here for repeated names
    // and later against computed ones.
    for (char& c : digest) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    // A name listed twice with different digests is ambiguous.
    auto inserted = out.emplace(item->string, digest);
    if (!inserted.second && inserted.first->second != digest) ok = false;
  }
  cJSON_Delete(doc);
  if (!ok) out.clear();
  return ok;
}

bool VerifyBundleEntries(CloudBundleZip& zip, std::string* failedEntry) {
  auto fail = [failedEntry](const std::string& name) {
    if (failedEntry != nullptr) *failedEntry = name;
    return false;
  };
  std::vector<std::string> names;
  // An incomplete listing fails with an empty entry name, as no single entry is to blame.
  if (!zip.listEntries(names)) return fail(std::string());
  std::set<std::string> seen;
  for (const std::string& name : names) {
    // locate finds only the first entry of a name, so a second one would otherwise never have its
    // own bytes checked.
    if (!seen.insert(name).second) return fail(name);
  }
  if (!zip.locate(kMd5ListName)) return fail(kMd5ListName);
  std::vector<uint8_t> bytes;
  std::map<std::string, std::string> digests;
  if (zip.readCurrent(BundleEntryCap(kMd5ListName), bytes) != BundleEntryRead::kOk ||
      !ParseBundleMd5List(bytes.data(), bytes.size(), digests)) {
    return fail(kMd5ListName);
  }
  for (const std::string& name : names) {
    // The list cannot hold its own digest, and entries with the macOS metadata marker in their
    // name are passed over unread.
    if (name == kMd5ListName || Contains(name, kMacMetadataMarker)) continue;
    auto listed = digests.find(name);
    // The order matters: the read must follow a successful locate. An entry without a listed
    // digest fails, and so does an empty one.
    if (listed == digests.end() || !zip.locate(name) ||
        zip.readCurrent(BundleEntryCap(name), bytes) != BundleEntryRead::kOk || bytes.empty()) {
      return fail(name);
    }
    char digest[kMd5HexChars + 1];
    if (!qtk::Md5OfBytes(bytes.data(), bytes.size(), digest) || listed->second != digest) return fail(name);
  }
  return true;
}

}  // namespace style_cloud
