/*
 * Loads interface texts from one language file into a table sorted by id and looks them up there.
 * A LANGID, given or taken from the locale, selects a row of the language table; that file is
 * parsed into a fresh table, which replaces the old one only when all of it was read. The table,
 * the current language and the folder are shared and guarded by one recursive lock. Error boxes,
 * code page, boolean words and numeral style are handled after the loading step has released that
 * lock. InitLanguageTexts sets the flavour and policy and loads the first language; SetUiLanguage
 * and LoadLanguage replace it later.
 */
#include "core/lang.h"
#include "core/langtexts.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/numerals.h"
#include "core/report.h"
#include "core/strings.h"
#include "platform/codepage.h"

namespace marvane {
namespace {

// Row 0, English, is the fallback of every search and failed load, so it must stay first. The row
// of zeros must stay last: it ends the table and also stands for "no language loaded".
constexpr LangEntry kLanguages[] = {
    {0x409, "en", 1252, "windows-1252"},  {0x804, "chs", 936, "gb2312"},
    {0x404, "cht", 950, "big5"},          {0x411, "jpn", 932, "shift_jis"},
    {0x412, "kor", 949, "euc-kr"},        {0x419, "rus", 1251, "windows-1251"},
    {0x407, "deu", 1252, "windows-1252"}, {0x40c, "fra", 1252, "windows-1252"},
    {0x410, "ita", 1252, "windows-1252"}, {0x40a, "esp", 1252, "windows-1252"},
    {0x816, "ptg", 1252, "windows-1252"}, {0, nullptr, 0, nullptr},
};
// Leaves out the closing row, so loops up to this count never see its null code.
constexpr size_t kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]) - 1;
constexpr const LangEntry* kNoLanguage = &kLanguages[kLanguageCount];
constexpr int64_t kMaxLangFileBytes = 16 * 1024 * 1024;

// POSIX language (and territory) to LANGID.
struct LocaleLang {
    // Lower case, and the territory upper case, because LangIdFromLocaleName converts the name
    // that way before it compares.
    const char* language;
    const char* territory;  // null: any territory
    uint16_t langId;
};
// The first fitting row wins, so the rows with a territory must stand before the null row of the
// same language. "de_CH" gives 0x807, while "de_LU" falls through to 0x407.
constexpr LocaleLang kLocaleLangs[] = {
    {"zh", "CN", 0x804},    {"zh", "SG", 0x1004},   {"zh", "TW", 0x404},    {"zh", "HK", 0xC04},
    {"zh", "MO", 0x1404},   {"zh", nullptr, 0x804}, {"en", "GB", 0x809},    {"en", "AU", 0xC09},
    {"en", "CA", 0x1009},   {"en", nullptr, 0x409}, {"ja", nullptr, 0x411}, {"ko", nullptr, 0x412},
    {"ru", nullptr, 0x419}, {"de", "CH", 0x807},    {"de", "AT", 0xC07},    {"de", nullptr, 0x407},
    {"fr", "BE", 0x80C},    {"fr", "CA", 0xC0C},    {"fr", "CH", 0x100C},   {"fr", nullptr, 0x40C},
    {"it", "CH", 0x810},    {"it", nullptr, 0x410}, {"es", "MX", 0x80A},    {"es", nullptr, 0x40A},
    {"pt", "BR", 0x416},    {"pt", nullptr, 0x816}, {"nl", "BE", 0x813},    {"nl", nullptr, 0x413},
    {"ar", nullptr, 0x401}, {"cs", nullptr, 0x405}, {"da", nullptr, 0x406}, {"el", nullptr, 0x408},
    {"fi", nullptr, 0x40B}, {"he", nullptr, 0x40D}, {"hu", nullptr, 0x40E}, {"nb", nullptr, 0x414},
    {"no", nullptr, 0x414}, {"pl", nullptr, 0x415}, {"sv", nullptr, 0x41D}, {"th", nullptr, 0x41E},
    {"tr", nullptr, 0x41F}, {"uk", nullptr, 0x422}, {"vi", nullptr, 0x42A},
};

// Read and written under LanguageTextLock. `requested` is the LANGID asked for and `current` the
// row that was loaded for it, so they can differ: with 0x807 requested, `current` is the row of
// 0x407.
struct LanguageState {
    LangTextTable texts;
    const LangEntry* current = kNoLanguage;
    uint16_t requested = 0xFFFF;
    std::u16string folder;
};

