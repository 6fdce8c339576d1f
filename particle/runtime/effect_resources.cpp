/*
 * Turns the names in an effect's resource tables into full paths and fills or empties the tables
 * through the loaders of the settings. During a reload Unload parks the resources in a cache keyed
 * by full path, and Load takes them back without calling a loader. What the new tables do not name
 * stays cached until ReleaseCache, which a normal Unload runs first.
 */
#include "particle/runtime/effect_resources.h"

#include "particle/runtime/effect_settings.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

namespace {

constexpr char16_t kSlash = u'/';
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kDot = u'.';
constexpr char16_t kDriveColon = u':';

// The full path of a table entry, or false when the name is unsafe or too
// long (the entry stays unresolved).
bool FullPath(const std::u16string& base, const std::u16string& name, std::u16string* out) {
  return IsSafeResourceName(name) && JoinPath(base, name, out);
}

// The count is the number of table entries that parked a path. Two entries with the same path park
// it with count 2; the first take leaves 1, the second leaves 0 and erases the cache entry. A name
// without a match is passed over.
template <class Ref>
void TakeFromCache(ResourceTable<Ref>& table, ResourceMap<Ref>* cached, const std::u16string& base) {
  for (size_t i = 0; i < table.size(); ++i) {
    std::u16string path;
    if (!cached || !FullPath(base, table.names[i], &path)) continue;
    auto it = cached->find(path);
    if (it == cached->end()) continue;
    table.resources[i] = it->second.resource;
    if (--it->second.count <= 0) cached->erase(it);
  }
}

template <class Ref>
void PutIntoCache(ResourceTable<Ref>& table, ResourceMap<Ref>& cached, const std::u16string& base) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table.resources[i]) continue;
    std::u16string path;
    if (FullPath(base, table.names[i], &path)) {
      CachedResource<Ref>& entry = cached[path];
      // The first entry of a path supplies the resource; later ones with the same path only raise
      // the count.
      if (entry.count == 0) entry.resource = table.resources[i];
      ++entry.count;
    }
    table.resources[i] = Ref();
  }
}

void LoadImages(ResourceTable<TextureRef>& table, TextureLoader* loader, const std::u16string& base) {
  // Without a loader the entries stay unresolved, like those whose path FullPath refuses.
  if (!loader) return;
  for (size_t i = 0; i < table.size(); ++i) {
    std::u16string path;
    if (FullPath(base, table.names[i], &path)) table.resources[i] = loader->Load(path.c_str());
  }
}

void UnloadImages(ResourceTable<TextureRef>& table, TextureLoader* loader) {
  for (TextureRef& texture : table.resources) {
    // The loader is told while the table still holds its reference, which is dropped afterwards,
    // with or without a loader.
    if (texture && loader) loader->Unload(texture);
    texture = TextureRef();
  }
}

void ReleaseImages(ResourceMap<TextureRef>& cached, TextureLoader* loader) {
  for (auto& entry : cached) {
    if (entry.second.resource && loader) loader->Unload(entry.second.resource);
  }
  cached.clear();
}

}  // namespace

bool ResourceCache::Empty() const {
  return colourImages.empty() && normalImages.empty() && distortionImages.empty() && sounds.empty() && models.empty();
}

// `out` is cleared before the inputs are read, so it must not be the same string as base or name;
// on failure it is left empty. A slash is added only when base is not empty and ends in neither
// kind of slash: "fx" and "a.png" give "fx/a.png", 2 + 1 + 5 = 8 units.
bool JoinPath(const std::u16string& base, const std::u16string& name, std::u16string* out) {
  out->clear();
  const bool separator = !base.empty() && base.back() != kSlash && base.back() != kBackslash;
  const size_t units = base.size() + (separator ? 1 : 0) + name.size();
  // The terminator needs a unit of the buffer as well.
  if (units >= kPathBufferUnits) return false;
  out->reserve(units);
  out->append(base);
  if (separator) out->push_back(kSlash);
  out->append(name);
  return true;
}

