// What the HTML layout keeps inside render/html: the litehtml document container and our own
// element classes (whole text nodes laid out by the text engine, their line items, icons and
// pictures). litehtml positions are whole pixels relative to the document; the container adds
// the drawing origin (exact) when it draws.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/el_text.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/graphics/geometry.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CvxGraphicsBase;
class CvxHtmlOptions;
class CvxPicture;
class CVXTextFormat;
class TextBlockLayout;

namespace html {

class CvxHtmlContainer final : public litehtml::document_container {
public:
    CvxHtmlContainer(marvane::CmvFont* font, CVXTextFormat* format, CvxHtmlOptions* options,
                     bool blanksEncoded);
    ~CvxHtmlContainer();

    // ---- litehtml callbacks ------------------------------------------------------------------
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    // Pictures are read when they are first measured or drawn (Picture).
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    // A background picture's own size, one image pixel a pixel; 0 x 0 when it cannot be read.
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& pos, bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    // A linked or imported style sheet through LoadResource; a text reads each sheet once and
    // at most 16 sheets of 1 MiB in all.
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                  bool) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t* tagName, const litehtml::string_map& attributes,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }
    // A text node reaches the document whole (we replace it by an el_vxtext); a node of blanks
    // only gives one space element per character.
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& onWord,
                    const std::function<void(const litehtml::tchar_t*)>& onSpace) override;

    // ---- Our own operations ------------------------------------------------------------------
    bool BlankCharsEncoded() const { return blanksEncoded_; }
    double GetCharacterSpacing() const;
    marvane::CmvFont* boxFont() const { return font_; }
    void SetBoxFont(marvane::CmvFont* font) { font_ = font; }
    // The viewport in pixels: what get_client_rect answers.
    void SetViewport(double x, double y, double width, double height);
    // Where document position (0, 0) is drawn, in pixels.
    void SetOrigin(double x, double y) {
        originX_ = x;
        originY_ = y;
    }
    double originX() const { return originX_; }
    double originY() const { return originY_; }
    // A document rectangle (pixels) as a drawing rectangle in 1/256 pixel, with the origin.
    RECT ToRect(double x, double y, double width, double height) const;
    void DrawIcon(CvxGraphicsBase& g, const RECT& box, int index);
    void DrawPicture(CvxGraphicsBase& g, const RECT& box, CvxPicture* picture);
    // The picture at an address of the text, read once per document: a "data:" address (Base64,
    // size-capped) or, through LoadResource, one the report allows; a reference inside a style
    // sheet read by web address is relative to that sheet. Null when nothing could be read; a
    // read that is not a picture gets one log record.
    CvxPicture* Picture(const std::string& location, const std::string& baseurl = {});
    CvxPicture* GetImageByIndex(int index);
    // The bytes at an address the text names, read through the report's rules; false (and
    // nothing read) without a report or while external resources are not allowed.
    bool LoadResource(const std::string& location, std::string& bytes);
    // Set while litehtml creates the document (before its text nodes are replaced).
    void SetCreating(bool creating) { creating_ = creating; }
    // The surface of the drawing under way (clips go to it); null outside drawing.
    void SetGraphics(CvxGraphicsBase* g) { graphics_ = g; }

private:
    CvxGraphicsBase* graphics_ = nullptr;
    marvane::CmvFont* font_;
    CVXTextFormat* format_;
    CvxHtmlOptions* options_;
    bool blanksEncoded_;
    bool creating_ = false;
    std::set<std::string> imported_;  // the style sheets read, by address
    std::map<std::string, std::unique_ptr<CvxPicture>> pictures_;  // by address; null: unread
    bool tilesLogged_ = false;
    size_t importedBytes_ = 0;
    mutable std::string defaultFontName_;
    double viewport_[4] = {0, 0, 0, 0};
    double originX_ = 0;
    double originY_ = 0;
};

// The container of a document's elements (set by the layout for the document's life).
CvxHtmlContainer& ContainerOf(const litehtml::element& el);

class el_vxtext;

