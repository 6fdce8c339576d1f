// Online request parameter objects: one per request type of the data
// layer. The request client makes the object of a request type, hands it
// the requesting manager's parameter text and then lets it fill the request
// record (URL, method, headers, URL and form parameters, signature names,
// body). The objects send nothing and parse no response.
//
// The client uses an object in this order: construction, setRequestParam,
// setProject, getParam, getBodyData, isWholeResponse, destruction. An object
// is used by one thread at a time.
//
// Values that go into a URL query here are percent-encoded; the parameter
// maps hold plain values (see http_request_params.h).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "map_data/online/http_request_params.h"
#include "map_data/online/online_constants.h"
#include "map_data/online/request_bodies.h"
#include "map_data/online/request_records.h"

namespace fsdata {

// The optional per-request extension the caller passes with a request.
struct HttpParamInfoExtend {
  std::string host;
  std::string div;
  std::string adiu;
  std::string binaryBody;
  std::string versionValue;
  int32_t versionKind = kVersionKindBaseMap;
};

// Host settings of the client, the base URLs of the objects. `hostLookup`
// answers the application's named hosts ("ozk.m5"); empty when unset.
struct OnlineHosts {
  std::string dataServiceHost;
  std::string customLayerHost;
  std::string renderDataHost;
  std::string tileHost;
  std::function<std::string(const std::string& key)> hostLookup;
};

class OnlineHttpParam {
 public:
  explicit OnlineHttpParam(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
  virtual ~OnlineHttpParam() = default;
  OnlineHttpParam(const OnlineHttpParam&) = delete;
  OnlineHttpParam& operator=(const OnlineHttpParam&) = delete;

  // Takes the requesting manager's parameter text.
  virtual void setRequestParam(const std::string& param) = 0;
  // Fills the request record. The base: signature names, URL, service code
  // 7, POST, the form Content-Type header.
  virtual void getParam(RequestParams& params);
  // Sets the request body; the base leaves it untouched.
  virtual void getBodyData(std::string& body);
  virtual void setProject(const std::string& project) { project_ = project; }
  // True: the whole body arrives with the success report.
  virtual bool isWholeResponse() { return true; }
  // Adds the key=value pairs of `query` (joined by '&') to `params.params`
  // when `toParams`, else to `params.urlParams`. Empty tokens and tokens
  // without a value are skipped; a second '=' ends the value; values are
  // percent-decoded; a later key replaces an earlier one. Null adds nothing.
  virtual void addQueryParams(RequestParams& params, const char* query, bool toParams);
  // Below 300 -> 0, 300..400 -> 1, above (negative numbers included) -> 2.
  virtual int toPriorityLevel(int priority);
  virtual void getUrl(std::string& url) = 0;
  // The sign parameters; most requests sign with "channel" and "diu".
  virtual void addSignParams(RequestParams& params) { addChannelDiu(params, false); }

  const std::string& baseUrl() const { return baseUrl_; }

 protected:
  // The project value sent as "project": the project, or "LNDS" when empty.
  std::string projectValue(bool log) const;
  // signParams "channel", "diu"; optionally omitParams "output".
  static void addChannelDiu(RequestParams& params, bool omitOutput);

  std::string baseUrl_;
  std::string project_;
};

// The object of request type `type`, or null when the type has none.
// `extend` may be null.
std::unique_ptr<OnlineHttpParam> createOnlineHttpParam(int32_t type, const OnlineHosts& hosts,
                                                       const HttpParamInfoExtend* extend);

// Base of the requests whose parameter text is one JSON record (see
// request_records.h).
template <class Record>
class OnlineHttpParamWithRecord : public OnlineHttpParam {
 public:
  using OnlineHttpParam::OnlineHttpParam;
  void setRequestParam(const std::string& param) override { readParamRecord(param, &record_); }
  const Record& record() const { return record_; }

 protected:
  Record record_;
};

class OnlineHttpParamVersion : public OnlineHttpParam {
 public:
  using OnlineHttpParam::OnlineHttpParam;
  void setRequestParam(const std::string&) override {}
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
};

// Base of the three lane-level list requests.
class OnlineHttpParamLaneList : public OnlineHttpParamWithRecord<LaneTileParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
};

class OnlineHttpParamTile : public OnlineHttpParamLaneList {
 public:
  using OnlineHttpParamLaneList::OnlineHttpParamLaneList;
  void getUrl(std::string& url) override;
  void getBodyData(std::string& body) override { buildLaneTileListBody(record_, body); }
};

class OnlineHttpParamMapping : public OnlineHttpParamLaneList {
 public:
  using OnlineHttpParamLaneList::OnlineHttpParamLaneList;
  void getUrl(std::string& url) override;
  void getBodyData(std::string& body) override { buildLaneMappingListBody(record_, body); }
};

class OnlineHttpParamTileTmc : public OnlineHttpParamLaneList {
 public:
  using OnlineHttpParamLaneList::OnlineHttpParamLaneList;
  void getUrl(std::string& url) override;
  void getBodyData(std::string& body) override { buildLaneTrafficListBody(record_, body); }
};

class OnlineHttpParamTileUrl : public OnlineHttpParamWithRecord<LaneTileUrlParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
};

