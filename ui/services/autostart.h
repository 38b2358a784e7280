// Starting a program with the user's desktop session: an entry
// $XDG_CONFIG_HOME/autostart/NAME.desktop (default ~/.config/autostart), the user's own, written
// only when the user asks for it. Nothing machine-wide is ever written. The entry's Exec line
// quotes each argument by the Desktop Entry rules, so that blanks, quotes, '$', '%' and
// backslashes reach the program as they were given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexil::ui {

struct AutostartEntry {
    std::string name;                    // shown by the desktop's session settings
    std::string program;                 // absolute path
    std::vector<std::string> arguments;  // after the program
};

// The entry's file for NAME (letters, digits, '.', '_', '-'); empty when there is no folder
// (neither XDG_CONFIG_HOME nor HOME) or the name is not such.
std::string AutostartPath(std::string_view name);
// The Exec value of the entry (as it stands in the file, string escapes applied).
std::string AutostartExecLine(const std::string& program, const std::vector<std::string>& arguments);

// Writes the entry (replacing the file whole); false with `error` and the former file kept.
bool EnableAutostart(std::string_view name, const AutostartEntry& entry, std::string& error);
// Removes the entry; true when there is none afterwards.
bool DisableAutostart(std::string_view name, std::string& error);
bool IsAutostartEnabled(std::string_view name);

}  // namespace vexil::ui
