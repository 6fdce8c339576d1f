#include "map_data/online/online_http_param.h"

#include <vector>

#include "map_data/online/online_log.h"
#include "qtk/grid_key.h"
#include "qtk/strings.h"

namespace fsdata {
namespace {

constexpr const char* kContentType = "Content-Type";
constexpr const char* kAccept = "Accept";
constexpr const char* kFormType = "application/x-www-form-urlencoded";
constexpr const char* kProtobufType = "application/x-protobuf";
constexpr const char* kJsonType = "application/json";
constexpr const char* kOctetStreamType = "application/octet-stream";
constexpr const char* kDefaultProject = "LNDS";
constexpr const char* kOzkHostKey = "ozk.m5";
// "%X-%X-%X" of a grid key: at most 8 + 6 + 2 hexadecimal digits, two
// dashes and the terminator.
constexpr size_t kGridKeyTextBytes = 20;

void setAcceptProtobufBoth(RequestParams& params) {
  params.headers[kAccept] = kProtobufType;
  params.headers[kContentType] = kProtobufType;
}

}  // namespace

std::string gridKeyText(uint64_t key) {
  int32_t level = 0;
  int32_t column = 0;
  int32_t row = 0;
  qtk::DecodeGridKey(key, level, column, row);
  char text[kGridKeyTextBytes];
  const size_t length = qtk::FormatGridKeyText(text, sizeof text, static_cast<uint32_t>(level),
                                               static_cast<uint32_t>(column), static_cast<uint32_t>(row), false);
  return std::string(text, length);
}

// ---- base ----

void OnlineHttpParam::getParam(RequestParams& params) {
  addSignParams(params);
  getUrl(params.url);
  params.serviceCode = kDataServiceCode;
  params.requestKind = kRequestKindDefault;
  params.method = orvo_app::INetworkService::kMethodPost;
  params.headers[kContentType] = kFormType;
}

void OnlineHttpParam::getBodyData(std::string&) {}

void OnlineHttpParam::addQueryParams(RequestParams& params, const char* query, bool toParams) {
  if (query == nullptr) return;
  std::map<std::string, std::string>& target = toParams ? params.params : params.urlParams;
  const std::string text(query);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string token = text.substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    // Pieces between '='; empty pieces are skipped like empty tokens.
    std::vector<std::string> pieces;
    size_t p = 0;
    while (p <= token.size()) {
      size_t q = token.find('=', p);
      if (q == std::string::npos) q = token.size();
      if (q > p) pieces.push_back(token.substr(p, q - p));
      p = q + 1;
    }
    if (pieces.size() < 2) continue;  // no value
    target[percentDecode(pieces[0])] = percentDecode(pieces[1]);
  }
}

int OnlineHttpParam::toPriorityLevel(int priority) {
  const uint32_t value = static_cast<uint32_t>(priority);
  if (value < kPriorityNormalFrom) return kPriorityLow;
  if (value <= kPriorityNormalThrough) return kPriorityNormal;
  return kPriorityHigh;
}

std::string OnlineHttpParam::projectValue(bool log) const {
  const std::string value = project_.empty() ? std::string(kDefaultProject) : project_;
  if (log) ONLINE_LOG(kLogInfo, "net", "project=%s", value.c_str());
  return value;
}

void OnlineHttpParam::addChannelDiu(RequestParams& params, bool omitOutput) {
  params.signParams.push_back("channel");
  params.signParams.push_back("diu");
  if (omitOutput) params.omitParams.insert("output");
}

// ---- lane level ----

void OnlineHttpParamVersion::getUrl(std::string& url) {
  url = baseUrl_ + "qc/hd/lnds/tile/last_version/";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamVersion::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.bodyFromParams = 1;
  params.headers[kAccept] = kProtobufType;
  params.params["project"] = projectValue(true);
}

void OnlineHttpParamLaneList::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  setAcceptProtobufBoth(params);
  params.urlParams["project"] = projectValue(true);
}

