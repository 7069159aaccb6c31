#include "tools/updater/ProxySettings.h"

#include <gtest/gtest.h>

#include <string>

TEST(ProxySettings, ServerValues)
{
    struct Case {
        const char* value;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"http=p:3128;https=q:443", "p", 3128},
        {"https=q:443;HTTP=p:1", "p", 1},
        {"ftp=f:21", "", 0},
        {"ftp=f:21;;http=p:1", "", 0}, // an empty entry ends the search
        {"p", "p", 8080},
        {"p:81", "p", 81},
        {"", "", 0},
        {"p:", "", 0},
        {"p:99999", "", 0},
        {"p:12x", "", 0},
        {":80", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ProxySettings proxy = ParseProxyServer(c.value);
        EXPECT_EQ(proxy.host.Std(), c.host);
        EXPECT_EQ(proxy.port, c.port);
    }
}

TEST(ProxySettings, EnvironmentVariable)
{
    struct Case {
        const char* http;
        const char* upper;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"http://127.0.0.1:3128/", nullptr, "127.0.0.1", 3128},
        {"http://user:secret@proxy.lan:8000/path", nullptr, "proxy.lan", 8000},
        {"proxy.lan", nullptr, "proxy.lan", 8080},
        {nullptr, "http://upper:1", "upper", 1},
        {"", "upper:2", "upper", 2},
        {nullptr, nullptr, "", 0},
        {"http://", nullptr, "", 0},
    };
    static const Case* current = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.http ? c.http : "(none)");
        current = &c;
        const ProxySettings proxy = ReadProxySettings([](const char* name) -> const char* {
            return std::string(name) == "http_proxy" ? current->http : std::string(name) == "HTTP_PROXY" ? current->upper : nullptr;
        });
        EXPECT_EQ(proxy.host.Std(), c.host);
        EXPECT_EQ(proxy.port, c.port);
        EXPECT_EQ(proxy.enabled, !std::string(c.host).empty());
    }
}
