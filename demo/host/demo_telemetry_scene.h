// The demo's telemetry scene (--scene telemetry): the run logs through the
// log-collection service, whose uploads go through the engine's network
// path to a loopback server of their own; the server deciphers what it
// receives and writes it to <out>/telemetry/, and the run ends with a
// summary of what was logged, sent and received.
#pragma once

#include <stddef.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace host_network {
class LoopbackTileServer;
}

namespace demo_host {

class DemoTelemetryScene {
 public:
  DemoTelemetryScene();
  ~DemoTelemetryScene();
  DemoTelemetryScene(const DemoTelemetryScene&) = delete;
  DemoTelemetryScene& operator=(const DemoTelemetryScene&) = delete;

  // Starts the upload server and the log-collection service (record
  // directory below `dataFolder`); false when either could not start.
  bool Start(const std::string& outDir, const std::string& dataFolder);
  // One line of the demo's own log group, recorded for upload.
  void Log(const char* text);
  // Uploads what was recorded, waits for the server's confirmations (at
  // most `timeoutS` seconds), stops the service and prints the summary.
  // False when nothing arrived.
  bool Finish(int timeoutS);

 private:
  std::unique_ptr<host_network::LoopbackTileServer> server_;
  std::string telemetryDir_;
  std::mutex mutex_;
  std::condition_variable received_;
  size_t uploads_ = 0;
  size_t linesReceived_ = 0;
  size_t linesLogged_ = 0;
  bool started_ = false;
};

}  // namespace demo_host
