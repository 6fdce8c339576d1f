// A recording pipeline and a host with its own state tables for the tests
// of the runtime state.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "map_base/core/keys/frame_context.h"
#include "map_base/core/state/state_controler.h"
#include "render/base/state_machine.h"

namespace state_test {

// Stands in for the render pipeline and keeps what it is told in public fields. Plain settings
// keep the last value, lists such as lightValues and farFades keep the whole sequence, and
// counters tell how often a call came. Answers given back to the controler come from fields that a
// test sets beforehand. A few setters have empty bodies, so their calls leave no trace.
class RecordingPipeline : public maco::RuntimePipeline {
 public:
  uint32_t GetRequestedFeatures() const override { return requested; }
  // The word persists between updates, so the controler reads back its own last request, or
  // whatever a test put there.
  void SetRequestedFeatures(uint32_t word) override { requested = word; }
  // Independent of the requested word: requesting a feature does not make it run until a test sets
  // this field.
  uint32_t GetRunningFeatures() const override { return running; }

  void SetGroundPlane(const float plane[4]) override {
    // Copied element by element, because the parameter is only a pointer to the caller's array.
    for (int i = 0; i < 4; ++i) groundPlane[i] = plane[i];
  }
  void SetLightFirstValue(float value) override { lightFirstValue = value; }
  void SetShadowVolume(const float[4][3]) override { ++shadowVolumes; }
  bool SetLightValues(int32_t id, const float values[4]) override {
    lightValues.push_back({id, {values[0], values[1], values[2], values[3]}});
    // The call is recorded even when the answer is false, so tests can see refused lights too.
    return knownLights.count(id) != 0;
  }
  bool SetLightDirection(int32_t id, const float direction[3]) override {
    // Keyed by light, so a later direction replaces the earlier one, unlike the growing list of
    // light values.
    lightDirections[id] = {direction[0], direction[1], direction[2]};
    return true;
  }
  void SetShadowRatios(float nearRatio, float farRatio) override { shadowRatios = {nearRatio, farRatio}; }

  void SetModeValue(int32_t mode) override { modeValue = mode; }
  void SetGraphicsFlags(bool, bool) override {}
  void SetPick(bool pick, float distance) override {
    this->pick = pick;
    pickDistance = distance;
  }
  void SetFxaa(bool on) override { fxaa = on; }
  void SetToneMapping(bool hdr, float exposure) override {
    toneHdr = hdr;
    toneExposure = exposure;
  }
  void SetColorSpace(bool) override {}
  void SetColorGrading(const maco::ColorGradingValues& values) override { grading = values; }
  bool IsColorGradingPending() const override { return gradingPending; }
  // Counts the call but leaves gradingPending alone; a test that wants a pending state sets that
  // field itself.
  void MarkColorGradingPending() override { ++gradingMarks; }
  bool IsColorGradingForced() const override { return false; }
  void EnableColorGrading() override {}
  void SetDitherEnable(bool enable) override { ditherEnable = enable; }
  // Follows the last list passed in, so an empty list makes it false again.
  bool HasDitherTextures() const override { return !ditherTextures.empty(); }
  void SetDitherTextures(const std::vector<vitrel::RefCounted*>& textures) override { ditherTextures = textures; }
  void SetBloom(const maco::BloomValues& values) override { bloom = values; }
  void SetSsao(const maco::SsaoValues& values) override {
    ssao = values;
    ++ssaoCalls;
  }
  void SetSsaoRatios(float nearRatio, float farRatio, float farScale) override {
    ssaoRatios = {nearRatio, farRatio, farScale};
  }
  void SetPixelIgnoreSize(float size) override { pixelIgnoreSize = size; }
  void SetQueueFlags(bool, bool) override {}
  void PassFarFade(const maco::FarFadeBlockEntry& entry) override { farFades.push_back(entry); }
  bool HasPrePassInterface() const override { return prePass; }
  bool PrePassAnswer() const override { return prePassAnswer; }
  void UpdatePrePass() override { ++prePassUpdates; }

  uint32_t requested = 0;
  uint32_t running = 0;
  // Used as a set: the ids present are the lights the pipeline accepts, and the mapped number is
  // not looked at.
  std::map<int32_t, int> knownLights;
  float groundPlane[4] = {};
  float lightFirstValue = 0.0f;
  int shadowVolumes = 0;
  std::vector<std::pair<int32_t, std::array<float, 4>>> lightValues;
  std::map<int32_t, std::array<float, 3>> lightDirections;
  // Starts at -1, so a test can tell that no ratios were passed from ratios of 0.
  std::array<float, 2> shadowRatios = {-1.0f, -1.0f};
  int32_t modeValue = -1;
  bool pick = false;
  float pickDistance = 0.0f;
  bool fxaa = false;
  bool toneHdr = false;
  float toneExposure = 0.0f;
  maco::ColorGradingValues grading;
  bool gradingPending = false;
  int gradingMarks = 0;
  bool ditherEnable = false;
  std::vector<vitrel::RefCounted*> ditherTextures;
  maco::BloomValues bloom;
  maco::SsaoValues ssao;
  int ssaoCalls = 0;
  std::array<float, 3> ssaoRatios = {-1.0f, -1.0f, -1.0f};
  float pixelIgnoreSize = 0.0f;
  std::vector<maco::FarFadeBlockEntry> farFades;
  bool prePass = false;
  bool prePassAnswer = false;
  int prePassUpdates = 0;
};

// One recorded NotifyChange call. The comparison covers all three fields, so tests can compare
// single entries or whole lists.
struct Notification {
  int32_t target;
  int32_t code;
  int32_t value;
  bool operator==(const Notification& o) const { return target == o.target && code == o.code && value == o.value; }
};

// Supplies everything the controler asks its host for, out of public fields that a test fills
// before calling Update. Requests in the other direction, such as notifications, redraws and car
// park resets, are collected for the checks afterwards. Nothing changes by itself between two
// updates; even the clock stands still until a test moves it.
class TestHost : public maco::StateControlerHost {
 public:
  // The entries must exist before a test or a controler writes to them.
  TestHost() { states.SetupEntries(); }

