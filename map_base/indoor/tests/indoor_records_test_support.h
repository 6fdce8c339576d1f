// Shared pieces of the indoor record tests: a style manager holding record
// lists made by the test, a logger that keeps its lines, outlines, and a
// label factory that records what it is asked.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_geometry.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace indoor_records_test {

struct LogLine {
  uint32_t level;
  std::string module;
  std::string tag;
  std::string text;
};

class KeepingLogger : public vitrel::EngineLogger {
 public:
  KeepingLogger() { vitrel::SetLogger(this); }
  ~KeepingLogger() override { vitrel::SetLogger(nullptr); }
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, module, tag, text});
  }
  bool Has(const std::string& text) const {
    for (const LogLine& line : lines) {
      if (line.text == text) return true;
    }
    return false;
  }
  std::vector<LogLine> lines;
};

inline uint64_t Key(uint16_t main_key, uint16_t sub_key) { return (static_cast<uint64_t>(main_key) << 32) | sub_key; }

// A style manager whose record lists the test adds (into both record-set
// slots) before Install.
class Styles {
 public:
  Styles() : manager_(vitrel::MakeSmart<maco::StyleManager>(nullptr)) {}

  // A list of `type` under (main, sub) with one item over [min, max]; the
  // item, when given, is the one stored (else a plain item is made).
  maco::StyleRecordTable* Add(uint16_t main_key, uint16_t sub_key, int32_t type, int16_t min_level, int16_t max_level,
                              maco::StyleItem* item = nullptr) {
    auto list = vitrel::MakeSmart<maco::StyleRecordTable>();
    list->SetId(Key(main_key, sub_key));
    list->SetType(type);
    vitrel::SmartPtr<maco::StyleItem> stored(item);
    if (!stored) stored = vitrel::MakeSmart<maco::StyleItem>(min_level, max_level);
    stored->SetLevels(min_level, max_level);
    list->MergeRecordForMode(stored.Get(), 0, 0);
    lists_.push_back(list);
    return list.Get();
  }
  // A building-part style with five colours (0xFF000000 | base + i).
  maco::StyleRecordTable* AddPart(uint16_t main_key, uint16_t sub_key, uint32_t base, int16_t min_level = 0,
                                  int16_t max_level = 22) {
    auto style = vitrel::MakeSmart<maco::IndoorPartStyle>();
    for (int32_t c = 0; c < maco::kIndoorColorEntries; ++c) style->colors[c] = 0xFF000000u | (base + c);
    return Add(main_key, sub_key, maco::kIndoorStyleTypeBuilding, min_level, max_level, style.Get());
  }
  maco::StyleManager* Install() {
    std::vector<maco::StyleRecord*> records;
    for (const auto& list : lists_) records.push_back(list.Get());
    for (int32_t slot = 0; slot < 2; ++slot) {
      manager_->InstallRecords(slot, records.data(), static_cast<int32_t>(records.size()));
    }
    return manager_.Get();
  }

 private:
  vitrel::SmartPtr<maco::StyleManager> manager_;
  std::vector<vitrel::SmartPtr<maco::StyleRecordTable>> lists_;
};

class RecordingLabels : public maco::IndoorPoiLabelFactory {
 public:
  // Levels at which the component makes a label (empty: every level).
  std::vector<int32_t> accept;
  std::vector<maco::IndoorPoiLabelRequest> requests;
  std::vector<std::string> codes;

  vitrel::SmartPtr<veld::BaseLabelItem> CreateIndoorPoiLabel(const maco::IndoorPoiLabelRequest& request) override {
    requests.push_back(request);
    bool made = accept.empty();
    for (int32_t level : accept) made = made || level == request.style_level;
    return made ? vitrel::MakeSmart<veld::BaseLabelItem>() : nullptr;
  }
  void SetMetricCode(veld::BaseLabelItem*, const char* code) override { codes.push_back(code); }
};

// An axis-parallel rectangle (counter-clockwise) at z 0.
inline maco::IndoorPolygon Rect(float x0, float y0, float w, float h) {
  return {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}};
}

}  // namespace indoor_records_test
