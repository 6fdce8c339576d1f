#include "app/pack_file.h"

#include <utility>

#include "app/app_context.h"
#include "app/app_file.h"
#include "app/pack_archive.h"
#include "app/pack_codec.h"
#include "app/resource_request.h"
#include "app/storage_log.h"

namespace orvo_app {

namespace {

constexpr char kReaderTag[] = "PackReader";
constexpr char kCacheTag[] = "PackCache";
constexpr char kFileTag[] = "PackFile";

}  // namespace

// ---------------------------------------------------------------------------
// SharedPack

SharedPack::SharedPack(std::unique_ptr<PackArchive> archive, std::unique_ptr<IAppFile> file)
    : file_(std::move(file)), archive_(std::move(archive)) {}

SharedPack::~SharedPack() {
  archive_.reset();
  file_.reset();
}

void SharedPack::addUse() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++useCount_;
}

void SharedPack::dropUse() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (useCount_ > 0) --useCount_;
}

size_t SharedPack::useCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return useCount_;
}

// ---------------------------------------------------------------------------
// PackCache

PackCache& PackCache::global() {
  static PackCache* cache = new PackCache();
  return *cache;
}

SharedPack* PackCache::get(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map_.find(path);
  if (it == map_.end()) return nullptr;
  for (auto node = lru_.begin(); node != lru_.end(); ++node) {
    if (*node == path) {
      lru_.splice(lru_.end(), lru_, node);
      break;
    }
  }
  return it->second.get();
}

bool PackCache::save(const std::string& path, std::unique_ptr<SharedPack> pack) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (map_.count(path)) return false;
  if (map_.size() >= kMaxCacheCount) {
    for (auto node = lru_.begin(); node != lru_.end(); ++node) {
      auto it = map_.find(*node);
      if (it != map_.end() && it->second->useCount() == 0) {
        map_.erase(it);
        lru_.erase(node);
        break;
      }
    }
  }
  if (!warned_ && map_.size() >= 2 * kMaxCacheCount) {
    std::string list;
    for (const auto& entry : map_) list += entry.first + ",";
    ORVO_STORAGE_LOG_ERROR(kCacheTag, "reach max cache count: %zu, list: [%s]", map_.size(), list.c_str());
    warned_ = true;
  }
  SharedPack* raw = pack.get();
  map_.emplace(path, std::move(pack));
  lru_.push_back(path);
  ORVO_STORAGE_LOG(kCacheTag, "save %s:%p, cache size:%zu", path.c_str(), static_cast<void*>(raw), map_.size());
  return true;
}

size_t PackCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return map_.size();
}

// ---------------------------------------------------------------------------
// PackFile

PackFile::PackFile(SharedPack* pack) : pack_(pack) {
  if (pack_) pack_->addUse();
}

PackFile::~PackFile() {
  if (pack_) pack_->dropUse();
}

bool PackFile::exists(const std::string& name) {
  return pack_ && pack_->archive() && pack_->archive()->findIndex(name) >= 0;
}

bool PackFile::getImageSize(const std::string& name, int& width, int& height, std::string* error) {
  const PackArchive* archive = pack_ ? pack_->archive() : nullptr;
  const int32_t index = archive ? archive->findIndex(name) : -1;
  if (index < 0) {
    AppendResourceError(error, "[PackFile::getImageSize] file not found: %s", name.c_str());
    ORVO_STORAGE_LOG(kFileTag, "[PackFile::getImageSize] file not found: %s", name.c_str());
    return false;
  }
  const PackArchive::ImageSize& size = archive->imageTable()[static_cast<size_t>(index)];
  width = size.width;
  height = size.height;
  return true;
}

IFileBuffer* PackFile::read(const std::string& name, std::string* error) {
  const PackArchive* archive = pack_ ? pack_->archive() : nullptr;
  if (!archive) return nullptr;
  const int32_t index = archive->findIndex(name);
  if (index < 0) {
    AppendResourceError(error, "[PackFile::read] file not found: %s", name.c_str());
    ORVO_STORAGE_LOG(kFileTag, "[PackFile::read] file not found: %s", name.c_str());
    return nullptr;
  }
  std::string content;
  if (archive->readContent(static_cast<size_t>(index), &content, error) && content.empty()) {
    ORVO_STORAGE_LOG_ERROR(kFileTag, "[PackFile::read] file content empty: %s", name.c_str());
  }
  return new FileBuffer(std::move(content));
}

// ---------------------------------------------------------------------------
// PackReader

PackReader& PackReader::builtIn() {
  static PackReader* reader = new PackReader();
  return *reader;
}

PackReader* getGlobalPackReader() { return &PackReader::builtIn(); }

PackReader::PackReader(IAppFileService* files, PackCache* cache)
    : files_(files), cache_(cache ? cache : &PackCache::global()) {}

IPackFile* PackReader::open(const std::string& uri) {
  std::string path;
  if (!splitUri(uri, nullptr, nullptr, &path, nullptr) || path.empty()) {
    ORVO_STORAGE_LOG(kReaderTag, " invalid uri: %s", uri.c_str());
    return nullptr;
  }
  std::lock_guard<std::mutex> openLock(cache_->openMutex());
  if (SharedPack* cached = cache_->get(path)) return new PackFile(cached);

  IAppFileService* files = files_ ? files_ : AppContext::get().fileService();
  if (!files) return nullptr;
  std::unique_ptr<IAppFile> file(files->open(path));
  if (!file) {
    ORVO_STORAGE_LOG(kReaderTag, "open failed: %s", uri.c_str());
    return nullptr;
  }
  std::string error;
  std::unique_ptr<PackArchive> archive = PackArchive::load(file.get(), &error);
  if (!archive) {
    ORVO_STORAGE_LOG_ERROR(kReaderTag, "parse failed: %s, err: %s", uri.c_str(), error.c_str());
    return nullptr;
  }
  archive->setPath(path);
  auto shared = std::make_unique<SharedPack>(std::move(archive), std::move(file));
  SharedPack* raw = shared.get();
  if (!cache_->save(path, std::move(shared))) return nullptr;  // cannot happen: opens are serialised
  return new PackFile(raw);
}

// ---------------------------------------------------------------------------
// URIs

bool SplitPackUri(const std::string& uri, PackUriParts* parts) {
  if (!parts) return false;
  PackUriParts out;
  if (!parseResourceUri(uri, &out.scheme, &out.type, &out.location, &out.path) || out.location.empty()) {
    *parts = PackUriParts();
    return false;
  }
  *parts = std::move(out);
  return true;
}

}  // namespace orvo_app
