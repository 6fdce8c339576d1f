/*
 * Turns colour adjustments into cached grading textures. GetLut hashes the adjustment's printed
 * values and looks the key up; on a miss it creates a texture, hands a bake request to the sink
 * and returns the texture whatever the sink answers. The key covers neither the HDR nor the linear
 * flag, which is why changing one empties the map. Purge has to be called regularly, as lookups
 * never remove old entries.
 */
#include "render/framework/lut_cache.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "qtk/clock.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr uint64_t kLutKeyOffset = 14695981039346656037ull;
constexpr uint64_t kLutKeyPrime = 1099511628211ull;

void LutAppendGroup(std::string* text, const char* name, const float* values, int count) {
  text->push_back('"');
  text->append(name);
  text->push_back('"');
  // Large enough for any finite float: sign, 39 digits, point and four decimals take 45
  // characters, plus the terminator.
  char number[48];
  for (int i = 0; i < count; ++i) {
    // 0.12341 and 0.12344 both become 0.1234, but negative zero prints its sign and so gets a
    // different key from zero.
    snprintf(number, sizeof number, "%.4f", static_cast<double>(values[i]));
    text->append(number);
  }
}

// 64-bit FNV-1a of the text; 0 is kept for "not computed".
uint64_t LutTextKey(const std::string& text) {
  uint64_t h = kLutKeyOffset;
  for (unsigned char c : text) {
    h ^= c;
    h *= kLutKeyPrime;
  }
  return h == 0 ? 1 : h;
}

// Prefers the main pipeline and falls back to the render queue set. The context must be the
// Framework or null, as the constructor installs it.
bool LutPipelineSink(void* context, GradingTableRequest* request) {
  Framework* framework = static_cast<Framework*>(context);
  RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  if (view == nullptr) return false;
  RenderPipelineBase* pipeline = view->GetMainPipeline();
  if (pipeline == nullptr) pipeline = view->GetRenderQueueSet();
  return pipeline != nullptr && pipeline->AddGradingTableRequest(request);
}

}  // namespace

// A value changed without setting dirty keeps the old key, and GetLut then returns the old table.
uint64_t ColorAdjustment::GetKey() {
  if (dirty) {
    ComputeKey();
    dirty = false;
  }
  return key;
}

// Each value that affects the bake must be appended here, or adjustments differing only in that
// value would share one table.
void ColorAdjustment::ComputeKey() {
  std::string text;
  text.reserve(512);
  LutAppendGroup(&text, "m_temperature", &temperature, 1);
  LutAppendGroup(&text, "m_tint", &tint, 1);
  LutAppendGroup(&text, "m_colorFilter", color_filter, 3);
  LutAppendGroup(&text, "m_hueSatConVal", hue_sat_con_val, 4);
  LutAppendGroup(&text, "m_channelMixerRed", channel_mixer_red, 3);
  LutAppendGroup(&text, "m_channelMixerGreen", channel_mixer_green, 3);
  LutAppendGroup(&text, "m_channelMixerBlue", channel_mixer_blue, 3);
  LutAppendGroup(&text, "m_lift", lift, 4);
  LutAppendGroup(&text, "m_invGamma", inv_gamma, 4);
  LutAppendGroup(&text, "m_gain", gain, 4);
  key = LutTextKey(text);
}

// The adjustment is copied, so later edits do not reach the bake, and the target is held for as
// long as the request lives.
GradingTableRequest::GradingTableRequest(Texture* target, const ColorAdjustment& adjustment, int32_t table_size,
                                         bool hdr, bool linear)
    : target_(target), adjustment_(adjustment), table_size_(table_size), hdr_(hdr ? 1 : 0), linear_(linear ? 1 : 0) {}

GradingTableRequest::~GradingTableRequest() = default;

LutCache::LutCache(Framework* framework) : framework_(framework), sink_(&LutPipelineSink), sink_context_(framework) {}

LutCache::~LutCache() {
  DropEntries();
  neutral_.Reset();
}

// Whole seconds make ages coarse: a request at 10.9 s and a purge at 12.0 s count as 2 seconds
// apart.
int64_t LutCache::Now() const { return clock_ != nullptr ? clock_() : qtk::WallClockMillis() / 1000; }

void LutCache::DropEntries() { entries_.clear(); }

SmartPtr<Texture> LutCache::CreateTable(const ColorAdjustment& adjustment) {
  RenderSystem* render_system = framework_ != nullptr ? framework_->GetRenderSystem() : nullptr;
  if (render_system == nullptr) return SmartPtr<Texture>();
  SmartPtr<Texture> texture = SmartPtr<Texture>::Adopt(render_system->CreateTexture());
  if (texture == nullptr) return texture;
  SmartPtr<GradingTableRequest> request =
      MakeSmart<GradingTableRequest>(texture.Get(), adjustment, table_size_, hdr_, linear_);
  ++request_count_;
  // Without a pipeline that bakes, the table never becomes valid (its
  // users draw without grading).
  if (sink_ != nullptr) sink_(sink_context_, request.Get());
  return texture;
}

void LutCache::CreateNeutralLut() {
  if (neutral_ != nullptr) return;
  // The neutral table is the bake of the neutral adjustment.
  const ColorAdjustment neutral;
  neutral_ = CreateTable(neutral);
}

Texture* LutCache::GetLut(ColorAdjustment* adjustment) {
  if (adjustment == nullptr) {
    CreateNeutralLut();
    return neutral_.Get();
  }
  const uint64_t key = adjustment->GetKey();
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    SmartPtr<Texture> texture = CreateTable(*adjustment);
    // A failure is not cached, so the next call tries again.
    if (texture == nullptr) return nullptr;
    std::unique_ptr<Entry> entry = std::make_unique<Entry>();
    entry->texture = std::move(texture);
    it = entries_.emplace(key, std::move(entry)).first;
  }
  it->second->last_request = Now();
  return it->second->texture.Get();
}

void LutCache::SetHdr(bool hdr) {
  if (hdr != hdr_) DropEntries();
  hdr_ = hdr;
}

void LutCache::SetLinear(bool linear) {
  if (linear != linear_) DropEntries();
  linear_ = linear;
}

void LutCache::Purge() {
  ++purge_count_;
  const int64_t now = Now();
  for (auto it = entries_.begin(); it != entries_.end();) {
    const Entry& entry = *it->second;
    // A count of kRefCountBias means the cache is the only holder; a live bake request also holds
    // its target and so protects it. With a last request at 10, a purge at 11 keeps the entry and
    // one at 12 drops it.
    if (entry.texture->GetRefCount() == kRefCountBias && now - entry.last_request >= kLutCacheKeepSeconds) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vitrel
