/*
 * Supports page tests by building a report to paginate, recording a page, and turning drawing
 * calls into comparable text. A test that makes pages calls StartPageEngine, loads a template with
 * LoadGridReport and fills the grid with AppendRows. A Recording begins a page in its constructor;
 * End closes it and hands it back, and RecordTypes lists its records. LogTarget stands in for a
 * real surface: its overrides append lines to log, mixing the call's arguments with the pen,
 * colours and font held in the base's state_. The small formatters Num, Hex, RectText, PenText and
 * Narrow fix the shape of those lines, so changing one changes the text that tests compare.
 */
#include "pages/pagestest.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/encodings.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "engine/model/controls/picture.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "support/referencepage.h"

namespace pagestest {

// The ASSERT macros need a void function, so the results come back through reference parameters. A
// failed assert returns from this function only; the caller keeps running and may find rs
// untouched and engine null or untouched.
void LoadGridReport(const std::string& templateText, std::unique_ptr<vexil::CVXReport>& report,
                    vexil::CvxPageEngineImpl*& engine, vexil::CVXRecordset*& rs) {
    const std::u16string text = marvane::Utf8ToUtf16(templateText);
    report = std::make_unique<vexil::CVXReport>();
    ASSERT_TRUE(report->LoadFromStr(text.c_str()));
    ASSERT_NE(report->GetDetailGrid(), nullptr);
    // Casting the pointer rather than the reference yields null on a different engine type, which
    // the next assert reports, instead of throwing.
    engine = dynamic_cast<vexil::CvxPageEngineImpl*>(&report->GetPageEngine());
    ASSERT_NE(engine, nullptr);
    // The actual and the design margins get the same value, so the two sets agree.
    vexil::CVXPrinter& p = report->GetPrinter();
    p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 1;
    p.DesignLeftMargin = p.DesignRightMargin = p.DesignTopMargin = p.DesignBottomMargin = 1;
    // Both engine and rs are raw pointers reached through the report, so keep the report alive
    // while using them.
    rs = report->GetDetailGrid()->GetRecordset();
    report->GetDetailGrid()->OpenRecordStore();
}

void AppendRows(vexil::CVXRecordset& rs,
                const std::vector<std::pair<std::string, std::string>>& rows) {
    // The index restarts with each call: two calls of two rows each store 0, 1, 0, 1 in field 3,
    // not 0 to 3.
    int32_t i = 0;
    for (const auto& [a, b] : rows) {
        ASSERT_TRUE(rs.Append());
        rs.GetFields().Item(1)->SetAsString(marvane::Utf8ToUtf16(a).c_str());
        rs.GetFields().Item(2)->SetAsString(marvane::Utf8ToUtf16(b).c_str());
        rs.GetFields().Item(3)->SetAsInteger(i++);
        // Each row is posted before the next Append. A failed assert leaves the rows posted before
        // it in the recordset.
        ASSERT_TRUE(rs.Post());
    }
}

using namespace vexil;

void StartPageEngine() {
    // A static local is initialised once, even with several threads, so later calls skip the
    // lambda and its tables are not built again.
    static const bool ready = [] {
        vxtest::EnsureDrawingEnvironment();
        InitEnumTables();
        InitEngineTables();
        InitPageEngine();
        InitMetafilePlayback();
        return true;
    }();
    (void)ready;
}

// Length counts UTF-16 units, so a character outside the BMP gives two tags: U+1F600 becomes
// <D83D><DE00>. Codes 32 to 126 pass unchanged and a line feed becomes <A>. A literal < is not
// escaped, so the text "<A>" reads the same as a line feed.
std::string Narrow(const char16_t* text, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        if (text[i] >= 32 && text[i] < 127) {
            out.push_back(static_cast<char>(text[i]));
        } else {
            // Room to spare: a unit is at most FFFF, so the longest tag is six characters and the
            // terminator.
            char buf[16];
            std::snprintf(buf, sizeof buf, "<%X>", static_cast<unsigned>(text[i]));
            out += buf;
        }
    }
    return out;
}

