// Hand-off channels between a device's logic thread and its GL thread, and
// the canvas views a device hosts with one command channel each.
//
// FrameHandoffChannel is a lock-protected triple buffer: the logic thread
// writes the write slot and commits it (write <-> middle); the GL thread
// fetches (middle <-> read) and reads the read slot. The device keeps its
// per-frame values in such channels; each canvas view records its drawing as
// a list of commands into a CCanvasCommandChannel, which the GL thread
// executes.
#pragma once

#include <stdint.h>

#include <mutex>
#include <utility>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
}

namespace veld {

// Modes of a hand-off channel.
enum HandoffMode : int16_t {
  kHandoffLatestWins = 0,   // the writer never waits; an untaken value is replaced
  kHandoffWriterWaits = 1,  // a commit waits until the reader took the previous value
  kHandoffNoLock = 2,       // no lock (both ends on one thread)
};

// States of a hand-off channel.
inline constexpr int16_t kHandoffCommitted = 1;  // the middle slot holds a new value
inline constexpr int16_t kHandoffTaken = 4368;   // the reader took the last value

template <class T>
class FrameHandoffChannel {
 public:
  explicit FrameHandoffChannel(int16_t mode = kHandoffLatestWins) : m_mode(mode) {}
  // All three slots start as `initial`.
  FrameHandoffChannel(int16_t mode, const T& initial)
      : m_write(initial), m_middle(initial), m_read(initial), m_mode(mode) {}
  FrameHandoffChannel(const FrameHandoffChannel&) = delete;
  FrameHandoffChannel& operator=(const FrameHandoffChannel&) = delete;

  // Writer side: the write slot (owned by the writer between commits).
  T& writeSlot() { return m_write; }
  // Reader side: the read slot (owned by the reader between fetches).
  T& readSlot() { return m_read; }

  // Writer: hands the write slot over. In mode 1 a value the reader has not
  // taken yet holds the writer until it is taken.
  void commit() {
    if (m_mode == kHandoffNoLock) {
      commitLocked();
      return;
    }
    qtk::AutoLock lock(m_lock);
    // Woken only by a fetch, but a wake-up may come without one: re-check.
    while (m_mode == kHandoffWriterWaits && m_state == kHandoffCommitted) m_lock.Wait();
    commitLocked();
  }

  // Reader: takes the last committed value into the read slot; true when
  // there was a new one (otherwise the read slot keeps the previous value).
  bool fetch() {
    if (m_mode == kHandoffNoLock) return fetchLocked();
    qtk::AutoLock lock(m_lock);
    const bool taken = fetchLocked();
    if (m_mode == kHandoffWriterWaits) m_lock.Signal();
    return taken;
  }

  int16_t mode() const { return m_mode; }
  int16_t state() {
    if (m_mode == kHandoffNoLock) return m_state;
    qtk::AutoLock lock(m_lock);
    return m_state;
  }

 private:
  void commitLocked() {
    std::swap(m_write, m_middle);
    m_state = kHandoffCommitted;
  }
  bool fetchLocked() {
    if (m_state != kHandoffCommitted) return false;
    std::swap(m_middle, m_read);
    m_state = kHandoffTaken;
    return true;
  }

  qtk::Mutex m_lock;
  T m_write{};
  T m_middle{};
  T m_read{};
  const int16_t m_mode;
  int16_t m_state = kHandoffTaken;
};

// ---------------------------------------------------------------------------
// Canvas commands and views

// One recorded drawing command of a canvas view; executed on the GL thread.
class CCanvasCommand : public vitrel::RefCounted {
 public:
  ~CCanvasCommand() override {}
  // The device passes 0.
  virtual void execute(int32_t arg) = 0;
};

using CanvasCommandList = std::vector<vitrel::SmartPtr<CCanvasCommand>>;

// A channel of command lists between the two threads of a device. A new
// channel carries one reference (its creator's).
class CCanvasCommandChannel : public vitrel::RefCounted {
 public:
  CCanvasCommandChannel() : m_channel(kHandoffLatestWins) {}
  ~CCanvasCommandChannel() override {}

  // Logic thread: the list being recorded.
  CanvasCommandList& writeList() { return m_channel.writeSlot(); }
  // Logic thread: hands the recorded list over and empties the new write
  // list, releasing commands the GL thread never took.
  void commit();
  // GL thread: takes the last committed list (when there is a new one).
  bool fetch() { return m_channel.fetch(); }
  // GL thread: executes the read list in order with `arg`. Without a new
  // commit since the last fetch the same list runs again.
  void execute(int32_t arg);
  // GL thread: the list that execute runs.
  const CanvasCommandList& readList() { return m_channel.readSlot(); }

