/*
 * Keeps an editable text as pieces that point into two strings, the text as set and the text added
 * since, so an edit changes the list of pieces and moves few characters. Insert and Erase note the
 * lines they touch, change the pieces, then let Reindex scan those lines again and shift the
 * starts behind them. starts_ holds one start per line and the text's length as a last entry. A
 * shift of the later starts may be pending in stepLine_ and stepLength_, so they are read through
 * Start. Lookups remember their last place, so const methods write to the object too.
 */
#include "ui/controls/textbuffer.h"

#include <algorithm>

namespace vexil::ui {

TextBuffer::TextBuffer() {
    // An empty text has one line: its start and the closing length are both 0.
    starts_ = {0, 0};
}

void TextBuffer::SetText(std::u16string_view text) {
    // Copied before anything changes, so the view may even point into this buffer's own strings.
    // CR LF counts as one break, a lone CR or LF as one too: "a\r\nb" gives the starts 0 and 3 and
    // the length 4.
    std::u16string copy(text);
    std::vector<size_t> starts;
    starts.reserve(copy.size() / 32 + 2);
    starts.push_back(0);
    const size_t n = copy.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = copy[i];
        if (c == u'\r') {
            if (i + 1 < n && copy[i + 1] == u'\n') ++i;
            starts.push_back(i + 1);
        } else if (c == u'\n') {
            starts.push_back(i + 1);
        }
    }
    starts.push_back(n);
    original_ = std::move(copy);
    added_.clear();
    pieces_.clear();
    if (n) pieces_.push_back(Piece{false, 0, n});
    length_ = n;
    starts_ = std::move(starts);
    stepLine_ = 0;
    stepLength_ = 0;
    // The piece cache must go with the old pieces. cacheLine_ can stay, as LineFromPos checks it
    // before use.
    cachePiece_ = 0;
    cacheStart_ = 0;
}

std::u16string TextBuffer::Text() const {
    return Substr(0, length_);
}

// Walks from the remembered piece if that starts at or before pos, otherwise from the front. For a
// position at or past the end it returns pieces_.size(), with the total length as the start.
size_t TextBuffer::FindPiece(size_t pos, size_t* pieceStart) const {
    size_t i = 0, start = 0;
    if (cachePiece_ < pieces_.size() && cacheStart_ <= pos) {
        i = cachePiece_;
        start = cacheStart_;
    }
    for (; i < pieces_.size(); ++i) {
        if (pos < start + pieces_[i].length) {
            cachePiece_ = i;
            cacheStart_ = start;
            *pieceStart = start;
            return i;
        }
        start += pieces_[i].length;
    }
    *pieceStart = start;
    return pieces_.size();
}

char16_t TextBuffer::At(size_t pos) const {
    if (pos >= length_) return 0;
    size_t start;
    const Piece& p = pieces_[FindPiece(pos, &start)];
    return (p.added ? added_ : original_)[p.start + (pos - start)];
}

std::u16string TextBuffer::Substr(size_t pos, size_t count) const {
    std::u16string out;
    if (pos >= length_) return out;
    count = std::min(count, length_ - pos);
    out.reserve(count);
    size_t start;
    for (size_t i = FindPiece(pos, &start); i < pieces_.size() && out.size() < count; ++i) {
        const Piece& p = pieces_[i];
        // Nonzero only in the first piece; from the second on, start lies past pos.
        const size_t skip = pos > start ? pos - start : 0;
        const size_t take = std::min(p.length - skip, count - out.size());
        out.append((p.added ? added_ : original_), p.start + skip, take);
        start += p.length;
    }
    return out;
}

// Makes pos a boundary and returns the index of the piece that begins there. Splitting "hello" at
// 2 leaves "he" and "llo" and gives 1; at an existing boundary nothing is split.
void TextBuffer::SplitAt(size_t pos, size_t* index) {
    size_t start;
    size_t i = FindPiece(pos, &start);
    if (i < pieces_.size() && pos > start) {
        Piece tail = pieces_[i];
        const size_t head = pos - start;
        pieces_[i].length = head;
        tail.start += head;
        tail.length -= head;
        pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
        ++i;
    }
    // The callers insert or remove pieces next, which would make a remembered index and start
    // wrong.
    cachePiece_ = 0;
    cacheStart_ = 0;
    *index = i;
}