  vitrel::StateMachine* GetStates() override { return &states; }
  maco::RuntimeStateTables& GetTables() override { return tables; }
  // Creates the record on first use, whereas FindFarFadeInfo leaves the map unchanged and answers
  // null. Map elements do not move on insertion, so the pointer stays valid until the records are
  // cleared.
  maco::FarFadeInfo* GetFarFadeInfo(int32_t contentType) override { return &farFadeInfos[contentType]; }
  const maco::FarFadeInfo* FindFarFadeInfo(int32_t contentType) const override {
    const auto it = farFadeInfos.find(contentType);
    return it != farFadeInfos.end() ? &it->second : nullptr;
  }
  void ClearFarFadeInfos() override { farFadeInfos.clear(); }
  // Null when a test turns withPipeline off, to run the controler without any pipeline.
  maco::RuntimePipeline* GetPipeline() override { return withPipeline ? &pipeline : nullptr; }
  int32_t GetEngineId() const override { return 1; }
  bool GetCamera(maco::RuntimeCamera* out) const override {
    *out = camera;
    return true;
  }
  const maco::FrameContext& GetFrameContext() const override { return frame; }
  // Ignores x and knows only two ground points. With a viewport height of 600, y = 600 gives
  // `bottom`, and any smaller y, such as 300, gives `centre`. When groundHit is off, the result is
  // false and the output is left untouched.
  bool ScreenToGround(float, float y, double out[3]) const override {
    if (!groundHit) return false;
    // The screen's centre row maps to `centre`, its bottom row to `bottom`.
    const auto& p = y >= static_cast<float>(camera.viewportHeight) ? bottom : centre;
    for (int i = 0; i < 3; ++i) out[i] = p[i];
    return true;
  }
  bool GetShadowLight(maco::ShadowLightData* out) const override {
    *out = shadowLight;
    return true;
  }
  uint64_t GetFrameClock() const override { return clock; }
  uint32_t GetRenderLevel() const override { return renderLevel; }
  void NotifyChange(int32_t target, int32_t code, int32_t value) override {
    notifications.push_back({target, code, value});
  }
  void RequestRedraw(int32_t frames) override { redraws.push_back(frames); }
  void SwitchRenderEffect(bool on, float) override { renderEffect.push_back(on); }
  bool IsScenicMapReady() const override { return scenicReady; }
  void ResetCarPark() override { ++carParkResets; }
  bool IsNaviState() const override { return navi; }
  const maco::FeatureContainerMap* GetFeatureProfiles() const override { return profiles; }
  // An id missing from textureStatus counts as ready, so a test lists only the ids that should be
  // late or fail. Any status other than ready comes with a null texture, and all ready ids share
  // the same one.
  int32_t RequestDitherTexture(int32_t id, vitrel::RefCounted** texture) override {
    requestedTextures.push_back(id);
    const auto it = textureStatus.find(id);
    const int32_t status = it == textureStatus.end() ? maco::kTextureReady : it->second;
    *texture = status == maco::kTextureReady ? &texture_ : nullptr;
    return status;
  }

  // Counts the notifications of (target, code).
  int Count(int32_t target, int32_t code) const {
    int n = 0;
    for (const Notification& e : notifications) n += (e.target == target && e.code == code) ? 1 : 0;
    return n;
  }

  vitrel::StateMachine states;
  maco::FrameContext frame;
  maco::RuntimeStateTables tables;
  std::map<int32_t, maco::FarFadeInfo> farFadeInfos;
  RecordingPipeline pipeline;
  bool withPipeline = true;
  maco::RuntimeCamera camera;
  bool groundHit = true;
  std::array<double, 3> centre = {0.0, 100.0, 0.0};
  std::array<double, 3> bottom = {0.0, 0.0, 0.0};
  maco::ShadowLightData shadowLight;
  uint64_t clock = 0;
  // Level 3 lets terrain and index models run; tests lower it to 2 to switch them off.
  uint32_t renderLevel = 3;
  std::vector<Notification> notifications;
  std::vector<int32_t> redraws;
  std::vector<bool> renderEffect;
  bool scenicReady = true;
  int carParkResets = 0;
  bool navi = false;
  const maco::FeatureContainerMap* profiles = nullptr;
  std::map<int32_t, int32_t> textureStatus;
  std::vector<int32_t> requestedTextures;

 private:
  // Part of the host itself, so texture pointers handed out are valid only as long as the host
  // lives.
  vitrel::RefCounted texture_;
};

}  // namespace state_test
