// The resources an effect names in its tables (colour, normal and
// distortion images, sounds, models), how they are bound through the
// settings' loaders, and the cache that carries them across a reload so
// that the new version of the effect takes them back without the loaders.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "particle/runtime/effect_loaders.h"
#include "particle/runtime/particle_model.h"

namespace particle {

class EffectSettings;

// A resource the runtime does not look into (sounds).
using ResourceRef = vitrel::SmartPtr<vitrel::RefCounted>;

// Names of one table with what each name is bound to (null: unresolved).
template <class Ref>
struct ResourceTable {
  std::vector<std::u16string> names;
  std::vector<Ref> resources;

  // Entries that have both a name and a binding slot.
  size_t size() const { return names.size() < resources.size() ? names.size() : resources.size(); }

  // Sets the names and clears every binding.
  void SetNames(std::vector<std::u16string> list) {
    names = std::move(list);
    resources.assign(names.size(), Ref());
  }
};

// Resources of a released effect by full path, with how many entries of the
// released version held each.
template <class Ref>
struct CachedResource {
  Ref resource;
  int32_t count = 0;
};
template <class Ref>
using ResourceMap = std::map<std::u16string, CachedResource<Ref>>;

struct ResourceCache {
  ResourceMap<TextureRef> colourImages;
  ResourceMap<TextureRef> normalImages;
  ResourceMap<TextureRef> distortionImages;
  ResourceMap<ResourceRef> sounds;
  ResourceMap<ParticleModelRef> models;

  bool Empty() const;
};

// base + "/" + name, without the separator when the base is empty or ends in
// "/" or "\". False (and `out` empty) when the result does not fit a path
// buffer of kPathBufferUnits code units.
bool JoinPath(const std::u16string& base, const std::u16string& name, std::u16string* out);

// A name from an effect's table that may be joined to the base: not empty,
// not absolute, without a ".." step.
bool IsSafeResourceName(const std::u16string& name);

class EffectResources {
 public:
  EffectResources();
  ~EffectResources();

  // Binds every table. While `reloading`, names are taken from the cache
  // only (the loaders are not asked); otherwise images and models come from
  // the settings' loaders. Sounds are never resolved here.
  void Load(const EffectSettings* settings, const std::u16string& base, bool reloading);
  // Unbinds every table. While `reloading`, the bound resources move into
  // the cache; otherwise the cache is emptied and every resource is handed
  // back to its loader.
  void Unload(const EffectSettings* settings, const std::u16string& base, bool reloading);

  ResourceTable<TextureRef> colourImages;
  ResourceTable<TextureRef> normalImages;
  ResourceTable<TextureRef> distortionImages;
  ResourceTable<ResourceRef> sounds;
  ResourceTable<ParticleModelRef> models;

  // Null until the first reload and after an unload outside a reload.
  const ResourceCache* cache() const { return cache_.get(); }

 private:
  void ReleaseCache(const EffectSettings* settings);

  std::unique_ptr<ResourceCache> cache_;
};

}  // namespace particle
