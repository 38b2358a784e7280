// Our element classes in the litehtml tree: whole text nodes laid out by the text engine with
// their line items, and the icon and picture elements.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/memory.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "render/graphics/graphics.h"
#include "render/html/htmlinternal.h"
#include "render/text/layout.h"

namespace vexil::html {

namespace {

// Text that does not wrap is laid out in this width.
constexpr double kUnboundedWidth = 1.0e7;
// Without a clip everything counts as visible. Edges that only touch also count, so a box on the
// border of the clip is drawn rather than lost.
bool Meets(double x, double y, double w, double h, const litehtml::position* clip) {
    if (!clip) return true;
    return x <= clip->right() && x + w >= clip->left() && y <= clip->bottom() &&
           y + h >= clip->top();
}

// litehtml hands fonts around as plain integers; here the integer is a CmvFont pointer, so it is
// cast back. A null element gives a null font, which callers must check.
marvane::CmvFont* FontOf(const litehtml::element::ptr& el) {
    return el ? reinterpret_cast<marvane::CmvFont*>(el->get_font(nullptr)) : nullptr;
}

// face height x size / units per em, the side of a figure without a size of its own.
double FaceSide(marvane::CmvFont* font) {
    if (!font) return 16;
    const marvane::FontFace* face = font->GetFontFace();
    // A missing face or a units-per-em of zero would make the division below meaningless, so the
    // side falls back to 16, as it does without a font.
    if (!face || face->unitsPerEm() <= 0) return 16;
    // For example, a face height of 2400 at 2000 units per em and size 10 gives a side of 12.
    return face->height() * font->size / face->unitsPerEm();
}

}  // namespace

// Reads leading blanks, one optional sign and then digits, stopping at the first other character:
// "12px" gives 12, " -3" gives -3. Null or text without digits gives 0, so a caller cannot tell
// these from a real 0.
int ParseIndexText(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    bool negative = false;
    // The comparison sees the sign itself, and the pointer then moves past it to the first digit.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 1000000000L) break;
    }
    return static_cast<int>(negative ? -value : value);
}

// ---- el_vxline --------------------------------------------------------------------------------

el_vxline::el_vxline(const std::shared_ptr<litehtml::document>& doc, el_vxtext* text, int line)
    : litehtml::element(doc), text_(text), line_(line) {
    m_skip = false;
}

// Sizes are rounded up so that the box is never narrower or lower than the laid-out line: a width
// of 12.2 gives 13. A negative line is the marker of render_inline, which takes no room.
void el_vxline::get_content_size(litehtml::size& sz, int) {
    if (line_ < 0) {
        sz.width = sz.height = 0;
        return;
    }
    sz.width = static_cast<int>(std::ceil(text_->LineWidth(line_)));
    sz.height = static_cast<int>(std::ceil(text_->LineHeight(line_)));
}

litehtml::uint_ptr el_vxline::get_font(litehtml::font_metrics* fm) {
    litehtml::uint_ptr font = text_->get_font(nullptr);
    // Metrics are filled in only on request. For the marker they stay at their defaults, because
    // it has no layout line to measure.
    if (fm) {
        *fm = litehtml::font_metrics();
        if (line_ >= 0) {
            // The line's own height, split at the primary face's baseline, so that lines of
            // several sizes share a baseline in their line box.
            const int h = static_cast<int>(std::ceil(text_->LineHeight(line_)));
            auto* f = reinterpret_cast<marvane::CmvFont*>(font);
            const marvane::FontFace* face = f ? f->GetFontFace() : nullptr;
            // This share is used when the face is missing or reports no height.
            double descentShare = 0.2;
            if (face && face->height() > 0)
                descentShare = std::abs(face->descender()) / static_cast<double>(face->height());
            fm->height = h;
            // With h = 20, a descender of -400 and a face height of 2000, the share is 0.2, so
            // descent is 4 and ascent is 16.
            fm->descent = static_cast<int>(std::lround(h * descentShare));
            // Taking the ascent as the remainder keeps ascent plus descent equal to the height,
            // whichever way the descent was rounded.
            fm->ascent = h - fm->descent;
            fm->x_height = h / 2;
        }
    }
    return font;
}

// The larger of the style's line height and the laid-out height wins, so tall lines are not
// squeezed: 18 from the style and 22.4 from the layout give 23.
int el_vxline::line_height() const {
    if (line_ < 0) return 0;
    return std::max(text_->line_height(),
                    static_cast<int>(std::ceil(text_->LineHeight(line_))));
}

