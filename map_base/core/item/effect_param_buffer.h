// Per-frame parameters of a map-core render effect, handed from the logic
// thread (which lays the next frame out) to the render thread (which draws
// the render items of the previous one).
//
// An effect's parameter buffer holds three parameter blocks in rotating
// roles: write (logic side only), middle (the last published block) and read
// (render side only). The logic side updates the write block and publishes
// it (write and middle swap); the render side acquires the newest published
// block (middle and read swap). A block is written only while it is the
// write block and read only while it is the read block, so no block is
// written and read at once. The rotation is one atomic word (the middle
// block's slot and whether it is new), swapped by each side: in mode 0
// (the only mode the effects use) a publish never waits and neither side
// locks (with two publishes between acquires the newest block wins); in
// the waiting mode a publish waits under the buffer's lock until the reader
// took the previous block.
//
// One buffer exists per tile (grid resource) and layer data type; every
// render item made for the tile keeps a reference to it. A buffer is a
// frame update item: an effect that published hands it to its layout's
// committer (RenderObjectCommiter::AddUpdate), and the framework's update
// list acquires it on the render thread in its render pass.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_update_list.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

struct LightStyleValues;

// What an effect hands to its block's Update once per frame and tile.
struct EffectUpdaterParam {
  // The framework whose render view gives the camera.
  vitrel::Framework* framework = nullptr;
  // Optional style triple: (first value, second value, height factor).
  const float* style_values = nullptr;
  // The tile origin in world units.
  double origin_x = 0.0;
  double origin_y = 0.0;
  // Height scale and opacity of the layer (the light block takes the
  // height scale as its z scale).
  float height_scale = 1.0f;
  float opacity = 1.0f;
  // The light block's optional style values (see light_param_block.h).
  const LightStyleValues* light_style_values = nullptr;
};

}  // namespace maco

namespace veld {

// The per-frame values that the material renderers of the map-core effects
// read on the render thread (defaults as listed).
class RenderEffectParamBlock {
 public:
  RenderEffectParamBlock();
  virtual ~RenderEffectParamBlock();

  // Computes the block's values for one frame; the base changes nothing.
  virtual void Update(const maco::EffectUpdaterParam* param) { (void)param; }

  // Camera-relative model matrix M (identity).
  vitrel::Matrix4x4f model;
  // Model-view-projection P (identity).
  vitrel::Matrix4x4f mvp;
  // Width scale s1 (1.0).
  float width_scale = 1.0f;
  // Opacity o (1.0).
  float opacity = 1.0f;
  // Style-change progress t (0).
  float progress = 0.0f;
  // Second scale s2 (1.0).
  float second_scale = 1.0f;
  // Frame counter n (0).
  uint64_t counter = 0;
  // Transition state number k (0).
  uint8_t state_number = 0;
  // Far fade: anchor, vector, parameters and colour parameters.
  float far_fade_anchor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float far_fade_vec[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float far_fade_param[4] = {300.0f, 600.0f, 1.0f, 0.0f};
  float far_fade_color_param[4] = {300.0f, 600.0f, 1.0f, 0.0f};
};

}  // namespace veld

namespace maco {

// Buffer modes.
inline constexpr uint16_t kParamBufferLocked = 0;         // two threads; a publish never waits
inline constexpr uint16_t kParamBufferLockedWaiting = 1;  // two threads; a publish waits for the reader
inline constexpr uint16_t kParamBufferUnlocked = 2;       // one thread only
// Buffer states.
inline constexpr uint16_t kParamBufferPublished = 1;  // the middle block is new
inline constexpr uint16_t kParamBufferNothingNew = 0x1110;

// The block-type independent face of a parameter buffer, which is what
// render items hold.
class EffectParamBufferBase : public vitrel::UpdateItem {
 public:
  // `mode`: kParamBufferLocked, kParamBufferLockedWaiting or
  // kParamBufferUnlocked. State kParamBufferNothingNew; a lock (for the
  // wait) only in the waiting mode.
  explicit EffectParamBufferBase(uint16_t mode);
  ~EffectParamBufferBase() override;
  EffectParamBufferBase(const EffectParamBufferBase&) = delete;
  EffectParamBufferBase& operator=(const EffectParamBufferBase&) = delete;

  // Logic side: the write block becomes the middle block (the previous
  // middle block becomes the write block); state kParamBufferPublished. In
  // mode kParamBufferLockedWaiting a publish first waits until the reader
  // took the previous one.
  void Publish();
  // Render side: when something was published, the middle block becomes
  // the read block (and the previous read block the middle one); state
  // kParamBufferNothingNew. Nothing new keeps the read block.
  void Acquire();
  // The update list's render pass: Acquire.
  void RenderUpdate() override { Acquire(); }

