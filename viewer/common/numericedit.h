// The edit for numbers: an owner subclasses one of its edit controls with it. Typing lets only
// what can form a decimal number through (digits, + - . and backspace, tab, return); with Ctrl
// held every character passes, so that copy, paste, cut and select all keep working. Numbers
// are shown and read with '.' whatever the process's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/window.h"

namespace vexil::viewer {

class CvxNumericEdit : public ui::Window {
public:
    CvxNumericEdit() = default;
    ~CvxNumericEdit() override;

    // The decimals shown (9 at first) and whether exactly that many always show (true at first).
    void SetDecimals(int decimals) { decimals_ = decimals; }
    int GetDecimals() const { return decimals_; }
    void SetFixedDecimals(bool fixed) { fixed_ = fixed; }
    bool GetFixedDecimals() const { return fixed_; }

    // The text of a number: with fixed decimals (or none) exactly the decimals; otherwise with
    // trailing zeros and a trailing point removed.
    std::u16string FormatValue(double value) const;
    void SetValue(double value);
    // The first 30 characters of the text read as a number: leading white space skipped, the
    // longest number at the start, 0 when there is none.
    double GetValue() const;
    static double ParseValue(std::u16string_view text);

protected:
    ui::LResult OnMessage(const ui::MessageArgs& args, bool& handled) override;

private:
    int decimals_ = 9;
    bool fixed_ = true;
};

}  // namespace vexil::viewer
