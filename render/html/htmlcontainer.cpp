// The litehtml document container of HTML box text: fonts from the box font's pool, text measured
// and drawn by the text engine, list markers, backgrounds, borders, clips and our own elements.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <litehtml/url.h>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/log.h"
#include "core/memory.h"
#include "engine/model/report/htmloptions.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "render/graphics/graphics.h"
#include "render/html/htmlinternal.h"
#include "render/text/layout.h"

namespace vexil::html {

namespace {

// The style sheets one text links and imports: at most this many, of this many bytes in all.
constexpr size_t kMaxStyleSheetImports = 16;
constexpr size_t kMaxStyleSheetBytes = 1u << 20;
// "data:" pictures larger than this (Base64 text) are not decoded.
constexpr size_t kMaxDataImageChars = 8u << 20;
// A background picture is drawn at most this many times in one box.
constexpr long kMaxBackgroundTiles = 10000;

void WriteLogMessage(const std::u16string& text) {
    marvane::GetLogWriter().WriteMessage(text);
}

// The bytes of a "data:" address with Base64 payload; false for anything else.
bool DecodeDataAddress(const std::string& src, marvane::CmvMemory& out) {
    // The test is case-sensitive, and a source shorter than five characters simply compares
    // unequal.
    if (src.compare(0, 5, "data:") != 0) return false;
    const size_t comma = src.find(',');
    // The 12 is the five characters of "data:" plus the seven of ";base64", so the comparison at
    // comma - 7 starts at index 5 or later. The shortest accepted address is "data:;base64," and
    // the marker must stand directly before the first comma.
    if (comma == std::string::npos || comma < 12 || src.compare(comma - 7, 7, ";base64") != 0)
        return false;
    // Long payloads are often wrapped over several lines in an attribute, so blanks are dropped
    // before decoding. The size limit below therefore counts Base64 characters alone.
    std::string payload;
    for (size_t i = comma + 1; i < src.size(); ++i) {
        const char c = src[i];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') payload += c;
    }
    // This limit of 8,388,608 characters also keeps the cast to int below in range.
    if (payload.size() > kMaxDataImageChars) return false;
    return marvane::Base64Decode(payload.data(), static_cast<int>(payload.size()), out);
}

// A reference as read: relative to the address of the style sheet it comes from when that
// sheet was read by web address, else as it is.
std::string ResolveReference(const std::string& location, const std::string& baseurl) {
    if (baseurl.empty()) return location;
    const litehtml::url reference(location);
    const litehtml::url base(baseurl);
    // Both sides need checking: a base without a scheme, such as a plain file name, gives nothing
    // to resolve against, and a reference with its own scheme is already complete.
    if (!base.has_scheme() || reference.has_scheme()) return location;
    return litehtml::resolve(base, reference).string();
}

// An address as a log record shows it: a "data:" address only by its start.
std::u16string ShownAddress(const std::string& location) {
    if (location.compare(0, 5, "data:") == 0 && location.size() > 40)
        return marvane::Utf8ToUtf16(location.substr(0, 40)) + u"...";
    return marvane::Utf8ToUtf16(location);
}

// Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x0080FF. Alpha is lost here, so
// draw_background and draw_borders test it before they convert a colour.
COLORREF ToColorRef(const litehtml::web_color& c) {
    return static_cast<COLORREF>(c.red) | (static_cast<COLORREF>(c.green) << 8) |
           (static_cast<COLORREF>(c.blue) << 16);
}

// Surface coordinates have 256 units per pixel, so 1.5 pixels become 384. The result fits an
// int32_t only while the coordinate stays below 8,388,608 pixels in size.
int32_t ToUnits(double pixels) {
    return static_cast<int32_t>(std::lround(pixels * 256.0));
}

// Tests one byte of UTF-8 text. Bytes of multi-byte characters are all 0x80 or above, so a
// no-break space (C2 A0) does not count as blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The names of a CSS font-family list, trimmed and without one pair of quotes.
std::vector<std::u16string> SplitFaceNames(const char* list) {
    // The list "\"Courier New\", monospace" gives the two names Courier New and monospace. Empty
    // entries are kept, and a null list gives one empty name, so the result has at least one
    // element; create_font skips the empty ones.
    std::vector<std::u16string> names;
    std::string current;
    bool quoted = false;
    // Ends the name collected so far: blanks are trimmed first, so that the quotes are then the
    // outermost characters and can be removed.
    auto flush = [&] {
        size_t b = 0, e = current.size();
        while (b < e && IsBlank(current[b])) ++b;
        while (e > b && IsBlank(current[e - 1])) --e;
        std::string name = current.substr(b, e - b);
        if (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.erase(0, 1);
        if (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.pop_back();
        names.push_back(marvane::Utf8ToUtf16(name.c_str(), name.size()));
        current.clear();
    };
    for (const char* p = list ? list : ""; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (*p == ',' && !quoted)
            flush();
        else
            current += *p;
    }
    // The last name has no comma after it, so it has to be added here.
    flush();
    return names;
}

// CSS generic families in terms of the fonts a Linux system has.
const char16_t* GenericFamily(const std::u16string& name) {
    // Names are matched exactly, in lower case and after SplitFaceNames has removed the quotes.
    // Null tells the caller to use the name itself as the face name.
    static const struct {
        const char16_t* generic;
        const char16_t* face;
    } kGenerics[] = {{u"monospace", u"DejaVu Sans Mono"},
                     {u"serif", u"DejaVu Serif"},
                     {u"sans-serif", u"DejaVu Sans"}};
    for (const auto& g : kGenerics)
        if (name == g.generic) return g.face;
    return nullptr;
}

}  // namespace

// The cast is unchecked: the element's document must have been created with a CvxHtmlContainer as
// its container.
CvxHtmlContainer& ContainerOf(const litehtml::element& el) {
    return *static_cast<CvxHtmlContainer*>(el.get_document()->container());
}

// The font must not be null, because create_font and get_default_font_size read it without a test.
// The format and the options may be null: then there is no extra character spacing, and no
// resource or indexed image can be loaded.
CvxHtmlContainer::CvxHtmlContainer(marvane::CmvFont* font, CVXTextFormat* format,
                                   CvxHtmlOptions* options, bool blanksEncoded)
    : font_(font), format_(format), options_(options), blanksEncoded_(blanksEncoded) {}

CvxHtmlContainer::~CvxHtmlContainer() = default;

double CvxHtmlContainer::GetCharacterSpacing() const {
    return format_ ? format_->CharacterSpacing : 0.0;
}

// Tries the names of the list in order and takes the first that gives a font of its own, then
// falls back to the default font. The handle returned is the pool's font pointer itself, which
// text_width and draw_text cast back; 0 means no font, and both of them accept it.
litehtml::uint_ptr CvxHtmlContainer::create_font(const litehtml::tchar_t* faceName, int size,
                                                 int weight, litehtml::font_style italic,
                                                 unsigned int decoration,
                                                 litehtml::font_metrics* fm) {
    marvane::FontCache* pool = font_->cache() ? font_->cache() : marvane::GetDefaultFontCache();
    marvane::CmvFontData data;
    // litehtml keeps whole-pixel sizes: the box font's own size survives the truncation.
    data.size = size == static_cast<int>(font_->size) ? font_->size : size;
    // The text engine's font data has just a bold flag, so the CSS weights 400 and 500 stay
    // regular and 600 and above become bold.
    data.bold = weight >= 600;
    data.italic = italic == litehtml::fontStyleItalic;
    data.underline = (decoration & litehtml::font_decoration_underline) != 0;
    data.strikeout = (decoration & litehtml::font_decoration_linethrough) != 0;
    data.charset = font_->charset;
    // The default font is asked for (under the font registry's lock, which every thread laying
    // out text would take) only when a name has to be told from it or no name gave a font.
    const marvane::CmvFont* fallback = nullptr;
    bool fallbackRead = false;
    // The separate flag also remembers a null answer, so the registry is asked at most once per
    // call.
    auto defaultFont = [&]() {
        if (!fallbackRead) {
            fallback = marvane::GetDefaultFont();
            fallbackRead = true;
        }
        return fallback;
    };
    std::vector<std::u16string> names = SplitFaceNames(faceName);
    marvane::CmvFont* found = nullptr;
    for (size_t i = 0; i < names.size() && !found; ++i) {
        if (names[i].empty()) continue;
        const char16_t* generic = GenericFamily(names[i]);
        data.faceName = generic ? generic : names[i];
        // A font is taken when its name is the last in the list, is the box font's own name, or
        // gives a face other than the default one. With "Foo, serif" and no Foo installed, Foo
        // resolves to the default face and is passed over; DejaVu Serif is last and is taken
        // whatever it resolves to. The default font is compared last because reading it takes the
        // lock.
        marvane::CmvFont* font = pool->GetFont(data);
        // A name the system does not have resolves to the default face; a later name may do
        // better.
        if (font && (i + 1 == names.size() || data.faceName == font_->faceName ||
                     font->GetFontFace() !=
                         (defaultFont() ? defaultFont()->GetFontFace() : nullptr)))
            found = font;
    }
    // Reached, for example, with a list such as "Foo," whose last entry is empty. The default face
    // is requested through the pool rather than used directly, so that the size, weight and style
    // asked for still apply.
    if (!found && defaultFont()) {
        data.faceName = defaultFont()->faceName;
        found = pool->GetFont(data);
    }
    if (!found) return 0;
    if (fm) {
        const marvane::FontFace* face = found->GetFontFace();
        // Without a face, or with a units value that is not positive, 1000 stands in, which keeps
        // the division below from dividing by zero.
        const double units = face && face->unitsPerEm() > 0 ? face->unitsPerEm() : 1000;
        const double s = found->size / units;
        const double h = face ? face->height() : units;
        // Descenders lie below the baseline and are normally negative in font files; litehtml
        // expects a positive distance.
        const double d = face ? std::abs(face->descender()) : 0;
        // With size 16, 2048 units per em, height 2384 and descender -483, the height is 18.6,
        // rounded to 19, the descent 3.8, rounded to 4, and the ascent 15.
        fm->height = static_cast<int>(std::lround(h * s));
        fm->descent = static_cast<int>(std::lround(d * s));
        // Taken by subtraction, not rounded on its own, so that ascent and descent add up exactly
        // to the height.
        fm->ascent = fm->height - fm->descent;
        fm->x_height = fm->height / 2;
        // Blanks in underlined or struck-out text have to be drawn too, or the line would break
        // between words.
        fm->draw_spaces = data.italic || decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(found);
}

int CvxHtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
    auto* f = reinterpret_cast<marvane::CmvFont*>(font);
    if (!f || !text || !*text) return 0;
    // While the document is created litehtml measures every text node; a node with more than
    // blanks is replaced by our own text element right after, so its width is never read.
    if (creating_)
        for (const char* p = text; *p; ++p)
            if (!IsBlank(*p)) return 0;
    const std::u16string t = marvane::Utf8ToUtf16(text);
    CVXTextFormat format;
    TextBlockLayout layout(t.data(), static_cast<int>(t.size()), &format, f);
    // Rounded up, so that litehtml does not reserve less than the text needs: 10.2 pixels become
    // 11.
    return static_cast<int>(std::ceil(layout.Measure(0).width));
}

void CvxHtmlContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                                 litehtml::uint_ptr font, litehtml::web_color color,
                                 const litehtml::position& pos) {
    auto* f = reinterpret_cast<marvane::CmvFont*>(font);
    auto* g = reinterpret_cast<CvxGraphicsBase*>(hdc);
    if (!f || !g || !text) return;
    const std::u16string t = marvane::Utf8ToUtf16(text);
    // The font and colour are borrowed from the surface's shared state, so they are put back on
    // both ways out, the exception included; otherwise later drawing would go on with this text's
    // font.
    VXDrawingState& s = g->state();
    marvane::CmvFont* savedFont = s.font;
    const COLORREF savedColor = s.textColor;
    s.font = f;
    s.textColor = ToColorRef(color);
    try {
        // litehtml's positions are pixels relative to the document; the origin moves them to the
        // box's place on the surface.
        g->DrawTextAt(t.data(), static_cast<int>(t.size()), ToUnits(originX_ + pos.x),
                      ToUnits(originY_ + pos.y));
    } catch (...) {
        s.font = savedFont;
        s.textColor = savedColor;
        throw;
    }
    s.font = savedFont;
    s.textColor = savedColor;
}

// Truncates, which create_font makes good: a box font of size 9.75 is reported as 9, and a request
// for size 9 gets 9.75 again.
int CvxHtmlContainer::get_default_font_size() const {
    return static_cast<int>(font_->size);
}

const litehtml::tchar_t* CvxHtmlContainer::get_default_font_name() const {
    // The name is kept in a member because the caller receives a bare pointer, which must outlive
    // this call.
    if (defaultFontName_.empty()) defaultFontName_ = marvane::Utf16ToUtf8(font_->faceName);
    return defaultFontName_.c_str();
}

RECT CvxHtmlContainer::ToRect(double x, double y, double width, double height) const {
    RECT r;
    r.left = ToUnits(originX_ + x);
    r.top = ToUnits(originY_ + y);
    // The far edges are the near ones plus the converted size, not converted on their own, so a
    // box keeps the same size in units wherever it starts: 10.5 pixels wide is 2688 units at any
    // origin.
    r.right = r.left + ToUnits(width);
    r.bottom = r.top + ToUnits(height);
    return r;
}

void CvxHtmlContainer::draw_list_marker(litehtml::uint_ptr hdc,
                                        const litehtml::list_marker& marker) {
    auto* g = reinterpret_cast<CvxGraphicsBase*>(hdc);
    if (!g) return;
    const RECT r = ToRect(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
    const COLORREF colour = ToColorRef(marker.color);
    switch (marker.marker_type) {
        case litehtml::list_style_type_circle: {
            CVXPen pen;
            pen.Width = 1.0;
            pen.Color = colour;
            g->SetPen(pen);
            g->AddCenteredCirclePath(r);
            g->StrokePath();
            break;
        }
        case litehtml::list_style_type_disc:
            g->state().fillColor = colour;
            g->AddCenteredCirclePath(r);
            g->FillPath();
            break;
        case litehtml::list_style_type_square:
            g->state().fillColor = colour;
            g->AddCenteredSquarePath(r);
            g->FillPath();
            break;
        // Other marker types draw nothing here.
        default:
            break;
    }
}

void CvxHtmlContainer::get_image_size(const litehtml::tchar_t* src,
                                      const litehtml::tchar_t* baseurl, litehtml::size& sz) {
    // A size of zero is the answer for a picture that cannot be loaded; draw_background stops at
    // such a size.
    sz.width = sz.height = 0;
    if (!src || !*src) return;
    if (CvxPicture* picture = Picture(src, baseurl ? baseurl : "")) {
        // The cap of a million pixels keeps the conversion to int in range, and also a later
        // conversion to 256 units per pixel.
        sz.width = static_cast<int>(std::lround(std::min<double>(picture->GetWidth(), 1.0e6)));
        sz.height = static_cast<int>(std::lround(std::min<double>(picture->GetHeight(), 1.0e6)));
    }
}

// The colour over the clip box, then the picture at its position and size, repeated along x
// and/or y from there to the clip box's edges, clipped to it.
void CvxHtmlContainer::draw_background(litehtml::uint_ptr hdc,
                                       const litehtml::background_paint& bg) {
    auto* g = reinterpret_cast<CvxGraphicsBase*>(hdc);
    const litehtml::position& box = bg.clip_box;
    if (!g || box.width <= 0 || box.height <= 0) return;
    if (bg.color.alpha != 0) g->FillRect(ToRect(box.x, box.y, box.width, box.height),
                                         ToColorRef(bg.color));
    const long w = bg.image_size.width, h = bg.image_size.height;
    if (bg.image.empty() || w <= 0 || h <= 0) return;
    CvxPicture* picture = Picture(bg.image, bg.baseurl);
    if (!picture) return;
    const bool alongX = bg.repeat == litehtml::background_repeat_repeat ||
                        bg.repeat == litehtml::background_repeat_repeat_x;
    const bool alongY = bg.repeat == litehtml::background_repeat_repeat ||
                        bg.repeat == litehtml::background_repeat_repeat_y;
    // A repeated axis starts at the last tile edge at or before the box's edge.
    auto first = [](long at, long edge, long side) {
        // With a tile of 16, a position of 50 and a box edge at 10, ceil(40 / 16) = 3 tiles are
        // stepped back, to 2. A position of -20 gives ceil(-30 / 16) = -1, a step forward to -4,
        // and the next tile would start at 12, past the edge.
        return at - static_cast<long>(std::ceil(static_cast<double>(at - edge) / side)) * side;
    };
    const long x0 = alongX ? first(bg.position_x, box.x, w) : bg.position_x;
    const long y0 = alongY ? first(bg.position_y, box.y, h) : bg.position_y;
    // Rounds up so that the last, partly visible tile is counted: from 2 to a right edge of 110
    // with a width of 16 it takes (108 + 15) / 16 = 7 tiles. An axis that is not repeated has one
    // tile at its given position.
    const long columns = alongX ? (box.right() - x0 + w - 1) / w : 1;
    long rows = alongY ? (box.bottom() - y0 + h - 1) / h : 1;
    if (columns <= 0 || rows <= 0) return;
    // Whole rows are cut from the bottom: 200 columns by 100 rows become 50 rows. With 20,000
    // columns one row is left, and the limit in the inner loop cuts that row to 10,000. The
    // message is written once per container, however often the box is redrawn.
    if (columns * rows > kMaxBackgroundTiles) {
        rows = std::max(1L, kMaxBackgroundTiles / columns);
        if (!tilesLogged_) {
            tilesLogged_ = true;
            WriteLogMessage(u"HTML text: the background picture '" + ShownAddress(bg.image) +
                            u"' is drawn only in its first 10,000 places.");
        }
    }
    // Tiles start before the box's edge and run past its end, so the clip cuts them to the box. It
    // must be popped again below, since the surface keeps clips as a stack.
    g->PushClipRect(ToRect(box.x, box.y, box.width, box.height));
    for (long row = 0; row < rows; ++row)
        for (long column = 0; column < std::min(columns, kMaxBackgroundTiles); ++column)
            DrawPicture(*g, ToRect(x0 + column * w, y0 + row * h, w, h), picture);
    g->PopClipRect();
}

void CvxHtmlContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                    const litehtml::position& pos, bool) {
    auto* g = reinterpret_cast<CvxGraphicsBase*>(hdc);
    if (!g) return;
    struct Side {
        const litehtml::border& b;
        double x1, y1, x2, y2;  // the side's centre line, before the half width is added
        int inward[2];          // direction of the half width: x, y
    };
    const double l = pos.x, t = pos.y, r = pos.x + pos.width, b = pos.y + pos.height;
    // Each side is a straight line on the outer edge of the box, moved inwards by half its width
    // so that the border stays inside. A top border 4 wide at y = 10 is drawn along y = 12 and
    // covers 10 to 14. Corner radii are not read, so corners are square.
    const Side sides[] = {{borders.top, l, t, r, t, {0, 1}},
                          {borders.bottom, l, b, r, b, {0, -1}},
                          {borders.left, l, t, l, b, {1, 0}},
                          {borders.right, r, t, r, b, {-1, 0}}};
    for (const Side& s : sides) {
        if (s.b.width <= 0 || s.b.color.alpha == 0) continue;
        int style = 0;
        switch (s.b.style) {
            // The continue here belongs to the loop over the sides, so these styles go on to the
            // next side without drawing.
            case litehtml::border_style_none:
            case litehtml::border_style_hidden: continue;
            case litehtml::border_style_dotted: style = 2; break;
            case litehtml::border_style_dashed: style = 1; break;
            // Styles without a pen of their own, such as double or groove, are drawn as solid
            // lines.
            default: style = 0; break;
        }
        CVXPen pen;
        pen.Width = s.b.width;
        pen.Color = ToColorRef(s.b.color);
        pen.Style = style;
        g->SetPen(pen);
        const double dx = s.inward[0] * s.b.width / 2.0, dy = s.inward[1] * s.b.width / 2.0;
        g->DrawLine(ToUnits(originX_ + s.x1 + dx), ToUnits(originY_ + s.y1 + dy),
                    ToUnits(originX_ + s.x2 + dx), ToUnits(originY_ + s.y2 + dy));
    }
}

void CvxHtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (text.empty()) return;
    std::u16string t = marvane::Utf8ToUtf16(text.c_str(), text.size());
    std::u16string out = TransformCase(t, static_cast<int>(tt));
    text = marvane::Utf16ToUtf8(out);
}

// Rounded corners are ignored: the clip is the plain rectangle. Without a surface nothing is
// pushed, and del_clip makes the same test, so graphics_ must not change between the two calls or
// the clip stack would lose its balance.
void CvxHtmlContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&,
                                bool, bool) {
    if (graphics_) graphics_->PushClipRect(ToRect(pos.x, pos.y, pos.width, pos.height));
}

