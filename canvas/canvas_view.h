// The canvas view: a 2D drawing surface of a given size with its settings
// and its drawing context (context 0, made on first use).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_context.h"

namespace vitrel {
class RenderObjectCommiter;
}  // namespace vitrel

namespace canvas_2d {

inline constexpr float kCanvasUnitLow = 0.01f;
inline constexpr float kCanvasUnitHigh = 0.99f;
inline constexpr int32_t kCanvasMinViewportSide = 2;

struct CanvasViewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 1;
  int32_t height = 1;
};

class CanvasView {
 public:
  CanvasView(int32_t engineId, int32_t size, std::string name);
  virtual ~CanvasView();
  CanvasView(const CanvasView&) = delete;
  CanvasView& operator=(const CanvasView&) = delete;

  // Width and height below 2 become 1.
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  const CanvasViewport& getViewport() const { return m_viewport; }
  // The bound object; none is allowed.
  void setBoundObject(void* object) { m_boundObject = object; }
  void* getBoundObject() const { return m_boundObject; }
  // Values below 0.01 are stored as 0, above 0.99 as 1.
  void setUnitValue(float value);
  float getUnitValue() const { return m_unitValue; }
  void setSwitches(bool first, bool second);
  bool getFirstSwitch() const { return m_firstSwitch; }
  bool getSecondSwitch() const { return m_secondSwitch; }
  void SetClearContentType(bool color, bool depth, bool stencil);
  bool clearsColor() const { return m_clearColor; }
  bool clearsDepth() const { return m_clearDepth; }
  bool clearsStencil() const { return m_clearStencil; }
  // Index 0 makes the context on first use; other indexes answer null.
  virtual ICanvasContext* getContext(int32_t index);
  // Takes the frame the context recorded since the last call.
  // Placeholder: keeps the frame as the last frame (lastFrame) and commits
  // no render objects yet: answers false.
  virtual bool DrawFrame(vitrel::RenderObjectCommiter* commiter);
  const std::vector<CanvasCommand>& lastFrame() const { return m_lastFrame; }
  int32_t getFrameCount() const { return m_frames; }

  int32_t getEngineId() const { return m_engineId; }
  int32_t getSize() const { return m_size; }
  const std::string& getName() const { return m_name; }

 private:
  int32_t m_engineId;
  int32_t m_size;
  std::string m_name;
  CanvasViewport m_viewport;
  void* m_boundObject = nullptr;
  float m_unitValue = 0.0f;
  bool m_firstSwitch = false;
  bool m_secondSwitch = false;
  bool m_clearColor = true;
  bool m_clearDepth = true;
  bool m_clearStencil = true;
  std::unique_ptr<RecordingCanvasContext> m_context;
  std::vector<CanvasCommand> m_lastFrame;
  int32_t m_frames = 0;
};

}  // namespace canvas_2d
