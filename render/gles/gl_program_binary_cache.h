// The OpenGL ES program-binary cache: the driver's binaries of the linked
// shader programs (glGetProgramBinary, ES 3 or GL_OES_get_program_binary),
// keyed by the source texts of the two stages, so that a later start loads
// a program from its binary (glProgramBinary) instead of linking it again.
//
// The render system captures a program's binary right after it linked it;
// the whole set goes out as one blob (Export) and comes back from a file of
// an earlier start (Import). An imported blob is outside input: every count,
// length and offset is checked, and the blob of another driver is dropped as
// a whole. A binary the driver refuses is forgotten and the program linked
// from its stages as usual. Render thread only.
//
// Blob layout (32-bit and 64-bit integers, little-endian):
//   magic u32 "PBC1", layout version u32, driver key u64, entry count u32,
//   then per entry: vertex source key u64, pixel source key u64, binary
//   format u32, binary length u32, the binary bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

namespace vitrel {

inline constexpr uint32_t kProgramBinaryBlobMagic = 0x31434250u;  // "PBC1"
inline constexpr uint32_t kProgramBinaryBlobVersion = 1;
inline constexpr size_t kProgramBinaryBlobHeaderBytes = 20;
inline constexpr size_t kProgramBinaryEntryHeaderBytes = 24;
// Limits on what is kept (and accepted from a blob).
inline constexpr uint32_t kProgramBinaryMaxEntries = 4096;
inline constexpr uint32_t kProgramBinaryMaxEntryBytes = 4u * 1024 * 1024;
inline constexpr size_t kProgramBinaryMaxTotalBytes = 32u * 1024 * 1024;

// 64-bit FNV-1a of `size` bytes, the key of a stage's source text.
uint64_t ProgramSourceKey(const char* data, size_t size);

class OGLProgramBinaryCache {
 public:
  struct Key {
    uint64_t vertex = 0;
    uint64_t pixel = 0;
    bool operator<(const Key& o) const { return vertex != o.vertex ? vertex < o.vertex : pixel < o.pixel; }
  };

  // One entry of a blob; `data` points into the blob.
  struct BlobEntry {
    Key key;
    uint32_t format = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
  };
  // Checks a blob of `size` bytes made for `driver_key` and lists its
  // entries. False (and `out` empty) for a malformed blob or another driver.
  static bool ParseBlob(const uint8_t* data, size_t size, uint64_t driver_key, std::vector<BlobEntry>* out);

  // Reads whether the current context can export binaries (ES 3, or ES 2
  // with the extension, and at least one binary format) and the driver key
  // (renderer and version text). `es3`: the context is ES 3.x;
  // `has_extension`: GL_OES_get_program_binary is listed.
  void Initialize(bool es3, bool has_extension);
  // Forgets every binary and the support (render system destroyed).
  void Reset();
  bool IsSupported() const { return supported_; }
  // Key of the driver (vendor, renderer and version text) the binaries are for.
  uint64_t driver_key() const { return driver_key_; }

  // Takes the binaries of a blob an earlier Export gave. False (and nothing
  // kept from it) for a malformed blob, another driver or no support.
  bool Import(const uint8_t* data, size_t size);
  // The binaries kept now as one blob; false (and `out` empty) without
  // support or binaries.
  bool Export(std::vector<uint8_t>* out) const;

  // Before linking `program`: asks the driver to keep its binary.
  void PrepareLink(uint32_t program) const;
  // After `program` linked: keeps its binary under `key`.
  void Capture(const Key& key, uint32_t program);
  // True when a binary is kept under `key`.
  bool Holds(const Key& key) const { return entries_.count(key) != 0; }
  // Loads the binary under `key` into `program`: true when the driver took
  // it and the program is linked. A refused binary is forgotten.
  bool Load(const Key& key, uint32_t program);

  size_t size() const { return entries_.size(); }
  // Programs loaded from a binary, and binaries the driver refused.
  uint32_t loaded_count() const { return loaded_; }
  uint32_t refused_count() const { return refused_; }
  // Whether the binaries differ from those the last Import took: the driver
  // refused one, or a program linked from its stages added its binary. An
  // accepted cache file is then stale and worth saving again.
  bool ChangedSinceImport() const { return changed_since_import_; }

 private:
  struct Entry {
    uint32_t format = 0;
    std::vector<uint8_t> binary;
  };
  bool Keep(const Key& key, uint32_t format, std::vector<uint8_t> binary);

  bool supported_ = false;
  bool es3_ = false;
  uint64_t driver_key_ = 0;
  size_t total_bytes_ = 0;
  std::map<Key, Entry> entries_;
  uint32_t loaded_ = 0;
  uint32_t refused_ = 0;
  bool changed_since_import_ = false;
};

}  // namespace vitrel
