// The SDK network service pointed at a loopback test server, for the tests
// that send real requests through it.
#pragma once

#include <string>

#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"

namespace online_loopback_test {

// Starts the SDK network service with every host on `baseUrl` (the render
// hosts as "<baseUrl>/") and answers its relay. The service stores its hosts
// in the relay on the first call of a process only: a test whose server
// listens on a port of its own sets the relay's hosts again.
inline lbs::network::NetworkServiceManager* StartNetworkService(const std::string& baseUrl) {
  lbs::network::OrvoServiceInitParams hosts;
  hosts.httpRenderHost = baseUrl + "/";
  hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
  hosts.m5Host = baseUrl;
  lbs::network::initOrvoNetworkService(hosts);
  return lbs::network::NetworkServiceManager::instance();
}

}  // namespace online_loopback_test
