// Record file streams: a plain unbuffered stdio stream, and a stream that
// reaches its file through the process-wide file registry. The registry
// maps an id to a file's path and mode and keeps at most 40 registered
// files open at once, closing the least recently used one when another is
// needed and reopening a closed one on its next use.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class RecordStream {
 public:
  virtual ~RecordStream() {}
  virtual size_t write(const void* bytes, size_t length) = 0;
  virtual size_t writeAll(const void* bytes, size_t length) = 0;
  virtual size_t read(void* buffer, size_t length) = 0;
  virtual void flush() = 0;
  // The file's length in bytes (the position is kept).
  virtual int64_t size() = 0;
};

class StdioFileStream : public RecordStream {
 public:
  // Null when the file does not open. Buffering is off.
  static std::unique_ptr<StdioFileStream> open(const std::string& path, const char* mode);
  ~StdioFileStream() override;
  StdioFileStream(const StdioFileStream&) = delete;
  StdioFileStream& operator=(const StdioFileStream&) = delete;

  size_t write(const void* bytes, size_t length) override;
  size_t writeAll(const void* bytes, size_t length) override;
  size_t read(void* buffer, size_t length) override;
  void flush() override;
  int64_t size() override;

 private:
  explicit StdioFileStream(FILE* file) : file_(file) {}
  FILE* file_;
};

// The process-wide registry of record files. Every operation takes the
// registry's lock, so readers on several threads may use it.
class FileRegistry {
 public:
  static constexpr size_t kOpenFileCapacity = 40;

  static FileRegistry& instance();

  FileRegistry() = default;
  ~FileRegistry();
  FileRegistry(const FileRegistry&) = delete;
  FileRegistry& operator=(const FileRegistry&) = delete;

  // False when the id is registered already; no file is opened yet.
  bool registerFile(uint64_t id, const std::string& path, const std::string& mode);
  // False when the id is unknown; else flushes and closes the file and
  // forgets the id.
  bool unregister(uint64_t id);
  // All bytes or 0 (a short write is retried once).
  size_t write(uint64_t id, const void* bytes, size_t length);
  size_t read(uint64_t id, void* buffer, size_t length);
  void flush(uint64_t id);
  int64_t size(uint64_t id);

  // Test views: whether the id's file is open now, and how many are.
  bool isOpen(uint64_t id) const;
  size_t openCount() const;

 private:
  struct Registration {
    std::string path;
    std::string mode;
    FILE* file = nullptr;
  };

  // The registration with its file open (opened and made most recently
  // used), or null. Called under the lock.
  Registration* acquire(uint64_t id);
  void closeFile(Registration* registration);

  mutable std::mutex mutex_;
  std::map<uint64_t, Registration> registrations_;
  // Ids of open files, most recently used first.
  std::list<uint64_t> open_;
  std::unordered_map<uint64_t, std::list<uint64_t>::iterator> openIndex_;
};

class RegisteredFileStream : public RecordStream {
 public:
  // Registers the id with the path and mode in `registry` (the process-wide
  // one when null); null when the id is registered already.
  static std::unique_ptr<RegisteredFileStream> open(uint64_t id, const std::string& path, const char* mode,
                                                    FileRegistry* registry = nullptr);
  // Flushes, then unregisters the id.
  ~RegisteredFileStream() override;
  RegisteredFileStream(const RegisteredFileStream&) = delete;
  RegisteredFileStream& operator=(const RegisteredFileStream&) = delete;

  size_t write(const void* bytes, size_t length) override;
  size_t writeAll(const void* bytes, size_t length) override;
  size_t read(void* buffer, size_t length) override;
  void flush() override;
  int64_t size() override;

 private:
  RegisteredFileStream(uint64_t id, FileRegistry* registry) : id_(id), registry_(registry) {}
  uint64_t id_;
  FileRegistry* registry_;
};
