// The base map end to end, as the demo host drives it: the fixture city's
// tile server on loopback, the engine application with a data folder of its
// own, one 1080x1920 map created through an engine handle over the city.
//  - BM_FirstCompleteFrame/cold and /warm: from the map's creation to the
//    first frame in which every visible tile is on the GPU, with empty
//    stores (the engine's data cache cleared) and with the stores the cold
//    run filled; tiles per second end to end (tiles on the GPU over that
//    time) and the tiles asked for online.
//  - BM_SteadyFrame: frames of an unchanged map after it is complete. The
//    engine's CPU time per frame on the host's GL thread (thread CPU time of
//    the render calls less the time spent inside GL entry points of the
//    render system's GL table), GL calls per frame through that table
//    (uniform uploads go to GL directly and are not counted), and the
//    engine-overhead ratio: the thread CPU time of the whole render calls
//    against a plain replay of the same frame's GL work, which makes the
//    frame's calls directly on the same programs, buffers, textures and
//    states, with the uniform values and uniform-buffer bindings each draw
//    had, and presents each frame on the map's surface (goal <= 1.1).
//    The calls per frame are also split by kind: draws, attribute pointers,
//    texture binds (unit selection and binding) and the rest, so that a
//    change in the count shows where it comes from. With
//    ENGINE_BENCH_GL_TRACE=<file> the captured frame's calls are written
//    there, each with its arguments and callers, and the frame's programs
//    by their attributes; scripts/gl_trace_summary.py names the callers and
//    counts the calls by name, program and caller.
//    Reading the thread's CPU clock is a system call that costs about as
//    much as a cheap GL call, so timing every call would charge the render
//    side for the measurement: the render CPU time and the ratio come from
//    frames whose GL calls are only counted. Every fifth frame times one
//    call in 16 as well, a different 16th each time (the frames are alike,
//    so over 16 such frames every call of the frame is timed once); the time
//    inside GL is 16 times what those calls took, less the cost of the clock
//    reads themselves (counter "clock_read_ns"). Timing every call of a
//    frame made it up to 2 ms slower, more than the engine's own time. The
//    steady frame's CPU time repeats over three frames (about 4.4, 3.5 and
//    3.1 ms), so the timed frames are five apart: every third frame would
//    always catch the same one of them.
//  - BM_PanMemory: a 1,000-frame pan across the city; peak resident set
//    size after it, and the resident size at frames 500 and 1,000 (stable
//    when it grew by less than 2 % between them).
// The steady frame and the pan measure a map that did not complete within
// the bound as it is drawn (counter "complete" 0).
// The host-driven render call runs the map's logic frame as well as its
// render on the host's GL thread, so the per-frame CPU time holds both (and
// the replay neither); logic work on the engine's own threads (tile
// loading, the collision pass) is not in it.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/bench_smoke.h"
#include "demo/host/demo_host.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "engine/orvo_engine_app.h"
#include "qtk/tests/temp_dir.h"
#include "render/gles/gl_frame_throttle.h"
#include "render/gles/gles_functions.h"