// Refuses an empty name, a leading slash of either kind, a colon as the second unit, and a piece
// between slashes that is exactly two dots. "a/../b" fails at its second piece, while "a..b" is
// one piece of four units and passes.
bool IsSafeResourceName(const std::u16string& name) {
  if (name.empty() || name[0] == kSlash || name[0] == kBackslash) return false;
  if (name.size() >= 2 && name[1] == kDriveColon) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && name[end] != kSlash && name[end] != kBackslash) ++end;
    if (end - start == 2 && name[start] == kDot && name[start + 1] == kDot) return false;
    // Steps over the slash. After the last piece end equals the size, so start becomes size + 1
    // and the loop ends.
    start = end + 1;
  }
  return true;
}

EffectResources::EffectResources() = default;

EffectResources::~EffectResources() = default;

void EffectResources::Load(const EffectSettings* settings, const std::u16string& base, bool reloading) {
  if (reloading) {
    // Without a cache the maps are null and the tables stay as they are.
    ResourceCache* c = cache_.get();
    TakeFromCache(colourImages, c ? &c->colourImages : nullptr, base);
    TakeFromCache(normalImages, c ? &c->normalImages : nullptr, base);
    TakeFromCache(distortionImages, c ? &c->distortionImages : nullptr, base);
    TakeFromCache(sounds, c ? &c->sounds : nullptr, base);
    TakeFromCache(models, c ? &c->models : nullptr, base);
    return;
  }
  if (!settings) return;
  TextureLoader* textures = settings->GetTextureLoader();
  LoadImages(colourImages, textures, base);
  LoadImages(normalImages, textures, base);
  LoadImages(distortionImages, textures, base);
  ModelLoader* modelLoader = settings->GetModelLoader();
  // The images are loaded before this return, so a missing model loader costs only the models.
  if (!modelLoader) return;
  for (size_t i = 0; i < models.size(); ++i) {
    std::u16string path;
    if (!FullPath(base, models.names[i], &path)) continue;
    int32_t size = 0;
    const void* bytes = modelLoader->Load(path.c_str(), &size);
    if (!bytes) continue;
    models.resources[i] = CreateParticleModel(bytes, size);
    // The loader keeps the bytes until they are handed back; a file that
    // made no model hands them back at once.
    if (!models.resources[i]) modelLoader->Unload(path.c_str());
  }
}

// Empties the resources but keeps the names. Outside a reload, base must be the one Load was
// given, because model paths are built from it again.
void EffectResources::Unload(const EffectSettings* settings, const std::u16string& base, bool reloading) {
  if (reloading) {
    if (!cache_) cache_ = std::make_unique<ResourceCache>();
    PutIntoCache(colourImages, cache_->colourImages, base);
    PutIntoCache(normalImages, cache_->normalImages, base);
    PutIntoCache(distortionImages, cache_->distortionImages, base);
    PutIntoCache(sounds, cache_->sounds, base);
    PutIntoCache(models, cache_->models, base);
    return;
  }
  ReleaseCache(settings);
  TextureLoader* textures = settings ? settings->GetTextureLoader() : nullptr;
  UnloadImages(colourImages, textures);
  UnloadImages(normalImages, textures);
  UnloadImages(distortionImages, textures);
  // Sounds have no loader to tell, so dropping the reference is all that happens.
  for (ResourceRef& sound : sounds.resources) sound = ResourceRef();
  ModelLoader* modelLoader = settings ? settings->GetModelLoader() : nullptr;
  for (size_t i = 0; i < models.size(); ++i) {
    if (!models.resources[i]) continue;
    std::u16string path;
    if (modelLoader && FullPath(base, models.names[i], &path)) modelLoader->Unload(path.c_str());
    models.resources[i] = ParticleModelRef();
  }
}

// Does nothing without a cache. Without settings or loaders the references are dropped all the
// same, just with no loader told.
void EffectResources::ReleaseCache(const EffectSettings* settings) {
  if (!cache_) return;
  TextureLoader* textures = settings ? settings->GetTextureLoader() : nullptr;
  ReleaseImages(cache_->colourImages, textures);
  ReleaseImages(cache_->normalImages, textures);
  ReleaseImages(cache_->distortionImages, textures);
  cache_->sounds.clear();
  // Cached models are handed back to the loader by their path and released.
  ModelLoader* modelLoader = settings ? settings->GetModelLoader() : nullptr;
  // The keys are already full paths, so no base is needed here.
  for (auto& entry : cache_->models) {
    if (modelLoader) modelLoader->Unload(entry.first.c_str());
  }
  cache_->models.clear();
  cache_.reset();
}

}  // namespace particle
