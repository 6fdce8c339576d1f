/*
 * Supplies the fallback behaviour shared by the loaders: every data operation refuses with false
 * and touches neither its arguments nor the disk. A derived loader replaces the operations it
 * supports, and calls to the others land here through virtual dispatch.
 */
#include "map_data/loader/map_data_loader.h"

namespace fsdata {

// The number contains no underscore, so the first one in the key ends the type. Names may hold
// more of them: type 93 and a_b give 93_a_b, and two different pairs of type and name cannot give
// the same key.
std::string makeFileKey(veld::DataType type, const std::string& name) { return std::to_string(type) + "_" + name; }

// The data manager may be null and is stored unchecked, so derived loaders test it before use. It
// has to outlive the loader, which can reach it even in its destructor.
MapDataLoader::MapDataLoader(MapDataLoaderKind kind, veld::DataType type, veld::DataManagerServices* dataManager)
    : loaderKind_(kind), dataType_(type), dataManager_(dataManager) {}

MapDataLoader::~MapDataLoader() = default;

// The output string keeps its old content. A caller cannot tell this refusal from a lookup that
// failed in a derived loader.
bool MapDataLoader::getConfigData(veld::DataType, const std::string&, const std::string&, std::string&) {
  return false;
}
bool MapDataLoader::addConfigData(veld::DataType, const std::string&, const std::string&, const std::string&) {
  return false;
}
bool MapDataLoader::getConfigDataWithTable(veld::DataType, const std::string&, const std::string&, const std::string&,
                                           std::string&) {
  return false;
}
bool MapDataLoader::getAllConfigKeyWithTable(veld::DataType, const std::string&, const std::string&,
                                             std::vector<std::string>&) {
  return false;
}
bool MapDataLoader::addConfigDataWithTable(veld::DataType, const std::string&, const std::string&, const std::string&,
                                           const std::string&) {
  return false;
}
bool MapDataLoader::removeConfigDataWithTable(veld::DataType, const std::string&, const std::string&,
                                              const std::string&) {
  return false;
}
bool MapDataLoader::removeAllConfigDataWithTable(veld::DataType, const std::string&, const std::string&) {
  return false;
}
bool MapDataLoader::getBlobData(veld::DataType, const std::string&, uint64_t, veld::TileDataBuffer&) { return false; }
// False here means that the loader does not answer the question, not that the blob is absent.
bool MapDataLoader::hasBlobData(veld::DataType, const std::string&, uint64_t) { return false; }
bool MapDataLoader::getBlobDataAbsPath(veld::DataType, const std::string&, uint64_t, std::string&) { return false; }
bool MapDataLoader::addBlobData(veld::DataType, const std::string&, uint64_t, const veld::TileDataBuffer&) {
  return false;
}
bool MapDataLoader::getBlobDataWithSubDirectory(veld::DataType, const std::string&, const std::string&, uint64_t,
                                                veld::TileDataBuffer&) {
  return false;
}
bool MapDataLoader::addBlobDataWithSubDirectory(veld::DataType, const std::string&, const std::string&, uint64_t,
                                                const veld::TileDataBuffer&) {
  return false;
}
bool MapDataLoader::addBlobDatas(veld::DataType, const std::string&, const TileDataBufferMap&) { return false; }
bool MapDataLoader::flushBlobData(veld::DataType, const std::string&) { return false; }
// Leaves size as the caller set it, so it must not be read as a byte count after false.
bool MapDataLoader::readBinFile(veld::DataType, const std::string&, uint8_t*, int32_t&) { return false; }
bool MapDataLoader::writeBinFile(veld::DataType, const std::string&, const uint8_t*, int32_t) { return false; }
bool MapDataLoader::deleteMapDataFile(veld::DataType, const std::string&) { return false; }
bool MapDataLoader::deleteMapDataFileWithSubDirectory(veld::DataType, const std::string&, const std::string&) {
  return false;
}
bool MapDataLoader::deleteMapDataFileAll(veld::DataType) { return false; }
bool MapDataLoader::deleteSubDirectory(veld::DataType, const std::string&) { return false; }
bool MapDataLoader::removeUnusedFiles(veld::DataType) { return false; }

}  // namespace fsdata
