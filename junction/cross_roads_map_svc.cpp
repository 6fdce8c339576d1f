/*
 * Turns a junction data buffer into drawable state and lays it out frame by frame. Parsed models
 * wait in a queue; applying one converts its offsets to local units, fills the caller's overlay
 * and view parameters, and builds mesh items, labels and cards. A later build step, run once the
 * camera and the line width are known, tessellates the route and creates the render objects. The
 * layout calls then only advance the posture and queue renderers from that state. Applying a model
 * must come before building, and the caller's overlay and parameters must outlive the loaded
 * junction, because the service keeps plain pointers to them.
 */
#include "junction/cross_roads_map_svc.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "junction/cross_card_objects.h"
#include "junction/cross_geometry_ops.h"
#include "junction/cross_log.h"
#include "junction/cross_render_object_kinds.h"
#include "junction/cross_result_codes.h"
#include "junction/junction_buffer.h"
#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "qtk/dyobj.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/system/texture.h"

namespace {

// Compared with the route line's second word read as a float, not with its width.
constexpr float kRouteLinePresentMin = 1e-5f;
// The form that kCrossTypeNone takes in the one-byte crossType of the view parameters.
constexpr uint8_t kCrossTypeByteNone = 255;
// Screen tolerance of the visible guide-line points.
constexpr float kCrossInsideTolerance = 1e-7f;
constexpr int32_t kKeptCrossTypes[] = {0, 10, 20, 21, 30, 31, 40, 50, 60, 61, 100};
// Derived cross type bytes per show type 0, 1, 2.
constexpr uint8_t kDerivedCrossType[] = {0, 10, 255};

// Cross types outside the table count as not given: 20 stays 20, while 22 becomes kCrossTypeNone.
int32_t KeepCrossType(int32_t value) {
  for (int32_t kept : kKeptCrossTypes) {
    if (kept == value) return value;
  }
  return kCrossTypeNone;
}

// The member `name` when it is a string: its text.
bool StringMember(const qtk::dyobj::Dyobj& root, const char* name, std::string* out) {
  if (!root.HasMember(name)) return false;
  const qtk::dyobj::Dyobj value = root.GetMember(name);
  return value.Kind() == qtk::dyobj::kDyobjString && value.GetString(*out);
}

// A missing member, or one that is not a JSON string, keeps the current value. The text goes
// through atoi, so "2" switches on, and "0" or a word such as "true" switches off.
uint8_t StringSwitch(const qtk::dyobj::Dyobj& root, const char* name, uint8_t current) {
  std::string text;
  return StringMember(root, name, &text) ? (atoi(text.c_str()) != 0 ? 1 : 0) : current;
}

// The card billboard's heading and tilt are a quarter turn less the
// camera's angle and pitch.
constexpr float kCrossQuarterTurnDegrees = 90.0f;

// Cards are billboards at their point: the texture's pixels times the local
// units one screen pixel covers on the point's row, times the card's scale,
// turned to the camera's heading and raised to face it, the anchor's share
// of the card on the point.
class ServiceCardCommitter : public CrossCardCommitter {
 public:
  // The service owns this object and passes itself in, so the plain pointer stays valid for the
  // committer's whole life.
  explicit ServiceCardCommitter(CrossRoadsMapSvc* service) : service_(service) {}

  // Works out where and how large a card stands. ScreenRect and Commit both go through here, so
  // the rectangle used for overlap and hits matches the card that is drawn; a change to the sizing
  // has to stay in this one place.
  bool Place(const CZvVectorCrossCardMarker& marker, uint32_t width, uint32_t height, veld::PointItemPlacement* out) {
    vitrel::Camera& camera = service_->GetCamera();
    const CrossViewport& v = service_->GetViewport();
    vitrel::Vector3f screen;
    const vitrel::Vector3f point(static_cast<float>(marker.position[0]), static_cast<float>(marker.position[1]),
                                 static_cast<float>(marker.position[2]));
    // The width is a divisor further down, and screen.y picks the row on which the pixel size is
    // measured, so neither may be missing.
    if (v.width <= 0 || !camera.LocalToScreen(screen, point, true)) return false;
    vitrel::Vector3f left, right;
    // The two ends of the point's screen row are cast onto the ground at height 0, and their
    // distance divided by the viewport width gives local units per pixel. If a 500-pixel row spans
    // 1,000 units, one pixel covers 2 units, and a card 120 pixels wide at scale 1.5 becomes 360
    // units wide.
    camera.ScreenToLocal(left, vitrel::Vector2f{static_cast<float>(v.x), screen.y}, 0.0f);
    camera.ScreenToLocal(right, vitrel::Vector2f{static_cast<float>(v.x + v.width), screen.y}, 0.0f);
    const vitrel::Vector3f across = right - left;
    const double perPixel = sqrt(static_cast<double>(across.x) * across.x + static_cast<double>(across.y) * across.y +
                                 static_cast<double>(across.z) * across.z) /
                            v.width;
    // An infinite or NaN span would pass straight into the card's size, so such a card is not
    // placed.
    if (!isfinite(perPixel)) return false;
    veld::InitPointItemPlacement(out);
    out->position[0] = out->drawPosition[0] = marker.position[0];
    out->position[1] = out->drawPosition[1] = marker.position[1];
    // The card stands on the ground plane, whatever height the marker has; the marker's own height
    // only took part in finding the screen row.
    out->position[2] = out->drawPosition[2] = 0.0;
    out->drawKind = veld::kPointPlacementKindPlane;
    out->anchor[0] = marker.anchorX;
    out->anchor[1] = marker.anchorY;
    out->size[0] = static_cast<float>(width * perPixel * marker.scale);
    out->size[1] = static_cast<float>(height * perPixel * marker.scale);
    // An angle of 0 gives a heading of 90 degrees, and a pitch of 30 gives a tilt of 60.
    out->heading = kCrossQuarterTurnDegrees - service_->GetPosture().GetAngle();
    out->tilt = kCrossQuarterTurnDegrees - service_->GetPosture().GetPitch();
    out->flags = 1;
    return true;
  }

  bool ScreenRect(const CZvVectorCrossCardMarker& marker, uint32_t width, uint32_t height, CrossRect* out) override {
    if (out == nullptr) return false;
    veld::PointItemPlacement placement;
    if (!Place(marker, width, height, &placement)) return false;
    vitrel::Vector3f corners[4];
    // A placement without corners still counts as success and yields the inside-out empty
    // rectangle, as opposed to false, which means that the card could not be placed or projected.
    if (!veld::PointItemCornerPlacement(placement, corners)) {
      *out = CrossRect{kCrossEmptyRectEdge, kCrossEmptyRectEdge, -kCrossEmptyRectEdge, -kCrossEmptyRectEdge};
      return true;
    }
    // The box starts inside out so that the first corner sets all four edges; the later corners
    // can only widen it.
    double box[4] = {kCrossEmptyRectEdge, kCrossEmptyRectEdge, -kCrossEmptyRectEdge, -kCrossEmptyRectEdge};
    for (const vitrel::Vector3f& corner : corners) {
      vitrel::Vector3f screen;
      if (!service_->GetCamera().LocalToScreen(screen, corner, false)) return false;
      box[0] = std::min(box[0], static_cast<double>(screen.x));
      box[1] = std::min(box[1], static_cast<double>(screen.y));
      box[2] = std::max(box[2], static_cast<double>(screen.x));
      box[3] = std::max(box[3], static_cast<double>(screen.y));
    }
    *out = CrossRect{std::max(box[0], -kCrossEmptyRectEdge), std::max(box[1], -kCrossEmptyRectEdge),
                     std::min(box[2], kCrossEmptyRectEdge), std::min(box[3], kCrossEmptyRectEdge)};
    return true;
  }

  bool Commit(vitrel::LayoutParameter* layout, const CZvVectorCrossCardMarker& marker,
              const std::shared_ptr<veld::MapCardFboContext>& texture) override {
    if (!texture || layout == nullptr || texture->getTexture() == nullptr) return false;
    veld::PointItemPlacement placement;
    if (!Place(marker, texture->width(), texture->height(), &placement)) return false;
    placement.texture = vitrel::SmartPtr<vitrel::Texture>(texture->getTexture());
    // The frame buffer's rows count from the bottom and its colours carry
    // their alpha.
    placement.flipV = true;
    placement.modeFlag = true;
    CrossDrawContext context;
    context.renderSystem = layout->GetRenderSystem();
    context.resources = &service_->GetResources();
    vitrel::Matrix4x4f view, projection, viewProjection;
    memcpy(view.m, service_->GetViewMatrix(), sizeof view.m);
    memcpy(projection.m, service_->GetProjectionMatrix(), sizeof projection.m);
    vitrel::Matrix4x4f::Multiply(viewProjection, view, projection);
    // The map is keyed by the marker's address, so a marker has to stay where it is while its quad
    // is in use. References into a std::map survive later insertions, so adding another card does
    // not move this card's quad.
    return AddBillboardRenderer(context, layout, placement, viewProjection.m, &quads_[&marker]) != nullptr;
  }

