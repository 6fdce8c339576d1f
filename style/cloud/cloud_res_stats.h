// Statistics events of the cloud resources: the text "cloudres" = the
// action, then the named text fields, recorded in the map's category when
// the host's statistics service accepts it.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace style_cloud {

using CloudResEventField = std::pair<const char*, std::string>;

void TrackCloudResEvent(const char* action, std::initializer_list<CloudResEventField> fields);

}  // namespace style_cloud
