// The rules every particle effect package a reader hands out keeps, checked
// by the fuzz targets that unpack packages: members only of the effect
// kinds, none from an archive's "__MACOSX/" folder (at any depth), each within the entry
// limit, all within the total and count limits, and an effect member in
// every package that is not empty. A broken rule aborts.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "scene/particle/map_particle_component.h"
#include "scene/particle/particle_constants.h"

namespace fuzz_particle {

inline bool HasEnding(const std::string& name, const char* ending) {
  const size_t n = strlen(ending);
  return name.size() > n && name.compare(name.size() - n, n, ending) == 0;
}

inline void CheckPackageRules(const veld::ParticleEffectPackage& package) {
  uint64_t total = 0;
  bool effect = false;
  for (const auto& member : package.members) {
    const std::string& name = member.first;
    if (!(HasEnding(name, veld::particle::kEffectSuffix) || HasEnding(name, veld::particle::kModelSuffix) ||
          HasEnding(name, veld::particle::kConfigSuffix) || HasEnding(name, veld::particle::kImageSuffix))) {
      abort();
    }
    // The folder itself, at the start or after a "/" ("fx__MACOSX/a.efk"
    // lies in a folder of another name and is a member).
    if (name.compare(0, 9, "__MACOSX/") == 0 || name.find("/__MACOSX/") != std::string::npos) abort();
    effect = effect || HasEnding(name, veld::particle::kEffectSuffix);
    if (member.second.size() > veld::particle::kMaxPackageEntryBytes) abort();
    total += member.second.size();
  }
  if (total > veld::particle::kMaxPackageTotalBytes) abort();
  if (package.members.size() > veld::particle::kMaxPackageEntries) abort();
  if (!package.empty() && !effect) abort();
}

}  // namespace fuzz_particle
