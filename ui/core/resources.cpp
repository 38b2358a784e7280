/*
 * Turns a module's embedded JSON description of dialogs, menus, accelerator tables and images into
 * a checked ResourceModule, and keeps registered modules in one process-wide table. Parsing is all
 * or nothing: a broken rule throws ParseFailure from whatever depth it is found at, and Parse
 * turns it into a null result with one message that says where. Image resources point at the
 * embedded PNG bytes instead of copying them, so those bytes must outlive the module. Nothing
 * leaves the table once it is in, which keeps looked-up pointers and cursor numbers valid. One
 * mutex guards the table; it is not recursive, so no function may call another that locks it while
 * holding it.
 */
#include "ui/core/resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "ui/core/input.h"
#include "ui/core/windowimpl.h"
#include "ui/dialogs/layout.h"

namespace vexil::ui {

// The embedded files of the window system's own module (generated at build time).
const ResourceFiles& EmbeddedUiResources();

namespace {

using marvane::CmvJsonArrayNode;
using marvane::CmvJsonAtomNode;
using marvane::CmvJsonNode;
using marvane::CmvJsonObjectNode;

// A module's resources stay within these bounds: more is a broken or hostile file.
constexpr size_t kMaxJsonBytes = 4 << 20;
// Counts the entries of the six top-level lists together, not of each list alone; controls, menu
// items and accelerator keys have limits of their own.
constexpr size_t kMaxItems = 4096;
// The menu's own list is level 1, so popups may nest down to level 8.
constexpr int kMaxMenuDepth = 8;
constexpr int32_t kMaxDialogUnits = 32767;
constexpr int32_t kMaxImageSide = 1024;

// Not derived from std::exception, so only the handler in Parse that names it picks it up. The two
// halves are joined there as "where: what".
struct ParseFailure {
    std::string where;
    std::string what;
};

// Callers rely on this not returning: they dereference a pointer right after testing it for null
// with Fail, without an else branch.
[[noreturn]] void Fail(std::string where, std::string what) {
    throw ParseFailure{std::move(where), std::move(what)};
}

// A text of the file for a message: UTF-8, at most 64 units of it, unpaired surrogates made
// U+FFFD (a message must never fail to be made).
std::string Narrow(const std::u16string& s) {
    // The cut comes before the surrogate repair because it can itself split a pair: one that
    // occupies units 63 and 64 leaves a lone high surrogate at the end, which the next line
    // replaces.
    std::u16string t = s.substr(0, 64);
    marvane::ReplaceUnpairedSurrogates(t);
    std::string out = marvane::Utf16ToUtf8(t);
    if (s.size() > 64) out += "...";
    return out;
}

// Compared ignoring case. A class that is neither listed here nor written as a class id in braces
// makes the whole module fail to parse.
const char16_t* const kControlClasses[] = {
    u"BUTTON",
    u"EDIT",
    u"STATIC",
    u"LISTBOX",
    u"COMBOBOX",
    u"SCROLLBAR",
    u"SysTreeView32",
    u"SysListView32",
    u"msctls_progress32",
    u"msctls_trackbar32",
    u"msctls_updown32",
    u"SysTabControl32",
    u"RichEdit20W",
    u"SysLink",
    u"ToolbarWindow32",
    u"tooltips_class32",
    u"SysDateTimePick32",
    u"ComboBoxEx32",
    u"SysIPAddress32",
    u"SysHeader32",
};

bool IsHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
bool IsClassId(std::u16string_view s) {
    // 38 characters are 32 hexadecimal digits, 4 dashes and 2 braces. The length test comes first,
    // so front, back and the indexes below stay within the text.
    if (s.size() != 38 || s.front() != u'{' || s.back() != u'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        // The brace takes index 0 and the first eight digits 1 to 8, so the dashes fall on 9, 14,
        // 19 and 24, and the last twelve digits on 25 to 36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != u'-' : !IsHex(s[i])) return false;
    }
    return true;
}

bool IsKnownClass(std::u16string_view s) {
    if (IsClassId(s)) return true;
    for (const char16_t* c : kControlClasses)
        if (impl::SameNameIgnoringCase(s, c)) return true;
    return false;
}

// A key name of an accelerator: a letter, a digit, F1 .. F24 or a named key.
bool KeyOf(std::u16string_view name, uint16_t* vk) {
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" (97)
    // becomes 65, the code of "A". A lone "F" is settled here as the letter and never reaches the
    // function keys.
    if (name.size() == 1) {
        const char16_t c = name[0];
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            *vk = c;
            return true;
        }
        if (c >= u'a' && c <= u'z') {
            *vk = static_cast<uint16_t>(c - 32);
            return true;
        }
    }
    // No entry of kNames begins with F, so a longer name that does is either a function key or an
    // error, and returning false below hides no named key.
    if (name.size() >= 2 && (name[0] == u'F' || name[0] == u'f')) {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            // Testing n before it grows keeps it small however long the name is: "F999" reaches 99
            // after two digits and is refused at the third. The largest value n can take is 24 *
            // 10 + 9 = 249.
            if (name[i] < u'0' || name[i] > u'9' || n > 24) return false;
            n = n * 10 + (name[i] - u'0');
        }
        // Refuses "F0" and "F25". "F24" gives VK_F1 + 23.
        if (n < 1 || n > 24) return false;
        *vk = static_cast<uint16_t>(VK_F1 + n - 1);
        return true;
    }
    struct Named {
        const char16_t* name;
        uint32_t vk;
    };
    // "+" separates the parts of an accelerator, so the plus key has to be spelled out. "Plus" and
    // "Minus" mean the keys of the numeric keypad.
    static const Named kNames[] = {
        {u"Delete", VK_DELETE}, {u"Insert", VK_INSERT},  {u"Home", VK_HOME},
        {u"End", VK_END},       {u"PageUp", VK_PRIOR},   {u"PageDown", VK_NEXT},
        {u"Left", VK_LEFT},     {u"Right", VK_RIGHT},    {u"Up", VK_UP},
        {u"Down", VK_DOWN},     {u"Enter", VK_RETURN},   {u"Escape", VK_ESCAPE},
        {u"Tab", VK_TAB},       {u"Space", VK_SPACE},    {u"Backspace", VK_BACK},
        {u"Plus", VK_ADD},      {u"Minus", VK_SUBTRACT},
    };
    for (const Named& k : kNames)
        if (impl::SameNameIgnoringCase(name, k.name)) {
            *vk = static_cast<uint16_t>(k.vk);
            return true;
        }
    return false;
}