// One line of an el_vxtext placed in the document's inline flow (line -1: the zero-size marker
// that finds where the current line box ends).
class el_vxline final : public litehtml::element {
public:
    el_vxline(const std::shared_ptr<litehtml::document>& doc, el_vxtext* text, int line);
    litehtml::style_display get_display() const override { return litehtml::display_inline_text; }
    void get_content_size(litehtml::size& sz, int maxWidth) override;
    litehtml::uint_ptr get_font(litehtml::font_metrics* fm) override;
    int line_height() const override;
    int get_base_line() override { return 0; }
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;
    void get_text(litehtml::tstring& text) override;
    int line() const { return line_; }
    el_vxtext* text() const { return text_; }

private:
    el_vxtext* text_;
    int line_;
};

// A whole text node, laid out by the text engine: it places its own lines as line items.
class el_vxtext final : public litehtml::element {
public:
    el_vxtext(std::u16string text, const std::shared_ptr<litehtml::document>& doc);
    ~el_vxtext() override;

    litehtml::style_display get_display() const override { return litehtml::display_inline; }
    void get_text(litehtml::tstring& text) override;
    void parse_styles(bool isReparse) override;
    int render_inline(const litehtml::element::ptr& container, int maxWidth) override;
    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
                       litehtml::draw_flag flag, int zindex) override;
    void get_inline_boxes(litehtml::position::vector& boxes) override;
    void calc_document_size(litehtml::size& sz, int x, int y) override;
    litehtml::uint_ptr get_font(litehtml::font_metrics* fm) override;
    int get_font_size() const override;
    int line_height() const override;
    litehtml::white_space get_white_space() const override;
    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override;
    bool is_white_space() const override { return false; }

    const std::u16string& text() const { return text_; }
    TextBlockLayout* layout() const { return layout_.get(); }
    const std::vector<std::shared_ptr<el_vxline>>& lines() const { return lines_; }
    std::u16string LineText(int line);
    double LineWidth(int line);
    double LineHeight(int line);
    void DrawLine(CvxGraphicsBase& g, int line, int x, int y, const litehtml::position* clip);

private:
    std::u16string text_;
    std::unique_ptr<CVXTextFormat> format_;
    std::unique_ptr<TextBlockLayout> layout_;
    std::vector<std::shared_ptr<el_vxline>> lines_;
    bool noWrap_ = false;
};

// "icon" (a point marker style) and "vximg" / "img" (a picture): inline blocks of a fixed size.
class el_vxfigure final : public litehtml::html_tag {
public:
    enum Kind { kIcon, kListImage, kImage };
    el_vxfigure(const std::shared_ptr<litehtml::document>& doc, Kind kind);
    ~el_vxfigure() override;
    void parse_attributes() override;
    void parse_styles(bool isReparse) override;
    int render(int x, int y, int maxWidth, bool secondPass) override;
    bool is_replaced() const override { return true; }
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;
    int index() const { return index_; }

private:
    double FontSide();
    Kind kind_;
    int index_ = -1;
    double width_ = 0;
    double height_ = 0;
    CvxPicture* picture_ = nullptr;  // kept by the container
};

// CSS text-transform kinds (litehtml's numbering) by ICU case mapping: capitalize puts the first
// letter of each word in title case, uppercase and lowercase map the whole text.
std::u16string TransformCase(const std::u16string& text, int kind);

// Whether a style sheet text leaves a comment open ("/*" without its "*/"), which the layout's
// style-sheet reader does not end (it would read on without end): such a text gets "*/" at its
// end before it is handed on.
bool LeavesCssCommentOpen(std::string_view css);

// Replaces each NUL byte of a UTF-8 text with U+FFFD. The layout reads its texts (the document,
// each style sheet) up to their first NUL, so that a text with one would be read shorter than it
// was checked: a comment ended after the NUL would stay open.
void ReplaceNulBytes(std::string& text);

// Reads a decimal integer as the icon and picture attributes do: leading blanks, an optional
// sign, digits; no digits gives 0.
int ParseIndexText(const char* text);

}  // namespace html
}  // namespace vexil
