/*
 * Keeps settings as key paths holding named, typed values, stored in a JSON file that several
 * processes may read and rewrite. A strict reader turns the bytes into a store ordered without
 * regard to ASCII case, and a serializer turns the store back into text the reader accepts. A
 * Settings object loads the file once, answers from memory and records its changes beside the
 * store. Saving takes a lock file, re-reads the settings file, replays the recorded changes if the
 * bytes are not those last seen, and replaces the file by rename. Plain loads take no lock, since
 * the rename shows them one whole version.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexil::platform {

namespace {

// Folds ASCII letters only: the bytes of a longer UTF-8 character pass unchanged and the locale
// plays no part. The store's order and the subtree test both go through here, so they agree on
// which paths are equal.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// True for a path strictly below `path`, matched by whole components: with path "user",
// "User\Recent" matches, while "Users\Recent" and "User" itself do not. The size test comes first
// because it keeps key[path.size()] in range.
bool StartsWithPath(std::string_view key, std::string_view path) {
    if (key.size() <= path.size() || key[path.size()] != '\\') return false;
    for (size_t i = 0; i < path.size(); ++i)
        if (Lower(key[i]) != Lower(path[i])) return false;
    return true;
}

struct TypeName {
    SettingsType type;
    const char* name;
};
// kString has no entry, so NameOfType answers null for it and the serializer writes a bare string.
// The names are part of the file format: a file holding a name that is not listed here is refused
// as a whole.
constexpr TypeName kTypeNames[] = {{SettingsType::kExpandString, "expand"},
                                   {SettingsType::kBinary, "binary"},
                                   {SettingsType::kDword, "dword"},
                                   {SettingsType::kMultiString, "multi"},
                                   {SettingsType::kQword, "qword"}};

const char* NameOfType(SettingsType type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return nullptr;
}

bool TypeOfName(std::string_view name, SettingsType& type) {
    for (const TypeName& t : kTypeNames) {
        if (name == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// An unsigned decimal number up to `max`, without sign, blanks or leading zeros.
bool IsDecimal(std::string_view text, uint64_t max) {
    // The largest 64-bit number has 20 digits, so anything longer is out of range. Refusing
    // leading zeros leaves one spelling for each number.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests for overflow before the multiplication. With max 4294967295 and v 429496729, the
        // digit 5 gives a limit of 429496729 and passes, while 6 gives 429496728 and is refused.
        // `max` must be at least 9, or max - digit would wrap around.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    return true;
}

// The gate for data both from the file and from SetTypedValue; GetDword relies on it and converts
// without an error check. A multi-string is a run of strings each closed by a NUL, so it is either
// empty or ends in one.
bool ValidData(const SettingsValue& value) {
    switch (value.type) {
        case SettingsType::kString:
        case SettingsType::kExpandString:
        case SettingsType::kBinary: return true;
        case SettingsType::kDword: return IsDecimal(value.data, 0xFFFFFFFFull);
        case SettingsType::kQword: return IsDecimal(value.data, ~uint64_t{0});
        case SettingsType::kMultiString: return value.data.empty() || value.data.back() == '\0';
    }
    return false;
}

std::string ToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        out += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Lowercase hex, as written; false for anything else.
bool FromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The strict reader of the file: one object of objects of values, nothing else.
class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool Read(SettingsStore& out, std::string& error) {
        // Everything is built in a local store and moved to `out` only after the last byte is
        // accepted, so a failed read leaves the caller's store as it was.
        SettingsStore store;
        Space();
        if (!Take('{')) return Fail(error, "a settings file is a JSON object");
        Space();
        if (!Take('}')) {
            for (;;) {
                std::string path;
                if (!String(path) || path.empty()) return Fail(error, "a key path is a non-empty string");
                Space();
                if (!Take(':')) return Fail(error, "\":\" expected after a key path");
                Space();
                if (!Take('{')) return Fail(error, "a key is an object of values");
                // A path that occurs twice, even in another case, yields the same key, so the
                // values of both objects end up together. CreateKey also adds the parents that the
                // file does not list.
                SettingsValues& values = store.CreateKey(path);
                Space();
                if (!Take('}')) {
                    for (;;) {
                        std::string name;
                        SettingsValue value;
                        if (!String(name)) return Fail(error, "a value name is a string");
                        Space();
                        if (!Take(':')) return Fail(error, "\":\" expected after a value name");
                        Space();
                        // Value has already written its own message with the position, so the
                        // failure is passed on without calling Fail again.
                        if (!Value(value, error)) return false;
                        // Of two values with the same name in one key, the later one wins.
                        values.insert_or_assign(std::move(name), std::move(value));
                        Space();
                        if (Take('}')) break;
                        if (!Take(',')) return Fail(error, "\",\" or \"}\" expected in a key");
                        Space();
                    }
                }
                Space();
                if (Take('}')) break;
                if (!Take(',')) return Fail(error, "\",\" or \"}\" expected between keys");
                // After a comma the loop demands another string, so a trailing comma before the
                // closing brace is an error.
                Space();
            }
        }
        Space();
        if (p_ != end_) return Fail(error, "text after the settings object");
        out = std::move(store);
        return true;
    }

private:
    // A string, or {"type": NAME, "data": STRING} with data its type can hold.
    bool Value(SettingsValue& value, std::string& error) {
        // The short form leaves the type as the caller's fresh SettingsValue has it. String
        // appends to its argument, so `value` must arrive with empty data.
        if (p_ != end_ && *p_ == '"') {
            if (!String(value.data)) return Fail(error, "a value is a string");
            return true;
        }
        std::string type, data;
        if (!Take('{')) return Fail(error, "a value is a string or an object of its type and data");
        Space();
        // The order of the members is fixed: "type" first, then "data", and nothing more.
        // SerializeSettings writes them in this order, and the two must change together.
        if (!Member("type")) return Fail(error, "a typed value starts with \"type\":");
        if (!String(type) || !TypeOfName(type, value.type))
            return Fail(error, "the type is one of expand, multi, binary, dword, qword");
        Space();
        if (!Take(',')) return Fail(error, "\",\" expected after the type");
        Space();
        if (!Member("data")) return Fail(error, "\"data\": follows the type");
        if (!String(data)) return Fail(error, "the data is a string");
        Space();
        if (!Take('}')) return Fail(error, "\"}\" expected after the data");
        if (value.type == SettingsType::kBinary) {
            if (!FromHex(data, value.data)) return Fail(error, "binary data is lowercase hex");
        } else {
            value.data = std::move(data);
        }
        // Runs after the hex decoding, so the check sees the data in the form in which the store
        // holds it.
        if (!ValidData(value)) return Fail(error, "the data does not fit its type");
        return true;
    }
    // The member name `name` and its colon, with the blanks after each.
    bool Member(std::string_view name) {
        std::string key;
        if (!String(key) || key != name) return false;
        Space();
        if (!Take(':')) return false;
        Space();
        return true;
    }
    // Returns false in every case so that callers can report and leave in one statement. The byte
    // offset is where reading stopped, which may lie just past the offending character.
    bool Fail(std::string& error, const char* what) {
        error = std::string("The settings file is damaged: ") + what + " (at byte " +
                std::to_string(offset()) + ").";
        return false;
    }
    size_t offset() const { return static_cast<size_t>(p_ - begin_); }
    void Space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool Take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Checks that four characters remain before reading any, so the loop needs no end test. Upper
    // and lower case digits are both accepted here, unlike in binary data.
    bool Hex4(unsigned& u) {
        if (end_ - p_ < 4) return false;
        u = 0;
        for (int i = 0; i < 4; ++i) {
            int h = Hex(*p_++);
            if (h < 0) return false;
            u = u * 16 + static_cast<unsigned>(h);
        }
        return true;
    }
    // Writes one code point as one to four bytes; U+20AC, for example, becomes E2 82 AC.
    // Surrogates must not reach it: String joins or refuses them first.
    static void Utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Appends the decoded text to `out` without clearing it, and on failure leaves there what was
    // decoded so far. Bytes from 0x80 up are copied as they are, with no check that they form
    // valid UTF-8.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (p_ != end_) {
            // The run of plain characters at once.
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
            out.append(run, static_cast<size_t>(p_ - run));
            if (p_ == end_) return false;
            char c = *p_++;
            if (c == '"') return true;
            // The run above stops only at a quote, a backslash or a control character, so what is
            // left here is a raw control character, which JSON allows only in escaped form.
            if (c != '\\') return false;
            if (p_ == end_) return false;
            switch (char e = *p_++) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned u;
                    if (!Hex4(u)) return false;
                    if (u >= 0xD800 && u < 0xDC00) {
                        unsigned low;
                        if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    } else if (u >= 0xDC00 && u < 0xE000) {
                        return false;
                    }
                    Utf8(out, u);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    const char* p_;
    const char* end_;
    // Must stay declared after p_: members are initialised in the order of declaration, and this
    // one copies the start of the text from p_ before reading moves it.
    const char* begin_ = p_;
};

// Copies unescaped runs in one piece and breaks them only at a character that needs an escape. For
// a, tab, b, the run "a" is flushed at index 1, `plain` moves to 2, and "b" follows after the
// loop. Bytes from 0x80 up are written raw, as the reader takes them.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    size_t plain = 0;  // the start of the run of characters written as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Reads errno, so it has to be called straight after the failed call, before any cleanup that
// could overwrite it.
std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Makes each prefix that ends before a slash, then the whole path: "/a/b" gives "/a" and "/a/b".
// Starting at 1 skips the root's slash. Folders already there are accepted and keep their mode;
// new ones are open to the user alone.
bool MakeFolders(const std::string& folder, std::string& error) {
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = ErrnoText("Cannot make the folder", part);
            return false;
        }
    }
    return true;
}

// Closes a descriptor at the end of a scope.
struct Fd {
    // -1 means nothing is held. Pass the object by reference only: a copy would close the same
    // descriptor a second time. Closing also gives up a lock taken on it with flock.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool SettingsNameLess::operator()(std::string_view a, std::string_view b) const noexcept {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    // Key paths of one folder share long beginnings: equal bytes are skipped eight at a time.
    while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
    // Carries on one byte at a time from the first block that differs, since that difference may
    // be one of case only.
    for (; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const char x = Lower(a[i]), y = Lower(b[i]);
        // The unsigned comparison puts bytes from 0x80 up after ASCII whether or not char is
        // signed on the platform.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // With no difference in the common part the shorter one comes first, so a key sorts before
    // everything below it. Names that differ only in case compare as equal.
    return a.size() < b.size();
}

bool SettingsStore::HasKey(std::string_view path) const {
    return keys_.find(path) != keys_.end();
}

const std::string* SettingsStore::Value(std::string_view path, std::string_view name) const {
    const SettingsValue* value = TypedValue(path, name);
    return value ? &value->data : nullptr;
}

// Null when either the key or the value is missing. The pointer leads into the store and ends with
// the value, so it must not be kept over a removal or a replacement of the store.
const SettingsValue* SettingsStore::TypedValue(std::string_view path, std::string_view name) const {
    auto key = keys_.find(path);
    if (key == keys_.end()) return nullptr;
    auto value = key->second.find(name);
    return value == key->second.end() ? nullptr : &value->second;
}

// Refuses an empty path and data that does not fit its type before CreateKey runs, so a refused
// call leaves no empty key behind.
bool SettingsStore::SetTypedValue(std::string_view path, std::string_view name,
                                  const SettingsValue& value) {
    if (path.empty() || !ValidData(value)) return false;
    CreateKey(path).insert_or_assign(std::string(name), value);
    return true;
}

bool SettingsStore::RemoveValue(std::string_view path, std::string_view name) {
    auto key = keys_.find(path);
    if (key == keys_.end()) return false;
    auto value = key->second.find(name);
    if (value == key->second.end()) return false;
    key->second.erase(value);
    return true;
}

SettingsValues& SettingsStore::CreateKey(std::string_view path) {
    // A file as written lists its keys in order: a key after the last one is new, and goes last.
    const bool last = !keys_.empty() && SettingsNameLess()(keys_.rbegin()->first, path);
    if (!last) {
        auto found = keys_.find(path);
        if (found != keys_.end()) return found->second;
    }
    // A key's parents are there whenever it is: look for the nearest one there from the end,
    // then make the missing ones below it, each cut at a "\\" (one at the start excepted).
    size_t made = 0;  // the length of the longest prefix already there
    // Searching from the end finds the nearest parent first, and by the rule above all of that
    // parent's own parents exist too. For "User\A\B" with only "User" present, `made` becomes 4
    // and the next loop adds "User\A".
    for (size_t i = path.size(); i-- > 1;) {
        if (path[i] == '\\' && keys_.find(path.substr(0, i)) != keys_.end()) {
            made = i;
            break;
        }
    }
    bool parentsMade = false;
    for (size_t i = made + 1; i < path.size(); ++i) {
        if (path[i] == '\\') {
            keys_.try_emplace(std::string(path.substr(0, i)));
            parentsMade = true;
        }
    }
    // Inserting with the end as hint spares the search through the map when the new key goes last.
    if (last && !parentsMade) return keys_.emplace_hint(keys_.end(), std::string(path), SettingsValues())->second;
    return keys_.try_emplace(std::string(path)).first->second;
}

// Checks nothing, so the path must not be empty: the reader refuses an empty key path, and a file
// saved with one could not be loaded again.
void SettingsStore::SetValue(std::string_view path, std::string_view name, std::string_view value) {
    CreateKey(path).insert_or_assign(std::string(name), SettingsValue{std::string(value)});
}

// Walks the whole map because the subtree need not follow its root directly: "a b" sorts between
// "a" and "a\x", as a blank comes before a backslash. True if the key or anything below it was
// there.
bool SettingsStore::RemoveTree(std::string_view path) {
    bool removed = keys_.erase(std::string(path)) > 0;
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (StartsWithPath(it->first, path)) {
            it = keys_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

std::vector<std::string> SettingsStore::SubKeys(std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& [key, values] : keys_) {
        // A further backslash after the child's name marks a deeper key, which is left out. Its
        // parent is still listed, because CreateKey makes every missing parent.
        if (StartsWithPath(key, path) && key.find('\\', path.size() + 1) == std::string::npos)
            out.push_back(key.substr(path.size() + 1));
    }
    return out;
}

bool ParseSettings(std::string_view text, SettingsStore& out, std::string& error) {
    return Reader(text).Read(out, error);
}

// Writes one key per line in the store's order, which lets CreateKey append each key when the file
// is read back. An empty store gives a pair of braces, which the reader accepts.
std::string SerializeSettings(const SettingsStore& store) {
    std::string out = "{";
    bool firstKey = true;
    for (const auto& [path, values] : store.Keys()) {
        out += firstKey ? "\n  " : ",\n  ";
        firstKey = false;
        AppendQuoted(out, path);
        out += ": {";
        bool firstValue = true;
        for (const auto& [name, value] : values) {
            out += firstValue ? "" : ", ";
            firstValue = false;
            AppendQuoted(out, name);
            out += ": ";
            if (const char* type = NameOfType(value.type)) {
                out += "{\"type\": \"";
                out += type;
                out += "\", \"data\": ";
                // Binary data may hold bytes that are not text, so it goes out as hex; the other
                // types are quoted as they are.
                AppendQuoted(out, value.type == SettingsType::kBinary ? ToHex(value.data) : value.data);
                out += "}";
            } else {
                AppendQuoted(out, value.data);
            }
        }
        out += "}";
    }
    out += "\n}\n";
    return out;
}

// The override is taken as it stands, even when relative. A relative XDG_CONFIG_HOME is ignored in
// favour of HOME, and with neither usable the result is empty, which LockSettings and the Settings
// constructor report as having no file.
std::string UserSettingsPath() {
    std::string file = Env("VEXIL_SETTINGS_FILE");
    if (!file.empty()) return file;
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = Env("HOME");
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return base + "/marvane/vexil/settings.json";
}

std::vector<std::string> SystemSettingsPaths() {
    std::string dirs = Env("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<std::string> out;
    size_t start = 0;
    // Keeps the order of the list. In "/a::/b" the middle part is empty and skipped. The last part
    // sets colon to the size, so start passes the end and the loop stops.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = dirs.substr(start, colon - start);
        // Only absolute folders: a relative one would depend on where the client runs.
        if (!dir.empty() && dir[0] == '/') out.push_back(dir + "/marvane/vexil/settings.json");
        start = colon + 1;
    }
    return out;
}

// Follows a symbolic link and judges the file it leads to. It passes only a regular file that
// belongs to the effective user or root and that neither group nor others may write.
bool IsTrustedFile(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = ErrnoText("Cannot read", path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a regular file.";
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        error = path + " belongs to another user.";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = path + " may be written by others than its owner.";
        return false;
    }
    return true;
}

namespace {

// The difference matters to the Settings constructor: it sets aside a file whose text cannot be
// parsed (kDamaged), but leaves in place one that may not or cannot be read (kRefused).
enum class LoadStatus { kRead, kRefused, kDamaged };

// Reads the file's bytes (a missing file is kRead with `exists` false), when it is trusted.
LoadStatus ReadFileText(const std::string& path, SettingsFileText& out, std::string& error) {
    out = SettingsFileText();
    Fd file;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, which ends
    // as kRefused. A missing file or folder gives ENOENT and counts as having no settings yet.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd < 0) {
        if (errno == ENOENT) {
            out.valid = true;
            return LoadStatus::kRead;
        }
        error = ErrnoText("Cannot open the settings file", path);
        return LoadStatus::kRefused;
    }
    // The descriptor's file is judged, not whatever the path names by now.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "The settings file " + path + " is not a regular file.";
        return LoadStatus::kRefused;
    }
    if ((st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        error = "The settings file " + path +
                " is refused: it belongs to another user or others may write it.";
        return LoadStatus::kRefused;
    }
    out.exists = true;
    // The size is only a hint for the allocation; the loop reads until the end of the file,
    // whatever the size said.
    if (st.st_size > 0) out.bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoText("Cannot read the settings file", path);
            // Drops the part already read, so a failed read never passes for a shorter file.
            out = SettingsFileText();
            return LoadStatus::kRefused;
        }
        if (n == 0) break;
        out.bytes.append(buf, static_cast<size_t>(n));
    }
    out.valid = true;
    return LoadStatus::kRead;
}

LoadStatus ParseFileText(const std::string& path, const SettingsFileText& text, SettingsStore& out,
                         std::string& error) {
    // Only a missing file stands for empty settings. A file that exists with no bytes in it lacks
    // the opening brace and is reported as damaged.
    if (!text.exists) {
        out = SettingsStore();
        return LoadStatus::kRead;
    }
    if (!ParseSettings(text.bytes, out, error)) {
        error = path + ": " + error;
        return LoadStatus::kDamaged;
    }
    return LoadStatus::kRead;
}

LoadStatus LoadFile(const std::string& path, SettingsStore& out, std::string& error,
                    SettingsFileText* seen = nullptr) {
    SettingsFileText text;
    LoadStatus status = ReadFileText(path, text, error);
    if (status == LoadStatus::kRead) status = ParseFileText(path, text, out, error);
    // After a failure `seen` is left without valid content, so that the next Save cannot take the
    // file for unchanged and merges instead.
    if (seen) *seen = status == LoadStatus::kRead ? std::move(text) : SettingsFileText();
    return status;
}

// Writes `text` beside the file (mode 0600, synced) and renames it over the file, the rename
// synced too, so that a crash leaves the old file or the new.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& error) {
    // The temporary file lies in the same folder because a rename replaces a file in one step only
    // within one file system. The fixed name relies on the caller holding the lock; two writers at
    // once would share it.
    const std::string temp = path + ".new";
    {
        // The inner block closes the descriptor before the rename.
        Fd out;
        out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out.fd < 0) {
            error = ErrnoText("Cannot write the settings file", temp);
            return false;
        }
        // The file is the user's alone, whatever the umask or an earlier file said.
        bool ok = ::fchmod(out.fd, 0600) == 0;
        size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = ::write(out.fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        // The data must reach the disk before the rename does, or a crash could leave the new name
        // on a file without its content.
        ok = ok && ::fsync(out.fd) == 0;
        if (!ok) {
            error = ErrnoText("Cannot write the settings file", temp);
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = ErrnoText("Cannot replace the settings file", path);
        ::unlink(temp.c_str());
        return false;
    }
    const size_t slash = path.rfind('/');
    Fd folder;
    folder.fd = ::open(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash).c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a folder that cannot be opened or synced does not
    // turn the result into a failure.
    if (folder.fd >= 0) ::fsync(folder.fd);
    return true;
}

// Takes the lock file beside the settings file (its folder made when missing).
bool LockSettings(const std::string& path, Fd& lock, std::string& error) {
    if (path.empty()) {
        error = "There is no settings file (neither XDG_CONFIG_HOME nor HOME is set).";
        return false;
    }
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), error))
        return false;
    // The lock is on a file of its own because each save puts a new file under the settings path:
    // a lock on the old one would not stop a process that opens the new one. It lasts as long as
    // the caller's `lock` and the lock file stays behind.
    const std::string lockPath = path + ".lock";
    lock.fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock.fd < 0) {
        error = ErrnoText("Cannot lock the settings file", path);
        return false;
    }
    // Waits without limit for the holder. Each call opens the lock file anew, so a second call for
    // the same path in one process, while the first lock is held, would wait for itself.
    while (::flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = ErrnoText("Cannot lock the settings file", path);
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadSettingsFile(const std::string& path, SettingsStore& out, std::string& error) {
    return LoadFile(path, out, error) == LoadStatus::kRead;
}

// Holds the lock over reading, changing and writing, so no other writer that locks can come
// between. When `change` returns false the file is left alone. `change` must not save or update
// the same file itself, as that would wait on the lock held here.
bool UpdateSettingsFile(const std::string& path,
                        const std::function<bool(SettingsStore&, std::string&)>& change,
                        std::string& error) {
    Fd lock;
    if (!LockSettings(path, lock, error)) return false;
    SettingsStore store;
    if (!LoadSettingsFile(path, store, error)) return false;
    if (!change(store, error)) return false;
    return ReplaceFile(path, SerializeSettings(store), error);
}

// Both roots share one store: classes paths are used as they are, the others go below "User", so
// "Recent" becomes "User\Recent" and an empty path names the "User" key itself.
std::string SettingsKeyPath(SettingsRoot root, std::string_view path) {
    if (root == SettingsRoot::kClassesRoot) return std::string(path);
    return path.empty() ? std::string("User") : "User\\" + std::string(path);
}

Settings::Settings(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
        message_ = "There is no settings file (neither XDG_CONFIG_HOME nor HOME is set).";
        return;
    }
    std::string error;
    LoadStatus status = LoadFile(path_, store_, error, &seen_);
    if (status == LoadStatus::kDamaged) {
        // Set the damaged file aside under the lock, unless a writer mended it meanwhile.
        Fd lock;
        std::string lockError;
        if (LockSettings(path_, lock, lockError)) {
            // The first read was made without the lock, so the file may have been replaced since.
            // Only a second failure under the lock sets it aside, and the rename replaces an
            // earlier ".bad" file.
            status = LoadFile(path_, store_, error, &seen_);
            if (status == LoadStatus::kDamaged) {
                const std::string bad = path_ + ".bad";
                if (::rename(path_.c_str(), bad.c_str()) == 0)
                    error += " It was kept as " + bad + "; the defaults are used.";
                else
                    error += " " + ErrnoText("It could not be renamed to", bad);
            }
        } else {
            error += " " + lockError;
        }
    }
    // The object stays usable with an empty store, and message_ tells why. After a refusal, or
    // when the damaged file could not be moved, Save fails too for as long as the file stays that
    // way.
    if (status != LoadStatus::kRead) {
        store_ = SettingsStore();
        message_ = error;
    }
}

// The pointer leads into store_: a removal, or a Save that merged another writer's file, can end
// its life.
const SettingsValue* Settings::Get(SettingsRoot root, std::string_view path,
                                   std::string_view name) const {
    return store_.TypedValue(SettingsKeyPath(root, path), name);
}

// A value of any other type gives the fallback, with no conversion. An expand string is returned
// as stored, its references not replaced.
std::string Settings::GetString(SettingsRoot root, std::string_view path, std::string_view name,
                                std::string_view fallback) const {
    const SettingsValue* v = Get(root, path, name);
    return v && (v->type == SettingsType::kString || v->type == SettingsType::kExpandString)
               ? v->data
               : std::string(fallback);
}

uint32_t Settings::GetDword(SettingsRoot root, std::string_view path, std::string_view name,
                            uint32_t fallback) const {
    const SettingsValue* v = Get(root, path, name);
    // ValidData has limited the text to decimal digits up to 0xFFFFFFFF, so strtoul cannot fail or
    // overflow here.
    return v && v->type == SettingsType::kDword ? uint32_t(std::strtoul(v->data.c_str(), nullptr, 10))
                                                : fallback;
}

// Changes the store first and records the change only if the store took it, so Save never replays
// a refused one. Nothing reaches the file before Save.
bool Settings::Set(SettingsRoot root, std::string_view path, std::string_view name,
                   const SettingsValue& value) {
    Change change{Change::kSet, SettingsKeyPath(root, path), std::string(name), value};
    if (!store_.SetTypedValue(change.path, change.name, value)) return false;
    changes_.push_back(std::move(change));
    return true;
}

void Settings::SetString(SettingsRoot root, std::string_view path, std::string_view name,
                         std::string_view text) {
    Set(root, path, name, SettingsValue{std::string(text), SettingsType::kString});
}

void Settings::SetDword(SettingsRoot root, std::string_view path, std::string_view name,
                        uint32_t value) {
    Set(root, path, name, SettingsValue{std::to_string(value), SettingsType::kDword});
}

// A value missing from store_ records no change, so one that another process has added since the
// load survives the next Save.
bool Settings::RemoveValue(SettingsRoot root, std::string_view path, std::string_view name) {
    Change change{Change::kRemoveValue, SettingsKeyPath(root, path), std::string(name), {}};
    if (!store_.RemoveValue(change.path, change.name)) return false;
    changes_.push_back(std::move(change));
    return true;
}

bool Settings::RemoveKey(SettingsRoot root, std::string_view path) {
    Change change{Change::kRemoveKey, SettingsKeyPath(root, path), {}, {}};
    if (path.empty() && root == SettingsRoot::kClassesRoot) return false;  // not every key at once
    if (!store_.RemoveTree(change.path)) return false;
    changes_.push_back(std::move(change));
    return true;
}

std::vector<std::string> Settings::SubKeys(SettingsRoot root, std::string_view path) const {
    return store_.SubKeys(SettingsKeyPath(root, path));
}

// The results are ignored on purpose of the merge: a set was checked when it was recorded, and a
// removal whose target another process has already removed has nothing left to do.
void Settings::Apply(const Change& change, SettingsStore& store) {
    switch (change.kind) {
        case Change::kSet: store.SetTypedValue(change.path, change.name, change.value); break;
        case Change::kRemoveValue: store.RemoveValue(change.path, change.name); break;
        case Change::kRemoveKey: store.RemoveTree(change.path); break;
    }
}

// On failure store_, changes_ and message_ stay as they were, so the call can be repeated. With no
// changes recorded the file is still written.
bool Settings::Save(std::string& error) {
    Fd lock;
    if (!LockSettings(path_, lock, error)) return false;
    SettingsFileText now;
    if (ReadFileText(path_, now, error) != LoadStatus::kRead) return false;
    // The file as this object last read or wrote it: its store already holds the changes.
    // Else the file as it is now, with the changes applied again.
    const bool unchanged = seen_.valid && now.exists == seen_.exists && now.bytes == seen_.bytes;
    SettingsStore merged;
    if (!unchanged) {
        if (ParseFileText(path_, now, merged, error) != LoadStatus::kRead) return false;
        // The order of recording matters: a key removed and then set again must end up holding
        // only the new value. Where both processes set the same value, this object's wins.
        for (const Change& c : changes_) Apply(c, merged);
    }
    std::string text = SerializeSettings(unchanged ? store_ : merged);
    if (!ReplaceFile(path_, text, error)) return false;
    // Takes over what other processes wrote, so later queries may answer with values this object
    // never set.
    if (!unchanged) store_ = std::move(merged);
    // Remembers the exact text written, so the next Save can skip the parse and the replay if
    // nobody else has written meanwhile.
    seen_ = SettingsFileText{true, true, std::move(text)};
    changes_.clear();
    message_.clear();
    return true;
}

}  // namespace vexil::platform
