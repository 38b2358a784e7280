/*
 * Answers font questions from fontconfig: which outline faces are installed, which families stand
 * in for a name or a generic family, and which file holds a given style. Create loads a private
 * configuration that the object owns and passes to its fontconfig queries; the constructor also
 * records the times of the paths behind it, so that UpToDate can tell when a new object is needed.
 * The queries build a temporary pattern, let fontconfig list or sort, and copy the results into
 * strings before freeing the pattern and set. Separate from that state, static tables map Windows
 * font names to replacements and Windows language ids to language tags and back.
 */
#include "core/fontsystem.h"

#include <fontconfig/fontconfig.h>

#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <set>

#include "core/encodings.h"
#include "core/strings.h"

namespace marvane {
namespace {

// The configuration is held as a plain void pointer, so it passes through this cast before each
// fontconfig call.
FcConfig* Config(void* p) {
    return static_cast<FcConfig*>(p);
}

// The result is a converted copy that may outlive the pattern owning the string; null gives an
// empty string.
std::u16string FromFc(const FcChar8* s) {
    return s ? Utf8ToUtf16(reinterpret_cast<const char*>(s)) : std::u16string();
}

std::string ToUtf8(const std::u16string& s) {
    return Utf16ToUtf8(s);
}

// The value of `object` (a string list) whose language in `langObject` is English, else the
// first one.
std::u16string EnglishValue(FcPattern* p, const char* object, const char* langObject) {
    // These pointers belong to the pattern and must not be freed; they are valid only while it
    // lives.
    FcChar8* first = nullptr;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i) {
        if (!first) first = value;
        FcChar8* lang = nullptr;
        // Value and language are matched by position: entry i of the one list describes entry i of
        // the other. An entry without a language is passed over here but can still be the fallback
        // as the first value.
        if (FcPatternGetString(p, langObject, i, &lang) == FcResultMatch && lang &&
            std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0)
            return FromFc(value);
    }
    // Still null when the object has no values at all, which gives an empty string; callers test
    // for that.
    return FromFc(first);
}

// A pattern that carries no format property counts as not having the format, so a listing must ask
// for FC_FONTFORMAT or its faces would all be refused.
bool HasFormat(FcPattern* p, const char* wanted) {
    FcChar8* format = nullptr;
    return FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
           FcStrCmpIgnoreCase(format, reinterpret_cast<const FcChar8*>(wanted)) == 0;
}

bool IsTrueType(FcPattern* p) {
    return HasFormat(p, "TrueType");
}

// The faces the engine draws and exports: TrueType outlines and OpenType with CFF outlines.
bool IsOutlineFont(FcPattern* p) {
    return IsTrueType(p) || HasFormat(p, "CFF");
}

// A null language means no restriction. A face that supports the language for another territory
// passes too, as only FcLangDifferentLang is refused; a face without language data fails.
bool CoversLang(FcPattern* p, const char* lang) {
    if (!lang) return true;
    FcLangSet* set = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &set) != FcResultMatch || !set) return false;
    return FcLangSetHasLang(set, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang;
}

// Family names compared as fontconfig compares them: without regard to case and blanks.
std::u16string FamilyKey(const std::u16string& name) {
    // "Segoe UI" and "segoeui" both become "segoeui". Only the plain space is dropped; hyphens and
    // other blanks stay significant.
    std::u16string key;
    for (char16_t c : name)
        if (c != u' ') key += ToLowerUnit(c);
    return key;
}

bool SameFamily(const std::u16string& a, const std::u16string& b) {
    return FamilyKey(a) == FamilyKey(b);
}

// The family list of a pattern after the configuration's substitutions.
std::vector<std::u16string> SubstitutedFamilies(FcConfig* config, const std::string& family) {
    // Only the configuration's rules run, without FcDefaultSubstitute. The list keeps the order
    // the rules produced, preferred families first, and is empty when the pattern cannot be made
    // or the substitution fails.
    std::vector<std::u16string> out;
    FcPattern* p = FcPatternCreate();
    if (!p) return out;
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (FcConfigSubstitute(config, p, FcMatchPattern)) {
        FcChar8* value = nullptr;
        for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i)
            out.push_back(FromFc(value));
    }
    FcPatternDestroy(p);
    return out;
}

