#include "map_modules/components/card_component/map_card_component_helper.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "glyph/label_base/label_screen_projector.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/card_content/card_perspective_scale.h"
#include "map_modules/components/card_content/map_card_param_buffers.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr int kDecimalBase = 10;

// The decimal value of the whole text; `fallback` for anything else.
int32_t Decimal(const std::string& text, int32_t fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, kDecimalBase);
  if (end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return fallback;
  return static_cast<int32_t>(v);
}

// World-anchored cards onto the screen of the camera in `arg`.
bool ProjectOnCamera(void* arg, const double world[3], bool perspective, bool billboard, float out[3]) {
  return LabelScreenProjector::project(static_cast<vitrel::Camera*>(arg), world, out, perspective, billboard);
}

float PerspectiveScale(void* arg, vitrel::Framework* framework, const float screen[3], bool useCutoff) {
  CardScaleParams fresh;
  CardScaleParams* params = arg != nullptr ? static_cast<CardScaleParams*>(arg) : &fresh;
  if (!params->valid) PrepareCardScaleParams(nullptr, ReadCardScaleInputs(framework), params);
  return ComputeCardScale(*params, screen != nullptr ? screen[1] : 0.0f, useCutoff);
}

// The world length of one screen pixel at the centre of the camera's
// viewport, on the ground (0 when it is not finite and positive). Every
// card of a frame asks for it; the answer is kept with what it is made
// from (the camera, its inverse view-projection, viewport and origin, read
// after the camera brought its matrices up to date) and made again when
// any of these differs.
class CameraPixelLength {
 public:
  float Of(vitrel::Camera* camera) {
    camera->UpdateMatrices();
    const vitrel::Vector3d origin = camera->GetOrigin();
    const vitrel::CameraViewport& viewport = camera->GetViewport();
    const vitrel::Matrix4x4f& inverse = camera->GetInvViewProjMatrix();
    if (camera_ == camera && Same(viewport, viewport_) && origin.x == origin_.x && origin.y == origin_.y &&
        origin.z == origin_.z && memcmp(inverse.m, inverse_.m, sizeof(inverse_.m)) == 0) {
      return length_;
    }
    const float cx = static_cast<float>(viewport.width) * 0.5f;
    const float cy = static_cast<float>(viewport.height) * 0.5f;
    vitrel::Vector3d a;
    vitrel::Vector3d b;
    camera->ScreenToWorld(a, vitrel::Vector2f{cx, cy}, 0.0f);
    camera->ScreenToWorld(b, vitrel::Vector2f{cx + 1.0f, cy}, 0.0f);
    const double d = sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    camera_ = camera;
    viewport_ = viewport;
    origin_ = origin;
    inverse_ = inverse;
    length_ = isfinite(d) && d > 0.0 ? static_cast<float>(d) : 0.0f;
    return length_;
  }

 private:
  static bool Same(const vitrel::CameraViewport& a, const vitrel::CameraViewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.min_depth == b.min_depth &&
           a.max_depth == b.max_depth;
  }

  const vitrel::Camera* camera_ = nullptr;
  vitrel::CameraViewport viewport_;
  vitrel::Vector3d origin_{0.0, 0.0, 0.0};
  vitrel::Matrix4x4f inverse_ = vitrel::Matrix4x4f::Identity();
  float length_ = 0.0f;
};

// One per thread: cards are laid out on their view's logic thread.
CameraPixelLength& PixelLengthMemo() {
  static thread_local CameraPixelLength memo;
  return memo;
}

bool SetBoolState334(vitrel::Framework* framework, bool value) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->SetBool(kCardBoolState334, value);
}

std::unique_ptr<CardSetPlayer> CreateLabelAnimation(vitrel::Framework* framework) {
  return std::make_unique<CardLabelAnimation>(framework);
}

}  // namespace

vitrel::RegistryObject* ResolveCardObject(void* arg, int32_t id) {
  auto* registry = static_cast<vitrel::ObjectRegistry*>(arg);
  if (registry == nullptr) return nullptr;
  // The registry keeps its own reference: the object lives while the view
  // holds it.
  vitrel::SmartPtr<vitrel::RegistryObject> object = registry->Find(id);
  return object.Get();
}