// Goes by the view's size, not a terminator, so an embedded zero unit shows as <0>.
std::string Narrow(std::u16string_view text) {
    return Narrow(text.data(), static_cast<int>(text.size()));
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

CVXPen Pen(double width, COLORREF colour, int style) {
    CVXPen pen;
    pen.Width = width;
    pen.Color = colour;
    pen.Style = style;
    return pen;
}

namespace {

// %g keeps six significant digits and drops trailing zeros: 2.0 gives "2" and 1234567 gives
// "1.23457e+06". Differences beyond the sixth digit therefore don't show in the log.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Six digits is a minimum width: 0xFF gives 0000FF, while a value with its top byte set prints up
// to eight digits.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

// Width, colour, style: Pen(2, 0xFF, 0) reads "pen 2/0000FF/0".
std::string PenText(const CVXPen& pen) {
    return "pen " + Num(pen.Width) + "/" + Hex(pen.Color) + "/" + std::to_string(pen.Style);
}

}  // namespace

void LogTarget::MoveTo(int32_t x, int32_t y) {
    log.push_back("MoveTo " + std::to_string(x) + " " + std::to_string(y));
}
void LogTarget::LineTo(int32_t x, int32_t y) {
    log.push_back("LineTo " + std::to_string(x) + " " + std::to_string(y));
}
void LogTarget::Rectangle(const RECT& r) {
    log.push_back("Rectangle " + RectText(r));
}
void LogTarget::RoundRect(const RECT& r, int32_t rx, int32_t ry) {
    log.push_back("RoundRect " + RectText(r) + " " + std::to_string(rx) + " " +
                  std::to_string(ry));
}
// The bool goes through to_string as an integer, so connect ends the line as 0 or 1.
void LogTarget::Arc(int32_t cx, int32_t cy, int32_t radius, double b, double e, bool connect) {
    log.push_back("Arc " + std::to_string(cx) + " " + std::to_string(cy) + " " +
                  std::to_string(radius) + " " + Num(b) + " " + Num(e) + " " +
                  std::to_string(connect));
}
void LogTarget::Ellipse(const RECT& r) {
    log.push_back("Ellipse " + RectText(r));
}
void LogTarget::EllipseArc(const RECT& r, double b, double e, bool connect) {
    log.push_back("EllipseArc " + RectText(r) + " " + Num(b) + " " + Num(e) + " " +
                  std::to_string(connect));
}
void LogTarget::CurveTo(const POINT& c1, const POINT& c2, const POINT& e) {
    log.push_back("CurveTo " + std::to_string(c1.x) + "," + std::to_string(c1.y) + " " +
                  std::to_string(c2.x) + "," + std::to_string(c2.y) + " " + std::to_string(e.x) +
                  "," + std::to_string(e.y));
}
void LogTarget::DrawPixel(int32_t x, int32_t y, COLORREF colour) {
    log.push_back("Pixel " + std::to_string(x) + " " + std::to_string(y) + " " + Hex(colour));
}
void LogTarget::GradientFillRect(const RECT& r, COLORREF b, COLORREF e, int mode) {
    log.push_back("Gradient " + RectText(r) + " " + Hex(b) + " " + Hex(e) + " " +
                  std::to_string(mode));
}
// The angle logged is the argument; DrawTextAt logs the one in state_ instead.
void LogTarget::DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                               double angle) {
    log.push_back("RotateText " + std::to_string(x) + " " + std::to_string(y) + " " + Num(angle) +
                  " '" + Narrow(text, length) + "' text " + Hex(state_.textColor));
}
// The layout itself is ignored, so this line tells only where it was drawn, not its text.
void LogTarget::DrawTextLayout(const RECT& r, TextBlockLayout&) {
    log.push_back("Layout " + RectText(r));
}
void LogTarget::DrawTextLayoutLines(const RECT& r, TextBlockLayout&, int first, int end) {
    log.push_back("LayoutLines " + RectText(r) + " " + std::to_string(first) + " " +
                  std::to_string(end));
}
// Path calls carry no arguments, so the pen and fill colour are read from state_ at the moment of
// the call. Save and Restore in this class only log, so they don't roll state_ back.
void LogTarget::StrokePath() {
    log.push_back("Stroke " + PenText(state_.pen));
}
void LogTarget::FillPath() {
    log.push_back("Fill " + Hex(state_.fillColor));
}
void LogTarget::StrokeAndFillPath() {
    log.push_back("StrokeAndFill " + Hex(state_.fillColor) + " " + PenText(state_.pen));
}
void LogTarget::DrawChar(uint32_t codePoint, const RECT& r, int align) {
    log.push_back("Char " + Hex(codePoint) + " " + RectText(r) + " " + std::to_string(align));
}
void LogTarget::DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) {
    // A surface with no font set logs "none" rather than dereferencing null.
    std::string font = state_.font ? Narrow(state_.font->faceName) : "none";
    log.push_back("TextAt " + std::to_string(x) + " " + std::to_string(y) + " '" +
                  Narrow(text, length) + "' font " + font + " text " + Hex(state_.textColor) +
                  " spacing " + Num(state_.characterSpacing) + " angle " + Num(state_.textAngle) +
                  " ratio " + Num(state_.textWidthRatio));
}
void LogTarget::DrawTextInRect(const char16_t* text, int length, const RECT& r, int align) {
    log.push_back("TextInRect " + RectText(r) + " " + std::to_string(align) + " '" +
                  Narrow(text, length) + "'");
}
// Formatting is taken from f, not state_. The bracket holds, in order, angle, width ratio, first
// character indent, character spacing, line spacing and paragraph spacing.
void LogTarget::DrawFormatText(const char16_t* text, int length, const RECT& r,
                               const CVXTextFormat& f) {
    log.push_back("FormatText " + RectText(r) + " align " + std::to_string(f.GetTextAlign()) +
                  " orient " + std::to_string(f.GetTextOrientation()) + " wrap " +
                  std::to_string(f.GetWordWrap()) + " ellipsis " +
                  std::to_string(f.GetEndEllipsis()) + " [" + Num(f.TextAngle) + " " +
                  Num(f.FontWidthRatio) + " " + Num(f.FirstCharIndent) + " " +
                  Num(f.CharacterSpacing) + " " + Num(f.LineSpacing) + " " +
                  Num(f.ParagraphSpacing) + "] '" + Narrow(text, length) + "'");
}
void LogTarget::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    log.push_back("Line " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                  std::to_string(x2) + " " + std::to_string(y2) + " " + PenText(state_.pen));
}
void LogTarget::DrawBorderSides(const RECT& r, int sides, const CVXPen& pen) {
    log.push_back("Border " + RectText(r) + " " + std::to_string(sides) + " " + PenText(pen));
    // Passes the border's pen on to the base as its current pen. The qualified call goes straight
    // to the base and adds no log line.
    CvxGraphicsBase::SetPen(pen);
}
// Unlike DrawPicture, this logs the back colour without storing it as the fill colour.
void LogTarget::DrawSystemIcon(int image, int alignment, int sizeMode, const RECT& r,
                               COLORREF back, int backStyle, int transparent, bool bold) {
    log.push_back("Icon " + std::to_string(image) + " " + std::to_string(alignment) + " " +
                  std::to_string(sizeMode) + " " + RectText(r) + " " + Hex(back) + " " +
                  std::to_string(backStyle) + " " + std::to_string(transparent) + " " +
                  std::to_string(bold));
}
void LogTarget::DrawPicture(CvxPicture* picture, int alignment, int sizeMode, const RECT& r,
                            COLORREF back, int backStyle, int transparent, int rotate) {
    // Only the byte count identifies the picture, so two pictures of equal size log alike; a null
    // picture shows as -1B.
    log.push_back("Picture " + std::to_string(picture ? picture->GetByteCount() : -1) + "B " +
                  std::to_string(alignment) + " " + std::to_string(sizeMode) + " " +
                  RectText(r) + " " + Hex(back) + " " + std::to_string(backStyle) + " " +
                  std::to_string(transparent) + " " + std::to_string(rotate));
    // A picture background changes the fill colour of surfaces that fill through the base.
    state_.fillColor = back;
}
void LogTarget::DrawBarcode(const CvxBarcodeBaseImpl& s, const RECT& r, const char16_t* text,
                            int codePage, int moduleWidth, COLORREF space, COLORREF bar,
                            COLORREF skip) {
    // Building a u16string from a null pointer is undefined, so null is turned into empty text;
    // both log as ''.
    std::u16string t = text ? std::u16string(text) : std::u16string();
    log.push_back("Barcode " + RectText(r) + " " + std::to_string(codePage) + " " +
                  std::to_string(moduleWidth) + " " + Hex(space) + " " + Hex(bar) + " " +
                  Hex(skip) + " type " + std::to_string(s.BarcodeType) + " width " +
                  Num(s.BarWidth) + " ratio " + Num(s.BarRatio) + " check " +
                  std::to_string(s.CheckSum) + " simple " + std::to_string(s.PDF417Simple) +
                  " dtmx " + std::to_string(s.DtmxModuleSize) + " '" + Narrow(t) + "'");
}
// Nothing is clipped: later calls are logged whether or not they fall inside r.
void LogTarget::SetClipRect(const RECT& r) {
    log.push_back("Clip " + RectText(r));
}
void LogTarget::Rotate(double angle) {
    log.push_back("Rotate " + Num(angle));
}
void LogTarget::Scale(double sx, double sy) {
    log.push_back("Scale " + Num(sx) + " " + Num(sy));
}
// Transforms are logged but not applied, so after Translate 10 0 a LineTo(5, 5) still logs "LineTo
// 5 5".
void LogTarget::Translate(int32_t dx, int32_t dy) {
    log.push_back("Translate " + std::to_string(dx) + " " + std::to_string(dy));
}

