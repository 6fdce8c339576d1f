// A recording data source for the administrative-code accessor tests: every
// data object it makes writes its creation and destruction to one journal.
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

class RecordedPersistence : public AdcodeDataPersistence {
 public:
  RecordedPersistence(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  ~RecordedPersistence() override { journal_->add("delete " + name_); }
  bool removeGlobalFile() override {
    journal_->add("remove global " + name_);
    return true;
  }

 private:
  Journal* journal_;
  std::string name_;
};

class RecordedAdcode : public AdcodeData {
 public:
  RecordedAdcode(Journal* journal, AdcodeStatus result) : journal_(journal), result_(result) {}
  ~RecordedAdcode() override { journal_->add("delete adcode"); }
  AdcodeStatus init() override { return result_; }

 private:
  Journal* journal_;
  AdcodeStatus result_;
};

class RecordedOverseas : public OverseasAdcodeData {
 public:
  explicit RecordedOverseas(Journal* journal) : journal_(journal) {}
  ~RecordedOverseas() override { journal_->add("delete overseas"); }
  AdcodeStatus init() override { return kAdcodeOk; }

 private:
  Journal* journal_;
};

class RecordedParser : public ShareTileUrParser {
 public:
  explicit RecordedParser(Journal* journal) : journal_(journal) {}
  ~RecordedParser() override { journal_->add("delete parser"); }
  int32_t init() override { return 0; }

 private:
  Journal* journal_;
};

class RecordingSource : public AdcodeDataSource {
 public:
  explicit RecordingSource(Journal* journal) : journal_(journal) {}

  std::unique_ptr<AdcodeDataPersistence> openDomestic(const std::string& dir, IAdcodeDataListener* listener) override {
    journal_->add("open domestic " + dir);
    lastListener = listener;
    if (!domesticExists) return nullptr;
    return std::unique_ptr<AdcodeDataPersistence>(new RecordedPersistence(journal_, "domestic persistence"));
  }
  std::unique_ptr<AdcodeData> createDomestic(AdcodeDataPersistence* /*persistence*/) override {
    return std::unique_ptr<AdcodeData>(new RecordedAdcode(journal_, domesticInit));
  }
  bool overseasFileExists(const std::string& /*dir*/) override { return overseasExists; }
  std::unique_ptr<AdcodeDataPersistence> openOverseas(const std::string& dir) override {
    journal_->add("open overseas " + dir);
    onOpenOverseas();
    return std::unique_ptr<AdcodeDataPersistence>(new RecordedPersistence(journal_, "overseas persistence"));
  }
  std::unique_ptr<OverseasAdcodeData> createOverseas(AdcodeDataPersistence* /*persistence*/) override {
    return std::unique_ptr<OverseasAdcodeData>(new RecordedOverseas(journal_));
  }
  std::unique_ptr<ShareTileUrParser> createShareTileUrParser(const std::string& dir) override {
    journal_->add("open parser " + dir);
    return std::unique_ptr<ShareTileUrParser>(new RecordedParser(journal_));
  }

  // Called inside openOverseas (the threaded tests hold the creation there).
  virtual void onOpenOverseas() {}

  bool domesticExists = true;
  AdcodeStatus domesticInit = kAdcodeOk;
  bool overseasExists = true;
  IAdcodeDataListener* lastListener = nullptr;

 protected:
  Journal* journal_;
};

}  // namespace data_engine_test
