/*
 * Serves the view's textures: a request becomes a name, sampling settings and a hashed guid, and
 * is answered at once with a wrapper whose pixels may follow later. GetTextureFromCache is where
 * these requests meet; it drops outdated entries, registers placeholders and starts the decoder
 * stored in the request. Decoders find the wrapper again by guid and report to OnDecodeTexture,
 * which fills it or publishes the image for other views to bind. Texture states steer all this, so
 * a state has to be set before the step that may change it. Observers added at construction are
 * removed in ReleaseRegistration.
 */
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <map>

#include "glyph/resource/texture_resource_manager.h"
#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/zip_archive.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

using maco::IconTextureParams;
using maco::TextureDecodeInfo;
using maco::TextureFeature;
using maco::TextureResourceRef;

namespace {

constexpr char kBinderLogTag[] = "texture.async";
constexpr vitrel::GPUResourceType kGpuResourceCube = static_cast<vitrel::GPUResourceType>(9);

// Takes the pixel format number of a decoded image. The GL format codes used in ReorderCubeData
// are another numbering and go to vitrel::IsBlockCompressed instead, so the two tests cannot be
// exchanged.
bool IsCompressedFormat(int32_t format) {
  return format >= maco::kFirstCompressedFormat && format <= maco::kLastCompressedFormat;
}

// Reads a whole entry name as a decimal number; false for anything else.
bool ParseEntryId(const char* name, int32_t* id) {
  if (name == nullptr || *name == '\0') return false;
  // The limit is tested after each digit, so the 64-bit value stays far from overflow however long
  // the name is. "0012" gives 12; "2147483648", "-3" and "12.png" are refused, and `id` is then
  // left as it was.
  int64_t value = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > INT32_MAX) return false;
  }
  *id = static_cast<int32_t>(value);
  return true;
}

// Reads the current entry of `archive` whole, refusing an entry above the
// cap; an entry that declares one size and yields more is refused too.
bool ReadCurrentEntry(vitrel::ZipArchive* archive, uint32_t declaredSize, std::vector<uint8_t>* out) {
  // The cap is checked before the buffer is sized, so a declared size cannot force a large
  // allocation.
  if (declaredSize == 0 || declaredSize > maco::kMaxIconPackEntryBytes) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive->OpenCurrentFile();
  if (!stream) return false;
  out->resize(declaredSize);
  size_t have = 0;
  while (true) {
    uint8_t spill[1];
    // Once the buffer holds the declared size, reading goes on into a one-byte spill. A result of
    // 0 there confirms the end of the entry; one more byte shows that the declared size was too
    // small.
    const bool full = have == out->size();
    int32_t n = full ? stream->ReadDataWithBuffer(spill, sizeof(spill))
                     : stream->ReadDataWithBuffer(out->data() + have, static_cast<uint32_t>(out->size() - have));
    if (n < 0) return false;
    if (n == 0) break;
    if (full) return false;  // more bytes than declared
    have += static_cast<size_t>(n);
  }
  // An entry that ends early is refused here, because `have` is then below the declared size.
  if (stream->FinishedReading() != 0 || have != out->size()) return false;
  return true;
}

// The image of a decoder's record; the image takes the decoder's pixel
// buffer over (the decoder was made with kDataBlockBorrow, so the buffer is
// the caller's, allocated with the C allocator).
bool TakeDecoded(vitrel::ImageDecoder* decoder, vitrel::ImageData* image) {
  // Ownership moves in a fixed order: pointer and size are read first, since Release makes the
  // decoder's block let go of them, then the image takes the buffer over. If the image refuses it,
  // nobody owns the buffer any more and it is freed here.
  void* pixels = decoder->pixels.data();
  uint32_t size = decoder->pixels.size();
  decoder->pixels.Release();
  if (!image->data.SetData(pixels, size, vitrel::kDataBlockTakeOver)) {
    free(pixels);
    return false;
  }
  image->width = decoder->width;
  image->height = decoder->height;
  // A negative level count is stored as 0, because the unsigned field would turn it into a large
  // number.
  image->mip_levels = static_cast<uint16_t>(decoder->extra_levels > 0 ? decoder->extra_levels : 0);
  image->format = static_cast<vitrel::PixelFormat>(decoder->format);
  image->unpack_alignment = decoder->unpack_alignment;
  return true;
}

// Fills `image` with a solid colour: one 2x2 face, or six for a cube.
bool MakeColorImage(uint32_t argb, bool cube, vitrel::ImageData* image) {
  const int32_t faces = cube ? maco::kCubeFaces : 1;
  // A flat colour needs 2 * 2 = 4 pixels or 16 bytes; a cube needs six such faces, 24 pixels or 96
  // bytes, stored one after another.
  const uint32_t pixels = maco::kColorTextureSide * maco::kColorTextureSide * faces;
  if (!image->data.Resize(pixels * 4)) return false;
  uint8_t* p = static_cast<uint8_t*>(image->data.data());
  for (uint32_t i = 0; i < pixels; ++i) {
    // Reorders ARGB into the RGBA bytes of the image: 0x80FF4000 is written as FF 40 00 80.
    p[i * 4 + 0] = static_cast<uint8_t>(argb >> 16);
    p[i * 4 + 1] = static_cast<uint8_t>(argb >> 8);
    p[i * 4 + 2] = static_cast<uint8_t>(argb);
    p[i * 4 + 3] = static_cast<uint8_t>(argb >> 24);
  }
  image->width = maco::kColorTextureSide;
  image->height = maco::kColorTextureSide;
  image->mip_levels = 0;
  image->format = vitrel::kPixelFormatRGBA8;
  return true;
}

// One decode of the view's task pool. A task released without having run
// still reports (with no image), so every started decode ends in a state.
class TextureDecodeTask : public zrc::AsyncTask {
 public:
  TextureDecodeTask(OrvoTextureBinder* binder, const TextureFeature& feature, std::vector<uint8_t>&& data,
                    bool keepCompressed)
      : zrc::AsyncTask(nullptr, maco::kDecodeTaskCategory, maco::kDecodeTaskPriority, maco::kDecodeTaskType),
        m_binder(binder),
        m_feature(feature),
        m_data(std::move(data)),
        m_keepCompressed(keepCompressed) {
    char name[32];
    snprintf(name, sizeof(name), "%d", static_cast<int32_t>(feature.guid));
    SetName(name);
  }
  ~TextureDecodeTask() override {
    // Covers a task that the pool refuses or drops. Without this report the texture would stay in
    // its loading state, and views waiting for the shared texture would not hear of the failure.
    if (!m_done) m_binder->OnDecodeTexture(m_feature, nullptr);
  }

  // Runs on the pool's thread when decoding is asynchronous and on the caller's thread otherwise.
  // OnDecodeTexture is called directly from here, so it has to work on either thread.
  void Run() override {
    vitrel::ImageData image;
    bool decoded;
    if (m_feature.restype == maco::kResTypeIconPack) {
      bool missing = false;
      decoded = OrvoTextureBinder::LoadIconPackEntry(&image, m_data.data(), m_data.size(), m_feature.texid,
                                                     m_keepCompressed, &missing);
      // A pack without the entry has no image to give (empty); a damaged
      // entry reports nothing decoded.
      m_done = true;
      m_binder->OnDecodeTexture(m_feature, decoded || missing ? &image : nullptr);
      return;
    }
    decoded = OrvoTextureBinder::DecodeImageBytes(&image, m_data.data(), m_data.size(), m_keepCompressed);
    // Set before the report, so that the destructor does not report a second time.
    m_done = true;
    m_binder->OnDecodeTexture(m_feature, decoded ? &image : nullptr);
  }

 private:
  // A counted reference: the binder stays alive until its last task has reported.
  vitrel::SmartPtr<OrvoTextureBinder> m_binder;
  TextureFeature m_feature;
  std::vector<uint8_t> m_data;
  bool m_keepCompressed;
  bool m_done = false;
};

}  // namespace

OrvoTextureBinder::OrvoTextureBinder(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures)
    : CZvRegisteredComponent(framework, kTextureBinderService, "OrvoTextureBinder"),
      m_framework(framework),
      m_textures(textures),
      m_versions(maco::kCommonTextureTypeCount, 0) {
  m_typeKeyCache.max_load_factor(1.0f);
  m_tmcKeyMap.max_load_factor(1.0f);
  // The table is copied for each binder, and GetTextureType reads this copy to map a common type
  // to a texture type.
  for (int32_t i = 0; i < maco::kCommonTextureTypeCount; ++i) m_typeTable[i] = maco::kCommonTextureTypeTable[i];
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr) {
    // Callback and owner given here must be repeated exactly in ReleaseRegistration, or the state
    // machine would keep a callback into a binder that is gone.
    states->AddObserver(vitrel::kStateTableInt, maco::kIntStateModeTimeState,
                        vitrel::StateObserver::Bind(this, &OrvoTextureBinder::OnMapStyleStateChanged), this);
    states->AddObserver(vitrel::kStateTableBool, maco::kBoolStateTmcAltPalette,
                        vitrel::StateObserver::Bind(this, &OrvoTextureBinder::OnTmcSwitchChanged), this);
    m_observing = true;
  }
}

