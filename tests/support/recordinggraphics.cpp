/*
 * Turns drawing calls into short text lines, so that a test can compare what was drawn as plain
 * strings. Each drawing method formats its arguments and hands one line to Add, and Joined gives
 * the lines of log as a single string. Stroke and fill lines also carry the pen and fill colour
 * held in state_ at the moment of the call. The two calls that receive raw characters keep them in
 * texts, apart from the line.
 */
#include "support/recordinggraphics.h"

#include <algorithm>
#include <cstdio>

namespace vxtest {

using vexil::COLORREF;
using vexil::POINT;
using vexil::RECT;

namespace {

// %g keeps six significant digits and drops trailing zeros: 2.0 gives "2", 0.1 + 0.2 gives "0.3",
// and 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit therefore read
// the same.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Upper case without prefix or padding: 0x00FF00 gives "FF00" and 0 gives "0".
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

std::string PenText(const vexil::CVXPen& pen) {
    return "w=" + Num(pen.Width) + " c=" + Hex(pen.Color) + " s=" + std::to_string(pen.Style);
}

}  // namespace

// The four edges, not a width and height: left 10, top 20, right 110, bottom 70 gives "10 20 110
// 70".
std::string RectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

// Lines "Save" and "ClipPath" give "Save; ClipPath"; an empty log gives an empty string.
std::string RecordingGraphics::Joined() const {
    std::string out;
    for (const auto& line : log) {
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

void RecordingGraphics::MoveTo(int32_t x, int32_t y) {
    Add("MoveTo " + std::to_string(x) + " " + std::to_string(y));
}
void RecordingGraphics::LineTo(int32_t x, int32_t y) {
    Add("LineTo " + std::to_string(x) + " " + std::to_string(y));
}
void RecordingGraphics::Rectangle(const RECT& r) {
    Add("Rectangle " + RectText(r));
}
void RecordingGraphics::RoundRect(const RECT& r, int32_t rx, int32_t ry) {
    Add("RoundRect " + RectText(r) + " " + std::to_string(rx) + " " + std::to_string(ry));
}
void RecordingGraphics::Arc(int32_t cx, int32_t cy, int32_t radius, double b, double e,
                            bool connect) {
    // The word "connect" ends the line only when the flag is set; otherwise nothing marks it.
    Add("Arc " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(radius) +
        " " + Num(b) + " " + Num(e) + (connect ? " connect" : ""));
}
void RecordingGraphics::Ellipse(const RECT& r) {
    Add("Ellipse " + RectText(r));
}
void RecordingGraphics::EllipseArc(const RECT& r, double b, double e, bool connect) {
    Add("EllipseArc " + RectText(r) + " " + Num(b) + " " + Num(e) + (connect ? " connect" : ""));
}
void RecordingGraphics::CurveTo(const POINT& c1, const POINT& c2, const POINT& end) {
    Add("CurveTo " + std::to_string(c1.x) + " " + std::to_string(c1.y) + " " +
        std::to_string(c2.x) + " " + std::to_string(c2.y) + " " + std::to_string(end.x) + " " +
        std::to_string(end.y));
}
void RecordingGraphics::DrawPixel(int32_t x, int32_t y, COLORREF colour) {
    Add("DrawPixel " + std::to_string(x) + " " + std::to_string(y) + " " + Hex(colour));
}
void RecordingGraphics::GradientFillRect(const RECT& r, COLORREF b, COLORREF e, int mode) {
    Add("Gradient " + RectText(r) + " " + Hex(b) + " " + Hex(e) + " " + std::to_string(mode));
}
void RecordingGraphics::DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                                       double angle) {
    // The text is copied by its length, so it needs no terminator. A negative length stores an
    // empty text, while the line below still shows the number as passed: -1 gives "units=-1".
    texts.emplace_back(text, static_cast<size_t>(std::max(length, 0)));
    Add("RotateText " + std::to_string(x) + " " + std::to_string(y) + " " + Num(angle) +
        " units=" + std::to_string(length));
}
// The layout is ignored: only the rectangle is recorded, and nothing is added to texts.
void RecordingGraphics::DrawTextLayout(const RECT& r, vexil::TextBlockLayout&) {
    Add("TextLayout " + RectText(r));
}
void RecordingGraphics::DrawTextLayoutLines(const RECT& r, vexil::TextBlockLayout&, int first,
                                            int end) {
    Add("TextLayoutLines " + RectText(r) + " " + std::to_string(first) + " " + std::to_string(end));
}
void RecordingGraphics::DrawFormatText(const char16_t* text, int length, const RECT& r,
                                       const vexil::CVXTextFormat& format) {
    texts.emplace_back(text, static_cast<size_t>(std::max(length, 0)));
    // Only the low 12 bits of the alignment are shown: 0x1022 gives "align=22".
    Add("Text " + RectText(r) + " align=" + Hex(format.AlignmentWord & 0xFFF) +
        " units=" + std::to_string(length));
}
// The picture itself leaves no trace, so two different pictures with equal arguments give the same
// line.
void RecordingGraphics::DrawImage(vexil::CvxPicture&, const RECT& r, int transparentMode,
                                  int rotateMode) {
    Add("Image " + RectText(r) + " " + std::to_string(transparentMode) + " " +
        std::to_string(rotateMode));
}
void RecordingGraphics::ClipPath() {
    Add("ClipPath");
}
void RecordingGraphics::ClosePath() {
    Add("ClosePath");
}
void RecordingGraphics::StrokePath() {
    // The pen is read now, so a later change to state_ does not alter this line.
    Add("Stroke " + PenText(state_.pen));
}
void RecordingGraphics::FillPath() {
    Add("Fill " + Hex(state_.fillColor));
}
void RecordingGraphics::StrokeAndFillPath() {
    // Fill colour first, then the pen.
    Add("StrokeFill " + Hex(state_.fillColor) + " " + PenText(state_.pen));
}
void RecordingGraphics::SetClipRect(const RECT& r) {
    Add("SetClip " + RectText(r));
}
void RecordingGraphics::ResetClip() {
    Add("ResetClip");
}
void RecordingGraphics::Rotate(double angle) {
    Add("Rotate " + Num(angle));
}
void RecordingGraphics::Scale(double sx, double sy) {
    Add("Scale " + Num(sx) + " " + Num(sy));
}
void RecordingGraphics::Translate(int32_t dx, int32_t dy) {
    Add("Translate " + std::to_string(dx) + " " + std::to_string(dy));
}
void RecordingGraphics::Save() {
    Add("Save");
}
void RecordingGraphics::Restore() {
    Add("Restore");
}

}  // namespace vxtest
