/*
 * Takes web addresses apart by hand and answers allow-or-refuse questions about them.
 * ParseWebAddress cuts the text into scheme, authority and rest, and ParseHostPort checks the
 * authority; the same ParseHostPort reads the template host entries, so both sides of a comparison
 * have the same lower-case form. The two rule functions compare these parsed fields, not the raw
 * text, and a text that does not parse matches nothing. There is no shared state, so calls may
 * come in any order and from any thread.
 */
#include "apps/webhost/weburl.h"

#include "core/encodings.h"

namespace vexil::webhost {

namespace {

// Folds ASCII letters only, so the result does not depend on the process locale.
char AddressLowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AddressLowerChar(c);
    return out;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool ParsePort(std::string_view text, uint16_t& port) {
    // Five digits at most keep the value under 100000, so it cannot overflow; "00080" gives 80,
    // while "65536" and "0" are refused below.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

// "host" or "host:port" (brackets for IPv6): host lower-cased; port 0 when none is given.
bool ParseHostPort(std::string_view text, std::string& host, uint16_t& port, bool& hasPort) {
    hasPort = false;
    port = 0;
    std::string_view hostPart = text;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        hostPart = text.substr(0, close + 1);
        std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':' || !ParsePort(after.substr(1), port)) return false;
            hasPort = true;
        }
        // Checks only which characters stand between the brackets, not that they form a valid IPv6
        // address. The size test below then refuses "[]".
        for (char c : hostPart.substr(1, hostPart.size() - 2)) {
            const char l = AddressLowerChar(c);
            if (!((l >= 'a' && l <= 'f') || (l >= '0' && l <= '9') || l == ':' || l == '.'))
                return false;
        }
        if (hostPart.size() < 3) return false;
    } else {
        // The last colon splits off the port. An IPv6 address without brackets, such as "::1",
        // leaves "::"'s first colon in the host part, which IsHostChar refuses; "host:" fails on
        // its empty port.
        const size_t colon = text.rfind(':');
        if (colon != std::string_view::npos) {
            hostPart = text.substr(0, colon);
            if (!ParsePort(text.substr(colon + 1), port)) return false;
            hasPort = true;
        }
        if (hostPart.empty()) return false;
        for (char c : hostPart)
            if (!IsHostChar(AddressLowerChar(c))) return false;
    }
    host = Lower(hostPart);
    return true;
}

uint16_t DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

bool ParseWebAddress(std::string_view text, WebAddress& out) {
    out = WebAddress{};
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    out.scheme = Lower(text.substr(0, schemeEnd));
    if (out.scheme != "http" && out.scheme != "https") return false;
    std::string_view rest = text.substr(schemeEnd + 3);
    size_t authorityEnd = rest.find_first_of("/?#");
    if (authorityEnd == std::string_view::npos) authorityEnd = rest.size();
    std::string_view authority = rest.substr(0, authorityEnd);
    out.rest = std::string(rest.substr(authorityEnd));
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        out.hasUserInfo = true;
        authority = authority.substr(at + 1);
    }
    // Some URL parsers read a backslash as a slash and would see another host than this one.
    if (authority.find('\\') != std::string_view::npos) return false;
    uint16_t port = 0;
    bool hasPort = false;
    if (!ParseHostPort(authority, out.host, port, hasPort)) return false;
    out.explicitPort = hasPort;
    out.port = hasPort ? port : DefaultPort(out.scheme);
    return true;
}

bool IsOriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
    WebAddress page;
    // An origin is scheme, host and port only, so even a trailing slash leaves a non-empty rest
    // and is refused.
    if (!ParseWebAddress(origin, page) || page.hasUserInfo || !page.rest.empty()) return false;
    for (const std::string& entry : allowed) {
        WebAddress rule;
        if (!ParseWebAddress(entry, rule) || rule.hasUserInfo) continue;
        if (rule.scheme != page.scheme || rule.host != page.host) continue;
        if (!rule.explicitPort || rule.port == page.port) return true;
    }
    return false;
}

bool IsFetchAllowed(std::string_view url, std::string_view origin,
                    const std::vector<std::string>& templateHosts) {
    WebAddress target;
    if (!ParseWebAddress(url, target) || target.hasUserInfo) return false;
    WebAddress page;
    // The page's own origin needs scheme, host and port all equal; a page on http does not open
    // the https address of its host by this test.
    if (!origin.empty() && ParseWebAddress(origin, page) && !page.hasUserInfo &&
        page.scheme == target.scheme && page.host == target.host && page.port == target.port)
        return true;
    for (const std::string& entry : templateHosts) {
        std::string host;
        uint16_t port = 0;
        bool hasPort = false;
        if (!ParseHostPort(entry, host, port, hasPort)) continue;
        if (host == target.host && (!hasPort || port == target.port)) return true;
    }
    return false;
}

std::vector<std::u16string> AllowedFetchHosts(std::string_view origin,
                                              const std::vector<std::string>& templateHosts) {
    std::vector<std::u16string> hosts;
    auto add = [&](const std::string& host) {
        std::string bare = host;
        // Host names go out without the IPv6 brackets, so "[::1]" becomes "::1".
        if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
        hosts.push_back(marvane::Utf8ToUtf16(bare));
    };
    WebAddress page;
    if (!origin.empty() && ParseWebAddress(origin, page)) add(page.host);
    for (const std::string& entry : templateHosts) {
        std::string host;
        uint16_t port = 0;
        bool hasPort = false;
        if (ParseHostPort(entry, host, port, hasPort)) add(host);
    }
    return hosts;
}

std::string AddressForLog(std::string_view text) {
    WebAddress a;
    if (!ParseWebAddress(text, a)) {
        if (!text.empty() && (text[0] == '/' || text.substr(0, 5) == "file:"))
            return "(local path)";
        return "(not an address)";
    }
    // Without "?" or "#" the search gives npos, and substr then keeps the whole path.
    std::string path = a.rest.substr(0, a.rest.find_first_of("?#"));
    std::string out = a.scheme + "://" + a.host;
    if (a.explicitPort) out += ":" + std::to_string(a.port);
    return out + path;
}

}  // namespace vexil::webhost
