#include "demo/host/demo_sdk_shape_scene.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_particle_overlay.h"
#include "OrvoCommon/line/gl_line_constants.h"
#include "OrvoCommon/shape/gl_particle_system.h"
#include "app/geo_conversions.h"
#include "demo/host/demo_sdk_scene_support.h"
#include "engine/orvo_engine_handle.h"
#include "render/gles/gl_pixel_reader.h"

namespace demo_host {
namespace {

// The passes in the overlay layer's order (render types 0..4), after the
// task pass that refreshes the map state.
constexpr int32_t kShapePasses[] = {1, 2, 4, 7, 8, 9, 5, 6};
// Image ids of the scene's pictures (the texture cache keys on them).
constexpr uint64_t kShapeImageIdBase = 0x5d5e0000u;
// The outline of the polygon and of its hole.
constexpr float kOutlineWidth = 3.0f;
constexpr float kOutlineRgb[3] = {0.35f, 0.15f, 0.0f};
constexpr float kPolygonAlpha = 0.85f;
constexpr float kCircleAlpha = 0.8f;
constexpr int32_t kCirclePoints = 72;
// The heat map: points on rings around its centre, cells of this size
// (metres) coloured by density.
constexpr int32_t kHeatPoints = 240;
constexpr double kHeatSpread = 0.0020;
constexpr double kHeatCellSize = 120.0;
constexpr float kHeatStartPoints[] = {0.0f, 0.5f};
constexpr HeatMapColor kHeatWarm = {1.0f, 0.85f, 0.2f, 0.6f};
constexpr float kHeatAlpha = 0.9f;
// The particles: sparks rising from the lower right quarter of the screen
// (ratios of its size), pixels per second.
constexpr int32_t kParticleMax = 60;
constexpr int32_t kParticleRate = 20;
constexpr int32_t kParticleRateTimeMs = 1000;
constexpr int64_t kParticleLifeMs = 3000;
constexpr float kParticleSide = 8.0f;
constexpr float kParticleArea[4] = {0.55f, 0.85f, 0.95f, 0.95f};  // left, top, right, bottom
constexpr float kParticleSpeedLow[3] = {-15.0f, -60.0f, 0.0f};
constexpr float kParticleSpeedHigh[3] = {15.0f, -30.0f, 0.0f};
constexpr uint8_t kParticleRgb[3] = {255, 240, 120};
// The sparks' clock: 0.5 s a frame, held 2 s in (the sparks of the first
// two thirds of their life in view).
constexpr int64_t kParticleStepMs = 500;
constexpr int64_t kParticleHeldMs = 2000;

orvo_common::ColorF Colour(const uint8_t rgb[3], float alpha) {
  return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha};
}

// Everything the scene made; the container holds none of it.
struct SdkShapeScene {
  GLOverlayContainer* container = nullptr;
  SceneListener listener;
  std::shared_ptr<SceneLineImages> lineImages;
  bool ownImages = false;
  GLPolylineOptions dashOptions{orvo_common::kTypePolyline};
  GLPolylineOverlay dash;
  GLPolylineOptions runOptions{orvo_common::kTypePolyline};
  GLPolylineOverlay runs;
  GLPolygonOptions polygonOptions{orvo_common::kTypePolygon};
  GLPolygonOverlay polygon;
  GLPolygonOptions circleOptions{orvo_common::kTypeCircle};
  GLPolygonOverlay circle;
  GLHeatMapOptions heatOptions;
  GLHeatMapOverlay heat;
  GLOverlayOptions particleOptions{orvo_common::kTypeParticle};
  GLParticleOverlay particles;

