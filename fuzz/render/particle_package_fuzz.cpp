// Particle effect packages from outside bytes: the bytes are read as a zip
// from memory, as a particle component takes a package, and the package's
// files are looked up as the particle renderer's loaders ask for them.
// Whatever the bytes, a taken package holds an effect member and only
// effect members, each within the entry limit and all within the total and
// count limits; a refused package leaves the component's effect as it was;
// every member is found again by its own name, a lookup answers only a
// member's bytes, and nothing is read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/render/particle_package_check.h"
#include "scene/particle/map_particle_component.h"
#include "scene/particle/particle_constants.h"

namespace {

constexpr size_t kPackageFuzzMaxBytes = 1 << 18;
// The bytes of an arbitrary lookup path taken from the input's start.
constexpr size_t kLookupPathBytes = 64;

void CheckParticlePackage(bool ok) {
  if (!ok) abort();
}

// A plain ASCII name without '\\' as the 16-bit path the loaders pass.
bool AsLoaderPath(const std::string& name, std::u16string* path) {
  if (name.empty() || name.size() > veld::particle::kMaxEffectPathBytes) return false;
  path->clear();
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0 || u >= 0x80 || c == '\\') return false;
    path->push_back(static_cast<char16_t>(u));
  }
  return true;
}

bool IsMemberBytes(const veld::ParticleEffectPackage& package, const std::vector<uint8_t>& bytes) {
  for (const auto& member : package.members) {
    if (member.second == bytes) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kPackageFuzzMaxBytes) return 0;
  // A copy of exactly the input's size, so that ASan sees any overrun.
  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* at = bytes.empty() ? nullptr : bytes.data();
  const uint32_t length = static_cast<uint32_t>(bytes.size());

  veld::ParticleEffectPackage package;
  package.members.emplace("kept.efk", std::vector<uint8_t>{1, 2, 3});
  const veld::ParticlePackageResult result = veld::UnpackParticlePackage(at, length, &package);
  if (result != veld::kPackageOk) {
    // A refused package leaves the output alone.
    CheckParticlePackage(package.members.size() == 1 && package.find("kept.efk") != nullptr);
    package.members.clear();
  } else {
    fuzz_particle::CheckPackageRules(package);
  }

  // The component: a refused package keeps the effect it had.
  veld::CMapParticleComponent component;
  const uint8_t before[] = {9, 8, 7};
  CheckParticlePackage(component.setData(before, sizeof before));
  const bool taken = component.setZipData(at, length);
  CheckParticlePackage(taken == (result == veld::kPackageOk));
  if (taken) {
    fuzz_particle::CheckPackageRules(component.getEffect());
    CheckParticlePackage(component.getEffect().members == package.members);
  } else {
    CheckParticlePackage(component.getEffect().members.size() == 1);
    const std::vector<uint8_t>* kept = component.getEffect().find(veld::particle::kUnpackedEffectName);
    CheckParticlePackage(kept != nullptr && kept->size() == sizeof before &&
                         memcmp(kept->data(), before, sizeof before) == 0);
  }
  if (result != veld::kPackageOk) return 0;

  // The loaders' view of the package.
  vitrel::SmartPtr<veld::ParticlePackageFiles> files = vitrel::MakeSmart<veld::ParticlePackageFiles>(package);
  CheckParticlePackage(files->effect() != nullptr);
  std::vector<uint8_t> read;
  std::u16string path;
  for (const auto& member : package.members) {
    if (!AsLoaderPath(member.first, &path)) continue;
    read.clear();
    CheckParticlePackage(files->Read(path.c_str(), &read));
    CheckParticlePackage(read == member.second);
    // The member's own file name, as an effect beside it names it.
    const size_t slash = member.first.rfind('/');
    if (slash != std::string::npos && AsLoaderPath(member.first.substr(slash + 1), &path) &&
        files->Read(path.c_str(), &read)) {
      CheckParticlePackage(IsMemberBytes(package, read));
    }
  }
  // Any path at all: found or not, a lookup answers a member's bytes.
  const std::u16string lookup = fuzz::AsUtf16(data, size < kLookupPathBytes ? size : kLookupPathBytes);
  read.clear();
  if (files->Read(lookup.c_str(), &read)) CheckParticlePackage(IsMemberBytes(package, read));
  CheckParticlePackage(!files->Read(nullptr, &read));
  return 0;
}