namespace {

using namespace demo_host;  // NOLINT: the benchmark is the library's host

const int kWholeWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kWholeHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
constexpr float kWholeZoom = 16.0f;
constexpr float kWholePitch = 50.0f;
constexpr auto kWholeBound = std::chrono::seconds(60);
constexpr int kSteadyWarmFrames = 30;
const int kSteadyFrames = benchsmoke::Pick(200, 3);
// Of the steady frames, one in this many also times its GL calls (prime to
// the frame's own period of three).
constexpr int kSteadyTimedEvery = 5;
// A timed frame times the calls whose number in the frame leaves this
// frame's phase when divided by this.
constexpr long kSteadyTimedStride = 16;
const int kClockCalibrationReads = benchsmoke::Pick(2000, 10);
const int kPanFrames = benchsmoke::Pick(1000, 8);
const int kPanMidFrame = benchsmoke::Pick(500, 4);
// The resident size is also sampled every this many frames of the pan.
const int kPanSampleFrames = benchsmoke::Pick(250, 2);
// The pan: degrees of longitude per frame and the turn-around distance
// from the city's centre, so that the view stays over the served tiles.
constexpr double kPanStepDegrees = 0.00004;
constexpr double kPanReachDegrees = 0.01;
constexpr double kRssStableFraction = 0.02;
constexpr double kMicrosPerMilli = 1e3;

double ThreadCpuNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// --- The GL table of the benchmark: counts and times every call, and while
// capturing records it for the replay.

// The kinds of call the steady frame's count is split into.
enum GlCallKind { kGlKindDraw, kGlKindAttribPointer, kGlKindTexture, kGlKindOther, kGlKindCount };

struct GlTally {
  long calls = 0;
  long kinds[kGlKindCount] = {};
  double nanos = 0;
  long timedCalls = 0;
  long phase = 0;
  bool timing = false;
  bool capturing = false;
  std::vector<std::function<void()>> replay;
  std::vector<std::string> trace;
};

GlTally& Tally() {
  static GlTally tally;
  return tally;
}

const vitrel::GLESFunctions& Driver() { return vitrel::DefaultGLESFunctions(); }

// The thread CPU time spent inside the entry point: the driver's share of
// the frame's CPU time on this thread (wall time would count the waits for
// the driver's own threads, which the thread's CPU time does not hold).
// Only counts unless the frame times its calls.
class GlCallTimer {
 public:
  explicit GlCallTimer(GlCallKind kind = kGlKindOther)
      : timing_(Tally().timing && Tally().calls % kSteadyTimedStride == Tally().phase),
        start_(timing_ ? ThreadCpuNanos() : 0.0) {
    if (timing_) ++Tally().timedCalls;
    ++Tally().calls;
    ++Tally().kinds[kind];
  }
  ~GlCallTimer() {
    if (timing_) Tally().nanos += ThreadCpuNanos() - start_;
  }

 private:
  bool timing_;
  double start_;
};

// The thread CPU time one timed call's window holds beyond the call itself:
// the share of the two clock reads that falls between their samples, as
// measured between back-to-back reads.
double ClockReadNanos() {
  double sum = 0;
  for (int i = 0; i < kClockCalibrationReads; ++i) {
    const double a = ThreadCpuNanos();
    sum += ThreadCpuNanos() - a;
  }
  return sum / kClockCalibrationReads;
}

// The uniform values and uniform-buffer bindings the current program draws
// with, as a closure that sets them again.
std::function<void()> SnapshotUniforms() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  std::vector<std::function<void()>> sets;
  GLint count = 0;
  if (program != 0) glGetProgramiv(static_cast<GLuint>(program), GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(static_cast<GLuint>(program), static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program), name);
    if (location < 0) continue;
    switch (type) {
      case GL_FLOAT:
      case GL_FLOAT_VEC2:
      case GL_FLOAT_VEC3:
      case GL_FLOAT_VEC4:
      case GL_FLOAT_MAT3:
      case GL_FLOAT_MAT4: {
        std::vector<GLfloat> v(16);
        glGetUniformfv(static_cast<GLuint>(program), location, v.data());
        sets.push_back([location, type, v] {
          switch (type) {
            case GL_FLOAT:
              glUniform1fv(location, 1, v.data());
              break;
            case GL_FLOAT_VEC2:
              glUniform2fv(location, 1, v.data());
              break;
            case GL_FLOAT_VEC3:
              glUniform3fv(location, 1, v.data());
              break;
            case GL_FLOAT_VEC4:
              glUniform4fv(location, 1, v.data());
              break;
            case GL_FLOAT_MAT3:
              glUniformMatrix3fv(location, 1, GL_FALSE, v.data());
              break;
            default:
              glUniformMatrix4fv(location, 1, GL_FALSE, v.data());
              break;
          }
        });
        break;
      }
      default: {
        std::vector<GLint> v(4);
        glGetUniformiv(static_cast<GLuint>(program), location, v.data());
        sets.push_back([location, type, v] {
          if (type == GL_INT_VEC4) {
            glUniform4iv(location, 1, v.data());
          } else {
            glUniform1iv(location, 1, v.data());
          }
        });
        break;
      }
    }
  }
  GLint bindings = 0;
  glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &bindings);
  for (GLint i = 0; i < bindings; ++i) {
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, static_cast<GLuint>(i), &buffer);
    if (buffer == 0) continue;
    GLint64 start = 0;
    GLint64 size = 0;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, static_cast<GLuint>(i), &start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, static_cast<GLuint>(i), &size);
    sets.push_back([i, buffer, start, size] {
      if (size > 0) {
        glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), static_cast<GLuint>(buffer),
                          static_cast<GLintptr>(start), static_cast<GLsizeiptr>(size));
      } else {
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), static_cast<GLuint>(buffer));
      }
    });
  }
  return [sets] {
    for (const auto& set : sets) set();
  };
}