  void Draw() {
    container->Draw(orvo_common::kTaskPass);
    for (int32_t pass : kShapePasses) container->Draw(pass);
  }
  void TakeDown() {
    for (GLOverlayOptions* options : std::initializer_list<GLOverlayOptions*>{
             &particleOptions, &heatOptions, &circleOptions, &polygonOptions, &runOptions, &dashOptions}) {
      container->Remove(options);
    }
    dash.Release();
    runs.Release();
    polygon.Release();
    circle.Release();
    heat.Release();
    particles.Release();
    if (ownImages) container->GetStyleConfig()->SetResourceProvider({});
    if (container->GetListener() == &listener) container->SetListener(nullptr);
  }
};

void AddPoint(std::vector<double>* xy, double lon, double lat, double east, double north) {
  const orvo_app::P20Point p = SceneAt(lon, lat, east, north);
  xy->push_back(p.x);
  xy->push_back(p.y);
}

std::vector<double> Box(double lon, double lat, const double box[4]) {
  std::vector<double> xy;
  AddPoint(&xy, lon, lat, box[0], box[1]);
  AddPoint(&xy, lon, lat, box[2], box[1]);
  AddPoint(&xy, lon, lat, box[2], box[3]);
  AddPoint(&xy, lon, lat, box[0], box[3]);
  return xy;
}

// A wave from west to east along `north`: `count` points, up and down by a
// fifth of the step.
std::vector<double> Wave(double lon, double lat, double north, int32_t count) {
  std::vector<double> xy;
  const double step = (kDemoLineEast - kDemoLineWest) / (count - 1);
  for (int32_t i = 0; i < count; ++i) {
    AddPoint(&xy, lon, lat, kDemoLineWest + i * step, north + (i % 2 == 0 ? 0.2 : -0.2) * step);
  }
  return xy;
}

// The engine's screen shot of the still scene against the host's own read-back
// of the same frame: in the host's GL slot, after the scene drew, the whole
// surface is shot through the engine (read in the context's implementation
// read format, converted to RGBA) and read back as RGBA bytes by the host;
// the outcome, the read format and the context's GL version are printed
// once ("mapdemo: map M: sdk-shapes: the screen shot ...").
void CompareScreenShotWithReadBack(OrvoEngineHandle* handle, int index) {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  EGLint width = 0;
  EGLint height = 0;
  if (handle == nullptr || display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE ||
      eglQuerySurface(display, surface, EGL_WIDTH, &width) != EGL_TRUE ||
      eglQuerySurface(display, surface, EGL_HEIGHT, &height) != EGL_TRUE || width <= 0 || height <= 0) {
    fprintf(stderr, "demo host: map %d: no GL surface to shoot the SDK shapes\n", index);
    return;
  }
  GLint format = 0;
  GLint type = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
  OrvoScreenShot shot = handle->getScreenShot(0, 0, width, height);
  std::unique_ptr<uint8_t, DemoShotFree> pixels(shot.pixels);
  std::vector<uint8_t> direct(bytes);
  vitrel::GlPixelReader reader;
  const bool read = reader.ReadSurface(vitrel::GlPixelReader::GetReadSurface(), direct.data(), 0, 0, width, height);
  reader.Release();
  if (shot.valid != 1 || pixels == nullptr || shot.size != bytes || !read) {
    fprintf(stderr, "demo host: map %d: no screen shot of the SDK shapes to compare (shot %d, read-back %d)\n", index,
            shot.valid, read ? 1 : 0);
    return;
  }
  size_t differing = 0;
  for (size_t at = 0; at < bytes; at += 4) differing += memcmp(&direct[at], pixels.get() + at, 4) != 0 ? 1 : 0;
  printf(
      "mapdemo: map %d: sdk-shapes: the screen shot %d x %d (read format 0x%x/0x%x, %s) %s the frame's read-back "
      "(%zu pixels differ)\n",
      index, width, height, static_cast<unsigned>(format), static_cast<unsigned>(type),
      version != nullptr ? version : "no GL version", differing == 0 ? "equals" : "differs from", differing);
  fflush(stdout);
}

}  // namespace

