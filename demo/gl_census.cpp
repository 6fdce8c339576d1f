// mapdemo's definitions of the EGL and GL calls that make and delete
// contexts, surfaces and GL objects: each records what it made or deleted,
// then passes the call on to the driver's own function (the next
// definition of its name). See gl_census.h.
#include "demo/gl_census.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#define DEMO_CENSUS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test has its own nested #if because a compiler without __has_feature could not parse
// it in the same condition as the defined() check.
#define DEMO_CENSUS_ASAN 1
#endif
#endif
#ifndef DEMO_CENSUS_ASAN
#define DEMO_CENSUS_ASAN 0
#endif
#if DEMO_CENSUS_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace demo_census {
namespace {

// GL's object kinds; programs and shaders share one name space.
enum GlKind : int {
  // The values index Group::names, so kKindCount has to stay last; it sizes that array.
  kTexture,
  kBuffer,
  kFramebuffer,
  kRenderbuffer,
  kProgramOrShader,
  kVertexArray,
  kSampler,
  kKindCount
};

// The objects of one share group: its contexts made with each other as the
// share context.
struct Group {
  // When this falls to zero the whole group is erased, and its remaining names and syncs stop
  // counting with it.
  int contexts = 0;
  std::set<GLuint> names[kKindCount];
  std::set<GLsync> syncs;
};

// The mutex covers all the other fields. It is not recursive, so a wrapped call made on the same
// thread while the lock is held would deadlock; the wrappers therefore call the driver's create
// and delete functions outside it.
struct Book {
  std::mutex mutex;
  // Group numbers only count up, so the number of an erased group is not given out again.
  int nextGroup = 1;
  std::unordered_map<EGLContext, int> groupOf;
  std::map<int, Group> groups;
  std::set<EGLSurface> surfaces;
};

Book& TheBook() {
  static Book* book = new Book();  // lives with the process: GL calls may come at its end
  return *book;
}

// RTLD_NEXT searches after the object this code is in. A plain call by name would come back to the
// definition here and recurse without end. Callers keep the result in a function static, so each
// name is looked up once.
template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The group of the context current on this thread (null: none known).
Group* CurrentGroup(Book& book) {
  // The caller must hold the book's lock, and may use the returned pointer only while holding it,
  // since destroying a context can erase the group. Without a current context the lookup finds
  // nothing and the result is null.
  static auto current = Real<EGLContext (*)()>("eglGetCurrentContext");
  auto it = book.groupOf.find(current());
  if (it == book.groupOf.end()) return nullptr;
  auto group = book.groups.find(it->second);
  return group != book.groups.end() ? &group->second : nullptr;
}

// Has to run after the driver's call, which is what fills in the names. A zero is skipped because
// GL returns it when a create call fails.
void Made(GlKind kind, GLsizei n, const GLuint* names) {
  if (n <= 0 || names == nullptr) return;
  Book& book = TheBook();
  std::lock_guard<std::mutex> lock(book.mutex);
  Group* group = CurrentGroup(book);
  if (group == nullptr) return;
  for (GLsizei i = 0; i < n; ++i) {
    if (names[i] != 0) group->names[kind].insert(names[i]);
  }
}

// Has to run before the driver's delete. If thread A deleted name 5 first, the driver could give 5
// to thread B, and A's late erase would then drop B's new object from the book. Zeros and unknown
// names need no check, as erasing them does nothing.
void Deleted(GlKind kind, GLsizei n, const GLuint* names) {
  if (n <= 0 || names == nullptr) return;
  Book& book = TheBook();
  std::lock_guard<std::mutex> lock(book.mutex);
  Group* group = CurrentGroup(book);
  if (group == nullptr) return;
  for (GLsizei i = 0; i < n; ++i) group->names[kind].erase(names[i]);
}

int64_t CountEntries(const char* dir) {
  DIR* d = opendir(dir);
  // Minus one keeps a directory that could not be read apart from an empty one.
  if (d == nullptr) return -1;
  int64_t n = 0;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}

// The open descriptors but sockets and the directory's own descriptor
// while it is read. Sockets are the host network stand-in's connections to
// the tile server: its connection pool opens and closes them as transfers
// come and go, whichever map asked; the engine itself opens none (its
// requests go through the host).
int64_t CountFilesButSockets() {
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return 0;
  int64_t count = 0;
  while (struct dirent* e = readdir(d)) {
    // Opening the directory adds a descriptor that appears in its own listing; without this test
    // every count would be one too high.
    if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(d)) continue;
    char path[96];
    snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
    char target[64] = {};
    // readlink writes no terminator, hence the spare byte. A target cut at 63 characters does no
    // harm, as only the first seven are compared. If the link cannot be read the target stays
    // empty and the descriptor is counted.
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n > 0) target[n] = '\0';
    if (strncmp(target, "socket:", 7) == 0) continue;
    ++count;
  }
  closedir(d);
  return count;
}

}  // namespace

