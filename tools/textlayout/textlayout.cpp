// textlayout DIR [SEED]: lays out every name of the fixture city (roads,
// areas, points, the subway line and its stations, in English, Chinese and
// Hebrew, points also in French) at size 24 with both layout engines, the
// plain one and the HarfBuzz one, over the host font loader (FreeType over
// Debian's fonts, ICU's break iterators), and prints each span: its size,
// its lines and every glyph with its position and metrics. Each laid-out
// name is also drawn from its glyphs' distance fields into DIR (made when
// missing) as NNNN-LANG-ENGINE.tga. Exits 1 when a glyph has no metrics (a
// glyph other than white space without a box, or without an advance), 2 for
// bad arguments.
//
// textlayout --png FILE [SEED] [--reference REF]: draws the first road's and
// the subway line's names (English, Chinese, Hebrew, one a line) with the
// HarfBuzz engine the way the map draws text: glyphs packed into atlas
// pages, quads through the map text renderer and the signed-distance
// technique, on a headless OpenGL ES 3 context; writes the image as FILE
// (PNG). With a reference the image is compared with it: at most 1 percent
// of the pixels may differ by more than 8 in a channel, else the diff image
// goes to FILE with "_diff.png" in place of ".png" and the exit code is 1.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/render/card_text_render.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "glyph/render/map_text_render.h"
#include "glyph/text/char_classes.h"
#include "glyph/text/glyph_dump.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_target.h"
#include "techniques/card_label_technique_library.h"

namespace {

constexpr uint64_t kDefaultSeed = 1;
constexpr float kNameSize = 24.0f;
// Engine ids of the tool's two engines.
constexpr int32_t kPlainEngineId = 701;
constexpr int32_t kHarfBuzzEngineId = 702;
// Empty pixels round a drawn name.
constexpr int32_t kImageMargin = 4;
// The border distance fields carry round the glyph box.
constexpr int32_t kFieldBorder = 2;

std::string Utf8Of(const glyph::GlyphCharacter& character) {
  std::unique_ptr<char[]> utf8 = character.toUtf8();
  return utf8 != nullptr ? std::string(utf8.get()) : std::string();
}

// A glyph has metrics when it advances and, unless it is white space, has a
// box.
bool HasMetrics(const glyph::TextLayoutGlyph& g) {
  if (g.metrics.ad <= 0.0f) return false;
  if (glyph::isWhiteSpace(g.character.firstUnit())) return true;
  return g.metrics.w > 0.0f && g.metrics.h > 0.0f;
}

void PrintSpan(const char* engine, const bmd::FixtureCity::Name& name, const glyph::TextLayoutSpan& span) {
  printf("%s %s %u \"%s\": w=%.2f h=%.2f lines=%zu glyphs=%zu\n", engine, name.language.c_str(), name.name_id,
         name.text.c_str(), span.w, span.h, span.lines.size(), span.glyphs.size());
  for (const glyph::TextLayoutLine& line : span.lines) {
    printf("  line %u [%u,%u) w=%.2f h=%.2f x=%.2f y=%.2f\n", line.index, line.start, line.start + line.count, line.w,
           line.h, line.x, line.y);
  }
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    const glyph::GlyphMetrics& m = g.metrics;
    printf("    %s x=%.2f y=%.2f advance=%.2f text=%u+%u font=%u metrics[w=%.2f h=%.2f l=%.2f t=%.2f ad=%.2f]%s\n",
           Utf8Of(g.character).c_str(), g.x, g.y, g.advance, g.textOffset, g.textLength, g.fontCode, m.w, m.h, m.l, m.t,
           m.ad, HasMetrics(g) ? "" : " NO METRICS");
  }
}