bool DemoSetUpSdkShapeScene(DemoMap* map, double lon, double lat) {
  GLOverlayContainer* container = map->handle != nullptr ? GetEngineGlOverlayContainer(map->handle) : nullptr;
  if (container == nullptr) {
    fprintf(stderr, "demo host: map %d has no overlay container for the SDK shapes\n", map->index);
    return false;
  }
  auto scene = std::make_shared<SdkShapeScene>();
  scene->container = container;
  if (container->GetListener() == nullptr) container->SetListener(&scene->listener);
  uint64_t nextId = kShapeImageIdBase;
  // The host's line images when it has none of its own.
  if (container->GetStyleConfig()->ResourceProvider() == nullptr) {
    scene->lineImages = std::make_shared<SceneLineImages>(&nextId);
    container->GetStyleConfig()->SetResourceProvider(scene->lineImages);
    scene->ownImages = true;
  }

  // The areas first: the lines and the heat map stand over them.
  const std::vector<double> outer = Box(lon, lat, kDemoPolygon);
  scene->polygonOptions.SetPoints(outer.data(), static_cast<int32_t>(outer.size() / 2), true);
  GLPolygonOptions::Hole hole;
  hole.xy = Box(lon, lat, kDemoPolygonHole);
  hole.polygonHole = true;
  scene->polygonOptions.SetHoles({hole});
  scene->polygon.SetOptions(&scene->polygonOptions);
  const orvo_common::ColorF fill = Colour(kDemoPolygonRgb, kPolygonAlpha);
  scene->polygon.SetFillColor(fill.r, fill.g, fill.b, fill.a);
  scene->polygon.SetColor(kOutlineRgb[0], kOutlineRgb[1], kOutlineRgb[2], 1.0f);
  scene->polygon.SetWidth(kOutlineWidth);
  bool ok = container->Add(&scene->polygonOptions, &scene->polygon);

  std::vector<double> ring;
  const double cosLat = cos(lat * M_PI / 180.0);
  for (int32_t i = 0; i < kCirclePoints; ++i) {
    const double a = 2.0 * M_PI * i / kCirclePoints;
    AddPoint(&ring, lon, lat, kDemoCircleCentre[0] + kDemoCircleRadius * cos(a),
             kDemoCircleCentre[1] + kDemoCircleRadius * cosLat * sin(a));
  }
  scene->circleOptions.SetPoints(ring.data(), kCirclePoints, true);
  scene->circle.SetOptions(&scene->circleOptions);
  const orvo_common::ColorF purple = Colour(kDemoCircleRgb, kCircleAlpha);
  scene->circle.SetFillColor(purple.r, purple.g, purple.b, purple.a);
  ok = container->Add(&scene->circleOptions, &scene->circle) && ok;

  // A dashed line along the top.
  const std::vector<double> top = Wave(lon, lat, kDemoDashNorth, 5);
  scene->dashOptions.SetPoints(top.data(), static_cast<int32_t>(top.size() / 2), true);
  scene->dash.SetOptions(&scene->dashOptions);
  scene->dash.SetColor(kDemoDashRgb[0] / 255.0f, kDemoDashRgb[1] / 255.0f, kDemoDashRgb[2] / 255.0f, 1.0f);
  scene->dash.SetWidth(kDemoDashWidth);
  scene->dash.SetDashType(orvo_common::kLineDashSquare);
  ok = container->Add(&scene->dashOptions, &scene->dash) && ok;

  // Three colour runs along the bottom.
  const std::vector<double> bottom = Wave(lon, lat, kDemoRunNorth, kDemoRunPoints);
  scene->runOptions.SetPoints(bottom.data(), kDemoRunPoints, true);
  scene->runOptions.SetSegmentIndexes(std::vector<int32_t>(std::begin(kDemoRunStarts), std::end(kDemoRunStarts)));
  scene->runs.SetOptions(&scene->runOptions);
  scene->runs.SetWidth(kDemoRunWidth);
  scene->runs.SetColorList({Colour(kDemoRunRgb[0], 1.0f), Colour(kDemoRunRgb[1], 1.0f), Colour(kDemoRunRgb[2], 1.0f)});
  ok = container->Add(&scene->runOptions, &scene->runs) && ok;

  // The heat map: points on a spiral around its centre, denser inside.
  std::vector<double> heatPoints;
  for (int32_t i = 0; i < kHeatPoints; ++i) {
    const double t = static_cast<double>(i) / kHeatPoints;
    const double r = kHeatSpread * t * t;
    const double a = i * 2.39996;  // the golden angle: points spread evenly
    AddPoint(&heatPoints, lon, lat, kDemoHeatCentre[0] + r * cos(a), kDemoHeatCentre[1] + r * cosLat * sin(a));
    heatPoints.push_back(1.0);
  }
  scene->heatOptions.SetPoints(heatPoints.data(), kHeatPoints, true);
  scene->heat.SetOptions(&scene->heatOptions);
  scene->heat.SetLatitude(lat);
  scene->heat.SetSize(kHeatCellSize);
  scene->heat.SetStartPoints(std::vector<float>(std::begin(kHeatStartPoints), std::end(kHeatStartPoints)));
  const orvo_common::ColorF hot = Colour(kDemoHeatRgb, kHeatAlpha);
  scene->heat.SetColors({kHeatWarm, {hot.r, hot.g, hot.b, hot.a}});
  ok = container->Add(&scene->heatOptions, &scene->heat) && ok;

  // Sparks in screen space; their options cover the scene so that the
  // view cull keeps them.
  const orvo_app::P20Point sw = SceneAt(lon, lat, kDemoLineWest, kDemoRunNorth);
  const orvo_app::P20Point ne = SceneAt(lon, lat, kDemoLineEast, kDemoDashNorth);
  const double corners[] = {sw.x, sw.y, ne.x, ne.y};
  scene->particleOptions.SetPoints(corners, 2, true);
  scene->particles.SetOptions(&scene->particleOptions);
  scene->particles.SetTexture(SolidSceneImage(nextId++, static_cast<int32_t>(kParticleSide),
                                              static_cast<int32_t>(kParticleSide), kParticleRgb));
  const SceneHeldClock sparksClock(kParticleStepMs, kParticleHeldMs);
  scene->particles.System().SetClock(sparksClock.Clock());
  scene->particles.SetMaxParticles(kParticleMax);
  scene->particles.SetLoop(true);
  scene->particles.SetParticleLifeTime(kParticleLifeMs);
  scene->particles.SetStartParticleSize(kParticleSide, kParticleSide);
  scene->particles.SetEmission(std::make_shared<GLParticleEmissionModule>(kParticleRate, kParticleRateTimeMs));
  scene->particles.SetShape(std::make_shared<GLRectParticleShape>(true, kParticleArea[0], kParticleArea[1],
                                                                  kParticleArea[2], kParticleArea[3]));
  scene->particles.SetStartSpeed(std::make_shared<GLRandomVelocity>(kParticleSpeedLow[0], kParticleSpeedLow[1],
                                                                    kParticleSpeedLow[2], kParticleSpeedHigh[0],
                                                                    kParticleSpeedHigh[1], kParticleSpeedHigh[2]));
  ok = container->Add(&scene->particleOptions, &scene->particles) && ok;
  if (ok) SettleSceneWithClock(map, sparksClock);
  if (!HookSceneToMap(map, scene, ok, "shape")) return false;
  // Once the sparks are held, the frame is shot once and compared.
  std::function<void()> draw = std::move(map->hostDraw);
  auto compared = std::make_shared<bool>(false);
  OrvoEngineHandle* handle = map->handle;
  const int index = map->index;
  map->hostDraw = [draw, compared, sparksClock, handle, index] {
    draw();
    if (*compared || !sparksClock.Held()) return;
    *compared = true;
    CompareScreenShotWithReadBack(handle, index);
  };
  return true;
}

}  // namespace demo_host
