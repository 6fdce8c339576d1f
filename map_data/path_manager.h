// The path configuration of a data provider: its offline, online, second
// offline and debug directories and its configuration document.
#pragma once

#include <mutex>
#include <string>

namespace veld {

// Placeholder: keeps the texts it is given; prepares no directories, reads no
// configuration document and checks no files yet.
class PathManagerImp {
 public:
  void setOfflinePath(const std::string& path);
  void setOnlinePath(const std::string& path);
  void setSecondOfflinePath(const std::string& path);
  // Configuration document text, with the root its relative paths start at.
  void setConfigData(const std::string& root, const std::string& data);
  // Configuration document file under the root.
  void setConfigFile(const std::string& root, const std::string& file);
  // Accepted and ignored.
  void setExtraPath(const std::string& /*path*/) {}
  void setDebugPath(const std::string& path);

  std::string getOfflinePath() const;
  std::string getOnlinePath() const;
  std::string getSecondOfflinePath() const;
  std::string getConfigRoot() const;
  std::string getConfigData() const;
  std::string getConfigFile() const;
  std::string getDebugPath() const;

 private:
  mutable std::mutex mutex_;
  std::string offlinePath_;
  std::string onlinePath_;
  std::string secondOfflinePath_;
  std::string configRoot_;
  std::string configData_;
  std::string configFile_;
  std::string debugPath_;
};

}  // namespace veld
