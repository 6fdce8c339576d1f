// Colour adjustments and the framework's cache of their colour-grading
// tables.
//
// A ColorAdjustment (white balance, colour filter, hue, saturation,
// contrast and value, channel mixer, lift, inverse gamma, gain) is keyed by
// a hash of its printed values. The LutCache maps each distinct key to a
// 1024 x 32 strip table (32 slices of 32 x 32): on a miss it creates the
// target texture and hands a GradingTableRequest to the render view's
// pipeline, whose grading-table node bakes it on the render thread (and
// retries a bake that a dropped frame never drew). Tables nobody holds and
// nobody asked for in 2 seconds go at the next purge.
//
// Logic thread only (requests, flag changes and purges); the cache has no
// lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>

#include "render/base/ref_counted.h"

namespace vitrel {

class Framework;
class Texture;

struct ColorAdjustment {
  // Set by whoever changes a value: the key is computed again.
  bool dirty = true;
  uint64_t key = 0;
  float temperature = 0.0f;
  float tint = 0.0f;
  float color_filter[3] = {1.0f, 1.0f, 1.0f};
  float hue_sat_con_val[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float channel_mixer_red[3] = {100.0f, 0.0f, 0.0f};
  float channel_mixer_green[3] = {0.0f, 100.0f, 0.0f};
  float channel_mixer_blue[3] = {0.0f, 0.0f, 100.0f};
  float lift[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float inv_gamma[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float gain[4] = {1.0f, 1.0f, 1.0f, 0.0f};

  // The key of the current values (recomputed when dirty).
  uint64_t GetKey();
  // Hashes every group as its quoted name followed by its values in fixed
  // notation with four decimals: values that print equally share a key.
  void ComputeKey();
};

// Edge length of a cached table; the texture is N * N wide and N high.
inline constexpr int32_t kLutCacheTableSize = 32;
// Seconds an unheld table outlives its last request.
inline constexpr int64_t kLutCacheKeepSeconds = 2;
// Pixel formats of a table: four 16-bit float channels (HDR) or four 8-bit
// channels.
inline constexpr uint32_t kLutFormatHdr = 1049348;
inline constexpr uint32_t kLutFormatLdr = 1050644;

// One table to bake: the target (GPU texture without storage; the baking
// node creates it at width x height in `format`), the adjustment's values,
// the table size and the two flags.
class GradingTableRequest : public RefCounted {
 public:
  GradingTableRequest(Texture* target, const ColorAdjustment& adjustment, int32_t table_size, bool hdr, bool linear);
  ~GradingTableRequest() override;

  Texture* GetTarget() const { return target_.Get(); }
  const ColorAdjustment& GetAdjustment() const { return adjustment_; }
  int32_t GetTableSize() const { return table_size_; }
  bool IsHdr() const { return hdr_ != 0; }
  bool IsLinear() const { return linear_ != 0; }
  int32_t GetWidth() const { return table_size_ * table_size_; }
  int32_t GetHeight() const { return table_size_; }
  uint32_t GetFormat() const { return hdr_ != 0 ? kLutFormatHdr : kLutFormatLdr; }

 private:
  SmartPtr<Texture> target_;
  ColorAdjustment adjustment_;
  int32_t table_size_;
  uint8_t hdr_;
  uint8_t linear_;
};

// Where the cache sends its requests: the render view's pipeline by
// default; tests install their own.
typedef bool (*LutRequestSink)(void* context, GradingTableRequest* request);

class LutCache {
 public:
  explicit LutCache(Framework* framework);
  ~LutCache();
  LutCache(const LutCache&) = delete;
  LutCache& operator=(const LutCache&) = delete;

  // The table of `adjustment` (no new reference; the cache keeps one).
  // Null: the neutral table, made once. Null when no texture can be made.
  Texture* GetLut(ColorAdjustment* adjustment);
  // A changed flag drops every entry (tables still held stay alive).
  void SetHdr(bool hdr);
  void SetLinear(bool linear);
  bool IsHdr() const { return hdr_; }
  bool IsLinear() const { return linear_; }
  // Once per committed frame: drops entries held only by the cache whose
  // last request is kLutCacheKeepSeconds or more ago.
  void Purge();

  // Clock in whole seconds (null: the wall clock).
  void SetClock(int64_t (*clock_seconds)()) { clock_ = clock_seconds; }
  void SetRequestSink(LutRequestSink sink, void* context) {
    sink_ = sink;
    sink_context_ = context;
  }
  size_t GetEntryCount() const { return entries_.size(); }
  int64_t GetPurgeCount() const { return purge_count_; }
  int32_t GetRequestCount() const { return request_count_; }
  Framework* GetFramework() const { return framework_; }

 private:
  struct Entry {
    SmartPtr<Texture> texture;
    int64_t last_request = 0;
  };
  int64_t Now() const;
  // A new target texture and its bake request; null when no texture can be
  // made.
  SmartPtr<Texture> CreateTable(const ColorAdjustment& adjustment);
  void CreateNeutralLut();
  void DropEntries();

  int32_t table_size_ = kLutCacheTableSize;
  bool hdr_ = false;
  bool linear_ = false;
  Framework* framework_;
  SmartPtr<Texture> neutral_;
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> entries_;
  int64_t (*clock_)() = nullptr;
  LutRequestSink sink_ = nullptr;
  void* sink_context_ = nullptr;
  int64_t purge_count_ = 0;
  int32_t request_count_ = 0;
};

}  // namespace vitrel