std::string LogTarget::Joined() const {
    std::string out;
    for (const std::string& line : log) {
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

// The prefix is matched as plain characters at the start: "Line" also picks up LineTo lines, while
// "Line " with the space does not. An empty prefix returns the whole log, in order.
std::vector<std::string> LogTarget::Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The recorder is built on metafile, so metafile must stay declared before it in the struct;
// members are initialised in declaration order.
Recording::Recording(bool keepEmptyText, PageMetafile* parent)
    : metafile(parent, nullptr, false, false), recorder(nullptr, metafile, keepEmptyText) {
    // Called here too, so a Recording works in a test that never calls StartPageEngine.
    InitMetafilePlayback();
    recorder.BeginPage();
}

// The page just ended is the last one, and pages count from zero: with three pages it is index 2.
// The reference points into metafile, so don't use it after the Recording is gone.
MetafilePage& Recording::End(CVXReport* report) {
    recorder.EndPage(report);
    return *metafile.PageAt(metafile.GetPageCount() - 1);
}

std::vector<int32_t> RecordTypes(const uint8_t* bytes, int32_t size) {
    std::vector<int32_t> types;
    MetafileRecordReader reader(bytes, size, nullptr);
    MetafileRecordView r;
    while (reader.Next(r)) types.push_back(r.type);
    return types;
}

std::vector<int32_t> RecordTypes(const MetafilePage& page) {
    return RecordTypes(page.GetRecords(), page.GetRecordsSize());
}

// Only face, size and bold are chosen here; other font fields keep their defaults.
marvane::CmvFont* TestFont(const char16_t* face, double size, bool bold) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = face;
    data.size = size;
    data.bold = bold;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

std::vector<uint8_t> SolidPng(int w, int h, uint32_t colour) {
    // RGB24 has no alpha, so the image is opaque.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    // Red is the low byte and cairo takes channels from 0 to 1: 0x0000FF becomes 1, 0, 0.
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         ((colour >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo may deliver the PNG in several chunks, so each is appended. The lambda can't
            // capture, since cairo wants a plain function pointer; the vector arrives through
            // closure.
            auto* v = static_cast<std::vector<uint8_t>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

int CountPagesNotGenerated(const std::vector<testutil::RecordingEngineUI::Shown>& shown) {
    // The engine's text 26516 under the task name; the language texts may or may not be loaded.
    const std::u16string report =
        marvane::FormatLangTextOrJoin(26516, u"GeneratePages", u"", nullptr);
    // Whole texts are compared, so the same message under another task name isn't counted.
    int count = 0;
    for (const auto& s : shown)
        if (s.text == report) ++count;
    return count;
}

std::string SubReportParameter(vexil::CVXReport& report, const char16_t* box,
                               const char16_t* name) {
    // The cast gives null both for a null control and for one that isn't a subreport, so either
    // reads "<no box>", as does a box with no child report.
    auto* sub = dynamic_cast<vexil::CVXSubReport*>(report.ControlByName(box));
    if (!sub || !sub->GetReport()) return "<no box>";
    vexil::CVXParameter* p = sub->GetReport()->GetParameters().FindByName(name);
    return p ? Narrow(p->GetAsString()) : "<no parameter>";
}

}  // namespace pagestest