OrvoTextureBinder::~OrvoTextureBinder() {}

void OrvoTextureBinder::ReleaseRegistration() {
  // A view letting go creates nothing; what it published stays for the
  // next frame end of another view.
  if (m_shared != nullptr) m_shared->Flush(nullptr);
  // m_observing is set only when the framework had a state machine, so the framework is not
  // touched here otherwise. Clearing the mark first makes a second call skip the removal.
  if (m_observing) {
    m_observing = false;
    vitrel::StateMachine* states = m_framework->GetStateMachine();
    states->RemoveObserver(vitrel::kStateTableInt, maco::kIntStateModeTimeState,
                           vitrel::StateObserver::Bind(this, &OrvoTextureBinder::OnMapStyleStateChanged), this);
    states->RemoveObserver(vitrel::kStateTableBool, maco::kBoolStateTmcAltPalette,
                           vitrel::StateObserver::Bind(this, &OrvoTextureBinder::OnTmcSwitchChanged), this);
  }
  CZvRegisteredComponent::ReleaseRegistration();
}

// The cached keys are hashes of names that can depend on mode, time and state, such as the day and
// night sky. All of them are dropped, since the cache does not record which ones do.
void OrvoTextureBinder::OnMapStyleStateChanged(int32_t* /*value*/) { m_typeKeyCache.clear(); }

void OrvoTextureBinder::OnTmcSwitchChanged(bool* /*value*/) {
  m_typeKeyCache.erase(veld::kTextureTypeTraffic);
  // The generated description depends on the switch: its key must be made
  // again, or the texture of the old palette would be found.
  m_tmcKeyMap.clear();
}

int32_t OrvoTextureBinder::GetTextureType(int32_t commonType) const {
  if (commonType < 0 || commonType >= maco::kCommonTextureTypeCount) return -1;
  return m_typeTable[commonType];
}