void OnlineHttpParamTile::getUrl(std::string& url) {
  url = baseUrl_ + "qc/hd/lnds/tile/data/?is_bin=1";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamMapping::getUrl(std::string& url) {
  url = baseUrl_ + "qc/hd/lnds/tile/mapping/?is_bin=1";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamTileTmc::getUrl(std::string& url) {
  url = baseUrl_ + "qc/hd/lnds/tile/traffic/?is_bin=1";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamTileUrl::getUrl(std::string& url) {
  url = baseUrl_ + "qc/hd/lnds/tile/data_tile_index/download_info/";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamTileUrl::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.bodyFromParams = 1;
  params.headers[kAccept] = kProtobufType;
  params.params["version"] = record_.version.get();
  params.params["useZip"] = qtk::FormatText("%d", record_.useZip.get());
  params.params["project"] = projectValue(true);
}

// ---- auto global ----

void OnlineHttpParamAutoGlobal::getUrl(std::string& url) {
  url = baseUrl_ + "ws/mapapi/auto/init/";
  ONLINE_LOG(kLogInfo, "network", "url:%s", url.c_str());
}

void OnlineHttpParamAutoGlobal::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.headers[kAccept] = kJsonType;
}

void OnlineHttpParamAutoGlobal::addSignParams(RequestParams& params) {
  params.signParams.push_back("channel");
  params.signParams.push_back("dic");
  params.signParams.push_back("dip");
}

// ---- custom layers ----

namespace {

// Numbers of the custom-layer forms go out through "%d" (as signed
// numbers); `whenSet` leaves a zero out.
void setFormNumber(RequestParams& params, const char* name, uint32_t value, bool whenSet) {
  if (!whenSet || value != 0) params.params[name] = qtk::FormatText("%d", static_cast<int>(value));
}

}  // namespace

template <class Record>
void OnlineHttpParamCustomLayer<Record>::setRequestParam(const std::string& param) {
  ONLINE_LOG(kLogInfo, "", "param=%s", param.c_str());
  readParamRecord(param, &this->record_);
}

template <class Record>
void OnlineHttpParamCustomLayer<Record>::getHeadParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.bodyFromParams = 1;
  params.headers[kAccept] = kOctetStreamType;
  const CustomLayerHeadRecord& head = this->record_;
  setFormNumber(params, "layerid", head.layerid.get(), false);
  setFormNumber(params, "sublayerid", head.sublayerid.get(), true);
  if (!head.devicegrade->empty()) params.params["devicegrade"] = head.devicegrade.get();
  if (!head.theme->empty()) params.params["theme"] = head.theme.get();
}

template <class Record>
void OnlineHttpParamCustomLayer<Record>::setUrl(std::string& url, const char* path) {
  url = this->baseUrl_ + path;
  ONLINE_LOG(kLogInfo, "", "url:%s", url.c_str());
}

template class OnlineHttpParamCustomLayer<CustomLayerIndexParamRecord>;
template class OnlineHttpParamCustomLayer<CustomLayerTileParamRecord>;

void OnlineHttpParamCustomerLayerIndex::getParam(RequestParams& params) {
  getHeadParam(params);
  setFormNumber(params, "version", record_.version.get(), false);
  setFormNumber(params, "subversion", record_.subversion.get(), true);
  setFormNumber(params, "level", record_.level.get(), true);
  setFormNumber(params, "sequence", record_.sequence.get(), true);
}

void OnlineHttpParamCustomerLayerTile::getParam(RequestParams& params) {
  getHeadParam(params);
  auto& form = params.params;
  const auto& keys = record_.tileIdList.items();
  const auto& versions = record_.tileVerList.items();
  std::string meshids;
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint32_t geo = i < versions.size() ? versions[i].geoVersion.get() : 0;
    const uint32_t grid = i < versions.size() ? versions[i].girdVersion.get() : 0;
    if (i > 0) meshids += ';';
    meshids += gridKeyText(keys[i]);
    meshids += qtk::FormatText("_%d_%d", static_cast<int>(geo), static_cast<int>(grid));
  }
  form["meshids"] = meshids;
}

