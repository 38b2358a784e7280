/*
 * Reads the server's JSON configuration and hands its values to the setters of the engine's
 * process settings. LoadServerConfig names the file, LoadServerConfigFile parses it, and
 * ApplyConfig registers fonts, sets the PDF default and passes the tree on to
 * ApplyProcessSettings, which gives each section its own SettingReader. The reader leaves its
 * output untouched when a value is absent or invalid. A failure that throws ends the load with one
 * log message, and setters already called stay applied.
 */
#include "server/config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/encodings.h"

#include "core/exceptions.h"
#include "core/files.h"
#include "core/fontfiles.h"
#include "core/json.h"
#include "core/log.h"
#include "engine/data/http.h"
#include "engine/data/odbc.h"
#include "engine/data/textdata.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/htmloptions.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/script/scripthost.h"
#include "render/graphics/wmf.h"
#include "render/html/htmllayout.h"

namespace vexil::server {

namespace {

// The log messages spell this name out themselves, so a rename has to reach them too.
constexpr const char16_t* kConfigFileName = u"vxsvr-config.json";

void RegisterEach(const marvane::CmvJsonArrayNode* list, void (*reg)(const std::u16string&)) {
    if (!list) return;
    for (const auto& item : list->items()) {
        const marvane::CmvJsonAtomNode* atom = item->AsAtom();
        if (atom && atom->IsString()) reg(atom->value());
    }
}

// The process settings of the engine's own keys. A value that does not fit its key is skipped
// with a message record naming the key; the other keys still apply.
class SettingReader {
public:
    explicit SettingReader(const marvane::CmvJsonObjectNode* section, const char* sectionName)
        : section_(section), sectionName_(sectionName) {}