bool OrvoTextureBinder::GetBoolParam(int32_t id) const {
  // A missing state machine reads as false, so a feature switch counts as off then.
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

int32_t OrvoTextureBinder::GetIntParam(int32_t id) const {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(id) : 0;
}

veld::MapModeState OrvoTextureBinder::GetModeState() {
  // The host's answer is preferred; the packed engine parameter serves only a binder without a
  // host.
  if (m_host != nullptr) return m_host->GetMapModeState();
  // Integer 45 packs mode * 65536 + time * 256 + state.
  const int32_t packed = GetIntParam(maco::kIntStateModeTimeState);
  // For example 65800 = 1 * 65536 + 1 * 256 + 8 unpacks to mode 1, time 1 and state 8.
  veld::MapModeState state;
  state.mapMode = packed >> 16;
  state.mapTime = (packed >> 8) & 0xff;
  state.mapState = packed & 0xff;
  return state;
}

int32_t OrvoTextureBinder::GetResourceSetHash() { return m_host != nullptr ? m_host->GetResourceSetHash() : 0; }

void OrvoTextureBinder::UpdateVersion(int32_t commonType, uint64_t version) {
  if (commonType < 0 || commonType >= maco::kCommonTextureTypeCount) return;
  qtk::AutoLock lock(&m_versionLock);
  m_versions[static_cast<size_t>(commonType)] = version;
}

uint64_t OrvoTextureBinder::GetVersion(int32_t commonType) {
  if (commonType < 0 || commonType >= maco::kCommonTextureTypeCount) return 0;
  qtk::AutoLock lock(&m_versionLock);
  return m_versions[static_cast<size_t>(commonType)];
}

// ---------------------------------------------------------------------------
// Naming

std::string OrvoTextureBinder::ResolveTextureName(TextureDecodeInfo* info, const char* name) {
  // Turns the texture type into a resource name and the sampling and cache rules that go with it.
  // It resets filter, wraps, shareable and checkResourceSet, so callers that want other values
  // must set them afterwards. The mipmap flag is the exception: it is read on entry and kept by
  // the rows that pass -1, so it has to be set before the call.
  TextureFeature& f = info->feature;
  const veld::MapModeState mode = GetModeState();
  const bool night = mode.mapTime == 1;
  // The starting filter follows the mipmap flag as the caller set it; a row that passes -1 for the
  // filter keeps this choice.
  f.filter = f.mipmap ? maco::kFilterLinearMipNearest : maco::kFilterLinear;
  info->shareable = 0;
  info->checkResourceSet = 0;
  f.wrapS = f.wrapT = maco::kWrapClamp;
  std::string resolved = name != nullptr ? name : "";
  // Row values: name, mipmap (-1 keep), shareable, checkResourceSet, filter
  // (-1 keep), wraps.
  auto row = [&](const std::string& n, int32_t mip, uint8_t share, uint8_t checkSet, int32_t filter, int32_t ws,
                 int32_t wt) {
    resolved = n;
    if (mip >= 0) f.mipmap = static_cast<uint8_t>(mip);
    info->shareable = share;
    info->checkResourceSet = checkSet;
    if (filter >= 0) f.filter = filter;
    f.wrapS = ws;
    f.wrapT = wt;
  };
  // Keeps the name as given, because `row` overwrites `resolved`. Types 33, 34 and those without a
  // row of their own use it; the other rows replace it.
  const std::string caller = resolved;
  switch (f.type) {
    case 1:
      row("blank.data", -1, 1, 0, -1, 3, 3);
      break;
    case 2:
      row("white.data", -1, 1, 0, -1, 3, 3);
      break;
    case 3:
      row(night ? "bktile_n.data" : "bktile.data", -1, 1, 1, -1, 1, 1);
      break;
    case 4:
    case 42:
    case 43:
    case 44:
    case 87:
    case 93:
      row("icons_204_25", -1, 0, 0, -1, 1, 1);
      break;
    case 5:
      row("lineround.data", 1, 1, 1, 6, 1, 1);
      break;
    case 6:
      row("dash.data", 1, 1, 1, -1, 1, 1);
      break;
    case 7:
      row("dash.data", 1, 1, 1, 6, 1, 1);
      break;
    case 8:
      row("dash_tq.data", 1, 1, 1, 6, 1, 1);
      break;
    case 9:
      row("dash_cd.data", -1, 1, 1, -1, 1, 1);
      break;
    case 14: {
      // In mode 3 the time of day plays no part: state 22 takes the power-saving sky and any other
      // state the night sky. The remaining modes choose by time.
      const char* sky = mode.mapMode == 3 ? (mode.mapState == 22 ? "sky_hd_powersaving.data" : "3d_sky_night.data")
                                          : (night ? "3d_sky_night.data" : "3d_sky_day.data");
      row(sky, -1, 1, 1, -1, 3, 3);
      break;
    }
    case 15:
      row(night ? "3d_static_sky_night.data" : "3d_static_sky_day.data", -1, 1, 1, -1, 3, 3);
      break;
    case 16:
      row(night ? "waterline_night.data" : "waterline.data", -1, 0, 0, -1, 1, 1);
      break;
    case 17:
      row(night ? "grassline_night.data" : "grassline.data", -1, 0, 0, -1, 1, 1);
      break;
    case 18:
      row("icons_5_25", 1, 1, 0, 6, 1, 1);
      break;
    case 20:
      row("IrregularShapeBorder", -1, 0, 0, -1, 3, 3);
      break;
    case 21: {
      // The name can change with the host's answer, and it enters the guid, so another traffic
      // name leads to another texture.
      std::string traffic = m_host != nullptr ? m_host->GetTrafficTextureName() : maco::kDefaultTrafficTextureName;
      row(traffic, 1, 1, 1, 7, 3, 3);
      break;
    }
    case 25:
      row("arrow_topface.data", -1, 0, 0, -1, 1, 1);
      break;
    case 26:
      row("dash.data", 1, 1, 1, -1, 3, 1);
      break;
    case 27:
      row("dash.data", 1, 1, 1, -1, 2, 1);
      break;
    case 31:
      row("icons_5_25", -1, 1, 0, -1, 1, 1);
      break;
    case 33:
      row(caller, -1, 1, 0, -1, 3, 3);
      break;
    case 34: {
      // The digits are looked for anywhere in the name. A name with 1015 or 1016 in it gets no
      // mipmaps, and any other name of this type gets them.
      const bool flat = caller.find("1015") != std::string::npos || caller.find("1016") != std::string::npos;
      row(caller, flat ? 0 : 1, 0, 0, -1, 1, 1);
      break;
    }
    case 35:
      row("icons_40_25", -1, 0, 0, -1, 1, 1);
      break;
    case 36:
      row("icons_41_25", -1, 0, 0, -1, 1, 1);
      break;
    case 37:
      row("icons_43_25", -1, 0, 0, -1, 1, 1);
      break;
    case 38:
      row("icons_42_25", -1, 0, 0, -1, 1, 1);
      break;
    case 39:
      row("icons_205_25", -1, 1, 0, -1, 3, 3);
      break;
    case 40:
    case 41:
    case 79:
      row("icons_201_25", -1, 1, 0, -1, 3, 3);
      break;
    case 45:
      row("FlowTexture", 1, 1, 0, 7, 3, 1);
      break;
    case 46:
      row("immersive_default_sky.data", 0, 0, 0, -1, 1, 1);
      break;
    case 47:
      row("immersive_default_model.data", 0, 0, 0, -1, 1, 1);
      break;
    case 48:
      row("gaussian_fail_model.data", 0, 0, 0, -1, 1, 1);
      break;
    case 49:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
      row("icons_202_25", -1, 1, 0, -1, 1, 1);
      break;
    case 50:
      row("icons_201_25", -1, 0, 0, -1, 1, 1);
      break;
    case 51:
      row("pbr/sky_cubemap.data", -1, 0, 0, -1, 3, 3);
      break;
    case 52:
      row("pbr/sky_cubemap_night.data", -1, 0, 0, -1, 3, 3);
      break;
    case 53:
      row("pbr/skyday.data", -1, 0, 0, -1, 3, 3);
      break;
    case 54:
      row("pbr/skynight.data", -1, 0, 0, -1, 3, 3);
      break;
    case 55:
      row("pbr/normalLUT.data", -1, 0, 0, -1, 3, 3);
      break;
    case 56:
      row("pbr/concrete_normal.data", -1, 0, 0, -1, 1, 1);
      break;
    case 57:
      row("pbr/normal_grass.data", -1, 0, 0, -1, 1, 1);
      break;
    case 58:
      row("pbr/normal_water.data", -1, 0, 0, -1, 1, 1);
      break;
    case 59:
      row("waterpbr2/SimplexNoise2D.data", -1, 0, 0, -1, 1, 1);
      break;
    case 60:
      row("waterpbr2/water-floor.data", -1, 0, 0, -1, 1, 1);
      break;
    case 61:
      row("pbr/windows.data", -1, 0, 0, -1, 1, 1);
      break;
    case 62:
      row("pbr/window_normal.data", -1, 0, 0, -1, 1, 1);
      break;
    case 63:
      row("pbr/window_dissolution.data", -1, 0, 0, -1, 1, 1);
      break;
    case 64:
      row("pbr/wall_normal.data", -1, 0, 0, -1, 1, 1);
      break;
    case 65:
      row("pbr/wall_rooms.data", -1, 0, 0, -1, 1, 1);
      break;
    case 74:
      row("3DDayLUT", -1, 0, 0, -1, 3, 3);
      break;
    case 75:
      row("3DNightLUT", -1, 0, 0, -1, 3, 3);
      break;
    case 76:
      row("gltf/pbr_diffuse_prefilter_cubemap.data", -1, 0, 0, -1, 3, 3);
      break;
    case 77:
      row("gltf/pbr_specular_prefilter_cubemap.data", -1, 0, 0, -1, 3, 3);
      break;
    case 78:
      row("gltf/brdfLUT.data", -1, 0, 0, -1, 1, 1);
      break;
    case 88:
      row("icons_204_25", -1, 1, 0, -1, 0, 0);
      break;
    case 89:
      row("icons_5_25", -1, 0, 0, -1, 0, 0);
      break;
    case 90:
      row("icons_200_25", -1, 1, 0, -1, 3, 3);
      break;
    case 91:
      row("icons_204_25", -1, 1, 0, -1, 3, 3);
      break;
    case 92:
      row("icons_206_25", -1, 0, 0, -1, 1, 1);
      break;
    case 94:
      row("icons_207_25", -1, 0, 0, -1, 0, 0);
      break;
    default:
      // Types without a row keep the caller's name and mipmap flag, are not shared and are not
      // tied to the resource set.
      row(caller, -1, 0, 0, -1, 3, 3);
      break;
  }
  f.name = resolved;
  return resolved;
}

// For the mode icon type the caller's id is ignored: the answer is the one mode icon id or 0,
// which the icon requests treat as nothing to show. Other common types get their id back
// unchanged.
int32_t OrvoTextureBinder::ResolveIconId(int32_t commonType, int32_t iconId) {
  if (commonType != maco::kCommonTypeModeIcons) return iconId;
  const veld::MapModeState mode = GetModeState();
  const int32_t s = mode.mapState;
  // Mode 1 has a list of its own. State 0, for instance, shows no icon here but does in modes 0, 2
  // and 3.
  if (mode.mapMode == 1) {
    static constexpr int32_t kShown[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 14, 15, 23, 24};
    for (int32_t v : kShown) {
      if (s == v) return maco::kModeIconId;
    }
    return 0;
  }
  if (mode.mapMode >= 0 && mode.mapMode <= 3) {
    if (s >= 1001 && s <= 1998) return maco::kModeIconId;
    // Of the states from 0 to 15 only 9 is left out; above that 23, 24 and 32 count, so state 22
    // gives 0.
    const bool shown = (s >= 0 && s <= 8) || (s >= 10 && s <= 15) || s == 23 || s == 24 || s == 32;
    return shown ? maco::kModeIconId : 0;
  }
  return 0;
}

// Hashes the text that identifies a texture. Whatever tells two textures apart has to be in
// keyText, the type or the variant; filter, wraps and mipmap flag are not part of the key. A key
// text ending in "dash.data" with type 6 and variant 0 ends in "dash.data_6_0", while type 7 uses
// the same file under another guid.
uint64_t OrvoTextureBinder::MakeTextureGuid(const std::string& keyText, TextureDecodeInfo* info) {
  TextureFeature& f = info->feature;
  char buffer[96];
  snprintf(buffer, sizeof(buffer), "_%d_%d", f.type, static_cast<int32_t>(f.variant));
  std::string text = keyText + buffer;
  // A traffic texture looks different in each map mode and style version, so these join the text
  // and a change leads to a new guid instead of the old picture.
  if (f.type == veld::kTextureTypeTraffic) {
    const veld::MapModeState mode = GetModeState();
    snprintf(buffer, sizeof(buffer), "%d_%d_%d_%d", mode.mapMode, mode.mapTime, mode.mapState,
             GetIntParam(maco::kIntStateTrafficStyleVersion));
    text += buffer;
  }
  f.guid = veld::StringToHashKey(text);
  // The share key names the same texture in every view of the controller.
  f.shareKey = veld::StringToHashKey(text + maco::kShareKeySalt);
  return f.guid;
}

// ---------------------------------------------------------------------------
// Requests

TextureResourceRef OrvoTextureBinder::RequireNamed(int32_t commonType, const char* name, int32_t variant,
                                                   uint8_t load) {
  // Common path of the requests by name: type, name and guid are settled first, then the cache
  // decides. `load` 1 lets a decode start and 0 only looks the texture up.
  const int32_t type = GetTextureType(commonType);
  if (type < 0) return TextureResourceRef();
  TextureDecodeInfo info;
  info.feature.commonType = commonType;
  info.feature.type = type;
  // Only the low 16 bits count, so variants 1 and 65537 name the same texture.
  info.feature.variant = static_cast<uint16_t>(variant & 0xffff);
  const std::string resolved = ResolveTextureName(&info, name);
  MakeTextureGuid(maco::kTextureAssetPrefix + resolved, &info);
  info.feature.restype = maco::kResTypeStyle;
  info.load = load;
  // Set after ResolveTextureName, which has just given it the value of the type's row. Textures
  // asked for by name are therefore tied to the current resource set whatever their type.
  info.checkResourceSet = 1;
  info.decode = &OrvoTextureBinder::DecodeTextureByAsyncTask;
  return GetTextureFromCache(&info);
}

// Starts no decode, but a miss still registers an empty placeholder, so the answer is not null
// merely because the texture is new.
TextureResourceRef OrvoTextureBinder::FindTexture(int32_t commonType, const char* name) {
  return RequireNamed(commonType, name, 0, 0);
}

TextureResourceRef OrvoTextureBinder::RequireTexture(int32_t commonType, const char* name) {
  return RequireNamed(commonType, name, 0, 1);
}

vitrel::SmartPtr<vitrel::GraphicsResource> OrvoTextureBinder::FindResource(int32_t type,
                                                                           const maco::StyleTextureKey& key) {
  // Serves textures with a name only; any other resource type gets null. Despite the word find, a
  // miss starts loading, because the request goes through RequireTexture.
  if (type != maco::kFrameworkResourceTexture || key.name.empty()) return vitrel::SmartPtr<vitrel::GraphicsResource>();
  TextureResourceRef texture = RequireTexture(maco::kCommonTypeStyleTexture, key.name.c_str());
  return vitrel::SmartPtr<vitrel::GraphicsResource>(texture.Get());
}

TextureResourceRef OrvoTextureBinder::RequireStyleTexture(const std::string& name) {
  return RequireTexture(maco::kCommonTypeStyleTexture, name.c_str());
}

TextureResourceRef OrvoTextureBinder::FindByGuid(uint64_t guid) {
  // Guid 0 stands for no texture and is not looked up. Unlike the named requests, this one creates
  // no placeholder.
  if (m_textures == nullptr || guid == 0) return TextureResourceRef();
  return m_textures->Find(guid);
}

TextureResourceRef OrvoTextureBinder::RequireTextureVariant(int32_t commonType, const char* name, int32_t variant) {
  return RequireNamed(commonType, name, variant, 1);
}

TextureResourceRef OrvoTextureBinder::RequireIcon(int32_t commonType, const IconTextureParams& icon, uint8_t load) {
  const int32_t type = GetTextureType(commonType);
  const int32_t iconId = ResolveIconId(commonType, icon.iconId);
  // An id of 0 means that the current map mode shows no icon; nothing is registered then, and the
  // caller gets an empty reference.
  if (type < 0 || iconId == 0) return TextureResourceRef();
  TextureDecodeInfo info;
  // Must come before ResolveTextureName, which derives the filter from it.
  info.feature.mipmap = icon.mipmap;
  info.feature.commonType = commonType;
  info.feature.type = type;
  std::string name = ResolveTextureName(&info, nullptr);
  // A local URI can name the icon pack itself. With the query "size=2&iconName=park&x=1" the loop
  // skips the first pair, takes "park", makes "park_25" of it and stops, so the first iconName
  // wins. Without such a pair the pack of the texture type stays.
  if (!icon.uri.empty() && zrc::UriIsLocal(icon.uri)) {
    const size_t query = icon.uri.find('?');
    if (query != std::string::npos) {
      size_t at = query + 1;
      // `at` moves past the separator after each pair, so it ends one beyond the string's size
      // after the last pair and the loop stops, also for an empty query.
      while (at <= icon.uri.size()) {
        size_t end = icon.uri.find('&', at);
        if (end == std::string::npos) end = icon.uri.size();
        const std::string pair = icon.uri.substr(at, end - at);
        static constexpr char kIconName[] = "iconName=";
        if (pair.compare(0, sizeof(kIconName) - 1, kIconName) == 0) {
          name = pair.substr(sizeof(kIconName) - 1) + "_25";
          // The decoder asks the host by the feature's name, so the new pack name has to be stored
          // there as well as in the key.
          info.feature.name = name;
          break;
        }
        at = end + 1;
      }
    }
  }
  // The key has the form pack/id, the same as in SetTextureBatch. Icons delivered there under the
  // same type and pack name are found here without asking the host.
  MakeTextureGuid(maco::kTextureAssetPrefix + name + "/" + std::to_string(iconId), &info);
  // Comes after ResolveTextureName, which would overwrite the filter.
  if (icon.anisotropy != 0) {
    info.feature.maxAnisotropy = icon.anisotropy;
    info.feature.filter = maco::kFilterAnisotropic;
  }
  info.feature.texid = iconId;
  info.feature.restype = maco::kResTypeIconPack;
  info.load = load;
  info.checkVersion = 1;
  info.checkResourceSet = 1;
  info.decode = &OrvoTextureBinder::DecodeTextureByAsyncTask;
  return GetTextureFromCache(&info);
}

TextureResourceRef OrvoTextureBinder::FindIconTexture(int32_t commonType, const IconTextureParams& icon) {
  return RequireIcon(commonType, icon, 0);
}

TextureResourceRef OrvoTextureBinder::RequireIconTexture(int32_t commonType, const IconTextureParams& icon) {
  return RequireIcon(commonType, icon, 1);
}

TextureResourceRef OrvoTextureBinder::RequireCommonTexture(int32_t commonType) {
  const int32_t type = GetTextureType(commonType);
  if (type < 0) return TextureResourceRef();
  TextureDecodeInfo info;
  info.feature.commonType = commonType;
  info.feature.type = type;
  // Needed even when the key is cached: the cache holds only guid and share key, while filter,
  // wraps, shareable and the name come from here.
  const std::string name = ResolveTextureName(&info, nullptr);
  // Saves building and hashing the text on each request. An entry lasts until
  // OnMapStyleStateChanged or, for the traffic type, OnTmcSwitchChanged removes it.
  auto cached = m_typeKeyCache.find(type);
  if (cached != m_typeKeyCache.end()) {
    info.feature.guid = cached->second.first;
    info.feature.shareKey = cached->second.second;
  } else {
    MakeTextureGuid(maco::kTextureAssetPrefix + name, &info);
    m_typeKeyCache[type] = std::make_pair(info.feature.guid, info.feature.shareKey);
  }
  // The traffic texture is identified by its generated description. m_tmcKeyMap leads from the
  // guid of the name to the generated key, so the description is made once for each such guid
  // until the switch clears the map.
  if (type == veld::kTextureTypeTraffic) {
    auto generated = m_tmcKeyMap.find(info.feature.guid);
    if (generated != m_tmcKeyMap.end()) {
      info.feature.guid = generated->second;
    } else {
      uint64_t key = 0;
      const uint64_t base = info.feature.guid;
      // Also fills the request's data, which GetTextureFromCache hands to the decoder.
      veld::CTextureToolSet::GenerateTmcKey(m_host, type, &key, &info.data);
      info.feature.guid = key;
      m_tmcKeyMap[base] = key;
    }
    // The share key made from the name no longer fits once the guid is replaced; the generated key
    // serves both lookups.
    info.feature.shareKey = info.feature.guid;
  }
  // Traffic and flow textures are computed by the tool set in the view; the other types are
  // decoded from bytes the host delivers.
  info.decode = type == veld::kTextureTypeTraffic || type == veld::kTextureTypeFlow
                    ? &OrvoTextureBinder::DecodeTextureByAutoGen
                    : &OrvoTextureBinder::DecodeTextureByAsyncTask;
  info.feature.restype = maco::kResTypeHost;
  return GetTextureFromCache(&info);
}

bool OrvoTextureBinder::IsTextureStale(vitrel::TextureResource* texture, int32_t commonType) {
  // Equal versions are current: a texture of version 3 becomes stale only when 4 is recorded for
  // its common type.
  return texture->GetVersion() < GetVersion(commonType);
}

void OrvoTextureBinder::RemoveTexture(const TextureDecodeInfo& info) {
  if (m_textures != nullptr) m_textures->Unregister(info.feature.guid);
  // m_shared is used without a test, so SharingOn may be true only while m_shared is set. The
  // shared entry must go together with the view's own, or the next request would bind the outdated
  // picture again.
  if (info.shareable != 0 && SharingOn()) m_shared->Remove(info.feature.shareKey);
}

// Finds, renews or creates the wrapper for the request's guid and starts its decoder if asked. The
// guid, the checks and the decoder must be filled in before. An empty reference comes back only
// without a texture manager or through the shared path; otherwise the caller gets a wrapper,
// possibly still without pixels.
TextureResourceRef OrvoTextureBinder::GetTextureFromCache(TextureDecodeInfo* info) {
  TextureFeature& f = info->feature;
  // The decoders return at once without this pointer, so it is set before any of them can run.
  f.textureManager = m_textures;
  if (m_textures == nullptr) return TextureResourceRef();
  TextureResourceRef texture = m_textures->Find(f.guid);
  const int32_t currentHash = GetResourceSetHash();
  if (texture) {
    const bool stale = info->checkVersion != 0 && IsTextureStale(texture.Get(), f.commonType);
    bool drop;
    if (info->checkResourceSet != 0) {
      // A texture tagged for another resource set is dropped; tag 0 means it is tied to none and
      // stays. With a current hash of 9, a tag of 7 is dropped, while 9 and 0 are kept.
      drop = texture->GetResourceSetHash() != 0 && texture->GetResourceSetHash() != currentHash;
    } else {
      drop = stale;
    }
    if (drop) {
      RemoveTexture(*info);
      texture = TextureResourceRef();
    }
  }
  if (!texture) {
    texture = vitrel::MakeSmart<vitrel::TextureResource>();
    texture->SetTraceId(maco::kTracePlaceholder);
    vitrel::RenderSystem* system = m_framework != nullptr ? m_framework->GetRenderSystem() : nullptr;
    if (system != nullptr) {
      // The GPU texture object is made before there are pixels. HandOver and the shared bind later
      // fill this same object, so those who hold the wrapper need not fetch it again.
      vitrel::SmartPtr<vitrel::Texture> made = vitrel::SmartPtr<vitrel::Texture>::Adopt(system->CreateTexture());
      if (made) texture->SetTexture(made.Get(), m_graphId);
    }
    texture->SetGuid(f.guid);
    texture->SetResourceSetHash(currentHash);
    // Must happen before a decoder starts, since the decoders find their texture in the manager by
    // guid and do nothing for an unknown one.
    m_textures->Replace(f.guid, texture.Get());
  }
  if (info->load != 0) {
    const int32_t state = texture->GetState();
    // Skips loaded textures and those in a state above the startable limit, so that repeated
    // requests do not start the same decode again.
    if (state != maco::kTextureStateLoaded && state <= maco::kTextureStateMaxStartable && info->decode != nullptr) {
      // A shareable texture goes through the shared manager, so that one view decodes it for all;
      // the rest is decoded for this view alone.
      if (info->shareable != 0 && SharingOn()) return RequireSharedTexture(info);
      (this->*info->decode)(f, &info->data);
    }
  }
  if (texture->GetState() != maco::kTextureStateLoaded) {
    VELD_LOGI(kBinderLogTag,
              "[this=%p]guid=%lu, resource=%p, state=%d, sharedTexture=%p, name=%s, type=%d, restype=%d, texId=%d",
              this, static_cast<unsigned long>(f.guid), texture.Get(), texture->GetState(),
              static_cast<void*>(texture->GetSharedTexture()), f.name.c_str(), f.type, f.restype, f.texid);
  }
  return texture;
}

// Takes the texture out of the manager by its guid, so the next request builds a new one. Counted
// references held elsewhere keep the old wrapper alive.
void OrvoTextureBinder::ReleaseTexture(vitrel::TextureResource* texture) {
  if (texture == nullptr) return;
  TextureDecodeInfo info;
  info.feature.guid = texture->GetGuid();
  RemoveTexture(info);
}

// ---------------------------------------------------------------------------
// Caller bytes

TextureResourceRef OrvoTextureBinder::SetTexture(int32_t type, const std::string& name, const uint8_t* data,
                                                 size_t size, bool tagWithResourceSet) {
  // Decodes the caller's bytes on the calling thread and registers a finished texture, past
  // GetTextureFromCache and the task pool. Null or empty data and a missing manager give an empty
  // reference.
  if (data == nullptr || size == 0 || m_textures == nullptr) return TextureResourceRef();
  TextureDecodeInfo info;
  info.feature.type = type;
  const std::string resolved = ResolveTextureName(&info, name.c_str());
  const uint64_t guid = MakeTextureGuid(maco::kTextureAssetPrefix + resolved, &info);
  VELD_LOGI(kBinderLogTag, "[this=%p]guid=%ld, type=%d, name=%s, datasize=%d", this, static_cast<long>(guid), type,
            resolved.c_str(), static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size));
  // Done before decoding: if the new bytes turn out to be unreadable, the old texture is gone as
  // well and the caller gets an empty reference.
  m_textures->Unregister(guid);
  // Compressed pixels are kept only when ETC2 is both supported and switched on; otherwise the
  // decoder is told not to keep them.
  const bool keep = GetBoolParam(maco::kBoolStateEtc2Supported) && GetBoolParam(maco::kBoolStateEtc2Enabled);
  vitrel::ImageData image;
  if (!DecodeImageBytes(&image, data, size, keep)) return TextureResourceRef();
  TextureResourceRef texture = vitrel::MakeSmart<vitrel::TextureResource>();
  texture->SetTraceId(maco::kTraceSetTexture);
  texture->SetGuid(guid);
  const bool mipmap = info.feature.mipmap != 0;
  vitrel::SmartPtr<vitrel::Texture> own = NewRenderTexture();
  texture->Initialize(own.Get(), image, mipmap, m_graphId, vitrel::GPU_RES_TEXTURE);
  texture->SetSampler(MakeSampler(info.feature, mipmap ? maco::kFilterLinearMipNearest : maco::kFilterLinear));
  // An untagged texture is not tied to a resource set, which leaves it out of the hash comparison
  // in GetTextureFromCache.
  if (tagWithResourceSet) texture->SetResourceSetHash(GetResourceSetHash());
  m_textures->Register(guid, texture.Get());
  texture->SetState(maco::kTextureStateLoaded);
  VELD_LOGI(kBinderLogTag,
            "[this=%p]解码成功 Resources:%p guid:%ld TextureName:%s TextureType:%d TextureID:%d TextureSize:%d ", this,
            texture.Get(), static_cast<long>(guid), resolved.c_str(), type, info.feature.texid,
            static_cast<int32_t>(image.data.size()));
  return texture;
}