void TextBuffer::Insert(size_t pos, std::u16string_view text) {
    if (text.empty()) return;
    pos = std::min(pos, length_);
    // Starts from the character before, because an LF put after a CR joins it into one break and
    // so changes the line above. The lines and oldEnd are taken now, while starts_ still fits the
    // text.
    const size_t first = LineFromPos(pos > 0 ? pos - 1 : 0);
    const size_t last = LineFromPos(pos);
    const size_t oldEnd = Start(last + 1);
    const size_t at = added_.size();
    added_.append(text);
    // Typing on at the end of what was typed last grows that piece.
    size_t start;
    const size_t i = pos > 0 ? FindPiece(pos - 1, &start) : pieces_.size();
    if (i < pieces_.size() && pieces_[i].added && start + pieces_[i].length == pos &&
        pieces_[i].start + pieces_[i].length == at) {
        // The piece cache stays right: it points at this very piece, whose start does not move.
        pieces_[i].length += text.size();
    } else {
        size_t index;
        SplitAt(pos, &index);
        pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(index),
                       Piece{true, at, text.size()});
    }
    length_ += text.size();
    Reindex(first, last, oldEnd, static_cast<ptrdiff_t>(text.size()));
}

void TextBuffer::Erase(size_t pos, size_t count) {
    pos = std::min(pos, length_);
    count = std::min(count, length_ - pos);
    if (!count) return;
    const size_t first = LineFromPos(pos > 0 ? pos - 1 : 0);
    const size_t last = LineFromPos(pos + count);
    const size_t oldEnd = Start(last + 1);
    size_t from, to;
    SplitAt(pos, &from);
    // Must come second: this split lies behind the first, so from stays valid.
    SplitAt(pos + count, &to);
    pieces_.erase(pieces_.begin() + static_cast<ptrdiff_t>(from),
                  pieces_.begin() + static_cast<ptrdiff_t>(to));
    length_ -= count;
    Reindex(first, last, oldEnd, -static_cast<ptrdiff_t>(count));
}

void TextBuffer::ScanBreaks(size_t from, size_t to, bool toIsEnd,
                            std::vector<size_t>* found) const {
    std::u16string span = Substr(from, to - from);
    // A CR at the end of the span pairs with an LF just after it.
    const char16_t after = At(to);
    for (size_t i = 0; i < span.size(); ++i) {
        const char16_t c = span[i];
        size_t next = 0;
        if (c == u'\r') {
            if (i + 1 < span.size() ? span[i + 1] == u'\n' : after == u'\n') ++i;
            next = from + i + 1;
        } else if (c == u'\n') {
            next = from + i + 1;
        } else {
            continue;
        }
        // A start equal to to belongs to the next line, which starts_ already has. At the end of
        // the text there is no such line, and a closing break opens an empty last one.
        if (next < to || (next == to && toIsEnd)) found->push_back(next);
    }
}

// Runs after the pieces and length_ have changed, while starts_ is still the old one. It replaces
// the starts of lines first + 1 to last by those found and moves the later ones by delta.
void TextBuffer::Reindex(size_t first, size_t last, size_t oldEnd, ptrdiff_t delta) {
    const size_t lines = LineCount();
    const bool wasLast = last + 1 == lines;
    const size_t newEnd = static_cast<size_t>(static_cast<ptrdiff_t>(oldEnd) + delta);
    std::vector<size_t> found;
    ScanBreaks(Start(first), newEnd, wasLast, &found);
    // The starts of lines first + 1 .. last are real values before they are replaced.
    if (stepLine_ < last) ApplyStep(last);
    const size_t had = last - first;
    auto at = starts_.begin() + static_cast<ptrdiff_t>(first) + 1;
    // The usual case of typing within a line: no entry of the vector has to move.
    if (found.size() == had) {
        std::copy(found.begin(), found.end(), at);
    } else {
        at = starts_.erase(at, at + static_cast<ptrdiff_t>(had));
        starts_.insert(at, found.begin(), found.end());
        const ptrdiff_t moved = static_cast<ptrdiff_t>(found.size()) - static_cast<ptrdiff_t>(had);
        // The starts up to the step are real: the step moves with the ones after it.
        stepLine_ = static_cast<size_t>(static_cast<ptrdiff_t>(stepLine_) + moved);
        if (stepLine_ >= starts_.size() - 1) {
            stepLine_ = starts_.size() - 1;
            stepLength_ = 0;
        }
    }
    ShiftAfter(first + found.size(), delta);
}

