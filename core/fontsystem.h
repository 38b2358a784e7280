// The system's fonts as fontconfig sees them: the enumeration of installed faces with TrueType
// or CFF outlines made at start-up, the substitution of font names (with a small table of common Windows font names)
// and the generic families used for the default GUI font. Used by the font registry only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace marvane {

// One installed face (TrueType or CFF outlines).
struct SystemFontFace {
    std::u16string family;  // the English family name, else the first one
    std::u16string style;   // the English style name, else the first one
    // The family's names in other languages, with their fontconfig language tags.
    std::vector<std::pair<std::u16string, std::string>> localizedFamilies;
    std::string path;    // UTF-8
    int faceNumber = 0;  // the face inside a collection
    int instance = 0;    // named instance of a variable font, counted from 1; 0 for none
    bool inCollection = false;
};

// A Windows font name with the fonts that stand in for it.
struct WindowsFontAlias {
    const char16_t* names;      // the Windows names, separated by ";"
    const char16_t* preferred;  // preferred installed families, separated by ";"
    const char* generic;        // fontconfig generic family
    const char* lang;           // language the face must cover, or null
};

// fontconfig with a configuration of our own (loaded when the registry first needs the system's
// fonts, maybe on a loading thread; freed at release; loaded again when its files or font folders
// change). Not thread-safe by itself: the thread that loads it lists its faces, then the registry
// calls it under its lock.
class FontSystem {
public:
    // Null when fontconfig cannot load its configuration.
    static std::unique_ptr<FontSystem> Create();
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    // Every installed face with TrueType or CFF outlines (collections included, variable fonts
    // as their named instances).
    void ListFaces(std::vector<SystemFontFace>& out) const;
    // Whether the configuration files and font folders are as they were when the configuration
    // was loaded: each one's modification time to the nanosecond, a folder made or removed
    // since counting as a change (a font file added or removed changes its folder's time).
    bool UpToDate() const;
    // The first font folder of the configuration ("/usr/share/fonts/" when it names none).
    std::string FontFolder() const;
    // The families the configuration puts in place of `name` (the name first), up to where its
    // generic defaults begin: metric-compatible and other aliases of the configuration.
    std::vector<std::u16string> SubstituteFamilies(const std::u16string& name) const;
    // The primary family names of installed faces whose family equals `name` without regard to
    // case and blanks.
    std::vector<std::u16string> InstalledFamilies(const std::u16string& name) const;
    // The installed face of a family (named as fontconfig compares names: without regard to
    // case and blanks) whose weight and slant come closest to the style asked for, for families
    // whose faces carry style names of their own ("Medium", "Light", "Demi"): its file and
    // fontconfig's index. False when no face of the family is installed.
    bool MatchFamilyFace(const std::u16string& family, bool bold, bool italic, std::string& path,
                         int& index) const;
    // Installed families for a generic family, best first, restricted to faces that cover
    // `lang` when it is given, and to TrueType faces when `trueTypeOnly` is set.
    std::vector<std::u16string> GenericFamilies(const char* generic, const char* lang, bool bold,
                                                bool italic, bool trueTypeOnly = false) const;

private:
    FontSystem(void* config, int64_t loadStart);
    bool StartsGenericList(const std::vector<std::u16string>& families, size_t i) const;

    // A watched path and its modification time in nanoseconds (kMissing: it did not exist;
    // kChanged: it changed while the configuration was being loaded).
    struct PathStamp {
        std::string path;
        int64_t time;
    };
    static constexpr int64_t kMissing = -1, kChanged = -2;
    static int64_t StampOf(const std::string& path);

    void* config_;  // FcConfig*
    std::vector<PathStamp> stamps_;
    // Where the configuration's generic defaults begin in a substituted family list: the first
    // two families each generic family expands to. Found on the first substitution (most
    // processes never substitute a name).
    mutable std::once_flag genericHeadsFound_;
    mutable std::vector<std::vector<std::u16string>> genericHeads_;
};

// The alias of a Windows font name (without regard to ASCII case); trailing words are dropped
// one by one until a name of the table matches ("Segoe UI Semibold" finds "Segoe UI"). Null
// when there is none.
const WindowsFontAlias* FindWindowsFontAlias(const std::u16string& name);

// Windows language id <-> fontconfig language tag (null / 0 when unknown).
const char* LangTagForLangId(int langId);
int LangIdForLangTag(const std::string& tag);

}  // namespace marvane
