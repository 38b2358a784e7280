// Web addresses as the web print client judges them: origins of connecting pages, the hosts a
// request's template and data may come from, and addresses made safe for the log.
//
// Only "http" and "https" addresses with a host are addresses here; letter case of the scheme
// and host is ignored, a missing port is the scheme's own (80, 443). IPv6 hosts are written in
// brackets. Nothing here resolves names or touches the network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::webhost {

struct WebAddress {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case; IPv6 with its brackets
    uint16_t port = 0;   // the explicit port or the scheme's
    bool explicitPort = false;
    bool hasUserInfo = false;
    std::string rest;  // path, query and fragment as given ("/..." or empty)
};

// Splits an http or https address; false for anything else (other schemes, no host, a bad port,
// blanks or control characters anywhere).
bool ParseWebAddress(std::string_view text, WebAddress& out);

// Whether a page of `origin` (the Origin header's text) may connect: the origin must be an http
// or https address without path, user info or query, and match an entry of `allowed` (an entry
// without a port allows every port of its host). "null" and empty origins never match.
bool IsOriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

// Whether a template or data address may be fetched for a request from a page of `origin`
// (empty for a request without a page): http or https, no user info, and either the page's own
// scheme, host and port, or a host of `templateHosts` ("host" allows every port, "host:port"
// that one).
bool IsFetchAllowed(std::string_view url, std::string_view origin,
                    const std::vector<std::string>& templateHosts);

// The hosts of the rule above for the engine's data-location policy: the page's host and those
// of `templateHosts`, without ports.
std::vector<std::u16string> AllowedFetchHosts(std::string_view origin,
                                              const std::vector<std::string>& templateHosts);

// The address for the log and error texts: scheme, host, port and path only (no user info,
// query or fragment); a text that is no web address gives "(local path)" or "(not an address)".
std::string AddressForLog(std::string_view text);

}  // namespace vexil::webhost
