// The text of an edit control: a piece table (the text as set, and an append-only buffer of
// what was typed since) with a line index, so that an insertion or a deletion costs what it
// touches, not what the whole text holds.
//
// Positions are UTF-16 units from the start. CR LF, a lone CR and a lone LF each end a line; the
// break stays in the text as it was given, so Text() gives back exactly what was set and typed.
// A line's Length() leaves its break out; the last line has none. An empty text has one line.
//
// Failure rules: positions past the end are clamped to it; nothing here throws but
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::ui {

class TextBuffer {
public:
    TextBuffer();

    // Replaces the whole text.
    void SetText(std::u16string_view text);
    std::u16string Text() const;
    size_t Length() const { return length_; }

    void Insert(size_t pos, std::u16string_view text);
    void Erase(size_t pos, size_t count);
    // `count` units from `pos` (fewer at the end).
    std::u16string Substr(size_t pos, size_t count) const;
    char16_t At(size_t pos) const;

    // ---- Lines
    size_t LineCount() const { return starts_.size() - 1; }
    // The line holding the position (a position on a line break belongs to the line it ends).
    size_t LineFromPos(size_t pos) const;
    size_t LineStart(size_t line) const;
    // The line's length without its break.
    size_t LineLength(size_t line) const;
    // The line's text without its break.
    std::u16string Line(size_t line) const;

private:
    struct Piece {
        bool added;    // in added_, else in original_
        size_t start;  // where it starts in its buffer
        size_t length;
    };
    // The piece holding `pos` and where that piece starts; pieces_.size() at the end.
    size_t FindPiece(size_t pos, size_t* pieceStart) const;
    void SplitAt(size_t pos, size_t* index);
    // Finds the line starts in [from, to) of the current text, in order, each after a break.
    void ScanBreaks(size_t from, size_t to, bool toIsEnd, std::vector<size_t>* found) const;
    // After lines `first` .. `last` changed (their old end `oldEnd`; `delta` units more now),
    // puts the line starts right.
    void Reindex(size_t first, size_t last, size_t oldEnd, ptrdiff_t delta);

    // Line starts with a pending shift: starts_[i] + stepLength_ for i > stepLine_, so that
    // typing in one place moves the starts after it once, when they are read.
    size_t Start(size_t line) const { return starts_[line] + (line > stepLine_ ? stepLength_ : 0); }
    void ApplyStep(size_t upTo);
    void ShiftAfter(size_t line, ptrdiff_t delta);

    std::u16string original_;
    std::u16string added_;
    std::vector<Piece> pieces_;
    size_t length_ = 0;
    // One entry per line start plus the end of the text.
    std::vector<size_t> starts_;
    size_t stepLine_ = 0;
    size_t stepLength_ = 0;  // modulo 2^N: a shift down is a large unsigned number
    // Where the last piece looked up lies (reading runs forward).
    mutable size_t cachePiece_ = 0;
    mutable size_t cacheStart_ = 0;
    mutable size_t cacheLine_ = 0;  // the line LineFromPos found last
};

}  // namespace vexil::ui
