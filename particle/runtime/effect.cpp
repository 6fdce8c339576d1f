/*
 * Turns the bytes of an effect file into name tables, effect-wide values and a node tree, and
 * answers lookups of the bound resources by index. Read walks the file once with a single cursor,
 * and the version decides which fields are present, so the order of the reads is the file format
 * itself. Names are stored first, then the node tree is built from the rest of the bytes, and the
 * resources are loaded last. LoadEffect wraps this for a new object and hands out only an effect
 * that was read in full.
 */
#include "particle/runtime/effect.h"

#include <string.h>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_file_constants.h"
#include "particle/runtime/node_record_constants.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

namespace {

// A name table: a count, then per name a unit count (terminator included)
// and the units. A count of 0 or less is an empty table.
bool ReadNameTable(bmd::ByteCursor& c, std::vector<std::u16string>* names) {
  names->clear();
  const int32_t count = c.I32();
  if (!c.ok()) return false;
  if (count <= 0) return true;
  // Each name needs at least its unit count, so the bytes left bound how many names can follow:
  // with 4-byte counts, 40 bytes hold at most 10. Checking first keeps a corrupt count from
  // driving a huge reserve.
  if (count > kMaxTableNames || static_cast<size_t>(count) > c.left() / kNameCountBytes) {
    c.Fail();
    return false;
  }
  names->reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t units = c.I32();
    // The sign is tested before the conversion to size_t below, where a negative count would
    // become enormous.
    if (!c.ok() || units < 0 || units > kMaxNameUnits) {
      c.Fail();
      return false;
    }
    const uint8_t* bytes = c.Bytes(static_cast<size_t>(units) * kNameUnitBytes);
    if (!bytes) return false;
    std::u16string name;
    name.reserve(static_cast<size_t>(units));
    for (int32_t u = 0; u < units; ++u) {
      // Units are stored low byte first: 0x41 then 0x30 gives 0x3041. All units were already taken
      // from the cursor, so stopping at a zero does not misplace the next name.
      const char16_t unit = static_cast<char16_t>(bytes[2 * u] | (bytes[2 * u + 1] << 8));
      // The stored terminator (and anything after a zero unit) ends the name.
      if (unit == 0) break;
      name.push_back(unit);
    }
    names->push_back(std::move(name));
  }
  return true;
}

template <class Ref>
vitrel::RefCounted* Entry(const ResourceTable<Ref>& table, int32_t i) {
  // Checked against the resources, not the names that the count getters report, so an index below
  // the count may still give null.
  if (i < 0 || static_cast<size_t>(i) >= table.resources.size()) return nullptr;
  return table.resources[static_cast<size_t>(i)].Get();
}

}  // namespace

// "fx/fire/a.bin" gives "fx/fire"; "a.bin" and "/a.bin" both give an empty string.
std::u16string DirectoryOf(const std::u16string& path) {
  const size_t at = path.find_last_of(u"/\\");
  return at == std::u16string::npos ? std::u16string() : path.substr(0, at);
}

Effect::Effect(EffectSettingsRef ownerSettings, OwnerLinkRef owner)
    : ownerSettings_(std::move(ownerSettings)), owner_(std::move(owner)) {}

Effect::~Effect() { ReleaseContents(); }

// Resolved anew on each call, so loading and unloading go to whichever settings are current then.
// The result may be null, which Read allows for.
EffectSettings* Effect::GetSettings() const { return settings_ ? settings_.Get() : ownerSettings_.Get(); }

bool Effect::UsesMagnification() const {
  return version_ >= kVersionMagnifiedFrom || version_ < kVersionMagnifiedBelow;
}

// Unload has to run while the tables are still filled. The plain numbers read from the file, such
// as the version and layer counts, keep their values.
void Effect::ReleaseContents() {
  resources_.Unload(GetSettings(), basePath_, reloading_);
  resources_.colourImages.SetNames({});
  resources_.normalImages.SetNames({});
  resources_.distortionImages.SetNames({});
  resources_.sounds.SetNames({});
  resources_.models.SetNames({});
  root_.reset();
}