  // Destory calls this, so a marker of the next junction that happens to get an old address does
  // not find the former card's quad.
  void Release() override { quads_.clear(); }

 private:
  CrossRoadsMapSvc* service_;
  // One quad per marker, so that two cards of a frame keep their own.
  std::map<const CZvVectorCrossCardMarker*, CrossBillboardQuad> quads_;
};

}  // namespace

CrossRoadsMapSvc::CrossRoadsMapSvc(vitrel::Framework* framework, int32_t traceId, CrossClock clock)
    : CrossViewService(framework, kCrossBaseLevel), traceId_(traceId) {
  kind_ = kCrossServiceKindJunction;
  level_ = kCrossServiceLevel;
  // The clock is copied here before the next line moves it into the posture. Swapping the two
  // lines would leave the moved-from object to be copied, and the guide line fade would lose the
  // clock it shares with the posture.
  clock_ = clock ? clock : CrossClock(CrossSteadyMillis);
  posture_ = std::make_unique<VectorCrossPostureImplOpt>(this, std::move(clock));
  resources_ = vitrel::MakeSmart<CZvVectorCrossRenderResourceManager>();
  committer_ = std::make_unique<ServiceCardCommitter>(this);
}

CrossRoadsMapSvc::~CrossRoadsMapSvc() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Destory still resets the posture, so it runs before the posture is freed. The guard is
  // released at the end of this body, while the mutex still exists.
  Destory();
  posture_.reset();
  queue_.clear();
}

// Slots of models already applied stay in the queue as null and are not counted: after a buffer
// with three models is set, the queue has three slots and this returns 2.
size_t CrossRoadsMapSvc::GetQueuedCount() const {
  size_t n = 0;
  for (const auto& m : queue_) n += m ? 1 : 0;
  return n;
}

// Replaces the junction with the one in the buffer and applies its first model at once; the others
// wait for SwitchToNextModel. The old junction is dropped before the arguments are checked, so a
// failing call leaves nothing loaded, and ClearCross uses a call with nulls as a plain reset.
int32_t CrossRoadsMapSvc::SetCrossDataBuf(const uint8_t* data, uint32_t length, VectorCrossOverlayData* overlay,
                                          CrossViewParams* params) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  queue_.clear();
  Destory();
  if (data == nullptr || length == 0 || overlay == nullptr || params == nullptr) return kCrossResultNoData;
  const int32_t code = svc::ReadJunctionBuffer(this, data, length, &queue_);
  if (code != kCrossResultOk) {
    queue_.clear();
    return code;
  }
  if (queue_.empty() || !queue_.front()) {
    queue_.clear();
    return kCrossResultNoFirstModel;
  }
  ApplyModel(*queue_.front(), overlay, params);
  // Only the content is freed. The empty slot stays, because SwitchToNextModel reads the queue's
  // size as the number of models the buffer held.
  queue_.front().reset();
  return kCrossResultOk;
}

// Returns the state built from one model to its starting values. The queue is left alone, which
// lets SwitchToNextModel call this between two models of the same buffer, and so are the style
// table, the junction serial and the tessellator.
void CrossRoadsMapSvc::Destory() {
  if (committer_) committer_->Release();
  labelRecords_.clear();
  routeLabels_.clear();
  renderItems_.clear();
  mergeList_.clear();
  backdropItems_.clear();
  routeLineGroups_.clear();
  routeLineItems_.clear();
  segmentItems_.clear();
  arrowItems_.clear();
  guideFade_.reset();
  guideFadeArmed_ = false;
  cameraKeys_.clear();
  backdropCodes_[0] = backdropCodes_[1] = 0;
  common_ = CrossCommonSwitches();
  // The textures are only marked here; the next LayoutCross that finds a loaded junction clears
  // them.
  if (resources_) resources_->SetTexturesDirty(true);
  renderObjectKeys_.clear();
  renderSource_->GetRenderObjectGroup().clear();
  CROSS_LOGI(kCrossLogTagService, "[this=%p]m_renderSource.GetRenderObjectGroup().clear()", static_cast<void*>(this));
  guideBoardPoints_.clear();
  cards_.clear();
  if (posture_) posture_->Reset();
  // BuildCommonCamera writes this record only when the model has a camera, so the zeros are what a
  // model without one ends up with.
  cameraRecord_ = CrossCameraRecord{0, 0, 0, 0, 0};
  // With loaded_ false, LayoutCross and LayoutGuideLine return before they touch the cleared state
  // or the overlay and parameter pointers.
  loaded_ = false;
  overlay_ = nullptr;
  params_ = nullptr;
}

// Takes an offset from the junction centre. x and y get the centre added before the conversion,
// the height goes in as it is, and the result is in whole local units.
VectorCrossPoint CrossRoadsMapSvc::OffsetToLocal(const vitrel::Vector3f& offset) const {
  int32_t local[3];
  ToLocal(junctionCentre_[0] + offset.x, junctionCentre_[1] + offset.y, offset.z, -1, local);
  return VectorCrossPoint{local[0], local[1], local[2]};
}

void CrossRoadsMapSvc::ApplyModel(svc::SvcModel& model, VectorCrossOverlayData* overlay, CrossViewParams* params) {
  // FrameStyles hands this serial on with the item lists, so each applied model is presented under
  // a new number.
  ++junctionSerial_;
  params->level = level_;
  params->bounds[0] = model.bboxMin[0];
  params->bounds[1] = model.bboxMin[1];
  params->bounds[2] = model.bboxMax[0];
  params->bounds[3] = model.bboxMax[1];
  params->modelOrigin[0] = model.quantMin[0];
  params->modelOrigin[1] = model.quantMin[1];
  params->modelFarCorner[0] = model.quantMax[0];
  params->modelFarCorner[1] = model.quantMax[1];
  // OffsetToLocal and ModelToLocal add this centre to each point, and the origin is set three
  // steps further down. Both have to be in place before the first Build call below, or the
  // geometry would be placed relative to the previous junction.
  for (int i = 0; i < 3; ++i) junctionCentre_[i] = model.quantMin[i];
  params->centre[0] = (params->bounds[0] + params->bounds[2]) * 0.5;
  params->centre[1] = (params->bounds[1] + params->bounds[3]) * 0.5;
  WorldPixel(params->centre[0], params->centre[1], origin_);
  ParseSvcCommonData(model.commonData.get());
  BuildModels(model);
  BuildCommonCamera(model, params);
  // The order of these steps matters. BuildRanges needs the route record and points made here.
  // BuildPointPairs resets showType, so the camera keys may override it only afterwards, and it
  // also supplies the codes that BuildBackdrop checks.
  BuildNaviLine(model, overlay, params);
  BuildPointPairs(model, overlay, params);
  if (model.cameraKeys) {
    cameraKeys_ = *model.cameraKeys;
    if (!cameraKeys_.empty()) params->showType = kCrossShowKeys;
  }
  BuildRanges(model, overlay);
  ParseSvcLabelIconData(model.labelIcons.get());
  BuildMarkers(model);
  BuildBackdrop();
  // View flags.
  if (common_.present) {
    // The data's common switches decide when they were present; otherwise both values are derived
    // from what the model turned out to contain.
    params->crossType =
        common_.crossType == kCrossTypeNone ? kCrossTypeByteNone : static_cast<uint8_t>(common_.crossType);
    params->showCar = common_.showCar;
  } else {
    // The clamp keeps the index inside the three-entry table below.
    const uint8_t t = params->showType <= kCrossShowKeys ? params->showType : kCrossShowNone;
    params->crossType = kDerivedCrossType[t];
    params->showCar = (t == kCrossShowLabels || t == kCrossShowKeys) ? 1 : 0;
  }
  params->dataScale = common_.dataScale;
  // The models' items were batched among themselves in BuildModels. The markers are batched apart
  // from them and only then appended.
  meshBuilder_.BatchItems(&mergeList_);
  renderItems_.insert(renderItems_.end(), mergeList_.begin(), mergeList_.end());
  mergeList_.clear();
  // Drawing order follows class code, then sub code. The sort has to be stable so that items with
  // equal codes keep their order of insertion, models before markers.
  std::stable_sort(renderItems_.begin(), renderItems_.end(), [](const auto& a, const auto& b) {
    return a->classCode != b->classCode ? a->classCode < b->classCode : a->subCode < b->subCode;
  });
  overlay_ = overlay;
  params_ = params;
  loaded_ = true;
}

// Converts the vertices in place, so it may run only once per model. Unlike OffsetToLocal, it
// takes x and y from the conversion and computes the height itself as centre height plus offset,
// which keeps the fraction of the height.
void CrossRoadsMapSvc::ModelToLocal(svc::JunctionBlobModel* model) const {
  for (vitrel::Vector3f& p : model->positions) {
    int32_t local[3];
    ToLocal(junctionCentre_[0] + p.x, junctionCentre_[1] + p.y, 0.0, -1, local);
    p = vitrel::Vector3f(static_cast<float>(local[0]), static_cast<float>(local[1]),
                         static_cast<float>(junctionCentre_[2] + p.z));
  }
}