void CvxHtmlContainer::del_clip() {
    if (graphics_) graphics_->PopClipRect();
}

void CvxHtmlContainer::SetViewport(double x, double y, double width, double height) {
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
}

// The width is rounded up so that a fractional box width does not shrink the line. The height is
// held to 2^30 - 1 before the cast, as a very large double does not fit an int.
void CvxHtmlContainer::get_client_rect(litehtml::position& client) const {
    client.x = static_cast<int>(viewport_[0]);
    client.y = static_cast<int>(viewport_[1]);
    client.width = static_cast<int>(std::ceil(viewport_[2]));
    client.height = static_cast<int>(std::min(viewport_[3], 1073741823.0));
}

std::shared_ptr<litehtml::element> CvxHtmlContainer::create_element(
    const litehtml::tchar_t* tagName, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc) {
    if (!tagName) return nullptr;
    std::shared_ptr<el_vxfigure> el;
    if (!std::strcmp(tagName, "icon"))
        el = std::make_shared<el_vxfigure>(doc, el_vxfigure::kIcon);
    else if (!std::strcmp(tagName, "vximg"))
        el = std::make_shared<el_vxfigure>(doc, el_vxfigure::kListImage);
    else if (!std::strcmp(tagName, "img"))
        el = std::make_shared<el_vxfigure>(doc, el_vxfigure::kImage);
    // Null leaves the tag to litehtml, which then makes its own element for it.
    if (!el) return nullptr;
    el->set_tagName(tagName);
    for (const auto& a : attributes) el->set_attr(a.first.c_str(), a.second.c_str());
    return el;
}

