// Process-wide text options of the utility object that the text engine reads while it lays out
// and draws: MissingCharBox (default on), TextWrapToJustify (default on), TextWrapByWord
// (default on) and ShrinkFontMinWidthRatio (default 0.5, kept within 0.5 .. 1). Readers take no
// lock; every value is an atomic. Setting a ratio that is NaN leaves the ratio as it was.
#pragma once

namespace vexil {

bool GetMissingCharBox();
void SetMissingCharBox(bool on);
bool GetTextWrapToJustify();
void SetTextWrapToJustify(bool on);
bool GetTextWrapByWord();
void SetTextWrapByWord(bool on);
double GetShrinkFontMinWidthRatio();
void SetShrinkFontMinWidthRatio(double ratio);

}  // namespace vexil