// Draws the name from its glyphs' distance fields (each placed over its
// glyph box, the brighter value kept) and writes it as a TGA.
bool DrawName(const glyph::Context& context, const glyph::Font& font, const glyph::TextLayoutSpan& span,
              const std::string& path) {
  const int32_t w = static_cast<int32_t>(ceilf(span.w)) + 2 * kImageMargin;
  const int32_t h = static_cast<int32_t>(ceilf(span.h)) + 2 * kImageMargin;
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> image(static_cast<size_t>(w) * h, 0);
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = glyph::TextLayoutSpan::getGlyphRaster(context, g.character, font);
    if (raster == nullptr || !raster->hasBitmap()) continue;
    const glyph::GlyphBitmap& field = *raster->raster.bitmap;
    const int32_t x0 = static_cast<int32_t>(lroundf(g.x)) - kFieldBorder + kImageMargin;
    const int32_t y0 = static_cast<int32_t>(lroundf(g.y)) - kFieldBorder + kImageMargin;
    const int32_t bpp = glyph::bytesPerPixel(field.pixelMode());
    for (int32_t y = 0; y < field.height(); ++y) {
      for (int32_t x = 0; x < field.width(); ++x) {
        const int32_t px = x0 + x;
        const int32_t py = y0 + y;
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        const uint8_t* s = field.data() + (static_cast<size_t>(y) * field.width() + x) * bpp;
        // Colour glyphs (no distance field) by their alpha.
        const uint8_t value = field.pixelMode() == glyph::kPixelModeRgba ? s[3] : s[0];
        uint8_t& d = image[static_cast<size_t>(py) * w + px];
        d = std::max(d, value);
      }
    }
  }
  glyph::UtilsPriv::dumpBufferToFile(image.data(), w, h, glyph::kPixelModeCoverage, path.c_str());
  struct stat written;
  return stat(path.c_str(), &written) == 0;
}

// --png ------------------------------------------------------------------------------

constexpr int32_t kPngWidth = 320;
constexpr int32_t kPngHeight = 224;
constexpr float kPngLineHeight = 34.0f;
constexpr float kPngLeft = 10.0f;
constexpr float kPngTop = 8.0f;
constexpr int32_t kPngTraceId = 30;
constexpr int kPngChannelTolerance = 8;
constexpr double kPngMaxDifferingShare = 0.01;

// The names the image shows: the first road's and the subway line's, in
// the city's order of languages.
std::vector<std::string> PngNames(const bmd::FixtureCity& city) {
  std::vector<std::string> out;
  if (!city.roads().empty()) {
    const bmd::FixtureCity::Road& road = city.roads().front();
    out.insert(out.end(), {road.name, road.name_zh, road.name_he});
  }
  const bmd::FixtureCity::Subway& subway = city.subway();
  out.insert(out.end(), {subway.name, subway.name_zh, subway.name_he});
  return out;
}

