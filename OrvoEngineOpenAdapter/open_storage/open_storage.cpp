#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "OrvoEngineOpenAdapter/open_storage/record_stream.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "qtk/path.h"
#include "qtk/strings.h"
#include "qtk/thread/executor.h"

namespace {

constexpr uint8_t kCrc8Polynomial = 0x31;
constexpr char kRecordSuffix[] = ".dat";
constexpr size_t kFileNameBuffer = 128;
constexpr size_t kVersionOffset = 0;
constexpr size_t kCheckOffset = 2;
constexpr size_t kLengthOffset = 8;

const std::array<uint8_t, 256>& crc8Table() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint8_t c = static_cast<uint8_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 0x80) ? static_cast<uint8_t>((c << 1) ^ kCrc8Polynomial) : c << 1;
      t[static_cast<size_t>(i)] = c;
    }
    return t;
  }();
  return table;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

void putLe(uint8_t* out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t getLe(const uint8_t* in, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

// One XOR-and-swap step of a scrambling pass.
void xorPair(uint8_t* data, size_t j, size_t m, const uint8_t* key) {
  data[j] ^= key[m % kOpenStorageKeySize];
  data[m] ^= key[j % kOpenStorageKeySize];
}

}  // namespace

uint8_t OpenStorageCrc8(const uint8_t* data, size_t length) {
  const auto& table = crc8Table();
  uint8_t crc = 0;
  for (size_t i = 0; i < length; ++i) crc = table[crc ^ data[i]];
  return crc;
}

void OpenStorageMakeKey(const std::string& keyText, uint8_t key[kOpenStorageKeySize]) {
  for (size_t i = 0; i < kOpenStorageKeySize; ++i) {
    const size_t from = kOpenStorageKeySize - 1 - i;
    const uint8_t c = from < keyText.size() ? static_cast<uint8_t>(keyText[from]) : 0;
    key[i] = static_cast<uint8_t>(c ^ static_cast<uint8_t>(0xA5 + 13 * i));
  }
}

void OpenStorageScramble(uint8_t* data, size_t n, const uint8_t key[kOpenStorageKeySize]) {
  const size_t q = n / 4;
  for (size_t i = 1; i < n / 2; i += 2) std::swap(data[i], data[n - 1 - i]);
  for (size_t j = 0, m = 3 * q - 1; j < q; ++j, --m) {
    xorPair(data, j, m, key);
    if (j % 2 == 1) std::swap(data[j], data[m]);
  }
  for (size_t j = q, m = n - 1; j < 2 * q; ++j, --m) {
    xorPair(data, j, m, key);
    if (j % 2 == 0) std::swap(data[j], data[m]);
  }
  for (size_t k = 0; k < n % 4; ++k) data[n - 1 - k] ^= key[k];
}

void OpenStorageUnscramble(uint8_t* data, size_t n, const uint8_t key[kOpenStorageKeySize]) {
  const size_t q = n / 4;
  for (size_t k = 0; k < n % 4; ++k) data[n - 1 - k] ^= key[k];
  for (size_t j = q, m = n - 1; j < 2 * q; ++j, --m) {
    if (j % 2 == 0) std::swap(data[j], data[m]);
    xorPair(data, j, m, key);
  }
  for (size_t j = 0, m = 3 * q - 1; j < q; ++j, --m) {
    if (j % 2 == 1) std::swap(data[j], data[m]);
    xorPair(data, j, m, key);
  }
  for (size_t i = 1; i < n / 2; i += 2) std::swap(data[i], data[n - 1 - i]);
}

// ---------------------------------------------------------------------------

struct OpenStorage::Record {
  int64_t key = 0;
  std::vector<uint8_t> bytes;
};

OpenStorage& OpenStorage::instance() {
  static OpenStorage* store = new OpenStorage(kOpenStorageExecutorId);
  return *store;
}

OpenStorage::OpenStorage(uint32_t executorId) : executorId_(executorId) {}

OpenStorage::~OpenStorage() {
  if (thread_) {
    qtk::Scheduler::Detach(executorId_, thread_.get());
    thread_->GetLooper()->Quit();
    thread_->Join();
  }
}

bool OpenStorage::start(const OpenStorageConfig& config) {
  if (started_) return false;
  version_ = config.version;
  maxCount_ = config.maxCount;
  maxRecordSize_ = config.maxRecordSize;
  directory_ = config.directory;
  OpenStorageMakeKey(config.keyText, recordKey_);
  if (!thread_) {
    thread_ = std::make_unique<qtk::ExecutorThread>(kOpenStorageThreadName);
    thread_->Start();
    qtk::Scheduler::Attach(executorId_, thread_.get(), false);
  }
  scanLocked();
  started_ = true;
  return true;
}

void OpenStorage::scanLocked() {
  std::vector<OpenStorageEntry> found;
  for (const std::string& name : qtk::Path(directory_).List()) {
    if (!StrEndsWith(name.c_str(), kRecordSuffix)) continue;
    const std::string path = joinPath(directory_, name);
    int64_t size = qtk::File(path).Size();
    if (size < 0) size = 0;
    const std::string stem = name.substr(0, name.rfind(kRecordSuffix));
    std::vector<std::string> pieces;
    qtk::SplitString(stem, "_", pieces);
    if (pieces.size() < 2) continue;
    OpenStorageEntry entry;
    entry.writeTime = strtoll(pieces[0].c_str(), nullptr, 10);
    entry.key = strtoll(pieces[1].c_str(), nullptr, 10);
    entry.size = size;
    entry.fileName = name;
    found.push_back(std::move(entry));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const OpenStorageEntry& a, const OpenStorageEntry& b) { return a.fileName < b.fileName; });
  for (OpenStorageEntry& entry : found) entries_.push_back(std::move(entry));
}