// The state and its lock are never destroyed: the log writer may still ask for texts while the
// process ends.
LanguageState& State() {
    static LanguageState* state = new LanguageState;
    return *state;
}

// These three are atomics because they are read and set without the language lock. The override
// value 0 means that none is set.
std::atomic<MissingLangTextPolicy> g_missingPolicy{MissingLangTextPolicy::Throw};
std::atomic<LanguageFlavour> g_flavour{LanguageFlavour::Desktop};
std::atomic<uint16_t> g_localeOverride{0};

// Writes `text` with its escapes resolved to `out`, which may be the text itself or lie before
// it; gives the length written. `slash` is the place of the first backslash (npos: none).
size_t UnescapeInPlace(std::u16string_view text, size_t slash, char16_t* out) {
    // Without a backslash one block move is enough. It has to be a move, not a copy, since source
    // and target may overlap.
    if (slash == std::u16string_view::npos) {
        std::char_traits<char16_t>::move(out, text.data(), text.size());
        return text.size();
    }
    std::char_traits<char16_t>::move(out, text.data(), slash);
    size_t n = slash;
    // Going forward in place works because n never exceeds i: a pair is read before its single
    // unit is written. An unknown pair such as \t stays as it is, both units, and so does a lone
    // backslash at the end.
    for (size_t i = slash; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const char16_t next = text[i + 1];
            if (next == u'n' || next == u'r' || next == u'\\') {
                out[n++] = next == u'n' ? u'\n' : next == u'r' ? u'\r' : u'\\';
                ++i;
                continue;
            }
        }
        out[n++] = c;
    }
    return n;
}

// Gives the message of a custom CmvException as it is. For others what() is converted from UTF-8,
// and since that conversion may itself throw, there is a fixed text to fall back on.
std::u16string MessageOfCaught(const std::exception& e) {
    auto* cmv = dynamic_cast<const CmvException*>(&e);
    if (cmv && cmv->code() == kErrCustom) return cmv->message();
    try {
        return Utf8ToUtf16(e.what());
    } catch (...) {
        return u"unknown error";
    }
}

// Reads the file of `entry` into `texts`. False with `error` (and `path` when a file was chosen).
bool ReadLanguageFile(const LangEntry& entry, const std::u16string& folderSetting,
                      LangTextTable& texts, std::u16string& path, std::u16string& error) {
    // No exception leaves this function, so the caller can go on to the fallback language while it
    // still holds the lock.
    try {
        std::u16string folder = folderSetting.empty() ? GetModuleFolder() : folderSetting;
        if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
        // For the code "deu" the name is vx7srvdeu.lang. It is looked for in three places, and the
        // first one that exists is used, even if reading it then fails.
        std::u16string name = u"vx7srv" + AsciiToUtf16(entry.code) + u".lang";
        std::u16string inLang = folder + u"lang/" + name;
        // An installed library keeps its language files in <libdir>/vexil/lang.
        std::u16string installed = folder + u"vexil/lang/" + name;
        std::u16string beside = folder + name;
        if (PathExists(inLang)) {
            path = inLang;
        } else if (PathExists(installed)) {
            path = installed;
        } else if (PathExists(beside)) {
            path = beside;
        } else {
            throw CvxException(AsciiToUtf16(entry.code) + u" LoadLangData failed: " + beside +
                               u" file was not found.");
        }
        int64_t length = GetFileLength(path);
        // Checked before the file is read, so an oversized file is never brought into memory.
        // `path` is already set here, which lets the report name the file.
        if (length > kMaxLangFileBytes)
            throw CvxException(u"LoadLangData failed: " + path + u" is larger than 16 MiB.");
        std::u16string text;
        ReadTextFile(path, text);
        return texts.Parse(std::move(text), error);
    } catch (const std::exception& e) {
        error = MessageOfCaught(e);
    } catch (...) {
        error = u"unknown error";
    }
    return false;
}