void CrossRoadsMapSvc::BuildModels(svc::SvcModel& model) {
  for (const auto& m : model.models) {
    ModelToLocal(m.get());
    // A secondary mesh has its own vertices and must be converted as well before the item is built
    // from the pair.
    if (m->secondary) ModelToLocal(m->secondary.get());
    meshBuilder_.BuildModelItem(m.get(), &renderItems_);
  }
  meshBuilder_.BatchItems(&renderItems_);
}

// Makes one textured quad strip for each point pair of a marker type. The type selects the
// picture, the pair's two points are the ends of the shape, and the record's id supplies the style
// codes. The items go to the merge list, which ApplyModel batches and empties.
void CrossRoadsMapSvc::BuildMarkers(const svc::SvcModel& model) {
  if (!model.pointPairs) return;
  static const uint32_t kQuadIndexes[] = {0, 1, 3, 0, 3, 2};
  const std::vector<uint32_t> indexes(std::begin(kQuadIndexes), std::end(kQuadIndexes));
  const svc::BlobPointPairs& pairs = *model.pointPairs;
  // Records and pairs are parallel lists; the shorter one bounds the loop, here and in
  // BuildPointPairs.
  const size_t n = std::min(pairs.records.size(), pairs.pairs.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = pairs.records[i].type;
    if (!((t >= kCrossPairMarkerFirst && t <= kCrossPairMarkerLast) || t == kCrossPairMarkerWhole)) continue;
    std::vector<vitrel::Vector2f> uvs(4);
    float bend = 1.0f;
    bool cell = false;
    if (IsCrossType100()) {
      if (t == kCrossPairMarkerWhole) {
        uvs.assign(FullTextureUVs(), FullTextureUVs() + 4);
        cell = true;
      } else {
        cell = resources_->GetSpriteUVs(kCrossSheetB, t - kCrossPairMarkerFirst, uvs.data());
      }
      // For sheet B this is 150 / 45, about 3.33, the height of a cell in terms of its width.
      bend = kCrossSheetB.cellWidth != 0 ? static_cast<float>(kCrossSheetB.cellHeight) / kCrossSheetB.cellWidth : 1.0f;
    } else {
      cell = resources_->GetSpriteUVs(kCrossSheetA, t - kCrossPairMarkerFirst, uvs.data());
    }
    // A type whose number falls outside the sheet's cells gets no marker.
    if (!cell) continue;
    const VectorCrossPoint a = OffsetToLocal(pairs.pairs[i].first);
    const VectorCrossPoint b = OffsetToLocal(pairs.pairs[i].second);
    std::vector<vitrel::Vector3f> corners;
    SCurveControlPoints(vitrel::Vector3f(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)),
                        vitrel::Vector3f(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z)),
                        bend, &corners);
    // The 64-bit id packs two codes: 0x0000000500000002 gives class code 2 and sub code 5.
    const int32_t classCode = static_cast<int32_t>(pairs.records[i].id & 0xFFFFFFFFu);
    const int32_t subCode = static_cast<int32_t>(pairs.records[i].id >> 32);
    vitrel::SmartPtr<CZvVectorCrossMeshData> item =
        meshBuilder_.CreateIndexedItem(corners, uvs, indexes, classCode, subCode);
    if (item) mergeList_.push_back(item);
  }
}

void CrossRoadsMapSvc::BuildBackdrop() {
  // BuildPointPairs sets both codes from one record, and Destory zeroes them. With either at 0
  // there is no backdrop.
  if (backdropCodes_[0] == 0 || backdropCodes_[1] == 0) return;
  // The corners are already in clip coordinates and span the whole viewport, which is why
  // LayoutCross draws this item with the identity matrix. The upper left corner takes texture
  // coordinate (0, 0).
  const std::vector<vitrel::Vector3f> corners = {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};
  const std::vector<vitrel::Vector2f> uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const std::vector<uint32_t> indexes = {0, 1, 3, 0, 3, 2};
  vitrel::SmartPtr<CZvVectorCrossMeshData> item =
      meshBuilder_.CreateIndexedItem(corners, uvs, indexes, backdropCodes_[0], backdropCodes_[1]);
  if (item) backdropItems_.push_back(item);
}

// Reads the junction-wide switches from a JSON object. Members that are absent keep the defaults
// that Destory restored, so a partial object is enough. Data of another format, or text that does
// not parse to an object, changes nothing.
void CrossRoadsMapSvc::ParseSvcCommonData(const svc::SvcCommonData* data) {
  if (data == nullptr || data->format != svc::kSvcCommonDataJson || data->data.empty()) return;
  const std::string text(data->data.begin(), data->data.end());
  qtk::dyobj::Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!root.ParseJson(text.c_str()) || root.Kind() != qtk::dyobj::kDyobjObject) return;
  CROSS_LOGI(kCrossLogTagService, "[this=%p]Svc Json Data = %s", static_cast<void*>(this), text.c_str());
  // Set only after the text has parsed to an object, since ApplyModel then takes the cross type
  // and the car switch from here instead of deriving them.
  common_.present = true;
  std::string value;
  // atoi gives 0 for text without leading digits, and 0 is one of the kept types.
  if (StringMember(root, "crossType", &value)) common_.crossType = KeepCrossType(atoi(value.c_str()));
  common_.showCar = StringSwitch(root, "showCar", common_.showCar);
  common_.naviTrans = StringSwitch(root, "naviTrans", common_.naviTrans);
  common_.naviInter = StringSwitch(root, "naviInter", common_.naviInter);
  common_.naviDrawSeg = StringSwitch(root, "naviDrawSeg", common_.naviDrawSeg);
  common_.showSky = StringSwitch(root, "showSky", common_.showSky);
  common_.serverDrawArrow = StringSwitch(root, "serverDrawArrow", common_.serverDrawArrow);
  common_.drawArrowTwice = StringSwitch(root, "drawArrowTwice", common_.drawArrowTwice);
  if (StringMember(root, "skyLineDis", &value)) common_.skyLineDis = static_cast<float>(atof(value.c_str()));
  if (StringMember(root, "skyLineHeight", &value)) common_.skyLineHeight = static_cast<float>(atof(value.c_str()));
  // Unlike the switches, the scale is accepted both as a string and as a number; a value of
  // another kind leaves the default.
  if (root.HasMember("scale")) {
    const qtk::dyobj::Dyobj scale = root.GetMember("scale");
    const int32_t kind = scale.Kind();
    if (kind == qtk::dyobj::kDyobjString && scale.GetString(value)) {
      common_.dataScale = static_cast<float>(atof(value.c_str()));
    } else if (kind == qtk::dyobj::kDyobjInt64 || kind == qtk::dyobj::kDyobjUint64 ||
               kind == qtk::dyobj::kDyobjDouble) {
      double number = 0.0;
      if (scale.Get(number)) common_.dataScale = static_cast<float>(number);
    }
  }
}

void CrossRoadsMapSvc::BuildCommonCamera(const svc::SvcModel& model, CrossViewParams* params) {
  params->mapAngle = 0.0f;
  if (model.commonCamera) {
    cameraRecord_.fov = model.commonCamera->fov;
    cameraRecord_.pitch = model.commonCamera->pitch;
    cameraRecord_.height = model.commonCamera->cameraHeight;
    params->mapAngle = model.commonCamera->angle;
  }
  // The sign of the pitch does not matter. A model without a camera has pitch 0 and counts as not
  // pitched.
  params->pitched = fabsf(cameraRecord_.pitch) > kCrossEpsilon ? 1 : 0;
}

// Copies the route into the overlay as local points and opens the route line group with a single
// record for the whole line. That record's points stay empty until BuildGuideRoute fills them from
// the overlay; until then first and last are only indexes into the route.
void CrossRoadsMapSvc::BuildNaviLine(const svc::SvcModel& model, VectorCrossOverlayData* overlay,
                                     CrossViewParams* params) {
  // No group is created in this case, so BuildRanges adds no arrow records and BuildGuideRoute
  // returns early.
  if (!model.line) {
    overlay->routePoints.clear();
    params->routeLinePresent = 0;
    return;
  }
  const svc::BlobLine& line = *model.line;
  overlay->routePoints.clear();
  for (const vitrel::Vector3f& p : line.points) overlay->routePoints.push_back(OffsetToLocal(p));
  float width = 0.0f, value = 0.0f;
  // The words hold the bit patterns of floats. memcpy reinterprets the bits, where a cast would
  // convert the integer's numeric value.
  memcpy(&width, &line.w0, sizeof(width));
  memcpy(&value, &line.w1, sizeof(value));
  // A line without points must not count as present, whatever its word says; the zero makes the
  // test at the end fail.
  if (line.points.empty()) value = 0.0f;
  params->naviLineWidth = width;
  params->naviLineValue = value;
  CrossRouteLineGroup& group = routeLineGroups_[kCrossGroupNaviLine];
  group.kind = kCrossGroupNaviLine;
  group.records.clear();
  CrossRouteLineRecord record;
  record.styleCode = line.w2;
  record.width = width;
  record.value = value;
  record.words = line.words;
  record.first = 0;
  // Both ends are inclusive: 12 points give 0 to 11, and an empty line gives -1.
  record.last = static_cast<int32_t>(line.points.size()) - 1;
  // Record ids carry the group in the bits from 16 up and the index within the group below.
  // TessellateRecord copies the id onto each mesh item, and SelectGuideLineItems looks items up by
  // it.
  record.id = kCrossGroupNaviLine << 16;
  group.records.push_back(std::move(record));
  params->routeLinePresent = value > kRouteLinePresentMin ? 1 : 0;
}

