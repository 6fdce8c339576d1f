// The typed style consumer of a lane scene id (15 and 31): the lane render
// records of the style it is given become the style record tables of the
// view's lane scene of that id (style id = main key, sub id = sub key),
// over the built-in lane style's records of the keys the style leaves out. Runs on the view's logic thread, as the
// style framework does.
#pragma once

#include <stdint.h>

#include <vector>

#include "style/framework/zv_style_framework_host.h"

class CZvOrvoFramework;

class CZvLaneStyleConsumer : public IStyleConsumer {
 public:
  // `view` (not owned) outlives the consumer; its render framework is asked
  // for the lane scene at each style.
  CZvLaneStyleConsumer(CZvOrvoFramework* view, int32_t sceneId) : m_view(view), m_sceneId(sceneId) {}

  int32_t GetSceneId() const { return m_sceneId; }
  // The lane render records among `records`.
  void SetSpecialRecords(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) override;
  // The lane render records of the manager's main record set (none: the
  // built-in lane style).
  void SetStyleManager(maco::StyleManager* manager) override;

 private:
  void Apply(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records);

  CZvOrvoFramework* m_view;
  int32_t m_sceneId;
};
