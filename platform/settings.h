// The settings store: a small tree of keys, each with named text values (the value named "" is
// the key's default value), persisted as one JSON file, settings.json in the product data folder
// $XDG_CONFIG_HOME/marvane/vexil/ (VEXIL_SETTINGS_FILE names another file). The automation
// layer's class registrations, the window system and the programs keep their settings here.
//
// Key paths separate their parts with "\"; parts compare case-insensitively (ASCII), as do value
// names. The file is an object of key paths, each an object of value names and values; a text
// value is a string, a value of another type an object of its type and its data:
//   {"CLSID\\{...}\\InprocServer32": {"": "/usr/lib/libvxdesktop.so", "ThreadingModel": "Apartment"},
//    "User\\Software\\Marvane\\Vexil": {"Width": {"type": "dword", "data": "800"}}}
// Types and their data: "expand" (text), "multi" (texts, each ended by NUL in the data), "binary"
// (bytes, written as hex), "dword" and "qword" (unsigned decimal).
//
// Two roots as the desktop code names them: the classes (registered classes and their ProgIDs)
// are the keys at the top, the user's own keys are below "User".
//
// Safety: the store names libraries that clients load, so a file is read only when it is a
// regular file of the user (or root) that neither group nor others may write. Changes go through
// UpdateSettingsFile: under a lock, the new content is written beside the file (mode 0600) and
// renamed over it, so a failed or concurrent change leaves the file as it was.
#pragma once

#include <cstdint>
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

enum class SettingsType : uint32_t {
    kString = 1,
    kExpandString = 2,
    kBinary = 3,
    kDword = 4,
    kMultiString = 7,
    kQword = 11,
};

struct SettingsValue {
    std::string data;
    SettingsType type = SettingsType::kString;
    bool operator==(const SettingsValue& other) const = default;
};

using SettingsValues = std::map<std::string, SettingsValue, SettingsNameLess>;

enum class SettingsRoot { kClassesRoot, kCurrentUser };
// The store's key path of `path` below the root.
std::string SettingsKeyPath(SettingsRoot root, std::string_view path);

class SettingsStore {
public:
    bool HasKey(std::string_view path) const;
    // The value's data, or null when the key or the value is missing.
    const std::string* Value(std::string_view path, std::string_view name) const;
    const SettingsValue* TypedValue(std::string_view path, std::string_view name) const;
    // Makes the key (and its parents) when missing; its values.
    SettingsValues& CreateKey(std::string_view path);
    // A text value.
    void SetValue(std::string_view path, std::string_view name, std::string_view value);
    // False (nothing set) for data its type cannot hold (a dword that is not a number up to
    // 4294967295, a multi-string not ended by NUL, ...).
    bool SetTypedValue(std::string_view path, std::string_view name, const SettingsValue& value);
    bool RemoveValue(std::string_view path, std::string_view name);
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

// A settings file's bytes as read or written; `valid` false when they are not known.
struct SettingsFileText {
    bool valid = false;
    bool exists = false;
    std::string bytes;
};

// The settings of a program: the user's file read once, defaults where it has no value, and the
// changes of this process written back by merging: Save rereads the file under its lock and
// applies only the keys and values this object changed, so that another process's changes to
// other keys stay. A damaged file is renamed to "settings.json.bad" (kept for the user), a
// refused one (another owner, writable by others) is left alone; both are named in Message()
// and the defaults serve.
class Settings {
public:
    explicit Settings(std::string path = UserSettingsPath());
    const std::string& Path() const { return path_; }
    // Why the file was not used (empty when it was, or there was none).
    const std::string& Message() const { return message_; }
    const SettingsStore& Store() const { return store_; }

    const SettingsValue* Get(SettingsRoot root, std::string_view path, std::string_view name) const;
    std::string GetString(SettingsRoot root, std::string_view path, std::string_view name,
                          std::string_view fallback = {}) const;
    // The dword value, or `fallback` when missing or of another type.
    uint32_t GetDword(SettingsRoot root, std::string_view path, std::string_view name,
                      uint32_t fallback) const;
    bool Set(SettingsRoot root, std::string_view path, std::string_view name, const SettingsValue& value);
    void SetString(SettingsRoot root, std::string_view path, std::string_view name, std::string_view text);
    void SetDword(SettingsRoot root, std::string_view path, std::string_view name, uint32_t value);
    bool RemoveValue(SettingsRoot root, std::string_view path, std::string_view name);
    bool RemoveKey(SettingsRoot root, std::string_view path);
    std::vector<std::string> SubKeys(SettingsRoot root, std::string_view path) const;
    bool HasChanges() const { return !changes_.empty(); }

    // Merges the changes into the file (made when missing, mode 0600, replaced whole) and takes
    // the merged settings as its own. False with `error`, the file as it was and the changes
    // kept, when it cannot be written (or is refused).
    bool Save(std::string& error);

private:
    struct Change {
        enum Kind { kSet, kRemoveValue, kRemoveKey } kind;
        std::string path, name;
        SettingsValue value;
    };
    static void Apply(const Change& change, SettingsStore& store);

    std::string path_;
    std::string message_;
    SettingsStore store_;
    std::vector<Change> changes_;
    // The file that store_ was read from (before the changes).
    SettingsFileText seen_;
};

}  // namespace vexil::platform
