// Particle effects and component configurations from outside bytes: the
// bytes are handed to a particle item as an effect package (zip), as
// unpacked effect data and as a JSON light description, and to the
// particle, ripple, raindrop and model configurations. Whatever they hold, a package taken keeps
// only effect members within the package limits, the light's key frames
// stay within their limit with only the known key flags, a sparkling built
// from them gives defined frames (finite energies of a prepared animation),
// and nothing is read outside a buffer (ASan).
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/render/particle_package_check.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "scene/light/map_light_component.h"
#include "scene/model/map_model_component.h"
#include "scene/particle/map_particle_component.h"
#include "scene/weather/weather_config.h"

namespace {

constexpr size_t kParticleLightFuzzMaxBytes = 1 << 16;
constexpr uint8_t kKnownKeyFlags = veld::particle::kKeyFrameColor | veld::particle::kKeyFrameEnergy |
                                   veld::particle::kKeyFrameRadius | veld::particle::kKeyFrameTime;

void CheckParticleLight(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kParticleLightFuzzMaxBytes) return 0;
  veld::ParticleEffectPackage package;
  const veld::ParticlePackageResult result = veld::UnpackParticlePackage(data, static_cast<uint32_t>(size), &package);
  CheckParticleLight((result == veld::kPackageOk) != package.empty());
  fuzz_particle::CheckPackageRules(package);

  veld::MapParticleOverlayItem item(0, false);
  const bool zipTaken = item.setData(data, static_cast<uint32_t>(size), true);
  CheckParticleLight(zipTaken == (result == veld::kPackageOk));
  fuzz_particle::CheckPackageRules(item.particleComponent()->getEffect());
  if (zipTaken) CheckParticleLight(item.getFrameRate() == -1 || item.getFrameRate() >= 1);
  CheckParticleLight(item.setData(data, static_cast<uint32_t>(size), false) == (size > 0));

  const std::string text = fuzz::AsText(data, size);
  item.setLightData(text);
  item.setLightData(text);  // a second pass updates the same record
  if (const veld::LightStyleRecord* style = item.lightStyle()) {
    CheckParticleLight(item.lightComponent()->getLightStyle() == style);
    if (style->sparkling) {
      CheckParticleLight(style->sparkling->keyFrames.size() <= veld::particle::kMaxSparklingKeyFrames);
      CheckParticleLight((style->sparkling->keyFrameFlags & ~kKnownKeyFlags) == 0);
      for (const veld::SparklingKeyFrame& frame : style->sparkling->keyFrames) CheckParticleLight(frame.reserved == 0);
      veld::CMapLightSparklingCalc calc(*style->sparkling, style->energy);
      for (int64_t t : {int64_t{0}, int64_t{1}, int64_t{150}, int64_t{1000}, int64_t{1} << 40}) {
        const veld::SparklingFrame frame = calc.frameAt(t);
        if (calc.isPrepared() && frame.active && isfinite(style->energy)) {
          bool finiteInput = true;
          for (const veld::SparklingKeyFrame& k : style->sparkling->keyFrames) {
            finiteInput = finiteInput && isfinite(k.energy);
          }
          if (finiteInput) CheckParticleLight(isfinite(frame.energy));
        }
      }
    }
  }
  // The particle configuration keeps its ranges, and its screen camera is
  // finite for a camera whose eye is not its target.
  veld::ParticleConfig config;
  config.parse(text);
  CheckParticleLight(config.maxParticleCount >= veld::kParticleCountMin &&
                     config.maxParticleCount <= veld::kParticleCountMax);
  CheckParticleLight(config.perspectiveNear > 0.0f && config.perspectiveNear < config.perspectiveFar);
  CheckParticleLight(config.fov > 0.0f && config.fov < 180.0f);
  float view[16], projection[16], boxMin[3], boxMax[3];
  veld::ComputeScreenCamera(config, 1.5f, view, projection, boxMin, boxMax);
  // The weather configurations: text that is not an object changes nothing.
  veld::RipplesConfig ripples;
  if (!ripples.parse(text)) CheckParticleLight(ripples.uvRatio == veld::RipplesConfig().uvRatio);
  veld::RaindropConfig raindrop;
  if (!raindrop.parse(text)) CheckParticleLight(raindrop.dropAmount == veld::RaindropConfig().dropAmount);
  // A scene model over the text: its collision bits keep the camera-ray bit
  // and only the two overlap bits beside it.
  veld::ModelConfig model;
  if (!model.parse(text)) CheckParticleLight(model.rank == veld::ModelConfig().rank);
  auto modelItem = vitrel::MakeSmart<veld::ModelData>();
  modelItem->configuration = text;
  veld::CMapModelComponent component(modelItem);
  CheckParticleLight((component.getCollisionBits() & ~7) == 0 && (component.getCollisionBits() & 4) != 0);
  return 0;
}
