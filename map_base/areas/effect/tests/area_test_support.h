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

namespace area_test {

// Textures by name (and by image id in the request's variant); a request
// for anything else gives null. Every texture keeps its source data unless
// listed in `without_data`.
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
    textures[name] = vitrel::MakeSmart<vitrel::RefCounted>();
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
