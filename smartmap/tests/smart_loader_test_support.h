// A view stand-in for scene data loaders: it records the requests, answers
// them through its listener list, records host notices, and wraps payloads
// in the service's envelope.
#pragma once

#include <stdint.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qtk/checksum.h"
#include "smartmap/scene/smart_data_loader.h"

namespace smartmap {
namespace loadertest {

class FakeLoaderHost : public SmartLoaderHost {
 public:
  std::string serviceBaseUrl() override { return base; }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener&) override {
    uint64_t flag = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      sent.push_back(param);
      flag = refuse ? 0 : nextFlag++;
    }
    // The service's thread may answer before the flag is returned.
    if (flag != 0 && whileSending) whileSending(flag);
    return flag;
  }
  void postLoadFailure(int32_t ownerGuid, const std::string& idText) override {
    std::lock_guard<std::mutex> lock(mutex);
    notices.emplace_back(ownerGuid, idText);
  }
  SmartResponseListenerList* responseListeners() override { return &list; }

  // The service's answer to `flag`, offered to every registered loader.
  void Answer(uint64_t flag, int32_t state, const std::string& body) {
    veld::mapdata::MapDataRequestBuffer answer;
    answer.networkStatus = state;
    answer.data = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    answer.length = static_cast<int32_t>(body.size());
    list.OnResponse(flag, answer);
  }

  std::mutex mutex;
  std::string base = "http://127.0.0.1:8080/";
  bool refuse = false;
  uint64_t nextFlag = 100;
  std::vector<veld::mapdata::BinStreamRequestParam> sent;
  std::vector<std::pair<int32_t, std::string>> notices;
  // Called with each accepted request's flag before requestMapData returns.
  std::function<void(uint64_t)> whileSending;
  SmartResponseListenerList list;
};

// The CRC word (little-endian) of `text`, then `text`.
inline std::string WithCrc(const std::string& text) {
  const uint32_t crc = qtk::Crc32(text.data(), static_cast<uint32_t>(text.size()));
  std::string body(4, '\0');
  for (int i = 0; i < 4; ++i) body[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFFu);
  return body + text;
}

inline std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int64_t written = qtk::Base64Encode(bytes.data(), bytes.size(), &text[0], text.size());
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return text;
}

// A body as the service sends it.
inline std::string Envelope(const std::string& payload) { return WithCrc(Base64(payload)); }

inline std::string ReadCityScene() {
  std::ifstream in(std::string(SMARTMAP_CITY_DIR) + "/fixture_city.scene", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline SceneRequestParam OwnLoad(int64_t sceneId, const std::string& key) {
  SceneRequestParam param;
  param.requestKey = key;
  param.sceneId = sceneId;
  param.dataSourceId = sceneId;
  param.deviceGrade = "high";
  param.cameraPitch = 30.0f;
  param.gpsLongitude = 116.5;
  param.gpsLatitude = 39.25;
  return param;
}

class RecordingReceiver : public SmartExpandReceiver {
 public:
  void OnSceneExpanded(SmartExpandResult& result) override {
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(result);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return results.size();
  }
  std::mutex mutex;
  std::vector<SmartExpandResult> results;
};

}  // namespace loadertest
}  // namespace smartmap