// Loads a zip whose entries are named by icon id and registers one texture for each. Entries with
// another name, above the size cap or not decodable are skipped, and the rest still goes in.
void OrvoTextureBinder::SetTextureBatch(int32_t type, const std::string& name, const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > UINT32_MAX || m_textures == nullptr) return;
  TextureDecodeInfo info;
  info.feature.type = type;
  const std::string resolved = ResolveTextureName(&info, name.c_str());
  // One time stamp in seconds is the version of the whole batch.
  const uint64_t stamp = static_cast<uint64_t>(time(nullptr));
  const bool keep = GetBoolParam(maco::kBoolStateEtc2Supported);
  // Keyed by id, so "7" and "007" are the same icon and the later one that decodes replaces the
  // earlier.
  std::map<int32_t, std::unique_ptr<vitrel::ImageData>> images;
  {
    vitrel::ZipArchive archive(data, static_cast<uint32_t>(size));
    if (archive.GetOpenError() != 0) return;
    uint32_t count = 0;
    vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
    // The cap counts decoded images with distinct ids; skipped entries do not use it up.
    for (uint32_t i = 0; i < count && images.size() < maco::kMaxBatchEntries; ++i) {
      int32_t id = 0;
      if (!ParseEntryId(entries[i].name, &id) || !archive.LocateFile(entries[i].name)) continue;
      std::vector<uint8_t> bytes;
      if (!ReadCurrentEntry(&archive, entries[i].uncompressed_size, &bytes)) continue;
      auto image = std::make_unique<vitrel::ImageData>();
      if (DecodeImageBytes(image.get(), bytes.data(), bytes.size(), keep)) images[id] = std::move(image);
    }
    // The entry list belongs to this method and is freed inside the block. The archive is closed
    // before any texture is made, as the images own their pixels by then.
    vitrel::ZipArchive::FreeEntryList(entries, count);
  }
  VELD_LOGI(kBinderLogTag, "[this=%p]texture size = %d", this, static_cast<int32_t>(images.size()));
  for (auto& entry : images) {
    const int32_t id = entry.first;
    const vitrel::ImageData& image = *entry.second;
    // `info` is used again for each icon; only its guid and share key change from one to the next.
    const uint64_t guid = MakeTextureGuid(maco::kTextureAssetPrefix + resolved + "/" + std::to_string(id), &info);
    VELD_LOGI(kBinderLogTag, "[this=%p]guid=%ld, type=%d, texid=%d, name=%s", this, static_cast<long>(guid), type, id,
              resolved.c_str());
    bool mipmap = false;
    int32_t filter = maco::kFilterLinear;
    // Mipmaps need three things: the flag of the type, an id within the batch range and, for a
    // compressed image, levels of its own in the file. If one is missing, the icon keeps the plain
    // linear filter.
    if (info.feature.mipmap != 0 && id >= maco::kBatchMipmapFirstId && id <= maco::kBatchMipmapLastId) {
      if (!IsCompressedFormat(image.format) || image.mip_levels > 0) {
        mipmap = true;
        filter = maco::kFilterLinearMipNearest;
      }
    }
    TextureResourceRef texture = vitrel::MakeSmart<vitrel::TextureResource>();
    texture->SetTraceId(maco::kTraceBatchTexture);
    texture->SetGuid(guid);
    texture->SetVersion(stamp);
    // The wrapper is made on its texture, so that the sampler set next is
    // kept for the texture's creation.
    vitrel::SmartPtr<vitrel::Texture> own = NewRenderTexture();
    texture->Initialize(own.Get(), image, mipmap, m_graphId, vitrel::GPU_RES_TEXTURE);
    vitrel::SamplerDesc sampler;
    sampler.filter = static_cast<uint32_t>(filter);
    sampler.wrap_s = static_cast<uint32_t>(info.feature.wrapS);
    sampler.wrap_t = static_cast<uint32_t>(info.feature.wrapT);
    sampler.wrap_r = 1;
    sampler.max_anisotropy = 1;
    sampler.compare = maco::kSamplerCompareNone;
    texture->SetSampler(sampler);
    m_textures->Register(guid, texture.Get());
    texture->SetState(maco::kTextureStateLoaded);
  }
}