// The item's own position is not added here; DrawLine looks it up and adds it to x and y.
void el_vxline::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    if (line_ >= 0 && hdc)
        text_->DrawLine(*reinterpret_cast<CvxGraphicsBase*>(hdc), line_, x, y, clip);
}

// Appends to what the caller has already gathered. The marker adds nothing, so the text is not
// disturbed by it.
void el_vxline::get_text(litehtml::tstring& text) {
    if (line_ >= 0) text += marvane::Utf16ToUtf8(text_->LineText(line_));
}

// ---- el_vxtext --------------------------------------------------------------------------------

el_vxtext::el_vxtext(std::u16string text, const std::shared_ptr<litehtml::document>& doc)
    : litehtml::element(doc), text_(std::move(text)), format_(std::make_unique<CVXTextFormat>()) {
    m_skip = false;
    // The replacement is made in the stored text, so get_text and every later layout see plain
    // spaces.
    if (ContainerOf(*this).BlankCharsEncoded())
        std::replace(text_.begin(), text_.end(), u'\u00A0', u' ');
}

el_vxtext::~el_vxtext() = default;

// This is the stored text before text-transform; the line items return the transformed text that
// was laid out.
void el_vxtext::get_text(litehtml::tstring& text) {
    text += marvane::Utf16ToUtf8(text_);
}

namespace {

// The font of a text in `el` with the numeric weight the element has or inherits: litehtml
// reads the weights of its keyword list (100 to 700) as 400, so a numeric weight decides the
// boldness here (600 and above are bold). Keywords keep litehtml's font.
marvane::CmvFont* WithNumericWeight(const litehtml::element::ptr& el, marvane::CmvFont* font) {
    const char* weight = el->get_style_property("font-weight", true, "normal");
    if (!weight) return font;
    while (*weight == ' ') ++weight;
    char* end = nullptr;
    const long value = std::strtol(weight, &end, 10);
    // No digits were read, so the value is a keyword such as "bold" and the font stays as it is.
    if (end == weight) return font;
    while (*end == ' ') ++end;
    // Anything but blanks after the number means it is not a plain weight, so it is ignored.
    if (*end) return font;
    const bool bold = value >= 600;
    if (bold == font->bold) return font;
    marvane::FontCache* pool = font->cache() ? font->cache() : marvane::GetDefaultFontCache();
    // The change is made on a copy of the font's data, because other elements may be using the
    // same font object.
    marvane::CmvFontData data = *font;
    data.bold = bold;
    marvane::CmvFont* weighted = pool ? pool->GetFont(data) : nullptr;
    // If no such font can be had, the text is still shown in the one it came with.
    return weighted ? weighted : font;
}

}  // namespace

// Rebuilds the layout from the parent's current style; breaking into lines waits for
// render_inline, where the width is known. Without a parent font there is no layout, and the text
// then renders and draws nothing.
void el_vxtext::parse_styles(bool) {
    // The old layout was built on format_, so it goes before the format is reset below. The line
    // items go too, since they are numbered by its lines.
    layout_.reset();
    lines_.clear();
    m_children.clear();
    litehtml::element::ptr p = parent();
    marvane::CmvFont* font = FontOf(p);
    if (!font) return;
    font = WithNumericWeight(p, font);
    const litehtml::white_space ws = p->get_white_space();
    noWrap_ = ws == litehtml::white_space_nowrap || ws == litehtml::white_space_pre;
    format_->Reset();
    // Wrapping stays on even for text that must not wrap; render_inline gives such text a width it
    // will not reach in practice.
    format_->SetWordWrap(true);
    format_->SetCharacterSpacing(ContainerOf(*this).GetCharacterSpacing());
    // An unknown keyword falls back to no transformation.
    const int transform = litehtml::value_index(
        p->get_style_property("text-transform", true, "none"), text_transform_strings,
        litehtml::text_transform_none);
    const std::u16string shown = TransformCase(text_, transform);
    layout_ = std::make_unique<TextBlockLayout>(shown.data(), static_cast<int>(shown.size()),
                                                format_.get(), font);
}

