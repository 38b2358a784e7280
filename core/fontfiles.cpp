#include "core/fontfiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_MODULE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/fonts.h"
#include "core/fontsystem.h"
#include "core/strings.h"
#include "core/textengine.h"
#include "platform/cairolibrary.h"

namespace marvane {

VX_CAIRO_ENTRIES(VX_USE_CAIRO_ENTRY)
namespace {

// ---------------------------------------------------------------------------------------------
// Paths

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Every .ttf and .ttc file of a folder and its subfolders (extensions without regard to case),
// in name order.
std::vector<std::u16string> ListFontFiles(const std::u16string& folder) {
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    std::vector<std::u16string> all, fonts;
    ListFolderFiles(path, true, true, all);
    for (auto& file : all) {
        std::u16string ext = GetPathExtension(file);
        if (StrEqualAsciiNoCase(ext.c_str(), "ttf") || StrEqualAsciiNoCase(ext.c_str(), "ttc"))
            fonts.push_back(std::move(file));
    }
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

// ---------------------------------------------------------------------------------------------
// FreeType faces

constexpr FT_F26Dot6 kFaceSize = 96 * 64;  // 96 points
constexpr FT_UInt kFaceDpi = 96;

void CloseFace(FT_Face face) {
    if (!face) return;
    std::lock_guard<std::mutex> lock(FreeTypeLibraryLock());
    FT_Done_Face(face);
}

// Opens face `faceNumber` of a file, selects named instance `instance` (from 1; 0 for none) and
// sets the size. Null on failure.
FT_Face OpenFace(const std::string& path, long faceNumber, int instance) {
    FT_Library library = GetFreeTypeLibrary();
    if (!library) return nullptr;
    FT_Face face = nullptr;
    {
        std::lock_guard<std::mutex> lock(FreeTypeLibraryLock());
        if (FT_New_Face(library, path.c_str(), faceNumber, &face) != 0) return nullptr;
    }
    if (instance > 0 && FT_Set_Named_Instance(face, static_cast<FT_UInt>(instance)) != 0) {
        CloseFace(face);
        return nullptr;
    }
    FT_Set_Char_Size(face, 0, kFaceSize, kFaceDpi, kFaceDpi);
    return face;
}

// A face's cairo face holds: the FreeType face cairo draws with, the face whose font data it
// reads (referenced) and the library (referenced). Released when cairo destroys the font face.
struct CairoFaceHold {
    FT_Face drawFace;
    FT_Face dataFace;
    FT_Library library;
};

cairo_user_data_key_t g_cairoHoldKey;

void ReleaseCairoHold(void* data) {
    auto* hold = static_cast<CairoFaceHold*>(data);
    {
        std::lock_guard<std::mutex> lock(FreeTypeLibraryLock());
        FT_Done_Face(hold->drawFace);
        FT_Done_Face(hold->dataFace);
        FT_Done_Library(hold->library);
    }
    delete hold;
}

// FreeType gives family and style names in ASCII.
std::u16string WidenName(const char* text) {
    std::u16string out;
    for (const char* p = text; p && *p; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

std::u16string DecodeUtf16BE(const FT_Byte* bytes, FT_UInt length) {
    std::u16string out;
    for (FT_UInt i = 0; i + 1 < length; i += 2)
        out += static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
    return out;
}

// Windows-platform name records of one name id: {text, language id}, in table order.
std::vector<LocalizedFontName> WindowsNames(FT_Face face, FT_UShort nameId) {
    std::vector<LocalizedFontName> out;
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        if (name.platform_id != TT_PLATFORM_MICROSOFT || name.name_id != nameId) continue;
        out.push_back({DecodeUtf16BE(name.string, name.string_len), name.language_id});
    }
    return out;
}

// Style words that name the plain face, and words that mean italic, on this platform's fonts.
bool IsRegularWord(const std::u16string& word) {
    static const char16_t kRegular[] = u"Regular";
    if (!word.empty() && word.size() <= 7 &&
        word.compare(0, word.size(), kRegular, word.size()) == 0)
        return true;
    return false;
}

// The name Windows gives a face whose style words differ from its own conventions: "Book",
// "Normal", "Roman" and "Plain" name the plain face and "Oblique" means italic. Empty when the
// name would not change.
std::u16string WindowsStyleAlias(const std::u16string& family, const std::u16string& style) {
    std::vector<std::u16string> words;
    SplitText(style.c_str(), u' ', words);
    std::u16string normalized;
    bool changed = false;
    for (const auto& w : words) {
        if (w.empty()) continue;
        std::u16string word = w;
        if (word == u"Book" || word == u"Normal" || word == u"Roman" || word == u"Plain") {
            changed = true;
            continue;
        }
        if (word == u"Oblique") {
            word = u"Italic";
            changed = true;
        }
        if (!normalized.empty()) normalized += u' ';
        normalized += word;
    }
    if (!changed) return {};
    return JoinFamilyAndStyle(family, normalized);
}

// ---------------------------------------------------------------------------------------------
// The registry

struct FaceKey {
    std::u16string name;
    int style;
    bool operator<(const FaceKey& o) const {
        int c = name.compare(o.name);
        return c != 0 ? c < 0 : style < o.style;
    }
};

struct FileFaceKey {
    std::string path;
    int32_t faceIndex;
    int style;
    bool operator<(const FileFaceKey& o) const {
        int c = path.compare(o.path);
        if (c != 0) return c < 0;
        if (faceIndex != o.faceIndex) return faceIndex < o.faceIndex;
        return style < o.style;
    }
};

int64_t FileTimeOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A registered font file: its resolved path, size and modification time.
using RegisteredFileKey = std::tuple<std::string, int64_t, int64_t, int64_t>;

// The key of the file at `path`; nothing when the file cannot be resolved or examined.
std::optional<RegisteredFileKey> RegisteredFileKeyOf(const std::u16string& path) {
    char resolved[PATH_MAX];
    if (!realpath(Utf16ToUtf8(path).c_str(), resolved)) return std::nullopt;
    struct stat st;
    if (stat(resolved, &st) != 0) return std::nullopt;
    return RegisteredFileKey{resolved, static_cast<int64_t>(st.st_size),
                             static_cast<int64_t>(st.st_mtim.tv_sec),
                             static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// What fontconfig tells of the system's fonts: its configuration (null when it cannot be
// loaded) and the faces it lists. Read without the registry lock, on the thread that first needs
// the fonts or beforehand on a loading thread, which also finds the default font's first
// candidates: the TrueType faces of "sans-serif" for the UI language of the time it started.
struct SystemFontLoad {
    std::unique_ptr<FontSystem> system;
    std::vector<SystemFontFace> faces;
    bool sansSerifFound = false;
    const char* sansSerifLang = nullptr;
    std::vector<std::u16string> sansSerif;
};

SystemFontLoad LoadSystemFonts() {
    SystemFontLoad load;
    load.system = FontSystem::Create();
    if (load.system) load.system->ListFaces(load.faces);
    return load;
}

SystemFontLoad LoadSystemFontsFor(const char* lang) {
    if (!lang) return LoadSystemFonts();
    SystemFontLoad load;
    load.system = FontSystem::Create();
    if (!load.system) return load;
    // The default font's candidates are sorted on a second thread while this one lists the
    // faces: both only read the configuration, and the first page waits for the two.
    const FontSystem& system = *load.system;
    const auto sortCandidates = [&system, lang] {
        return system.GenericFamilies("sans-serif", lang, false, false, true);
    };
    std::optional<std::vector<std::u16string>> sorted;
    {
        struct Joined {
            std::thread thread;
            ~Joined() {
                if (thread.joinable()) thread.join();
            }
        } sorting;
        try {
            sorting.thread = std::thread([&] {
                try {
                    sorted = sortCandidates();
                } catch (...) {
                    // Sorted again below.
                }
            });
        } catch (const std::system_error&) {
            // No thread: sorted below.
        }
        system.ListFaces(load.faces);
    }
    load.sansSerif = sorted ? std::move(*sorted) : sortCandidates();
    load.sansSerifLang = lang;
    load.sansSerifFound = true;
    return load;
}

struct Registry {
    // The system's fonts are read on the first question that needs them (or by a loading thread
    // started before it, which that question waits for): until then `system` is null and there
    // are no system entries and no default font. `systemState`: kSystemUnread, kSystemInstalled,
    // or kSystemFailed when the fonts could not be read or give no default font (reported once;
    // the next report made reads them again).
    int systemState = 0;
    bool installing = false;  // the questions the installation asks itself see the registry
    std::thread loader;
    std::future<SystemFontLoad> pendingLoad;  // the loading thread's result
    std::unique_ptr<FontSystem> system;
    std::string systemFolder;
    std::deque<std::string> folders;          // interned folder texts
    std::vector<FontEntry> systemEntries;     // sorted by name
    std::deque<FontEntry> registeredEntries;  // stable addresses
    std::map<std::u16string, const FontEntry*> registeredNames;
    // The files registered so far: registering one of them again adds nothing.
    std::set<RegisteredFileKey> registeredFiles;
    std::map<FaceKey, FontFace*> faceCache;
    // Names (with a style) that have no face: the default font's face answers them.
    std::set<FaceKey> missingFaces;
    // System entries of configurations read before the last change of the fonts: the faces
    // made from them point at them.
    std::deque<std::vector<FontEntry>> retiredEntries;
    std::map<FileFaceKey, FontFace*> fileFaceCache;
    // The modification time (nanoseconds, -1: none) of each file a face was opened from, when
    // it was opened: a file replaced since gets new faces.
    std::map<std::string, int64_t> openedFileTimes;
    std::vector<std::unique_ptr<FontFace>> faces;  // owned faces
    std::vector<FontFamily> familyList;
    bool familyListBuilt = false;
    std::map<const FontFace*, std::unique_ptr<CairoFaceRecord>> cairoFaces;
    std::unique_ptr<FontCache> defaultCache;
    std::unique_ptr<CmvFont> defaultFont;
    // The faces of GetCharFallbackFaces per style, found on first need (null: not yet); a new
    // configuration makes new lists, the old ones stay for whoever holds them.
    const std::vector<FontFace*>* charFallback[4] = {};
    std::deque<std::vector<FontFace*>> charFallbackLists;

    const std::string* InternFolder(const std::string& folder) {
        for (const auto& f : folders)
            if (f == folder) return &f;
        folders.push_back(folder);
        return &folders.back();
    }
};

constexpr int kSystemUnread = 0, kSystemInstalled = 1, kSystemFailed = 2;

RecursiveMutex& RegistryLock() {
    static RecursiveMutex lock;
    return lock;
}
Registry* g_registry = nullptr;  // under RegistryLock
// Counts the registries made and released (FontRegistryGeneration).
std::atomic<uint64_t> g_generation{0};
// Whether a loading thread was started for the registry (or its fonts were read): lets
// StartSystemFontLoad return without the registry lock once it has nothing left to do.
std::atomic<bool> g_loadStarted{false};
std::atomic<int> g_failureAction{kFontFailLog};

using Guard = std::lock_guard<RecursiveMutex>;

// Drawing scopes.
std::mutex& ScopeMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& ScopeEnded() {
    static std::condition_variable cv;
    return cv;
}
int g_drawingScopes = 0;  // under ScopeMutex
thread_local int t_drawingScopes = 0;

void WaitForOtherDrawingScopes() {
    std::unique_lock<std::mutex> lock(ScopeMutex());
    ScopeEnded().wait(lock, [] { return g_drawingScopes - t_drawingScopes <= 0; });
}

void ReportFontFailure(const std::u16string& text) {
    switch (g_failureAction.load()) {
        case kFontFailThrow:
            throw CmvException(text);
        case kFontFailLog:
            WriteCoreLog(text, false);
            break;
        case kFontFailShow:
            ShowCoreMessage(text, 48);
            break;
        default:
            break;
    }
}

void ReportAll(const std::vector<std::u16string>& texts) {
    for (const auto& t : texts) ReportFontFailure(t);
}

std::u16string NotFoundText(const std::u16string& name) {
    return StringFormat(u"The font file corresponding to '%s' font could not be found", name);
}

bool EntryNameLess(const FontEntry& a, const FontEntry& b) {
    return a.name < b.name;
}

const FontEntry* FindSystemEntry(const Registry& r, const std::u16string& name) {
    FontEntry probe;
    probe.name = name;
    auto it =
        std::lower_bound(r.systemEntries.begin(), r.systemEntries.end(), probe, EntryNameLess);
    if (it != r.systemEntries.end() && it->name == name) return &*it;
    return nullptr;
}

// The names a look-up tries for a style, in order.
std::vector<std::u16string> StyleCandidates(const std::u16string& name, int style) {
    std::vector<std::u16string> out;
    if (style == 3) {
        out.push_back(name + u" Bold Italic");
        out.push_back(name + u" Bold Oblique");
    }
    if (style & 1) out.push_back(name + u" Bold");
    if (style & 2) {
        out.push_back(name + u" Italic");
        out.push_back(name + u" Oblique");
    }
    out.push_back(name);
    return out;
}

const FontEntry* FindEntryLocked(const Registry& r, const std::u16string& name, int style) {
    std::vector<std::u16string> candidates = StyleCandidates(name, style);
    for (const auto& c : candidates) {
        auto it = r.registeredNames.find(c);
        if (it != r.registeredNames.end()) return it->second;
    }
    for (const auto& c : candidates)
        if (const FontEntry* e = FindSystemEntry(r, c)) return e;
    return nullptr;
}

// The installed face that stands in for a name: fontconfig's aliases of the name, installed
// families that differ from it only in case or blanks, then our table of Windows font names
// (preferred families, then the best face of a generic family that covers the language).
const FontEntry* SubstituteLocked(const Registry& r, const std::u16string& name, int style) {
    if (!r.system) return nullptr;
    auto tryFamily = [&](const std::u16string& family) -> const FontEntry* {
        if (const FontEntry* e = FindEntryLocked(r, family, style)) return e;
        for (const auto& installed : r.system->InstalledFamilies(family))
            if (const FontEntry* e = FindEntryLocked(r, installed, style)) return e;
        return nullptr;
    };
    for (const auto& family : r.system->SubstituteFamilies(name))
        if (const FontEntry* e = tryFamily(family)) return e;
    const WindowsFontAlias* alias = FindWindowsFontAlias(name);
    if (!alias) return nullptr;
    std::vector<std::u16string> preferred;
    SplitText(alias->preferred, u';', preferred);
    for (const auto& family : preferred)
        if (const FontEntry* e = tryFamily(family)) return e;
    for (const auto& family :
         r.system->GenericFamilies(alias->generic, alias->lang, style & 1, style & 2))
        if (const FontEntry* e = FindEntryLocked(r, family, style)) return e;
    return nullptr;
}

// The installed entry of a family whose faces all carry style names of their own (Inconsolata
// Medium, URW Bookman Light and Demi): fontconfig's closest face of the family for the style.
const FontEntry* FamilyFaceLocked(const Registry& r, const std::u16string& name, int style) {
    std::string path;
    int index = 0;
    if (!r.system || !r.system->MatchFamilyFace(name, style & 1, style & 2, path, index))
        return nullptr;
    const int faceNumber = index & 0xFFFF, instance = (index >> 16) & 0x7FFF;
    for (const FontEntry& e : r.systemEntries) {
        if (!e.secondName.empty() || e.FullPath() != path) continue;
        if (instance > 0 ? e.faceIndex == -instance
                         : e.faceIndex == faceNumber + 1 || (faceNumber == 0 && e.faceIndex == 0))
            return &e;
    }
    return nullptr;
}

FontFace* DefaultFaceLocked(const Registry& r) {
    return r.defaultFont ? r.defaultFont->GetFontFace() : nullptr;
}

FontFace* MakeFaceLocked(Registry& r, const std::u16string& name, const FontEntry* entry,
                         int style) {
    FileFaceKey fileKey{entry->FullPath(), entry->faceIndex, style};
    auto fit = r.fileFaceCache.find(fileKey);
    if (fit != r.fileFaceCache.end()) {
        r.faceCache[{name, style}] = fit->second;
        return fit->second;
    }
    if (name != entry->name) {
        auto cit = r.faceCache.find({entry->name, style});
        if (cit != r.faceCache.end()) {
            r.faceCache[{name, style}] = cit->second;
            return cit->second;
        }
    }
    FT_Face ft = OpenFaceForEntry(*entry);
    if (!ft) {
        // A file that cannot be opened draws with the default font's face.
        if (FontFace* fallback = DefaultFaceLocked(r)) ft = OpenFaceForEntry(*fallback->entry());
    }
    if (!ft) return nullptr;
    r.faces.push_back(std::make_unique<FontFace>(entry, style, ft));
    FontFace* face = r.faces.back().get();
    r.faceCache[{name, style}] = face;
    if (name != entry->name) r.faceCache.emplace(FaceKey{entry->name, style}, face);
    r.openedFileTimes.emplace(fileKey.path, FileTimeOf(fileKey.path));
    r.fileFaceCache[fileKey] = face;
    return face;
}

// Resolves a name; `report` receives the failure text when the name has no face.
FontFace* FindFaceLocked(Registry& r, const std::u16string& name, int style,
                         std::u16string& report) {
    auto hit = r.faceCache.find({name, style});
    if (hit != r.faceCache.end()) return hit->second;
    if (r.missingFaces.count({name, style})) {
        report = NotFoundText(name);
        return DefaultFaceLocked(r);
    }
    const FontEntry* entry = FindEntryLocked(r, name, style);
    if (!entry) entry = FamilyFaceLocked(r, name, style);
    size_t underscore = name.find(u'_');
    std::u16string prefix = underscore != std::u16string::npos ? name.substr(0, underscore) : u"";
    if (!entry && !prefix.empty()) entry = FindEntryLocked(r, prefix, style);
    if (!entry) entry = SubstituteLocked(r, name, style);
    if (!entry && !prefix.empty()) entry = SubstituteLocked(r, prefix, style);
    if (!entry) {
        report = NotFoundText(name);
        r.missingFaces.insert({name, style});
        return DefaultFaceLocked(r);
    }
    return MakeFaceLocked(r, name, entry, style);
}

void BuildSystemEntries(Registry& r, const std::vector<SystemFontFace>& faces) {
    std::vector<FontEntry> entries;
    std::vector<std::pair<std::u16string, size_t>> aliases;  // name, index of its entry
    std::set<std::u16string> names;
    for (const auto& f : faces) {
        if (f.instance > 0 && f.faceNumber > 0) continue;  // instances inside collections
        size_t slash = f.path.rfind('/');
        if (slash == std::string::npos) continue;
        FontEntry e;
        e.name = JoinFamilyAndStyle(f.family, f.style);
        e.fileName = f.path.substr(slash + 1);
        e.folder = r.InternFolder(f.path.substr(0, slash + 1));
        e.faceIndex = f.instance > 0 ? -f.instance : (f.inCollection ? f.faceNumber + 1 : 0);
        for (const auto& [localized, tag] : f.localizedFamilies)
            if (int id = LangIdForLangTag(tag))
                e.localizedNames.push_back({localized, static_cast<uint16_t>(id)});
        std::u16string alias = WindowsStyleAlias(f.family, f.style);
        if (!alias.empty()) aliases.emplace_back(std::move(alias), entries.size());
        names.insert(e.name);
        entries.push_back(e);
        // The family's names in other languages, with the same style words.
        for (const auto& [localized, tag] : f.localizedFamilies) {
            std::u16string name = JoinFamilyAndStyle(localized, f.style);
            if (!names.insert(name).second) continue;
            FontEntry l = e;
            l.name = std::move(name);
            l.secondName = e.name;
            entries.push_back(std::move(l));
        }
    }
    // Names in Windows' style conventions, where no face carries that name itself.
    for (auto& [alias, index] : aliases) {
        if (!names.insert(alias).second) continue;
        FontEntry a = entries[index];
        a.name = std::move(alias);
        entries.push_back(std::move(a));
    }
    std::stable_sort(entries.begin(), entries.end(), EntryNameLess);
    r.systemEntries = std::move(entries);
}

std::u16string DisplayNameOf(const FontEntry& e, int langId) {
    if (const std::u16string* localized = e.FindLocalizedName(langId)) return *localized;
    return e.secondName.empty() ? e.name : e.secondName;
}

void BuildFamilyListLocked(Registry& r) {
    int langId = GetCurrentLanguageId();
    std::vector<FontFamily> list;
    list.reserve(r.systemEntries.size() + r.registeredNames.size());
    for (const auto& e : r.systemEntries) list.push_back({e.name, DisplayNameOf(e, langId)});
    for (const auto& [name, e] : r.registeredNames)
        list.push_back({e->name, DisplayNameOf(*e, langId)});
    std::stable_sort(list.begin(), list.end(), [](const FontFamily& a, const FontFamily& b) {
        return a.displayName < b.displayName;
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const FontFamily& a, const FontFamily& b) {
                               return a.displayName == b.displayName;
                           }),
               list.end());
    r.familyList = std::move(list);
    r.familyListBuilt = true;
}

void EnsureFamilyListLocked(Registry& r) {
    if (!r.familyListBuilt) BuildFamilyListLocked(r);
}

// The default font: the best installed face of fontconfig's "sans-serif" for the UI language
// (any language when none covers it). TrueType faces come first, so that installing OpenType
// fonts with CFF outlines does not move the default font (and the line heights and page breaks
// of every report that uses it) of a machine that has TrueType ones.
std::atomic<DefaultGuiFontReader> g_defaultGuiFontReader{nullptr};

// The default font of the window system's default GUI font; false (nothing made) when there is
// no reader, it fails or its face is not installed.
bool CreateDefaultFontFromGuiFontLocked(Registry& r) {
    const DefaultGuiFontReader reader = g_defaultGuiFontReader.load();
    if (!reader) return false;
    LOGFONTW logFont;
    try {
        if (!reader(logFont)) return false;
    } catch (...) {
        return false;
    }
    logFont.lfFaceName[31] = 0;
    if (!logFont.lfFaceName[0]) return false;
    CmvFontData data;
    data.SetFromLogFont(logFont);
    // Only an installed face: the look-up of a missing one would stand the default font in.
    if (!FindEntryLocked(r, data.faceName, (data.bold ? 1 : 0) + (data.italic ? 2 : 0)))
        return false;
    r.defaultFont = std::make_unique<CmvFont>(r.defaultCache.get(), data);
    if (r.defaultFont->GetFontFace()) return true;
    r.defaultFont.reset();
    return false;
}

void CreateDefaultFontLocked(Registry& r, const SystemFontLoad& load) {
    if (CreateDefaultFontFromGuiFontLocked(r)) {
        r.defaultFont->size = kDefaultFontSize;
        return;
    }
    std::vector<const char*> langs;
    if (const char* lang = LangTagForLangId(GetCurrentLanguageId())) langs.push_back(lang);
    langs.push_back(nullptr);
    std::u16string family;
    for (bool trueTypeOnly : {true, false}) {
        for (const char* lang : langs) {
            const bool readAhead = trueTypeOnly && load.sansSerifFound && lang &&
                                   std::strcmp(lang, load.sansSerifLang) == 0;
            const std::vector<std::u16string> candidates =
                readAhead ? load.sansSerif
                          : r.system->GenericFamilies("sans-serif", lang, false, false,
                                                      trueTypeOnly);
            for (const auto& f : candidates) {
                if (FindEntryLocked(r, f, 0)) {
                    family = f;
                    break;
                }
            }
            if (!family.empty()) break;
        }
        if (!family.empty()) break;
    }
    if (family.empty() && !r.systemEntries.empty()) family = r.systemEntries.front().name;
    if (family.empty() && !r.registeredNames.empty()) family = r.registeredNames.begin()->first;
    FontFace* face = nullptr;
    if (!family.empty()) {
        CmvFontData data;
        data.faceName = family;
        r.defaultFont = std::make_unique<CmvFont>(r.defaultCache.get(), data);
        face = r.defaultFont->GetFontFace();
    }
    if (!face) {
        r.defaultFont.reset();
        throw CmvException(StringFormat(u"The default font file path '%s' was not found.",
                                        Utf8ToUtf16(r.systemFolder)));
    }
    r.defaultFont->size = kDefaultFontSize;
}

// The result of the loading thread, or the fonts read on this thread when none was started.
SystemFontLoad TakeSystemFontLoad(Registry& r) {
    if (!r.loader.joinable()) return LoadSystemFonts();
    r.loader.join();
    return r.pendingLoad.get();
}

// Puts the fonts read into the registry: the system entries and the default font. Throws
// CmvException when the configuration could not be loaded or there is no usable font.
void InstallSystemFontsLocked(Registry& r, SystemFontLoad load) {
    if (!load.system)
        throw CmvException(StringFormat(u"The default font file path '%s' was not found.",
                                        GetSystemFontsFolder()));
    r.system = std::move(load.system);
    r.systemFolder = r.system->FontFolder();
    // Faces made from entries of an attempt that failed keep them.
    if (!r.systemEntries.empty()) r.retiredEntries.push_back(std::move(r.systemEntries));
    BuildSystemEntries(r, load.faces);
    r.faceCache.clear();
    r.missingFaces.clear();
    r.familyList.clear();
    r.familyListBuilt = false;
    CreateDefaultFontLocked(r, load);
}

// The registry with the system's fonts read, under the registry lock: reads and installs them
// on the first call (waiting for a loading thread started before); null without a registry or
// when they cannot be read, which the call that tried says once in the log.
Registry* ReadyRegistry() {
    Registry* r = g_registry;
    if (!r || r->systemState == kSystemInstalled || r->installing) return r;
    if (r->systemState == kSystemFailed) return nullptr;
    g_loadStarted.store(true);
    std::u16string failure;
    r->installing = true;
    try {
        InstallSystemFontsLocked(*r, TakeSystemFontLoad(*r));
        r->systemState = kSystemInstalled;
    } catch (const CmvException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = Utf8ToUtf16(e.what());
    } catch (...) {
        failure = u"Unknown error occurred";
    }
    r->installing = false;
    if (r->systemState == kSystemInstalled) return r;
    r->systemState = kSystemFailed;
    r->defaultFont.reset();
    WriteCoreLog(failure, true);
    return nullptr;
}

void DestroyRegistry(Registry* r) {
    if (!r) return;
    if (r->loader.joinable()) r->loader.join();
    r->defaultFont.reset();
    r->defaultCache.reset();
    for (auto& [face, record] : r->cairoFaces) cairo_font_face_destroy(record->cairoFace);
    r->cairoFaces.clear();
    r->faces.clear();
    delete r;
}

// One face of a file being registered, read without the registry lock.
struct PendingEntry {
    FontEntry entry;
    std::vector<std::u16string> names;      // mapped to the entry (a later file wins)
    std::vector<std::u16string> weakNames;  // mapped only where no face has the name yet
};

// Reads every face of a TrueType file into pending entries; failure texts go to `reports`.
void ReadFontFile(const std::u16string& path, std::vector<PendingEntry>& out,
                  std::vector<std::u16string>& reports, std::string& folderOut) {
    std::u16string folder16, file16;
    bool isPattern = false;
    SplitPathToFolderAndFileName(path, folder16, file16, isPattern);
    std::string file = Utf16ToUtf8(file16);
    folderOut = folder16.empty() ? std::string() : WithSlash(Utf16ToUtf8(folder16));
    std::string full = JoinPathA(folderOut, file);

    FT_Face first = file.empty() ? nullptr : OpenFace(full, 0, 0);
    if (!first) {
        reports.push_back(StringFormat(u"The font file '%s' isn't valid.", path));
        return;
    }
    const char* format = FT_Get_Font_Format(first);
    if (!format || !StrEqualAsciiNoCase(AsciiToUtf16(format).c_str(), "TrueType")) {
        CloseFace(first);
        reports.push_back(StringFormat(u"The font file '%s' isn't TrueType font.", path));
        return;
    }
    FT_Long faceCount = first->num_faces;
    for (FT_Long n = 0; n < faceCount; ++n) {
        FT_Face face = n == 0 ? first : OpenFace(full, n, 0);
        if (!face) continue;
        std::u16string family = WidenName(face->family_name);
        std::vector<LocalizedFontName> localized;
        for (auto& rec : WindowsNames(face, TT_NAME_ID_FONT_FAMILY))
            if (rec.name != family) localized.push_back(std::move(rec));

        if (FT_HAS_MULTIPLE_MASTERS(face)) {
            FT_MM_Var* mm = nullptr;
            if (FT_Get_MM_Var(face, &mm) != 0 || !mm) {
                reports.push_back(u"FT_Get_MM_Var failed.");
            } else {
                for (FT_UInt k = 0; k < mm->num_namedstyles; ++k) {
                    // The instance's English style name, else its first one.
                    std::vector<LocalizedFontName> styles =
                        WindowsNames(face, static_cast<FT_UShort>(mm->namedstyle[k].strid));
                    std::u16string style;
                    for (const auto& st : styles)
                        if (st.langId == 0x409) {
                            style = st.name;
                            break;
                        }
                    if (style.empty() && !styles.empty()) style = styles.front().name;
                    PendingEntry p;
                    p.entry.name = JoinFamilyAndStyle(family, style);
                    p.entry.fileName = file;
                    p.entry.faceIndex = -static_cast<int32_t>(k + 1);
                    p.names.push_back(p.entry.name);
                    out.push_back(std::move(p));
                }
                FT_Done_MM_Var(GetFreeTypeLibrary(), mm);
            }
        } else {
            std::u16string style = WidenName(face->style_name);
            // Localised family names go with the face's English style words.
            std::u16string englishStyle = style;
            for (const auto& rec : WindowsNames(face, TT_NAME_ID_FONT_SUBFAMILY))
                if (rec.langId == 0x409 && !rec.name.empty()) {
                    englishStyle = rec.name;
                    break;
                }
            PendingEntry p;
            p.entry.name = JoinFamilyAndStyle(family, style);
            p.entry.fileName = file;
            p.entry.faceIndex = faceCount == 1 ? 0 : static_cast<int32_t>(n + 1);
            p.entry.localizedNames = localized;
            p.names.push_back(p.entry.name);
            for (const auto& rec : localized) {
                std::u16string name = JoinFamilyAndStyle(rec.name, englishStyle);
                if (std::find(p.names.begin(), p.names.end(), name) == p.names.end())
                    p.names.push_back(name);
            }
            std::u16string alias = WindowsStyleAlias(family, style);
            if (!alias.empty()) p.weakNames.push_back(alias);
            out.push_back(std::move(p));
        }
        CloseFace(face);
    }
}

void RegisterFileCollecting(const std::u16string& path, std::vector<std::u16string>& reports) {
    if (path.empty()) {
        reports.push_back(StringFormat(u"The font file '%s' isn't valid.", path));
        return;
    }
    // A file registered before (the same resolved path, size and time) is known already: a
    // server that registers its fonts for every request must not grow its registry each time.
    const std::optional<RegisteredFileKey> key = RegisteredFileKeyOf(path);
    if (key) {
        Guard guard(RegistryLock());
        if (g_registry && g_registry->registeredFiles.count(*key)) return;
    }
    std::vector<PendingEntry> pending;
    std::string folder;
    ReadFontFile(path, pending, reports, folder);
    if (pending.empty()) return;
    Guard guard(RegistryLock());
    if (!g_registry) return;
    // Another thread may have registered the file meanwhile.
    if (key && !g_registry->registeredFiles.insert(*key).second) return;
    const std::string* interned = g_registry->InternFolder(folder);
    for (auto& p : pending) {
        g_registry->registeredEntries.push_back(std::move(p.entry));
        FontEntry* e = &g_registry->registeredEntries.back();
        e->folder = interned;
        for (const auto& name : p.names) g_registry->registeredNames[name] = e;
        for (const auto& name : p.weakNames) g_registry->registeredNames.emplace(name, e);
    }
    g_registry->missingFaces.clear();
    g_registry->familyList.clear();
    g_registry->familyListBuilt = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string FontEntry::FullPath() const {
    return (folder ? *folder : std::string()) + fileName;
}

const std::u16string* FontEntry::FindLocalizedName(int langId) const {
    for (const auto& l : localizedNames)
        if (l.langId == langId) return &l.name;
    return nullptr;
}

std::u16string JoinFamilyAndStyle(const std::u16string& family, const std::u16string& style) {
    std::u16string out = family;
    std::vector<std::u16string> words;
    SplitText(style.c_str(), u' ', words);
    for (const auto& w : words) {
        if (w.empty() || IsRegularWord(w)) continue;
        out += u' ';
        out += w;
    }
    return out;
}

void LockCairoDrawing() {
    {
        std::lock_guard<std::mutex> lock(ScopeMutex());
        ++g_drawingScopes;
    }
    ++t_drawingScopes;
}

void UnlockCairoDrawing() {
    if (t_drawingScopes <= 0) return;  // unbalanced call
    --t_drawingScopes;
    {
        std::lock_guard<std::mutex> lock(ScopeMutex());
        --g_drawingScopes;
    }
    ScopeEnded().notify_all();
}

void SetDefaultGuiFontReader(DefaultGuiFontReader reader) {
    g_defaultGuiFontReader.store(reader);
}

void SetFontFailureAction(int failureAction) {
    g_failureAction.store(failureAction);
}
int GetFontFailureAction() {
    return g_failureAction.load();
}

bool IsFontRegistryReady() {
    Guard guard(RegistryLock());
    return g_registry != nullptr;
}

void InitFontRegistry(int failureAction) {
    Guard guard(RegistryLock());
    g_failureAction.store(failureAction);
    if (g_registry) return;
    auto r = std::make_unique<Registry>();
    r->defaultCache = std::make_unique<FontCache>();
    g_registry = r.release();
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    g_loadStarted.store(false);
    try {
        // A "fonts" folder beside the module holds fonts the application ships.
        std::u16string moduleFonts;
        try {
            moduleFonts = GetModuleFolder() + u"fonts/";
        } catch (const CmvException&) {
        }
        if (!moduleFonts.empty() && PathExists(moduleFonts)) RegisterFontFilesInFolder(moduleFonts);
    } catch (...) {
        DestroyRegistry(g_registry);
        g_registry = nullptr;
        throw;
    }
}

void StartSystemFontLoad() {
    if (g_loadStarted.load(std::memory_order_relaxed)) return;
    Guard guard(RegistryLock());
    Registry* r = g_registry;
    if (!r || r->systemState != kSystemUnread || r->loader.joinable()) return;
    g_loadStarted.store(true);
    try {
        const char* lang = LangTagForLangId(GetCurrentLanguageId());
        std::packaged_task<SystemFontLoad()> task([lang] { return LoadSystemFontsFor(lang); });
        std::future<SystemFontLoad> result = task.get_future();
        r->loader = std::thread(std::move(task));
        r->pendingLoad = std::move(result);
    } catch (const std::exception&) {
        // No thread: the first question reads the fonts itself.
    }
}

void CheckSystemFonts() {
    Guard guard(RegistryLock());
    if (!g_registry) return;
    Registry& r = *g_registry;
    if (r.systemState == kSystemFailed) {
        // The fonts that could not be read are tried again when the next question needs them.
        r.systemState = kSystemUnread;
        g_loadStarted.store(false);
        return;
    }
    // A load under way may have begun before the fonts changed: its result is checked below.
    if (r.systemState == kSystemUnread && !r.loader.joinable()) return;
    if (!ReadyRegistry() || !r.system || r.system->UpToDate()) return;
    std::unique_ptr<FontSystem> system = FontSystem::Create();
    if (!system) return;  // the configuration cannot be read now: keep what was read before
    std::vector<SystemFontFace> faces;
    system->ListFaces(faces);
    r.system = std::move(system);
    r.systemFolder = r.system->FontFolder();
    // Faces made before keep their entries; the answers by name are found again.
    r.retiredEntries.push_back(std::move(r.systemEntries));
    BuildSystemEntries(r, faces);
    r.faceCache.clear();
    r.missingFaces.clear();
    for (auto it = r.fileFaceCache.begin(); it != r.fileFaceCache.end();) {
        auto opened = r.openedFileTimes.find(it->first.path);
        if (opened == r.openedFileTimes.end() || FileTimeOf(it->first.path) != opened->second)
            it = r.fileFaceCache.erase(it);
        else
            ++it;
    }
    std::erase_if(r.openedFileTimes, [&](const auto& file) {
        return FileTimeOf(file.first) != file.second;
    });
    r.familyList.clear();
    r.familyListBuilt = false;
    for (auto& list : r.charFallback) list = nullptr;
}

void ReleaseFontRegistry() {
    WaitForOtherDrawingScopes();
    Guard guard(RegistryLock());
    if (g_registry) g_generation.fetch_add(1, std::memory_order_acq_rel);
    DestroyRegistry(g_registry);
    g_registry = nullptr;
}

uint64_t FontRegistryGeneration() {
    return g_generation.load(std::memory_order_acquire);
}

FontFace* FindFontFace(const std::u16string& faceName, bool bold, bool italic) {
    if (faceName.empty()) throw CmvException(u"Face name is undefined");
    std::u16string report;
    FontFace* face = nullptr;
    {
        Guard guard(RegistryLock());
        Registry* r = ReadyRegistry();
        if (!r) return nullptr;
        face = FindFaceLocked(*r, faceName, (bold ? 1 : 0) + (italic ? 2 : 0), report);
    }
    if (!report.empty()) ReportFontFailure(report);
    return face;
}

const FontEntry* FindFontEntry(const std::u16string& faceName, int style) {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    return r ? FindEntryLocked(*r, faceName, style & 3) : nullptr;
}

FT_Face OpenFaceForEntry(const FontEntry& entry) {
    long faceNumber = entry.faceIndex > 0 ? entry.faceIndex - 1 : 0;
    int instance = entry.faceIndex < 0 ? -entry.faceIndex : 0;
    return OpenFace(entry.FullPath(), faceNumber, instance);
}

void CloseFreeTypeFace(FT_Face face) {
    CloseFace(face);
}

CairoFaceRecord* GetCairoFace(FontFace* face) {
    if (!face) return nullptr;
    Guard guard(RegistryLock());
    if (!g_registry) return nullptr;
    auto it = g_registry->cairoFaces.find(face);
    if (it != g_registry->cairoFaces.end()) return it->second.get();
    if (!vexil::LoadCairoLibrary()) throw CmvException(Utf8ToUtf16(vexil::CairoLibraryFailure()) + u".");

    FT_Face source = face->ftFace();
    FT_Library library = GetFreeTypeLibrary();
    FT_Face drawFace = nullptr;
    {
        std::lock_guard<std::mutex> lock(FreeTypeLibraryLock());
        if (!library || !source || !source->stream || !source->stream->base ||
            FT_New_Memory_Face(library, source->stream->base,
                               static_cast<FT_Long>(source->stream->size), source->face_index,
                               &drawFace) != 0)
            drawFace = nullptr;
        if (drawFace) {
            FT_Reference_Face(source);
            FT_Reference_Library(library);
        }
    }
    if (!drawFace)
        throw CmvException(
            StringFormat(u"Failed to FT_New_Memory_Face for font '%s'", face->GetName()));
    auto* hold = new CairoFaceHold{drawFace, source, library};
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(drawFace, 0);
    if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cairoFace, &g_cairoHoldKey, hold, ReleaseCairoHold) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        ReleaseCairoHold(hold);
        throw CmvException(StringFormat(
            u"Failed to cairo_ft_font_face_create_for_ft_face for font '%s'", face->GetName()));
    }
    auto record = std::make_unique<CairoFaceRecord>();
    record->face = face;
    record->ftFace = drawFace;
    record->cairoFace = cairoFace;
    CairoFaceRecord* result = record.get();
    g_registry->cairoFaces.emplace(face, std::move(record));
    return result;
}

void RegisterFontFile(const std::u16string& path) {
    std::vector<std::u16string> reports;
    RegisterFileCollecting(path, reports);
    ReportAll(reports);
}

void RegisterFontFilesInFolder(const std::u16string& folder) {
    // Every file is registered before the failures are reported, so that a failure action
    // that throws does not stop the scan half-way.
    std::vector<std::u16string> reports;
    for (const auto& file : ListFontFiles(folder)) RegisterFileCollecting(file, reports);
    ReportAll(reports);
}

void BuildFontFamilyList() {
    Guard guard(RegistryLock());
    if (Registry* r = ReadyRegistry()) BuildFamilyListLocked(*r);
}

std::optional<FontFamily> FindFamilyByFaceName(const std::u16string& faceName) {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    if (!r) return std::nullopt;
    for (const auto& f : r->familyList)
        if (f.faceName == faceName) return f;
    return std::nullopt;
}

const CmvFont* GetDefaultFont() {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    return r ? r->defaultFont.get() : nullptr;
}

const std::vector<FontFace*>& GetCharFallbackFaces(int style) {
    static const std::vector<FontFace*> kNone;
    style &= 3;
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    if (!r || !r->system) return kNone;
    if (const std::vector<FontFace*>* list = r->charFallback[style]) return *list;
    std::vector<FontFace*> faces;
    for (const char* lang : {"zh-cn", "zh-tw", "ja", "ko"}) {
        FontFace* face = nullptr;
        for (bool trueTypeOnly : {true, false}) {
            for (const auto& family : r->system->GenericFamilies("sans-serif", lang, style & 1,
                                                                 style & 2, trueTypeOnly)) {
                if (!FindEntryLocked(*r, family, style)) continue;
                std::u16string report;
                face = FindFaceLocked(*r, family, style, report);
                if (face) break;
            }
            if (face) break;
        }
        if (face && std::find(faces.begin(), faces.end(), face) == faces.end())
            faces.push_back(face);
    }
    r->charFallbackLists.push_back(std::move(faces));
    r->charFallback[style] = &r->charFallbackLists.back();
    return r->charFallbackLists.back();
}

FontCache* GetDefaultFontCache() {
    Guard guard(RegistryLock());
    return g_registry ? g_registry->defaultCache.get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Installed families (declared in core/fonts.h).

int GetFontFamilyCount() {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    if (!r) return 0;
    EnsureFamilyListLocked(*r);
    return static_cast<int>(r->familyList.size());
}

namespace {

std::optional<FontFamily> FamilyAt(int index) {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    if (!r) return std::nullopt;
    EnsureFamilyListLocked(*r);
    if (index < 0 || index >= static_cast<int>(r->familyList.size())) return std::nullopt;
    return r->familyList[index];
}

}  // namespace

std::optional<std::u16string> GetFontFamilyName(int index) {
    std::optional<FontFamily> family = FamilyAt(index);
    return family ? std::optional<std::u16string>(family->displayName) : std::nullopt;
}

std::optional<std::u16string> GetFontFamilyFaceName(int index) {
    std::optional<FontFamily> family = FamilyAt(index);
    return family ? std::optional<std::u16string>(family->faceName) : std::nullopt;
}

std::optional<std::u16string> GetFontFamilyDisplayName(const std::u16string& faceName) {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    if (!r) return std::nullopt;
    EnsureFamilyListLocked(*r);
    for (const auto& f : r->familyList)
        if (f.faceName == faceName) return f.displayName;
    return std::nullopt;
}

void CollectInstalledFontFaces(std::vector<std::unique_ptr<FontFace>>& out) {
    Guard guard(RegistryLock());
    Registry* r = ReadyRegistry();
    if (!r) return;
    std::set<std::pair<std::string, int32_t>> seen;
    auto add = [&](const FontEntry& e) {
        if (!seen.insert({e.FullPath(), e.faceIndex}).second) return;
        if (FT_Face ft = OpenFaceForEntry(e)) out.push_back(std::make_unique<FontFace>(&e, 0, ft));
    };
    for (const auto& e : r->systemEntries) add(e);
    for (const auto& [name, e] : r->registeredNames) add(*e);
}

}  // namespace marvane