// Sorts the point pairs by type into route labels, the backdrop, fixed-text labels and guide
// boards. Marker types are passed over here, as BuildMarkers reads the same list for them.
void CrossRoadsMapSvc::BuildPointPairs(const svc::SvcModel& model, VectorCrossOverlayData* overlay,
                                       CrossViewParams* params) {
  if (!model.pointPairs) return;
  overlay->routeLabelPoints.clear();
  overlay->routeLabelIds.clear();
  params->showType = kCrossShowNone;
  params->backdropPresent = 0;
  const svc::BlobPointPairs& pairs = *model.pointPairs;
  const size_t n = std::min(pairs.records.size(), pairs.pairs.size());
  for (size_t i = 0; i < n; ++i) {
    const svc::BlobPointPairRecord& r = pairs.records[i];
    const svc::BlobPointPair& p = pairs.pairs[i];
    const int32_t idLow = static_cast<int32_t>(r.id & 0xFFFFFFFFu);
    const int32_t idHigh = static_cast<int32_t>(r.id >> 32);
    if (r.type == kCrossPairRouteLabel || r.type == kCrossPairRouteLabelAlt) {
      overlay->routeLabelPoints.push_back(OffsetToLocal(p.first));
      // Pushed together with the point above, so that an id and its point share an index.
      overlay->routeLabelIds.emplace_back(idLow, idHigh);
    } else if (r.type == kCrossPairBackdrop) {
      backdropCodes_[0] = idLow;
      backdropCodes_[1] = idHigh;
      const VectorCrossPoint local = OffsetToLocal(p.first);
      backdropPoint_[0] = local.x;
      backdropPoint_[1] = local.y;
      backdropPoint_[2] = local.z;
    } else if (r.type == kCrossPairLabelUp || r.type == kCrossPairLabelTunnel) {
      CrossLabelRecord label;
      label.codes[0] = idLow;
      label.codes[1] = idHigh;
      const VectorCrossPoint a = OffsetToLocal(p.first);
      const VectorCrossPoint b = OffsetToLocal(p.second);
      label.a = vitrel::Vector3f(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
      label.b = vitrel::Vector3f(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z));
      label.styleCell = r.type;
      label.text = r.type == kCrossPairLabelUp ? kCrossLabelTextUp : kCrossLabelTextTunnel;
      labelRecords_.push_back(std::move(label));
    } else if (r.type == kCrossPairGuideBoard) {
      const VectorCrossPoint a = OffsetToLocal(p.first);
      const VectorCrossPoint b = OffsetToLocal(p.second);
      // The first entry is the pair's midpoint, left as a model offset because LayoutCards matches
      // guide board cards against it. The other two are the ends in local units, from which the
      // board's corners are made.
      std::vector<vitrel::Vector3f> list = {
          vitrel::Vector3f((p.first.x + p.second.x) * 0.5f, (p.first.y + p.second.y) * 0.5f,
                           (p.first.z + p.second.z) * 0.5f),
          vitrel::Vector3f(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)),
          vitrel::Vector3f(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z))};
      // Entries are added only in this loop, so the size plus one is a fresh key.
      const int32_t key = static_cast<int32_t>(guideBoardPoints_.size()) + 1;
      guideBoardPoints_[key] = std::move(list);
    }
  }
  if (!overlay->routeLabelPoints.empty()) params->showType = kCrossShowLabels;
  if (backdropCodes_[0] != 0 && backdropCodes_[1] != 0) params->backdropPresent = 1;
}

// Makes one arrow record for each range of route points. It depends on BuildNaviLine, whose record
// tells the last valid point index.
void CrossRoadsMapSvc::BuildRanges(const svc::SvcModel& model, const VectorCrossOverlayData* overlay) {
  if (!model.ranges) return;
  CrossRouteLineGroup& group = routeLineGroups_[kCrossGroupArrows];
  group.kind = kCrossGroupArrows;
  group.records.clear();
  auto navi = routeLineGroups_.find(kCrossGroupNaviLine);
  if (navi == routeLineGroups_.end() || navi->second.records.empty()) return;
  const int32_t last = navi->second.records.front().last;
  const svc::BlobRanges& ranges = *model.ranges;
  float width = 0.0f, value = 0.0f;
  memcpy(&width, &ranges.w0, sizeof(width));
  memcpy(&value, &ranges.w1, sizeof(value));
  int32_t k = 0;
  for (const svc::BlobRange& r : ranges.ranges) {
    // The first range that is empty or starts past the route's end stops the loop, and the ranges
    // behind it are dropped too.
    if (r.start > last || r.start >= r.end) break;
    CrossRouteLineRecord record;
    record.styleCode = ranges.w2;
    record.width = width;
    record.value = value;
    record.words = ranges.words;
    record.first = r.start;
    record.last = r.end;
    // k advances only when a record is stored, so the ids run 0, 1, 2 without gaps even if a range
    // in between was skipped.
    record.id = (kCrossGroupArrows << 16) | k;
    // The range's points, read after the route trim; a range past the
    // route's end is skipped.
    if (overlay != nullptr && !AppendPointRange(overlay->routePoints, r.start, r.end, &record.points)) continue;
    group.records.push_back(std::move(record));
    ++k;
  }
}

