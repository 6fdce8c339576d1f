// The host of a benchmark that draws demo maps: the loopback network, the
// day configuration in the maps' data directory and the engine application,
// made once per process (they live with it).
#pragma once

#include <memory>
#include <string>

#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "qtk/tests/temp_dir.h"

namespace benchdemo {

struct DayHost {
  bool ok = false;
  std::unique_ptr<qtk_test::TempDir> dir;
  demo_host::DemoNetwork network;
  demo_host::DemoRequestLog log;
};

// The process's host, in a temporary folder named `folder` (the first
// call's); ok is false when a step failed.
inline DayHost& DayHostOnce(const char* folder) {
  static DayHost* host = [folder] {
    auto* h = new DayHost();  // lives with the process
    h->dir = std::make_unique<qtk_test::TempDir>(folder);
    const std::string data = h->dir->path() + "/data";
    h->ok = demo_host::DemoMakeDirs(data) && demo_host::DemoWriteDayMapConfig(data + "/map") &&
            h->log.Open(h->dir->path() + "/requests.log") && h->network.Start(false, &h->log) &&
            demo_host::DemoOpenDisplay() && demo_host::DemoInitEngine(data);
    return h;
  }();
  return *host;
}

}  // namespace benchdemo
