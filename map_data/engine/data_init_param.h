// The data initialisation parameters of the data module, copied whole into
// the data engine. The application layer fills the first six fields from its
// own configuration; empty texts are accepted and handled where they are used.
#pragma once

#include <stdint.h>

#include <string>

namespace data_engine {

struct DataInitParam {
  // Value of lnds_debug_switch that turns the lane-level debug switch on.
  static constexpr int32_t kLndsDebugOn = 1;

  std::string online_data_path;  // online data of both providers (the host's cache directory wins)
  std::string root_path;         // configuration root of the standard provider
  std::string config_file;       // used when config_data is empty
  std::string config_data;       // configuration document text; wins over config_file
  std::string offline_data_path;
  std::string second_offline_data_path;
  std::string extra_path;
  std::string lnds_root_path;
  std::string lnds_config_file;
  std::string lnds_config_data;
  std::string lnds_offline_data_path;
  std::string debug_path;
  int32_t lnds_debug_switch = 0;
  std::string lnds_project;
  std::string reserved_text;  // copied, not read
};

}  // namespace data_engine
