/*
 * Checks two decisions about addresses: what a navigation leads to, and whether a text is a web
 * address. Addresses of the program's own origin are allowed, http and https ones with a host go
 * to the browser, and the others listed are dropped.
 */
#include "shell/url_policy.h"

#include <gtest/gtest.h>

#include "platform/web_address.h"

namespace velmora {
namespace {

struct Case {
    const char* uri;
    Navigation expected;
};

class NavigationPolicy : public testing::TestWithParam<Case> {};

TEST_P(NavigationPolicy, decides_by_origin) {
    EXPECT_EQ(decide_navigation(GetParam().uri), GetParam().expected) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NavigationPolicy,
    testing::Values(
        Case{"velmora://localhost/index.html", Navigation::Allow},
        Case{"velmora://localhost/patients/detail?id=1#top", Navigation::Allow},
        Case{"VELMORA://localhost/", Navigation::Allow},
        Case{"velmora://localhost", Navigation::Allow},
        Case{"velmora://localhost.evil.example/", Navigation::Drop},
        Case{"velmora://evil@localhost/", Navigation::Drop},
        Case{"velmora://localhost:8080/", Navigation::Drop},
        Case{"velmora://other/", Navigation::Drop},
        Case{"blob:velmora://localhost/7d1b6c2e-2f0a-4d8e-9d43-0f1e2a3b4c5d", Navigation::Allow},
        Case{"blob:velmora://other/7d1b6c2e", Navigation::Drop},
        Case{"blob:https://evil.example/7d1b6c2e", Navigation::Drop},
        Case{"https://velmora.example/pricing", Navigation::OpenInBrowser},
        Case{"HTTP://example.com", Navigation::OpenInBrowser}, Case{"http://", Navigation::Drop},
        Case{"asset://localhost/%2Ftmp%2Fx.png", Navigation::Drop},
        Case{"file:///etc/passwd", Navigation::Drop}, Case{"javascript:alert(1)", Navigation::Drop},
        Case{"data:text/html,<p>x</p>", Navigation::Drop}, Case{"about:blank", Navigation::Drop},
        Case{"mailto:someone@example.com", Navigation::Drop},
        Case{"/relative/path", Navigation::Drop}, Case{"", Navigation::Drop}));

TEST(WebAddress, accepts_only_http_and_https_with_a_host) {
    EXPECT_TRUE(is_web_address("https://velmora.example/account"));
    EXPECT_TRUE(is_web_address("http://127.0.0.1:8765/api"));
    EXPECT_FALSE(is_web_address("ftp://example.com/"));
    EXPECT_FALSE(is_web_address("https:no-host"));
    using namespace std::string_literals;
    EXPECT_FALSE(is_web_address("https://a.example\0.evil"s));
}

}  // namespace
}  // namespace velmora
