// The canvas device: what one canvas view's canvas needs on both threads.
// The recording context handed to callers and the pool of page commands
// live on the recording side; the drawing state machine (made on the render
// thread with the canvas techniques), the textures of the view's images and
// the scale values the replay reads live on the render side.
//
// Pages travel from the recording context to the render thread inside a
// frame and come back through the pool: the render thread recycles a page
// once it has been replayed, the recording side takes it again when it
// needs an open page.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_executor.h"
#include "canvas/canvas_page.h"
#include "canvas/canvas_text.h"
#include "canvas/device/canvas_device_ports.h"
#include "canvas/device/canvas_frame.h"
#include "canvas/device/canvas_image.h"
#include "canvas/device/canvas_resource_executors.h"
#include "canvas/device/canvas_text_drawer.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"

namespace vitrel {
class CommandSystem;
class RenderSystem;
}  // namespace vitrel

namespace canvas_2d {

class Canvas2dContextImpl;

// Commands taken from the command system, in submission order.

inline constexpr uint32_t kCanvasPagePoolCapacity = 64;
// Scale values below this are ignored by the setters.
inline constexpr float kCanvasMinScale = 0.001f;
// Offscreen ratios below the low mark are stored as 0, above the high one as 1.
inline constexpr float kCanvasOffscreenRatioLow = 0.01f;
inline constexpr float kCanvasOffscreenRatioHigh = 0.99f;
// Failed attempts between yields of the pool's compare-and-swap loops.
inline constexpr int kCanvasPoolSpinsPerYield = 100;

// A bounded ring of page commands shared by any number of threads without a
// lock. Push reserves a slot, stores the command and publishes the slots in
// reservation order; Pop reads only published slots. The indices only grow
// (a slot is index & (capacity - 1)). The pool holds no references itself:
// the device does that around Push and Pop.
class PagePool {
 public:
  // The capacity is the smallest power of two not below `capacity` (at least 1).
  explicit PagePool(uint32_t capacity);
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // False when the pool is full.
  bool Push(PageCommand* command);
  // Null when the pool is empty.
  PageCommand* Pop();

  uint32_t Capacity() const { return capacity_; }
  // Published and not yet read (a snapshot when other threads are busy).
  uint32_t Size() const;