// Fills the route records with points and turns them into meshes, then rebuilds the polygons that
// cards avoid. It returns true also when there is no route to build. The posture must already have
// its data, because the segments ask it for points along the route.
bool CrossRoadsMapSvc::BuildGuideRoute() {
  if (overlay_ == nullptr || params_ == nullptr || params_->routeLinePresent == 0 || overlay_->routePoints.size() < 2)
    return true;
  auto navi = routeLineGroups_.find(kCrossGroupNaviLine);
  if (navi == routeLineGroups_.end() || navi->second.records.empty()) return true;
  CrossRouteLineRecord& line = navi->second.records.front();
  // Replaces the width from the data with the overlay's arrow width. The segment records are
  // copied from this one and RebuildGuideLinePolygons reads its width, so this has to happen
  // first.
  line.width = overlay_->guideArrowWidth;
  const std::vector<VectorCrossPoint>& route = overlay_->routePoints;
  // Segments between the camera keys' arrows.
  if (cameraKeys_.size() >= 2) {
    CrossRouteLineGroup& segments = routeLineGroups_[kCrossGroupSegments];
    segments.kind = kCrossGroupSegments;
    segments.records.clear();
    const float headAngle = (IsCrossType100() ? kCrossHeadAngle100 : kCrossHeadAngle) * kCrossDegToRad;
    const float w = overlay_->guideArrowWidth;
    // The distance from one arrow's end to the next segment's start: the length of the arrow head,
    // a quarter more, plus a quarter of the line width. For a width of 8 and a 90 degree head that
    // is 4 / 1 * 1.25 + 2 = 7.
    const double ahead = (w / 2.0) / tan(headAngle / 2.0) * 1.25 + w / 4.0;
    int32_t a = 0;
    std::vector<VectorCrossPoint> carried;
    bool abandoned = false;
    for (size_t k = 0; k < cameraKeys_.size() && !abandoned; ++k) {
      const bool last = k + 1 == cameraKeys_.size();
      // The last segment runs to the end of the route rather than to its key's index. With 10
      // points and two keys, the first at index 4, the segments end at 4 and 9.
      const int32_t d = last ? static_cast<int32_t>(route.size()) - 1 : cameraKeys_[k].arrowIndex;
      // A segment needs at least one step forward inside the route. Keys that go backwards or
      // point past the end give up all segments, not just this one.
      if (a >= d || static_cast<size_t>(d) >= route.size()) {
        abandoned = true;
        break;
      }
      CrossRouteLineRecord record = line;
      record.points = carried;
      AppendPointRange(route, a, d, &record.points);
      record.first = a;
      record.last = d;
      record.id = (kCrossGroupSegments << 16) | static_cast<int32_t>(k);
      segments.records.push_back(std::move(record));
      carried.clear();
      // With a cross type set, a stays 0 and each segment starts again at the route's beginning: 0
      // to 4, then 0 to 9. Without one, the next segment starts behind the arrow just finished.
      if (last || common_.crossType != kCrossTypeNone) continue;
      double point[3];
      int32_t index = 0;
      if (!posture_->PointAtDistance(cameraKeys_[k].arrowIndex, ahead, point, &index)) {
        abandoned = true;
        break;
      }
      // The posture answers in world pixels, so the origin is taken off to get local units. The
      // point opens the next segment, which then continues with route points from index on.
      carried.push_back(VectorCrossPoint{static_cast<int32_t>(point[0] - origin_[0]),
                                         static_cast<int32_t>(point[1] - origin_[1]), static_cast<int32_t>(point[2])});
      a = index;
    }
    // An empty group makes no segment items, and SelectGuideLineItems then falls back to the whole
    // line.
    if (abandoned) segments.records.clear();
  }
  // The full points go in after the segment records were copied. LayoutCards reads the last of
  // them to place a card at the route's end.
  line.points = route;
  routeLineItems_.clear();
  segmentItems_.clear();
  arrowItems_.clear();
  // Made once and kept for later junctions. Without a factory no meshes are built, but the
  // polygons below still are.
  if (!tessellator_ && overlay_->routeMeshFactory) tessellator_ = overlay_->routeMeshFactory();
  if (tessellator_) {
    CrossRouteMeshParams block;
    block.halfWidth = overlay_->guideArrowWidth / 2.0f;
    block.value = line.value;
    block.headAngle = IsCrossType100() ? kCrossHeadAngle100 : kCrossHeadAngle;
    block.headRounding = kCrossHeadRounding;
    block.unitsPerPixel = unitsPerPixel_;
    TessellateRecord(line, block, &routeLineItems_);
    auto segments = routeLineGroups_.find(kCrossGroupSegments);
    if (segments != routeLineGroups_.end()) {
      for (const CrossRouteLineRecord& record : segments->second.records) {
        block.value = record.value;
        TessellateRecord(record, block, &segmentItems_);
      }
    }
    auto arrows = routeLineGroups_.find(kCrossGroupArrows);
    if (arrows != routeLineGroups_.end() && !arrows->second.records.empty() &&
        (common_.crossType == kCrossTypeArrowsA || common_.crossType == kCrossTypeArrowsB)) {
      tessellator_->SetTextureRects(CrossRouteTextureRect{0.0f, 0.505f, 1.0f, 0.968f, 0.0f},
                                    CrossRouteTextureRect{0.25f, 0.125f, 0.75f, 0.0f, 0.0f},
                                    CrossRouteTextureRect{0.25f, 0.3f, 0.75f, 0.3f, 0.1f});
      block.headAngle = kCrossHeadAngle;
      block.headRounding = 0.0f;
      for (const CrossRouteLineRecord& record : arrows->second.records) {
        CrossRouteLineRecord ranged = record;
        ranged.points.clear();
        // A range outside the trimmed route is skipped.
        if (!AppendPointRange(route, record.first, record.last, &ranged.points)) continue;
        // Arrow widths are in the data's units and need the scale; the overlay's width used above
        // is already scaled. A width of 4 at scale 0.5 gives a half width of 1.
        block.halfWidth = record.width * scale_ / 2.0f;
        block.value = record.value;
        TessellateRecord(ranged, block, &arrowItems_);
      }
    }
  }
  RebuildGuideLinePolygons();
  return true;
}

// Runs one record through the shared tessellator and appends up to two items, the walls and the
// top. It returns true if at least one was made; a mesh that cannot be read or built is skipped
// without losing the other.
bool CrossRoadsMapSvc::TessellateRecord(const CrossRouteLineRecord& record, const CrossRouteMeshParams& params,
                                        CrossMeshItemList* out) {
  if (record.points.size() < 2 || !tessellator_) return false;
  tessellator_->Reset(params);
  const VectorCrossPoint& first = record.points.front();
  tessellator_->Begin(first.x, first.y, first.z);
  for (size_t i = 1; i < record.points.size(); ++i) {
    const VectorCrossPoint& p = record.points[i];
    tessellator_->Add(p.x, p.y, p.z);
  }
  if (!tessellator_->Build()) return false;
  bool made = false;
  // The walls take the record's second word as sub code, the top its first.
  const struct {
    int32_t mesh;
    size_t word;
  } meshes[] = {{kCrossRouteMeshWalls, 1}, {kCrossRouteMeshTop, 0}};
  for (const auto& m : meshes) {
    CrossRouteMesh mesh;
    if (!tessellator_->ReadMesh(m.mesh, &mesh)) continue;
    // A record with too few words gets sub code -1.
    const int32_t subCode = record.words.size() > m.word ? static_cast<int32_t>(record.words[m.word]) : -1;
    // Texture coordinates are used only when there is one for each vertex, because the item reads
    // both arrays with the same count.
    const bool withUvs = mesh.uvs.size() == mesh.positions.size();
    vitrel::SmartPtr<CZvVectorCrossMeshData> item =
        meshBuilder_.CreateMeshItem(mesh.positions.data(), withUvs ? mesh.uvs.data() : nullptr, nullptr,
                                    static_cast<int32_t>(mesh.positions.size()), mesh.indexes.data(),
                                    static_cast<int32_t>(mesh.indexes.size()), static_cast<int32_t>(sizeof(uint16_t)),
                                    static_cast<int32_t>(record.styleCode), subCode, true, kCrossDrawModePlain);
    if (!item) continue;
    item->kind = record.id;
    out->push_back(item);
    made = true;
  }
  return made;
}

// The reference points to the service's own list, or for an unknown group to a shared empty one,
// so the result can be iterated without a check. BuildGuideRoute and Destory change the lists
// behind it.
const CrossMeshItemList& CrossRoadsMapSvc::GetGuideRouteItems(int32_t group) const {
  static const CrossMeshItemList kNone;
  switch (group) {
    case kCrossGroupNaviLine:
      return routeLineItems_;
    case kCrossGroupSegments:
      return segmentItems_;
    case kCrossGroupArrows:
      return arrowItems_;
    default:
      return kNone;
  }
}

// Chooses the items to draw for a camera key. The first list is drawn at full strength; the other
// two are filled only during a fade and hold the parts of key - 1 and key. Passing null for either
// turns fading off, and the current part then joins the first list where the cross type calls for
// it.
void CrossRoadsMapSvc::SelectGuideLineItems(int32_t key, CrossMeshItemList* all, CrossMeshItemList* previous,
                                            CrossMeshItemList* current) const {
  auto withId = [](const CrossMeshItemList& items, int32_t id, CrossMeshItemList* out) {
    for (const auto& item : items) {
      if (item && item->kind == id) out->push_back(item);
    }
  };
  const bool fading = previous != nullptr && current != nullptr;
  all->clear();
  if (fading) {
    previous->clear();
    current->clear();
  }
  if (common_.crossType == kCrossTypeNone) {
    *all = segmentItems_.empty() ? routeLineItems_ : segmentItems_;
  } else if (common_.crossType == kCrossTypeArrowsA || common_.crossType == kCrossTypeArrowsB) {
    *all = routeLineItems_;
    if (fading) {
      withId(arrowItems_, (kCrossGroupArrows << 16) | (key - 1), previous);
      withId(arrowItems_, (kCrossGroupArrows << 16) | key, current);
    } else {
      withId(arrowItems_, (kCrossGroupArrows << 16) | key, all);
    }
  } else if (common_.naviDrawSeg != 0) {
    if (fading) {
      withId(segmentItems_, (kCrossGroupSegments << 16) | (key - 1), previous);
      withId(segmentItems_, (kCrossGroupSegments << 16) | key, current);
      // A fade needs both sides. If one segment is missing, both lists are emptied and the whole
      // line is shown steadily instead.
      if (previous->empty() || current->empty()) {
        previous->clear();
        current->clear();
        *all = routeLineItems_;
      }
    } else {
      withId(segmentItems_, (kCrossGroupSegments << 16) | key, all);
      if (all->empty()) *all = routeLineItems_;
    }
  } else {
    *all = routeLineItems_;
  }
}

int32_t CrossRoadsMapSvc::HitTest(const CrossRect& rect) {
  // Of the cards and boards the later drawn (higher key) is on top.
  const CZvVectorCrossRenderSource::Group& group = GetRenderSource().GetRenderObjectGroup();
  for (auto it = group.rbegin(); it != group.rend(); ++it) {
    CZvVectorCrossRenderObj* object = it->second.Get();
    if (object == nullptr || object->GetType() != kCrossRenderObjCard || !object->HitTest(rect)) continue;
    // Both kinds of object report the card type, so the class tells them apart. The sky and the
    // guide line were passed over by the type test.
    return dynamic_cast<CZvVectorCrossGuideBoardCardRenderObj*>(object) != nullptr ? kCrossHitGuideBoard
                                                                                   : kCrossHitCard;
  }
  return kCrossHitNone;
}