// One attempt to load a language, made under the language lock. On success the texts and the
// current language are replaced; on failure nothing changes and `report` holds the failure text.
bool LoadLocked(const LangEntry& entry, std::u16string& report) {
    LanguageState& s = State();
    // A separate table takes the new texts, so a file that breaks off halfway leaves the texts in
    // use untouched.
    LangTextTable texts;
    std::u16string path, error;
    if (!ReadLanguageFile(entry, s.folder, texts, path, error)) {
        report = u"LoadLangData";
        if (!path.empty()) report += u" from " + path;
        report += u" failed, error:\n" + error;
        return false;
    }
    s.texts.swap(texts);
    // `entry` may be a caller's own object, so the row of the static table is looked up again.
    // That keeps the pointer valid and lets SetUiLanguage compare rows by address.
    s.current = &ChooseLanguageEntry(entry.langId);
    return true;
}

// After a load, outside the lock: reports the failures; the boolean words follow the loaded
// texts, the numeral style a change of language, and in the server the legacy code page follows
// the language.
void AfterLoad(const std::u16string& failures, bool loaded, bool changed, uint16_t langId,
               int codePage) {
    // Failures are shown even when the English fallback was loaded afterwards.
    if (!failures.empty()) ShowErrorMessageBox(failures);
    if (loaded) {
        // A page already in force stays whether or not its converter opens: the check (an ICU
        // converter opened and closed) is made for a change only.
        if (g_flavour.load() == LanguageFlavour::Server &&
            codePage != vexil::platform::GetLegacyCodePage())
            vexil::platform::SetLegacyCodePage(codePage);
        std::u16string yes, no;
        {
            // The lock is taken again because the found views point into the shared table, which
            // another thread may replace. The words are copied here and handed on after the
            // release.
            std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
            const LangTextTable& texts = State().texts;
            const std::optional<std::u16string_view> y = texts.Find(29064), n = texts.Find(29073);
            if (y && n) {
                yes = *y;
                no = *n;
            }
        }
        // Both words are needed. If one is missing or empty, the boolean texts set earlier stay in
        // force.
        if (!yes.empty() && !no.empty()) SetDefaultBooleanTexts(yes, no);
    }
    // 0x404 is the "cht" row; a change to another language switches the style back.
    if (changed) SetChineseNumeralStyle(langId == 0x404);
}

// Joins reports with a line feed. There are two when both the chosen language and English fail.
void AppendFailure(std::u16string& failures, const std::u16string& report) {
    if (report.empty()) return;
    if (!failures.empty()) failures += u"\n";
    failures += report;
}

}  // namespace

const LangEntry* GetLanguageTable() {
    return kLanguages;
}

// An exact LANGID wins; otherwise the low ten bits, the primary language, are compared and the
// last fitting row is taken. 0x416 & 0x3FF is 0x16, as for 0x816, so it gives "ptg". 0xC04 fits
// both 0x804 and 0x404 and gives "cht". An unknown language gives English.
const LangEntry& ChooseLanguageEntry(uint16_t langId) {
    for (size_t i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].langId == langId) return kLanguages[i];
    const LangEntry* match = nullptr;
    for (size_t i = 0; i < kLanguageCount; ++i)
        if ((kLanguages[i].langId & 0x3FF) == (langId & 0x3FF)) match = &kLanguages[i];
    return match ? *match : kLanguages[0];
}

uint16_t LangIdFromLocaleName(std::string_view name) {
    // Drops the character set and the modifier: "de_CH.UTF-8" becomes "de_CH".
    size_t cut = name.find_first_of(".@");
    if (cut != std::string_view::npos) name = name.substr(0, cut);
    if (name.empty()) return 0;
    if (name == "C" || name == "POSIX") return 0x409;
    // With no separator, substr(0, npos) takes the whole name as the language and the territory
    // stays empty, so the null row of that language applies.
    size_t sep = name.find_first_of("_-");
    std::string language(name.substr(0, sep));
    std::string territory(sep == std::string_view::npos ? std::string_view()
                                                        : name.substr(sep + 1));
    ToLowerAscii(language);
    ToUpperAscii(territory);
    for (const LocaleLang& l : kLocaleLangs) {
        if (language != l.language) continue;
        if (l.territory && territory != l.territory) continue;
        return l.langId;
    }
    // 0 means unknown and leaves the default to the caller.
    return 0;
}

uint16_t GetUserLocaleLangId() {
    if (uint16_t id = g_localeOverride.load()) return id;
    // The order is the POSIX precedence for messages. The first variable that is set and not empty
    // decides, even if its locale is unknown: that gives 0x409 and the later ones are not asked.
    // The result is never 0.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        uint16_t id = LangIdFromLocaleName(value);
        return id ? id : 0x409;
    }
    return 0x409;
}