// Draws `names` one a line in white with a dark blue halo over a dark
// ground, top row first in `rgba`. False when there is no OpenGL ES 3
// context or a step fails.
bool DrawNamesOnGpu(int32_t engineId, const std::vector<std::string>& names, std::vector<uint8_t>* rgba) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = kPngWidth;
  options.height = kPngHeight;
  if (!egl.Init(options) || egl.es_major_version() < 3) {
    fprintf(stderr, "no OpenGL ES 3 context\n");
    return false;
  }
  auto rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, egl.es_minor_version());
  bool ok = rs->Initialize(nullptr, 0) &&
            vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary());
  {
    vitrel::Framework framework;
    const bool frameworkUp = ok && framework.Init();
    ok = frameworkUp;
    if (ok) framework.SetRenderSystem(rs.Get());
    auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(ok ? rs->CreateRenderTarget() : nullptr);
    vitrel::RenderTargetAttach attach;
    attach.width = kPngWidth;
    attach.height = kPngHeight;
    ok = ok && target != nullptr && target->Create(&attach, 1, 10) == 0;
    std::unique_ptr<glyph::RenderRS> renderer =
        ok ? zrc::CreateGlyphRenderer(engineId, rs.Get(), framework.GetResourceQueue(), kPngTraceId) : nullptr;
    const glyph::Context* context = glyph::GlyphEngine::getContext(engineId);
    ok = ok && renderer != nullptr && context != nullptr;

    zrc::TextRasterStyle style;
    style.s0 = zrc::kCardGlyphBaseSize;
    style.s1 = kNameSize;
    style.fillColor = 0xFFFFFFFFu;
    style.borderColor = 0xFF204080u;
    style.strokeWidth = 1.0f;
    style.s6 = 0.5f;
    std::vector<glyph::TextLayoutRasterGroup> groups(names.size());
    for (size_t i = 0; ok && i < names.size(); ++i) {
      const glyph::Font font(context, kNameSize);
      glyph::TextLayoutSpan span;
      glyph::TextLayout::layoutText(*context, names[i].data(), names[i].size(), font, glyph::TextLayoutParam(), span);
      for (glyph::TextLayoutGlyph& g : span.glyphs) g.userData = &style;
      renderer->buildRasterGroup(span.glyphs, kPngLeft, kPngTop + kPngLineHeight * static_cast<float>(i), 1.0f,
                                 groups[i], zrc::CardSdfPaint());
    }
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::RefQueue<vitrel::Renderer> blended;
    if (ok) {
      // The atlas pages reach their textures at once, as the render thread
      // would take them at the start of its half.
      renderer->uploadTextures();
      framework.GetResourceQueue()->Flush();
      framework.GetResourceQueue()->Process(100000);
      // Pixels to clip space, y down.
      vitrel::Matrix4x4f matrix = vitrel::Matrix4x4f::Identity();
      matrix.m[0] = 2.0f / kPngWidth;
      matrix.m[5] = -2.0f / kPngHeight;
      matrix.m[12] = -1.0f;
      matrix.m[13] = 1.0f;
      zrc::MapTextRender text(engineId);
      vitrel::LayoutParameter layout(&framework);
      layout.SetQueues(&queue, &blended);
      for (const glyph::TextLayoutRasterGroup& group : groups) {
        for (const auto& page : group) text.drawRasters(&layout, page.second, matrix, nullptr, true, false, 0.0f, 1.0f);
      }
      ok = queue.Size() + blended.Size() > 0;
    }
    vitrel::ReadPixelResult read;
    if (ok && rs->PushRenderTarget(target.Get())) {
      vitrel::Viewport viewport;
      viewport.width = kPngWidth;
      viewport.height = kPngHeight;
      rs->SetViewport(viewport);
      rs->Clear(vitrel::kClearColor, vitrel::Vector4f{0.1f, 0.12f, 0.16f, 1.0f}, 0, 1.0f);
      vitrel::RenderDrawParameter parameter;
      parameter.render_system = rs.Get();
      for (vitrel::RefQueue<vitrel::Renderer>* q : {&queue, &blended}) {
        for (size_t i = 0; i < q->Size(); ++i) q->GetAt(i)->Render(&parameter);
      }
      rs->PopRenderTarget(target.Get());
      ok = target->ReadPixels(read, 0, 0, kPngWidth, kPngHeight, 0, vitrel::kPixelFormatRGBA8) && read.ok;
    } else {
      ok = false;
    }
    if (ok) {
      // Read back bottom row first.
      rgba->assign(static_cast<size_t>(kPngWidth) * kPngHeight * 4, 0);
      for (int32_t y = 0; y < kPngHeight; ++y) {
        memcpy(rgba->data() + static_cast<size_t>(kPngHeight - 1 - y) * kPngWidth * 4,
               read.pixels.data() + static_cast<size_t>(y) * read.stride, static_cast<size_t>(kPngWidth) * 4);
      }
    }
    queue.Clear();
    blended.Clear();
    renderer.reset();
    target.Reset();
    if (frameworkUp) framework.Uninit();
  }
  rs->Destroy();
  return ok;
}