// ---------------------------------------------------------------------------
// Decoding

bool OrvoTextureBinder::DecodeImageBytes(vitrel::ImageData* image, const uint8_t* bytes, size_t length,
                                         bool keepCompressed) {
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
  // In borrow mode the decoder does not free its pixel buffer. From here on the buffer must either
  // go to TakeDecoded or be freed by hand.
  vitrel::ImageDecoder decoder(vitrel::kDataBlockBorrow);
  decoder.keep_compressed = keepCompressed ? 1 : 0;
  decoder.format = vitrel::kPixelFormatRGBA8;
  if (!decoder.CreateFromData(bytes, static_cast<uint32_t>(length))) return false;
  // A result without pixels or with a zero side counts as a failure, so that callers can rely on a
  // usable image when the answer is true. free accepts the null case.
  if (decoder.pixels.data() == nullptr || decoder.pixels.size() == 0 || decoder.width == 0 || decoder.height == 0) {
    free(decoder.pixels.data());
    return false;
  }
  return TakeDecoded(&decoder, image);
}

bool OrvoTextureBinder::LoadIconPackEntry(vitrel::ImageData* image, const uint8_t* bytes, size_t length, int32_t id,
                                          bool keepCompressed, bool* missing) {
  if (missing != nullptr) *missing = false;
  // These refusals leave `missing` false: the caller is to treat them as a failed decode, not as a
  // pack that lacks the icon.
  if (bytes == nullptr || length == 0 || length > UINT32_MAX || id == 0) return false;
  vitrel::ZipArchive archive(bytes, static_cast<uint32_t>(length));
  if (archive.GetOpenError() != 0) return false;
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  bool found = false;
  bool decoded = false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t entryId = 0;
    // Names are compared as numbers, so entry "007" answers a request for id 7. Names that are not
    // numbers are passed over.
    if (!ParseEntryId(entries[i].name, &entryId) || entryId != id) continue;
    // The first entry of the id ends the search, whether or not it opens.
    found = true;
    std::vector<uint8_t> entry;
    if (archive.LocateFile(entries[i].name) && ReadCurrentEntry(&archive, entries[i].uncompressed_size, &entry)) {
      decoded = DecodeImageBytes(image, entry.data(), entry.size(), keepCompressed);
    }
    break;
  }
  vitrel::ZipArchive::FreeEntryList(entries, count);
  archive.Close();
  // Stays false when the entry was there but could not be read or decoded; that difference decides
  // between an empty and a null image in TextureDecodeTask.
  if (!found && missing != nullptr) *missing = true;
  return decoded;
}