CardFrameUpdates::CardFrameUpdates(vitrel::Framework* framework) : framework_(framework) {
  if (framework_ != nullptr) {
    listening_ =
        framework_->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::BindFunction(&OnCommit, this));
  }
}

CardFrameUpdates::~CardFrameUpdates() {
  if (listening_ && framework_ != nullptr) {
    framework_->RemoveFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::BindFunction(&OnCommit, this));
  }
}

void CardFrameUpdates::OnCommit(void* target, void*) { static_cast<CardFrameUpdates*>(target)->publish(); }

void CardFrameUpdates::publish() {
  for (auto& buffers : buffers_) {
    if (buffers) buffers->publish();
  }
  buffers_.clear();
}

vitrel::SmartPtr<CardFrameUpdates> CardFrameUpdates::Attach(vitrel::Framework* framework) {
  if (framework == nullptr) return vitrel::SmartPtr<CardFrameUpdates>();
  return vitrel::ServiceTable(framework).FindOrAdd(
      kCardFrameUpdatesService, [framework] { return vitrel::MakeSmart<CardFrameUpdates>(framework); });
}

vitrel::SmartPtr<CardFrameUpdates> CardFrameUpdates::Of(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kCardFrameUpdatesService);
}

bool AttachCardViewServices(vitrel::Framework* framework, CardEventBusHost host) {
  vitrel::SmartPtr<CardEventBus> bus = CardEventBus::Of(framework);
  if (!bus) return false;
  bus->bindView(std::move(host));
  return static_cast<bool>(CardFrameUpdates::Attach(framework));
}

void CMapCardComponentHelper::build(vitrel::Framework* framework, MapMarkerRenderCtx& ctx) {
  // The thread's copy of the view's states: every card of a frame reads them.
  const vitrel::StateSnapshot* states =
      vitrel::StateSnapshot::Current(framework != nullptr ? framework->GetStateMachine() : nullptr);
  if (states != nullptr) {
    ctx.stateBool55 = states->GetBool(vitrel::kBoolStateGlobe);
    ctx.stateBool315 = states->GetBool(vitrel::kBoolStateComponentLayout);
    ctx.stateBool133 = states->GetBool(kCardBoolState133);
    ctx.stateBool258 = states->GetBool(vitrel::kBoolStateMainMap);
    // The integer zoom level: the integer part of the view's zoom.
    const int32_t zoom = static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateZoom));
    ctx.stateBool314High = zoom > kCardState314MinZoom && states->GetBool(vitrel::kBoolStateDepthInfoShown);
    ctx.cameraElevation = states->GetFloat(vitrel::kFloatStateCameraElevation);
    ctx.cameraRotation = states->GetFloat(vitrel::kFloatStateCameraThirdAngle);
    ctx.cameraPitch = states->GetFloat(vitrel::kFloatStateCameraPitch);
    ctx.floatParam10 = states->GetFloat(vitrel::kFloatStateViewDpi);
    ctx.floatParam101 = states->GetFloat(kCardFloatParameter101);
    ctx.floatParam102 = states->GetFloat(kCardFloatParameter102);
    // A highlight alpha the engine does not give (0) would hide every
    // highlighted card.
    const float alpha = states->GetFloat(kCardHighlightAlphaParameter);
    ctx.floatParam47 = alpha > 0.0f && alpha <= 1.0f ? alpha : 1.0f;
    // The map's animation flag: a view that keeps none lets cards animate.
    const int32_t flag = states->GetInt(vitrel::kIntStateMapAnimationFlag);
    ctx.mapFlag = flag > 0 && flag <= UINT8_MAX ? static_cast<uint8_t>(flag) : kCardMapFlagAnimated;
  }
  ctx.perspectiveScale = &PerspectiveScale;
  ctx.setBoolState334 = &SetBoolState334;
  ctx.createLabelAnimation = &CreateLabelAnimation;
  ctx.resolveObject = &ResolveCardObject;
  ctx.resolveObjectArg = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  // The view's frame update list, once the view attached it.
  if (vitrel::SmartPtr<CardFrameUpdates> updates = CardFrameUpdates::Of(framework)) ctx.updateList = updates->list();
  // The world length of one screen pixel at the centre, on the ground, and
  // the projection of world-anchored cards onto the view's camera.
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera != nullptr) {
    ctx.project = &ProjectOnCamera;
    ctx.projectArg = camera;
    const float length = PixelLengthMemo().Of(camera);
    if (length > 0.0f) ctx.cameraScale = length;
    // Cards at or past the far depth of the viewport are not laid out.
    const float far = camera->GetViewport().max_depth;
    if (far > 0.0f) ctx.mapScaleFactor = far;
  }
}