// Rebuilds the quads covering the visible part of the guide line. The cards and the guide line
// object hold a pointer to this vector, so it is refilled in place and they see the new quads
// without being made again.
void CrossRoadsMapSvc::RebuildGuideLinePolygons() {
  guideLinePolygons_.clear();
  const CrossRouteLineRecord* record = nullptr;
  if (common_.naviDrawSeg != 0) {
    auto group = routeLineGroups_.find(kCrossGroupSegments);
    if (group == routeLineGroups_.end()) return;
    const int32_t id = (kCrossGroupSegments << 16) | posture_->GetCrossIndex();
    // Only the segment of the current key counts when the route is drawn in segments; otherwise
    // the whole line does.
    for (const CrossRouteLineRecord& r : group->second.records) {
      if (r.id == id) record = &r;
    }
  } else {
    auto group = routeLineGroups_.find(kCrossGroupNaviLine);
    if (group != routeLineGroups_.end() && !group->second.records.empty()) record = &group->second.records.front();
  }
  if (record == nullptr || record->points.size() < 2) return;
  // The points the camera sees.
  std::vector<vitrel::Vector3d> visible;
  for (const VectorCrossPoint& p : record->points) {
    vitrel::Vector3f screen;
    const vitrel::Vector3f local(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    if (!camera_.LocalToScreen(screen, local, true)) continue;
    if (screen.x < viewport_.x - kCrossInsideTolerance || screen.y < viewport_.y - kCrossInsideTolerance ||
        screen.x > viewport_.x + viewport_.width + kCrossInsideTolerance ||
        screen.y > viewport_.y + viewport_.height + kCrossInsideTolerance)
      continue;
    visible.push_back(vitrel::Vector3d{local.x, local.y, local.z});
  }
  if (visible.size() < 2) return;
  const float width = record->width;
  std::vector<vitrel::Vector3d> kept;
  // Dropping points that deviate by less than a quarter of the line width keeps the number of
  // quads small.
  maco::PolylineSimplify(visible, &kept, width / 4.0);
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    vitrel::Vector3f s(static_cast<float>(kept[i].x), static_cast<float>(kept[i].y), static_cast<float>(kept[i].z));
    vitrel::Vector3f t(static_cast<float>(kept[i + 1].x), static_cast<float>(kept[i + 1].y),
                       static_cast<float>(kept[i + 1].z));
    vitrel::Vector3f along = t - s;
    const float length = sqrtf(along.x * along.x + along.y * along.y + along.z * along.z);
    // The last quad reaches one width past the line's end.
    if (i + 2 == kept.size() && length > kCrossEpsilon) t += along * (width / length);
    // The direction in the ground plane turned by a quarter. Stepping width / 4 to both sides
    // makes each quad half as wide as the line.
    vitrel::Vector2f n{-(t.y - s.y), t.x - s.x};
    vitrel::Vector2f::Normalize(n);
    n.x *= width / 4.0f;
    n.y *= width / 4.0f;
    guideLinePolygons_.push_back({vitrel::Vector3f(s.x + n.x, s.y + n.y, 0), vitrel::Vector3f(s.x - n.x, s.y - n.y, 0),
                                  vitrel::Vector3f(t.x - n.x, t.y - n.y, 0),
                                  vitrel::Vector3f(t.x + n.x, t.y + n.y, 0)});
  }
}

// Builds the label list from two sources. Route labels use the overlay's orthographic matrix
// combined with the view and keep their local position; the labels from the data are projected
// here and get a matrix of their own.
bool CrossRoadsMapSvc::BuildRouteLabels() {
  if (overlay_ == nullptr || params_ == nullptr) return true;
  const VectorCrossAreaRect& area = params_->areaRect;
  viewportCopy_[0] = area.xmin;
  viewportCopy_[1] = area.ymin;
  viewportCopy_[2] = area.xmax;
  viewportCopy_[3] = area.ymax;
  routeLabels_.clear();
  vitrel::Matrix4x4f ortho, placed;
  memcpy(ortho.m, overlay_->orthoMatrix, sizeof(ortho.m));
  vitrel::Matrix4x4f::Multiply(placed, ortho, view_);
  for (size_t i = 0; i < overlay_->routeLabelPoints.size(); ++i) {
    const VectorCrossPoint& p = overlay_->routeLabelPoints[i];
    CrossRouteLabelRecord record;
    // The ids may be fewer than the points; a label without one keeps the record's default codes.
    if (i < overlay_->routeLabelIds.size()) {
      record.codes[0] = overlay_->routeLabelIds[i].first;
      record.codes[1] = overlay_->routeLabelIds[i].second;
    }
    // Equal screen and source positions mark a route label. ApplyViewToLabels tests for this to
    // know which records only need a new matrix.
    record.screen = record.source =
        vitrel::Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    // Route labels are named by position, starting from "1".
    record.name = std::to_string(i + 1);
    memcpy(record.matrix, placed.m, sizeof(record.matrix));
    record.scale = unitsPerPixel_;
    record.angle = params_->mapAngle;
    record.labelScale = overlay_->attr.labelScale;
    routeLabels_.push_back(std::move(record));
  }
  for (const CrossLabelRecord& label : labelRecords_) {
    CrossRouteLabelRecord record;
    record.codes[0] = label.codes[0];
    record.codes[1] = label.codes[1];
    record.source = label.a;
    record.name = label.text;
    record.scale = 1.0f;
    record.angle = kCrossLabelAngle;
    record.labelScale = overlay_->attr.labelScale;
    ProjectLabel(*params_, label.a, &record);
    routeLabels_.push_back(std::move(record));
  }
  return true;
}

// Projects a label's point to positions centred in the view area and stores the matrix that goes
// with them. For an 800 x 600 area e is 400 and f is 300, so a normalized position of (0.5, 0.5)
// becomes (-200, 150); the negative x matches the swapped left and right of the matrix.
void CrossRoadsMapSvc::ProjectLabel(const CrossViewParams& params, const vitrel::Vector3f& source,
                                    CrossRouteLabelRecord* out) const {
  const float e = static_cast<float>(params.areaRect.xmax - params.areaRect.xmin) / 2.0f;
  const float f = static_cast<float>(params.areaRect.ymax - params.areaRect.ymin) / 2.0f;
  // Left and right swapped: x is flipped.
  MakeCrossOrthoMatrix(e, -e, -f, f, 0.0f, kCrossLabelFar, out->matrix);
  vitrel::Matrix4x4f viewProjection;
  vitrel::Matrix4x4f::Multiply(viewProjection, view_, projection_);
  const float point[4] = {source.x, source.y, source.z, 1.0f};
  const vitrel::Vector4f clip = vitrel::Matrix4x4f::TransformVector4(point, viewProjection);
  // A point with w near 0 has no finite projection, so the source position is handed back instead
  // of dividing.
  if (fabsf(clip.w) <= kCrossEpsilon) {
    out->screen = source;
    return;
  }
  out->screen = vitrel::Vector3f(clip.x / clip.w * -e, clip.y / clip.w * f, clip.z / clip.w);
}

void CrossRoadsMapSvc::Build(VectorCrossOverlayData* overlay, CrossViewParams* params) {
  // The posture gets its data first because the guide route asks it for points and for the current
  // key. The layout comes last because its cards read the finished route points.
  posture_->SetData(overlay, params);
  BuildGuideRoute();
  BuildRouteLabels();
  Layout();
}

// Creates the render objects anew: the cards, then the sky and the guide line where the switches
// ask for them. Each object enters the group and the key list under the same key.
void CrossRoadsMapSvc::Layout() {
  renderObjectKeys_.clear();
  renderSource_->GetRenderObjectGroup().clear();
  LayoutCards();
  if (common_.showSky != 0) {
    // Two points of the screen's vertical centre line, the middle and the
    // bottom, on the ground; the sky line lies skyLineDis further on.
    const float cx = viewport_.width * 0.5f;
    vitrel::Vector3f middle, bottom;
    camera_.ScreenToLocal(middle, vitrel::Vector2f{cx, viewport_.height * 0.5f}, 0.0f);
    camera_.ScreenToLocal(bottom, vitrel::Vector2f{cx, static_cast<float>(viewport_.height)}, 0.0f);
    // From the bottom of the screen to its middle is the viewing direction on the ground. With
    // skyLineDis 100 and scale 2, the sky line lies 200 units beyond the middle.
    vitrel::Vector3f along = middle - bottom;
    vitrel::Vector3f::Normalize(along);
    skyLinePoint_ = middle + along * (common_.skyLineDis * scale_);
    skyLinePoint_.z = common_.skyLineHeight * scale_;
    renderObjectKeys_.emplace_back(kCrossSkyObjectKey, kCrossObjectSky);
    auto sky = vitrel::MakeSmart<CZvVectorCrossSkyRenderObj>(this);
    sky->SetData(CrossCardDataList(), resources_.Get());
    sky->SetWorldPoint(skyLinePoint_);
    renderSource_->GetRenderObjectGroup().emplace(kCrossSkyObjectKey, sky);
    CROSS_LOGI(kCrossLogTagService, "[this=%p]m_renderSource.GetRenderObjectGroup().insert CZvVectorCrossSkyRenderObj",
               static_cast<void*>(this));
  }
  if (common_.serverDrawArrow == 0) {
    renderObjectKeys_.emplace_back(kCrossGuideLineObjectKey, kCrossObjectGuideLine);
    auto line = vitrel::MakeSmart<CZvVectorCrossGuideLineRenderObj>(this);
    line->SetGuideLinePolygons(&guideLinePolygons_);
    renderSource_->GetRenderObjectGroup().emplace(kCrossGuideLineObjectKey, line);
    CROSS_LOGI(kCrossLogTagService,
               "[this=%p]m_renderSource.GetRenderObjectGroup().insert CZvVectorCrossGuideLineRenderObj",
               static_cast<void*>(this));
  }
  // The objects were added cards first, whatever their keys, so the list is put in key order at
  // the end.
  std::sort(renderObjectKeys_.begin(), renderObjectKeys_.end());
}

