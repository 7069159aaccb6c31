/*
 * Finds the HTTP proxy for downloads. ReadProxySettings takes http_proxy or HTTP_PROXY,
 * ReduceProxyVariable cuts it to "host:port", and ParseProxyServer picks the http entry and splits
 * host and port.
 */
#include "tools/updater/ProxySettings.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

std::string_view HttpAddress(std::string_view value)
{
    // A value without '=' is a single address, taken whole.
    if (value.find('=') == std::string_view::npos)
        return value;
    while (true) {
        const size_t end = value.find(';');
        const std::string_view entry = value.substr(0, end);
        // An empty entry ends the search: for "ftp=a:1;;http=b:2" the second entry is empty, so
        // there is no proxy.
        if (entry.empty())
            return {};
        const size_t equals = entry.find('=');
        // The protocol is lowered first, so "HTTP=proxy:80" matches too.
        if (equals != std::string_view::npos && Lower(entry.substr(0, equals)) == "http")
            return entry.substr(equals + 1);
        if (end == std::string_view::npos)
            return {};
        value.remove_prefix(end + 1);
    }
}

} // namespace

ProxySettings ParseProxyServer(std::string_view value)
{
    ProxySettings proxy;
    const std::string_view address = HttpAddress(value);
    if (address.empty())
        return proxy;
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos) {
        proxy.host = String(address);
        proxy.port = 8080;
        return proxy;
    }
    // The port comes from the user's settings and goes into every connection: a value that is
    // no port at all gives no proxy rather than a connection to port 0.
    const std::string_view portText = address.substr(colon + 1);
    int port = 0;
    // The whole text must be digits: "80x" stops early, "-1" fails the range, and ":80" has colon
    // 0, an empty host. "proxy:3128" gives host "proxy", port 3128.
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535 || colon == 0)
        return proxy;
    proxy.host = String(address.substr(0, colon));
    proxy.port = port;
    return proxy;
}

String ReduceProxyVariable(std::string_view value)
{
    const size_t scheme = value.find("://");
    if (scheme != std::string_view::npos)
        value.remove_prefix(scheme + 3);
    value = value.substr(0, value.find('/'));
    const size_t at = value.rfind('@');
    if (at != std::string_view::npos)
        value.remove_prefix(at + 1);
    return String(value);
}

ProxySettings ReadProxySettings(EnvironmentReader getVariable)
{
    if (!getVariable)
        getVariable = [](const char* name) -> const char* { return std::getenv(name); };
    const char* value = getVariable("http_proxy");
    // An empty lowercase variable falls back to the uppercase one.
    if (!value || !*value)
        value = getVariable("HTTP_PROXY");
    if (!value || !*value)
        return {};
    ProxySettings proxy = ParseProxyServer(ReduceProxyVariable(value).View());
    proxy.enabled = !proxy.host.IsEmpty();
    return proxy;
}
