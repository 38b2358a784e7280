// The font registry: which file, and which face inside it, a font name with a style stands for.
// It knows the system's faces with TrueType or CFF outlines from a fontconfig enumeration made
// when they are first needed, learns further (TrueType) fonts from font files and folders that
// are registered, resolves a face name with a style to a shared FontFace (falling back to fontconfig's
// substitutions and a table of common Windows font names before a font counts as missing),
// hands out cairo font faces made from those faces, and builds the list of installed families.
// It also owns the default font.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct FT_FaceRec_;
typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;

namespace marvane {

class FontFace;
class CmvFont;
class FontCache;
struct LOGFONTW;

// The lock type of the process-wide state of the system.
using RecursiveMutex = std::recursive_mutex;

struct LocalizedFontName {
    std::u16string name;
    uint16_t langId = 0;
};

// One known face.
struct FontEntry {
    // The name used for look-up: the family followed by its style words other than "Regular".
    std::u16string name;
    // The English name when `name` is localised; empty when there is none.
    std::u16string secondName;
    std::string fileName;  // UTF-8, inside `folder`
    // 0 for a file with one face; n + 1 for face n of a collection; -k for named instance k
    // (from 1) of a variable font.
    int32_t faceIndex = 0;
    // The family's names in other languages.
    std::vector<LocalizedFontName> localizedNames;
    const std::string* folder = nullptr;  // UTF-8, ends with "/"; owned by the registry

    std::string FullPath() const;
    // The localised name for a Windows language id, or null.
    const std::u16string* FindLocalizedName(int langId) const;
};

// A face's cairo font face. cairo draws with a FreeType face of its own over the same font data;
// that face lives as long as the cairo face (it is closed when cairo lets the face go).
struct CairoFaceRecord {
    FontFace* face = nullptr;
    FT_Face ftFace = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
};

struct FontFamily {
    std::u16string faceName;
    std::u16string displayName;
};

// What happens to a font failure report: throw a CmvException, write it to the log, show it as
// a warning message, or nothing (any other value).
enum FontFailureAction : int { kFontFailThrow = 0, kFontFailLog = 1, kFontFailShow = 3 };

// Drawing scopes. Every cairo graphics object calls LockCairoDrawing when it is created and
// UnlockCairoDrawing when it is destroyed, on its own thread. No process-wide lock is held for
// the scope: surfaces on different threads draw in parallel (registry look-ups lock the registry
// briefly, shared FreeType faces lock per face, cairo locks its own font faces). The scopes are
// counted so that releasing the registry waits until no other thread is still drawing.
void LockCairoDrawing();
void UnlockCairoDrawing();

// Where a window system gives the default font: a function that reads the system's default GUI
// font (its face name, weight, italic, underline, strike-out and charset) into a LOGFONTW and
// answers whether it could. It runs when the default font is made, on the thread that first needs
// the fonts and under the registry's lock, so it may ask the registry for faces on that thread.
// Its face (resolved at once) with those flags and 10.5 points becomes the default font; without
// a reader, or when it fails or names no installed face, the default font is fontconfig's, as
// below. The server library and vxbatchrun install none.
using DefaultGuiFontReader = bool (*)(LOGFONTW& out);
void SetDefaultGuiFontReader(DefaultGuiFontReader reader);

// Creates the registry and registers the "fonts" folder beside the module. The system's fonts
// (fontconfig's configuration and its faces) and the default font (fontconfig's "sans-serif"
// for the UI language, TrueType faces first) are read on the first question that needs them:
// finding a face or an entry, the default font, the family list. When they cannot be read, or
// there is no usable font at all, that question writes "The default font file path '%s' was not
// found." to the log as an exception record, once, and every question answers as before the
// registry exists (null, nothing) until the next CheckSystemFonts lets them be tried again.
// Needs the FreeType library of the text engine (InitTextEngine calls this).
void InitFontRegistry(int failureAction);
// Starts reading the system's fonts on a loading thread, when they are not read or being read
// yet (a report loading its template calls it, so that the reading runs beside the template and
// data loads); the first question waits for it. Nothing happens before InitFontRegistry.
void StartSystemFontLoad();
// Deletes the default font, the faces, the cairo face records and the registry (after a loading
// thread has finished).
void ReleaseFontRegistry();
// A number that changes whenever a registry is made or released: who keeps faces (or fonts
// that hold them) beyond one registry's life compares it to know when to look them up again.
uint64_t FontRegistryGeneration();
// Reads the system's fonts again when fontconfig's configuration files or font folders changed
// since they were read (a report calls it when it is made, so each report sees the fonts of its
// time): the answers by name are found again, while the faces handed out before stay valid, as
// do the default font and the registered files. A reading under way is waited for and checked
// the same way; fonts not read yet are left to the first question, and fonts that could not be
// read are tried again on the next one. Nothing happens before InitFontRegistry or when the
// configuration cannot be read now.
void CheckSystemFonts();
// Whether the registry exists (its system fonts may not be read yet).
bool IsFontRegistryReady();
void SetFontFailureAction(int failureAction);
int GetFontFailureAction();

// The face for a name and style. Throws CmvException "Face name is undefined" for an empty
// name. A name without a known face (after substitution) is reported by the failure action
// and the default font's face is returned. Null only before the default font exists.
FontFace* FindFontFace(const std::u16string& faceName, bool bold, bool italic);
// The entry for a name and style index (bit 0 bold, bit 1 italic), registered names first.
const FontEntry* FindFontEntry(const std::u16string& faceName, int style);
// The cairo face record of a face, made on first request. Throws CmvException when FreeType or
// cairo cannot make it.
CairoFaceRecord* GetCairoFace(FontFace* face);
// Opens the entry's face (96 points at 96 dpi, the named instance selected); null on failure.
// The caller owns the face and closes it with CloseFreeTypeFace.
FT_Face OpenFaceForEntry(const FontEntry& entry);
void CloseFreeTypeFace(FT_Face face);

// Registers every face of one font file. A TrueType file or collection is registered; any
// other file (an OpenType file with CFF outlines, a file FreeType cannot read) is refused and
// reported by the failure action. A file registered before (the same resolved path, size and
// modification time) adds nothing and succeeds; a file changed since registers its faces again.
void RegisterFontFile(const std::u16string& path);
// Registers every .ttf and .ttc file of a folder and its subfolders.
void RegisterFontFilesInFolder(const std::u16string& folder);

void BuildFontFamilyList();
// The family list pair with that face name (case-sensitive); does not build the list.
std::optional<FontFamily> FindFamilyByFaceName(const std::u16string& faceName);

// "Arial" + "Bold Italic" -> "Arial Bold Italic"; style words that are "Regular" (or a leading
// part of it) are left out.
std::u16string JoinFamilyAndStyle(const std::u16string& family, const std::u16string& style);

// The faces that stand in, whatever the UI language, for a character that neither a report's
// alternate fonts nor the default font have: the best installed sans-serif face of each East
// Asian language (Simplified Chinese, Traditional Chinese, Japanese, Korean; TrueType faces
// first), in that order and without repeats, for a style (bit 0 bold, bit 1 italic). Found once
// per font configuration; a list handed out stays valid for the life of the registry. Empty
// before the system fonts can be read.
const std::vector<FontFace*>& GetCharFallbackFaces(int style);

// The process-wide default font and default font cache (null outside the registry's life).
const CmvFont* GetDefaultFont();
FontCache* GetDefaultFontCache();

}  // namespace marvane