// Works in two steps: a marker is placed to find the free rest of the current line, then the text
// is broken to fit and its lines are placed one by one. Items of an earlier run are dropped first,
// so it can be repeated at another width. Returns the largest width that place_element reported.
int el_vxtext::render_inline(const litehtml::element::ptr& container, int maxWidth) {
    m_children.clear();
    lines_.clear();
    if (!layout_ || !layout_->layout()) return 0;
    const litehtml::element::ptr self = shared_from_this();
    const std::shared_ptr<litehtml::document> doc = get_document();
    // A zero-size marker placed first tells where the current line box ends.
    auto marker = std::make_shared<el_vxline>(doc, this, -1);
    marker->parent(self);
    m_children.reserve(2);  // the marker and, for most texts, their one line
    m_children.push_back(marker);
    int ret = container->place_element(marker, maxWidth);
    const litehtml::position at = marker->get_position();
    int left = 0, right = maxWidth;
    // Floats can narrow the line, so its limits are asked for at the height where the marker
    // landed.
    container->get_line_left_right(at.y, maxWidth, left, right);
    // With limits 20 and 300 and the marker at 120, the width is 280 and the offset 100: the first
    // line has 180 left, later ones the full 280. The width is kept at 1 or more even when floats
    // leave no room.
    double width = noWrap_ ? kUnboundedWidth : std::max(1, right - left);
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp requires.
    double offset = noWrap_ ? 0 : std::clamp(at.x - left, 0, std::max(0, right - left));
    CtlLayoutBase* l = layout_->layout();
    layout_->Relayout(width, offset);
    // For example, with width 280 and offset 275 only 5 remain; a single first character 8 wide
    // does not fit, so the text is broken again without an offset.
    if (offset > 0 && l->GetLineCount() > 0 && l->GetLineCharCount(0) == 1 &&
        l->GetLineBoxWidth(0) > width - offset) {
        // Not even the first character fits the rest of the line: start on a fresh line.
        layout_->ResetComplexLines();
        layout_->Relayout(width, 0);
    }
    // Only an html_tag can open line boxes on demand; for another container the cast gives null
    // and place_element alone decides.
    auto* tag = dynamic_cast<litehtml::html_tag*>(container.get());
    const int n = l->GetLineCount();
    m_children.reserve(static_cast<size_t>(n) + 1);
    lines_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto item = std::make_shared<el_vxline>(doc, this, i);
        item->parent(self);
        m_children.push_back(item);
        // The marker is in m_children but not in lines_, so an index into lines_ is also the line
        // number in the layout. DrawLine relies on this.
        lines_.push_back(item);
        // The first line gets no box of its own, because it continues the line that holds the
        // marker.
        if (i > 0 && tag) {
            // Each further line of the text is a line box of its own.
            litehtml::line_context ctx{};
            tag->new_box(item, maxWidth, ctx);
        }
        ret = std::max(ret, container->place_element(item, maxWidth));
    }
    return ret;
}

void el_vxtext::draw_children(litehtml::uint_ptr hdc, int x, int y,
                              const litehtml::position* clip, litehtml::draw_flag flag, int) {
    // litehtml draws in several passes; answering only the one for inlines keeps the text from
    // being painted more than once.
    if (flag != litehtml::draw_inlines || !hdc || !is_visible()) return;
    for (const auto& line : lines_)
        if (!line->skip()) line->draw(hdc, x + m_pos.x, y + m_pos.y, clip);
}

// Gives one box per placed line, so a text broken over three lines yields three boxes. Skipped
// lines are left out.
void el_vxtext::get_inline_boxes(litehtml::position::vector& boxes) {
    for (const auto& line : lines_) {
        if (line->skip()) continue;
        const litehtml::position& p = line->get_position();
        boxes.emplace_back(p.x, p.y, p.width, p.height);
    }
}

void el_vxtext::calc_document_size(litehtml::size& sz, int x, int y) {
    if (!is_visible()) return;
    for (const auto& line : lines_) line->calc_document_size(sz, x + m_pos.x, y + m_pos.y);
}

// A text node has no style of its own, so this and the getters below ask the parent, with a
// neutral value when there is none.
litehtml::uint_ptr el_vxtext::get_font(litehtml::font_metrics* fm) {
    litehtml::element::ptr p = parent();
    return p ? p->get_font(fm) : 0;
}

int el_vxtext::get_font_size() const {
    litehtml::element::ptr p = parent();
    return p ? p->get_font_size() : 0;
}

int el_vxtext::line_height() const {
    litehtml::element::ptr p = parent();
    return p ? p->line_height() : 0;
}