// The width and height a PNG's header gives; false when the bytes are no PNG.
bool PngSize(const uint8_t* p, size_t n, Size* out) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes are the least that holds both sides: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then width at 16 and height at 20. The length is tested first so that no comparison
    // reads past the end.
    if (n < 24 || std::memcmp(p, kSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    // PNG stores numbers with the high byte first: 00 00 01 00 is 256. Each byte is widened to
    // unsigned before its shift, since shifting a byte of 0x80 or more by 24 would overflow a
    // signed int.
    auto be32 = [p](size_t at) {
        return (uint32_t{p[at]} << 24) | (uint32_t{p[at + 1]} << 16) | (uint32_t{p[at + 2]} << 8) |
               p[at + 3];
    };
    const uint32_t w = be32(16), h = be32(20);
    // A well-formed header with a side of 0 or above 1024 is refused as well. The sides are
    // compared unsigned, before the cast, so a huge value cannot turn negative and slip under the
    // limit.
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxImageSide) ||
        h > static_cast<uint32_t>(kMaxImageSide))
        return false;
    *out = Size{static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

// Whether cairo reads the whole image.
bool PngDecodes(const uint8_t* p, size_t n) {
    if (!LoadCairoLibrary()) return true;  // judged when it is drawn
    // The surface is made only to learn whether decoding succeeds, and is released at once.
    cairo_surface_t* s = DecodePngWithCairo(p, static_cast<int32_t>(n));
    if (!s) return false;
    cairo_surface_destroy(s);
    return true;
}

}  // namespace

// Serves one parse: the item count and the sets of seen ids gather over the run and are not reset.
// It writes the private lists of ResourceModule directly.
class ResourceParser {
public:
    // Keeps a reference, not a copy, so the file table must live as long as the parser.
    explicit ResourceParser(const ResourceFiles& files) : files_(files) {}

    std::unique_ptr<ResourceModule> Parse(std::string* error) {
        auto module = std::make_unique<ResourceModule>();
        // Set before the try block because the handlers put the name into their messages. A null
        // name becomes an empty one, which is refused just below.
        module->name_ = files_.module ? files_.module : "";
        try {
            if (module->name_.empty()) Fail("the module", "it has no name");
            const ResourceFile* json = FindFile(files_.json ? files_.json : "");
            if (!json) Fail("the module", "its JSON file is missing");
            // Tested before the text is converted, so an oversized file costs no memory for its
            // UTF-16 copy or its node tree.
            if (json->size > kMaxJsonBytes) Fail("the file", "it is larger than 4 MB");
            std::u16string text;
            // The inner handlers only give a more exact message. A ParseFailure thrown from one of
            // them leaves this block and lands in the handler at the end of the outer one.
            try {
                text = marvane::Utf8ToUtf16(reinterpret_cast<const char*>(json->data), json->size);
            } catch (const marvane::CmvException&) {
                Fail("the file", "it is not UTF-8 text");
            }
            marvane::CmvObjectJson doc;
            // Parse reports trouble in two ways: an exception for text that is not JSON, and false
            // when there is no object to read. Each gets its own message.
            bool read = false;
            try {
                read = doc.Parse(text);
            } catch (const marvane::CmvException& e) {
                Fail("the file", "it is not JSON (" + Narrow(e.message()) + ")");
            }
            if (!read) Fail("the file", "it holds no JSON object");
            const CmvJsonObjectNode& root = doc.object();
            // A misspelled section such as "dialog" stops the parse here instead of silently
            // giving a module without dialogs.
            Members(root, {u"dialogs", u"menus", u"accelerators", u"bitmaps", u"icons", u"cursors"},
                    "the file");
            // The sections do not refer to each other, so their order only decides which of
            // several errors is reported first.
            ForItems(root, "dialogs", [&](const CmvJsonObjectNode& o) { Dialog(o, *module); });
            ForItems(root, "menus", [&](const CmvJsonObjectNode& o) { Menu(o, *module); });
            ForItems(root, "accelerators",
                     [&](const CmvJsonObjectNode& o) { Accelerators(o, *module); });
            ForItems(root, "bitmaps",
                     [&](const CmvJsonObjectNode& o) { Image(o, ImageKind::Bitmap, *module); });
            ForItems(root, "icons",
                     [&](const CmvJsonObjectNode& o) { Image(o, ImageKind::Icon, *module); });
            ForItems(root, "cursors",
                     [&](const CmvJsonObjectNode& o) { Image(o, ImageKind::Cursor, *module); });
        } catch (const ParseFailure& f) {
            // The half-filled module is still owned by the unique_ptr and is freed on return, so a
            // caller sees either a complete module or none.
            if (error)
                *error =
                    "resources of module \"" + module->name_ + "\": " + f.where + ": " + f.what;
            return nullptr;
        } catch (const std::bad_alloc&) {
            if (error) *error = "resources of module \"" + module->name_ + "\": out of memory";
            return nullptr;
        } catch (const marvane::CmvException& e) {
            // Catches library errors that no inner handler turned into a ParseFailure. Exceptions
            // of other types pass through to the caller.
            if (error)
                *error = "resources of module \"" + module->name_ +
                         "\": the file: " + Narrow(e.message());
            return nullptr;
        }
        return module;
    }

private:
    const ResourceFile* FindFile(std::string_view path) const {
        // Paths must match exactly, case included. Entries without a path are skipped, and the
        // result points into the caller's table.
        for (size_t i = 0; i < files_.count; ++i)
            if (files_.files[i].path && path == files_.files[i].path) return &files_.files[i];
        return nullptr;
    }

