// The host of the tests that drive maps in this process through the demo
// host's library, and of the benchmarks that draw demo maps: the data folder with the day configuration, the loopback
// network and the engine application, made once per process and living
// with it.
//
// The engine application is initialised once per process: its map
// controller keeps the data folder of that first initialisation (the map
// configuration its views read, its stores) for as long as the process
// runs, and a later initialisation with another folder does not move it.
// A suite that made its own folder and removed it at its end left every
// later suite's views without their map configuration (the built-in one,
// with the effects and the depth pre-pass off) and their stores without a
// folder; the suites share this host instead.
#pragma once

#include <memory>
#include <string>

#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "qtk/tests/temp_dir.h"

namespace demo_process_host {

struct ProcessHost {
  bool ok = false;
  std::unique_ptr<qtk_test::TempDir> dir;
  demo_host::DemoRequestLog log;
  demo_host::DemoNetwork network;
};

// The process's host, in a temporary folder named `folder` (the first
// call's); ok is false when a step failed.
inline ProcessHost& SharedHost(const char* folder = "demo-process-host") {
  static ProcessHost* host = [folder] {
    auto* h = new ProcessHost();  // lives with the process, as the engine does
    h->dir = std::make_unique<qtk_test::TempDir>(folder);
    const std::string data = h->dir->path() + "/data";
    h->ok = demo_host::DemoMakeDirs(data) && demo_host::DemoWriteDayMapConfig(data + "/map") &&
            h->log.Open(h->dir->path() + "/requests.log") && h->network.Start(false, &h->log) &&
            demo_host::DemoOpenDisplay() && demo_host::DemoInitEngine(data);
    return h;
  }();
  return *host;
}

}  // namespace demo_process_host