// ---- render data ----

void OnlineHttpParamRenderData::getUrl(std::string& url) { url = baseUrl_ + "ws/render/api/data/"; }

void OnlineHttpParamRenderData::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.priorityLevel = kPriorityHigh;
  params.headers[kContentType] = kJsonType;
  params.headers[kAccept] = kOctetStreamType;
  ONLINE_LOG(kLogInfo, "net", "i18n_ext=%s", record_.i18n_ext->c_str());
  params.urlParams["i18n_ext"] = record_.i18n_ext.get();
}

// ---- route match ----

void OnlineHttpParamPOCR::getUrl(std::string& url) {
  url = baseUrl_ + "aas/mapping/route/lnds/";
  ONLINE_LOG(kLogInfo, "network", "url:%s", url.c_str());
}

void OnlineHttpParamPOCR::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.headers["version"] = "v1";
  params.headers[kContentType] = kJsonType;
  params.headers[kAccept] = kProtobufType;
  params.urlParams["project"] = projectValue(false);
  params.urlParams["extend_range_info"] = qtk::FormatText("%d", record_.extend_range_info.get());
  params.urlParams["strategy"] = qtk::FormatText("%d", record_.strategy.get());
  params.urlParams["alternative_route"] = qtk::FormatText("%d", record_.alternative_route.get());
}

void OnlineHttpParamPOCR::getBodyData(std::string& body) {
  ONLINE_LOG(kLogInfo, "network", "body data:%s", record_.json_body->c_str());
  if (!record_.json_body->empty()) body = record_.json_body.get();
}

// ---- smart map ----

void OnlineHttpParamSmartConfig::getUrl(std::string& url) {
  const char* path = "ws/mps/scene?";
  if (record_.isOzkScene.get() != 0) {
    baseUrl_ = hostLookup_ ? hostLookup_(kOzkHostKey) : std::string();
    path = "ws/ozk/main/page/render/config?";
  }
  url = baseUrl_ + path;
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamSmartConfig::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.timeoutSetting = kRequestTimeoutSeconds;
  params.priorityLevel = kPriorityNormal;
  params.noCompress = record_.isOzkScene.get() == 0 ? 1 : 0;
  params.bodyFromParams = 1;
  addQueryParams(params, record_.extQueryParam->c_str(), true);
}

void OnlineHttpParamSmartTile::getUrl(std::string& url) {
  url = record_.requestBaseUrl.get() + "?";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamSmartTile::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.bodyFromParams = 1;
  params.noCompress = 0;
  params.timeoutSetting = kRequestTimeoutSeconds;
  params.priorityLevel = kPriorityNormal;
  std::string mesh;
  for (uint64_t key : record_.dataKeyList.items()) {
    if (!mesh.empty()) mesh += ';';
    mesh += gridKeyText(key);
  }
  params.params["mesh"] = mesh;
  addQueryParams(params, record_.extQueryParam->c_str(), true);
}

// ---- CDN and stream ----

void OnlineHttpParamCDN::getUrl(std::string& url) {
  url = cdnUrl_;
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamCDN::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.method = orvo_app::INetworkService::kMethodGet;
  params.requestKind = kRequestKindDirect;
}

OnlineHttpParamBinStream::OnlineHttpParamBinStream(const HttpParamInfoExtend* extend)
    : OnlineHttpParamWithRecord(std::string()) {
  if (extend != nullptr && !extend->binaryBody.empty()) binaryBody_ = extend->binaryBody;
}