    // A whole number of at least `min` (a JSON number or a string of digits).
    bool Count(const char16_t* key, int64_t min, int64_t& out) {
        const marvane::CmvJsonAtomNode* atom = Atom(key);
        if (!atom) return false;
        const std::string text = marvane::Utf16ToUtf8(atom->value());
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old error would make a good
        // value look invalid.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // Empty text needs its own test because it parses as 0 with nothing left over. The test of
        // end catches trailing characters: 2.5 stops at the point and is refused, whereas 30 and
        // "30" both give 30.
        if (text.empty() || *end || errno || v < min) return Invalid(key);
        out = v;
        return true;
    }
    // The same for a 32-bit setting: larger values count as the largest.
    bool Count(const char16_t* key, int64_t min, int32_t& out) {
        // The 64-bit variable selects the overload above, which does the checks; 3000000000 passes
        // them and is stored as 2147483647.
        int64_t v = 0;
        if (!Count(key, min, v)) return false;
        out = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
        return true;
    }
    // A number of seconds, 0 or more.
    bool Seconds(const char16_t* key, double& out) {
        const marvane::CmvJsonAtomNode* atom = Atom(key);
        if (!atom) return false;
        const std::string text = marvane::Utf16ToUtf8(atom->value());
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Written as !(v >= 0) so that NaN is refused along with negative numbers; the upper bound
        // refuses infinity and keeps the later conversion to milliseconds within 64 bits.
        if (text.empty() || *end || !(v >= 0) || v > 1e9) return Invalid(key);
        out = v;
        return true;
    }
    // true, "true" or "1"; false, "false" or "0".
    bool Switch(const char16_t* key, bool& out) {
        const marvane::CmvJsonAtomNode* atom = Atom(key);
        if (!atom) return false;
        const std::u16string& v = atom->value();
        if (v == u"true" || v == u"1") {
            out = true;
        } else if (v == u"false" || v == u"0") {
            out = false;
        } else {
            return Invalid(key);
        }
        return true;
    }
    // The strings of an array (other elements skipped); false when the key is absent.
    bool Strings(const char16_t* key, std::vector<std::u16string>& out) {
        const marvane::CmvJsonArrayNode* list = section_ ? section_->FindArray(key) : nullptr;
        if (!list) return false;
        // Cleared only once the key is found: an empty array empties the list, while an absent key
        // keeps the previous entries.
        out.clear();
        for (const auto& item : list->items()) {
            const marvane::CmvJsonAtomNode* atom = item->AsAtom();
            if (atom && atom->IsString()) out.push_back(atom->value());
        }
        return true;
    }
    // Takes the atom's text unchecked; a caller that accepts only certain words tests them itself
    // and reports through Invalid.
    bool Text(const char16_t* key, std::u16string& out) {
        const marvane::CmvJsonAtomNode* atom = Atom(key);
        if (!atom) return false;
        out = atom->value();
        return true;
    }
    // Returns false so that a reader can log and fail in one statement. A bad MaxBodyBytes under
    // HTTP is named HTTP.MaxBodyBytes in the message.
    bool Invalid(const char16_t* key) {
        marvane::GetLogWriter().WriteMessage(u"vxsvr-config.json: the value of " +
                                             marvane::Utf8ToUtf16(sectionName_) + u"." + key +
                                             u" is not valid and was ignored.");
        return false;
    }

private:
    const marvane::CmvJsonAtomNode* Atom(const char16_t* key) {
        return section_ ? section_->FindAtom(key) : nullptr;
    }
    // Both pointers are borrowed, so the JSON tree and the section name must outlive the reader.
    const marvane::CmvJsonObjectNode* section_;
    const char* sectionName_;
};

void ApplyProcessSettings(const marvane::CmvJsonObjectNode& root) {
    if (const marvane::CmvJsonObjectNode* http = root.FindObject(u"HTTP")) {
        SettingReader r(http, "HTTP");
        // Starts from the settings in force and writes the whole record back, so keys that are
        // absent or refused keep their current values.
        VXHttpSettings settings = GetHttpSettings();
        r.Count(u"ConnectTimeoutMs", 1, settings.connectTimeoutMs);
        r.Count(u"TotalTimeoutMs", 1, settings.totalTimeoutMs);
        r.Count(u"MaxBodyBytes", 1, settings.maxBodyBytes);
        r.Count(u"MaxUnpackedBytes", 1, settings.maxUnpackedBytes);
        r.Strings(u"InternalHosts", settings.internalHosts);
        SetHttpSettings(settings);
    }
    if (const marvane::CmvJsonObjectNode* script = root.FindObject(u"Script")) {
        SettingReader r(script, "Script");
        // Shared by both keys below; each setter runs only when its own read succeeded, so the
        // first key's value is not applied to the second.
        double seconds = 0;
        if (r.Seconds(u"TimeLimitSeconds", seconds)) SetScriptTimeLimit(seconds);
        if (r.Seconds(u"RunTimeBudgetSeconds", seconds)) SetScriptRunTimeBudget(seconds);
        int64_t megabytes = 0;
        // The shift turns megabytes into bytes: 64 gives 67108864. Zero is accepted here, and the
        // first argument tells the untrusted limit (true) from the ordinary one.
        if (r.Count(u"MemoryLimitMB", 0, megabytes)) SetScriptMemoryLimit(false, megabytes << 20);
        if (r.Count(u"UntrustedMemoryLimitMB", 0, megabytes))
            SetScriptMemoryLimit(true, megabytes << 20);
        bool untrusted = false;
        if (r.Switch(u"AllSourcesUntrusted", untrusted)) CVXReport::SetAllSourcesUntrusted(untrusted);
    }
    if (const marvane::CmvJsonObjectNode* sub = root.FindObject(u"SubReport")) {
        SettingReader r(sub, "SubReport");
        VXRunLimits limits = GetRunLimits();
        r.Count(u"MaxLoads", 1, limits.maxSubReportLoads);
        r.Count(u"MaxFetchedBytes", 1, limits.maxFetchedBytes);
        SetRunLimits(limits);
    }
    if (const marvane::CmvJsonObjectNode* data = root.FindObject(u"Data")) {
        SettingReader r(data, "Data");
        int64_t bytes = 0;
        if (r.Count(u"MaxFileSize", 1, bytes)) SetMaxDataFileSize(bytes);
    }
    if (const marvane::CmvJsonObjectNode* database = root.FindObject(u"Database")) {
        SettingReader r(database, "Database");
        VXDatabaseSettings settings = GetDatabaseSettings();
        r.Count(u"LoginTimeoutSeconds", 0, settings.loginTimeoutSeconds);
        r.Count(u"QueryTimeoutSeconds", 0, settings.queryTimeoutSeconds);
        r.Count(u"MaxRows", 1, settings.maxRows);
        r.Count(u"MaxBytes", 1, settings.maxBytes);
        SetDatabaseSettings(settings);
    }
    if (const marvane::CmvJsonObjectNode* html = root.FindObject(u"HTML")) {
        SettingReader r(html, "HTML");
        bool external = false;
        if (r.Switch(u"ExternalResources", external)) SetHtmlExternalResources(external);
        int64_t cells = 0;
        if (r.Count(u"MaxTableCells", 1, cells)) {
            VXHtmlBounds bounds = GetHtmlBounds();
            bounds.maxTableCells = cells;
            SetHtmlBounds(bounds);
        }
        double seconds = 0;
        if (r.Seconds(u"ResourceTimeBudgetSeconds", seconds)) {
            // Read again here because the SubReport section stores its limits in the same record;
            // a fresh copy carries those over.
            VXRunLimits limits = GetRunLimits();
            // Fractions of a millisecond are cut off: 2.5 seconds gives 2500, 0.0004 gives 0.
            limits.maxHtmlResourceMs = static_cast<int64_t>(seconds * 1000);
            SetRunLimits(limits);
        }
    }
    if (const marvane::CmvJsonObjectNode* cross = root.FindObject(u"CrossTab")) {
        SettingReader r(cross, "CrossTab");
        VXCrossTabLimits limits = GetCrossTabLimits();
        r.Count(u"MaxItems", 1, limits.maxItems);
        r.Count(u"MaxGeneratedCells", 1, limits.maxGeneratedCells);
        SetCrossTabLimits(limits);
    }
    if (const marvane::CmvJsonObjectNode* picture = root.FindObject(u"Picture")) {
        SettingReader r(picture, "Picture");
        int64_t pixels = 0;
        if (r.Count(u"MaxWmfBitmapPixels", 1, pixels)) SetWmfBitmapPixelBudget(pixels);
    }
    if (const marvane::CmvJsonObjectNode* location = root.FindObject(u"DataLocation")) {
        SettingReader r(location, "DataLocation");
        VXDataLocationPolicy policy = GetDataLocationPolicy();
        std::u16string mode;
        if (r.Text(u"Mode", mode)) {
            // The words are matched exactly, so "Open" is logged as invalid. The mode then stays
            // as it was, and the folders, hosts and size below still apply.
            if (mode == u"open") {
                policy.mode = kDataLocationOpen;
            } else if (mode == u"restricted") {
                policy.mode = kDataLocationRestricted;
            } else if (mode == u"off") {
                policy.mode = kDataLocationOff;
            } else {
                r.Invalid(u"Mode");
            }
        }
        r.Strings(u"Folders", policy.folders);
        r.Strings(u"Hosts", policy.hosts);
        r.Count(u"MaxFileSize", 1, policy.maxFileSize);
        SetDataLocationPolicy(policy);
    }
}

void ApplyConfig(const marvane::CmvJsonObjectNode& root) {
    if (const marvane::CmvJsonObjectNode* font = root.FindObject(u"Font")) {
        RegisterEach(font->FindArray(u"ExtFiles"), marvane::RegisterFontFile);
        RegisterEach(font->FindArray(u"ExtPaths"), marvane::RegisterFontFilesInFolder);
    }
    if (const marvane::CmvJsonObjectNode* pdf = root.FindObject(u"PDF")) {
        if (const marvane::CmvJsonAtomNode* v = pdf->FindAtom(u"DefaultFontEmbedding")) {
            const std::u16string& text = v->value();
            // Unlike Switch, this takes every text other than false and 0 as on, with no message
            // for an unknown word.
            SetDefaultPdfFontEmbedding(!(text == u"false" || text == u"0"));
        }
    }
    ApplyProcessSettings(root);
}

}  // namespace

void LoadServerConfigFile(const std::u16string& path) {
    // A missing file is no error: the settings stay as they are and nothing is logged.
    if (!marvane::PathExists(path)) return;
    try {
        std::u16string text;
        marvane::ReadTextFile(path, text);
        marvane::CmvObjectJson json;
        // Thrown into the handler below, so malformed JSON is logged there and no setting is
        // applied.
        if (!json.Parse(text)) throw marvane::CmvException(marvane::kErrJson);
        ApplyConfig(json.object());
    } catch (...) {
        marvane::GetLogWriter().WriteMessage(u"Load vxsvr-config.json failed for exception.");
    }
}

void LoadServerConfig() {
    // Joined without a separator, so the folder text has to end with one.
    LoadServerConfigFile(marvane::GetModuleFolder() + kConfigFileName);
}

}  // namespace vexil::server