    // Every member of `o` is one of `allowed`.
    static void Members(const CmvJsonObjectNode& o, std::initializer_list<const char16_t*> allowed,
                        const std::string& where) {
        // Names are compared ignoring case. An empty name is refused even if it were in the
        // allowed list.
        for (const auto& [key, node] : o.members()) {
            bool known = false;
            for (const char16_t* a : allowed) known = known || impl::SameNameIgnoringCase(key, a);
            if (!known || key.empty()) Fail(where, "the member \"" + Narrow(key) + "\" is unknown");
        }
    }

    // Calls `fn` for each object of the array member `key` (absent: none).
    template <class Fn>
    void ForItems(const CmvJsonObjectNode& o, const char* key, Fn&& fn) {
        // An absent list is no error, so a module may define only the kinds it needs; a member of
        // another type is one.
        const CmvJsonNode* node = o.Find(marvane::AsciiToUtf16(key));
        if (!node) return;
        const CmvJsonArrayNode* list = node->AsArray();
        if (!list) Fail(std::string("the list \"") + key + "\"", "it is not a list");
        // Adds what earlier lists already used: after 4000 dialogs a list of 96 menus still fits,
        // one of 97 does not. Checked before the first item is parsed.
        if (list->Count() + items_ > kMaxItems)
            Fail(std::string("the list \"") + key + "\"", "it holds too many resources");
        items_ += list->Count();
        for (size_t i = 0; i < list->Count(); ++i) {
            const CmvJsonObjectNode* item = list->Item(i)->AsObject();
            if (!item)
                Fail(std::string("the list \"") + key + "\", item " + std::to_string(i + 1),
                     "it is not an object");
            fn(*item);
        }
    }

    static std::string Describe(const char* kind, int32_t id) {
        return std::string(kind) + " " + std::to_string(id);
    }

    // A number: a JSON number or a text of decimal or "0x" hexadecimal digits, within bounds.
    static int64_t Number(const CmvJsonNode* node, int64_t low, int64_t high,
                          const std::string& where, const char* what) {
        // A null node is accepted and reported as missing, so callers can pass the result of
        // Member straight in. Quoted texts count as atoms too, which is how hexadecimal gets in,
        // since JSON numbers have no such form.
        const CmvJsonAtomNode* atom = node ? node->AsAtom() : nullptr;
        if (!atom) Fail(where, std::string("the ") + what + " is missing or not a number");
        std::u16string_view t = atom->value();
        bool negative = false;
        // The sign is taken off before the prefix is looked for, so "-0x10" reads as -16.
        if (!t.empty() && t[0] == u'-') {
            negative = true;
            t.remove_prefix(1);
        }
        int base = 10;
        // The prefix needs at least one digit after it. A bare "0x" stays decimal and fails at the
        // "x".
        if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        // Ten digits hold any 32-bit value (4294967295), and even ten hexadecimal digits stay
        // below 2^40, so the loop below cannot overflow 64 bits. A lone "-" is empty by now and
        // fails here; leading zeros count towards the ten.
        if (t.empty() || t.size() > 10)
            Fail(where, std::string("the ") + what + " is not a whole number");
        int64_t v = 0;
        for (char16_t c : t) {
            // Set on each path that goes on, because Fail does not return. A point or an exponent
            // ends in Fail, so "1.5" and "1e3" are refused, as is the JSON value true.
            int d;
            // For the hexadecimal letters, setting bit 0x20 makes them lower case: "F" becomes
            // "f", and 'f' - 'a' + 10 is 15.
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (base == 16 && IsHex(c))
                d = (c | 0x20) - u'a' + 10;
            else
                Fail(where, std::string("the ") + what + " is not a whole number");
            v = v * base + d;
        }
        // Applied before the range test, so a control id of -1 is compared as -1 and not as 1.
        if (negative) v = -v;
        if (v < low || v > high)
            Fail(where, std::string("the ") + what + " " + std::to_string(v) + " lies outside " +
                            std::to_string(low) + " .. " + std::to_string(high));
        return v;
    }

