// What the image atlas tests share: images with a pattern that tells every
// pixel apart, an owner that keeps the texture resources it is given, a
// texture cache that records removals and a recorder of log lines.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/image_atlas/atlas_controller.h"
#include "glyph/resource/map_texture_cache.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/resources/texture_resource.h"

namespace atlas_image_test {

inline uint8_t PatternByte(uint64_t id, size_t i) { return static_cast<uint8_t>(1 + (id * 31 + i * 7) % 254); }

inline std::shared_ptr<zrc::CZvMapImage> MakeImage(uint64_t id, uint16_t w, uint16_t h,
                                                   const std::string& name = "icon") {
  auto image = std::make_shared<zrc::CZvMapImage>();
  image->SetName(name, id);
  const size_t bytes = size_t{w} * h * 4;
  if (bytes != 0) {
    auto* pixels = static_cast<uint8_t*>(malloc(bytes));
    for (size_t i = 0; i < bytes; ++i) pixels[i] = PatternByte(id, i);
    image->initWithRawData(pixels, bytes, w, h, false, vitrel::kDataBlockTakeOver);
  }
  return image;
}

class RecordingOwner : public zrc::AtlasRenderContext {
 public:
  explicit RecordingOwner(vitrel::RenderSystem* renderSystem = nullptr) : renderSystem_(renderSystem) {}
  vitrel::RenderSystem* GetRenderSystem() override { return renderSystem_; }
  bool QueueTextureResource(uint64_t id, vitrel::TextureResource* resource) override {
    queued[id] = vitrel::SmartPtr<vitrel::TextureResource>(resource);
    ++queueCount;
    // The render side of the test takes what was queued.
    if (onQueue) onQueue(id, resource);
    return true;
  }
  void RemoveTextureResource(uint64_t id) override {
    queued.erase(id);
    removed.push_back(id);
  }

  std::map<uint64_t, vitrel::SmartPtr<vitrel::TextureResource>> queued;
  std::vector<uint64_t> removed;
  int queueCount = 0;
  std::function<void(uint64_t, vitrel::TextureResource*)> onQueue;

 private:
  vitrel::RenderSystem* renderSystem_;
};

// The view's texture cache, not initialised, with the image count the test
// sets and a record of the images the atlas removed from its list.
class RecordingImageCache : public zrc::MapTextureCache {
 public:
  size_t GetImageCount() override { return count; }
  void RemoveImage(uint64_t id) override {
    removed.push_back(id);
    zrc::MapTextureCache::RemoveImage(id);
  }
  size_t count = 0;
  std::vector<uint64_t> removed;
};

// Keeps every engine log line and every line of the host's log sink (with
// its level) while installed.
class LogRecorder : public vitrel::EngineLogger, public qtk::IHostLogSink {
 public:
  LogRecorder() {
    vitrel::SetLogger(this);
    hooks_.SetLogSink(this);
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogRecorder() override {
    qtk::HostHooks::Install(nullptr);
    vitrel::SetLogger(nullptr);
  }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    lines.push_back(Format(format, args));
    va_end(args);
  }
  void Log(const char*, const char*, const char*, int, int, int level, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    sinkLines.push_back(std::to_string(level) + " " + Format(format, args));
    va_end(args);
  }
  size_t count(const std::string& part) const { return Count(lines, part); }
  size_t sinkCount(const std::string& part) const { return Count(sinkLines, part); }

  std::vector<std::string> lines;
  std::vector<std::string> sinkLines;

 private:
  static std::string Format(const char* format, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    return text;
  }
  static size_t Count(const std::vector<std::string>& in, const std::string& part) {
    size_t n = 0;
    for (const std::string& line : in) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  qtk::HostHooks hooks_;
};

}  // namespace atlas_image_test