// Rearranges a cube from level by level with six faces each to face by face with all its levels.
// The size of the data is checked against the real pixel format before anything is copied.
bool OrvoTextureBinder::ReorderCubeData(const uint8_t* bytes, size_t length, vitrel::ImageData* image) {
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
  vitrel::ImageDecoder decoder;
  if (!decoder.CreateFromData(bytes, static_cast<uint32_t>(length))) return false;
  // The first image plus the extra ones must make whole sets of six: 17 extra levels are 18
  // images, so three mip levels of six faces. An extra count of -1 would give 0 images, which six
  // also divides, so the sign is tested separately.
  const uint32_t images = static_cast<uint32_t>(decoder.extra_levels) + 1;
  if (decoder.extra_levels < 0 || images % maco::kCubeFaces != 0) return false;
  if (decoder.width == 0 || decoder.width != decoder.height) return false;
  const int32_t code = vitrel::GetGLFormatCode(decoder.format);
  // Unknown formats and block-compressed ones are refused; the copy below handles plain pixels
  // only.
  if (code < 0 || vitrel::IsBlockCompressed(static_cast<uint32_t>(code))) return false;
  const uint32_t levels = images / maco::kCubeFaces;
  // Level sizes from the real format; the block must hold every face of
  // every level.
  std::vector<size_t> levelBytes(levels);
  size_t total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint64_t s = vitrel::CalcImageSize2D(static_cast<uint32_t>(code), decoder.width, decoder.height, level);
    // Testing each level alone and then the running total keeps the sum within the decoded block.
    // As that size is a 32-bit number, the cast at the allocation below loses nothing.
    if (s == 0 || s > decoder.pixels.size()) return false;
    levelBytes[level] = static_cast<size_t>(s);
    total += levelBytes[level] * maco::kCubeFaces;
    if (total > decoder.pixels.size()) return false;
  }
  if (!image->data.Resize(static_cast<uint32_t>(total))) return false;
  const uint8_t* source = static_cast<const uint8_t*>(decoder.pixels.data());
  uint8_t* target = static_cast<uint8_t*>(image->data.data());
  size_t at = 0;
  // Take two levels of 16 and 4 bytes a face. Face 1 is read from offset 16 for level 0 and from
  // 96 + 4 = 100 for level 1, and written to offsets 20 and 36.
  for (uint32_t face = 0; face < maco::kCubeFaces; ++face) {
    size_t levelStart = 0;
    for (uint32_t level = 0; level < levels; ++level) {
      memcpy(target + at, source + levelStart + face * levelBytes[level], levelBytes[level]);
      at += levelBytes[level];
      levelStart += levelBytes[level] * maco::kCubeFaces;
    }
  }
  image->width = decoder.width;
  image->height = decoder.height;
  // The count leaves out the base level, so three levels are stored as 2.
  image->mip_levels = static_cast<uint16_t>(levels - 1);
  image->format = static_cast<vitrel::PixelFormat>(decoder.format);
  return true;
}

// Gets the bytes, from the request or from the host, and has them decoded by a task. The host is
// asked on the calling thread; only the decoding can move to the pool.
void OrvoTextureBinder::DecodeTextureByAsyncTask(const TextureFeature& feature, std::vector<uint8_t>* data) {
  if (feature.textureManager == nullptr) return;
  TextureResourceRef texture = feature.textureManager->Find(feature.guid);
  if (!texture) return;
  // Bytes already in the request are used as they are, and the version records are then left
  // alone.
  if (data->empty()) {
    veld::TextureResourceRequest request;
    request.type = feature.type;
    request.restype = feature.restype;
    request.name = feature.name.empty() ? nullptr : feature.name.c_str();
    request.variant = feature.variant;
    if (m_host != nullptr && !m_host->RequestResource(&request, data)) data->clear();
    // The version goes to the table and to the texture alike, so the texture is current now and
    // becomes stale when a later request of its common type records a higher one.
    UpdateVersion(feature.commonType, request.version);
    texture->SetVersion(request.version);
  }
  VELD_LOGI(kBinderLogTag,
            "[this=%p]guid=%lu, samplerTexRes=%p, sharedTexture=%p, type=%d, name=%s, restype=%d, texid=%d, size=%d, "
            "mipmap=%d, filter=%d(%d,%d)",
            this, static_cast<unsigned long>(feature.guid), texture.Get(),
            static_cast<void*>(texture->GetSharedTexture()), feature.type, feature.name.c_str(), feature.restype,
            feature.texid, static_cast<int32_t>(data->size() > INT32_MAX ? INT32_MAX : data->size()), feature.mipmap,
            feature.filter, feature.wrapS, feature.wrapT);
  if (data->empty()) {
    // Having no bytes is not a decoding failure, so the texture returns to idle.
    // RequireSharedTexture reads this state to give up the shared texture.
    texture->SetState(maco::kTextureStateIdle);
    return;
  }
  // Must precede the task: a direct run, or a quick pool thread, may already set the final state,
  // which would otherwise be overwritten with loading.
  texture->SetState(maco::kTextureStateLoading);
  const bool keep = GetBoolParam(maco::kBoolStateEtc2Supported) && GetBoolParam(maco::kBoolStateEtc2Enabled);
  vitrel::SmartPtr<TextureDecodeTask> task =
      vitrel::MakeSmart<TextureDecodeTask>(this, feature, std::move(*data), keep);
  data->clear();
  if (GetBoolParam(maco::kBoolStateDecodeAsync) && GetBoolParam(maco::kBoolStateDecodeStarted)) {
    zrc::AsyncTaskProxyTable* proxies = m_framework != nullptr ? m_framework->GetTaskProxyTable() : nullptr;
    vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
    // A refused task is released at the end of this method without having run, and its destructor
    // then reports the missing image too.
    if (!proxy || !zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) {
      texture->SetState(maco::kTextureStateIdle);
    }
  } else {
    // With asynchronous decoding off or not yet started, the texture reaches its final state
    // before this call returns.
    task->Run();
  }
}

void OrvoTextureBinder::DecodeTextureByAutoGen(const TextureFeature& feature, std::vector<uint8_t>* data) {
  if (feature.textureManager == nullptr) return;
  TextureResourceRef texture = feature.textureManager->Find(feature.guid);
  if (!texture) return;
  vitrel::ImageData image;
  // Generates the picture on the calling thread, without a task, and passes it on like a decoded
  // one. A generator that fails marks the texture as failed, unlike the idle state that missing
  // host bytes lead to.
  if (veld::CTextureToolSet::GenAutoTexture(m_host, feature.type, data, &image)) {
    VELD_LOGI(kBinderLogTag,
              "[this=%p]解码成功 Resources:%p sharedTexture:%p, guid:%lu TextureName:%s TextureType:%d restype:%d "
              "TextureID:%d TextureSize:%d ",
              this, texture.Get(), static_cast<void*>(texture->GetSharedTexture()),
              static_cast<unsigned long>(feature.guid), feature.name.c_str(), feature.type, feature.restype,
              feature.texid, static_cast<int32_t>(image.data.size()));
    texture->SetState(maco::kTextureStateLoading);
    OnDecodeTexture(feature, &image);
  } else {
    VELD_LOGI(kBinderLogTag,
              "[this=%p]failed guid=%lu, resource=%p, sharedTexture=%p, name=%s, type=%d, restype=%d, texId=%d, "
              "size=%d\n",
              this, static_cast<unsigned long>(feature.guid), texture.Get(),
              static_cast<void*>(texture->GetSharedTexture()), feature.name.c_str(), feature.type, feature.restype,
              feature.texid, 0);
    texture->SetState(maco::kTextureStateFailed);
  }
}

void OrvoTextureBinder::DecodeColorTexture(const TextureFeature& feature, std::vector<uint8_t>* /*data*/) {
  if (feature.textureManager == nullptr) return;
  TextureResourceRef texture = feature.textureManager->Find(feature.guid);
  if (!texture) return;
  vitrel::ImageData image;
  // The feature's colour and cube flag are the whole input, so no bytes are asked for.
  if (!MakeColorImage(feature.color, feature.cube != 0, &image)) return;
  texture->SetState(maco::kTextureStateLoading);
  OnDecodeTexture(feature, &image);
}

void OrvoTextureBinder::DecodeCubeTextureData(const TextureFeature& feature, std::vector<uint8_t>* data) {
  if (feature.textureManager == nullptr) return;
  TextureResourceRef texture = feature.textureManager->Find(feature.guid);
  if (!texture) return;
  vitrel::ImageData image;
  // The bytes must already be in the request, since this decoder does not turn to the host.
  if (!ReorderCubeData(data->data(), data->size(), &image)) return;
  texture->SetState(maco::kTextureStateCubeReordered);
  OnDecodeTexture(feature, &image);
}