bool ParseCardIconUri(const std::string& uri, CardIconQuery& out) {
  const size_t mark = uri.find('?');
  const std::string path = uri.substr(0, mark);
  const size_t slash = path.find_last_of('/');
  out.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  std::map<std::string, std::string> query;
  if (mark != std::string::npos) {
    size_t start = mark + 1;
    while (start <= uri.size()) {
      size_t end = uri.find('&', start);
      if (end == std::string::npos) end = uri.size();
      const std::string pair = uri.substr(start, end - start);
      const size_t equal = pair.find('=');
      if (equal != std::string::npos) query[pair.substr(0, equal)] = pair.substr(equal + 1);
      start = end + 1;
    }
  }
  const auto name = query.find("iconName");
  if (name == query.end() || name->second.empty()) return false;
  out.iconName = name->second;
  const auto at = [&query](const char* key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };
  out.version = Decimal(at("v"), 1);
  out.scale = Decimal(at("scale"), 0);
  const char* region[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) out.region[i] = Decimal(at(region[i]), 0);
  return true;
}

std::string CardIconTextureName(const std::string& iconName) { return iconName + kCardIconNameSuffix; }

int32_t CardIconTextureKind(const std::string& textureName) {
  return textureName.find(kCardLargeIconSet) != std::string::npos ? kCardIconTextureKindLarge
                                                                  : kCardIconTextureKindAtlas;
}

bool CardIconCell(const CardIconQuery& query, int32_t atlasWidth, int32_t atlasHeight, int32_t cellWidth,
                  int32_t cellHeight, bool grid, float uv[4], int32_t size[2]) {
  if (atlasWidth <= 0 || atlasHeight <= 0) return false;
  const float w = static_cast<float>(atlasWidth);
  const float h = static_cast<float>(atlasHeight);
  if (query.version != 1) {
    size[0] = query.region[2];
    size[1] = query.region[3];
    uv[0] = static_cast<float>(query.region[0]) / w;
    uv[2] = static_cast<float>(query.region[1]) / h;
    uv[1] = uv[0] + static_cast<float>(query.region[2]) / w;
    uv[3] = uv[2] + static_cast<float>(query.region[3]) / h;
    return true;
  }
  size[0] = cellWidth;
  size[1] = cellHeight;
  int32_t row = 0;
  int32_t column = 0;
  if (grid) {
    // Cells are numbered from 1; a number that is none takes the first.
    const int32_t index = std::max(0, Decimal(query.fileName, 1) - 1);
    const int32_t columns = cellWidth > 0 ? atlasWidth / cellWidth : 0;
    row = columns > 0 ? index / columns : 0;
    column = index - row * columns;
  }
  const float cw = static_cast<float>(cellWidth) / w;
  const float ch = static_cast<float>(cellHeight) / h;
  uv[0] = cw * static_cast<float>(column);
  uv[2] = ch * static_cast<float>(row);
  uv[1] = uv[0] + cw;
  uv[3] = uv[2] + ch;
  return true;
}

bool CardIconTextureReady(bool hasImage, int32_t resourceState) {
  return hasImage && resourceState > kCardIconTextureLoading;
}

}  // namespace veld
