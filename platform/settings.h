// The settings store: a small tree of keys, each with named text values (the value named "" is
// the key's default value), persisted as one JSON file, settings.json in the product data folder
// $XDG_CONFIG_HOME/marvane/vexil/ (VEXIL_SETTINGS_FILE names another file). The automation
// layer's class registrations, the window system and the programs keep their settings here.
//
// Key paths separate their parts with "\"; parts compare case-insensitively (ASCII), as do value
// names. The file is an object of key paths, each an object of value names and string values:
//   {"CLSID\\{...}\\InprocServer32": {"": "/usr/lib/libvxdesktop.so", "ThreadingModel": "Apartment"}}
//
// Safety: the store names libraries that clients load, so a file is read only when it is a
// regular file of the user (or root) that neither group nor others may write. Changes go through
// UpdateSettingsFile: under a lock, the new content is written beside the file (mode 0600) and
// renamed over it, so a failed or concurrent change leaves the file as it was.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::platform {

// ASCII case-insensitive order of key paths and value names.
struct SettingsNameLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
    using is_transparent = void;
};

using SettingsValues = std::map<std::string, std::string, SettingsNameLess>;

class SettingsStore {
public:
    bool HasKey(std::string_view path) const;
    // The value, or null when the key or the value is missing.
    const std::string* Value(std::string_view path, std::string_view name) const;
    // Makes the key (and its parents) when missing.
    void CreateKey(std::string_view path);
    void SetValue(std::string_view path, std::string_view name, std::string_view value);
    // Removes the key with every key below it; true when something was removed.
    bool RemoveTree(std::string_view path);
    // The keys directly below `path` (their last part).
    std::vector<std::string> SubKeys(std::string_view path) const;
    const std::map<std::string, SettingsValues, SettingsNameLess>& Keys() const { return keys_; }
    bool operator==(const SettingsStore& other) const = default;

private:
    std::map<std::string, SettingsValues, SettingsNameLess> keys_;
};

// Reads the text of a settings file; false with `error` set (and `out` unchanged) on a text that
// is not an object of objects of strings.
bool ParseSettings(std::string_view text, SettingsStore& out, std::string& error);
std::string SerializeSettings(const SettingsStore& store);

// VEXIL_SETTINGS_FILE when set, else $XDG_CONFIG_HOME (default ~/.config)/marvane/vexil/settings.json;
// empty when neither that variable nor HOME gives a folder.
std::string UserSettingsPath();
// The read-only stores of the system: marvane/vexil/settings.json in each folder of
// $XDG_CONFIG_DIRS (default /etc/xdg), in that order.
std::vector<std::string> SystemSettingsPaths();

// Whether a file may be trusted: a regular file owned by this user or root that neither group
// nor others may write. False with `error` set otherwise (also when it does not exist).
bool IsTrustedFile(const std::string& path, std::string& error);

// Reads a store file. A missing file is an empty store (true); a file that is not trusted or not
// readable as a store is false with `error` set.
bool LoadSettingsFile(const std::string& path, SettingsStore& out, std::string& error);

// Reads the file (missing: empty), lets `change` edit the store and, when it answers true,
// replaces the file whole (its folder made when missing), all under a lock file beside it
// (path + ".lock"). False with `error` set when any step fails; then the file is as it was.
bool UpdateSettingsFile(const std::string& path,
                        const std::function<bool(SettingsStore&, std::string&)>& change,
                        std::string& error);

}  // namespace vexil::platform