// Every decoder ends here, possibly on a pool thread. The texture is looked up again by guid
// because it may have been released or replaced while the decode ran; for an unknown guid the
// result is dropped.
void OrvoTextureBinder::OnDecodeTexture(const TextureFeature& feature, vitrel::ImageData* image) {
  if (feature.textureManager == nullptr) return;
  TextureResourceRef texture = feature.textureManager->Find(feature.guid);
  if (!texture) return;
  // Null means that nothing was decoded and leads to idle; an image without pixels, as for an icon
  // missing from its pack, leads to failed below. Both tell the shared manager, because other
  // views may be waiting for this picture.
  if (image == nullptr) {
    VELD_LOGI(kBinderLogTag,
              "[this=%p]failed guid=%lu, resource=%p, sharedTexture=%p, name=%s, type=%d, restype=%d, texId=%d ", this,
              static_cast<unsigned long>(feature.guid), texture.Get(), static_cast<void*>(texture->GetSharedTexture()),
              feature.name.c_str(), feature.type, feature.restype, feature.texid);
    texture->SetState(maco::kTextureStateIdle);
    if (feature.sharedTexture && m_shared != nullptr) m_shared->MarkFailed(feature.shareKey);
    return;
  }
  if (image->data.data() == nullptr || image->data.size() == 0 || image->width == 0 || image->height == 0) {
    VELD_LOGI(kBinderLogTag,
              "[this=%p]failed guid=%lu, resource=%p, sharedTexture=%p, name=%s, type=%d, restype=%d, texId=%d, "
              "size=%d\n",
              this, static_cast<unsigned long>(feature.guid), texture.Get(),
              static_cast<void*>(texture->GetSharedTexture()), feature.name.c_str(), feature.type, feature.restype,
              feature.texid, static_cast<int32_t>(image->data.size()));
    texture->SetState(maco::kTextureStateFailed);
    if (feature.sharedTexture && m_shared != nullptr) m_shared->MarkFailed(feature.shareKey);
    return;
  }
  if (feature.sharedTexture && m_shared != nullptr) {
    // The first requester's image goes to the shared texture; the
    // requesting wrapper is bound by its waiting bind.
    bool mipmap = false;
    // Only the mipmap decision is used here. The filter belongs to the sampler that each view sets
    // on its own texture when it binds.
    DecideFilter(feature, IsCompressedFormat(image->format), image->mip_levels, &mipmap);
    const vitrel::GPUResourceType type = feature.cube != 0 ? kGpuResourceCube : vitrel::GPU_RES_TEXTURE;
    TextureResourceRef published = vitrel::MakeSmart<vitrel::TextureResource>();
    published->SetTraceId(maco::kTracePlaceholder);
    // The published resource carries the share key, not this view's guid, because the other views
    // look for it under that key.
    published->SetGuid(feature.shareKey);
    if (!published->InitializeShared(feature.sharedTexture.Get(), *image, mipmap, m_graphId, type)) {
      m_shared->MarkFailed(feature.shareKey);
      texture->SetState(maco::kTextureStateFailed);
      return;
    }
    m_shared->Publish(published.Get());
    return;
  }
  HandOver(feature, texture.Get(), *image);
}

int32_t OrvoTextureBinder::DecideFilter(const TextureFeature& feature, bool compressed, uint16_t mipLevels,
                                        bool* mipmap) {
  // Settles mipmaps and filter together. A compressed image without levels of its own gets no
  // mipmaps, so a filter that reads them falls back to linear; the anisotropic filter is kept. An
  // uncompressed image with the flag set gets mipmaps even when it brought no levels.
  int32_t filter = feature.filter;
  *mipmap = false;
  if (feature.mipmap != 0) {
    if (compressed && mipLevels == 0) {
      if (filter != maco::kFilterAnisotropic) filter = maco::kFilterLinear;
    } else {
      *mipmap = true;
    }
  }
  return filter;
}