// Splits the label icons into labels and cards and ignores other kinds. It only stores data; the
// cards become render objects in LayoutCards.
void CrossRoadsMapSvc::ParseSvcLabelIconData(const std::vector<svc::SvcLabelIcon>* icons) {
  if (icons == nullptr) return;
  for (const svc::SvcLabelIcon& icon : *icons) {
    // The low byte is the kind and the next one the flags: 0x0302 means kind 2 with flags 3.
    const uint8_t kind = static_cast<uint8_t>(icon.type & 0xFFu);
    const uint8_t flags = static_cast<uint8_t>((icon.type >> 8) & 0xFFu);
    const VectorCrossPoint local = OffsetToLocal(icon.point);
    if (kind == kCrossLabelIconPlain || kind == kCrossLabelIconText) {
      // The codes and the style cell come from the first item, so a label without items cannot be
      // made.
      if (icon.items.empty()) continue;
      CrossLabelRecord label;
      label.codes[0] = static_cast<int32_t>(icon.items[0].words[1]);
      label.codes[1] = static_cast<int32_t>(icon.items[0].words[2]);
      label.a = vitrel::Vector3f(static_cast<float>(local.x), static_cast<float>(local.y), static_cast<float>(local.z));
      // A label icon has one point, so both ends of the label are the same.
      label.b = label.a;
      label.styleCell = icon.items[0].value;
      if (kind == kCrossLabelIconText) label.text.assign(icon.text.begin(), icon.text.end());
      labelRecords_.push_back(std::move(label));
    } else if (kind == kCrossCardKindCard || kind == kCrossCardKindGuideBoard) {
      auto card = vitrel::MakeSmart<CZvVectorCrossCardData>();
      card->kind = kind;
      card->flags = flags;
      card->local[0] = local.x;
      card->local[1] = local.y;
      card->local[2] = local.z;
      card->world[0] = junctionCentre_[0] + icon.point.x;
      card->world[1] = junctionCentre_[1] + icon.point.y;
      card->world[2] = icon.point.z;
      for (const svc::SvcLabelIconItem& item : icon.items) {
        CrossCardStyleItem style;
        style.placeholder = static_cast<int32_t>(item.words[0]);
        style.codeA = static_cast<int32_t>(item.words[1]);
        style.codeB = static_cast<int32_t>(item.words[2]);
        style.cell = item.value;
        card->styleItems.push_back(style);
      }
      card->xml.assign(icon.text.begin(), icon.text.end());
      CROSS_LOGI(kCrossLogTagService, "[this=%p]card xml size = %d, context = %s", static_cast<void*>(this),
                 static_cast<int>(card->xml.size()), card->xml.c_str());
      cards_.push_back(std::move(card));
    }
  }
}

// Makes a render object for each card. Guide board cards need a pair of board points close to
// their position and are left out without one; other cards stand at their own point.
void CrossRoadsMapSvc::LayoutCards() {
  int32_t n = 0;
  const bool alternate = IsCrossType100();
  for (const vitrel::SmartPtr<CZvVectorCrossCardData>& card : cards_) {
    if (!card || card->recordType != kCrossCardRecordType) continue;
    // n grows only when an object was made, so keys are unique and follow the order of the cards.
    // HitTest relies on that order to find the topmost card.
    const float key = kCrossCardObjectKeyBase + static_cast<float>(n);
    if (card->kind == kCrossCardKindGuideBoard) {
      const float offset[3] = {static_cast<float>(card->world[0] - junctionCentre_[0]),
                               static_cast<float>(card->world[1] - junctionCentre_[1]),
                               static_cast<float>(card->world[2] - junctionCentre_[2])};
      auto found = guideBoardPoints_.end();
      for (auto it = guideBoardPoints_.begin(); it != guideBoardPoints_.end(); ++it) {
        const std::vector<vitrel::Vector3f>& list = it->second;
        if (list.size() > 2 && fabsf(list[0].x - offset[0]) <= kCrossGuideBoardMatch &&
            fabsf(list[0].y - offset[1]) <= kCrossGuideBoardMatch &&
            fabsf(list[0].z - offset[2]) <= kCrossGuideBoardMatch) {
          found = it;
          break;
        }
      }
      if (found == guideBoardPoints_.end()) continue;
      vitrel::Vector3f second = found->second[1];
      vitrel::Vector3f third = found->second[2];
      // The two points are copies, so the scaling does not alter the stored list.
      second.z *= scale_;
      third.z *= scale_;
      auto board = vitrel::MakeSmart<CZvVectorCrossGuideBoardCardRenderObj>(this);
      board->SetData(CrossCardDataList{card}, resources_.Get());
      board->SetAlternate(alternate);
      // Two opposite corners span an upright board. Second (0, 0, 10) and third (4, 0, 2) give (0,
      // 0, 2), (4, 0, 2), (0, 0, 10) and (4, 0, 10), that is, the third point's height first, then
      // the second's.
      board->SetPointList(
          {vitrel::Vector3f(second.x, second.y, third.z), third, second, vitrel::Vector3f(third.x, third.y, second.z)});
      renderSource_->GetRenderObjectGroup().emplace(key, board);
      renderObjectKeys_.emplace_back(key, kCrossObjectGuideBoard);
      CROSS_LOGI(kCrossLogTagService,
                 "[this=%p]m_renderSource.GetRenderObjectGroup().insert CZvVectorCrossGuideBoardCardRenderObj "
                 "renderObj->m_anchorX:%f,renderObj->m_anchorY:%f,renderObj->m_pointList.size():%lu",
                 static_cast<void*>(this), board->m_anchorX, board->m_anchorY,
                 static_cast<unsigned long>(board->GetPointList().size()));
      // A pair serves one card, so another card at the same spot cannot take the same board.
      guideBoardPoints_.erase(found);
    } else if (card->kind == kCrossCardKindCard) {
      auto object = vitrel::MakeSmart<CZvVectorCrossCardRenderObj>(this, committer_.get());
      // Without camera keys, a card meant for the first view is moved to the route's last point.
      // This needs the points that BuildGuideRoute stored in the route record.
      if (cameraKeys_.empty() && (card->flags & kCrossCardViewBits) == kCrossCardFirstViewBits) {
        auto navi = routeLineGroups_.find(kCrossGroupNaviLine);
        if (navi != routeLineGroups_.end() && !navi->second.records.empty() &&
            !navi->second.records.back().points.empty()) {
          const VectorCrossPoint& last = navi->second.records.back().points.back();
          card->local[0] = last.x;
          card->local[1] = last.y;
          card->local[2] = last.z;
        }
      }
      object->SetAvoidOverlap((card->flags & kCrossCardFlagAvoidOverlap) != 0);
      // The view is stored one higher than its id: a stored 3 means view 2, and 0 gives -1.
      object->SetTargetViewId(((card->flags >> kCrossCardViewShift) & kCrossCardViewMask) - 1);
      object->SetData(CrossCardDataList{card}, resources_.Get());
      object->SetGuideLinePolygons(&guideLinePolygons_);
      object->SetAlternate(alternate);
      renderSource_->GetRenderObjectGroup().emplace(key, object);
      renderObjectKeys_.emplace_back(key, kCrossObjectCard);
      CROSS_LOGI(kCrossLogTagService,
                 "[this=%p]m_renderSource.GetRenderObjectGroup().insert CZvVectorCrossCardRenderObj",
                 static_cast<void*>(this));
    } else {
      continue;
    }
    ++n;
  }
}

