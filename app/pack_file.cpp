#include "app/pack_file.h"

#include <string.h>

#include <memory>
#include <utility>

#include "app/image_decoder.h"
#include "app/resource_request.h"
#include "platform/log.h"

namespace orvo_app {

namespace {

class PackFileBytes : public IFileBuffer {
 public:
  // Keeps the pack's table alive while the bytes are used.
  PackFileBytes(std::shared_ptr<const PackFile::Entries> entries, const std::vector<uint8_t>* bytes)
      : entries_(std::move(entries)), bytes_(bytes) {}
  const uint8_t* data() const override { return bytes_->data(); }
  size_t size() const override { return bytes_->size(); }

 private:
  std::shared_ptr<const PackFile::Entries> entries_;
  const std::vector<uint8_t>* bytes_;
};

constexpr size_t kPackUriMaxQueryPairs = 5;

}  // namespace

bool PackFile::contains(const std::string& name) { return entries_ && entries_->count(name) != 0; }

bool PackFile::getImageSize(const std::string& name, int32_t* width, int32_t* height, std::string* error) {
  auto it = entries_ ? entries_->find(name) : PackFile::Entries::const_iterator();
  if (!entries_ || it == entries_->end()) {
    AppendResourceError(error, "[PackFile::getImageSize] file not found: %s", name.c_str());
    return false;
  }
  std::unique_ptr<IDecodedImage> image(GetDefaultImageDecoder()->decodeFromBuffer(it->second.data(), it->second.size()));
  if (!image) {
    AppendResourceError(error, "[PackFile::getImageSize] decode failed: %s", name.c_str());
    return false;
  }
  if (width) *width = image->width();
  if (height) *height = image->height();
  return true;
}

IFileBuffer* PackFile::read(const std::string& name, std::string* error) {
  auto it = entries_ ? entries_->find(name) : PackFile::Entries::const_iterator();
  if (!entries_ || it == entries_->end() || it->second.empty()) {
    AppendResourceError(error, "[PackFile::read] file content empty: %s", name.c_str());
    return nullptr;
  }
  return new PackFileBytes(entries_, &it->second);
}

bool SplitPackUri(const std::string& uri, PackUriParts* parts) {
  if (!parts) return false;
  *parts = PackUriParts();
  const size_t schemeEnd = uri.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
  const std::string scheme = uri.substr(0, schemeEnd);
  const size_t rest = schemeEnd + 3;
  const size_t queryStart = uri.find('?', rest);
  const std::string hostAndPath = uri.substr(rest, queryStart == std::string::npos ? std::string::npos : queryStart - rest);
  const size_t slash = hostAndPath.find('/');
  const std::string host = hostAndPath.substr(0, slash);
  const std::string path = slash == std::string::npos ? std::string() : hostAndPath.substr(slash + 1);
  std::string location = host;
  if (!path.empty()) location += (location.empty() ? "" : "/") + path;
  if (location.empty()) return false;
  if (scheme == "file" && location[0] != '/') location.insert(0, "/");

  if (queryStart != std::string::npos) {
    size_t pos = queryStart + 1;
    for (size_t pairs = 0; pairs < kPackUriMaxQueryPairs && pos <= uri.size(); ++pairs) {
      size_t end = uri.find('&', pos);
      if (end == std::string::npos) end = uri.size();
      const std::string pair = uri.substr(pos, end - pos);
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) {
        const std::string key = pair.substr(0, eq);
        if (key == "type") parts->type = pair.substr(eq + 1);
        else if (key == "path") parts->path = pair.substr(eq + 1);
      }
      pos = end + 1;
    }
  }
  parts->scheme = scheme;
  parts->location = location;
  return true;
}

PackReader& PackReader::builtIn() {
  static PackReader* reader = new PackReader();
  return *reader;
}

IPackFile* PackReader::open(const std::string& uri) {
  PackUriParts parts;
  if (!SplitPackUri(uri, &parts)) {
    platform::LogPrint(platform::kLogError, "orvo_app", "invalid uri: %s", uri.c_str());
    return nullptr;
  }
  const std::string name = parts.scheme + "://" + parts.location;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = packs_.find(name);
  if (it == packs_.end()) {
    platform::LogPrint(platform::kLogError, "orvo_app", "open failed: %s", uri.c_str());
    return nullptr;
  }
  return new PackFile(it->second);
}

void PackReader::addPack(const std::string& packName, PackFile::Entries entries) {
  auto table = std::make_shared<const PackFile::Entries>(std::move(entries));
  std::lock_guard<std::mutex> lock(mutex_);
  packs_[packName] = std::move(table);
}

void PackReader::removePack(const std::string& packName) {
  std::lock_guard<std::mutex> lock(mutex_);
  packs_.erase(packName);
}

}  // namespace orvo_app