// When ENGINE_BENCH_GL_TRACE names a file, the steady frame that is captured
// for the replay is also written there as text, one GL call a line: its name
// and arguments, then its callers' return addresses as object+offset (for
// llvm-symbolizer), so that the frames of two builds can be compared call
// by call and each call put down to the code that made it.
const char* TracePath() {
  static const char* path = getenv("ENGINE_BENCH_GL_TRACE");
  return path;
}
constexpr int kTraceDepth = 24;

template <typename A>
void AppendTraceArg(std::string* line, A arg) {
  char text[32];
  if constexpr (std::is_pointer_v<A>) {
    snprintf(text, sizeof text, " %p", static_cast<const void*>(arg));
  } else if constexpr (std::is_floating_point_v<A>) {
    snprintf(text, sizeof text, " %g", static_cast<double>(arg));
  } else {
    snprintf(text, sizeof text, " %lld", static_cast<long long>(arg));
  }
  *line += text;
}

struct GlTracer {
  const char* name;
  template <typename... A>
  void operator()(A... args) const {
    if (!Tally().capturing || TracePath() == nullptr) return;
    std::string line = name;
    (AppendTraceArg(&line, args), ...);
    void* frames[kTraceDepth];
    const int depth = backtrace(frames, kTraceDepth);
    line += " |";
    for (int i = 1; i < depth; ++i) {
      Dl_info info;
      if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) continue;
      // The call site, one byte before the return address.
      const unsigned long offset =
          static_cast<unsigned long>(static_cast<const char*>(frames[i]) - static_cast<const char*>(info.dli_fbase)) -
          1;
      char text[512];
      snprintf(text, sizeof text, " %s+0x%lx", info.dli_fname, offset);
      line += text;
    }
    Tally().trace.push_back(std::move(line));
  }
};

void WriteTrace() {
  if (TracePath() == nullptr) return;
  FILE* file = fopen(TracePath(), "w");
  if (file == nullptr) return;
  for (const std::string& line : Tally().trace) fprintf(file, "%s\n", line.c_str());
  // Each program the frame used, by its attributes and first uniforms, so
  // that programs of two builds (named in another order) can be matched.
  std::vector<GLuint> programs;
  for (const std::string& line : Tally().trace) {
    unsigned program = 0;
    if (sscanf(line.c_str(), "UseProgram %u", &program) != 1 || program == 0) continue;
    bool seen = false;
    for (GLuint p : programs) seen = seen || p == program;
    if (!seen) programs.push_back(program);
  }
  for (GLuint program : programs) {
    fprintf(file, "# program %u:", program);
    GLint count = 0;
    char name[128];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
      glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
      fprintf(file, " %s", name);
    }
    fprintf(file, " /");
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
      glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
      fprintf(file, " %s", name);
    }
    fprintf(file, "\n");
  }
  fclose(file);
}

void Record(std::function<void()> call) {
  if (Tally().capturing) Tally().replay.push_back(std::move(call));
}

