// Pack files: named files kept together in one pack, addressed by a URI
// whose query names the file inside ("...?type=orvo&path=icon.png"). The
// storage layer's pack reader hands out packs by location; a pack answers
// whether it holds a file, the pixel size of an image in it and a file's
// bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtk/host_hooks.h"

namespace orvo_app {

// Bytes read from a pack.
class IFileBuffer {
 public:
  virtual ~IFileBuffer() {}
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
  // Lets go of the buffer. Buffers cross the host hook table as plain
  // pointers, so the object that made one decides how it ends: the default
  // is a heap object that deletes itself; others may override.
  virtual void release() { delete this; }
};

// A pack as its users see it. The global pack reader of the host hook table
// hands out packs of this kind too.
class IPackFile : public qtk::IHostPackFile {
 public:
  virtual bool contains(const std::string& name) = 0;
  // The pixel size of image `name`; false with a message appended to
  // `error` (may be null) when the pack cannot tell.
  virtual bool getImageSize(const std::string& name, int32_t* width, int32_t* height, std::string* error) = 0;
  // A new buffer with the bytes of `name`, or null with a message appended
  // to `error`.
  virtual IFileBuffer* read(const std::string& name, std::string* error) = 0;
  // Lets go of the pack. Packs come through the host's pack reader as plain
  // pointers and may be the host's own (not from our heap), so the pack
  // decides how it ends: the default is a heap pack that deletes itself.
  virtual void release() { delete this; }
};

// A pack held in memory: a view of a shared table of named files.
// Placeholder: serves files that were put in memory with addPack; reads no
// pack file from storage yet.
class PackFile : public IPackFile {
 public:
  using Entries = std::map<std::string, std::vector<uint8_t>>;

  explicit PackFile(std::shared_ptr<const Entries> entries) : entries_(std::move(entries)) {}

  bool contains(const std::string& name) override;
  // Reads the size through the built-in image decoder; "[PackFile::getImageSize]
  // file not found: %s" for a name the pack does not hold.
  bool getImageSize(const std::string& name, int32_t* width, int32_t* height, std::string* error) override;
  // "[PackFile::read] file content empty: %s" for a missing or empty file.
  IFileBuffer* read(const std::string& name, std::string* error) override;

 private:
  std::shared_ptr<const Entries> entries_;
};

// The parts of a pack URI.
struct PackUriParts {
  std::string scheme;
  // Host and path joined by "/" (with a leading "/" for the "file" scheme).
  std::string location;
  // Values of the query keys "type" and "path".
  std::string type;
  std::string path;
};

// Splits "scheme://host/path?query" (at most five "&"-separated query pairs
// are looked at). False for a text without "://" or without a location.
bool SplitPackUri(const std::string& uri, PackUriParts* parts);

// The storage layer's pack reader: packs by name ("scheme://location" of
// their URI), each opened pack a new view of the same files.
// Placeholder: opens only the packs added in memory; opens no pack file on
// disk or in the assets yet.
class PackReader {
 public:
  // The process-wide reader (never null).
  static PackReader& builtIn();

  PackReader() {}
  virtual ~PackReader() {}
  PackReader(const PackReader&) = delete;
  PackReader& operator=(const PackReader&) = delete;

  // The pack the URI names (its query is ignored), or null; logs "invalid
  // uri: %s" or "open failed: %s".
  virtual IPackFile* open(const std::string& uri);
  // Makes the files of a pack known under `packName` ("scheme://location"),
  // replacing an earlier pack of that name.
  void addPack(const std::string& packName, PackFile::Entries entries);
  void removePack(const std::string& packName);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const PackFile::Entries>> packs_;
};

}  // namespace orvo_app
