// The worker of a 3D model tile overlay: one named thread that runs the
// tasks posted to it (decoding a tile's bytes and building its items) one
// at a time, oldest first. Posting never waits for a running task; the
// worker sleeps until a task comes. Destruction lets a running task finish
// and drops the queued ones unrun.
//
// Threads: Post from any thread (the GL thread); tasks on the worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The name the overlays give their loader's thread.
inline constexpr char kModelTileLoaderName[] = "3d_tile";

class GL3DModelTileLoader {
 public:
  using Task = std::function<void()>;

  explicit GL3DModelTileLoader(std::string name);
  ~GL3DModelTileLoader();
  GL3DModelTileLoader(const GL3DModelTileLoader&) = delete;
  GL3DModelTileLoader& operator=(const GL3DModelTileLoader&) = delete;

  // Appends the task after those queued.
  void Post(Task task);
  // Tasks waiting (not the one running).
  size_t Pending() const;
  const std::string& name() const { return name_; }

 private:
  void Run();

  const std::string name_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool running_ = true;
  std::thread thread_;
};