// Every entry counts and is timed; state and draw entries are recorded for
// the replay (reads, deletes and read-backs are not part of it).
#define WHOLE_RECORDED_KIND(NAME, KIND, PARAMS, ARGS) \
  t.NAME = [] PARAMS {                                \
    Record([=] { Driver().NAME ARGS; });              \
    GlTracer{#NAME} ARGS;                             \
    GlCallTimer timer(KIND);                          \
    Driver().NAME ARGS;                               \
  }
#define WHOLE_RECORDED(NAME, PARAMS, ARGS) WHOLE_RECORDED_KIND(NAME, kGlKindOther, PARAMS, ARGS)
#define WHOLE_PLAIN(NAME, RET, PARAMS, ARGS) \
  t.NAME = [] PARAMS -> RET {                \
    GlTracer{#NAME} ARGS;                    \
    GlCallTimer timer;                       \
    return Driver().NAME ARGS;               \
  }

const vitrel::GLESFunctions& WholeTable() {
  static const vitrel::GLESFunctions table = [] {
    vitrel::GLESFunctions t = Driver();
    WHOLE_RECORDED_KIND(ActiveTexture, kGlKindTexture, (GLenum a), (a));
    WHOLE_RECORDED(BindBuffer, (GLenum a, GLuint b), (a, b));
    WHOLE_RECORDED(BindFramebuffer, (GLenum a, GLuint b), (a, b));
    WHOLE_RECORDED_KIND(BindTexture, kGlKindTexture, (GLenum a, GLuint b), (a, b));
    WHOLE_RECORDED(BlendEquationSeparate, (GLenum a, GLenum b), (a, b));
    WHOLE_RECORDED(BlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d));
    WHOLE_RECORDED(Clear, (GLbitfield a), (a));
    WHOLE_RECORDED(ClearColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d));
    WHOLE_RECORDED(ClearDepthf, (GLfloat a), (a));
    WHOLE_RECORDED(ClearStencil, (GLint a), (a));
    WHOLE_RECORDED(ColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d));
    WHOLE_RECORDED(CullFace, (GLenum a), (a));
    WHOLE_PLAIN(DeleteBuffers, void, (GLsizei a, const GLuint* b), (a, b));
    WHOLE_PLAIN(DeleteProgram, void, (GLuint a), (a));
    WHOLE_PLAIN(DeleteTextures, void, (GLsizei a, const GLuint* b), (a, b));
    WHOLE_RECORDED(DepthFunc, (GLenum a), (a));
    WHOLE_RECORDED(DepthMask, (GLboolean a), (a));
    WHOLE_RECORDED(Disable, (GLenum a), (a));
    WHOLE_RECORDED(DisableVertexAttribArray, (GLuint a), (a));
    t.DrawArrays = [](GLenum a, GLint b, GLsizei c) {
      if (Tally().capturing) {
        std::function<void()> uniforms = SnapshotUniforms();
        Record([=] {
          uniforms();
          Driver().DrawArrays(a, b, c);
        });
      }
      GlTracer{"DrawArrays"}(a, b, c);
      GlCallTimer timer(kGlKindDraw);
      Driver().DrawArrays(a, b, c);
    };
    t.DrawElements = [](GLenum a, GLsizei b, GLenum c, const void* d) {
      if (Tally().capturing) {
        std::function<void()> uniforms = SnapshotUniforms();
        Record([=] {
          uniforms();
          Driver().DrawElements(a, b, c, d);
        });
      }
      GlTracer{"DrawElements"}(a, b, c, d);
      GlCallTimer timer(kGlKindDraw);
      Driver().DrawElements(a, b, c, d);
    };
    t.DrawElementsBaseVertex = [](GLenum a, GLsizei b, GLenum c, const void* d, GLint e) {
      if (Tally().capturing) {
        std::function<void()> uniforms = SnapshotUniforms();
        Record([=] {
          uniforms();
          Driver().DrawElementsBaseVertex(a, b, c, d, e);
        });
      }
      GlTracer{"DrawElementsBaseVertex"}(a, b, c, d, e);
      GlCallTimer timer(kGlKindDraw);
      Driver().DrawElementsBaseVertex(a, b, c, d, e);
    };
    WHOLE_RECORDED(Enable, (GLenum a), (a));
    WHOLE_RECORDED(EnableVertexAttribArray, (GLuint a), (a));
    WHOLE_RECORDED(FrontFace, (GLenum a), (a));
    WHOLE_PLAIN(GetError, GLenum, (void), ());
    WHOLE_PLAIN(GetFloatv, void, (GLenum a, GLfloat * b), (a, b));
    WHOLE_PLAIN(GetIntegerv, void, (GLenum a, GLint * b), (a, b));
    WHOLE_PLAIN(GetString, const GLubyte*, (GLenum a), (a));
    WHOLE_RECORDED(LineWidth, (GLfloat a), (a));
    WHOLE_RECORDED(PixelStorei, (GLenum a, GLint b), (a, b));
    WHOLE_RECORDED(PolygonOffset, (GLfloat a, GLfloat b), (a, b));
    WHOLE_PLAIN(ReadPixels, void, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g),
                (a, b, c, d, e, f, g));
    WHOLE_RECORDED(Scissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d));
    WHOLE_RECORDED(StencilFuncSeparate, (GLenum a, GLenum b, GLint c, GLuint d), (a, b, c, d));
    WHOLE_RECORDED(StencilMaskSeparate, (GLenum a, GLuint b), (a, b));
    WHOLE_RECORDED(StencilOpSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d));
    WHOLE_RECORDED(UseProgram, (GLuint a), (a));
    WHOLE_RECORDED(VertexAttrib4f, (GLuint a, GLfloat b, GLfloat c, GLfloat d, GLfloat e), (a, b, c, d, e));
    WHOLE_RECORDED_KIND(VertexAttribPointer, kGlKindAttribPointer,
                        (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f), (a, b, c, d, e, f));
    WHOLE_RECORDED(Viewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d));
    return t;
  }();
  return table;
}