    static std::u16string Text(const CmvJsonObjectNode& o, const char* key,
                               const std::string& where, bool required) {
        const CmvJsonNode* node = o.Find(marvane::AsciiToUtf16(key));
        // An optional text that is absent and one that is empty give the same result. Required
        // means only that the member exists; a caller that needs characters in it checks that
        // itself, as Dialog does for the font face.
        if (!node) {
            if (required) Fail(where, std::string("the ") + key + " is missing");
            return std::u16string();
        }
        const CmvJsonAtomNode* atom = node->AsAtom();
        // Unlike Number this insists on quotes: 12 or true is no text.
        if (!atom || !atom->IsString()) Fail(where, std::string("the ") + key + " is not a text");
        if (atom->value().size() > 4096) Fail(where, std::string("the ") + key + " is too long");
        return atom->value();
    }

    // Null when the member is absent. Number and Numbers take that null and report it, while Style
    // reads it as 0.
    static const CmvJsonNode* Member(const CmvJsonObjectNode& o, const char* key) {
        return o.Find(marvane::AsciiToUtf16(key));
    }

    // An array of `n` numbers within bounds.
    static std::vector<int64_t> Numbers(const CmvJsonObjectNode& o, const char* key, size_t n,
                                        int64_t low, int64_t high, const std::string& where) {
        const CmvJsonNode* node = Member(o, key);
        const CmvJsonArrayNode* list = node ? node->AsArray() : nullptr;
        // A missing member, one of another type and a list of the wrong length are treated alike,
        // so callers may index the result up to n - 1 without a check.
        if (!list || list->Count() != n)
            Fail(where,
                 std::string("the ") + key + " is not a list of " + std::to_string(n) + " numbers");
        std::vector<int64_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(Number(list->Item(i), low, high, where, key));
        return out;
    }

    static int32_t Id(const CmvJsonObjectNode& o, const char* kind, std::set<int32_t>& seen) {
        // The id is not known yet, so errors about the id itself can only say "a dialog"; later
        // messages use Describe.
        const std::string where = std::string("a ") + kind;
        const int32_t id = static_cast<int32_t>(Number(Member(o, "id"), 1, 65535, where, "id"));
        // insert reports false in second when the id is already there. Each kind passes its own
        // set, so a dialog and a menu may share a number.
        if (!seen.insert(id).second) Fail(Describe(kind, id), "the id is given twice");
        return id;
    }

    static uint32_t Style(const CmvJsonObjectNode& o, const char* key, const std::string& where) {
        const CmvJsonNode* node = Member(o, key);
        // The bound is the full unsigned range because styles use the top bit: "0x80000000" would
        // not fit an int32_t. An absent style is 0.
        return node ? static_cast<uint32_t>(Number(node, 0, 0xFFFFFFFFll, where, key)) : 0;
    }

    // A control's persisted properties: Base64 of at most 48 KiB.
    static std::vector<uint8_t> Data(const CmvJsonObjectNode& o, const std::string& where) {
        // Dereferenced without a test: the caller must already have found the "data" member.
        const CmvJsonAtomNode* atom = Member(o, "data")->AsAtom();
        if (!atom || !atom->IsString()) Fail(where, "the data is not a text");
        const std::u16string& text = atom->value();
        // Four symbols stand for three bytes, so 65536 symbols are 49152 bytes, the 48 KiB of the
        // message.
        if (text.size() > 65536) Fail(where, "the data is longer than 48 KiB");
        if (text.size() % 4 != 0) Fail(where, "the data is no Base64 text");
        for (size_t i = 0; i < text.size(); ++i) {
            // True for "=" in the last place, or in the one before it when the last is "=" too. In
            // "QQ==" both signs pass; in "QQ=A" the "=" at index 2 does not count as padding
            // because "A" follows it.
            const bool padding = text[i] == u'=' && i + 2 >= text.size() &&
                                 (i + 1 == text.size() || text[i + 1] == u'=');
            if (!marvane::IsBase64Symbol(text[i]) && !padding)
                Fail(where, "the data is no Base64 text");
        }
        marvane::CmvMemory bytes;
        if (!marvane::Base64DecodeText(text.data(), static_cast<int>(text.size()), bytes))
            Fail(where, "the data is no Base64 text");
        // Copied out because the decode buffer goes away with this function. The max keeps the end
        // from lying before the beginning should the signed size be negative.
        return std::vector<uint8_t>(bytes.data(), bytes.data() + std::max(0, bytes.size));
    }

