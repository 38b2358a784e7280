#include "viewer/common/numericedit.h"

#include <locale.h>
#include <stdlib.h>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ui/core/input.h"

namespace vexil::viewer {

namespace {
namespace numericedit {

// The most characters of the text that are read as a number.
constexpr size_t kReadLength = 30;
// The most decimals a number is shown with.
constexpr int kMostDecimals = 20;

bool PassesFilter(uintptr_t ch) {
    if (ch >= u'0' && ch <= u'9') return true;
    return ch == u'+' || ch == u'-' || ch == u'.' || ch == 8 || ch == 9 || ch == 13;
}

}  // namespace numericedit
}  // namespace

CvxNumericEdit::~CvxNumericEdit() {
    // The edit belongs to its dialog: give it back its own procedure rather than destroying it.
    if (hwnd()) UnsubclassWindow();
}

std::u16string CvxNumericEdit::FormatValue(double value) const {
    if (!std::isfinite(value)) value = 0;
    int decimals = decimals_ < 0 ? 0 : decimals_;
    if (decimals > numericedit::kMostDecimals) decimals = numericedit::kMostDecimals;
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string s(buffer, r.ec == std::errc{} ? r.ptr : buffer);
    if (!(decimals_ <= 0 || fixed_) && s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return std::u16string(s.begin(), s.end());
}

void CvxNumericEdit::SetValue(double value) {
    if (hwnd()) ui::SetWindowText(hwnd(), FormatValue(value));
}

double CvxNumericEdit::GetValue() const {
    if (!hwnd()) return 0;
    return ParseValue(ui::GetWindowText(hwnd()));
}

double CvxNumericEdit::ParseValue(std::u16string_view text) {
    // The C library's conversion in the C locale: what a user of any locale types with '.'.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    text = text.substr(0, numericedit::kReadLength);
    std::string ascii;
    for (char16_t c : text) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '\x01');
    if (ascii.empty() || !cLocale) return 0;
    return strtod_l(ascii.c_str(), nullptr, cLocale);
}

ui::LResult CvxNumericEdit::OnMessage(const ui::MessageArgs& args, bool& handled) {
    if (args.message != ui::WM_CHAR) {
        handled = false;
        return 0;
    }
    // Held, not toggled: the toggle bit of Ctrl stays set after one press.
    if (numericedit::PassesFilter(args.wParam) || ui::GetKeyState(ui::VK_CONTROL) < 0) {
        args.Default();
    }
    return 0;
}

}  // namespace vexil::viewer