vitrel::SmartPtr<vitrel::Texture> OrvoTextureBinder::NewRenderTexture() const {
  vitrel::RenderSystem* system = m_framework != nullptr ? m_framework->GetRenderSystem() : nullptr;
  // Callers must accept null: without a render system they initialise their wrapper with no
  // texture object.
  if (system == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  return vitrel::SmartPtr<vitrel::Texture>::Adopt(system->CreateTexture());
}

vitrel::SamplerDesc OrvoTextureBinder::MakeSampler(const TextureFeature& feature, int32_t filter) {
  vitrel::SamplerDesc sampler;
  sampler.filter = static_cast<uint32_t>(filter);
  sampler.wrap_s = static_cast<uint32_t>(feature.wrapS);
  sampler.wrap_t = static_cast<uint32_t>(feature.wrapT);
  sampler.wrap_r = 1;
  // The value is at least 1, also when the request left anisotropy at zero.
  sampler.max_anisotropy = static_cast<uint32_t>(feature.maxAnisotropy > 0 ? feature.maxAnisotropy : 1);
  sampler.compare = maco::kSamplerCompareNone;
  return sampler;
}

// Lets one view decode for all. The manager tells the first requester of a share key to do the
// work; later ones only wait. In either case the view keeps its own wrapper, which is bound once
// the shared texture exists.
TextureResourceRef OrvoTextureBinder::RequireSharedTexture(TextureDecodeInfo* info) {
  TextureFeature& f = info->feature;
  TextureResourceRef texture = m_textures != nullptr ? m_textures->Find(f.guid) : TextureResourceRef();
  if (!texture) return texture;
  vitrel::RenderSystem* system = m_framework != nullptr ? m_framework->GetRenderSystem() : nullptr;
  bool first = false;
  vitrel::SmartPtr<vitrel::SharedTexture> shared = m_shared->Get(f.shareKey, system, &first);
  if (!shared) {
    // Nothing to share through: the view decodes its own copy.
    if (info->decode != nullptr) (this->*info->decode)(f, &info->data);
    return texture;
  }
  // The wrapper waits for its bind; requests meanwhile start nothing new.
  texture->SetState(maco::kTextureStateLoading);
  if (first) {
    // The shared texture is in the feature only while the decoder is called. A task copies the
    // feature and so keeps the reference, which sends its image to the shared texture; the copies
    // made for the waiting bind do not carry it.
    f.sharedTexture = shared;
    texture->SetState(maco::kTextureStateSharedBound);
    if (info->decode != nullptr) (this->*info->decode)(f, &info->data);
    f.sharedTexture = nullptr;
    // Read again, because a direct decode may already have failed. A decode still under way leaves
    // the loading state.
    const int32_t after = texture->GetState();
    if (after == maco::kTextureStateIdle || after == maco::kTextureStateFailed) {
      // No bytes, or nothing decoded: the shared texture is given up, and
      // the binds of other views waiting for it end.
      m_shared->MarkFailed(f.shareKey);
      return texture;
    }
    if (after == maco::kTextureStateSharedBound) texture->SetState(maco::kTextureStateLoading);
  }
  // Tries the bind at once, which succeeds when another view has already finished the picture.
  // Otherwise this call starts the timed repeats.
  if (texture->GetState() == maco::kTextureStateLoading) doExecuteBindSharedTexture(texture, shared, f, 0);
  return texture;
}

// Binds the view's wrapper to the shared texture once that exists, and otherwise posts itself to
// the logic thread to look again. `pass` counts the attempts, starting at 0.
void OrvoTextureBinder::doExecuteBindSharedTexture(const TextureResourceRef& texture,
                                                   const vitrel::SmartPtr<vitrel::SharedTexture>& shared,
                                                   const TextureFeature& feature, int32_t pass) {
  if (!texture || !shared || m_shared == nullptr) return;
  const veld::SharedTextureManager::BindState state = m_shared->GetBindState(feature.shareKey, shared.Get());
  if (state == veld::SharedTextureManager::BindState::kCreated) {
    const vitrel::TextureDesc& desc = shared->GetDesc();
    bool mipmap = false;
    // Decided from the finished shared texture, because a waiting view has not seen the image
    // itself.
    const int32_t filter =
        DecideFilter(feature, vitrel::IsBlockCompressed(desc.format), static_cast<uint16_t>(desc.level_count), &mipmap);
    VELD_LOGI(kBinderLogTag,
              "bind sharedTexture: guid=%lu, samplerTexRes=%p, sharedTex=%p type=%d, texid=%d, name=%s, restype=%d, "
              "reclaim=%d, filter=%d,%d",
              static_cast<unsigned long>(feature.guid), texture.Get(), static_cast<void*>(shared.Get()), feature.type,
              feature.texid, feature.name.c_str(), feature.restype, feature.reclaim, filter, feature.filter);
    // A separate resource carries the bind to the queue. It uses the wrapper's own texture object,
    // so the wrapper shows the shared pixels without being replaced.
    TextureResourceRef bind = vitrel::MakeSmart<vitrel::TextureResource>();
    bind->SetTraceId(maco::kTraceSharedBind);
    bind->SetGuid(feature.guid);
    vitrel::SmartPtr<vitrel::Texture> own = texture->GetTexture();
    bind->BindShared(own.Get(), shared.Get(), m_graphId);
    // Without a texture object of its own the view has nothing to set a sampler on.
    if (own) bind->SetSampler(MakeSampler(feature, filter));
    bind->SetResourceSetHash(texture->GetResourceSetHash());
    vitrel::ResourceQueue* queue = m_framework != nullptr ? m_framework->GetResourceQueue() : nullptr;
    if (queue != nullptr) queue->Commit(bind.Get(), true);
    texture->SetState(maco::kTextureStateLoaded);
    return;
  }
  // The wait is bounded. With a limit of 3, passes 0, 1 and 2 each look for the texture, and pass
  // 2 gives up instead of posting again. Without a host there is no way to post, so the first miss
  // ends the wait.
  if (state == veld::SharedTextureManager::BindState::kGivenUp || pass + 1 >= maco::kSharedBindMaxPasses ||
      m_host == nullptr) {
    texture->SetState(maco::kTextureStateIdle);
    return;
  }
  // The posted call holds counted references to the binder and both textures, so they outlive the
  // delay.
  vitrel::SmartPtr<OrvoTextureBinder> self(this);
  // `feature` refers to the caller's request, which is gone when the posted call runs.
  const TextureFeature copy = feature;
  const bool posted = m_host->PostToLogicThread(
      [self, texture, shared, copy, pass]() { self->doExecuteBindSharedTexture(texture, shared, copy, pass + 1); },
      maco::kSharedBindRetryMillis);
  // If the call cannot be posted, nobody would look again, and the texture would stay in loading.
  if (!posted) texture->SetState(maco::kTextureStateIdle);
}

void OrvoTextureBinder::OnFrameEnd() {
  // Has to be called at each frame's end: this is where published images are turned into shared
  // textures, which the waiting binds look for. Without a render system nothing is created in this
  // round.
  if (m_shared != nullptr) m_shared->Flush(m_framework != nullptr ? m_framework->GetRenderSystem() : nullptr);
}

// Puts a decoded image into the view's own wrapper: pixels, then sampler, then the commit to the
// resource queue. The loaded state comes last, when all of this is in place.
void OrvoTextureBinder::HandOver(const TextureFeature& feature, vitrel::TextureResource* texture,
                                 const vitrel::ImageData& image) {
  bool mipmap = false;
  const int32_t filter = DecideFilter(feature, IsCompressedFormat(image.format), image.mip_levels, &mipmap);
  VELD_LOGI(kBinderLogTag,
            "[this=%p]解码成功 Resources:%p sharedTexture:%p, guid:%lu TextureName:%s TextureType:%d restype:%d "
            "TextureID:%d TextureSize:%d mipmap:%d filter:%d(%d,%d)",
            this, texture, static_cast<void*>(texture->GetSharedTexture()), static_cast<unsigned long>(feature.guid),
            feature.name.c_str(), feature.type, feature.restype, feature.texid, static_cast<int32_t>(image.data.size()),
            mipmap ? 1 : 0, filter, feature.wrapS, feature.wrapT);
  const vitrel::GPUResourceType type = feature.cube != 0 ? kGpuResourceCube : vitrel::GPU_RES_TEXTURE;
  // Uses the texture object made with the placeholder again; it is null when there was no render
  // system at that time.
  vitrel::SmartPtr<vitrel::Texture> own = texture->GetTexture();
  texture->Initialize(own.Get(), image, mipmap, m_graphId, type);
  // The sampler goes with the pixels, so the texture is sampled as asked
  // from its first frame on.
  texture->SetSampler(MakeSampler(feature, filter));
  vitrel::ResourceQueue* queue = m_framework != nullptr ? m_framework->GetResourceQueue() : nullptr;
  if (queue != nullptr) queue->Commit(texture, true);
  texture->SetState(maco::kTextureStateLoaded);
}

// ---------------------------------------------------------------------------
// Colours, cubes and icon images

TextureResourceRef OrvoTextureBinder::RequireColor(const std::string& keyText, uint32_t color, bool cube) {
  // Common path of the solid colours. The guid comes from keyText with type and variant and not
  // from `color` or `cube`, so the key text must tell colours and shapes apart; the cube requests
  // have a prefix of their own for this.
  TextureDecodeInfo info;
  info.feature.mipmap = 1;
  info.feature.color = color;
  info.feature.cube = cube ? 1 : 0;
  info.feature.filter = cube ? maco::kFilterNearest : maco::kFilterLinearMipNearest;
  info.feature.wrapS = info.feature.wrapT = maco::kWrapRepeat;
  // The same key text gives the same picture in every view, so one copy can serve them all.
  info.shareable = 1;
  info.feature.name = keyText;
  MakeTextureGuid(keyText, &info);
  info.decode = &OrvoTextureBinder::DecodeColorTexture;
  return GetTextureFromCache(&info);
}

TextureResourceRef OrvoTextureBinder::RequireColorTypeTexture(int32_t index) {
  constexpr int32_t kPresets = static_cast<int32_t>(sizeof(maco::kPresetColors) / sizeof(maco::kPresetColors[0]));
  // Indices count from 1, so index 1 takes the first preset. Index 0, negative ones and those past
  // the end give colour 0, which MakeColorImage writes as fully transparent black.
  const uint32_t color = index >= 1 && index <= kPresets ? maco::kPresetColors[index - 1] : 0;
  char key[24];
  snprintf(key, sizeof(key), "texture_color_type_%d", index);
  return RequireColor(key, color, false);
}

TextureResourceRef OrvoTextureBinder::RequireColorTexture(int32_t color) {
  // The key holds the signed number: opaque white, 0xFFFFFFFF, comes in as -1 and is stored under
  // "texture_color_-1". The cast restores the same 32 bits for the pixels.
  return RequireColor("texture_color_" + std::to_string(color), static_cast<uint32_t>(color), false);
}

TextureResourceRef OrvoTextureBinder::RequireCubeColorTexture(int32_t color) {
  return RequireColor("texture_cube_color_" + std::to_string(color), static_cast<uint32_t>(color), true);
}

TextureResourceRef OrvoTextureBinder::RequireCubeTextureData(int32_t commonType, const char* name) {
  const int32_t type = GetTextureType(commonType);
  // Unlike the other requests, this one fetches the bytes before the cache is involved, because
  // without them it answers with another texture.
  if (type < 0 || m_textures == nullptr) return TextureResourceRef();
  TextureDecodeInfo info;
  info.feature.commonType = commonType;
  info.feature.type = type;
  info.feature.restype = maco::kResTypeIconPack;
  info.feature.mipmap = 1;
  info.feature.cube = 1;
  info.feature.filter = maco::kFilterTrilinear;
  info.feature.wrapS = info.feature.wrapT = maco::kWrapRepeat;
  info.shareable = 1;
  const std::string keyText = name != nullptr ? name : "";
  info.feature.name = keyText;
  MakeTextureGuid(keyText, &info);
  TextureResourceRef known = m_textures->Find(info.feature.guid);
  // A known texture is returned in whatever state it is, so the host is not asked again for the
  // same name.
  if (known) return known;
  veld::TextureResourceRequest request;
  request.type = type;
  request.restype = maco::kResTypeIconPack;
  request.name = name;
  // The bytes land in the request's data, where DecodeCubeTextureData expects them.
  if (m_host != nullptr && m_host->RequestResource(&request, &info.data) && !info.data.empty()) {
    VELD_LOGI(kBinderLogTag, "[this=%p]OrvoTextureBinder::RequireCubeTextureData: %d, %s", this, commonType,
              keyText.c_str());
    info.decode = &OrvoTextureBinder::DecodeCubeTextureData;
    return GetTextureFromCache(&info);
  }
  return RequireCubeColorTexture(0);
}

// Gives the caller an image of its own, decoded on the calling thread, with no texture, cache
// entry or state involved. Null covers every failure alike: icon not shown in this mode, unknown
// type, no host, no bytes, or an entry that is absent or unreadable.
std::unique_ptr<vitrel::ImageData> OrvoTextureBinder::LoadIconImage(int32_t commonType, int32_t iconId) {
  const int32_t id = ResolveIconId(commonType, iconId);
  const int32_t type = GetTextureType(commonType);
  if (id == 0 || type < 0 || m_host == nullptr) return nullptr;
  // The pack's name goes with the request, so a host that serves packs by
  // name finds it.
  TextureDecodeInfo info;
  info.feature.commonType = commonType;
  info.feature.type = type;
  const std::string pack = ResolveTextureName(&info, nullptr);
  veld::TextureResourceRequest request;
  request.type = type;
  request.restype = maco::kResTypeIconPack;
  request.name = pack.empty() ? nullptr : pack.c_str();
  std::vector<uint8_t> bytes;
  if (!m_host->RequestResource(&request, &bytes) || bytes.empty()) return nullptr;
  auto image = std::make_unique<vitrel::ImageData>();
  // The last argument is null because a missing icon and a damaged one get the same answer here.
  if (!LoadIconPackEntry(image.get(), bytes.data(), bytes.size(), id, GetBoolParam(maco::kBoolStateEtc2Supported),
                         nullptr)) {
    return nullptr;
  }
  return image;
}
