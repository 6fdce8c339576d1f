// Fakes of the content network tests: a source that asks for the content
// network and makes response handlers that record what they are handed, and
// a grid resource that writes a request text.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"

namespace cdntest {

constexpr int32_t kType = 7;

// What a response handler was handed.
struct Parsed {
  std::string bytes;
  bool hadBytes = false;
  int32_t status = -1;
  uint64_t key = 0;
  vitrel::Source* source = nullptr;
};

class RecordingHandler : public vitrel::Parser {
 public:
  RecordingHandler(std::mutex* mutex, std::vector<Parsed>* out) : mutex_(mutex), out_(out) {}
  void* DoParse(vitrel::ParserParameter* param) override {
    Parsed parsed;
    parsed.hadBytes = param->bytes != nullptr;
    if (param->bytes != nullptr) parsed.bytes.assign(reinterpret_cast<const char*>(param->bytes), param->byte_count);
    parsed.status = param->status;
    parsed.key = param->key;
    parsed.source = param->source;
    std::lock_guard<std::mutex> lock(*mutex_);
    out_->push_back(parsed);
    return nullptr;
  }

 private:
  std::mutex* mutex_;
  std::vector<Parsed>* out_;
};

// A source that asks for the content network and makes recording handlers
// (none while `withHandler` is clear).
class CdnSource : public gridtest::TestSource {
 public:
  explicit CdnSource(vitrel::Framework* framework) : gridtest::TestSource(framework, nullptr, kType) { flag_ = true; }
  void SetWanted(bool wanted) { flag_ = wanted; }
  vitrel::SmartPtr<vitrel::Parser> CreateResponseHandler(uint32_t data_type) override {
    std::lock_guard<std::mutex> lock(mutex);
    types.push_back(data_type);
    if (!withHandler) return nullptr;
    return vitrel::MakeSmart<RecordingHandler>(&mutex, &parsed);
  }
  size_t ParsedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return parsed.size();
  }
  bool withHandler = true;
  // Guards the records: responses arrive on the data service's threads.
  std::mutex mutex;
  std::vector<uint32_t> types;
  std::vector<Parsed> parsed;
};

// A resource that writes "tile/<key>" as its request text (nothing while
// `text` is clear).
class CdnResource : public commongridtest::FakeResource {
 public:
  bool WriteRequestText(std::string* out) override {
    if (!withText) return false;
    *out = "tile/" + std::to_string(GetGuid());
    return true;
  }
  bool withText = true;
};

}  // namespace cdntest
