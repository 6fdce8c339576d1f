// What the loader and cache tests share: a host loader that keeps every
// request with its callback (answers come when the test sends them), a
// listener that records what a loader hands on, and a thread hop that queues
// deliveries for the test to run.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/resource_request.h"
#include "glyph/resource/map_image.h"
#include "glyph/resource/map_resource_loader.h"

namespace resource_test {

class RecordingHost : public orvo_app::IResourceLoader {
 public:
  struct Request {
    std::string uri;
    int32_t kind = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t value = 0;
    zrc::MapResourceLoaderCallBack* callback = nullptr;
    int32_t id = 0;
  };

  int32_t requestAsync(const orvo_app::ResourceRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex);
    const int32_t id = nextId > 0 ? nextId++ : nextId;
    requests.push_back(Request{request.uri, request.resourceType, request.width, request.height, request.requestValue,
                               request.callback, id});
    return id;
  }
  bool loadSync(const orvo_app::ResourceRequest&, orvo_app::ResourceItem*, std::string*) override { return false; }
  int32_t scaleTier() override { return 2; }

  Request Take(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.at(i);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.size();
  }

  std::mutex mutex;
  std::vector<Request> requests;
  int32_t nextId = 1;  // 0 or negative: every request gets that id
};

// An image answer of `width` x `height` with `length` bytes of `fill`.
struct ImageAnswer {
  ImageAnswer(int32_t width, int32_t height, int64_t length, uint8_t fill = 0x7f) : bytes(length, fill) {
    item.resourceType = orvo_app::kResourceTypeImage;
    item.data = bytes.data();
    item.size = length;
    item.imageWidth = width;
    item.imageHeight = height;
  }
  std::vector<uint8_t> bytes;
  orvo_app::ResourceItem item;
};

// Sends a success the way the host does (the host keeps its own bytes).
inline void Answer(zrc::MapResourceLoaderCallBack* callback, int32_t id, orvo_app::ResourceItem& item) {
  callback->OnSuccess(id, item);
}

struct Heard {
  std::string name;
  uint64_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  bool ninePatch = false;
  zrc::NinePatchInfo record;
};

class RecordingListener : public zrc::IMapResourceLoaderListener {
 public:
  void onLoaderCallBack(zrc::CZvMapImage& image, const zrc::CZvTexParamsEx* params) override {
    Heard h;
    h.name = image.GetName();
    h.id = params != nullptr ? params->textureId : 0;
    h.width = image.Width();
    h.height = image.Height();
    if (image.HasPixels()) h.pixels.assign(image.PixelBytes(), image.PixelBytes() + image.Pixels().data.size());
    h.ninePatch = image.HasNinePatchFlag();
    if (image.GetNinePatch() != nullptr) h.record = *image.GetNinePatch();
    std::lock_guard<std::mutex> lock(mutex);
    images.push_back(h);
  }
  void onBundleLoaderCallBack(vitrel::DataBlock* block, const zrc::CZvBundleParams* params) override {
    std::lock_guard<std::mutex> lock(mutex);
    bundles.push_back({params != nullptr ? params->bundleId : 0, block != nullptr ? block->size() : 0u});
  }
  void onLoaderFailed(int32_t type, uint64_t key) override {
    std::lock_guard<std::mutex> lock(mutex);
    failures.push_back({type, key});
  }

  std::mutex mutex;
  std::vector<Heard> images;
  std::vector<std::pair<uint64_t, uint32_t>> bundles;
  std::vector<std::pair<int32_t, uint64_t>> failures;
};

// Deliveries wait here until the test runs them on its own thread.
struct QueuedHop {
  zrc::LoaderThreadHop Hop() {
    return [this](int32_t type, std::function<void()> task) {
      std::lock_guard<std::mutex> lock(mutex);
      types.push_back(type);
      tasks.push_back(std::move(task));
    };
  }
  size_t Run() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now.swap(tasks);
    }
    for (auto& task : now) task();
    return now.size();
  }
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;
  std::vector<int32_t> types;
};

}  // namespace resource_test
