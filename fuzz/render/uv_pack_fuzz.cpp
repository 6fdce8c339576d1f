// UV animation packs as the UV-animated model takes them: the zip is split
// into configuration, model and textures, and the configuration (or the
// input itself, as JSON text) is read. A read configuration has a version of
// at most 2 and only records for texture-coordinate channels 0 and 1.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "model/uv_pack.h"

namespace {

void ReadConfig(const std::string& json) {
  renderer::UvConfig config;
  if (!renderer::UvConfigDataParser::Parser(json, &config)) return;
  if (config.version > renderer::kUvMaxVersion) __builtin_trap();
  auto known = [](int32_t channel) { return channel >= 0 && channel <= renderer::kUvMaxChannel; };
  for (const renderer::UvMappingInfo& m : config.mappings) {
    if (!known(m.m_uvChannel) || m.m_type > renderer::kUvMaxType) __builtin_trap();
  }
  for (const renderer::UvCustomTextureInfo& t : config.textures) {
    if (!known(t.m_uvChannel) || t.m_type > renderer::kUvMaxType) __builtin_trap();
  }
  for (const renderer::UvAnimation& a : config.animations) {
    for (const renderer::UvAnimationSeparate& s : a.m_animationSeparates) {
      if (!known(s.m_uvChannel)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  renderer::UvZipDataResult parts;
  if (renderer::UvZipDataParser::Parser(data, size, &parts)) ReadConfig(parts.json);
  ReadConfig(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
