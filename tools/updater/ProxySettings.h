#pragma once

#include "runtime/String.h"

#include <string_view>

// The proxy the updater's downloads go through.
struct ProxySettings {
    String host;
    int port = 0;
    bool enabled = false;
};

// Reads a proxy-server value: either one address, or entries "protocol=address" separated by
// ';' of which the first whose protocol is "http" (in lower case) counts; an empty entry ends the
// search. An address without ':' means port 8080; a port that is not a decimal number from 1 to
// 65535 gives no proxy.
ProxySettings ParseProxyServer(std::string_view value);

// Reduces a proxy URL as the http_proxy variable holds it ("http://user@host:3128/") to
// "host:port": the scheme, a "user@" part and anything from the first '/' after them are
// removed.
String ReduceProxyVariable(std::string_view value);

// Where the updater finds its proxy: http_proxy, then HTTP_PROXY. `getVariable` stands in for
// getenv (tests inject their own). Enabled when the variable names a host.
using EnvironmentReader = const char* (*)(const char* name);
ProxySettings ReadProxySettings(EnvironmentReader getVariable = nullptr);