void SetUserLocaleLangIdOverride(uint16_t langId) {
    g_localeOverride.store(langId);
}

void SetMissingLangTextPolicy(MissingLangTextPolicy policy) {
    g_missingPolicy.store(policy);
}

MissingLangTextPolicy GetMissingLangTextPolicy() {
    return g_missingPolicy.load();
}

// Recursive, so a thread that already holds it can still call the functions here that take it
// themselves.
std::recursive_mutex& LanguageTextLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

void InitLanguageTexts(LanguageFlavour flavour) {
    // Must come before the load, because AfterLoad reads the flavour to decide about the code
    // page.
    g_flavour.store(flavour);
    g_missingPolicy.store(flavour == LanguageFlavour::Server ? MissingLangTextPolicy::Throw
                                                             : MissingLangTextPolicy::EmptyText);
    std::u16string failures, report;
    const LangEntry* loaded = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
        LanguageState& s = State();
        s.texts.Clear();
        s.current = kNoLanguage;
        const LangEntry* chosen;
        // The server takes "chs" whatever the locale says; the desktop follows the user's locale.
        if (flavour == LanguageFlavour::Server) {
            chosen = &kLanguages[0];
            for (size_t i = 0; i < kLanguageCount; ++i)
                if (std::strcmp(kLanguages[i].code, "chs") == 0) chosen = &kLanguages[i];
            s.requested = chosen->langId;
        } else {
            s.requested = GetUserLocaleLangId();
            chosen = &ChooseLanguageEntry(s.requested);
        }
        if (LoadLocked(*chosen, report)) {
            loaded = chosen;
        } else {
            AppendFailure(failures, report);
            // When English itself was the choice, a second attempt would only repeat the same
            // failure.
            if (chosen != &kLanguages[0]) {
                report.clear();
                if (LoadLocked(kLanguages[0], report)) loaded = &kLanguages[0];
                AppendFailure(failures, report);
            }
        }
    }
    AfterLoad(failures, loaded != nullptr, loaded && flavour == LanguageFlavour::Desktop,
              loaded ? loaded->langId : 0, loaded ? loaded->codePage : 0);
    // Thrown after AfterLoad, so the reasons have been shown by then. The table is left empty with
    // no current language.
    if (!loaded) throw CvxException("Failed to initialize lang resource.");
}

// Afterwards GetUiLangId gives 0. The requested LANGID, the folder and the policy are kept.
void ReleaseLangTexts() {
    std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
    State().texts.Clear();
    State().current = kNoLanguage;
}

bool SetUiLanguage(uint16_t langId, bool* changed) {
    if (changed) *changed = false;
    std::u16string failures, report;
    const LangEntry* loaded = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
        LanguageState& s = State();
        // 0 asks for the user's locale. `requested` is therefore never 0 and cannot equal the
        // empty row's LANGID in the next test. It is recorded even if the load fails.
        s.requested = langId ? langId : GetUserLocaleLangId();
        if (s.requested == s.current->langId) return true;
        const LangEntry* chosen = &ChooseLanguageEntry(s.requested);
        if (chosen != s.current) {
            if (LoadLocked(*chosen, report)) {
                loaded = chosen;
            } else {
                AppendFailure(failures, report);
                // English is tried unless it has just failed or is already current. If nothing
                // loads, the old texts and language stay.
                if (chosen != &kLanguages[0] && s.current != &kLanguages[0]) {
                    report.clear();
                    if (LoadLocked(kLanguages[0], report)) loaded = &kLanguages[0];
                    AppendFailure(failures, report);
                }
            }
        }
    }
    AfterLoad(failures, loaded != nullptr, loaded != nullptr, loaded ? loaded->langId : 0,
              loaded ? loaded->codePage : 0);
    if (changed) *changed = loaded != nullptr;
    // Also true when English was loaded in place of the chosen language.
    return loaded != nullptr;
}

// Loads just this entry, with no English fallback. The requested LANGID and the numeral style stay
// as they were.
bool LoadLanguage(const LangEntry& entry) {
    std::u16string report;
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
        ok = LoadLocked(entry, report);
    }
    AfterLoad(report, ok, false, entry.langId, entry.codePage);
    return ok;
}

