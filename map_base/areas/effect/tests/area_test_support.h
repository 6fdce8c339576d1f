// Shared pieces of the area-effect tests: a framework with its state tables,
// a texture component that hands out named textures, and a log capture.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "map_base/core/param/view_services.h"
#include "render/base/engine_types.h"
#include "render/base/ref_counted.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace area_test {

// A GPU texture that does nothing and reports itself valid: where only a
// texture's identity matters.
class NullTexture : public vitrel::Texture {
 public:
  void Destroy() override {}
  void Clear() override {}
  vitrel::GPUOperateResult Create(vitrel::SharedTexture*) override { return 0; }
  vitrel::GPUOperateResult Create(const vitrel::TextureDesc&, const void*) override { return 0; }
  bool IsValid() override { return true; }
  vitrel::GPUOperateResult CopyTexImage2D(const vitrel::TextureDesc&, bool, uint32_t) override { return 0; }
  bool Update(vitrel::TextureUpdate&, uint32_t, uint32_t, const vitrel::TextureRegion*, uint32_t) override {
    return false;
  }
  bool CommitUpdate() override { return false; }
  void GenerateMipmap() override {}
  void Bind(int32_t, vitrel::SamplerState*) override {}
  void SetSamplerState(vitrel::SamplerState*) override {}
};

// The GPU texture of a texture the component handed out (null when none).
inline vitrel::Texture* GpuTextureOf(const vitrel::RefCounted* texture) {
  auto* resource = dynamic_cast<const vitrel::TextureResource*>(texture);
  return resource != nullptr ? resource->GetTexture().Get() : nullptr;
}

// Textures by name (and by image id in the request's variant); a request
// for anything else gives null. Every texture is a texture resource on a
// texture of its own and keeps its source data unless listed in
// `without_data`.
class NamedTextures : public maco::TextureManagerComponent {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest& request) override {
    requests.push_back({kind, request.name.empty() ? std::to_string(request.variant) : request.name});
    auto it = textures.find(requests.back().second);
    return it != textures.end() ? it->second : nullptr;
  }
  bool HasSourceData(const vitrel::RefCounted* texture) override {
    for (const vitrel::RefCounted* bare : without_data) {
      if (bare == texture) return false;
    }
    return true;
  }
  vitrel::RefCounted* Add(const std::string& name) {
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    resource->SetTexture(vitrel::MakeSmart<NullTexture>().Get(), 0);
    textures[name] = resource;
    return textures[name].Get();
  }

  std::map<std::string, vitrel::SmartPtr<vitrel::RefCounted>> textures;
  std::vector<const vitrel::RefCounted*> without_data;
  std::vector<std::pair<int32_t, std::string>> requests;
};

struct LogLine {
  uint32_t level;
  std::string module;
  std::string tag;
  std::string text;
};

class CaptureLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, module, tag, text});
  }
  std::vector<LogLine> lines;
};

// A framework with its state tables and the texture component.
class FrameworkFixture {
 public:
  FrameworkFixture() {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
    textures = vitrel::MakeSmart<NamedTextures>();
    vitrel::ServiceTable(&framework).Add(maco::kTextureManagerComponentKey, textures.Get());
    vitrel::SetLogger(&logger);
  }
  ~FrameworkFixture() {
    vitrel::SetLogger(nullptr);
    vitrel::ServiceTable(&framework).Remove(maco::kTextureManagerComponentKey);
    framework.Uninit();
  }
  vitrel::StateMachine* states() { return framework.GetStateMachine(); }

  vitrel::Framework framework;
  vitrel::SmartPtr<NamedTextures> textures;
  CaptureLogger logger;
};

}  // namespace area_test