int DrawPng(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    fprintf(stderr, "usage: textlayout --png FILE [SEED] [--reference REF]\n");
    return 2;
  }
  const std::string file = argv[2];
  uint64_t seed = kDefaultSeed;
  std::string reference;
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "--reference") == 0 && i + 1 < argc) {
      reference = argv[++i];
    } else if (i == 3) {
      seed = strtoull(argv[i], nullptr, 0);
    } else {
      fprintf(stderr, "usage: textlayout --png FILE [SEED] [--reference REF]\n");
      return 2;
    }
  }
  const size_t dot = file.rfind(".png");
  if (file.size() < 5 || dot != file.size() - 4) {
    fprintf(stderr, "%s: not a .png name\n", file.c_str());
    return 2;
  }
  platform::RegisterHostFontLoader();
  glyph::GlyphEngine::Param param;
  param.harfBuzz = true;
  const glyph::GlyphEngine engine(param, kHarfBuzzEngineId);
  const std::vector<std::string> names = PngNames(bmd::FixtureCity(seed));
  std::vector<uint8_t> rgba;
  if (!DrawNamesOnGpu(kHarfBuzzEngineId, names, &rgba)) {
    fprintf(stderr, "drawing failed\n");
    return 1;
  }
  if (!devkit::WritePngRgba(file.c_str(), rgba.data(), kPngWidth, kPngHeight, static_cast<size_t>(kPngWidth) * 4,
                            devkit::PngRowOrder::kTopDown)) {
    return 1;
  }
  printf("%zu names drawn into %s (%d x %d)\n", names.size(), file.c_str(), kPngWidth, kPngHeight);
  if (reference.empty()) return 0;
  bool matches = false;
  const devkit::testing::ImageComparison c =
      devkit::testing::CompareWithReference(rgba, kPngWidth, kPngHeight, reference, kPngChannelTolerance,
                                            kPngMaxDifferingShare, file.substr(0, dot) + "_diff.png", &matches);
  if (!c.reference_read) {
    printf("reference %s not read\n", reference.c_str());
    return 1;
  }
  if (!matches) {
    printf("%llu of %llu pixels differ from %s; diff image: %s\n", static_cast<unsigned long long>(c.differing),
           static_cast<unsigned long long>(c.total), reference.c_str(), c.diff_path.c_str());
    return 1;
  }
  printf("matches the reference (%llu of %llu pixels differ)\n", static_cast<unsigned long long>(c.differing),
         static_cast<unsigned long long>(c.total));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "--png") == 0) return DrawPng(argc, argv);
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: textlayout DIR [SEED]\n       textlayout --png FILE [SEED] [--reference REF]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 0) : kDefaultSeed;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 2;
  }
  platform::RegisterHostFontLoader();
  glyph::GlyphEngine::Param param;
  const glyph::GlyphEngine plainEngine(param, kPlainEngineId);
  param.harfBuzz = true;
  const glyph::GlyphEngine hbEngine(param, kHarfBuzzEngineId);
  struct Run {
    const char* name;
    const glyph::Context* context;
  } runs[] = {{"plain", glyph::GlyphEngine::getContext(kPlainEngineId)},
              {"harfbuzz", glyph::GlyphEngine::getContext(kHarfBuzzEngineId)}};

  const std::vector<bmd::FixtureCity::Name> names = bmd::FixtureCity(seed).Names();
  size_t glyphs = 0;
  size_t missing = 0;
  size_t images = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const bmd::FixtureCity::Name& name = names[i];
    for (const Run& run : runs) {
      if (run.context == nullptr) {
        fprintf(stderr, "no %s engine\n", run.name);
        return 1;
      }
      const glyph::Font font(run.context, kNameSize);
      glyph::TextLayoutSpan span;
      glyph::TextLayout::layoutText(*run.context, name.text.data(), name.text.size(), font, glyph::TextLayoutParam(),
                                    span);
      PrintSpan(run.name, name, span);
      glyphs += span.glyphs.size();
      for (const glyph::TextLayoutGlyph& g : span.glyphs) missing += HasMetrics(g) ? 0 : 1;
      if (span.glyphs.empty()) ++missing;
      char file[64];
      snprintf(file, sizeof(file), "/%04zu-%s-%s.tga", i, name.language.c_str(), run.name);
      images += DrawName(*run.context, font, span, dir + file) ? 1 : 0;
    }
  }
  printf("%zu names, %zu glyphs laid out by both engines, %zu distance-field images in %s\n", names.size(), glyphs,
         images, dir.c_str());
  if (missing != 0) {
    printf("%zu glyphs without metrics\n", missing);
    return 1;
  }
  printf("every glyph has metrics\n");
  return 0;
}
