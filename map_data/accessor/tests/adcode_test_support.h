// A recording data source for the administrative-code accessor tests: every
// object it makes writes its creation and destruction to one journal.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/accessor/adcode_service.h"

namespace data_engine_test {

using namespace data_engine;

class Journal {
 public:
  void add(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A persistence without files.
class EmptyPersistence : public adcode::DataPersistence {
 public:
  EmptyPersistence() : adcode::DataPersistence(0) {}
  int32_t readRegionTileMap(int32_t, adcode::Bytes*, int32_t*) override { return -1; }
  int32_t readRegionShape(int32_t, adcode::Bytes*, int32_t*) override { return -1; }
  int32_t readNamedFile(const char*, adcode::Bytes*) override { return -1; }
  const char* getFilePath() override { return "/nowhere/global.db"; }
};

// Makes an owned object whose deletion is journalled as `line`.
template <typename T, typename... Args>
AdcodeOwned<T> Journalled(Journal* journal, const std::string& line, Args&&... args) {
  return AdcodeOwned<T>(new T(std::forward<Args>(args)...), [journal, line](T* p) {
    journal->add(line);
    delete p;
  });
}

class RecordingSource : public AdcodeDataSource {
 public:
  explicit RecordingSource(Journal* journal) : journal_(journal) {}

  AdcodeOwned<adcode::DataPersistence> openDomestic(const std::string& dir, int32_t /*flags*/, int32_t /*language*/,
                                                    adcode::IAdcodeDataListener* listener) override {
    journal_->add("open domestic " + dir);
    lastListener = listener;
    if (!domesticExists) return nullptr;
    return AdcodeOwned<adcode::DataPersistence>(new EmptyPersistence(), [this](adcode::DataPersistence* p) {
      journal_->add("delete domestic persistence");
      delete p;
    });
  }
  AdcodeOwned<veld::Adcode> createDomestic(adcode::DataPersistence* persistence, int32_t* status) override {
    AdcodeOwned<veld::Adcode> adcode = Journalled<veld::Adcode>(journal_, "delete adcode", persistence);
    *status = domesticInit;
    if (domesticInit != kAdcodeOk) return nullptr;
    return adcode;
  }
  bool overseasFileInPlace(const std::string& /*dir*/) override { return false; }
  bool overseasFileExists(const std::string& /*dir*/) override { return overseasExists; }
  AdcodeOwned<adcode::DataPersistence> openOverseas(const std::string& dir, int32_t /*language*/) override {
    journal_->add("open overseas " + dir);
    onOpenOverseas();
    return AdcodeOwned<adcode::DataPersistence>(new EmptyPersistence(), [this](adcode::DataPersistence* p) {
      journal_->add("delete overseas persistence");
      delete p;
    });
  }
  AdcodeOwned<veld::OverseasAdcode> createOverseas(adcode::DataPersistence* persistence, int32_t* status) override {
    *status = kAdcodeOk;
    return Journalled<veld::OverseasAdcode>(journal_, "delete overseas", persistence);
  }
  AdcodeOwned<adcode::ShareTileUrDBParser> createShareTileUrParser(const std::string& dir) override {
    journal_->add("open parser " + dir);
    return Journalled<adcode::ShareTileUrDBParser>(journal_, "delete parser", 1);
  }
  bool removeDataFile(adcode::DataPersistence* /*persistence*/) override {
    journal_->add("remove global domestic persistence");
    return true;
  }

  // Called inside openOverseas (the threaded tests hold the creation there).
  virtual void onOpenOverseas() {}

  bool domesticExists = true;
  AdcodeStatus domesticInit = kAdcodeOk;
  bool overseasExists = true;
  adcode::IAdcodeDataListener* lastListener = nullptr;

 protected:
  Journal* journal_;
};

}  // namespace data_engine_test
