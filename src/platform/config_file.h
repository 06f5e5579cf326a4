#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace velmora {

// The two addresses the interface talks to.
struct WebAddresses {
    std::string api_base_url;
    std::string site_base_url;
};

// The seat's settings file: config.json in the application's folder of the user's configuration
// ($XDG_CONFIG_HOME); empty without a home directory, where there are no settings.
std::filesystem::path settings_file();

// Each address from its environment variable (VELMORA_API_BASE_URL, VELMORA_SITE_BASE_URL)
// when that is set, else from the settings file's "apiBaseUrl" / "siteBaseUrl" when it names
// one, else from `defaults`. A settings file that is missing or cannot be read names nothing;
// one that is not a JSON object whose addresses are http or https addresses is ignored whole,
// and one line on `errors` says why.
WebAddresses resolve_web_addresses(const std::filesystem::path& settings_file,
                                   const WebAddresses& defaults, std::ostream& errors);

}  // namespace velmora