// StartsGenericList expands each of these once to learn how its substituted family list begins.
const char* const kGenericNames[] = {"sans-serif", "serif",   "monospace",
                                     "system-ui",  "cursive", "fantasy"};

// Each row holds Windows names, replacement families, a generic family and a language tag, the
// first two as lists separated by semicolons. FindWindowsFontAlias takes the first row that has
// the name, so a name repeated in a later row would never be reached there. A null tag means the
// row is tied to no language.
const WindowsFontAlias kWindowsAliases[] = {
    // Western faces; the configuration usually knows metric-compatible ones already.
    {u"Arial;Helvetica;Arial Unicode MS;Microsoft Sans Serif;MS Sans Serif;Segoe UI;Tahoma;"
     u"Verdana;Trebuchet MS;Century Gothic;Franklin Gothic Medium;Franklin Gothic Book;"
     u"Gill Sans MT;Lucida Sans Unicode;Lucida Sans;Leelawadee UI;Nirmala UI",
     u"Liberation Sans;Arimo", "sans-serif", nullptr},
    {u"Arial Narrow", u"Liberation Sans Narrow;Liberation Sans;Arimo", "sans-serif", nullptr},
    {u"Calibri;Calibri Light;Candara;Corbel", u"Carlito;Liberation Sans", "sans-serif", nullptr},
    {u"Times New Roman;Times;Georgia;Book Antiqua;Garamond;Palatino Linotype;Century;"
     u"Century Schoolbook;Bookman Old Style;Constantia;Sylfaen",
     u"Liberation Serif;Tinos", "serif", nullptr},
    {u"Cambria;Cambria Math", u"Caladea;Liberation Serif", "serif", nullptr},
    {u"Courier New;Courier;Consolas;Lucida Console;Lucida Sans Typewriter;OCR A Extended",
     u"Liberation Mono;Cousine", "monospace", nullptr},
    // Simplified Chinese.
    {u"宋体;SimSun;新宋体;NSimSun;SimSun-ExtB;仿宋;FangSong;楷体;KaiTi;华文宋体;STSong;"
     u"华文仿宋;STFangsong;华文楷体;STKaiti;华文中宋;STZhongsong",
     u"AR PL UMing CN;AR PL SungtiL GB;AR PL UKai CN", "serif", "zh-cn"},
    {u"黑体;SimHei;微软雅黑;Microsoft YaHei;Microsoft YaHei UI;等线;DengXian;幼圆;YouYuan;"
     u"华文细黑;STXihei;隶书;LiSu;方正舒体;FZShuTi;方正姚体;FZYaoTi;华文彩云;STCaiyun;"
     u"华文琥珀;STHupo;华文隶书;STLiti;华文行楷;STXingkai;华文新魏;STXinwei",
     u"WenQuanYi Micro Hei;WenQuanYi Zen Hei;Droid Sans Fallback", "sans-serif", "zh-cn"},
    // Traditional Chinese.
    {u"細明體;MingLiU;新細明體;PMingLiU;MingLiU-ExtB;PMingLiU-ExtB;細明體-ExtB;新細明體-ExtB;"
     u"細明體_HKSCS;MingLiU_HKSCS;細明體_HKSCS-ExtB;MingLiU_HKSCS-ExtB;標楷體;DFKai-SB",
     u"AR PL UMing TW;AR PL New Sung;AR PL UKai TW", "serif", "zh-tw"},
    {u"微軟正黑體;Microsoft JhengHei;Microsoft JhengHei UI", u"WenQuanYi Zen Hei", "sans-serif",
     "zh-tw"},
    // Japanese.
    {u"ＭＳ ゴシック;MS Gothic;ＭＳ Ｐゴシック;MS PGothic;MS UI Gothic;メイリオ;Meiryo;"
     u"Meiryo UI;游ゴシック;Yu Gothic;Yu Gothic UI",
     u"IPAexGothic;IPAGothic;VL Gothic;TakaoGothic", "sans-serif", "ja"},
    {u"ＭＳ 明朝;MS Mincho;ＭＳ Ｐ明朝;MS PMincho;游明朝;Yu Mincho",
     u"IPAexMincho;IPAMincho;TakaoMincho", "serif", "ja"},
    // Korean.
    {u"맑은 고딕;Malgun Gothic;굴림;Gulim;굴림체;GulimChe;돋움;Dotum;돋움체;DotumChe",
     u"NanumGothic;UnDotum", "sans-serif", "ko"},
    {u"바탕;Batang;바탕체;BatangChe;궁서;Gungsuh", u"NanumMyeongjo;UnBatang", "serif", "ko"},
};