// Media queries see a fixed A4 page at 96 dots per inch, whatever the box's size: 21 cm gives 793
// pixels and 29.7 cm gives 1122. The type is screen, so rules for print do not apply.
void CvxHtmlContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = static_cast<int>(21 / 2.54 * 96);
    media.height = media.device_height = static_cast<int>(29.7 / 2.54 * 96);
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    media.resolution = 96;
}

// Text with anything but blanks is handed over whole as a single word, not cut at its blanks,
// because our own text element lays out the lines itself. A node of blanks gives one onSpace call
// per character, and an empty text gives no call.
void CvxHtmlContainer::split_text(const char* text,
                                  const std::function<void(const litehtml::tchar_t*)>& onWord,
                                  const std::function<void(const litehtml::tchar_t*)>& onSpace) {
    if (!text) return;
    bool blanksOnly = true;
    for (const char* p = text; *p && blanksOnly; ++p) blanksOnly = IsBlank(*p);
    if (!blanksOnly) {
        onWord(text);
        return;
    }
    for (const char* p = text; *p; ++p) {
        const char one[2] = {*p, 0};
        onSpace(one);
    }
}

void CvxHtmlContainer::DrawIcon(CvxGraphicsBase& g, const RECT& box, int index) {
    CVXPen pen;
    pen.Width = font_->GetUnderlineWidth();
    pen.Color = 0;
    g.DrawPointMarker(box, index, pen, 0xFFFFFFFF);
}

