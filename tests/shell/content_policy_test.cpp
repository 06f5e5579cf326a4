/*
 * Checks the content security policy that is built from the address of the service. The helper
 * directives splits the policy into a map, so the tests compare one directive at a time and do not
 * depend on their order. The parameterised suite then feeds in good and bad addresses and looks at
 * connect-src alone.
 */
#include "shell/content_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace velmora {
namespace {

// The policy's directives by name, each with its sources as written.
std::map<std::string, std::string> directives(const std::string& policy) {
    std::map<std::string, std::string> found;
    std::istringstream in(policy);
    for (std::string part; std::getline(in, part, ';');) {
        // After "default-src 'none'; script-src x" is split, the second part starts with a space,
        // which is trimmed; a part with nothing else in it is skipped.
        const auto start = part.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        part = part.substr(start);
        const auto space = part.find(' ');
        // The sources stay one string, so their order and spacing count in a comparison. A
        // directive without sources maps to an empty string.
        found[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
    }
    return found;
}

TEST(ContentPolicy, runs_only_our_own_scripts_and_embeds_nothing) {
    // Not const, because the map's [] inserts: a directive missing from the policy reads as empty
    // and fails its comparison.
    auto policy = directives(content_policy("https://api.example.com/api"));
    EXPECT_EQ(policy["default-src"], "'none'");
    // Neither 'unsafe-inline' nor 'unsafe-eval': no inline script, no string made into code.
    EXPECT_EQ(policy["script-src"], "velmora://localhost");
    // Browsers do not apply default-src to frame-ancestors, base-uri or form-action, so these have
    // to be named in the policy.
    for (const char* none : {"object-src", "frame-src", "child-src", "frame-ancestors", "base-uri",
                             "form-action", "worker-src"})
        EXPECT_EQ(policy[none], "'none'") << none;
    EXPECT_EQ(policy["img-src"], "velmora://localhost asset://localhost data: blob:");
}

// An address and the entire connect-src value expected for it.
struct Case {
    const char* api_base_url;
    const char* connect;
};

class ContentPolicyConnect : public testing::TestWithParam<Case> {};

TEST_P(ContentPolicyConnect, reaches_our_scheme_and_the_service_origin_only) {
    EXPECT_EQ(directives(content_policy(GetParam().api_base_url))["connect-src"],
              GetParam().connect)
        << GetParam().api_base_url;
}

// Only scheme, host and port are taken over: /api is dropped, the scheme becomes lower case, the
// host keeps its capitals and an IPv6 host its brackets. In the third bad address the host would
// decode to text with a semicolon, which would begin a directive of its own.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ContentPolicyConnect,
    testing::Values(Case{"https://api.example.com/api",
                         "velmora://localhost https://api.example.com"},
                    Case{"http://127.0.0.1:8765/api", "velmora://localhost http://127.0.0.1:8765"},
                    Case{"HTTPS://Api.Example.com:8443/v1/",
                         "velmora://localhost https://Api.Example.com:8443"},
                    Case{"http://[::1]:9000/api", "velmora://localhost http://[::1]:9000"},
                    // Not a service address: the page reaches nothing beyond our own scheme, and
                    // nothing of the text ends up in the policy.
                    Case{"javascript:alert(1)", "velmora://localhost"},
                    Case{"not a url; script-src 'unsafe-inline'", "velmora://localhost"},
                    Case{"http://a.example%3B%20script-src%20*/api", "velmora://localhost"},
                    Case{"", "velmora://localhost"}));

}  // namespace
}  // namespace velmora
