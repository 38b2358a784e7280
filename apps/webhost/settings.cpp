/*
 * Finds, reads and checks the settings of the web print client. LoadWebHostSettings fills in the
 * export folder, reads the file and lets ParseWebHostSettings work on a copy, which replaces the
 * caller's settings only when the text is a JSON object. Each key is then judged on its own: a
 * usable value overwrites the default, an unusable one adds a line to the notes and leaves the
 * default in place. The caller's struct must therefore hold the defaults before the call.
 */
#include "apps/webhost/settings.h"

#include <cstdlib>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/json.h"
#include "engine/model/report/appdata.h"
#include "engine/model/report/reportexport.h"

namespace vexil::webhost {

namespace {

using marvane::CmvJsonAtomNode;
using marvane::CmvJsonNode;
using marvane::CmvJsonObjectNode;

// A whole number of the atom; false when it is no plain decimal number within [low, high].
bool ReadWholeNumber(const CmvJsonNode* node, int64_t low, int64_t high, int64_t& out) {
    const CmvJsonAtomNode* atom = node ? node->AsAtom() : nullptr;
    // Quoted numbers such as "8080" are refused. The limit of 18 characters keeps the sum below
    // from overflowing, as the largest 18-digit number is under 10^18 and int64_t holds about 9.2
    // * 10^18.
    if (!atom || atom->IsString() || atom->value().empty() || atom->value().size() > 18)
        return false;
    int64_t value = 0;
    for (char16_t c : atom->value()) {
        // A sign, a point or an exponent ends the reading, so -1, 1.5 and 1e3 are all refused. For
        // 300 the value grows as 3, 30, 300.
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// All or nothing: one entry that is empty or no string refuses the whole list, and the target
// keeps its old content. An empty array is accepted and replaces the default list with an empty
// one.
bool ReadTextList(const CmvJsonNode* node, std::vector<std::string>& out) {
    const marvane::CmvJsonArrayNode* array = node ? node->AsArray() : nullptr;
    if (!array) return false;
    std::vector<std::string> list;
    for (const auto& item : array->items()) {
        const CmvJsonAtomNode* atom = item->AsAtom();
        if (!atom || !atom->IsString() || atom->value().empty()) return false;
        list.push_back(marvane::Utf16ToUtf8(atom->value()));
    }
    out = std::move(list);
    return true;
}

void Note(std::string& notes, const char* key) {
    notes += "vxwebhost.json: the value of \"";
    notes += key;
    notes += "\" is not usable and is skipped\n";
}

}  // namespace

std::u16string DefaultSettingsPath() {
    // A variable that is set but empty counts as not set.
    if (const char* path = std::getenv("VEXIL_WEBHOST_SETTINGS"); path && *path)
        return marvane::Utf8ToUtf16(path);
    std::u16string folder;
    // Without a data folder the bare name is returned, which is looked up in the current
    // directory.
    if (!GetProductDataFolder(folder)) return u"vxwebhost.json";
    return marvane::JoinPath(folder, u"vxwebhost.json");
}

std::u16string DefaultExportFolder() {
    std::u16string documents = GetDocumentsFolder();
    if (documents.empty()) documents = u"/tmp";
    return marvane::JoinPath(documents, u"Vexil");
}

// False means that the text as a whole was unusable. A single bad value still gives true, so a
// caller that wants to know of it has to look at the notes.
bool ParseWebHostSettings(const std::u16string& text, WebHostSettings& out, std::string& notes) {
    marvane::CmvObjectJson doc;
    try {
        if (!doc.Parse(text)) {
            notes += "vxwebhost.json: the file holds no JSON object; the defaults apply\n";
            return false;
        }
    } catch (const std::exception&) {
        notes += "vxwebhost.json: the file is no valid JSON; the defaults apply\n";
        return false;
    }
    const CmvJsonObjectNode& root = doc.object();
    int64_t n = 0;
    if (const CmvJsonNode* v = root.Find(u"Port")) {
        // The range check makes the cast to 16 bits lossless.
        if (ReadWholeNumber(v, 0, 65535, n))
            out.port = static_cast<uint16_t>(n);
        else
            Note(notes, "Port");
    }
    if (const CmvJsonNode* v = root.Find(u"AllowedOrigins")) {
        if (!ReadTextList(v, out.allowedOrigins)) Note(notes, "AllowedOrigins");
    }
    if (const CmvJsonNode* v = root.Find(u"TemplateHosts")) {
        if (!ReadTextList(v, out.templateHosts)) Note(notes, "TemplateHosts");
    }
    struct Folder {
        const char16_t* key;
        const char* name;
        std::u16string* target;
    };
    for (const Folder& f : {Folder{u"ExportFolder", "ExportFolder", &out.exportFolder},
                            Folder{u"PrintFolder", "PrintFolder", &out.printFolder}}) {
        const CmvJsonNode* v = root.Find(f.key);
        if (!v) continue;
        const CmvJsonAtomNode* atom = v->AsAtom();
        // The path must be absolute, since a relative one would depend on the directory the
        // program was started in. An empty string is refused too and so does not clear a folder
        // set earlier.
        if (atom && atom->IsString() && !atom->value().empty() && atom->value()[0] == u'/')
            *f.target = atom->value();
        else
            Note(notes, f.name);
    }
    struct Bound {
        const char16_t* key;
        const char* name;
        // The limits are in the unit of the file and are checked before scaling; the store
        // function gets the scaled value. IdleSeconds 300 is within 1 to 86400 and is stored as
        // 300000 ms, and even 86400 gives 86400000, which fits an int.
        int64_t low, high;
        int64_t scale;
        void (*store)(WebHostSettings&, int64_t);
    };
    const Bound bounds[] = {
        {u"MaxMessageBytes", "MaxMessageBytes", 1024, int64_t(1) << 31, 1,
         [](WebHostSettings& s, int64_t v) { s.maxMessageBytes = uint64_t(v); }},
        {u"MaxSessions", "MaxSessions", 1, 1024, 1,
         [](WebHostSettings& s, int64_t v) { s.maxSessions = int(v); }},
        {u"HandshakeSeconds", "HandshakeSeconds", 1, 3600, 1000,
         [](WebHostSettings& s, int64_t v) { s.handshakeMs = int(v); }},
        {u"IdleSeconds", "IdleSeconds", 1, 86400, 1000,
         [](WebHostSettings& s, int64_t v) { s.idleMs = int(v); }},
        {u"MessageSeconds", "MessageSeconds", 1, 3600, 1000,
         [](WebHostSettings& s, int64_t v) { s.messageMs = int(v); }},
    };
    for (const Bound& b : bounds) {
        const CmvJsonNode* v = root.Find(b.key);
        if (!v) continue;
        if (ReadWholeNumber(v, b.low, b.high, n))
            b.store(out, n * b.scale);
        else
            Note(notes, b.name);
    }
    if (const CmvJsonNode* v = root.Find(u"Log")) {
        const CmvJsonAtomNode* atom = v->AsAtom();
        // Only the bare JSON words count; the quoted string "true" is refused.
        if (atom && !atom->IsString() && (atom->value() == u"true" || atom->value() == u"false"))
            out.log = atom->value() == u"true";
        else
            Note(notes, "Log");
    }
    return true;
}

bool LoadWebHostSettings(const std::u16string& path, WebHostSettings& out, std::string& notes) {
    // Done before the file is looked at, so the folder is set on each way out, also when the file
    // is missing or broken.
    if (out.exportFolder.empty()) out.exportFolder = DefaultExportFolder();
    if (!marvane::PathExists(path)) return true;
    std::u16string text;
    try {
        marvane::ReadTextFile(path, text);
    } catch (const std::exception&) {
        notes += "vxwebhost.json: the file cannot be read; the defaults apply\n";
        return false;
    }
    // The parser writes into this copy, so the caller's settings change in one step and only after
    // success.
    WebHostSettings parsed = out;
    if (!ParseWebHostSettings(text, parsed, notes)) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace vexil::webhost
