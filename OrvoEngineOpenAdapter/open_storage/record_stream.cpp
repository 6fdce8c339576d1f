#include "OrvoEngineOpenAdapter/open_storage/record_stream.h"

namespace {

int64_t streamSize(FILE* file) {
  const long position = ftell(file);
  if (position < 0 || fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = ftell(file);
  fseek(file, position, SEEK_SET);
  return end < 0 ? 0 : end;
}

}  // namespace

// ---------------------------------------------------------------------------
// StdioFileStream

std::unique_ptr<StdioFileStream> StdioFileStream::open(const std::string& path, const char* mode) {
  FILE* file = fopen(path.c_str(), mode);
  if (!file) return nullptr;
  setbuf(file, nullptr);
  return std::unique_ptr<StdioFileStream>(new StdioFileStream(file));
}

StdioFileStream::~StdioFileStream() {
  fflush(file_);
  fclose(file_);
}

size_t StdioFileStream::write(const void* bytes, size_t length) { return fwrite(bytes, 1, length, file_); }
size_t StdioFileStream::writeAll(const void* bytes, size_t length) { return fwrite(bytes, 1, length, file_); }
size_t StdioFileStream::read(void* buffer, size_t length) { return fread(buffer, 1, length, file_); }
void StdioFileStream::flush() { fflush(file_); }
int64_t StdioFileStream::size() { return streamSize(file_); }

// ---------------------------------------------------------------------------
// FileRegistry

FileRegistry& FileRegistry::instance() {
  static FileRegistry registry;
  return registry;
}

FileRegistry::~FileRegistry() {
  for (auto& entry : registrations_) closeFile(&entry.second);
}

bool FileRegistry::registerFile(uint64_t id, const std::string& path, const std::string& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  return registrations_.emplace(id, Registration{path, mode, nullptr}).second;
}

void FileRegistry::closeFile(Registration* registration) {
  if (registration->file) {
    fflush(registration->file);
    fclose(registration->file);
    registration->file = nullptr;
  }
}

FileRegistry::Registration* FileRegistry::acquire(uint64_t id) {
  auto open = openIndex_.find(id);
  if (open != openIndex_.end()) {
    open_.splice(open_.begin(), open_, open->second);
    return &registrations_[id];
  }
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return nullptr;
  Registration* registration = &it->second;
  if (!registration->file) {
    registration->file = fopen(registration->path.c_str(), registration->mode.c_str());
    if (!registration->file) return registration;
    setbuf(registration->file, nullptr);
  }
  if (open_.size() >= kOpenFileCapacity) {
    const uint64_t victim = open_.back();
    open_.pop_back();
    openIndex_.erase(victim);
    auto evicted = registrations_.find(victim);
    if (evicted != registrations_.end()) closeFile(&evicted->second);
  }
  open_.push_front(id);
  openIndex_[id] = open_.begin();
  return registration;
}

bool FileRegistry::unregister(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return false;
  closeFile(&it->second);
  auto open = openIndex_.find(id);
  if (open != openIndex_.end()) {
    open_.erase(open->second);
    openIndex_.erase(open);
  }
  registrations_.erase(it);
  return true;
}

size_t FileRegistry::write(uint64_t id, const void* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  Registration* registration = acquire(id);
  if (!registration || !registration->file) return 0;
  FILE* file = registration->file;
  size_t written = fwrite(bytes, 1, length, file);
  if (written < length || ferror(file)) {
    clearerr(file);
    written += fwrite(static_cast<const uint8_t*>(bytes) + written, 1, length - written, file);
  }
  if (written == length && !ferror(file)) return length;
  clearerr(file);
  return 0;
}

size_t FileRegistry::read(uint64_t id, void* buffer, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  Registration* registration = acquire(id);
  if (!registration || !registration->file) return 0;
  return fread(buffer, 1, length, registration->file);
}

void FileRegistry::flush(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Registration* registration = acquire(id);
  if (registration && registration->file) fflush(registration->file);
}

int64_t FileRegistry::size(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Registration* registration = acquire(id);
  if (!registration || !registration->file) return 0;
  return streamSize(registration->file);
}

bool FileRegistry::isOpen(uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registrations_.find(id);
  return it != registrations_.end() && it->second.file != nullptr;
}

size_t FileRegistry::openCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_.size();
}

// ---------------------------------------------------------------------------
// RegisteredFileStream

std::unique_ptr<RegisteredFileStream> RegisteredFileStream::open(uint64_t id, const std::string& path, const char* mode,
                                                                 FileRegistry* registry) {
  FileRegistry* target = registry ? registry : &FileRegistry::instance();
  if (!target->registerFile(id, path, mode ? mode : "")) return nullptr;
  return std::unique_ptr<RegisteredFileStream>(new RegisteredFileStream(id, target));
}

RegisteredFileStream::~RegisteredFileStream() {
  registry_->flush(id_);
  registry_->unregister(id_);
}

size_t RegisteredFileStream::write(const void* bytes, size_t length) { return registry_->write(id_, bytes, length); }
size_t RegisteredFileStream::writeAll(const void* bytes, size_t length) { return registry_->write(id_, bytes, length); }
size_t RegisteredFileStream::read(void* buffer, size_t length) { return registry_->read(id_, buffer, length); }
void RegisteredFileStream::flush() { registry_->flush(id_); }
int64_t RegisteredFileStream::size() { return registry_->size(id_); }
