/*
 * Bakes colour grading settings into lookup table textures on request. AddRequest collects
 * requests, and Run turns each usable one into a record and a queued GradingTableRenderObj that
 * draws the table on the render thread. An object destroyed before it has drawn successfully puts
 * its target and record on the shared retry list, and the next Run queues them again. A bake is
 * therefore not lost when its draw is dropped or fails.
 */
#include "render/pipeline/stages/grading_table_stage.h"

#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr int32_t kGradingTableOption = 10;
constexpr uint32_t kGradingTableUsage = 4;
const Vector4f kGradingTableClear{0.0f, 0.0f, 0.0f, 0.0f};
constexpr int32_t kGradingTableClearMask = 1;

}  // namespace

GradingBakeRecord GradingCustomRecord(const ColorAdjustment& a, int32_t table_size, bool hdr, bool linear) {
  GradingBakeRecord r;
  r.table_size = table_size;
  r.high_dynamic_range = hdr ? 1 : 0;
  r.linear_space = linear ? 1 : 0;
  float* v = r.values;
  GradingBakeShared({a.temperature,
                     a.tint,
                     a.color_filter,
                     a.hue_sat_con_val,
                     {a.channel_mixer_red, a.channel_mixer_green, a.channel_mixer_blue},
                     a.lift,
                     a.inv_gamma,
                     a.gain},
                    v);
  // Maps the value setting to a multiplier with a steeper slope above zero: -1 gives 0, 0 gives 1,
  // 0.5 gives 2 and 1 gives 3. Both branches meet at 1. These two entries are set after the shared
  // call, so they hold whatever it wrote there.
  const float value = a.hue_sat_con_val[3];
  v[11] = value <= 0.0f ? value + 1.0f : 2.0f * value + 1.0f;
  v[12] = 1.0f;
  return r;
}

// --- retry list ---------------------------------------------------------------------

void GradingRetryList::Add(RenderTexture* target, const GradingBakeRecord& record) {
  // Entries are added from the destructor of a draw object and taken by Run, so each access to the
  // list holds the lock.
  qtk::AutoLock lock(lock_);
  entries_.push_back(Entry{SmartPtr<RenderTexture>(target), record});
}

std::vector<GradingRetryList::Entry> GradingRetryList::Take() {
  qtk::AutoLock lock(lock_);
  std::vector<Entry> taken;
  // The swap empties the list while the lock is held, and the caller then works on its own vector.
  // An object dropped during that loop adds to the list without disturbing the iteration.
  taken.swap(entries_);
  return taken;
}

size_t GradingRetryList::Size() const {
  qtk::AutoLock lock(lock_);
  return entries_.size();
}

// --- draw object --------------------------------------------------------------------

GradingTableRenderObj::GradingTableRenderObj(RenderFrameBuffer* frame_buffer, const GradingBakeRecord& record,
                                             RenderTexture* target, GradingRetryList* retry)
    : frame_buffer_(frame_buffer), record_(record), target_(target), retry_(retry) {}

GradingTableRenderObj::~GradingTableRenderObj() {
  // Reached for a dropped object as well as for one whose Render returned early or failed. Only a
  // successful draw sets rendered_, which keeps a finished table off the list.
  if (rendered_ == 0 && retry_ != nullptr && target_ != nullptr) retry_->Add(target_.Get(), record_);
}

void GradingTableRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (rs == nullptr || target_ == nullptr || frame_buffer_ == nullptr) return;
  if (!target_->EnsureCreated(rs)) return;
  AttachmentSet set;
  set.Set(0, target_.Get(), 0);
  // The early returns all come before this Bind, and each path after it reaches EndRender, so the
  // two stay paired.
  frame_buffer_->Bind(parameter, set, false);
  Viewport viewport;
  viewport.width = static_cast<int16_t>(target_->GetWidth());
  viewport.height = static_cast<int16_t>(target_->GetHeight());
  rs->SetViewport(viewport);
  // The clear object is used directly on the stack, as the target is already bound and nothing
  // needs to be queued.
  ClearRenderObj clear(kGradingTableClearMask, kGradingTableClear, 0, 0, 1.0f);
  clear.Render(parameter);
  PostDrawRecord draw_record;
  PostScreenDraw draw(parameter, builtin::TECH_LUT2DCUSTOM_EFFECT, 0, &draw_record);
  // Stays at -1 when the draw cannot be set up, so that case counts as a failure below.
  int32_t result = -1;
  if (draw.Ok()) {
    draw.UseQuadStreams();
    float table[4];
    GradingTableParams(record_.table_size, table);
    const float* v = record_.values;
    PipelineTableWriter s(draw.Table());
    s.Vec4(table);
    const float params[4] = {record_.high_dynamic_range != 0 ? 1.0f : 0.0f, record_.linear_space != 0 ? 1.0f : 0.0f,
                             v[12], 1.0f};
    s.Vec4(params);
    // Nine vectors of four floats. The offsets jump from 8 to 13 because entry 12 already went
    // into the params vector; the last vector covers entries 33 to 36, so the record needs at
    // least 37 values.
    for (int32_t offset : {0, 4, 8, 13, 17, 21, 25, 29, 33}) s.Vec4(v + offset);
    result = draw.Draw(nullptr, 0);
  }
  frame_buffer_->EndRender();
  // A draw that could not be made is retried like a dropped one.
  if (result == 0) rendered_ = 1;
}

// --- stage --------------------------------------------------------------------------

GradingTableStage::GradingTableStage()
    : frame_buffer_(MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, kGradingTableOption)),
      retry_(MakeSmart<GradingRetryList>()) {}

GradingTableStage::~GradingTableStage() = default;

void GradingTableStage::AddRequest(GradingTableRequest* request) {
  if (request != nullptr) requests_.emplace_back(request);
}

// Counts waiting requests and failed bakes. A bake whose draw object is still queued is in neither
// list and is not counted.
int32_t GradingTableStage::PendingCount() const { return static_cast<int32_t>(retry_->Size() + requests_.size()); }

void GradingTableStage::Run() {
  const SamplerDesc& sampler = GetDefaultRenderStateDesc().sampler[kPostSamplerPreset];
  for (const SmartPtr<GradingTableRequest>& request : requests_) {
    // A request without a target or with a table size below 2 is skipped here and then dropped by
    // the clear below, without a retry.
    if (request->GetTarget() == nullptr || request->GetTableSize() < 2) continue;
    SmartPtr<RenderTexture> target = MakeSmart<RenderTexture>(
        false, request->GetFormat(), static_cast<uint16_t>(request->GetWidth()),
        static_cast<uint16_t>(request->GetHeight()), sampler, false, kGradingTableUsage, request->GetTarget());
    const GradingBakeRecord record =
        GradingCustomRecord(request->GetAdjustment(), request->GetTableSize(), request->IsHdr(), request->IsLinear());
    SubmitCreated(MakeSmart<GradingTableRenderObj>(frame_buffer_.Get(), record, target.Get(), retry_.Get()));
  }
  // The queued objects carry their own record and target, so the requests are no longer needed.
  requests_.clear();
  // Retried bakes reuse the stored record and render texture, and get the same retry list, so
  // another failure brings them back here.
  for (GradingRetryList::Entry& entry : retry_->Take()) {
    SubmitCreated(
        MakeSmart<GradingTableRenderObj>(frame_buffer_.Get(), entry.record, entry.target.Get(), retry_.Get()));
  }
}

}  // namespace vitrel
