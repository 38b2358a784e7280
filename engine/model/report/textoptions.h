// Process-wide options of the utility object that the engine reads while it lays out, draws and
// shows text: MissingCharBox (default on), TextWrapToJustify (default on), TextWrapByWord
// (default on), ShrinkFontMinWidthRatio (default 0.5, kept within 0.5 .. 1), TooltipHoverTime
// (default 500 ms), the test-dump switch (default on) and the two punctuation texts. Readers of
// the switches take no lock: every switch is an atomic. The punctuation texts (and the money
// label text of control.h) are read and written under the options lock and handed out as copies.
// Setting a ratio that is NaN leaves the ratio as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vexil {

// The lock of the process-wide option texts.
std::recursive_mutex& OptionsLock();

namespace textoptions_detail {
// The switches the text layouts read for every text (see the inline getters).
extern std::atomic<bool> missingCharBox;
extern std::atomic<bool> wrapToJustify;
extern std::atomic<bool> wrapByWord;
extern std::atomic<double> shrinkMinRatio;
extern std::atomic<uint64_t> layoutSwitchChanges;
}  // namespace textoptions_detail

// Counts the calls of the four setters below whose values a text layout depends on
// (MissingCharBox, TextWrapToJustify, TextWrapByWord, ShrinkFontMinWidthRatio): what was worked
// out from them at one count holds while the count is the same.
inline uint64_t GetTextLayoutSwitchChanges() {
    return textoptions_detail::layoutSwitchChanges.load(std::memory_order_acquire);
}

inline bool GetMissingCharBox() {
    return textoptions_detail::missingCharBox.load(std::memory_order_relaxed);
}
void SetMissingCharBox(bool on);
inline bool GetTextWrapToJustify() {
    return textoptions_detail::wrapToJustify.load(std::memory_order_relaxed);
}
void SetTextWrapToJustify(bool on);
inline bool GetTextWrapByWord() {
    return textoptions_detail::wrapByWord.load(std::memory_order_relaxed);
}
void SetTextWrapByWord(bool on);
inline double GetShrinkFontMinWidthRatio() {
    return textoptions_detail::shrinkMinRatio.load(std::memory_order_relaxed);
}
void SetShrinkFontMinWidthRatio(double ratio);
int32_t GetTooltipHoverTime();
void SetTooltipHoverTime(int32_t milliseconds);
// Whether diagnostic dumps are written (on at start).
bool GetTestDumpEnabled();
void SetTestDumpEnabled(bool on);

// Characters that do not end a line (opening marks) and that do not begin one (closing marks and
// punctuation). A null text sets an empty one.
std::u16string GetTextLeftPunctuations();
void SetTextLeftPunctuations(const char16_t* text);
std::u16string GetTextRightPunctuations();
void SetTextRightPunctuations(const char16_t* text);

}  // namespace vexil