std::string ThreadNames() {
  // Keyed by name, so the output is sorted and threads of one name are gathered: three threads
  // called worker give "worker x3, ".
  std::map<std::string, int> names;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return std::string();
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char path[96];
    snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
    char name[64] = {};
    // A thread can end between the listing and this open. It is then counted under an empty name.
    if (FILE* f = fopen(path, "r")) {
      if (fgets(name, sizeof name, f) == nullptr) name[0] = '\0';
      fclose(f);
    }
    std::string text(name);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    ++names[text];
  }
  closedir(d);
  std::string out;
  for (const auto& entry : names) out += entry.first + " x" + std::to_string(entry.second) + ", ";
  return out;
}

// Unlike the count in the census, this list keeps sockets and the descriptor used to read the
// directory, so it can have more entries than the fds figure.
std::string FileNames() {
  std::string out;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return out;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char path[96];
    snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
    char target[256] = {};
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n > 0) target[n] = '\0';
    out += std::string(e->d_name) + "=" + target + ", ";
  }
  closedir(d);
  return out;
}

std::string Census::Text() const {
  char text[240];
  // The casts match %lld whatever type int64_t is on the platform, and snprintf cuts the text at
  // the buffer's end instead of running past it.
  snprintf(text, sizeof text,
           "threads %lld fds %lld gl %lld egl contexts %lld surfaces %lld resident %lld KiB heap %lld KiB groups %lld",
           static_cast<long long>(threads), static_cast<long long>(fds), static_cast<long long>(glObjects),
           static_cast<long long>(eglContexts), static_cast<long long>(eglSurfaces), static_cast<long long>(residentKb),
           static_cast<long long>(heapKb), static_cast<long long>(eglGroups));
  return text;
}

namespace {

// The bytes the process's allocator has handed out and not had back: the
// address sanitizer's count in a sanitizer build (its allocator replaces
// malloc's), else malloc's own.
int64_t HeapInUseBytes() {
#if DEMO_CENSUS_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  // Both fields are needed: uordblks covers blocks in use inside the arenas, hblkhd the large
  // blocks malloc maps separately.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace

// The /proc files and the heap are read before the lock is taken, so GL calls on other threads do
// not wait for file reads. The figures are therefore taken one after another, not at a single
// instant.
Census Take() {
  Census census;
  census.threads = CountEntries("/proc/self/task");
  census.fds = CountFilesButSockets();
  long pages = 0;
  long resident = 0;
  if (FILE* statm = fopen("/proc/self/statm", "r")) {
    // The second field is the resident size in pages; the first is read only to get past it. A
    // short parse counts as zero.
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(statm);
  }
  // Pages to KiB: with 4096-byte pages, 2500 resident pages become 2500 * 4 = 10000.
  census.residentKb = static_cast<int64_t>(resident) * (sysconf(_SC_PAGESIZE) / 1024);
  census.heapKb = HeapInUseBytes() / 1024;
  Book& book = TheBook();
  std::lock_guard<std::mutex> lock(book.mutex);
  census.eglContexts = static_cast<int64_t>(book.groupOf.size());
  census.eglSurfaces = static_cast<int64_t>(book.surfaces.size());
  census.eglGroups = static_cast<int64_t>(book.groups.size());
  for (const auto& entry : book.groups) {
    for (const std::set<GLuint>& names : entry.second.names) census.glObjects += static_cast<int64_t>(names.size());
    census.glObjects += static_cast<int64_t>(entry.second.syncs.size());
  }
  return census;
}

}  // namespace demo_census

using demo_census::Book;
using demo_census::TheBook;
using demo_census::Real;

extern "C" {

EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share, const EGLint* attributes) {
  static auto real = Real<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>("eglCreateContext");
  EGLContext made = real(display, config, share, attributes);
  if (made == EGL_NO_CONTEXT) return made;
  Book& book = TheBook();
  std::lock_guard<std::mutex> lock(book.mutex);
  auto shared = book.groupOf.find(share);
  // A context joins the group of the one it shares with, if that one is in the book, and otherwise
  // opens a new group. Context A without a share gets group 1, B sharing with A also gets 1, and C
  // without a share gets 2.
  const int group = share != EGL_NO_CONTEXT && shared != book.groupOf.end() ? shared->second : book.nextGroup++;
  book.groupOf[made] = group;
  ++book.groups[group].contexts;
  return made;
}

EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context) {
  static auto real = Real<EGLBoolean (*)(EGLDisplay, EGLContext)>("eglDestroyContext");
  const EGLBoolean done = real(display, context);
  // A failed destroy leaves the book as it is, because the context still exists.
  if (done != EGL_TRUE) return done;
  Book& book = TheBook();
  std::lock_guard<std::mutex> lock(book.mutex);
  auto it = book.groupOf.find(context);
  if (it == book.groupOf.end()) return done;
  // The group is looked up before the context's entry is erased, since the erase invalidates the
  // iterator that holds the group's number.
  auto group = book.groups.find(it->second);
  book.groupOf.erase(it);
  // The group's objects go with its last context.
  if (group != book.groups.end() && --group->second.contexts <= 0) book.groups.erase(group);
  return done;
}