// Order matters where a tag or language occurs more than once, because the searches stop at the
// first hit: "es" gives 0x040A, not 0x0C0A, and "pt" gives 0x0816, not 0x0416. Tags are in lower
// case, as LangIdForLangTag lowers its input before comparing.
const struct {
    uint16_t id;
    const char* tag;
} kLangTags[] = {
    {0x0409, "en"},    {0x0804, "zh-cn"}, {0x0404, "zh-tw"}, {0x0C04, "zh-hk"}, {0x1004, "zh-sg"},
    {0x1404, "zh-mo"}, {0x0411, "ja"},    {0x0412, "ko"},    {0x0419, "ru"},    {0x0407, "de"},
    {0x040C, "fr"},    {0x0410, "it"},    {0x040A, "es"},    {0x0C0A, "es"},    {0x0816, "pt"},
    {0x0416, "pt"},    {0x0415, "pl"},    {0x0405, "cs"},    {0x040E, "hu"},    {0x041F, "tr"},
    {0x0408, "el"},    {0x0422, "uk"},    {0x041E, "th"},    {0x042A, "vi"},    {0x0401, "ar"},
    {0x040D, "he"},    {0x0413, "nl"},    {0x041D, "sv"},
};

}  // namespace

namespace {

// The seconds are widened before multiplying so that the product is formed in 64 bits: 2 s and 5
// ns give 2000000005.
int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Wall-clock time, because it is compared with file modification times; a monotonic clock has a
// different origin.
int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return Nanoseconds(t);
}

}  // namespace

// The clock is read before the load begins, so that a path changed while fontconfig was reading
// can be recognised afterwards. Returns null when no configuration can be loaded; otherwise the
// new object takes over the configuration and destroys it.
std::unique_ptr<FontSystem> FontSystem::Create() {
    const int64_t loadStart = Now();
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return nullptr;
    return std::unique_ptr<FontSystem>(new FontSystem(config, loadStart));
}

// The modification time in nanoseconds, or kMissing when the path cannot be examined. A missing
// path thus has a stable stamp of its own, and its later appearance shows as a change. For a
// folder the time moves when entries are added, removed or renamed.
int64_t FontSystem::StampOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? Nanoseconds(st.st_mtim) : kMissing;
}

FontSystem::FontSystem(void* config, int64_t loadStart) : config_(config) {
    // What the configuration was read from: its files, the folders they were found in and the
    // font folders (subfolders included). A path changed after the load began may have been
    // read before or after the change: it counts as changed, so the next check loads again
    // (file times lag the clock by a tick, hence the margin).
    const int64_t now = Now();
    // 50 ms in nanoseconds. With a load begun at 10.000 s, a file stamped 9.980 s still counts as
    // changed during the load, while one stamped 9.900 s keeps its real time.
    loadStart -= 50 * 1000000;
    for (FcStrList* list : {FcConfigGetConfigFiles(Config(config_)),
                            FcConfigGetConfigDirs(Config(config_)),
                            FcConfigGetFontDirs(Config(config_))}) {
        if (!list) continue;
        // The strings belong to the list and go with FcStrListDone, so each path is copied into
        // its stamp first.
        while (FcChar8* path = FcStrListNext(list)) {
            PathStamp stamp{reinterpret_cast<const char*>(path), 0};
            stamp.time = StampOf(stamp.path);
            // The upper bound leaves times in the future alone: a file dated ahead of the clock
            // keeps its real stamp, where without the bound it would count as changed after every
            // load.
            if (stamp.time >= loadStart && stamp.time <= now) stamp.time = kChanged;
            stamps_.push_back(std::move(stamp));
        }
        FcStrListDone(list);
    }
}