    void Dialog(const CmvJsonObjectNode& o, ResourceModule& m) {
        DialogTemplate d;
        d.id = Id(o, "dialog", dialogIds_);
        const std::string where = Describe("dialog", d.id);
        Members(o, {u"id", u"caption", u"size", u"font", u"style", u"exStyle", u"controls", u"layout"},
                where);
        d.caption = Text(o, "caption", where, false);
        // Read before the size and the controls because d.layout.on decides whether the size may
        // be left out and how each control gives its place.
        if (const CmvJsonNode* layout = Member(o, "layout")) {
            const CmvJsonObjectNode* l = layout->AsObject();
            if (!l) Fail(where, "the layout is not an object");
            Members(*l, {u"margin", u"gap"}, where + ", layout");
            // The presence of the member is enough: an empty object turns the layout on, and an
            // absent margin or gap keeps the template's default.
            d.layout.on = true;
            if (Member(*l, "margin"))
                d.layout.margin = static_cast<int32_t>(Number(Member(*l, "margin"), 0, 100, where, "margin"));
            if (Member(*l, "gap")) {
                const std::vector<int64_t> gap = Numbers(*l, "gap", 2, 0, 100, where + ", layout");
                d.layout.gap = Size{static_cast<int32_t>(gap[0]), static_cast<int32_t>(gap[1])};
            }
        }
        // A laid-out dialog is at least as large as its grid needs.
        if (!d.layout.on || Member(o, "size")) {
            // Without a layout this also runs when "size" is absent, and Numbers then fails, which
            // is what makes the size required there.
            const std::vector<int64_t> size = Numbers(o, "size", 2, 1, kMaxDialogUnits, where);
            d.size = Size{static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1])};
        }
        d.style = Style(o, "style", where);
        d.exStyle = Style(o, "exStyle", where);
        if (const CmvJsonNode* font = Member(o, "font")) {
            const CmvJsonObjectNode* f = font->AsObject();
            if (!f) Fail(where, "the font is not an object");
            Members(*f, {u"face", u"size"}, where + ", font");
            d.fontFace = Text(*f, "face", where + ", font", true);
            // A Windows font face name has room for 32 units including the closing zero, which
            // leaves 31.
            if (d.fontFace.empty() || d.fontFace.size() > 31)
                Fail(where + ", font", "the face name is empty or longer than 31");
            d.fontSize =
                static_cast<int32_t>(Number(Member(*f, "size"), 1, 72, where + ", font", "size"));
        }
        std::set<int32_t> controlIds;
        if (const CmvJsonNode* node = Member(o, "controls")) {
            const CmvJsonArrayNode* list = node->AsArray();
            if (!list) Fail(where, "the controls are not a list");
            if (list->Count() > 1024) Fail(where, "it has more than 1024 controls");
            for (size_t i = 0; i < list->Count(); ++i) {
                const CmvJsonObjectNode* c = list->Item(i)->AsObject();
                // Names a control by its position until its id has been read; after that messages
                // use the id.
                const std::string item = where + ", control " + std::to_string(i + 1);
                if (!c) Fail(item, "it is not an object");
                DialogControl control;
                // -1 is the usual id of controls nobody looks up, such as static labels.
                control.id = static_cast<int32_t>(Number(Member(*c, "id"), -1, 65535, item, "id"));
                const std::string named = where + ", control " + std::to_string(control.id);
                Members(*c,
                        {u"id", u"class", u"text", u"rect", u"style", u"exStyle", u"data", u"cell",
                         u"span", u"min", u"label", u"button"},
                        named);
                // The first test keeps -1 out of the set, so it may occur many times. Ids from 0
                // up must be unique within the dialog, while another dialog may use them again.
                if (control.id != -1 && !controlIds.insert(control.id).second)
                    Fail(named, "the id is given twice");
                control.className = Text(*c, "class", named, true);
                if (!IsKnownClass(control.className))
                    Fail(named, "the class \"" + Narrow(control.className) + "\" is unknown");
                control.text = Text(*c, "text", named, false);
                // A laid-out dialog may still fix single controls with a rect. Without a layout
                // this branch is always taken, so a missing rect fails in Numbers.
                if (Member(*c, "rect") || !d.layout.on) {
                    // A control is placed in exactly one way, so grid members next to a rect are
                    // refused; the message depends on whether the dialog has a layout at all.
                    if (Member(*c, "cell") || Member(*c, "button") || Member(*c, "span") ||
                        Member(*c, "label") || Member(*c, "min"))
                        Fail(named, d.layout.on ? "it has a rect and a place in the layout"
                                                : "the dialog has no layout");
                    const std::vector<int64_t> r = Numbers(*c, "rect", 4, 0, kMaxDialogUnits, named);
                    control.rect =
                        Rect::FromSize(static_cast<int32_t>(r[0]), static_cast<int32_t>(r[1]),
                                       static_cast<int32_t>(r[2]), static_cast<int32_t>(r[3]));
                } else {
                    GridPlace(*c, named, control);
                }
                control.style = Style(*c, "style", named);
                control.exStyle = Style(*c, "exStyle", named);
                if (Member(*c, "data")) {
                    // Tests the form of the class name only. The built-in classes of
                    // kControlClasses never carry data.
                    if (!IsClassId(control.className))
                        Fail(named, "only a control of a class id has data");
                    control.data = Data(*c, named);
                }
                d.controls.push_back(std::move(control));
            }
        }
        // Runs after the loop because the layout needs the whole set of controls. A grid that
        // cannot be laid out fails the parse, with the reason given in why.
        if (d.layout.on) {
            std::string why;
            if (!LayOutDialog(d, &why)) Fail(where, why);
        }
        // Added last, when nothing more can fail for this dialog.
        m.dialogs_.push_back(std::move(d));
    }

    // A control's place in a laid-out dialog: its cell and span, its least size, its label, or
    // the button row.
    static void GridPlace(const CmvJsonObjectNode& c, const std::string& where, DialogControl& control) {
        DialogControl::GridPlace& g = control.grid;
        // Marks the control as having no rect yet. Controls that give a rect do not come through
        // here and keep the default.
        control.placed = false;
        if (const CmvJsonNode* button = Member(c, "button")) {
            const CmvJsonAtomNode* atom = button->AsAtom();
            // Only true is accepted. A control outside the button row leaves the member out
            // instead of setting it to false.
            if (!atom || atom->value() != u"true") Fail(where, "the button is not true");
            if (Member(c, "cell") || Member(c, "span") || Member(c, "label"))
                Fail(where, "a control of the button row has no cell, span or label");
            g.button = true;
        } else {
            // Row first, then column, both counted from 0. Unless it is a button, a control
            // without a rect must have a cell, as Numbers fails on an absent one.
            const std::vector<int64_t> cell = Numbers(c, "cell", 2, 0, 63, where);
            g.row = static_cast<int32_t>(cell[0]);
            g.column = static_cast<int32_t>(cell[1]);
            // Rows first, then columns, at least one of each. Without the member the defaults of
            // the grid place stand.
            if (Member(c, "span")) {
                const std::vector<int64_t> span = Numbers(c, "span", 2, 1, 64, where);
                g.rows = static_cast<int32_t>(span[0]);
                g.columns = static_cast<int32_t>(span[1]);
            }
            g.label = Text(c, "label", where, false);
        }
        // Read for both forms, so a button of the row may have a least size too.
        if (Member(c, "min")) {
            const std::vector<int64_t> min = Numbers(c, "min", 2, 0, kMaxDialogUnits, where);
            g.min = Size{static_cast<int32_t>(min[0]), static_cast<int32_t>(min[1])};
        }
    }

    void MenuItems(const CmvJsonArrayNode& list, std::vector<MenuItemTemplate>& out,
                   const std::string& where, int depth) {
        // Tested on entry, before items are read, so it also bounds the recursion. Menu starts at
        // 1 and each popup adds 1; the ninth level fails.
        if (depth > kMaxMenuDepth) Fail(where, "its popups nest more than 8 deep");
        if (list.Count() > 512) Fail(where, "a popup holds more than 512 items");
        for (size_t i = 0; i < list.Count(); ++i) {
            const std::string item = where + ", item " + std::to_string(i + 1);
            const CmvJsonObjectNode* o = list.Item(i)->AsObject();
            if (!o) Fail(item, "it is not an object");
            Members(*o, {u"id", u"text", u"separator", u"items", u"grayed", u"checked", u"default"},
                    item);
            MenuItemTemplate m;
            const CmvJsonNode* sep = Member(*o, "separator");
            if (sep) {
                const CmvJsonAtomNode* a = sep->AsAtom();
                // The count of 1 excludes other members, so {"separator": true, "text": "x"}
                // fails, and so does a quoted "true".
                if (!a || a->IsString() || a->value() != u"true" || o->Count() != 1)
                    Fail(item, "a separator is {\"separator\": true} alone");
                m.flags = MF_SEPARATOR;
                out.push_back(std::move(m));
                continue;
            }
            m.text = Text(*o, "text", item, true);
            // An explicit false is the same as leaving the member out. Anything but the two bare
            // words is an error, so a typing mistake cannot quietly read as off.
            auto flag = [&](const char* key, uint32_t bit) {
                const CmvJsonNode* n = Member(*o, key);
                if (!n) return;
                const CmvJsonAtomNode* a = n->AsAtom();
                if (!a || a->IsString() || (a->value() != u"true" && a->value() != u"false"))
                    Fail(item, std::string("the ") + key + " is not true or false");
                if (a->value() == u"true") m.flags |= bit;
            };
            flag("grayed", MF_GRAYED);
            flag("checked", MF_CHECKED);
            flag("default", MF_DEFAULT);
            // An item is either a popup or a command: with "items" it must have no id, and without
            // it the id is required, since Number fails on null. Ids are not checked for repeats,
            // so two items may send the same command.
            if (const CmvJsonNode* sub = Member(*o, "items")) {
                const CmvJsonArrayNode* popup = sub->AsArray();
                if (!popup || Member(*o, "id")) Fail(item, "a popup has a list of items and no id");
                m.flags |= MF_POPUP;
                // Fills the item's own list before the item is moved into out. Passing item as the
                // place makes nested messages read like "menu 3, item 2, item 1".
                MenuItems(*popup, m.items, item, depth + 1);
            } else {
                m.id = static_cast<int32_t>(Number(Member(*o, "id"), 1, 65535, item, "id"));
            }
            out.push_back(std::move(m));
        }
    }

    void Menu(const CmvJsonObjectNode& o, ResourceModule& m) {
        MenuTemplate menu;
        menu.id = Id(o, "menu", menuIds_);
        const std::string where = Describe("menu", menu.id);
        Members(o, {u"id", u"items"}, where);
        const CmvJsonNode* node = Member(o, "items");
        const CmvJsonArrayNode* list = node ? node->AsArray() : nullptr;
        // The list must be there but may be empty.
        if (!list) Fail(where, "the items are missing or not a list");
        MenuItems(*list, menu.items, where, 1);
        m.menus_.push_back(std::move(menu));
    }

    void Accelerators(const CmvJsonObjectNode& o, ResourceModule& m) {
        AcceleratorTable table;
        table.id = Id(o, "accelerator table", acceleratorIds_);
        const std::string where = Describe("accelerator table", table.id);
        Members(o, {u"id", u"keys"}, where);
        const CmvJsonNode* node = Member(o, "keys");
        const CmvJsonArrayNode* list = node ? node->AsArray() : nullptr;
        if (!list || list->Count() > 512)
            Fail(where, "the keys are missing, not a list or too many");
        for (size_t i = 0; i < list->Count(); ++i) {
            const std::string item = where + ", key " + std::to_string(i + 1);
            const CmvJsonObjectNode* k = list->Item(i)->AsObject();
            if (!k) Fail(item, "it is not an object");
            Members(*k, {u"key", u"command"}, item);
            const std::u16string text = Text(*k, "key", item, true);
            Accelerator a;
            // Start of the part being read. For "Ctrl+Shift+F5" the first "+" is at 4 and gives
            // "Ctrl", the next at 10 gives "Shift", and none follows from 11, so "F5" is the key.
            size_t start = 0;
            // Modifiers joined to the key with "+": "Ctrl+Shift+F5".
            while (true) {
                const size_t plus = text.find(u'+', start);
                const std::u16string_view part(
                    text.data() + start,
                    (plus == std::u16string::npos || plus + 1 == text.size() ? text.size() : plus) -
                        start);
                // The last part is the key, so "Ctrl" alone fails in KeyOf. A "+" that ends the
                // text is kept in this part instead of splitting it: "Ctrl++" leaves "+" as the
                // key, which KeyOf does not know.
                if (plus == std::u16string::npos || plus + 1 == text.size()) {
                    if (!KeyOf(part, &a.key))
                        Fail(item, "the key \"" + Narrow(text) + "\" is unknown");
                    break;
                }
                // Modifiers may come in any order, and a repeated one sets the same bit again.
                if (impl::SameNameIgnoringCase(part, u"Ctrl"))
                    a.flags |= FCONTROL;
                else if (impl::SameNameIgnoringCase(part, u"Shift"))
                    a.flags |= FSHIFT;
                else if (impl::SameNameIgnoringCase(part, u"Alt"))
                    a.flags |= FALT;
                else
                    Fail(item, "the key \"" + Narrow(text) + "\" is unknown");
                start = plus + 1;
            }
            a.command =
                static_cast<uint16_t>(Number(Member(*k, "command"), 1, 65535, item, "command"));
            // Keys keep the order of the file; the same combination given twice is not refused.
            table.keys.push_back(a);
        }
        m.accelerators_.push_back(std::move(table));
    }

    // The file a member names: inside the module's folder, embedded, a PNG cairo reads.
    const ResourceFile& ImageFile(const CmvJsonObjectNode& o, const char* key,
                                  const std::string& where, Size* size) {
        const std::string path = Narrow(Text(o, key, where, true));
        // Any ".." is refused, even within a name such as "a..b.png".
        if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos ||
            path.find('\\') != std::string::npos)
            Fail(where, "the file \"" + path + "\" is not a path inside the module's folder");
        // Looked up among the embedded files only; nothing is read from disk.
        const ResourceFile* file = FindFile(path);
        if (!file) Fail(where, "the image \"" + path + "\" is missing");
        // The order matters: the header check limits the sides to 1024 before cairo is asked to
        // decode the whole picture.
        if (!PngSize(file->data, file->size, size) || !PngDecodes(file->data, file->size))
            Fail(where,
                 "the image \"" + path + "\" is no readable PNG of at most 1024 pixels a side");
        return *file;
    }

    void Image(const CmvJsonObjectNode& o, ImageKind kind, ResourceModule& m) {
        const char* name = kind == ImageKind::Bitmap ? "bitmap"
                           : kind == ImageKind::Icon ? "icon"
                                                     : "cursor";
        ImageResource image;
        image.kind = kind;
        // Each kind has its own set, so bitmap 5 and icon 5 can both exist. The values of
        // ImageKind index an array of three and must stay within 0 to 2.
        image.id = Id(o, name, imageIds_[static_cast<int>(kind)]);
        const std::string where = Describe(name, image.id);
        if (kind == ImageKind::Bitmap) Members(o, {u"id", u"file"}, where);
        if (kind == ImageKind::Icon) Members(o, {u"id", u"file", u"small"}, where);
        if (kind == ImageKind::Cursor) Members(o, {u"id", u"file", u"hotspot"}, where);
        const ResourceFile& file = ImageFile(o, "file", where, &image.pixels);
        // Keeps the pointer into the embedded file, so no bytes are copied.
        image.png = file.data;
        image.size = file.size;
        if (kind == ImageKind::Icon && Member(o, "small")) {
            Size small;
            const ResourceFile& s = ImageFile(o, "small", where, &small);
            // The small picture of an icon is optional, but if given it must be exactly this size.
            if (small.cx != 16 || small.cy != 16) Fail(where, "the small image is not 16 x 16");
            image.smallPng = s.data;
            image.smallSize = s.size;
        }
        if (kind == ImageKind::Cursor) {
            // Required for a cursor, as Numbers fails on an absent member.
            const std::vector<int64_t> hot = Numbers(o, "hotspot", 2, 0, kMaxImageSide, where);
            // The bound passed to Numbers is the general limit, so the picture's own size is
            // tested here: in one 32 pixels wide, x may be 0 to 31.
            if (hot[0] >= image.pixels.cx || hot[1] >= image.pixels.cy)
                Fail(where, "the hot spot lies outside the image");
            image.hotSpot = Point{static_cast<int32_t>(hot[0]), static_cast<int32_t>(hot[1])};
        }
        m.images_.push_back(image);
    }

    const ResourceFiles& files_;
    // Running total of top-level items over the lists parsed so far, compared with kMaxItems.
    size_t items_ = 0;
    std::set<int32_t> dialogIds_, menuIds_, acceleratorIds_;
    std::set<int32_t> imageIds_[3];
};

