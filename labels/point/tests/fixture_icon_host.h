// The host loader and thread hop of a map texture cache in the point label
// tests: the host serves the fixture icons when the test lets it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/resource_request.h"
#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/map_resource_loader.h"

namespace point_label_test {

// A host loader of map texture caches: it keeps the requests until the
// test answers them, the fixture icons' URIs with their decoded pixels
// and any other with a failure.
class FixtureIconHost : public orvo_app::IResourceLoader {
 public:
  int32_t requestAsync(const orvo_app::ResourceRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_;
    pending_.push_back({request.uri, request.callback, nextId_});
    return nextId_++;
  }
  bool loadSync(const orvo_app::ResourceRequest&, orvo_app::ResourceItem*, std::string*) override { return false; }
  int32_t scaleTier() override { return 2; }
  size_t RequestCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // Answers every request so far; the number answered.
  size_t AnswerAll() {
    std::vector<Pending> now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(pending_);
    }
    for (const Pending& p : now) {
      std::vector<uint8_t> pixels;
      if (!bmd::MakeFixtureIconPixels(bmd::FixtureIconCode(p.uri), &pixels)) {
        p.callback->OnFailed(p.id, "no fixture icon");
        continue;
      }
      orvo_app::ResourceItem item;
      item.resourceType = orvo_app::kResourceTypeImage;
      item.data = pixels.data();
      item.size = static_cast<int64_t>(pixels.size());
      item.imageWidth = static_cast<int32_t>(bmd::kFixtureIconSize);
      item.imageHeight = static_cast<int32_t>(bmd::kFixtureIconSize);
      p.callback->OnSuccess(p.id, item);
    }
    return now.size();
  }

 private:
  struct Pending {
    std::string uri;
    zrc::MapResourceLoaderCallBack* callback;
    int32_t id;
  };
  std::mutex mutex_;
  std::vector<Pending> pending_;
  int32_t nextId_ = 1;
  size_t requests_ = 0;
};

// Deliveries of the cache's loader, run by the test on its thread.
struct LoaderHop {
  zrc::LoaderThreadHop Get() {
    return [this](int32_t, std::function<void()> task) {
      std::lock_guard<std::mutex> lock(mutex);
      tasks.push_back(std::move(task));
    };
  }
  void Run() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now.swap(tasks);
    }
    for (auto& task : now) task();
  }
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;
};

}  // namespace point_label_test
