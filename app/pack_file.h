// Pack files: named files kept together in one pack file, addressed by a URI
// whose query names the file inside ("...?type=orvo&path=icon.png"). The
// process-wide pack reader opens the pack a URI names through the
// application's file service and keeps parsed packs in a small cache shared
// by all callers; a handle answers whether the pack holds a file, the pixel
// size of an image (from the pack's image table) and a file's bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qtk/host_hooks.h"

namespace orvo_app {

class IAppFile;
class IAppFileService;
class PackArchive;

// Bytes read from a pack.
class IFileBuffer {
 public:
  virtual ~IFileBuffer() {}
  virtual const uint8_t* data() const = 0;
  virtual uint32_t size() const = 0;
  // A new buffer with a copy of the bytes (the caller deletes it).
  virtual IFileBuffer* clone() const = 0;
  virtual IFileBuffer* copy() const = 0;
  virtual void clear() = 0;
  // Lets go of the buffer. Buffers cross the host hook table as plain
  // pointers, so the object that made one decides how it ends: the default
  // is a heap object that deletes itself.
  virtual void release() { delete this; }
};

// A pack as its users see it. The global pack reader of the host hook table
// hands out packs of this kind too.
class IPackFile : public qtk::IHostPackFile {
 public:
  virtual bool exists(const std::string& name) = 0;
  // The pixel size of image `name` from the pack's image table (-1, -1 for a
  // pack without one); false with a message appended to `error` (may be
  // null) when the pack has no such file.
  virtual bool getImageSize(const std::string& name, int& width, int& height, std::string* error) = 0;
  // A new buffer with the bytes of `name` (empty when they do not decode,
  // with the reason in `error`), or null when the pack has no such file.
  virtual IFileBuffer* read(const std::string& name, std::string* error) = 0;
  // Lets go of the pack handle. Packs may come from the host's reader (not
  // from our heap), so the pack decides how it ends: the default deletes.
  virtual void release() { delete this; }
};

class IPackReader {
 public:
  virtual ~IPackReader() {}
  // A new handle on the pack the URI names, or null.
  virtual IPackFile* open(const std::string& uri) = 0;
};

// A byte string handed out by a pack.
class FileBuffer : public IFileBuffer {
 public:
  explicit FileBuffer(std::string bytes) : bytes_(std::move(bytes)) {}
  const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  uint32_t size() const override { return static_cast<uint32_t>(bytes_.size()); }
  IFileBuffer* clone() const override { return new FileBuffer(bytes_); }
  IFileBuffer* copy() const override { return clone(); }
  void clear() override { bytes_.clear(); }

 private:
  std::string bytes_;
};

// One parsed pack shared by all its handles: the archive and the open file
// it reads from, and the number of live handles.
class SharedPack {
 public:
  SharedPack(std::unique_ptr<PackArchive> archive, std::unique_ptr<IAppFile> file);
  ~SharedPack();
  SharedPack(const SharedPack&) = delete;
  SharedPack& operator=(const SharedPack&) = delete;

  const PackArchive* archive() const { return archive_.get(); }
  void addUse();
  void dropUse();
  size_t useCount() const;

 private:
  // The archive reads through the file: it goes first.
  std::unique_ptr<IAppFile> file_;
  std::unique_ptr<PackArchive> archive_;
  mutable std::mutex mutex_;
  size_t useCount_ = 0;
};

// Parsed packs by path: at most kMaxCacheCount idle packs stay; the least
// recently used idle pack makes room, and packs in use are never evicted
// (the cache grows instead).
class PackCache {
 public:
  static constexpr size_t kMaxCacheCount = 10;

  // The process-wide cache.
  static PackCache& global();

  PackCache() = default;
  ~PackCache() = default;
  PackCache(const PackCache&) = delete;
  PackCache& operator=(const PackCache&) = delete;

  // The cached pack (marked most recently used), or null.
  SharedPack* get(const std::string& path);
  // Adds `pack` (the cache takes it); false when the path is already cached
  // (the pack is then deleted and nothing else changes).
  bool save(const std::string& path, std::unique_ptr<SharedPack> pack);
  size_t size() const;

  // Serialises the opening of packs (taken before the cache lock).
  std::mutex& openMutex() { return openMutex_; }

 private:
  std::mutex openMutex_;
  mutable std::mutex mutex_;
  bool warned_ = false;
  std::list<std::string> lru_;
  std::unordered_map<std::string, std::unique_ptr<SharedPack>> map_;
};

// A handle on a shared pack; deleting it lowers the pack's use count.
class PackFile : public IPackFile {
 public:
  explicit PackFile(SharedPack* pack);
  ~PackFile() override;
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  bool exists(const std::string& name) override;
  bool getImageSize(const std::string& name, int& width, int& height, std::string* error) override;
  IFileBuffer* read(const std::string& name, std::string* error) override;

 private:
  SharedPack* pack_;
};

// Opens packs by URI: the URI's location (for "file://" the absolute path)
// is opened through the file service and parsed once while it stays cached.
class PackReader : public IPackReader {
 public:
  // The process-wide reader over the application context's file service and
  // the process-wide cache.
  static PackReader& builtIn();

  // A reader over `files` and `cache` (not owned; null = the application
  // context's file service and the process-wide cache).
  explicit PackReader(IAppFileService* files = nullptr, PackCache* cache = nullptr);
  ~PackReader() override = default;
  PackReader(const PackReader&) = delete;
  PackReader& operator=(const PackReader&) = delete;

  IPackFile* open(const std::string& uri) override;

 private:
  IAppFileService* files_;
  PackCache* cache_;
};

// The process-wide pack reader (never null).
PackReader* getGlobalPackReader();

// The parts of a pack URI.
struct PackUriParts {
  std::string scheme;
  // Host and path joined by "/" (with a leading "/" for the "file" scheme).
  std::string location;
  // Values of the query keys "type" and "path".
  std::string type;
  std::string path;
};

// Splits a resource URI (see parseResourceUri); false for a malformed one
// or one without a location.
bool SplitPackUri(const std::string& uri, PackUriParts* parts);

}  // namespace orvo_app
