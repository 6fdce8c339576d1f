// Module directories and the traced files and streams of the storage
// manager. Every file and stream carries the trace of the request that made
// it and logs each operation with its path under the "store" tag.
#pragma once

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <list>
#include <string>
#include <vector>

namespace orvo_app {

// Who opened a file or stream: a module token and a business code.
struct TraceInfo {
  int32_t module = 0;
  int32_t biz = 0;
};

// Module tokens with a fixed meaning.
constexpr int32_t kModuleTokenRenderA = 5;
constexpr int32_t kModuleTokenRenderB = 7;
constexpr int32_t kModuleTokenDirectories = 64;  // the directory manager's own operations
constexpr int32_t kModuleTokenCount = 48;        // tokens from here on have no directory

class IFile;
using FilesVar = std::vector<IFile*>;

// A file or directory handed out by the storage manager; give it back with
// StorageManager::releaseFile. Every operation that takes `err` zeroes it
// when given and stores errno there when the system call fails.
class IFile {
 public:
  virtual ~IFile() {}
  virtual bool isDirectory(int* err) = 0;
  virtual bool isFile(int* err) = 0;
  virtual int getStat(struct stat* out, int* err) = 0;
  virtual bool canRead() = 0;
  virtual bool canWrite() = 0;
  // A missing entry is not an error.
  virtual bool exists(int* err) = 0;
  // 0 on success, -1 on failure.
  virtual int remove(int* err) = 0;
  // Creates the path with every missing parent.
  virtual bool mkdir(int* err) = 0;
  // Empties `files` (without destroying what it held) and fills it with the
  // directory's entries; the caller owns the new objects.
  virtual void list(FilesVar& files, int* err) = 0;
  virtual std::string getPath() = 0;
  virtual std::string getAbsPath() = 0;
  // On success this object takes the target's paths.
  virtual bool rename(IFile* target, int* err) = 0;
  virtual bool copyTo(IFile* target, int* err) = 0;
  // Unlinks the directory's entries, then the directory; the count removed.
  // Subdirectories are not descended into: the first one stops the loop.
  virtual size_t removeTree(int* err) = 0;
  virtual void listName(std::list<std::string>& names, int* err) = 0;
  virtual TraceInfo traceInfo() const { return TraceInfo(); }
};

// A path relative to a root directory.
class OrvoFile : public IFile {
 public:
  // The absolute path is `root` + "/" + `relativePath`, or `root` alone for
  // an empty relative path.
  OrvoFile(const TraceInfo& trace, std::string root, std::string relativePath);
  // An entry of a listed directory.
  OrvoFile(const TraceInfo& trace, std::string root, std::string relativePath, const struct dirent& entry);

  bool isDirectory(int* err) override;
  bool isFile(int* err) override;
  int getStat(struct stat* out, int* err) override;
  bool canRead() override;
  bool canWrite() override;
  bool exists(int* err) override;
  int remove(int* err) override;
  bool mkdir(int* err) override;
  void list(FilesVar& files, int* err) override;
  std::string getPath() override;
  std::string getAbsPath() override;
  bool rename(IFile* target, int* err) override;
  bool copyTo(IFile* target, int* err) override;
  size_t removeTree(int* err) override;
  void listName(std::list<std::string>& names, int* err) override;
  TraceInfo traceInfo() const override { return trace_; }

 private:
  // Calls `take(entry)` for every entry of the directory but "." and "..";
  // a directory that does not open stores its error in `err`.
  template <class Take>
  void eachEntry(int* err, Take take);

  TraceInfo trace_;
  std::string root_;
  std::string relativePath_;
  std::string absolutePath_;
  bool listed_ = false;
  struct dirent entry_ {};
};

// An open C stream that the object owns (closed with it). Every operation
// that takes `err` zeroes it when given and stores errno on failure.
class IStream {
 public:
  virtual ~IStream() {}
  virtual size_t read(void* buffer, size_t size, size_t count, int* err) = 0;
  virtual size_t write(const void* data, size_t size, size_t count, int* err) = 0;
  virtual long tell(int* err) = 0;
  virtual int seek(long offset, int whence, int* err) = 0;
  virtual int flush(int* err) = 0;
  virtual int error() = 0;
  virtual int eof() = 0;
  virtual int setBuffer(void* buffer, int mode, size_t size, int* err) = 0;
  virtual FILE* handle() const = 0;
  virtual const std::string& path() const = 0;
  virtual TraceInfo traceInfo() const = 0;
};

class OrvoStream : public IStream {
 public:
  OrvoStream(const TraceInfo& trace, std::string path, FILE* file);
  ~OrvoStream() override;
  OrvoStream(const OrvoStream&) = delete;
  OrvoStream& operator=(const OrvoStream&) = delete;

  size_t read(void* buffer, size_t size, size_t count, int* err) override;
  size_t write(const void* data, size_t size, size_t count, int* err) override;
  long tell(int* err) override;
  int seek(long offset, int whence, int* err) override;
  int flush(int* err) override;
  int error() override;
  int eof() override;
  int setBuffer(void* buffer, int mode, size_t size, int* err) override;
  FILE* handle() const override { return file_; }
  const std::string& path() const override { return path_; }
  TraceInfo traceInfo() const override { return trace_; }

 private:
  TraceInfo trace_;
  std::string path_;
  FILE* file_;
};

// Told of every directory the directory manager has made sure of.
class IDirListener {
 public:
  virtual ~IDirListener() {}
  virtual void onDirReady(const std::string& path) = 0;
};

// True when `path` exists or could be created with its parents; otherwise
// logs the error number and gives false.
bool ensureDirExistsInner(int32_t token, const std::string& path);

// Module directories below the internal and the external storage root.
class OrvoDirManager {
 public:
  // Each root gets a trailing "/" unless it is empty or has one.
  OrvoDirManager(std::string rootPath, std::string externalRootPath);

  // The module's directory name; empty, after an error line, for a token
  // without one.
  static std::string getModuleRoot(int32_t token);
  std::string ensureModuleRootExists(int32_t token);
  std::string ensureModuleCacheRootExists(int32_t token);
  // `base` + name (the render modules use `externalBase` when it is set),
  // created when missing; empty on failure.
  std::string ensureModuleRootExistsInner(int32_t token, const std::string& base, const std::string& externalBase);
  // `root` + `name`, created when missing; the listener hears of every name
  // but "user". Empty on failure.
  std::string ensureSubDirExists(const std::string& name);
  std::string ensureTestDirExists() { return ensureSubDirExists("test"); }
  std::string ensureUserDirExists() { return ensureSubDirExists("user"); }
  std::string ensureDatabasesDirExists() { return ensureSubDirExists("databases"); }
  std::string ensureResourcesDirExists() { return ensureSubDirExists("resources"); }
  void setDirListener(IDirListener* listener) { listener_ = listener; }

  const std::string& root() const { return root_; }
  const std::string& externalRoot() const { return externalRoot_; }
  const std::string& cacheRoot() const { return cacheRoot_; }
  const std::string& externalCacheRoot() const { return externalCacheRoot_; }

 private:
  std::string root_;
  std::string externalRoot_;
  std::string cacheRoot_;
  std::string externalCacheRoot_;
  IDirListener* listener_ = nullptr;
};

}  // namespace orvo_app