 private:
  uint32_t capacity_;
  std::atomic<uint32_t> read_{0};
  std::atomic<uint32_t> reserve_{0};
  std::atomic<uint32_t> publish_{0};
  std::unique_ptr<std::atomic<PageCommand*>[]> slots_;
};

class CanvasDevice : public vitrel::RefCounted,
                     public CanvasRecordingDevice,
                     public CanvasReplayDevice,
                     private CanvasImageResolver {
 public:
  // The device's commands travel through `commands` (a command system of
  // its own when null), where it registers its page, image and
  // render-target executors.
  explicit CanvasDevice(std::string name, vitrel::SmartPtr<vitrel::CommandSystem> commands = nullptr);
  ~CanvasDevice() override;
  CanvasDevice(const CanvasDevice&) = delete;
  CanvasDevice& operator=(const CanvasDevice&) = delete;

  // --- recording side ---
  // Index 0 is made on the first request; index 1 answers the second
  // context (none is made); other indexes answer null.
  Canvas2dContextImpl* GetContext(unsigned index);
  // A page for a context to record into: a pooled one that nobody else
  // holds any more, else a new one with one empty memory page.
  vitrel::SmartPtr<PageCommand> TakePage() override;
  // Hands a flushed page, an image or a render-target command to the
  // command system, which keeps it for the next frame. Nothing for null.
  // Any thread; commands of one thread keep their order.
  void Submit(const vitrel::SmartPtr<CanvasCommand>& command) override;
  // The commands submitted since the last call, in submission order, put
  // into `commands` (its old content is dropped, its storage kept). One
  // taking thread at a time.
  void TakeSubmitted(CanvasCommandList* commands);
  // Commands of a frame that is not sent: the pages go back to the pool
  // unread, the image and render-target commands go before anything
  // submitted since (they must still reach the render thread). `commands`
  // is left empty.
  void Unsent(CanvasCommandList* commands);
  vitrel::CommandSystem* Commands() const { return commands_.Get(); }

  // --- text: the glyph cache, shared by measuring and drawing (any thread) ---
  // The font loader glyphs come from (not owned; it must outlive the device
  // or be replaced by null first).
  void SetGlyphSource(glyph::FontLoader* source) { glyphs_.SetSource(source); }
  GlyphCache& Glyphs() override { return glyphs_; }

  // --- scale values: written by the view, read by the replay (any thread) ---
  void SetDensity(float x);
  void SetUserScale(float x);
  void SetOffscreenRatio(float x);
  float Density() const override { return density_.load(std::memory_order_relaxed); }
  float UserScale() const override { return user_scale_.load(std::memory_order_relaxed); }
  float OffscreenRatio() const { return offscreen_ratio_.load(std::memory_order_relaxed); }
  // The id of the view's own offscreen target (drawn from the engine's id
  // counter when the device is made).
  int32_t OwnTargetId() const override { return own_target_; }

  // --- render side ---
  // Makes the drawing state machine for `rs` (and installs the canvas
  // techniques when the render system has none yet); a different render
  // system drops the old state first. False without a render system or
  // when the techniques cannot be installed.
  bool Init(vitrel::RenderSystem* rs);
  // Deletes the image textures and the drawing state machine.
  void Uninit();
  // The view's own end of the render side (render thread): Close is Uninit
  // after which frames still on their way are not replayed (their pages go
  // back to the pool) until Open; Open lets frames make the render side
  // again. A device that was never closed makes it at its first frame.
  void Close();
  void Open() { closed_.store(false, std::memory_order_release); }
  bool Closed() const { return closed_.load(std::memory_order_acquire); }
  CanvasContextInner* Inner() const override { return inner_.get(); }
  // The caller images (render thread).
  CanvasImangeManager& Images() override { return images_; }
  // Runs one image or render-target command; false when it was not run.
  bool ExecuteResourceCommand(CanvasCommand* command);
  // The page executor's step during Replay: the page is decoded into the
  // frame in progress (begun first when none is open). False outside a
  // replay.
  bool ReplayPage(PageCommand* page) override;
  // Ends the frame in progress of a replay, if any (before an image or
  // render-target command runs).
  void EndReplayFrame() override;
  // A render target that could not be made (render thread writes, any
  // thread reads).
  void NoteFailedRenderTarget(int32_t id) override;
  int32_t FailedRenderTargets() const { return failed_targets_.load(std::memory_order_relaxed); }
  int32_t LastFailedRenderTarget() const { return last_failed_target_.load(std::memory_order_relaxed); }
  // Called after a page was replayed: empties the page, marks it and gives
  // it to the pool with a reference of the pool's own. Nothing for null, for
  // a page already pooled and when the pool is full.
  void RecyclePage(PageCommand* page);
  // Replays `frame` into the drawing state and draws it into the bound
  // framebuffer; its pages are recycled afterwards. With an offscreen ratio
  // of 0.01 or more the frame draws into the view's own target (made by the
  // first such frame, remade with its content when the viewport, ratio or
  // density change), which is then drawn over the framebuffer; a frame with
  // a ratio below 0.01 drops the target and draws directly. A frame at a
  // ratio of 1 that starts from an empty target and whose pages only draw
  // over (PageCommand::OnlyDrawsOver), with no render-target command among
  // its commands, is drawn straight into the framebuffer: copying the
  // target over it would give the same pixels. The own target is then
  // dropped; the next frame that needs it makes it anew, empty.
  void Replay(vitrel::RenderSystem* rs, const CanvasFrame& frame);
  // Frames Replay drew straight into the framebuffer for that reason.
  int32_t DirectFrames() const { return direct_frames_.load(std::memory_order_relaxed); }

  // The glyph textures of text drawing (render thread).
  CanvasGlyphTextures& GlyphTextures() { return glyph_textures_; }
  // Whether the view's own offscreen target exists (render thread).
  bool OwnTargetMade() const { return target_made_; }
  const PagePool& Pool() const { return pool_; }
  // Page commands made so far (pooled ones taken again are not counted).
  int32_t PagesMade() const { return pages_made_.load(std::memory_order_relaxed); }

 private:
  // Draw-image records: the texture of a caller image, uploaded at its
  // first draw after its pixels were set.
  bool Resolve(int32_t id, int32_t* texture, float* width, float* height) override;
  // Makes, remakes (keeping its content) or drops the own target for the
  // viewport and the current ratio and density; true when the frame draws
  // into it.
  bool PrepareOwnTarget(const CanvasViewport& vp);
  // Whether `frame` is drawn straight into the framebuffer (Replay).
  bool DrawsAsPlainCopy(const CanvasFrame& frame) const;
  // Draws the own target over the bound framebuffer.
  void PresentOwnTarget(const CanvasViewport& vp);

  // The frame a replay is drawing (render thread, during Replay only).
  struct ReplayState {
    const CanvasViewport* viewport = nullptr;
    Canvas2dExecutor* executor = nullptr;
    float density = 1.0f;
    bool offscreen = false;
    bool clear = true;
    bool open = false;
    bool first = true;
  };

  std::string name_;
  GlyphCache glyphs_;
  std::unique_ptr<Canvas2dContextImpl> contexts_[2];
  vitrel::SmartPtr<vitrel::CommandSystem> commands_;
  // Image and render-target commands of a frame that was not sent: they go
  // ahead of what the command system took since.
  CanvasCommandList held_;
  ReplayState* replay_ = nullptr;
  PagePool pool_{kCanvasPagePoolCapacity};
  std::atomic<int32_t> pages_made_{0};
  std::atomic<float> density_{1.0f};
  std::atomic<float> user_scale_{1.0f};
  std::atomic<float> offscreen_ratio_{1.0f};
  const int32_t own_target_;

  vitrel::RenderSystem* rs_ = nullptr;
  std::unique_ptr<CanvasContextInner> inner_;
  CanvasImangeManager images_;
  CanvasGlyphTextures glyph_textures_{&glyphs_};
  vitrel::SmartPtr<CanvasPageExecutor> page_executor_;
  vitrel::SmartPtr<CanvasImageExecutor> image_executor_;
  vitrel::SmartPtr<CanvasRenderTargetExecutor> target_executor_;
  std::atomic<bool> closed_{false};
  std::atomic<int32_t> failed_targets_{0};
  std::atomic<int32_t> last_failed_target_{0};
  // The own target as it was made: viewport size, ratio and density.
  bool target_made_ = false;
  std::atomic<int32_t> direct_frames_{0};
  float target_width_ = 1.0f;
  float target_height_ = 1.0f;
  float target_ratio_ = 1.0f;
  float target_density_ = 1.0f;
  float target_user_scale_ = 1.0f;
};

}  // namespace canvas_2d