FontSystem::~FontSystem() {
    FcConfigDestroy(Config(config_));
}

// Appends to the list without clearing it. The empty pattern matches every font of the
// configuration, and the object set decides which properties the results carry: one read below but
// not requested here would look absent.
void FontSystem::ListFaces(std::vector<SystemFontFace>& out) const {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FILE, FC_INDEX,
                         FC_FONTFORMAT, FC_VARIABLE, static_cast<char*>(nullptr));
    FcFontSet* set = pattern && objects ? FcFontList(Config(config_), pattern, objects) : nullptr;
    if (set) {
        // Faces already in the list before this call are left out of the collection marking below.
        size_t first = out.size();
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcBool variable = FcFalse;
            if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
                continue;  // the variable font as a whole; its named instances are listed
            if (!IsOutlineFont(p)) continue;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
            // A face without an index keeps the 0 set above.
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            SystemFontFace face;
            face.path = reinterpret_cast<const char*>(file);
            // Fontconfig packs two numbers into the index: the face within the file in the low 16
            // bits and the named instance above them. Index 0x00020001 is face 1, instance 2;
            // instance 0 means no named instance.
            face.faceNumber = index & 0xFFFF;
            face.instance = (index >> 16) & 0x7FFF;
            face.family = EnglishValue(p, FC_FAMILY, FC_FAMILYLANG);
            face.style = EnglishValue(p, FC_STYLE, FC_STYLELANG);
            // A face without a family name cannot be asked for by name, so it is dropped; an empty
            // style is accepted.
            if (face.family.empty()) continue;
            FcChar8* value = nullptr;
            for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &value) == FcResultMatch; ++k) {
                FcChar8* lang = nullptr;
                if (FcPatternGetString(p, FC_FAMILYLANG, k, &lang) != FcResultMatch || !lang)
                    continue;
                std::string tag = reinterpret_cast<const char*>(lang);
                std::u16string name = FromFc(value);
                // Keeps only names that add something: English ones and repeats of the chosen
                // family are left out, as are names without a language, whose tag would be
                // unknown.
                if (tag == "en" || name == face.family) continue;
                face.localizedFamilies.emplace_back(std::move(name), std::move(tag));
            }
            out.push_back(std::move(face));
        }
        // A file with a face number above 0 is a collection.
        std::set<std::string> collections;
        // Two passes are needed because face 0 of a collection cannot be recognised by its own
        // number: it is marked once another face of the same path has been seen, wherever that
        // face stands in the list.
        for (size_t i = first; i < out.size(); ++i)
            if (out[i].faceNumber > 0) collections.insert(out[i].path);
        for (size_t i = first; i < out.size(); ++i)
            out[i].inCollection = collections.count(out[i].path) != 0;
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
}

// Reads the times again and stops at the first difference. A path that was missing at load and
// still is counts as unchanged. Nothing is reloaded here; a false result leaves that to the
// caller.
bool FontSystem::UpToDate() const {
    for (const PathStamp& stamp : stamps_)
        if (StampOf(stamp.path) != stamp.time) return false;
    return true;
}