// Returns a copy made under the lock, since the view from Find would not outlive a change of the
// table.
std::u16string GetLangText(int id) {
    {
        std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
        LangTextTable& texts = State().texts;
        if (const std::optional<std::u16string_view> text = texts.Find(id))
            return std::u16string(*text);
        if (g_missingPolicy.load() == MissingLangTextPolicy::EmptyText) {
            // The id is noted with an empty text, which it keeps under the other policy too.
            texts.Set(id, std::u16string_view());
            return std::u16string();
        }
    }
    throw CvxException(StringFormat("ID=%d language text can't be found.", id));
}

void LoadLangText(int id, std::u16string& out) {
    out = GetLangText(id);
}

std::u16string GetLangTextOr(int id, std::u16string_view fallback) {
    {
        std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
        // An empty text counts as missing. That covers ids which GetLangText noted as empty, so
        // the fallback is used for them too.
        if (const std::optional<std::u16string_view> text = State().texts.Find(id))
            if (!text->empty()) return std::u16string(*text);
    }
    return std::u16string(fallback);
}

// Lasts until the next successful load, which replaces the whole table.
void SetLangText(int id, const std::u16string& text) {
    std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
    State().texts.Set(id, text);
}

uint16_t GetUiLangId() {
    std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
    return State().current->langId;
}

uint16_t GetRequestedLangId() {
    std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
    return State().requested;
}

// Decided by the code page: 936 occurs in the "chs" row alone, and the empty row has 0, so the
// answer is false while nothing is loaded.
bool IsSimpleChineseLanguage() {
    std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
    return State().current->codePage == 936;
}

// Used from the next load on; loaded texts are not touched. An empty folder means the module's
// folder.
void SetLanguageFolder(const std::u16string& folder) {
    std::lock_guard<std::recursive_mutex> guard(LanguageTextLock());
    State().folder = folder;
}

namespace {

// Trims blanks only, tabs stay. The result is a view into the given text, which lets Parse compute
// offsets from it.
std::u16string_view WithoutSpaces(std::u16string_view text) {
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    while (b < e && *b == u' ') ++b;
    while (e > b && e[-1] == u' ') --e;
    return std::u16string_view(b, static_cast<size_t>(e - b));
}

// The number a text id starts with, read as StrToInt reads it.
int TextIdOf(std::u16string_view name) {
    bool negative = false;
    if (!name.empty() && name.front() == u'-') {
        negative = true;
        name.remove_prefix(1);
    }
    // Unsigned arithmetic makes a number that is too long wrap around instead of overflowing a
    // signed int. "12ab" gives 12, "-5" gives -5, and a text with no leading digit gives 0.
    uint32_t v = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') break;
        v = v * 10u + static_cast<uint32_t>(c - u'0');
    }
    return static_cast<int32_t>(negative ? 0u - v : v);
}

}  // namespace