void OnlineHttpParamBinStream::getUrl(std::string& url) {
  url = record_.requestBaseUrl.get();
  if (!record_.requestUrl->empty() || !binaryBody_.empty()) url += '?';
  if (!binaryBody_.empty()) url += "is_bin=1";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamBinStream::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.timeoutSetting = kRequestTimeoutSeconds;
  params.method =
      record_.requestMethod.get() != 0 ? orvo_app::INetworkService::kMethodPost : orvo_app::INetworkService::kMethodGet;
  params.priorityLevel = toPriorityLevel(record_.priority.get());
  params.noCompress = record_.compressFlag.get() == 0 ? 1 : 0;
  if (!record_.acceptHeader->empty()) params.headers[kAccept] = record_.acceptHeader.get();
  if (!record_.contentTypeHeader->empty()) {
    params.headers[kContentType] = record_.contentTypeHeader.get();
  }
  params.bodyFromParams = 1;
  addQueryParams(params, record_.requestUrl->c_str(), binaryBody_.empty());
}

void OnlineHttpParamBinStream::getBodyData(std::string& body) {
  if (!binaryBody_.empty()) body = binaryBody_;
}

void OnlineHttpParamBinStream::addSignParams(RequestParams& params) {
  for (const std::string& name : record_.signParam.items()) params.signParams.push_back(name);
  params.omitParams.insert("output");
}

// ---- base map ----

void OnlineHttpParamBmdTmc::getUrl(std::string& url) { url = baseUrl_ + "ws/render/tmc/?is_bin=1"; }

void OnlineHttpParamBmdTmc::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.priorityLevel = kPriorityHigh;
  setAcceptProtobufBoth(params);
}

OnlineHttpParamBmdTile::OnlineHttpParamBmdTile(std::string tileHost, const HttpParamInfoExtend* extend)
    : OnlineHttpParamWithRecord(std::move(tileHost)) {
  tileHost_ = (extend != nullptr && !extend->host.empty()) ? extend->host : baseUrl_;
  if (!tileHost_.empty() && tileHost_.back() != '/') tileHost_ += '/';
  if (extend != nullptr) {
    div_ = extend->div;
    adiu_ = extend->adiu;
  }
}

void OnlineHttpParamBmdTile::getUrl(std::string& url) {
  const int32_t dataType = record_.dataType.get();
  const bool lane = dataType == kLaneTileDataTypeA || dataType == kLaneTileDataTypeB;
  url = tileHost_ + (lane ? "ws/render/lnds/tile?" : "ws/render/bmd/tile?");
  std::string query =
      qtk::FormatText("version=%u&tileType=%d&tileId=%llu", record_.version.get(),
                      static_cast<int>(record_.tileType.get()), static_cast<unsigned long long>(record_.tileId.get()));
  // Text values are percent-encoded so that none can add or split a
  // parameter.
  if (!record_.extI18n->empty()) query += "&lang=" + percentEncode(record_.extI18n.get());
  if (!div_.empty()) query += "&div=" + percentEncode(div_);
  if (!adiu_.empty()) query += "&adiu=" + percentEncode(adiu_);
  if (record_.overseaMapSwitch.get() == 0) query += "&i18nVer=0";
  if (!record_.theme->empty()) query += "&theme=" + percentEncode(record_.theme.get());
  url += query;
  ONLINE_LOG(kLogInfo, "", "url=%s", url.c_str());
}

void OnlineHttpParamBmdTile::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.timeoutSetting = kRequestTimeoutSeconds;
  params.priorityLevel = kPriorityHigh;
  params.headers[kAccept] = kProtobufType;
  params.headers["If-None-Match"] = record_.md5.get();
  params.requestKind = kRequestKindDirect;
  params.method = orvo_app::INetworkService::kMethodGet;
}

OnlineHttpParamBmdVersion::OnlineHttpParamBmdVersion(std::string renderDataHost, const HttpParamInfoExtend* extend)
    : OnlineHttpParam(std::move(renderDataHost)),
      versionValue_(extend != nullptr ? extend->versionValue : std::string()),
      versionKind_(extend != nullptr ? extend->versionKind : kVersionKindNone) {}