void CvxHtmlContainer::DrawPicture(CvxGraphicsBase& g, const RECT& box, CvxPicture* picture) {
    if (picture) g.DrawImage(*picture, box, 0, 0);
}

// Everything from outside the text is read through the options object, so without one no picture
// or style sheet is loaded. The bytes are meaningful only when the result is true.
bool CvxHtmlContainer::LoadResource(const std::string& location, std::string& bytes) {
    bytes.clear();
    if (!options_ || location.empty()) return false;
    return options_->LoadHtmlResource(marvane::Utf8ToUtf16(location), bytes);
}

// Looks up or loads a picture by its resolved address, so one picture named by different relative
// references is read once. The container keeps ownership; callers get a plain pointer and must not
// delete it.
CvxPicture* CvxHtmlContainer::Picture(const std::string& location, const std::string& baseurl) {
    const std::string address = ResolveReference(location, baseurl);
    if (address.empty()) return nullptr;
    auto found = pictures_.find(address);
    if (found != pictures_.end()) return found->second.get();
    // The entry is made before loading, so a failure leaves a null in the map. Later calls, such
    // as those of each repaint, then return null without loading or logging again.
    std::unique_ptr<CvxPicture>& picture = pictures_[address];
    marvane::CmvMemory decoded;
    std::string fetched;
    const void* data = nullptr;
    size_t size = 0;
    // A "data:" address that does not decode enters none of the three branches; data stays null
    // and the message at the end is written. Such an address is not passed to LoadResource.
    if (DecodeDataAddress(address, decoded)) {
        data = decoded.data();
        size = decoded.size;
    } else if (address.compare(0, 5, "data:") != 0 && LoadResource(address, fetched)) {
        data = fetched.data();
        size = fetched.size();
    } else if (address.compare(0, 5, "data:") != 0) {
        return nullptr;  // not allowed, or the report logged why it was not read
    }
    if (data && size > 0 && size <= INT32_MAX) {
        picture = std::make_unique<CvxPicture>();
        picture->ConstructFromBytes(data, static_cast<int32_t>(size));
        if (picture->IsValidImage() && picture->GetWidth() > 0 && picture->GetHeight() > 0)
            return picture.get();
        // Puts the null back, so that the map does not hand out a picture without a usable image
        // next time.
        picture.reset();
    }
    WriteLogMessage(u"HTML text: the picture '" + ShownAddress(address) +
                    u"' was not drawn: it is not a picture.");
    return nullptr;
}

void CvxHtmlContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url,
                                  litehtml::tstring& baseurl) {
    // Clearing the text first makes every early return below mean an empty style sheet.
    text.clear();
    if (url.empty() || imported_.size() >= kMaxStyleSheetImports) return;
    // "@import" with a string hands the string over in its quotes.
    std::string location = url;
    if (location.size() >= 2 && (location.front() == '"' || location.front() == '\'') &&
        location.back() == location.front())
        location = location.substr(1, location.size() - 2);
    // On entry baseurl is the address of the importing sheet, so nested imports resolve against
    // the sheet that names them.
    location = ResolveReference(location, baseurl);
    if (location.empty()) return;
    // Each sheet once: imports that go round end here.
    if (!imported_.insert(location).second) return;
    std::string bytes;
    if (!LoadResource(location, bytes)) return;
    // Written as a subtraction, which cannot wrap because importedBytes_ stays at or below the
    // limit. After 1,000,000 bytes, 48,576 are left: a sheet of 50,000 is refused without being
    // counted, and a smaller one may still fit.
    if (bytes.size() > kMaxStyleSheetBytes - importedBytes_) {
        WriteLogMessage(u"HTML text: the style sheet '" + marvane::Utf8ToUtf16(location) +
                        u"' was not used: the text's style sheets pass 1 MiB.");
        return;
    }
    importedBytes_ += bytes.size();
    // A UTF-8 byte order mark left in place would become part of the first selector.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    ReplaceNulBytes(bytes);
    // The comment is closed here so that it ends with this sheet's own text.
    if (LeavesCssCommentOpen(bytes)) bytes += "*/";
    text = std::move(bytes);
    // Handed back so that references inside this sheet are resolved against its own address and
    // not the importing one's.
    baseurl = location;
}

