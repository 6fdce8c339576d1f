// Small documents for the layer and content tests: a player over a
// document of the given layers (and assets), frames recorded without a
// render system and taken into the draw caches, and the draw objects a
// shape layer made for a frame.
#pragma once

#include <cjson/cJSON.h>
#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "lottie/layers/lottie_layers.h"
#include "lottie/lottie_animation_impl.h"
#include "render/base/engine_types.h"

namespace orvo {
namespace lottie {

// Keeps the engine's log lines while it lives (one thread).
class LottieLogCapture : public vitrel::EngineLogger {
 public:
  LottieLogCapture() : m_previous(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LottieLogCapture() override { vitrel::SetLogger(m_previous); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_lines.push_back(text);
  }
  int count(const std::string& part) const {
    int n = 0;
    for (const std::string& line : m_lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  vitrel::EngineLogger* m_previous;
  std::vector<std::string> m_lines;
};

inline std::string DocumentOf(const std::string& layers, const std::string& assets = "[]", int op = 60) {
  return R"({"v":"5.7.0","ip":0,"op":)" + std::to_string(op) + R"(,"fr":30,"w":100,"h":100,"assets":)" + assets +
         R"(,"layers":)" + layers + "}";
}

// A shape layer of index `index` holding `shapes` (a JSON array).
inline std::string ShapeLayerJson(int index, const std::string& shapes, const std::string& extra = "") {
  return R"({"ty":4,"ind":)" + std::to_string(index) + R"(,"ip":0,"op":60,"ks":{},"shapes":)" + shapes +
         (extra.empty() ? "" : "," + extra) + "}";
}

inline std::unique_ptr<LottieAnimationImpl> PlayerOf(const std::string& document) {
  cJSON* json = cJSON_Parse(document.c_str());
  auto player = std::make_unique<LottieAnimationImpl>();
  player->setClock([] { return int64_t{0}; });
  const bool loaded = json != nullptr && player->loadComposition(json);
  cJSON_Delete(json);
  if (!loaded) return nullptr;
  player->getState().repeatCount = kLottieRepeatForever;
  return player;
}

// Records `frame` (no render system: nothing is drawn) and hands the
// records to the draw caches.
inline void RecordFrame(LottieAnimationImpl* player, int32_t frame) {
  LottieRenderParam params;
  const int32_t start = player->getStartFrame(), end = player->getEndFrame();
  player->update(&params, 0, end > start ? static_cast<float>(frame - start) / static_cast<float>(end - start) : 0.0f);
  player->setDrawFrame(frame);
  player->rootComposition()->draw(params, kLayerDrawNormal);
}

inline ShapeLayer* ShapeLayerAt(LottieAnimationImpl* player, size_t child) {
  const auto& children = player->rootComposition()->children();
  return child < children.size() ? dynamic_cast<ShapeLayer*>(children[child].get()) : nullptr;
}

}  // namespace lottie
}  // namespace orvo