void OnlineHttpParamBmdVersion::getUrl(std::string& url) {
  if (versionKind_ == kVersionKindLaneLevel) {
    url = baseUrl_ + "ws/render/lnds/version/";
  } else if (versionKind_ == kVersionKindBaseMap) {
    url = baseUrl_ + "ws/render/bmd/version/";
  }
}

void OnlineHttpParamBmdVersion::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.method = orvo_app::INetworkService::kMethodGet;
  params.headers[kAccept] = kProtobufType;
  params.priorityLevel = kPriorityHigh;
  if (!grade_.empty()) params.urlParams["grade"] = grade_;
  if (versionValue_.empty()) return;
  if (versionKind_ == kVersionKindLaneLevel) {
    params.urlParams["lndsVersion"] = versionValue_;
  } else if (versionKind_ == kVersionKindBaseMap) {
    params.urlParams["theme"] = versionValue_;
  }
}

void OnlineHttpParamMapConfig::getUrl(std::string& url) {
  url = baseUrl_ + "ws/render/api/conf";
  ONLINE_LOG(kLogInfo, "net", "url:%s", url.c_str());
}

void OnlineHttpParamMapConfig::getParam(RequestParams& params) {
  OnlineHttpParam::getParam(params);
  params.priorityLevel = kPriorityHigh;
  setAcceptProtobufBoth(params);
}

// ---- factory ----

std::unique_ptr<OnlineHttpParam> createOnlineHttpParam(int32_t type, const OnlineHosts& hosts,
                                                       const HttpParamInfoExtend* extend) {
  switch (type) {
    case kRequestVersion:
      return std::make_unique<OnlineHttpParamVersion>(hosts.dataServiceHost);
    case kRequestTile:
      return std::make_unique<OnlineHttpParamTile>(hosts.dataServiceHost);
    case kRequestMapping:
      return std::make_unique<OnlineHttpParamMapping>(hosts.dataServiceHost);
    case kRequestTileUrl:
      return std::make_unique<OnlineHttpParamTileUrl>(hosts.dataServiceHost);
    case kRequestAutoGlobal:
      return std::make_unique<OnlineHttpParamAutoGlobal>(hosts.dataServiceHost);
    case kRequestCustomerLayerIndex:
      return std::make_unique<OnlineHttpParamCustomerLayerIndex>(hosts.customLayerHost);
    case kRequestCustomerLayerTile:
      return std::make_unique<OnlineHttpParamCustomerLayerTile>(hosts.customLayerHost);
    case kRequestRenderData:
      return std::make_unique<OnlineHttpParamRenderData>(hosts.renderDataHost);
    case kRequestPocr:
      return std::make_unique<OnlineHttpParamPOCR>(hosts.dataServiceHost);
    case kRequestSmartConfig:
      return std::make_unique<OnlineHttpParamSmartConfig>(hosts.dataServiceHost, hosts.hostLookup);
    case kRequestCdn:
      return std::make_unique<OnlineHttpParamCDN>(std::string());
    case kRequestBinStream:
      return std::make_unique<OnlineHttpParamBinStream>(extend);
    case kRequestBmdTmc:
      return std::make_unique<OnlineHttpParamBmdTmc>(hosts.renderDataHost);
    case kRequestBmdTile:
      return std::make_unique<OnlineHttpParamBmdTile>(hosts.tileHost, extend);
    case kRequestBmdVersion:
      return std::make_unique<OnlineHttpParamBmdVersion>(hosts.renderDataHost, extend);
    case kRequestTileTmc:
      return std::make_unique<OnlineHttpParamTileTmc>(hosts.dataServiceHost);
    case kRequestSmartTile:
      return std::make_unique<OnlineHttpParamSmartTile>(hosts.dataServiceHost);
    case kRequestMapConfig:
      return std::make_unique<OnlineHttpParamMapConfig>(hosts.renderDataHost);
    default:
      return nullptr;
  }
}

}  // namespace fsdata