#undef WHOLE_RECORDED
#undef WHOLE_RECORDED_KIND
#undef WHOLE_PLAIN

// --- The host: network, engine application and data folder, once per
// process.

struct WholeHost {
  bool ok = false;
  std::unique_ptr<qtk_test::TempDir> dir;
  DemoNetwork network;
  DemoRequestLog log;
};

WholeHost& Host() {
  static WholeHost* host = [] {
    auto* h = new WholeHost();  // lives with the process
    h->dir = std::make_unique<qtk_test::TempDir>("whole-path-bench");
    const std::string data = h->dir->path() + "/data";
    h->ok = DemoMakeDirs(data) && h->log.Open(h->dir->path() + "/requests.log") && h->network.Start(false, &h->log) &&
            DemoOpenDisplay() && DemoInitEngine(data);
    return h;
  }();
  return *host;
}

DemoCamera CityCamera(double dLon) {
  const bmd::LonLatAnchor centre = bmd::CityLonLatAnchor();
  return DemoCamera{centre.lon + dLon, centre.lat, kWholeZoom, kWholePitch, 0.0f};
}

bool AllVisibleReady(DemoMap* map) {
  const DemoVisible visible = DemoCountVisible(map);
  return visible.visible > 0 && visible.ready == visible.visible;
}

// Creates the map, places the camera after its first frame and renders
// until every visible tile is on the GPU; the milliseconds from creation,
// or a negative value when the bound passed first.
double CreateUntilComplete(DemoMap* map) {
  DemoSurfaceSize size;
  size.width = kWholeWidth;
  size.height = kWholeHeight;
  map->index = 0;
  const auto start = std::chrono::steady_clock::now();
  if (!DemoCreateMap(map, size) || map->deviceId == -1) return -1.0;
  DemoRenderFrame(map);
  if (!DemoSetCamera(map, CityCamera(0.0))) return -1.0;
  while (std::chrono::steady_clock::now() - start < kWholeBound) {
    DemoRenderFrame(map);
    if (AllVisibleReady(map)) return DemoMillisSince(start);
  }
  return -1.0;
}