litehtml::white_space el_vxtext::get_white_space() const {
    litehtml::element::ptr p = parent();
    return p ? p->get_white_space() : litehtml::white_space_normal;
}

const litehtml::tchar_t* el_vxtext::get_style_property(const litehtml::tchar_t* name,
                                                       bool inherited,
                                                       const litehtml::tchar_t* def) const {
    litehtml::element::ptr p = parent();
    // A property that is not inherited cannot apply to a text node, so the default is returned
    // without asking the parent.
    return inherited && p ? p->get_style_property(name, inherited, def) : def;
}

std::u16string el_vxtext::LineText(int line) {
    if (!layout_) return {};
    // A layout of another kind is treated as one line, so the whole text is returned whatever the
    // line number.
    if (layout_->layout()->GetKind() != kLayoutComplex)
        return std::u16string(layout_->text().data(), layout_->text().size());
    return layout_->GetLinesText(line, line + 1);
}

double el_vxtext::LineWidth(int line) {
    return layout_ ? layout_->layout()->GetLineBoxWidth(line) : 0;
}

double el_vxtext::LineHeight(int line) {
    return layout_ ? layout_->layout()->GetLineHeight(line) : 0;
}

void el_vxtext::DrawLine(CvxGraphicsBase& g, int line, int x, int y,
                         const litehtml::position* clip) {
    // The line number is checked against the placed items, since lines_ is empty between
    // parse_styles and the next render_inline.
    if (!layout_ || line < 0 || line >= static_cast<int>(lines_.size())) return;
    const litehtml::position& p = lines_[static_cast<size_t>(line)]->get_position();
    const double bx = x + p.x, by = y + p.y;
    const double w = LineWidth(line), h = LineHeight(line);
    if (!Meets(bx, by, w, h, clip)) return;
    litehtml::element::ptr par = parent();
    marvane::CmvFont* font = FontOf(par);
    if (!font) return;
    CvxHtmlContainer& c = ContainerOf(*this);
    // The rectangle is a whole number of pixels wider than the line, so that it never cuts it.
    const RECT r = c.ToRect(bx, by, std::ceil(w) + 1, h);
    const litehtml::web_color colour = par->get_color("color", true, litehtml::web_color(0, 0, 0));
    VXDrawingState& s = g.state();
    const COLORREF savedColour = s.textColor;
    marvane::CmvFont* savedFont = s.font;
    // COLORREF keeps red in the lowest byte: red 255, green 128, blue 0 becomes 0x000080FF.
    s.textColor = static_cast<COLORREF>(colour.red) | (static_cast<COLORREF>(colour.green) << 8) |
                  (static_cast<COLORREF>(colour.blue) << 16);
    s.font = font;
    // The drawing state is shared with whatever is drawn next, so the destructor puts colour and
    // font back on every way out, an exception included.
    struct Restore {
        VXDrawingState& s;
        COLORREF colour;
        marvane::CmvFont* font;
        ~Restore() {
            s.textColor = colour;
            s.font = font;
        }
    } restore{s, savedColour, savedFont};
    // A complex layout can draw a range of lines, its end excluded; other kinds are drawn whole.
    if (layout_->layout()->GetKind() == kLayoutComplex)
        g.DrawTextLayoutLines(r, *layout_, line, line + 1);
    else
        g.DrawTextLayout(r, *layout_);
}

// ---- el_vxfigure ------------------------------------------------------------------------------

el_vxfigure::el_vxfigure(const std::shared_ptr<litehtml::document>& doc, Kind kind)
    : litehtml::html_tag(doc), kind_(kind) {
    m_display = litehtml::display_inline_block;
}

el_vxfigure::~el_vxfigure() = default;