namespace {

// Returns a pointer into the vector, valid while the list is left unchanged; null when no id
// matches.
template <class T>
const T* FindById(const std::vector<T>& list, int32_t id) {
    for (const T& item : list)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

const DialogTemplate* ResourceModule::FindDialog(int32_t id) const {
    return FindById(dialogs_, id);
}

const MenuTemplate* ResourceModule::FindMenu(int32_t id) const {
    return FindById(menus_, id);
}

const AcceleratorTable* ResourceModule::FindAccelerators(int32_t id) const {
    return FindById(accelerators_, id);
}

const ImageResource* ResourceModule::FindImage(ImageKind kind, int32_t id) const {
    // Both must match, since ids are unique only within one kind.
    for (const ImageResource& i : images_)
        if (i.kind == kind && i.id == id) return &i;
    return nullptr;
}

std::unique_ptr<ResourceModule> ParseResourceModule(const ResourceFiles& files,
                                                    std::string* error) {
    return ResourceParser(files).Parse(error);
}

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparison lets find take a string_view without building a string. The
    // modules sit behind unique_ptr, and map growth does not move them.
    std::map<std::string, std::unique_ptr<ResourceModule>, std::less<>> modules;
    std::vector<const ImageResource*> cursors;  // cursor number kFirstCursor + index
};

// Allocated once and never deleted, so it can still be used while other static objects are
// destroyed at exit.
Registry& Modules() {
    static Registry* r = new Registry;
    return *r;
}

// Resource cursors are numbered from here (system cursors are 32512 and up).
constexpr HCursor kFirstResourceCursor = 0x10000;

// Must be called without the registry's mutex held, because RegisterResourceModule locks it. A
// failure is logged and not tried again, as the call then counts as done.
void RegisterUiModule() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string error;
        if (!RegisterResourceModule(EmbeddedUiResources(), &error))
            marvane::WriteCoreLog(marvane::Utf8ToUtf16(error), true);
    });
}

}  // namespace

