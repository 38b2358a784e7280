// The web print client's settings: the file "vxwebhost.json" in the product data folder
// ($XDG_CONFIG_HOME/marvane/vexil/), a JSON object whose keys are all optional:
//   "Port"             the loopback port of the WebSocket service (default 22337; 0 lets the
//                      system choose one, which tests use)
//   "AllowedOrigins"   the web pages that may connect: origins "scheme://host[:port]"; an entry
//                      without a port allows every port of its host (default "http://localhost"
//                      and "http://127.0.0.1")
//   "TemplateHosts"    further hosts ("host" or "host:port") from which templates and data may
//                      be fetched over http or https, beside the connecting page's own origin
//   "ExportFolder"     the only folder exports are written to (default "Vexil" in the user's
//                      documents folder)
//   "PrintFolder"      when set, printing goes to the file printer "PDF File" writing into this
//                      folder instead of the system's printers
//   "MaxMessageBytes", "MaxSessions", "HandshakeSeconds", "IdleSeconds", "MessageSeconds"
//                      the transport's bounds (64 MiB, 32, 10, 300, 60)
//   "Log"              false turns the client's log off (default on)
// A value of the wrong kind is skipped with a note; a file that cannot be read or parsed gives
// the defaults and a note. Notes name the key, never a value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexil::webhost {

struct WebHostSettings {
    uint16_t port = 22337;
    std::vector<std::string> allowedOrigins{"http://localhost", "http://127.0.0.1"};
    std::vector<std::string> templateHosts;
    std::u16string exportFolder;
    std::u16string printFolder;
    uint64_t maxMessageBytes = 64ull * 1024 * 1024;
    int maxSessions = 32;
    int handshakeMs = 10'000;
    int idleMs = 300'000;
    int messageMs = 60'000;
    bool log = true;
};

// The settings file's path: the product data folder + "vxwebhost.json"; the environment
// variable VEXIL_WEBHOST_SETTINGS names another file (tests).
std::u16string DefaultSettingsPath();
// The export folder used when the settings name none.
std::u16string DefaultExportFolder();

// Reads the file over the defaults in `out`. A missing file keeps the defaults and is no
// failure. Returns false when the file exists but cannot be read or is no JSON object; `notes`
// gets one line per problem.
bool LoadWebHostSettings(const std::u16string& path, WebHostSettings& out, std::string& notes);
// Reads settings from JSON text (the same rules).
bool ParseWebHostSettings(const std::u16string& text, WebHostSettings& out, std::string& notes);

}  // namespace vexil::webhost