bool LangTextTable::Parse(std::u16string text, std::u16string& error) {
    buffer_ = std::move(text);
    slots_.clear();
    char16_t* const base = buffer_.data();
    // The text ends at its first NUL, as its lines were read before.
    const char16_t* end = base + buffer_.size();
    slots_.reserve(buffer_.size() / 16 + 1);
    // Each unescaped text is written back at `write`, which never passes the line being read:
    // a text is never longer than its line.
    char16_t* write = base;
    const char16_t* read = base;
    bool ascending = true, ok = true;
    while (read < end && *read != u'\0') {
        // One look at each unit of the line: its end, its first "=" and the first backslash
        // after that.
        const char16_t* eq = nullptr;
        const char16_t* slash = nullptr;
        const char16_t* stop = read;
        for (; stop < end; ++stop) {
            const char16_t c = *stop;
            // All units tested below are at or under the backslash (0x5C), so one comparison
            // passes over lower-case letters and CJK text.
            if (c > u'\\') continue;
            if (c == u'\r' || c == u'\n') break;
            if (c == u'\0') {
                // Moving the end back also stops the outer loop once this line is done.
                end = stop;
                break;
            }
            if (c == u'=') {
                // Only the first "=" separates, so a value may contain more of them.
                if (!eq) eq = stop;
            } else if (c == u'\\' && eq && !slash) {
                slash = stop;
            }
        }
        // An empty line has no "=" either and ends the reading in the same way.
        if (!eq) {
            error = StringFormat(u"LoadLangData SplitNameValueText failed: %s",
                                 std::u16string(read, stop));
            ok = false;
            break;
        }
        // The id must be read before the value is unescaped, because writing the value may
        // overwrite the start of this same line.
        const int id = TextIdOf(WithoutSpaces(std::u16string_view(read, eq - read)));
        const std::u16string_view value = WithoutSpaces(std::u16string_view(eq + 1, stop - eq - 1));
        // The value starts and ends with a unit that is not a space, so a backslash found in the
        // line after "=" lies inside it.
        const size_t length =
            UnescapeInPlace(value, slash ? static_cast<size_t>(slash - value.data())
                                         : std::u16string_view::npos,
                            write);
        // Strictly smaller, so a repeated id also counts as out of order and reaches the step that
        // removes duplicates.
        ascending = ascending && (slots_.empty() || slots_.back().id < id);
        // An offset, not a pointer, stays right when the buffer is reallocated by Set or swapped
        // into the shared state.
        slots_.push_back(Slot{id, static_cast<size_t>(write - base), length});
        write += length;
        if (stop == end) break;
        // A carriage return with a line feed is one line end; either of them alone is one too.
        read = stop + (*stop == u'\r' && stop + 1 < end && stop[1] == u'\n' ? 2 : 1);
    }
    buffer_.resize(static_cast<size_t>(write - base));
    // The files list their ids in ascending order; otherwise the ids are sorted and a later line
    // of an id wins.
    if (!ascending) {
        // The sort must be stable: equal ids keep their file order, so the last of each run is the
        // latest line. Ids 5, 3, 5 become 3, 5, 5, and the loop keeps 3 and the second 5.
        std::stable_sort(slots_.begin(), slots_.end(),
                         [](const Slot& a, const Slot& b) { return a.id < b.id; });
        size_t kept = 0;
        for (size_t i = 0; i < slots_.size(); ++i)
            if (i + 1 == slots_.size() || slots_[i + 1].id != slots_[i].id)
                slots_[kept++] = slots_[i];
        slots_.resize(kept);
    }
    return ok;
}

// The view points into the buffer and holds until the next Parse, Set or Clear, so callers that
// share the table copy it under the lock. An id with an empty text is found; nullopt means there
// is no such id.
std::optional<std::u16string_view> LangTextTable::Find(int id) const {
    const auto it = LowerBound(id);
    if (it == slots_.end() || it->id != id) return std::nullopt;
    return std::u16string_view(buffer_.data() + it->offset, it->length);
}

// A text that fits is written over the old one. A longer one is appended and the slot redirected,
// leaving the old units unused in the buffer. A new id is inserted at its sorted place, which the
// binary search depends on.
void LangTextTable::Set(int id, std::u16string_view text) {
    const auto at = slots_.begin() + (LowerBound(id) - slots_.cbegin());
    if (at != slots_.end() && at->id == id && text.size() <= at->length) {
        std::char_traits<char16_t>::move(buffer_.data() + at->offset, text.data(), text.size());
        at->length = text.size();
        return;
    }
    const size_t offset = buffer_.size();
    buffer_.append(text);
    if (at != slots_.end() && at->id == id) {
        at->offset = offset;
        at->length = text.size();
    } else {
        slots_.insert(at, Slot{id, offset, text.size()});
    }
}

// Swapping with empty temporaries hands the memory back, which clear() need not do.
void LangTextTable::Clear() {
    std::u16string().swap(buffer_);
    std::vector<Slot>().swap(slots_);
}

// Needs the slots sorted by id without duplicates; Parse and Set keep them so.
std::vector<LangTextTable::Slot>::const_iterator LangTextTable::LowerBound(int id) const {
    return std::lower_bound(slots_.begin(), slots_.end(), id,
                            [](const Slot& s, int key) { return s.id < key; });
}

// Adds to `texts` without clearing it, and an id already there is overwritten. After a failure the
// entries read before the bad line are added all the same.
bool ParseLangFileText(const std::u16string& text, std::map<int, std::u16string>& texts,
                       std::u16string& error) {
    LangTextTable table;
    const bool ok = table.Parse(text, error);
    table.ForEach([&texts](int id, std::u16string_view t) { texts[id] = t; });
    return ok;
}

}  // namespace marvane