bool RegisterResourceModule(const ResourceFiles& files, std::string* error) {
    // Parsed before the lock is taken, so a large module does not hold up lookups from other
    // threads.
    std::unique_ptr<ResourceModule> module = ParseResourceModule(files, error);
    if (!module) return false;
    Registry& r = Modules();
    std::lock_guard lock(r.mutex);
    // Check and insertion happen under one lock: of two threads registering the same name, one
    // succeeds and the other gets the message. The first module is never replaced, since pointers
    // to it may be in use.
    if (r.modules.count(module->name())) {
        if (error)
            *error =
                "resources of module \"" + module->name() + "\": the module is registered already";
        return false;
    }
    const std::string name = module->name();
    r.modules.emplace(name, std::move(module));
    return true;
}

const ResourceModule* FindResourceModule(std::string_view name) {
    // The window system's own module is registered on first request, before the lock below, since
    // registering takes the same mutex. Other modules must have been registered by their owners.
    if (name == "ui") RegisterUiModule();
    Registry& r = Modules();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(name);
    return it == r.modules.end() ? nullptr : it->second.get();
}

// Gives the same number for the same cursor each time, or 0 when the module or the id is not
// known.
HCursor LoadCursorResource(std::string_view module, int32_t id) {
    // This lookup takes and releases the mutex itself, so it has to finish before the lock further
    // down.
    const ResourceModule* m = FindResourceModule(module);
    const ImageResource* image = m ? m->FindImage(ImageKind::Cursor, id) : nullptr;
    if (!image) return 0;
    Registry& r = Modules();
    std::lock_guard lock(r.mutex);
    // Compared by address, which identifies the resource because registered modules stay in place.
    // A new one goes to the end, so earlier numbers keep their meaning: the third distinct cursor
    // loaded gets 0x10000 + 2.
    auto it = std::find(r.cursors.begin(), r.cursors.end(), image);
    if (it == r.cursors.end()) it = r.cursors.insert(r.cursors.end(), image);
    return kFirstResourceCursor + static_cast<HCursor>(it - r.cursors.begin());
}

const ImageResource* FindCursorImage(HCursor cursor) {
    Registry& r = Modules();
    std::lock_guard lock(r.mutex);
    // Numbers below the first resource cursor, system cursors among them, are turned away before
    // the subtraction, so the index is never formed from a smaller number. Numbers not handed out
    // yet give null as well.
    if (cursor < kFirstResourceCursor || cursor - kFirstResourceCursor >= r.cursors.size())
        return nullptr;
    return r.cursors[cursor - kFirstResourceCursor];
}

}  // namespace vexil::ui