 private:
  FrameHandoffChannel<CanvasCommandList> m_channel;
};

// Records the commands of one canvas view into a channel for one frame.
class CCanvasCommandSink {
 public:
  explicit CCanvasCommandSink(CCanvasCommandChannel* channel) : m_channel(channel) {}
  // Releases the channel.
  virtual ~CCanvasCommandSink() {}
  CCanvasCommandSink(const CCanvasCommandSink&) = delete;
  CCanvasCommandSink& operator=(const CCanvasCommandSink&) = delete;

  // Takes a reference to `command` and appends it to the write list; a null
  // command is ignored.
  virtual void append(CCanvasCommand* command);
  virtual void noop() {}

 private:
  vitrel::SmartPtr<CCanvasCommandChannel> m_channel;
};

// What attaching a canvas view to a render system tells its host.
struct CanvasSetupRecord {
  bool attached = false;
  int32_t width = 0;
  int32_t height = 0;
};

// A 2D canvas drawing context hosted by a render device. The drawing itself
// belongs to the canvas subsystem; the device only uses these operations.
class CCanvasView {
 public:
  virtual ~CCanvasView() {}
  virtual CanvasSetupRecord attachRenderSystem(vitrel::RenderSystem* renderSystem) = 0;
  virtual void setup(int32_t width, int32_t height) = 0;
  virtual void releaseGPUResources() = 0;
  virtual void changeScale(float scale) = 0;
  // Logic thread: records this frame's drawing into `sink`.
  virtual void recordCommands(CCanvasCommandSink* sink) = 0;
  // Whether the view holds nothing of a render system, so that it may be
  // deleted away from the render thread (a destroy task that never ran).
  virtual bool deletableWithoutContext() const { return false; }
};

// The manager's hold on one canvas view. A frame calls the view only under
// the slot's mutex and only while the slot still names it; removing the
// view clears the slot under that mutex, so once the view is removed no
// call is running in it or can reach it, and its owner may delete it.
struct CanvasViewSlot : public vitrel::RefCounted {
  std::mutex mutex;
  CCanvasView* view = nullptr;
};

// One canvas view of a device with its command channel. `view` identifies
// the view; calls go through `slot`.
struct CanvasViewEntry {
  CCanvasView* view = nullptr;
  vitrel::SmartPtr<CanvasViewSlot> slot;
  vitrel::SmartPtr<CCanvasCommandChannel> channel;
};

// The canvas views of the render devices, one list per device id (0 to 8),
// each in insertion order.
class CCanvasViewManager {
 public:
  static constexpr int32_t kDeviceLists = 9;

  CCanvasViewManager();
  ~CCanvasViewManager();
  CCanvasViewManager(const CCanvasViewManager&) = delete;
  CCanvasViewManager& operator=(const CCanvasViewManager&) = delete;

  // False for a device id outside 0..8 or a null view; otherwise appends the
  // view with a new command channel.
  bool addCanvasView(int32_t deviceId, CCanvasView* view);
  int32_t getCanvasViewCount(int32_t deviceId);
  // Null when out of range.
  CCanvasView* getCanvasView(int32_t deviceId, int32_t index);
  // (null, null) when out of range; the channel reference is a counted copy.
  CanvasViewEntry getCanvasEntry(int32_t deviceId, int32_t index);
  bool containsCanvasView(CCanvasView* view);
  // Erases the first entry of `view` and returns its device id, or -1.
  // Waits for a call into the view another thread is making; from its
  // return on the manager never calls the view again.
  int32_t removeCanvasView(CCanvasView* view);
  // Empties the device's list (ids outside 0..8 are ignored) as
  // removeCanvasView does for each view; the views removed, in order.
  std::vector<CCanvasView*> clearCanvasViews(int32_t deviceId);

  // Logic thread (the device's culling): every canvas view of `deviceId`
  // records into its channel, then every channel is committed.
  void recordFrame(int32_t deviceId);
  // GL thread: fetch every channel of `deviceId`; the number fetched (the
  // canvas views that draw on the device this frame).
  int32_t fetchFrame(int32_t deviceId);
  // GL thread: execute every channel's read list of `deviceId` with `arg`.
  void executeFrame(int32_t deviceId, int32_t arg);
  // Any thread: gives every canvas view of `deviceId` the new scale.
  void changeScale(int32_t deviceId, float scale);

 private:
  static bool validDevice(int32_t deviceId) { return deviceId >= 0 && deviceId < kDeviceLists; }

  qtk::RWLock m_lock;
  std::vector<std::vector<CanvasViewEntry>> m_lists;
};

}  // namespace veld