// The common end of both surface creators. A failed creation is passed through unrecorded, so the
// caller sees the driver's own result.
static EGLSurface CensusSurfaceMade(EGLSurface surface) {
  if (surface == EGL_NO_SURFACE) return surface;
  Book& book = TheBook();
  std::lock_guard<std::mutex> lock(book.mutex);
  book.surfaces.insert(surface);
  return surface;
}

EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, EGLNativeWindowType window,
                                  const EGLint* attributes) {
  static auto real =
      Real<EGLSurface (*)(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*)>("eglCreateWindowSurface");
  return CensusSurfaceMade(real(display, config, window, attributes));
}

EGLSurface eglCreatePbufferSurface(EGLDisplay display, EGLConfig config, const EGLint* attributes) {
  static auto real = Real<EGLSurface (*)(EGLDisplay, EGLConfig, const EGLint*)>("eglCreatePbufferSurface");
  return CensusSurfaceMade(real(display, config, attributes));
}

EGLBoolean eglDestroySurface(EGLDisplay display, EGLSurface surface) {
  static auto real = Real<EGLBoolean (*)(EGLDisplay, EGLSurface)>("eglDestroySurface");
  const EGLBoolean done = real(display, surface);
  if (done == EGL_TRUE) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    book.surfaces.erase(surface);
  }
  return done;
}

// Defines one gen and delete pair. The stringized macro arguments give the names looked up in the
// driver, so they must be the exact GL names. Gen records after the driver's call and delete
// before it, as Made and Deleted require.
#define DEMO_CENSUS_GEN_DELETE(gen, del, kind)                       \
  void gen(GLsizei n, GLuint* names) {                               \
    static auto real = Real<void (*)(GLsizei, GLuint*)>(#gen);       \
    real(n, names);                                                  \
    demo_census::Made(demo_census::kind, n, names);                  \
  }                                                                  \
  void del(GLsizei n, const GLuint* names) {                         \
    static auto real = Real<void (*)(GLsizei, const GLuint*)>(#del); \
    demo_census::Deleted(demo_census::kind, n, names);               \
    real(n, names);                                                  \
  }

// These expand inside the extern "C" block, which gives the functions the unmangled names that GL
// callers link to.
DEMO_CENSUS_GEN_DELETE(glGenTextures, glDeleteTextures, kTexture)
DEMO_CENSUS_GEN_DELETE(glGenBuffers, glDeleteBuffers, kBuffer)
DEMO_CENSUS_GEN_DELETE(glGenFramebuffers, glDeleteFramebuffers, kFramebuffer)
DEMO_CENSUS_GEN_DELETE(glGenRenderbuffers, glDeleteRenderbuffers, kRenderbuffer)
DEMO_CENSUS_GEN_DELETE(glGenVertexArrays, glDeleteVertexArrays, kVertexArray)
DEMO_CENSUS_GEN_DELETE(glGenSamplers, glDeleteSamplers, kSampler)

GLuint glCreateProgram() {
  static auto real = Real<GLuint (*)()>("glCreateProgram");
  const GLuint name = real();
  demo_census::Made(demo_census::kProgramOrShader, 1, &name);
  return name;
}

GLuint glCreateShader(GLenum type) {
  static auto real = Real<GLuint (*)(GLenum)>("glCreateShader");
  const GLuint name = real(type);
  demo_census::Made(demo_census::kProgramOrShader, 1, &name);
  return name;
}

// The name leaves the book at the call, even though GL itself keeps a program that is in use until
// it is no longer current.
void glDeleteProgram(GLuint name) {
  static auto real = Real<void (*)(GLuint)>("glDeleteProgram");
  demo_census::Deleted(demo_census::kProgramOrShader, 1, &name);
  real(name);
}

void glDeleteShader(GLuint name) {
  static auto real = Real<void (*)(GLuint)>("glDeleteShader");
  demo_census::Deleted(demo_census::kProgramOrShader, 1, &name);
  real(name);
}

GLsync glFenceSync(GLenum condition, GLbitfield flags) {
  static auto real = Real<GLsync (*)(GLenum, GLbitfield)>("glFenceSync");
  GLsync sync = real(condition, flags);
  // A failed fence is null and is not recorded. Syncs are pointers, not integer names, so they
  // have a set of their own in the group.
  if (sync != nullptr) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    if (demo_census::Group* group = demo_census::CurrentGroup(book)) group->syncs.insert(sync);
  }
  return sync;
}

void glDeleteSync(GLsync sync) {
  static auto real = Real<void (*)(GLsync)>("glDeleteSync");
  {
    // The inner block releases the lock before the driver is called, while still recording the
    // deletion first, in the same order as Deleted.
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    if (demo_census::Group* group = demo_census::CurrentGroup(book)) group->syncs.erase(sync);
  }
  real(sync);
}

}  // extern "C"
