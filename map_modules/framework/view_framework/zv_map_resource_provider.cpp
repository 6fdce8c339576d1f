/*
 * Turns sky images into textures on demand. RequireTexture reads encoded bytes from a replaceable
 * source, decodes them on the calling thread, commits a texture resource to the framework's queue
 * and returns null until a later call finds it created. One entry per id holds this progress
 * between calls. The source and its generation are guarded by a lock, but the entries are not, so
 * calls that touch entries must not overlap.
 */
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"

#include <utility>

#include "glyph/resource/map_image.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/buffer.h"
#include "qtk/file.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace {

constexpr char kResourceLogTag[] = "sky";
// The memory trace id of the sky's GPU objects.
constexpr int32_t kSkyTextureTraceId = 10;
// 16 << 20 is 16,777,216 bytes; a file of exactly this size is still read.
constexpr int64_t kMaxImageFileBytes = 16 << 20;
constexpr int32_t kSkyTextureIds[] = {1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1221, 1222};

}  // namespace

CZvMapResourceProvider::~CZvMapResourceProvider() = default;

void CZvMapResourceProvider::SetImageSource(ImageSource source) {
  std::lock_guard<std::mutex> lock(m_sourceLock);
  m_source = std::move(source);
  // The new generation lets entries marked missing be tried again; ready and failed entries stay
  // as they are.
  ++m_sourceGeneration;
}

void CZvMapResourceProvider::SetDefaultImageSource(ImageSource source) {
  std::lock_guard<std::mutex> lock(m_sourceLock);
  // A source that is already set wins, and the generation stays too, so missing images are not
  // asked for again.
  if (m_source) return;
  m_source = std::move(source);
  ++m_sourceGeneration;
}

CZvMapResourceProvider::ImageSource CZvMapResourceProvider::DirectoryImageSource(const std::string& directory) {
  // An empty directory yields an empty source; otherwise the joined path would start at the file
  // system root. With directory "res", id 1201 is read from "res/sky/1201.png".
  if (directory.empty()) return ImageSource();
  return [directory](const std::string& name, std::vector<uint8_t>* bytes) {
    qtk::File file(directory + "/" + name);
    if (!file.Exists()) return false;
    const int64_t size = file.Size();
    // Sky images are small; anything larger is not one.
    if (size <= 0 || size > kMaxImageFileBytes) return false;
    qtk::Buffer buffer;
    // A short read counts as a failure, and `bytes` is written only after the whole file has
    // arrived.
    if (!file.ReadAll(static_cast<uint64_t>(size), &buffer) || buffer.Size() != static_cast<uint64_t>(size)) {
      return false;
    }
    const uint8_t* data = static_cast<const uint8_t*>(buffer.Data());
    bytes->assign(data, data + buffer.Size());
    return true;
  };
}

bool CZvMapResourceProvider::ReadResourceFile(int32_t group, const std::string& name,
                                              std::vector<uint8_t>* bytes) const {
  if (group != kMapResourceGroupJunction || bytes == nullptr || name.empty()) return false;
  ImageSource source;
  {
    // The source is copied under the lock and called outside it, so a slow read does not hold up a
    // setter and a source may itself set a new one without deadlock.
    std::lock_guard<std::mutex> lock(m_sourceLock);
    source = m_source;
  }
  return source && source(name, bytes) && !bytes->empty();
}

bool CZvMapResourceProvider::Serves(int32_t kind, int32_t id) {
  if (kind != kMapResourceKindSky) return false;
  for (int32_t served : kSkyTextureIds) {
    if (served == id) return true;
  }
  return false;
}

std::string CZvMapResourceProvider::ImageName(int32_t id) { return "sky/" + std::to_string(id) + ".png"; }

CZvMapResourceProvider::EntryState CZvMapResourceProvider::GetEntryState(int32_t kind, int32_t id) const {
  if (!Serves(kind, id)) return EntryState::kNone;
  auto it = m_entries.find(id);
  return it == m_entries.end() ? EntryState::kNone : it->second.state;
}

