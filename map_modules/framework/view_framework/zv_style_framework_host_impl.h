// The view's side of its style framework: the map mode state of the user
// parameters, the render framework's scenes and engine parameters, the
// view's logic thread and render requests.
#pragma once

#include <stdint.h>

#include <functional>
#include <utility>

#include "map_modules/framework/view_framework/controllers/zv_lane_style_consumer.h"
#include "style/framework/zv_style_framework_host.h"

class CZvOrvoFramework;

class CZvStyleFrameworkHost : public IStyleFrameworkHost {
 public:
  explicit CZvStyleFrameworkHost(CZvOrvoFramework* framework);

  veld::MapModeState GetModeState() const override;
  // The view's runtime theme id; the default theme id until its style set
  // one.
  std::string GetRuntimeThemeId() const override;
  // The typed style consumer of a scene id: the lane scenes' (15 and 31),
  // made with the host; none for any other id.
  IStyleConsumer* GetStyleConsumer(int32_t sceneId) override;
  void NotifyScene(int32_t target, int32_t op, void* argument) override;
  bool GetBoolParam(int32_t id) const override;
  void SetBoolParam(int32_t id, bool value) override;
  int32_t GetIntParam(int32_t id) const override;
  void SetIntParam(int32_t id, int32_t value) override;
  // Goes to the view's proxy, which hands it to the view's style service;
  // dropped without a proxy.
  void RequireStyleData(const maco::RequireStyleParam& param) override;
  // Marks an immediate label refresh of `source` with the view's label
  // refresh controller.
  void RefreshLabelImmediately(int32_t source) override;
  void RequestRender() override;
  // A new style: the user parameters re-read their zoom colours from it.
  void RunStyleChangeHook() override;
  // The style controller goes to the user parameters.
  void PublishStyleControllers(CMapStyleControlerImpl* style, maco::LightStyleControler* light) override;
  bool IsLogicThread() const override;
  bool PostToLogicThread(std::function<void()> work) override;

  // Told when a rule group of a style table is switched (the view's smart
  // map restyles its cards); without one a switch reaches nobody.
  using StyleRuleSink = std::function<void(uint64_t styleTableId, int32_t ruleGroupId, bool on)>;
  void SetStyleRuleSink(StyleRuleSink sink) { m_styleRuleSink = std::move(sink); }
  void ApplySmartMapStyleRule(uint64_t managerId, int32_t key, bool enable) override;

 private:
  CZvOrvoFramework* m_framework;  // owns this host
  CZvLaneStyleConsumer m_laneStyle;
  CZvLaneStyleConsumer m_lowLevelLaneStyle;
  StyleRuleSink m_styleRuleSink;
};