bool OpenStorage::rescan() {
  if (!started_) return false;
  std::unique_lock<std::shared_mutex> lock(lock_);
  entries_.clear();
  scanLocked();
  return true;
}

bool OpenStorage::contains(int64_t key) {
  if (!started_) return false;
  std::shared_lock<std::shared_mutex> lock(lock_);
  for (const OpenStorageEntry& entry : entries_) {
    if (entry.key == key) return true;
  }
  return false;
}

bool OpenStorage::write(int64_t key, const uint8_t* data, uint64_t length) {
  if (!data || !started_ || length > maxRecordSize_) return false;
  auto record = std::make_shared<Record>();
  record->key = key;
  record->bytes.assign(data, data + length);
  qtk::IExecutor* executor = qtk::Scheduler::GetExecutor(executorId_);
  if (!executor) return true;  // no store thread: the record is dropped
  executor->Post(new qtk::FunctionClosure([this, record] { writeRecord(*record); }), 0);
  return true;
}

void OpenStorage::writeRecord(const Record& record) {
  if (!started_) return;
  qtk::Path(directory_).CreateDirectory(false);
  const int64_t now = qtk::WallClockMicros();
  char name[kFileNameBuffer];
  snprintf(name, sizeof(name), "%lld_%lld.dat", static_cast<long long>(now), static_cast<long long>(record.key));
  const std::string path = joinPath(directory_, name);
  {
    std::unique_ptr<StdioFileStream> stream = StdioFileStream::open(path, "wb+");
    if (!stream) return;
    std::vector<uint8_t> payload = record.bytes;
    uint8_t header[kOpenStorageHeaderSize] = {};
    putLe(header + kVersionOffset, version_, 2);
    header[kCheckOffset] = OpenStorageCrc8(payload.data(), payload.size());
    putLe(header + kLengthOffset, payload.size(), 8);
    if (stream->write(header, sizeof(header)) < sizeof(header)) {
      stream.reset();
      return;  // the partial file stays until the next scan finds it
    }
    OpenStorageScramble(payload.data(), payload.size(), recordKey_);
    if (!payload.empty()) stream->writeAll(payload.data(), payload.size());
  }
  std::unique_lock<std::shared_mutex> lock(lock_);
  // A key written again replaces its older record.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->key == record.key && it->fileName != name) {
      qtk::File(joinPath(directory_, it->fileName)).Remove();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  OpenStorageEntry entry;
  entry.key = record.key;
  entry.writeTime = now;
  entry.size = static_cast<int64_t>(record.bytes.size());
  entry.fileName = name;
  entries_.push_back(std::move(entry));
  if (entries_.size() > maxCount_) {
    qtk::File(joinPath(directory_, entries_.front().fileName)).Remove();
    entries_.pop_front();
  }
}

uint8_t* OpenStorage::read(int64_t key, uint64_t* length) {
  if (!started_) return nullptr;
  std::string fileName;
  {
    std::shared_lock<std::shared_mutex> lock(lock_);
    for (const OpenStorageEntry& entry : entries_) {
      if (entry.key == key) {
        fileName = entry.fileName;
        break;
      }
    }
  }
  if (fileName.empty()) return nullptr;
  uint8_t* result = nullptr;
  bool damaged = false;
  {
    std::unique_ptr<RegisteredFileStream> stream =
        RegisteredFileStream::open(static_cast<uint64_t>(key), joinPath(directory_, fileName), "rb");
    if (!stream) return nullptr;
    uint8_t header[kOpenStorageHeaderSize];
    if (stream->read(header, sizeof(header)) < sizeof(header)) return nullptr;
    if (getLe(header + kVersionOffset, 2) != version_) return nullptr;
    const uint64_t payloadLength = getLe(header + kLengthOffset, 8);
    if (length) *length = payloadLength;
    // The length comes from the file: it must fit what the file holds and
    // the store's record limit before anything is allocated for it.
    const int64_t fileSize = stream->size();
    const uint64_t available = fileSize > static_cast<int64_t>(kOpenStorageHeaderSize)
                                   ? static_cast<uint64_t>(fileSize) - kOpenStorageHeaderSize
                                   : 0;
    if (payloadLength > available || payloadLength > maxRecordSize_) {
      damaged = true;
    } else {
      result = static_cast<uint8_t*>(malloc(payloadLength ? payloadLength : 1));
      if (result && stream->read(result, payloadLength) == payloadLength) {
        OpenStorageUnscramble(result, payloadLength, recordKey_);
        if (OpenStorageCrc8(result, payloadLength) != header[kCheckOffset]) damaged = true;
      } else {
        damaged = result != nullptr;  // a short read: the file is cut
      }
      if (damaged) {
        free(result);
        result = nullptr;
      }
    }
  }
  if (damaged) remove(key);
  return result;
}

bool OpenStorage::removeLocked(int64_t key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key != key) continue;
    qtk::File(joinPath(directory_, it->fileName)).Remove();
    entries_.erase(it);
    return true;
  }
  return false;
}

bool OpenStorage::remove(int64_t key) {
  if (!started_) return false;
  std::unique_lock<std::shared_mutex> lock(lock_);
  removeLocked(key);
  return true;
}

std::list<OpenStorageEntry> OpenStorage::entries() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return entries_;
}