void DestroyMap(std::unique_ptr<DemoMap> map) {
  std::vector<std::unique_ptr<DemoMap>> maps;
  maps.push_back(std::move(map));
  DemoDestroyMaps(&maps);
}

void BM_FirstCompleteFrame(benchmark::State& state) {
  const bool cold = state.range(0) == 0;
  if (!Host().ok) {
    state.SkipWithError("the host did not start");
    return;
  }
  double millis = 0;
  double tiles = 0;
  double requested = 0;
  for (auto _ : state) {
    if (cold) OrvoEngineApp::GetInstance()->clearMapDataCache();
    const DemoFlow before = DemoReadFlow();
    auto map = std::make_unique<DemoMap>();
    const double ms = CreateUntilComplete(map.get());
    const DemoFlow after = DemoReadFlow();
    DestroyMap(std::move(map));
    if (ms < 0) {
      state.SkipWithError("the map did not complete in time");
      return;
    }
    state.SetIterationTime(ms / 1e3);
    millis += ms;
    tiles += static_cast<double>(after.onGpu - before.onGpu);
    requested += static_cast<double>(after.requested - before.requested);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = millis / n;
  state.counters["tiles"] = tiles / n;
  state.counters["requested"] = requested / n;
  state.counters["tiles/s"] = millis > 0 ? tiles / (millis / 1e3) : 0.0;
}
BENCHMARK(BM_FirstCompleteFrame)->Arg(0)->Arg(1)->ArgName("warm")->Iterations(1)->UseManualTime();

void BM_SteadyFrame(benchmark::State& state) {
  if (!Host().ok) {
    state.SkipWithError("the host did not start");
    return;
  }
  // A map that did not complete in time is measured as it is drawn
  // (counter "complete" 0).
  auto map = std::make_unique<DemoMap>();
  const bool complete = CreateUntilComplete(map.get()) >= 0;
  if (map->deviceId == -1) {
    DestroyMap(std::move(map));
    state.SkipWithError("the map has no render device");
    return;
  }
  state.counters["complete"] = complete ? 1 : 0;
  for (int i = 0; i < kSteadyWarmFrames; ++i) DemoRenderFrame(map.get());
  vitrel::SetGLESFunctions(&WholeTable());
  const double clockRead = ClockReadNanos();
  double renderCpu = 0;
  double timedRenderCpu = 0;
  double glCpu = 0;
  long calls = 0;
  long kinds[kGlKindCount] = {};
  long frames = 0;
  long timedFrames = 0;
  double replayCpu = 0;
  long replayFrames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSteadyFrames; ++i) {
      const bool timed = i % kSteadyTimedEvery == kSteadyTimedEvery - 1;
      Tally().calls = 0;
      for (long& kind : Tally().kinds) kind = 0;
      Tally().nanos = 0;
      Tally().timedCalls = 0;
      Tally().phase = timedFrames % kSteadyTimedStride;
      Tally().timing = timed;
      const double cpu0 = ThreadCpuNanos();
      DemoRenderFrame(map.get());
      const double cpu = ThreadCpuNanos() - cpu0;
      Tally().timing = false;
      if (timed) {
        timedRenderCpu += cpu;
        glCpu += (Tally().nanos - static_cast<double>(Tally().timedCalls) * clockRead) *
                 static_cast<double>(kSteadyTimedStride);
        ++timedFrames;
      } else {
        renderCpu += cpu;
        calls += Tally().calls;
        for (int k = 0; k < kGlKindCount; ++k) kinds[k] += Tally().kinds[k];
        ++frames;
      }
    }
    // One frame captured, then replayed plainly as often as the engine drew.
    Tally().replay.clear();
    Tally().trace.clear();
    Tally().capturing = true;
    DemoRenderFrame(map.get());
    Tally().capturing = false;
    WriteTrace();
    // The plain program presents its frames as the engine's device does:
    // the swap, then the frame handed to the driver through a throttle of
    // the same depth.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    vitrel::GlFrameThrottle throttle;
    for (int i = 0; i < kSteadyFrames; ++i) {
      const double cpu0 = ThreadCpuNanos();
      for (const auto& call : Tally().replay) call();
      if (surface != EGL_NO_SURFACE) eglSwapBuffers(display, surface);
      throttle.EndFrame(true);
      replayCpu += ThreadCpuNanos() - cpu0;
      ++replayFrames;
    }
    throttle.Release();
    glFinish();
  }
  vitrel::SetGLESFunctions(nullptr);
  DestroyMap(std::move(map));
  const double f = static_cast<double>(frames);
  const double tf = static_cast<double>(timedFrames);
  const double render = renderCpu / f;
  const double gl = tf > 0 ? glCpu / tf : 0.0;
  const double replay = replayFrames > 0 ? replayCpu / static_cast<double>(replayFrames) : 0.0;
  state.counters["engine_cpu_us"] = (render - gl) / kMicrosPerMilli;
  state.counters["render_cpu_us"] = render / kMicrosPerMilli;
  state.counters["gl_cpu_us"] = gl / kMicrosPerMilli;
  state.counters["timed_render_cpu_us"] = tf > 0 ? timedRenderCpu / tf / kMicrosPerMilli : 0.0;
  state.counters["clock_read_ns"] = clockRead;
  state.counters["gl_calls"] = static_cast<double>(calls) / f;
  state.counters["gl_draws"] = static_cast<double>(kinds[kGlKindDraw]) / f;
  state.counters["gl_attrib_pointers"] = static_cast<double>(kinds[kGlKindAttribPointer]) / f;
  state.counters["gl_texture_binds"] = static_cast<double>(kinds[kGlKindTexture]) / f;
  state.counters["gl_other"] = static_cast<double>(kinds[kGlKindOther]) / f;
  state.counters["replay_cpu_us"] = replay / kMicrosPerMilli;
  state.counters["replay_calls"] = static_cast<double>(Tally().replay.size());
  const double overhead = replay > 0 ? render / replay : 0.0;
  state.counters["overhead_x"] = overhead;
  // The ratio once more as the row's label, for the goals table.
  char label[64];
  snprintf(label, sizeof label, "engine overhead %.3fx the plain replay", overhead);
  state.SetLabel(label);
}
BENCHMARK(BM_SteadyFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PanMemory(benchmark::State& state) {
  if (!Host().ok) {
    state.SkipWithError("the host did not start");
    return;
  }
  auto map = std::make_unique<DemoMap>();
  const bool complete = CreateUntilComplete(map.get()) >= 0;
  if (map->deviceId == -1) {
    DestroyMap(std::move(map));
    state.SkipWithError("the map has no render device");
    return;
  }
  state.counters["complete"] = complete ? 1 : 0;
  long rssMid = 0;
  long rssEnd = 0;
  for (auto _ : state) {
    double offset = 0;
    double step = kPanStepDegrees;
    for (int frame = 1; frame <= kPanFrames; ++frame) {
      offset += step;
      if (offset > kPanReachDegrees || offset < -kPanReachDegrees) step = -step;
      DemoSetCamera(map.get(), CityCamera(offset));
      DemoRenderFrame(map.get());
      if (frame == kPanMidFrame) rssMid = DemoCurrentRssKb();
      if (frame % kPanSampleFrames == 0) {
        state.counters["rss" + std::to_string(frame) + "_mib"] = static_cast<double>(DemoCurrentRssKb()) / 1024.0;
      }
    }
    rssEnd = DemoCurrentRssKb();
  }
  DestroyMap(std::move(map));
  state.counters["peak_rss_mib"] = static_cast<double>(DemoPeakRssKb()) / 1024.0;
  state.counters["rss500_mib"] = static_cast<double>(rssMid) / 1024.0;
  state.counters["rss1000_mib"] = static_cast<double>(rssEnd) / 1024.0;
  state.counters["stable"] =
      rssMid > 0 && static_cast<double>(rssEnd - rssMid) < kRssStableFraction * static_cast<double>(rssMid) ? 1 : 0;
}
BENCHMARK(BM_PanMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
