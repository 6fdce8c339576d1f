/*
 * Draws a fixed test scene over a map through a screen widget. Setup puts the widget's item into
 * an overlay on the map and chains the overlay's removal into the map's destroy hook. From then on
 * each layout of the shown item replays one command string, built on first use, and then draws a
 * small checkerboard picture by its id. The picture goes through a direct call, so it has to
 * repeat the scaling that the string carries in itself.
 */
#include "demo/host/demo_canvas_scene.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <functional>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace demo_host {

namespace {

constexpr int32_t kPictureId = 7001;
constexpr int32_t kPictureSide = 8;

// The widget: its picture made once, then every layout the scene.
class DemoCanvasItem : public veld::MapWidgetOverlayItem {
 public:
  DemoCanvasItem(int32_t priority, bool lock) : MapWidgetOverlayItem(priority, lock) {}

  void Layout(vitrel::LayoutParameter* layout) override {
    (void)layout;
    canvas_2d::ICanvasContext* ctx = canvasContext();
    if (ctx == nullptr || !isShown()) return;
    // A failed creation leaves the flag false, so the next layout tries again and the scene
    // meanwhile appears without its picture.
    if (!m_picture) {
      std::vector<uint8_t> texels(size_t{kPictureSide} * kPictureSide * 4);
      for (int32_t y = 0; y < kPictureSide; ++y) {
        for (int32_t x = 0; x < kPictureSide; ++x) {
          const bool dark = ((x + y) % 2) == 0;
          uint8_t* t = &texels[static_cast<size_t>(y * kPictureSide + x) * 4];
          t[0] = dark ? 40 : 250;
          t[1] = dark ? 40 : 160;
          t[2] = dark ? 90 : 30;
          t[3] = 255;
        }
      }
      m_picture = ctx->createImage(kPictureId, kPictureSide, kPictureSide, canvas_2d::kImageFormatRGBA8888,
                                   texels.data(), static_cast<unsigned int>(texels.size()), false, false);
    }
    if (m_commands.empty()) m_commands = DemoCanvasCommands(kDemoCanvasLeft, kDemoCanvasTop, kDemoCanvasSide);
    ctx->save();
    ctx->renderCommand(m_commands.data(), m_commands.size());
    ctx->restore();
    if (m_picture) {
      // The string's transform does not reach this call, so offset and scale are applied by hand:
      // 320 / 512 = 0.625 puts the picture at x 16 + 180 * 0.625 = 128.5, y 247.25, with a side of
      // 75 pixels.
      const float unit = kDemoCanvasSide / 512.0f;
      ctx->drawImage(kPictureId, 0, 0, kPictureSide, kPictureSide, kDemoCanvasLeft + 180 * unit,
                     kDemoCanvasTop + 370 * unit, 120 * unit, 120 * unit);
    }
  }

 private:
  bool m_picture = false;
  std::string m_commands;
};

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text beyond 511 characters is cut off silently, so long runs of commands are appended to the
// string directly.
void Append(std::string* out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out->append(text);
}

}  // namespace

std::string DemoCanvasCommands(int32_t left, int32_t top, int32_t side) {
  // The scene is laid out on 512 x 512 and scaled to the side.
  std::string s;
  const double k = side / 512.0;
  // For side 320 at (16, 16) the scale is 0.625, and scene point (512, 512) lands on pixel (336,
  // 336).
  Append(&s, "v;t%.4f,0,0,%.4f,%d,%d;", k, k, left, top);
  s += "Fwhite;n0,0,512,512;";
  // A star with a square hole (the inner square runs the other way round).
  s += "F#d93319;b;";
  // Ten corners 36 degrees apart alternate between radius 90 and 40; the first is (110, 20).
  for (int i = 0; i < 10; ++i) {
    const double r = (i % 2) == 0 ? 90.0 : 40.0;
    const double a = -3.14159265 / 2 + i * 3.14159265 / 5;
    Append(&s, "%c%.2f,%.2f;", i == 0 ? 'g' : 'i', 110 + r * cos(a), 110 + r * sin(a));
  }
  s += "o;g95,95;i95,125;i125,125;i125,95;o;L;";
  // Each cap on a line, each join on a zigzag.
  const char* caps[3] = {"butt", "round", "square"};
  const char* joins[3] = {"miter", "round", "bevel"};
  s += "S#1a4dcc;W12;";
  for (int i = 0; i < 3; ++i) {
    Append(&s, "C%s;b;g250,%d;i380,%d;x;", caps[i], 40 + i * 30, 40 + i * 30);
    // The cap goes back to butt so that the zigzags differ in their join alone.
    Append(&s, "Cbutt;J%s;b;g%d,160;i%d,60;i%d,160;x;", joins[i], 400 + i * 35, 415 + i * 35, 430 + i * 35);
  }
  // The loop leaves the bevel join set, which the stroked frame at the end would otherwise take
  // over.
  s += "Jmiter;";
  // Linear, radial and box gradients.
  s += "D20,0,160,0,2,0,rgb(255,0,0),1,rgb(0,0,255);n20,230,140,100;";
  s += "H250,280,5,250,280,60,2,0,rgb(255,255,0),1,rgb(0,128,0);n185,220,130,120;";
  s += "Q350,240,120,80,15,20,2,0,rgb(51,51,51),1,white;n330,220,160,120;";
  // Stripes clipped by a circle.
  s += "v;b;y90,430,60,0,6.2832,2;p;";
  // The stripes span x 20 to 164 and y 360 to 500, past the circle on every side, so the visible
  // outline is the clip's.
  for (int i = 0; i < 8; ++i) Append(&s, "F%s;n%d,360,18,140;", (i % 2) == 0 ? "#1a994d" : "#e6cc33", 20 + i * 18);
  s += "e;";
  // A rounded frame on the right.
  s += "F#801a99;b;w340,400,128,64;L;Swhite;W4;s350,410,108,44;";
  // Closes the v that opened the string; every v needs its e.
  s += "e;";
  return s;
}

bool DemoSetUpCanvasScene(DemoMap* map) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  if (DemoFindOverlayFacets(map, "canvas", &overlays, &textures) == nullptr) return false;
  veld::MapOverlayWrap widgets = overlays->createOverlay(veld::kMapOverlayTypeWidget, true);
  if (!widgets) {
    fprintf(stderr, "mapdemo: map %d: no widget overlay for the canvas scene\n", map->index);
    return false;
  }
  veld::MapOverlayItemWrap item = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<DemoCanvasItem>>(0, true);
  auto* canvas = dynamic_cast<DemoCanvasItem*>(item->getImpl());
  if (canvas == nullptr) return false;
  canvas->setWidgetPosition(kDemoCanvasLeft, kDemoCanvasTop);
  canvas->setWidgetSize(kDemoCanvasSide, kDemoCanvasSide);
  // Layout draws nothing while the item is not shown.
  canvas->setShown(true);
  widgets->addItem(item);
  overlays->addOverlay(widgets);
  std::function<void()> before = std::move(map->beforeDestroy);
  // The captures keep the overlay and its operator alive until the hook runs. This scene comes off
  // first, then the earlier hook runs, if there was one.
  map->beforeDestroy = [overlays, widgets, before]() {
    overlays->removeOverlay(widgets);
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