CvxPicture* CvxHtmlContainer::GetImageByIndex(int index) {
    return options_ ? options_->GetImage(index) : nullptr;
}

// ---- Case mapping --------------------------------------------------------------------------

std::u16string TransformCase(const std::u16string& text, int kind) {
    // The range test relies on the order of litehtml's values, in which capitalize and uppercase
    // lie between none and lowercase. Any other value returns the text unchanged.
    if (text.empty() || kind <= litehtml::text_transform_none ||
        kind > litehtml::text_transform_lowercase)
        return text;
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    if (kind == litehtml::text_transform_capitalize) {
        // The first letter of each word in title case; the rest unchanged.
        std::u16string out;
        out.reserve(text.size());
        bool wordStart = true;
        for (int32_t i = 0; i < n;) {
            UChar32 c;
            // Reads a whole code point and advances i by one or two units, which is why the loop
            // has no step of its own.
            U16_NEXT(src, i, n, c);
            const bool letter = u_isalpha(c) || u_isdigit(c);
            if (letter && wordStart) c = u_totitle(c);
            // Digits count as letters and apostrophes do not end a word, so "don't miss the 3rd"
            // becomes "Don't Miss The 3rd".
            wordStart = !letter && c != '\'' && c != 0x2019;
            UChar buf[2];
            int32_t k = 0;
            U16_APPEND_UNSAFE(buf, k, c);  // c is one code point: it fits two units
            out.append(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(k));
        }
        return out;
    }
    // Full case mapping can lengthen text, as when the German sharp s becomes SS, but by no more
    // than three units for one. The buffer is thus large enough for a single call.
    std::u16string out(text.size() * 3 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    // The empty locale is ICU's root locale, so the result does not depend on the system's
    // language: "i" becomes "I" under Turkish settings too.
    const int32_t m =
        kind == litehtml::text_transform_uppercase
            ? u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           src, n, "", &err)
            : u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           src, n, "", &err);
    if (U_FAILURE(err)) return text;
    // The buffer was sized for the longest result; m is the length really written.
    out.resize(static_cast<size_t>(m));
    return out;
}

}  // namespace vexil::html