vitrel::Texture* CZvMapResourceProvider::RequireTexture(int32_t kind, int32_t id) {
  if (!Serves(kind, id) || m_framework == nullptr || m_framework->GetResourceQueue() == nullptr) return nullptr;
  Entry& entry = m_entries[id];
  switch (entry.state) {
    case EntryState::kNone:
    case EntryState::kMissing:
      Load(id, &entry);
      // A committed texture is made by the render side of a later frame.
      return nullptr;
    case EntryState::kCreating: {
      const int32_t state = entry.resource->GetState();
      if (state == vitrel::kResourceCreated && entry.resource->IsReady()) {
        entry.state = EntryState::kReady;
        break;
      }
      // Any other state means waiting, including a resource that is created but not yet ready.
      if (state != vitrel::kResourceNotCreated) return nullptr;
      // Dropped (a batch the render side never took) or failed: again, a
      // few times.
      if (entry.attempts >= kCreateAttempts || !Commit(&entry)) {
        VELD_LOGE(kResourceLogTag, "[this=%p]sky texture %d not created after %d attempts", static_cast<void*>(this),
                  id, entry.attempts);
        // A failed entry is not retried by later calls; only Recycle or Clear, which erase it,
        // allow a fresh load.
        entry.resource.Reset();
        entry.state = EntryState::kFailed;
      }
      return nullptr;
    }
    case EntryState::kReady:
      break;
    case EntryState::kFailed:
      return nullptr;
  }
  // The resource keeps its reference: the pointer lives as long as it.
  return entry.resource->GetTexture().Get();
}

void CZvMapResourceProvider::Recycle(int32_t kind, int32_t id) {
  if (!Serves(kind, id)) return;
  // The provider's reference goes with the entry, so a pointer from RequireTexture must not be
  // used afterwards on the strength of it.
  m_entries.erase(id);
}

void CZvMapResourceProvider::Clear() {
  m_entries.clear();
  // Without a framework RequireTexture returns null before it makes an entry.
  m_framework = nullptr;
}

CZvMapResourceProvider::EntryState CZvMapResourceProvider::Load(int32_t id, Entry* entry) {
  ImageSource source;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(m_sourceLock);
    source = m_source;
    // Taken under the same lock as the source, so a miss is charged to the source that was asked.
    // If generation 3 misses while a setter moves on to 4, the entry records 3 and the next call
    // tries again.
    generation = m_sourceGeneration;
  }
  // A missing image is asked for again only from a new source.
  if (entry->state == EntryState::kMissing && entry->missingIn == generation) return entry->state;
  std::vector<uint8_t> bytes;
  if (!source || !source(ImageName(id), &bytes) || bytes.empty()) {
    entry->state = EntryState::kMissing;
    entry->missingIn = generation;
    return entry->state;
  }
  const zrc::CZvImageDecoder::DecodeImageDataResult decoded =
      zrc::CZvImageDecoder::decodeImageData(bytes.data(), bytes.size());
  vitrel::ImageData image;
  image.width = decoded.desc.width;
  image.height = decoded.desc.height;
  image.format = vitrel::kPixelFormatRGBA8;
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  // The tests run left to right: the length is checked before the cast to 32 bits could cut it,
  // and the resource is initialised only once the image holds the pixels.
  if (decoded.pixels == nullptr || decoded.length > UINT32_MAX ||
      !image.data.Attach(decoded.pixels, static_cast<uint32_t>(decoded.length)) ||
      !resource->Initialize(nullptr, image, true, kSkyTextureTraceId)) {
    VELD_LOGE(kResourceLogTag, "[this=%p]sky texture %d: %s does not decode (%zu bytes)", static_cast<void*>(this), id,
              ImageName(id).c_str(), bytes.size());
    entry->state = EntryState::kFailed;
    return entry->state;
  }
  entry->resource = resource;
  entry->attempts = 0;
  // A refused first commit fails the entry at once; the retries in RequireTexture are for commits
  // the queue accepted.
  entry->state = Commit(entry) ? EntryState::kCreating : EntryState::kFailed;
  return entry->state;
}

bool CZvMapResourceProvider::Commit(Entry* entry) {
  vitrel::ResourceQueue* queue = m_framework != nullptr ? m_framework->GetResourceQueue() : nullptr;
  if (queue == nullptr || !queue->Commit(entry->resource.Get(), true)) return false;
  // Only accepted commits count, and the one made by Load is the first.
  ++entry->attempts;
  return true;
}