bool Effect::Read(const uint8_t* bytes, size_t length, int32_t nodeOption, const std::u16string* path,
                  float loadMagnification) {
  // The length is tested before memcmp so that a short buffer is not read past its end.
  if (!bytes || length < sizeof(kEffectMagic) || memcmp(bytes, kEffectMagic, sizeof(kEffectMagic)) != 0) {
    return false;
  }
  bmd::ByteCursor c(bytes, length);
  c.Bytes(sizeof(kEffectMagic));
  version_ = c.I32();
  // Names gather in locals and reach the resource tables only after the header has passed its
  // checks, so a failed header leaves the tables as they were. A table the version lacks stays
  // empty.
  std::vector<std::u16string> colour, normal, distortion, sounds, models;
  if (!ReadNameTable(c, &colour)) return false;
  if (version_ >= kVersionImageKinds && (!ReadNameTable(c, &normal) || !ReadNameTable(c, &distortion))) {
    return false;
  }
  float magnification = 1.0f;
  if (version_ >= kVersionSoundTable) {
    if (!ReadNameTable(c, &sounds)) return false;
    if (version_ >= kVersionModelTable && !ReadNameTable(c, &models)) return false;
    if (version_ >= kVersionLayers) {
      layerCount_ = c.I32();
      backLayerCount_ = c.I32();
      // Keeps 0 <= back layers <= layers, so the back count splits the layers into two valid
      // ranges.
      if (!c.ok() || layerCount_ < 0 || layerCount_ > kMaxLayers || backLayerCount_ < 0 ||
          backLayerCount_ > layerCount_) {
        return false;
      }
    }
    if (version_ >= kVersionMagnification) magnification = c.F32();
  }
  loadMagnification_ = loadMagnification;
  // A stored 2.0 loaded with 0.5 gives 1.0; a file without the field counts as 1.
  magnification_ = magnification * loadMagnification;
  randomSeed_ = version_ >= kVersionRandomSeed ? c.I32() : kSeedFromManager;
  if (version_ >= kVersionShape) {
    shapeCode_ = c.I32();
    // The block of four words follows only this code. Reading it for another code would shift the
    // start of the node tree.
    if (shapeCode_ == kShapeWithBlock) {
      shapeValue_ = c.U32();
      for (uint32_t& v : shapeVector_) v = c.U32();
    }
  }
  // One test covers the unchecked reads above it, which relies on the cursor staying failed once a
  // read has failed.
  if (!c.ok()) return false;
  resources_.colourImages.SetNames(std::move(colour));
  resources_.normalImages.SetNames(std::move(normal));
  resources_.distortionImages.SetNames(std::move(distortion));
  resources_.sounds.SetNames(std::move(sounds));
  resources_.models.SetNames(std::move(models));

  EffectSettings* settings = GetSettings();
  NodeReadOptions options;
  options.version = version_;
  options.magnification = magnification_;
  options.coordinateSystem = settings ? settings->GetCoordinateSystem() : kCoordinateRightHanded;
  options.nodeOption = nodeOption;
  // CreateNode continues at the cursor's position and is given this effect, so the version,
  // magnification and names must be in place by now.
  root_ = CreateNode(this, c, settings, options);
  if (!root_) {
    // The new names are already stored at this point, so unlike the earlier failures this one has
    // to clear them.
    ReleaseContents();
    return false;
  }
  // Set only once the tree exists. With a null path the earlier base path stays and LoadResources
  // falls back to it.
  if (path) basePath_ = *path;
  LoadResources(path);
  return true;
}

void Effect::LoadResources(const std::u16string* path) {
  resources_.Load(GetSettings(), path ? *path : basePath_, reloading_);
}

void Effect::UnloadResources() { resources_.Unload(GetSettings(), basePath_, reloading_); }

vitrel::RefCounted* Effect::GetColourImage(int32_t i) const { return Entry(resources_.colourImages, i); }
int32_t Effect::GetColourImageCount() const { return static_cast<int32_t>(resources_.colourImages.names.size()); }

vitrel::RefCounted* Effect::GetNormalImage(int32_t i) const {
  // For older versions the index refers to the colour table.
  return version_ < kVersionImageKinds ? GetColourImage(i) : Entry(resources_.normalImages, i);
}
// Counts the normal table alone, so a file older than that table reports 0 although GetNormalImage
// answers from the colour images.
int32_t Effect::GetNormalImageCount() const { return static_cast<int32_t>(resources_.normalImages.names.size()); }

vitrel::RefCounted* Effect::GetDistortionImage(int32_t i) const {
  return version_ < kVersionImageKinds ? GetColourImage(i) : Entry(resources_.distortionImages, i);
}
int32_t Effect::GetDistortionImageCount() const {
  return static_cast<int32_t>(resources_.distortionImages.names.size());
}

vitrel::RefCounted* Effect::GetSound(int32_t i) const { return Entry(resources_.sounds, i); }
int32_t Effect::GetSoundCount() const { return static_cast<int32_t>(resources_.sounds.names.size()); }

// Repeats the range check of Entry because the caller needs the model type, not the base class
// Entry returns.
ParticleModel* Effect::GetModel(int32_t i) const {
  const auto& models = resources_.models.resources;
  if (i < 0 || static_cast<size_t>(i) >= models.size()) return nullptr;
  return models[static_cast<size_t>(i)].Get();
}
int32_t Effect::GetModelCount() const { return static_cast<int32_t>(resources_.models.names.size()); }

EffectRef LoadEffect(EffectSettingsRef ownerSettings, const uint8_t* bytes, size_t length, const std::u16string* path,
                     float magnification, int32_t nodeOption, OwnerLinkRef owner) {
  if (!bytes || length == 0) return EffectRef();
  EffectRef effect = vitrel::MakeSmart<Effect>(std::move(ownerSettings), std::move(owner));
  // On failure the local reference is dropped, and the destructor releases whatever had been read.
  if (!effect->Read(bytes, length, nodeOption, path, magnification)) return EffectRef();
  return effect;
}

}  // namespace particle
