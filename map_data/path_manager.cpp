/*
 * Stores the path texts behind one mutex, so setters and getters may run on different threads.
 * Each getter returns a copy made while the lock is held, which stays valid after a later set.
 * Texts are kept exactly as given, empty ones included.
 */
#include "map_data/path_manager.h"

namespace veld {

void PathManagerImp::setOfflinePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  offlinePath_ = path;
}

void PathManagerImp::setOnlinePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  onlinePath_ = path;
}

void PathManagerImp::setSecondOfflinePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  secondOfflinePath_ = path;
}

// Document text and document file exclude each other: setting one clears the other, so the latest
// call decides which is in force. The root is shared and replaced by both.
void PathManagerImp::setConfigData(const std::string& root, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  configRoot_ = root;
  configData_ = data;
  configFile_.clear();
}

void PathManagerImp::setConfigFile(const std::string& root, const std::string& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  configRoot_ = root;
  configFile_ = file;
  configData_.clear();
}

void PathManagerImp::setDebugPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  debugPath_ = path;
}

std::string PathManagerImp::getOfflinePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return offlinePath_;
}

std::string PathManagerImp::getOnlinePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return onlinePath_;
}

std::string PathManagerImp::getSecondOfflinePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return secondOfflinePath_;
}

// Root and document are fetched by separate calls, each with its own lock, so a setter can run
// between them.
std::string PathManagerImp::getConfigRoot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configRoot_;
}

std::string PathManagerImp::getConfigData() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configData_;
}

std::string PathManagerImp::getConfigFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configFile_;
}

std::string PathManagerImp::getDebugPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return debugPath_;
}

}  // namespace veld
