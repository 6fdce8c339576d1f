// Test helpers of the stream module: a log interface that keeps its lines,
// a temporary root folder, a settable network service, a cloud service with
// one section, a settable clock, and file builders.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/cloud_config_service.h"
#include "network/network_request.h"
#include "telemetry/rlq_interfaces.h"
#include "telemetry/stream/stream_file.h"
#include "telemetry/stream/stream_services.h"
#include "telemetry/stream/stream_types.h"

namespace stream_test {

// A wall-clock time the tests start from, and time units (microseconds).
inline constexpr uint64_t kNow = 1700000000000000ull;
inline constexpr uint64_t kMinute = 60000000ull;
inline constexpr uint64_t kDay = 86400000000ull;

struct LogLine {
  int level = 0;
  std::string subtag;
  std::string text;
};

class CapturingLog : public rlq::IRlqLog {
 public:
  void log(int levelBit, int, uint64_t, const char*, const char* subtag, const char*, int, const char* format,
           ...) override {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lines.push_back({levelBit, subtag != nullptr ? subtag : "", text});
  }
  void wlog(int, int, uint64_t, const char*, const char*, const char*, int, const char16_t*, ...) override {}
  void record(int, int, const char*, const char*, const char*, const char*, const char*, const char*, ...) override {}
  void wrecord(int, int, const char*, const char*, const char*, const char*, const char*, const char16_t*,
               ...) override {}
  [[noreturn]] void fatal(int, int, int, int, int, const char*, ...) override { abort(); }
  [[noreturn]] void wfatal(int, int, int, int, int, const char16_t*, ...) override { abort(); }

  // Lines holding `part`.
  int count(const std::string& part) const {
    int n = 0;
    for (const LogLine& line : lines) n += line.text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  bool any(const std::string& part) const { return count(part) > 0; }
  // The whole log as one text.
  std::string all() const {
    std::string text;
    for (const LogLine& line : lines) text += line.text + "\n";
    return text;
  }

  std::vector<LogLine> lines;
};

// Installs a capturing log for the test's life.
class ScopedLog {
 public:
  ScopedLog() { orvo_stream::setStreamRlqLog(&log); }
  ~ScopedLog() { orvo_stream::setStreamRlqLog(nullptr); }
  CapturingLog log;
};

class TempRoot {
 public:
  TempRoot() {
    char pattern[] = "/tmp/orvostream_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made != nullptr ? made : "";
  }
  ~TempRoot() {
    if (!path.empty()) {
      const std::string command = "rm -rf '" + path + "'";
      if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
  }
  std::string path;
};

inline void makeDirs(const std::string& path) {
  std::string current;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      current = path.substr(0, i);
      mkdir(current.c_str(), 0755);
    }
  }
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  fclose(f);
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A stream file of one frame per payload, as the writer lays it out;
// `capacity` > 0 pads it with zeros (a mapped file).
inline std::vector<uint8_t> makeStreamFile(uint64_t createTime, const std::vector<std::string>& payloads,
                                           uint16_t mainType = 3, uint16_t subType = 7, size_t capacity = 0) {
  std::vector<uint8_t> bytes(orvo_stream::kFileHeaderSize);
  orvo_stream::OrvoStreamHeader header;
  header._createTime = createTime;
  header._plainFile = capacity > 0 ? orvo_stream::kFileMapped : orvo_stream::kFilePlain;
  for (const std::string& text : payloads) {
    std::string payload = text;
    orvo_stream::OrvoStreamFrameHeader frame = orvo_stream::buildStreamFrame(
        mainType, subType, &payload[0], static_cast<uint32_t>(payload.size()), createTime + 1);
    uint8_t frameBytes[orvo_stream::kFrameHeaderSize];
    frame.encode(frameBytes);
    bytes.insert(bytes.end(), frameBytes, frameBytes + sizeof(frameBytes));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    ++header._frameCount;
  }
  header._fileLength = static_cast<uint32_t>(bytes.size());
  header.encode(bytes.data());
  if (capacity > bytes.size()) bytes.resize(capacity, 0);
  return bytes;
}

// A network service with a settable status and connection; sends nothing.
class FakeNetService : public orvo_app::INetworkService {
 public:
  int send(const RequestParams&, orvo_app::IHttpResponseCallback*, qtk::IExecutor*, int) override { return -1; }
  int send(const RequestParams&, orvo_app::IHttpReceiveCallback*, qtk::IExecutor*, int) override { return -1; }
  int send(const DownloadParams&, orvo_app::IDownloadCallback*, qtk::IExecutor*, int) override { return -1; }
  void cancel(int) override {}
  orvo_app::NetStatus GetNetStatus() override { return status; }
  bool IsConnected() override { return connected; }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  std::string GetHost(const std::string&) override { return std::string(); }
  void cancelDownloadFile(const std::string&) override {}
  int32_t networkType() override { return 0; }
  void addListener(orvo_app::INetworkTypeListener*) override {}
  void removeListener(orvo_app::INetworkTypeListener*) override {}

  orvo_app::NetStatus status = orvo_app::kNetStatusWiFi;
  bool connected = true;
};

// A cloud service holding one "engine_orvostream" text (none when empty).
class FakeCloudService : public orvo_app::ICloudConfigService {
 public:
  bool getDefaultValue(const char* section, std::string* out) override {
    if (text.empty() || strcmp(section, "engine_orvostream") != 0) return false;
    *out = text;
    return true;
  }
  bool subscribe(const char*, orvo_app::ICloudConfigListener*, int32_t) override { return false; }
  bool unsubscribe(orvo_app::ICloudConfigListener*) override { return false; }

  std::string text;
};

// Stands for the recorder a workspace serves.
class NullRecorder : public orvo_app::IOrvoRecordStream {
 public:
  bool setMainTypeStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>&) override { return false; }
  bool setCustomUploadInfo(uint16_t, uint16_t, const orvo_app::OrvoStreamUploadInfo&) override { return false; }
  bool record(uint16_t, uint16_t, char*, uint32_t) override { return false; }
  void triggerUpload(uint16_t, uint16_t) override {}
  void triggerDiskUpload(uint16_t, uint16_t) override {}
  void triggerNewStreamFile(uint16_t, uint16_t) override {}
};

// A clock the test moves.
struct TestClock {
  uint64_t now = 0;
  uint64_t operator()() const { return now; }
};

}  // namespace stream_test
