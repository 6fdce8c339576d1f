// What the parts a canvas device owns call back on it: the drawing
// context records pages and commands into it, the replay executors draw
// them on the render thread. The device implements both; the parts hold
// it through these so that they do not depend on the device itself.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace canvas_2d {

class CanvasCommand;
class CanvasContextInner;
class CanvasImangeManager;
class GlyphCache;
class PageCommand;

// The recording side (the logic thread).
class CanvasRecordingDevice {
 public:
  virtual ~CanvasRecordingDevice() = default;
  virtual vitrel::SmartPtr<PageCommand> TakePage() = 0;
  virtual void Submit(const vitrel::SmartPtr<CanvasCommand>& command) = 0;
  virtual GlyphCache& Glyphs() = 0;
  virtual float Density() const = 0;
  virtual float UserScale() const = 0;
};

// The replay side (the render thread).
class CanvasReplayDevice {
 public:
  virtual ~CanvasReplayDevice() = default;
  virtual bool ReplayPage(PageCommand* page) = 0;
  virtual void EndReplayFrame() = 0;
  virtual CanvasImangeManager& Images() = 0;
  virtual CanvasContextInner* Inner() const = 0;
  virtual void NoteFailedRenderTarget(int32_t id) = 0;
  virtual int32_t OwnTargetId() const = 0;
  virtual float Density() const = 0;
};

}  // namespace canvas_2d