void el_vxfigure::parse_attributes() {
    const char* index = get_attr("index");
    // The index comes from the attribute, or failing that from the text of the first child.
    // Pictures are found by their source, so they skip this.
    if (kind_ != kImage) {
        if (index && *index) {
            index_ = ParseIndexText(index);
        } else if (!m_children.empty()) {
            litehtml::tstring text;
            m_children.front()->get_text(text);
            if (!text.empty()) index_ = ParseIndexText(text.c_str());
        }
    }
    const char* w = get_attr("width");
    const char* h = get_attr("height");
    if (kind_ == kIcon) {
        // An icon's sizes become style properties, so they may carry units or percentages and
        // reach render through the CSS width and height.
        if (w) m_style.add_property("width", w, nullptr, false, this);
        if (h) m_style.add_property("height", h, nullptr, false, this);
    } else {
        // Only the leading number is read, so "24px" gives 24. A result of 0 stands for "not
        // given" in the steps below.
        width_ = w ? std::strtod(w, nullptr) : 0;
        height_ = h ? std::strtod(h, nullptr) : 0;
    }
    if (kind_ == kImage) {
        // A "data:" picture, else one read by address when the report allows it.
        const char* src = get_attr("src");
        picture_ = src && *src ? ContainerOf(*this).Picture(src) : nullptr;
        if (picture_) {
            // Without sizes the picture keeps its own, one image pixel a pixel; one size scales
            // the other in proportion.
            const double iw = picture_->GetWidth(), ih = picture_->GetHeight();
            if (!(width_ > 0) && !(height_ > 0)) {
                width_ = iw;
                height_ = ih;
            } else if (!(width_ > 0) && ih > 0) {
                // A 200 by 100 picture with only a height of 50 gets a width of 100. If the
                // picture has no height, the width stays 0 and parse_styles fills it in.
                width_ = height_ * iw / ih;
            } else if (!(height_ > 0) && iw > 0) {
                height_ = width_ * ih / iw;
            }
        }
    }
    litehtml::html_tag::parse_attributes();
}

double el_vxfigure::FontSide() {
    return FaceSide(FontOf(parent()));
}

void el_vxfigure::parse_styles(bool isReparse) {
    litehtml::html_tag::parse_styles(isReparse);
    // This must follow the base class, which sets the display from the style. A plain inline
    // element would not be laid out as a box with its own size.
    if (m_display == litehtml::display_inline) m_display = litehtml::display_inline_block;
    if (kind_ != kIcon) {
        // Sizes still unknown take the side derived from the parent's font, which makes the figure
        // about as tall as the text around it.
        if (!(width_ > 0)) width_ = FontSide();
        if (!(height_ > 0)) height_ = FontSide();
    }
}

int el_vxfigure::render(int x, int y, int maxWidth, bool) {
    // The outlines come first, because the content margins used below are made from them.
    calc_outlines(maxWidth);
    m_pos.clear();
    m_pos.move_to(x, y);
    m_pos.x += content_margins_left();
    m_pos.y += content_margins_top();
    double w = kind_ == kIcon ? FontSide() : width_;
    double h = kind_ == kIcon ? FontSide() : height_;
    // A size in the style beats the attribute or font size: 50% of a maxWidth of 400 gives 200. A
    // predefined value such as "auto" leaves the earlier one.
    if (!m_css_width.is_predefined()) w = m_css_width.calc_percent(maxWidth);
    if (!m_css_height.is_predefined()) h = m_css_height.calc_percent(0);
    // Limiting the value to between 0 and a million before the cast keeps the conversion to int in
    // range; 18.4 becomes 19.
    m_pos.width = static_cast<int>(std::ceil(std::max(0.0, std::min(w, 1.0e6))));
    m_pos.height = static_cast<int>(std::ceil(std::max(0.0, std::min(h, 1.0e6))));
    // m_pos holds only the content, while the caller needs the full width taken, so the margins
    // are added back.
    return m_pos.width + content_margins_left() + content_margins_right();
}

void el_vxfigure::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    // The base class paints first, so that backgrounds and borders lie beneath the figure.
    litehtml::html_tag::draw(hdc, x, y, clip);
    if (!hdc) return;
    const double bx = x + m_pos.x, by = y + m_pos.y;
    if (m_pos.width <= 0 || m_pos.height <= 0 || !Meets(bx, by, m_pos.width, m_pos.height, clip))
        return;
    CvxHtmlContainer& c = ContainerOf(*this);
    auto& g = *reinterpret_cast<CvxGraphicsBase*>(hdc);
    const RECT r = c.ToRect(bx, by, m_pos.width, m_pos.height);
    switch (kind_) {
        case kIcon:
            // A negative index means no icon, and only what the base class painted remains.
            if (index_ >= 0) c.DrawIcon(g, r, index_);
            break;
        case kListImage: c.DrawPicture(g, r, c.GetImageByIndex(index_)); break;
        case kImage: c.DrawPicture(g, r, picture_); break;
    }
}

}  // namespace vexil::html