// Runs once per frame for the junction itself: clears stale textures, moves the posture on, then
// queues the backdrop, the meshes and the render objects. A null layout still advances the posture
// and returns true; false means that no junction is loaded.
bool CrossRoadsMapSvc::LayoutCross(vitrel::LayoutParameter* layout) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  queuedRenderers_ = 0;
  if (!loaded_) return false;
  // Destory raised this flag. Clearing before anything is drawn makes the new junction look up its
  // own textures.
  if (resources_->IsTexturesDirty()) {
    resources_->ClearTextures();
    resources_->SetTexturesDirty(false);
  }
  posture_->Update();
  queuedRenderers_ = 0;
  if (layout == nullptr) return true;
  CrossDrawContext context;
  context.renderSystem = layout->GetRenderSystem();
  // The host's table when it set one, else the view's map style.
  context.styles = FrameStyles();
  context.resources = resources_.Get();
  context.traceId = traceId_;
  // Multiply gives b * a: projection after view.
  vitrel::Matrix4x4f viewProjection;
  vitrel::Matrix4x4f::Multiply(viewProjection, view_, projection_);
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  const bool alternate = IsCrossType100();
  // The backdrop is queued ahead of the other items, with the identity matrix because its corners
  // need no projection.
  queuedRenderers_ +=
      renderer_.DrawJunctionItems(context, layout, backdropItems_, alternate, identity.m, kCrossItemsStyled);
  queuedRenderers_ +=
      renderer_.DrawJunctionItems(context, layout, renderItems_, alternate, viewProjection.m, kCrossItemsStyled);
  // The cards take this frame's styles and the view's card text renderer.
  const CrossCardText text =
      overlay_ != nullptr && overlay_->cardTextSource ? overlay_->cardTextSource(GetFramework()) : CrossCardText();
  for (auto& entry : renderSource_->GetRenderObjectGroup()) {
    if (!entry.second || entry.second->GetType() != kCrossRenderObjCard) continue;
    if (auto* card = dynamic_cast<CZvVectorCrossCardRenderObj*>(entry.second.Get())) {
      // Styles and text source must be set before LayoutAll runs the objects, since both can
      // differ from the previous frame.
      card->SetStyles(context.styles);
      card->SetText(text);
    } else if (auto* board = dynamic_cast<CZvVectorCrossGuideBoardCardRenderObj*>(entry.second.Get())) {
      board->SetStyles(context.styles);
      board->SetText(text);
    }
  }
  renderSource_->LayoutAll(layout);
  return true;
}

// Queues the guide line, cross-fading its parts while the camera glides to the last key. It
// returns true only if at least one renderer was queued.
bool CrossRoadsMapSvc::LayoutGuideLine(vitrel::LayoutParameter* layout) {
  guideLineQueued_ = 0;
  if (layout == nullptr || !loaded_) return false;
  // The fade: armed while the posture holds, started once when the glide
  // to the last key begins.
  float a = 1.0f;
  if (!posture_->IsAnimatingToLastKey()) {
    guideFadeArmed_ = true;
  } else if (guideFadeArmed_) {
    if (!guideFade_) guideFade_ = std::make_unique<VectorCrossLinearAnimation>(kCrossFadeMillis, clock_);
    guideFade_->Restart();
    // Disarming lets the fade start once per glide; without it each frame of the glide would
    // restart it. It is armed again as soon as the posture no longer heads for the last key.
    guideFadeArmed_ = false;
  }
  if (guideFade_ && !guideFade_->IsFinished()) a = guideFade_->Step();
  const float distance = common_.naviTrans != 0 ? posture_->GetRouteDistance() : 0.0f;
  CrossDrawContext context;
  context.renderSystem = layout->GetRenderSystem();
  context.styles = FrameStyles();
  context.resources = resources_.Get();
  context.traceId = traceId_;
  vitrel::Matrix4x4f viewProjection;
  vitrel::Matrix4x4f::Multiply(viewProjection, view_, projection_);
  const bool alternate = IsCrossType100();
  const int32_t key = posture_->GetCrossIndex();
  CrossMeshItemList all, previous, current;
  const bool fading = fabsf(1.0f - a) > 1e-8f;
  SelectGuideLineItems(key, &all, fading ? &previous : nullptr, fading ? &current : nullptr);
  guideLineQueued_ += renderer_.DrawStyledModels(context, layout, all, alternate, viewProjection.m,
                                                 kCrossStyledDepthTested, distance, 1.0f);
  // The two parts share the opacity: at a = 0.25 the previous one is drawn with 0.75 and the
  // current one with 0.25.
  if (fading) {
    guideLineQueued_ += renderer_.DrawStyledModels(context, layout, previous, alternate, viewProjection.m,
                                                   kCrossStyledDepthTested, distance, 1.0f - a);
    guideLineQueued_ += renderer_.DrawStyledModels(context, layout, current, alternate, viewProjection.m,
                                                   kCrossStyledDepthTested, distance, a);
  }
  // The second pass leaves out the depth test flag and uses its own alpha, so the line also shows
  // where other geometry covers it.
  if (common_.drawArrowTwice != 0)
    guideLineQueued_ += renderer_.DrawStyledModels(context, layout, all, alternate, viewProjection.m, 0, distance,
                                                   kCrossArrowSecondAlpha);
  return guideLineQueued_ > 0;
}

// A table set by the host wins. Otherwise the view's styles are refreshed from the level, the
// junction serial and the lists of items and cards now in use.
const CrossStyleTable* CrossRoadsMapSvc::FrameStyles() {
  if (styles_) return styles_.Get();
  return viewStyles_.Refresh(GetFramework(), GetLevel(), junctionSerial_,
                             {&backdropItems_, &renderItems_, &routeLineItems_, &segmentItems_, &arrowItems_}, cards_);
}

// Passing null returns the service to the view's own map style from the next frame on.
void CrossRoadsMapSvc::SetStyleTable(CrossStyleTable* styles) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  styles_ = styles;
}

bool CrossRoadsMapSvc::LayoutLabels(int32_t traceId, vitrel::LayoutParameter* layout) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  (void)traceId;
  (void)layout;
  return true;
}

// Takes its value by pointer and ignores null as well as unknown types. The posture is told at
// once; it is not deferred to the next layout.
void CrossRoadsMapSvc::SetState(int32_t type, const int32_t* value) {
  if (value == nullptr) return;
  switch (type) {
    case kCrossSvcStatePostureEvent:
      posture_->SetViewPostureEvent(*value);
      break;
    case kCrossSvcStateRefresh:
      posture_->RequestRefresh();
      break;
    case kCrossSvcStateSceneId:
      sceneId_ = *value;
      // The resource manager stamps this tag on each image it hands out from now on.
      resources_->SetImageTag(*value);
      break;
    default:
      break;
  }
}

void CrossRoadsMapSvc::ClearCross() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The null call empties the queue and the junction, and its error code is expected. It takes the
  // mutex a second time, which works because the mutex is recursive.
  SetCrossDataBuf(nullptr, 0, nullptr, nullptr);
  resources_->ClearTextures();
}

// Moves on to the buffer's next model once the camera has reached the last key of the current one:
// with 3 keys, the index must be 2. It returns false, with nothing changed, when the buffer held
// one model, when there are fewer than two keys, or when no model is left.
bool CrossRoadsMapSvc::SwitchToNextModel(VectorCrossOverlayData* overlay, CrossViewParams* params) {
  if (queue_.size() < 2 || cameraKeys_.size() <= 1 ||
      cameraKeys_.size() != static_cast<size_t>(posture_->GetCrossIndex() + 1))
    return false;
  for (auto& entry : queue_) {
    if (!entry) continue;
    // Taking the model out of its slot empties the slot, so the following call finds the next one.
    // The local pointer keeps the model alive until it has been applied.
    std::unique_ptr<svc::SvcModel> next = std::move(entry);
    Destory();
    ApplyModel(*next, overlay, params);
    double rect[4];
    params->FittedRect(rect);
    const VectorCrossAreaRect& area = params->areaRect;
    // Destory cleared the camera record and ApplyModel brought new bounds, so the camera is fitted
    // again to the view area.
    FitPitchedCamera(*params, rect, area.xmax - area.xmin, area.ymax - area.ymin, &cameraRecord_, params->mapAngle,
                     nullptr, nullptr);
    // Has to be set before Build, which takes the route's width from the overlay.
    overlay->guideArrowWidth = params->naviLineWidth * scale_;
    Build(overlay, params);
    return true;
  }
  return false;
}

// Brings the labels up to date after a change of view without building them again.
void CrossRoadsMapSvc::ApplyViewToLabels(VectorCrossOverlayData* overlay, CrossViewParams* params) {
  if (params == nullptr || overlay == nullptr) return;
  vitrel::Matrix4x4f ortho, placed;
  memcpy(ortho.m, overlay->orthoMatrix, sizeof(ortho.m));
  vitrel::Matrix4x4f::Multiply(placed, ortho, view_);
  for (CrossRouteLabelRecord& record : routeLabels_) {
    // Route labels stay at their local point and only take the new matrix and pixel scale; the
    // others are projected again from their source.
    if (vitrel::Vector3f::Equals(record.screen, record.source)) {
      if (overlay->routeLabelPoints.empty()) continue;
      memcpy(record.matrix, placed.m, sizeof(record.matrix));
      record.scale = unitsPerPixel_;
    } else if (!labelRecords_.empty()) {
      ProjectLabel(*params, record.source, &record);
    }
  }
  // The polygons cover only what the camera sees, so a changed view needs new ones.
  RebuildGuideLinePolygons();
  viewportCopy_[0] = params->areaRect.xmin;
  viewportCopy_[1] = params->areaRect.ymin;
  viewportCopy_[2] = params->areaRect.xmax;
  viewportCopy_[3] = params->areaRect.ymax;
}