// The first font folder of the configuration, or the usual system folder when there is none. It
// ends in a slash, so a file name can be appended directly.
std::string FontSystem::FontFolder() const {
    std::string folder;
    FcStrList* dirs = FcConfigGetFontDirs(Config(config_));
    if (dirs) {
        if (FcChar8* dir = FcStrListNext(dirs)) folder = reinterpret_cast<const char*>(dir);
        FcStrListDone(dirs);
    }
    if (folder.empty()) folder = "/usr/share/fonts";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Tells whether the families from position i on begin like the expansion of a generic name. The
// heads are found on the first call, under call_once, so that threads sharing this object wait for
// one complete list and then only read it.
bool FontSystem::StartsGenericList(const std::vector<std::u16string>& families, size_t i) const {
    std::call_once(genericHeadsFound_, [this] {
        for (const char* generic : kGenericNames) {
            std::vector<std::u16string> heads = SubstitutedFamilies(Config(config_), generic);
            // Two names are enough to recognise a list, and asking for both keeps a single family
            // that also leads a generic list from being taken for its start.
            if (heads.size() > 2) heads.resize(2);
            if (!heads.empty()) genericHeads_.push_back(std::move(heads));
        }
    });
    for (const auto& head : genericHeads_) {
        // A head that would run past the end cannot match: with 5 families and i = 4, a head of
        // two names is skipped.
        if (i + head.size() > families.size()) continue;
        bool same = true;
        for (size_t k = 0; k < head.size() && same; ++k) same = families[i + k] == head[k];
        if (same) return true;
    }
    return false;
}

// The name's own substitutes, without the generic families that the configuration appends. If a
// name expands to A, B, C, D and C, D is the head of a generic list, the result is A, B.
std::vector<std::u16string> FontSystem::SubstituteFamilies(const std::u16string& name) const {
    std::vector<std::u16string> families = SubstitutedFamilies(Config(config_), ToUtf8(name));
    std::vector<std::u16string> out;
    for (size_t i = 0; i < families.size(); ++i) {
        // The first entry is kept even if it starts a generic list, so a name that itself leads
        // such a list does not come back empty.
        if (i > 0 && StartsGenericList(families, i)) break;
        out.push_back(families[i]);
    }
    return out;
}

// Translates any name a face carries, localised ones included, into the family's English name, or
// its first name when it has no English one. Each family is returned once however many styles it
// has; an empty result means no outline face has the name.
std::vector<std::u16string> FontSystem::InstalledFamilies(const std::u16string& name) const {
    std::vector<std::u16string> out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FONTFORMAT, static_cast<char*>(nullptr));
    if (pattern && objects) {
        std::string utf8 = ToUtf8(name);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
        if (FcFontSet* set = FcFontList(Config(config_), pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* p = set->fonts[i];
                if (!IsOutlineFont(p)) continue;
                // Only faces that carry the name themselves (listing compares families loosely).
                bool named = false;
                FcChar8* value = nullptr;
                for (int k = 0;
                     !named && FcPatternGetString(p, FC_FAMILY, k, &value) == FcResultMatch; ++k)
                    named = SameFamily(FromFc(value), name);
                if (!named) continue;
                std::u16string family = EnglishValue(p, FC_FAMILY, FC_FAMILYLANG);
                bool known = false;
                for (const auto& f : out) known = known || f == family;
                if (!known) out.push_back(std::move(family));
            }
            FcFontSetDestroy(set);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return out;
}

// Families in fontconfig's order of closeness to the generic name, language and style, each listed
// at its first and therefore best position. A null language drops both the request for it and the
// coverage test.
std::vector<std::u16string> FontSystem::GenericFamilies(const char* generic, const char* lang,
                                                        bool bold, bool italic,
                                                        bool trueTypeOnly) const {
    std::vector<std::u16string> out;
    FcPattern* p = FcPatternCreate();
    if (!p) return out;
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    if (lang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontSort expects a pattern that has been through both substitutions: the configuration's
    // rules first, then the defaults for what is still unset.
    FcConfigSubstitute(Config(config_), p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off; with it on, fontconfig would drop fonts that add no characters
    // to those before them, and usable families would be lost.
    if (FcFontSet* set = FcFontSort(Config(config_), p, FcFalse, nullptr, &result)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            // The sort returns near misses as well as matches, so format and language are checked
            // again for each font.
            if (!(trueTypeOnly ? IsTrueType(font) : IsOutlineFont(font)) ||
                !CoversLang(font, lang))
                continue;
            std::u16string family = EnglishValue(font, FC_FAMILY, FC_FAMILYLANG);
            if (family.empty()) continue;
            bool known = false;
            for (const auto& f : out) known = known || f == family;
            if (!known) out.push_back(std::move(family));
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(p);
    return out;
}

// Finds the file of the family's closest style, which need not be the exact one: a family without
// a bold face yields its nearest other face. The outputs are written only on success. The index is
// fontconfig's packed value, with a named instance still in its upper bits, unlike the split
// numbers of ListFaces.
bool FontSystem::MatchFamilyFace(const std::u16string& family, bool bold, bool italic,
                                 std::string& path, int& index) const {
    FcPattern* p = FcPatternCreate();
    if (!p) return false;
    const std::string utf8 = ToUtf8(family);
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(Config(config_), p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    bool found = false;
    // Sorted by family first: the faces of the family itself lead, best style first.
    if (FcFontSet* set = FcFontSort(Config(config_), p, FcFalse, nullptr, &result)) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcPattern* font = set->fonts[i];
            FcBool variable = FcFalse;
            // Unusable fonts are skipped before the name test, so one standing between the
            // family's faces does not end the search early.
            if (!IsOutlineFont(font) ||
                (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable))
                continue;
            bool named = false;
            FcChar8* value = nullptr;
            for (int k = 0;
                 !named && FcPatternGetString(font, FC_FAMILY, k, &value) == FcResultMatch; ++k)
                named = SameFamily(FromFc(value), family);
            if (!named) break;  // past the family's faces
            FcChar8* file = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
            path = reinterpret_cast<const char*>(file);
            index = 0;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            found = true;
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(p);
    return found;
}

// Tries the whole name against all rows, then drops the last word and tries again, so style words
// do not hide a known family: "Segoe UI Semibold" is found as "Segoe UI". Longer names win: "Arial
// Narrow Bold" reaches the "Arial Narrow" row before it could shrink to "Arial". The result points
// into the static table and must not be freed; null means no row fits.
const WindowsFontAlias* FindWindowsFontAlias(const std::u16string& name) {
    std::u16string candidate = name;
    TrimSpaces(candidate);
    while (!candidate.empty()) {
        for (const auto& alias : kWindowsAliases) {
            std::vector<std::u16string> names;
            SplitText(alias.names, u';', names);
            for (const auto& n : names)
                if (StringEqualNoCase(n, candidate)) return &alias;
        }
        size_t space = candidate.find_last_of(u' ');
        // A single word is left and it did not match, so nothing remains to drop.
        if (space == std::u16string::npos) break;
        candidate.resize(space);
        TrimRightSpaces(candidate);
    }
    return nullptr;
}

// An exact id wins; otherwise the low 10 bits, the primary language, decide. 0x0807 is not listed,
// but its low bits 0x007 equal those of 0x0407, so it gives "de". Chinese (0x04) is excluded
// because its tags differ by country and the first row would be an arbitrary choice. Null when the
// language is unknown.
const char* LangTagForLangId(int langId) {
    for (const auto& t : kLangTags)
        if (t.id == langId) return t.tag;
    // Another country of a known language.
    for (const auto& t : kLangTags)
        if ((t.id & 0x3FF) == (langId & 0x3FF) && (langId & 0x3FF) != 0x04) return t.tag;
    return nullptr;
}

// The reverse look-up, ignoring ASCII case: "DE-AT" is not listed, so "de" is tried and gives
// 0x0407. Bare "zh" and unlisted forms such as "zh-hans" give 0, the value for an unknown tag.
int LangIdForLangTag(const std::string& tag) {
    std::string lower = tag;
    ToLowerAscii(lower);
    for (const auto& t : kLangTags)
        if (lower == t.tag) return t.id;
    // "de-at" and the like: the language alone (Chinese needs its country).
    size_t dash = lower.find('-');
    if (dash != std::string::npos && lower.compare(0, dash, "zh") != 0) {
        std::string primary = lower.substr(0, dash);
        for (const auto& t : kLangTags)
            if (primary == t.tag) return t.id;
    }
    return 0;
}

}  // namespace marvane
