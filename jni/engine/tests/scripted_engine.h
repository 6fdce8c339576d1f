// Test support of the lifecycle and map-state natives: an engine object
// whose map states answer fixed values and note the calls they get, and a
// callback adaptor that notes what the natives do with it. Both write into
// one shared log, so a test sees the order of the teardown.
#pragma once

#include <stdio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/map_state_accessor.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/native_engines.h"

namespace orvo_jni {
namespace scripted {

// A log several threads may write.
class CallLog {
 public:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  bool has(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A map state without posture that answers what the test sets and notes
// the arguments of the calls whose order matters.
class ScriptedState : public orvo_app::MapStateAccessor {
 public:
  ScriptedState(CallLog* log, std::string name)
      : orvo_app::MapStateAccessor(static_cast<veld::IMapPosture*>(nullptr)), log_(log), name_(std::move(name)) {
    for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i) + 0.5f;
  }
  ~ScriptedState() override { log_->add(name_ + " deleted"); }

  orvo_app::MapStatePoint screenToWorld(float x, float y) const override {
    note("screenToWorld", {x, y});
    return world;
  }
  orvo_app::MapStatePoint getMapCenter() const override { return centre; }
  orvo_app::MapStatePoint p20ToScreenPoint(double x, double y, double z) const override {
    note("p20ToScreenPoint", {x, y, z});
    return screen;
  }
  void getPixel20Bound(double& x, double& y, double& width, double& height, double screenWidth,
                       double screenHeight) const override {
    note("getPixel20Bound", {screenWidth, screenHeight});
    x = bound[0];
    y = bound[1];
    width = bound[2];
    height = bound[3];
  }
  float calculateMapZoomerAtRow(int32_t a, int32_t b, int32_t c, int32_t d, int32_t row) override {
    note("calculateMapZoomer", {double(a), double(b), double(c), double(d), double(row)});
    return 11.5f;
  }
  float getMapZoomer() const override { return zoom; }
  const float* cacheMatrixA() override {
    note("viewMatrix", {});
    return matrix;
  }
  const float* cacheMatrixB() override {
    note("projectionMatrix", {});
    return matrix;
  }
  bool fitBounds(int32_t width, int32_t height, int32_t left, int32_t right, int32_t top, int32_t bottom,
                 const double rect[4], float* zoomOut, double* cx, double* cy) override {
    note("fitBounds", {double(width), double(height), double(left), double(right), double(top), double(bottom), rect[0],
                       rect[1], rect[2], rect[3]});
    if (!fits) return false;
    *zoomOut = 14.25f;
    *cx = 1000.5;
    *cy = -2000.25;
    return true;
  }

  orvo_app::MapStatePoint world{-10.7, 20.9};
  orvo_app::MapStatePoint centre{12345.9, -678.2};
  orvo_app::MapStatePoint screen{1.25, 2.75};
  double bound[4] = {100.6, 50.2, 20.5, 10.9};
  float zoom = 16.5f;
  float matrix[16];
  bool fits = true;

 private:
  void note(const char* what, std::initializer_list<double> args) const {
    std::string line = name_ + " " + what + "(";
    bool first = true;
    for (double a : args) {
      char one[32];
      snprintf(one, sizeof one, "%s%g", first ? "" : ",", a);
      line += one;
      first = false;
    }
    log_->add(line + ")");
  }

  CallLog* log_;
  std::string name_;
};

// An engine object (not initialised: no device, no view) whose map states
// are ScriptedStates: newMapState makes "detached-<n>", getCurrentMapState
// answers the one "view" state (null for engine id 0).
class ScriptedEngine : public VeldOrvoEngine {
 public:
  explicit ScriptedEngine(CallLog* log) : VeldOrvoEngine(false), log_(log) {
    viewState = std::make_unique<ScriptedState>(log, "view");
  }
  ~ScriptedEngine() override { log_->add("engine deleted"); }

  orvo_app::MapStateAccessor* newMapState(int32_t engineId) override {
    if (engineId == 0) return nullptr;
    // Given back through destroyMapState.
    return std::make_unique<ScriptedState>(log_, "detached-" + std::to_string(made_.fetch_add(1) + 1)).release();
  }
  void destroyMapState(orvo_app::MapStateAccessor* state) override {
    if (state == viewState.get()) {
      log_->add("refused to destroy the view state");
      return;
    }
    std::unique_ptr<orvo_app::MapStateAccessor> owned(state);
  }
  orvo_app::MapStateAccessor* getCurrentMapState(int32_t engineId) override {
    return engineId != 0 ? viewState.get() : nullptr;
  }
  void setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) override {
    log_->add("setMapState(" + std::to_string(engineId) + "," +
              (state == viewState.get() ? std::string("view") : std::string("other")) + ")");
  }
  void setEngineCallback(IOrvoEngineCallback* callback) override {
    log_->add(callback != nullptr ? "setEngineCallback(adaptor)" : "setEngineCallback(null)");
    VeldOrvoEngine::setEngineCallback(callback);
  }
  void render(int32_t deviceId) override { log_->add("render(" + std::to_string(deviceId) + ")"); }
  bool isEngineCreated(int32_t engineId) override { return engineId == 5; }

  std::unique_ptr<ScriptedState> viewState;

 private:
  CallLog* log_;
  std::atomic<int> made_{0};  // natives may make states on several threads
};

// A callback adaptor that notes what is done to it.
class ScriptedAdaptor : public EngineAdaptor {
 public:
  explicit ScriptedAdaptor(CallLog* log) : log_(log) {}
  ~ScriptedAdaptor() override { log_->add("adaptor deleted"); }
  IOrvoEngineCallback* engineCallback() override { return &callback_; }
  void* mapCallback() override { return &callback_; }
  void setJavaCallback(JNIEnv*, jobject callback) override {
    log_->add(callback != nullptr ? "setJavaCallback(object)" : "setJavaCallback(null)");
  }
  void clearJavaCallback(JNIEnv*) override { log_->add("clearJavaCallback"); }

 private:
  class Callback : public IOrvoEngineCallback {};
  CallLog* log_;
  Callback callback_;
};

// A listed handle over a ScriptedEngine; the engine stays reachable through
// *engine until the handle is destroyed.
inline OrvoEngineHandle* MakeScriptedHandle(CallLog* log, ScriptedEngine** engine = nullptr) {
  auto made = std::make_unique<ScriptedEngine>(log);
  if (engine != nullptr) *engine = made.get();
  return CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(made), 0));
}

// A registered map over a ScriptedEngine with a ScriptedAdaptor (the
// adaptor is installed as nativeCreateOrvoInstance does it).
inline int64_t AddScriptedMap(CallLog* log, ScriptedEngine** engine = nullptr) {
  OrvoEngineHandle* handle = MakeScriptedHandle(log, engine);
  auto adaptor = std::make_unique<ScriptedAdaptor>(log);
  handle->setEngineCallback(adaptor->engineCallback());
  return addNativeEngine(handle, std::move(adaptor));
}

}  // namespace scripted
}  // namespace orvo_jni