// Adds the pending shift to the starts up to upTo and moves the step there; it never moves back.
// At the last entry nothing is pending any more.
void TextBuffer::ApplyStep(size_t upTo) {
    upTo = std::min(upTo, starts_.size() - 1);
    if (stepLength_ != 0)
        for (size_t i = stepLine_ + 1; i <= upTo; ++i) starts_[i] += stepLength_;
    if (upTo > stepLine_) stepLine_ = upTo;
    if (stepLine_ >= starts_.size() - 1) {
        stepLine_ = starts_.size() - 1;
        stepLength_ = 0;
    }
}

void TextBuffer::ShiftAfter(size_t line, ptrdiff_t delta) {
    if (delta == 0) return;
    // A negative delta wraps round, and so does the addition: a start of 10 with delta -3 becomes
    // 7.
    const size_t d = static_cast<size_t>(delta);
    // Typing on in one line ends here and changes a single number, however many lines follow.
    if (stepLength_ == 0 || line == stepLine_) {
        if (stepLength_ == 0) stepLine_ = line;
        stepLength_ += d;
    } else if (line > stepLine_) {
        ApplyStep(line);
        stepLength_ += d;
    } else if (stepLine_ - line < starts_.size() / 10 + 1) {
        // Back the step up to the line: the few starts in between lose the pending shift.
        for (size_t i = line + 1; i <= stepLine_; ++i) starts_[i] -= stepLength_;
        stepLine_ = line;
        stepLength_ += d;
    } else {
        // Too far back to undo: the old shift is settled to the end and a new one begins. With
        // 1000 starts that is from 101 lines on.
        ApplyStep(starts_.size() - 1);
        stepLine_ = line;
        stepLength_ = d;
    }
    if (stepLine_ >= starts_.size() - 1) {
        stepLine_ = starts_.size() - 1;
        stepLength_ = 0;
    }
}

size_t TextBuffer::LineFromPos(size_t pos) const {
    // Mostly the line asked for last (an edit asks about the caret's line again and again).
    const size_t lines = LineCount();
    if (cacheLine_ < lines && Start(cacheLine_) <= pos &&
        (cacheLine_ + 1 == lines || pos < Start(cacheLine_ + 1)))
        return cacheLine_;
    // The last line whose start is at or before the position.
    size_t lo = 0, hi = lines - 1;
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress; with lo 3 and hi 4, rounding down would give
        // 3 for ever.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (Start(mid) <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    cacheLine_ = lo;
    return lo;
}

size_t TextBuffer::LineStart(size_t line) const {
    return Start(std::min(line, LineCount() - 1));
}

// The length without the line break: "ab\r\n" gives 2. The last line has no break to take off, and
// a line number past the end means the last line.
size_t TextBuffer::LineLength(size_t line) const {
    line = std::min(line, LineCount() - 1);
    const size_t start = Start(line);
    size_t end = Start(line + 1);
    if (line + 1 < LineCount() && end > start) {
        const char16_t c = At(end - 1);
        if (c == u'\n' && end - 1 > start && At(end - 2) == u'\r')
            end -= 2;
        else if (c == u'\n' || c == u'\r')
            end -= 1;
    }
    return end - start;
}

std::u16string TextBuffer::Line(size_t line) const {
    return Substr(LineStart(line), LineLength(line));
}

}  // namespace vexil::ui