  // Logic side: Update on the write block (no lock).
  void UpdateWriteBlock(const EffectUpdaterParam* param);
  // The write block (logic side) and the read block (render side); no lock.
  veld::RenderEffectParamBlock* WriteBlock() const { return blocks_[write_].get(); }
  veld::RenderEffectParamBlock* ReadBlock() const { return blocks_[read_].get(); }

  uint16_t GetMode() const { return mode_; }
  // kParamBufferPublished while the middle block is new, otherwise
  // kParamBufferNothingNew.
  uint16_t GetState() const;

 protected:
  // Subclasses hand over the three blocks (write, middle, read) from their
  // constructor.
  void SetBlocks(std::unique_ptr<veld::RenderEffectParamBlock> write,
                 std::unique_ptr<veld::RenderEffectParamBlock> middle,
                 std::unique_ptr<veld::RenderEffectParamBlock> read);

 private:
  // The middle word: the middle block's slot, and this bit while it is new.
  static constexpr uint8_t kSlotMask = 0x3;
  static constexpr uint8_t kFresh = 0x4;

  // Logic side: the write slot and the swap of a publish.
  void SwapInWrite();
  // Render side: the read slot and the swap of an acquire.
  void SwapInRead();

  std::unique_ptr<qtk::Mutex> lock_;
  // Fixed slots; the roles move through the indices.
  std::unique_ptr<veld::RenderEffectParamBlock> blocks_[3];
  uint8_t write_ = 0;
  std::atomic<uint8_t> middle_{1};
  uint8_t read_ = 2;
  uint16_t mode_;
};

// A parameter buffer over blocks of type `Block` (a RenderEffectParamBlock
// with a default constructor).
template <class Block>
class EffectParamBuffer : public EffectParamBufferBase {
 public:
  explicit EffectParamBuffer(uint16_t mode = kParamBufferLocked) : EffectParamBufferBase(mode) {
    std::unique_ptr<veld::RenderEffectParamBlock> write(new Block());
    std::unique_ptr<veld::RenderEffectParamBlock> middle(new Block());
    std::unique_ptr<veld::RenderEffectParamBlock> read(new Block());
    SetBlocks(std::move(write), std::move(middle), std::move(read));
  }
  ~EffectParamBuffer() override {}

  Block* TypedWriteBlock() const { return static_cast<Block*>(WriteBlock()); }
  Block* TypedReadBlock() const { return static_cast<Block*>(ReadBlock()); }
};

}  // namespace maco

namespace veld {

// The per-frame parameter buffer of the overlay line renderers: three
// RenderEffectParamBlocks; commit is Publish, acquire is Acquire.
using RenderEffectParamBuffer = maco::EffectParamBuffer<RenderEffectParamBlock>;

}  // namespace veld

namespace maco {

// The indoor building block: the camera-relative matrices of one tile with
// the height-raised variants the scaled indoor renderers draw with.
class IndoorParamBlock : public veld::RenderEffectParamBlock {
 public:
  IndoorParamBlock();
  ~IndoorParamBlock() override;

  // Computes the block from the framework's camera (see the .cpp). Without
  // a parameter, framework, render view or camera nothing changes.
  void Update(const EffectUpdaterParam* param) override;

  // Per-effect values some indoor renderers copy (1.0, 1.0).
  float value1 = 1.0f;
  float value2 = 1.0f;
  // Model-view-projection of the height-raised model matrix.
  vitrel::Matrix4x4f raised_mvp;
  // The camera's eye position (world units).
  double eye[3] = {0.0, 0.0, 0.0};
  // The camera's view and projection matrices.
  vitrel::Matrix4x4f view;
  vitrel::Matrix4x4f projection;
  // The height-raised model matrix, the height-scale matrix and the
  // camera-relative model matrix before height scaling.
  vitrel::Matrix4x4f raised_model;
  vitrel::Matrix4x4f height_scale;
  vitrel::Matrix4x4f unscaled_model;
};

// The indoor building buffer (data type 1002).
using IndoorParamBuffer = EffectParamBuffer<IndoorParamBlock>;

// Height in world units by which the indoor block raises its geometry at
// zoom level `zoom`: 2^(20 - trunc(zoom)) x 0.35 x `factor`.
double IndoorRaiseHeight(float zoom, float factor);

}  // namespace maco