class OnlineHttpParamAutoGlobal : public OnlineHttpParam {
 public:
  using OnlineHttpParam::OnlineHttpParam;
  void setRequestParam(const std::string&) override {}
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override;
};

// Base of the two custom-layer requests (records with a custom-layer head):
// the parameter text is logged as it is read; the form starts with the head.
template <class Record>
class OnlineHttpParamCustomLayer : public OnlineHttpParamWithRecord<Record> {
 public:
  using OnlineHttpParamWithRecord<Record>::OnlineHttpParamWithRecord;
  void setRequestParam(const std::string& param) override;

 protected:
  // The base record and a form body of the layer, the sub-layer, the device
  // grade and the theme (each of the last three only when set), answered as
  // bytes.
  void getHeadParam(RequestParams& params);
  // The URL of `path` below the base URL (logged).
  void setUrl(std::string& url, const char* path);
};

class OnlineHttpParamCustomerLayerIndex : public OnlineHttpParamCustomLayer<CustomLayerIndexParamRecord> {
 public:
  using OnlineHttpParamCustomLayer::OnlineHttpParamCustomLayer;
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override { setUrl(url, "ws/render/customlayer/meta/"); }
};

class OnlineHttpParamCustomerLayerTile : public OnlineHttpParamCustomLayer<CustomLayerTileParamRecord> {
 public:
  using OnlineHttpParamCustomLayer::OnlineHttpParamCustomLayer;
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override { setUrl(url, "ws/render/customlayer/tile/"); }
};

class OnlineHttpParamRenderData : public OnlineHttpParamWithRecord<RenderDataParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
  void getBodyData(std::string& body) override { buildRenderDataBody(record_, body); }
  bool isWholeResponse() override { return false; }
  void getUrl(std::string& url) override;
};

class OnlineHttpParamPOCR : public OnlineHttpParamWithRecord<PocrParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
  void getBodyData(std::string& body) override;
  void getUrl(std::string& url) override;
};

class OnlineHttpParamSmartConfig : public OnlineHttpParamWithRecord<SmartSceneParamRecord> {
 public:
  OnlineHttpParamSmartConfig(std::string baseUrl, std::function<std::string(const std::string&)> hostLookup)
      : OnlineHttpParamWithRecord(std::move(baseUrl)), hostLookup_(std::move(hostLookup)) {}
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override { params.omitParams.insert("output"); }

 private:
  std::function<std::string(const std::string&)> hostLookup_;
};

class OnlineHttpParamCDN : public OnlineHttpParam {
 public:
  using OnlineHttpParam::OnlineHttpParam;
  // The text is the complete URL.
  void setRequestParam(const std::string& param) override { cdnUrl_ = param; }
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override { addChannelDiu(params, true); }

 private:
  std::string cdnUrl_;
};

class OnlineHttpParamBinStream : public OnlineHttpParamWithRecord<BinStreamParamRecord> {
 public:
  explicit OnlineHttpParamBinStream(const HttpParamInfoExtend* extend);
  void getParam(RequestParams& params) override;
  void getBodyData(std::string& body) override;
  bool isWholeResponse() override { return record_.callbackMode.get() == 0; }
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override;

 private:
  std::string binaryBody_;
};

class OnlineHttpParamBmdTmc : public OnlineHttpParamWithRecord<BmdTmcParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
  void getBodyData(std::string& body) override { buildBmdTrafficListBody(record_, body); }
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override { addChannelDiu(params, true); }
};

// The base-map tile request.
class OnlineHttpParamBmdTile : public OnlineHttpParamWithRecord<BmdTileParamRecord> {
 public:
  OnlineHttpParamBmdTile(std::string tileHost, const HttpParamInfoExtend* extend);
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams&) override {}
  const std::string& tileHost() const { return tileHost_; }

 private:
  std::string tileHost_;
  std::string div_;
  std::string adiu_;
};

// The data-version request.
class OnlineHttpParamBmdVersion : public OnlineHttpParam {
 public:
  OnlineHttpParamBmdVersion(std::string renderDataHost, const HttpParamInfoExtend* extend);
  // The text is the grade value.
  void setRequestParam(const std::string& param) override { grade_ = param; }
  void getParam(RequestParams& params) override;
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override { addChannelDiu(params, true); }

 private:
  std::string grade_;
  std::string versionValue_;
  int32_t versionKind_;
};

class OnlineHttpParamSmartTile : public OnlineHttpParamWithRecord<SmartSceneParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
  bool isWholeResponse() override { return false; }
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override { params.omitParams.insert("output"); }
};

class OnlineHttpParamMapConfig : public OnlineHttpParamWithRecord<MapConfigParamRecord> {
 public:
  using OnlineHttpParamWithRecord::OnlineHttpParamWithRecord;
  void getParam(RequestParams& params) override;
  void getBodyData(std::string& body) override { buildMapConfigListBody(record_, body); }
  void getUrl(std::string& url) override;
  void addSignParams(RequestParams& params) override { params.omitParams.insert("output"); }
};

// "%X-%X-%X" (column, row, level) of a grid key, the column wrapped into
// 0 .. 2^level - 1 (qtk::DecodeGridKey).
std::string gridKeyText(uint64_t key);

}  // namespace fsdata
