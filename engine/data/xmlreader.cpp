#include "engine/data/xmlreader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/encodings.h"
#include "engine/data/textdata.h"

namespace vexil {

namespace {

bool IsXmlSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

const char16_t* SkipBlanks(const char16_t* pos, const char16_t* end) {
    while (pos < end && IsXmlSpace(*pos)) ++pos;
    return pos;
}

// Whether the text at `pos` starts with the ASCII `word`.
bool StartsWith(const char16_t* pos, const char16_t* end, const char* word) {
    for (; *word; ++word, ++pos)
        if (pos >= end || *pos != static_cast<char16_t>(*word)) return false;
    return true;
}

#if defined(__SSE2__)
// Eight units a step, for the scans that nearly every element and text of a data file takes:
// the lanes of a match as a bit mask, two bits a unit.
__m128i LoadUnits(const char16_t* pos) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
}
int UnitsEqual(__m128i units, char16_t c) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(c))));
}
// Units below `limit`.
int UnitsBelow(__m128i units, char16_t limit) {
    const __m128i over = _mm_subs_epu16(units, _mm_set1_epi16(static_cast<short>(limit - 1)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()));
}
#endif

// The position of the first '<' at or after `pos` (`end` when there is none), and whether a '&'
// comes before it.
const char16_t* FindTextEnd(const char16_t* pos, const char16_t* end, bool& ampersand) {
    ampersand = false;
#if defined(__SSE2__)
    for (; end - pos >= 8; pos += 8) {
        const __m128i units = LoadUnits(pos);
        const int open = UnitsEqual(units, u'<');
        const int amp = UnitsEqual(units, u'&');
        if (amp != 0 && (open == 0 || std::countr_zero(static_cast<unsigned>(amp)) <
                                          std::countr_zero(static_cast<unsigned>(open)))) {
            ampersand = true;
            return FindUnit(pos + std::countr_zero(static_cast<unsigned>(amp)) / 2 + 1, end, u'<');
        }
        if (open != 0) return pos + std::countr_zero(static_cast<unsigned>(open)) / 2;
    }
#endif
    for (; end - pos >= 4; pos += 4) {
        const uint64_t lanes = LoadLanes(pos);
        // The first lane either test marks is a true match of that test.
        if (const uint64_t marks = LanesEqual(lanes, u'<') | LanesEqual(lanes, u'&')) {
            const char16_t* at = pos + FirstLane(marks);
            if (*at == u'<') return at;
            ampersand = true;
            return FindUnit(at + 1, end, u'<');
        }
    }
    for (; pos < end && *pos != u'<'; ++pos)
        if (*pos == u'&') ampersand = true;
    return pos;
}

// The position of the first unit below `limit` (at most 0x8000) at or after `pos`; `end` when
// there is none.
const char16_t* FindUnitBelow(const char16_t* pos, const char16_t* end, char16_t limit) {
#if defined(__SSE2__)
    for (; end - pos >= 8; pos += 8)
        if (const int marks = UnitsBelow(LoadUnits(pos), limit))
            return pos + std::countr_zero(static_cast<unsigned>(marks)) / 2;
#endif
    for (; end - pos >= 4; pos += 4)
        if (const uint64_t marks = LanesBelow(LoadLanes(pos), limit)) return pos + FirstLane(marks);
    while (pos < end && *pos >= limit) ++pos;
    return pos;
}

// The end of the element name at `pos`: a blank, '>' or "/>" ends it; `end` when nothing does.
// Letters and most name characters lie above '>', so only units below '?' are looked at.
const char16_t* FindNameEnd(const char16_t* pos, const char16_t* end) {
    for (;; ++pos) {
        pos = FindUnitBelow(pos, end, u'?');
        if (pos >= end) return end;
        const char16_t c = *pos;
        if (IsXmlSpace(c) || c == u'>' || (c == u'/' && pos + 1 < end && pos[1] == u'>')) return pos;
    }
}

// The position of the ASCII `word` at or after `pos`; `end` when there is none.
const char16_t* FindWord(const char16_t* pos, const char16_t* end, const char* word) {
    for (; pos < end; ++pos)
        if (StartsWith(pos, end, word)) return pos;
    return end;
}

}  // namespace

// ---- Handler base -----------------------------------------------------------------------------

CvxXmlContentHandler::~CvxXmlContentHandler() = default;

void CvxXmlContentHandler::StartElement(const char16_t*, const char16_t*,
                                        const std::vector<XmlAttrRef>&, bool&) {
    ++Depth;
    InCData = false;
}

void CvxXmlContentHandler::EndElement(const char16_t*, const char16_t*) {
    --Depth;
}

void CvxXmlContentHandler::Characters(const char16_t*, const char16_t*) {}

// ---- Reader -----------------------------------------------------------------------------------

// The element levels below the reading's start read in place rather than by a call: a data file's
// rows and their fields (a call for each cost about a tenth more instructions).
constexpr int kXmlInlineLevels = 2;

void CvxXmlParser::Fail(const char16_t* at) const {
    ThrowDataFormatError(begin_, at);
}

const char16_t* CvxXmlParser::Parse(const char16_t* text, size_t count) {
    begin_ = text;
    pausedAt_ = nullptr;
    const char16_t* end = text + count;
    const char16_t* pos = SkipBlanks(text, end);
    // A byte-order mark handed in with the text counts as white space.
    while (pos < end && (*pos == u'\uFEFF' || IsXmlSpace(*pos))) ++pos;
    if (StartsWith(pos, end, "<?xml")) {
        const char16_t* close = FindUnit(pos, end, u'>');
        if (close == end) Fail(pos);
        pos = close + 1;
    }
    pos = SkipComments(SkipBlanks(pos, end), end);
    if (StartsWith(pos, end, "<!DOCTYPE")) pos = SkipDoctype(pos, end);
    pos = SkipComments(SkipBlanks(pos, end), end);
    if (pos >= end || *pos != u'<') return end;  // no element
    bool stop = false;
    return ReadElement<kXmlInlineLevels>(pos, end, stop, 1);
}

void CvxXmlParser::Resume(const char16_t* text, size_t count, const char16_t* pos, int32_t depth) {
    begin_ = text;
    const char16_t* end = text + count;
    pausedAt_ = nullptr;
    bool stop = false;
    // The end tag's name is only compared to save a search: an empty name finds the same '>'.
    for (; depth >= 1 && !stop; --depth)
        // Between two rows (nearly every pause) the depth is known, as in one reading.
        pos = depth == 1 ? ReadContent<kXmlInlineLevels>(pos, end, pos, pos, stop, 1)
                         : ReadContent<kXmlInlineLevels>(pos, end, pos, pos, stop, depth);
}

// The document type declaration is skipped whole, internal subset included: nothing in it is
// read, so no entity it declares is ever known and no outside file is ever named to anything.
const char16_t* CvxXmlParser::SkipDoctype(const char16_t* pos, const char16_t* end) {
    const char16_t* start = pos;
    bool inSubset = false;
    for (pos += 9; pos < end; ++pos) {
        const char16_t c = *pos;
        if (c == u'"' || c == u'\'') {
            pos = FindUnit(pos + 1, end, c);
            if (pos == end) break;
        } else if (inSubset && StartsWith(pos, end, "<!--")) {
            pos = FindWord(pos + 4, end, "-->");
            if (pos == end) break;
            pos += 2;
        } else if (c == u'[') {
            inSubset = true;
        } else if (c == u']') {
            inSubset = false;
        } else if (c == u'>' && !inSubset) {
            return pos + 1;
        }
    }
    Fail(start);
}

const char16_t* CvxXmlParser::SkipMarkup(const char16_t* pos, const char16_t* end) {
    for (;;) {
        if (StartsWith(pos, end, "<!--")) {
            const char16_t* close = FindWord(pos + 4, end, "-->");
            if (close == end) Fail(pos);
            pos = SkipBlanks(close + 3, end);
        } else if (StartsWith(pos, end, "<?")) {
            // A processing instruction is passed over like a comment.
            const char16_t* close = FindWord(pos + 2, end, "?>");
            if (close == end) Fail(pos);
            pos = SkipBlanks(close + 2, end);
        } else {
            return pos;
        }
    }
}

const char16_t* CvxXmlParser::ParseElement(const char16_t* pos, const char16_t* end, bool& stop,
                                           int32_t depth) {
    return ReadElement<0>(pos, end, stop, depth);
}

template <int Levels>
[[gnu::always_inline]] inline const char16_t* CvxXmlParser::ReadElement(const char16_t* pos,
                                                                        const char16_t* end,
                                                                        bool& stop, int32_t depth) {
    pos = SkipComments(pos, end);
    if (pos >= end || *pos != u'<') Fail(pos);
    if (depth > kXmlMaxDepth) Fail(pos);
    const char16_t* tagStart = pos;
    const char16_t* nameBegin = ++pos;
    pos = FindNameEnd(pos, end);
    const char16_t* nameEnd = pos;
    if (nameEnd == nameBegin) Fail(tagStart);
    pos = SkipBlanks(pos, end);
    attributes_.clear();
    bool empty = false;
    for (;;) {
        if (pos >= end) Fail(tagStart);
        if (*pos == u'>') break;
        if (*pos == u'/') {
            if (pos + 1 >= end || pos[1] != u'>') Fail(pos);
            empty = true;
            ++pos;
            break;
        }
        // An attribute: a name, '=' (blanks allowed around it) and a value in double or single
        // quotes.
        const char16_t* attrName = pos;
        while (pos < end && *pos != u'=' && !IsXmlSpace(*pos) && *pos != u'>' && *pos != u'/') ++pos;
        const char16_t* attrNameEnd = pos;
        pos = SkipBlanks(pos, end);
        if (pos >= end || *pos != u'=' || attrNameEnd == attrName) Fail(pos);
        pos = SkipBlanks(pos + 1, end);
        if (pos >= end || (*pos != u'"' && *pos != u'\'')) Fail(pos);
        const char16_t quote = *pos;
        const char16_t* value = pos + 1;
        const char16_t* close = FindUnit(value, end, quote);
        if (close == end) Fail(pos);
        attributes_.push_back(XmlAttrRef{attrName, static_cast<int32_t>(attrNameEnd - attrName),
                                         value, static_cast<int32_t>(close - value)});
        pos = SkipBlanks(close + 1, end);
    }
    // `pos` is at the tag's '>'.
    handler_->StartElement(nameBegin, nameEnd, attributes_, stop);
    if (empty) {
        handler_->EndElement(nameBegin, nameEnd);
        return stop ? end : SkipBlanks(pos + 1, end);
    }
    if (stop) return end;
    return ReadContent<Levels>(SkipBlanks(pos + 1, end), end, nameBegin, nameEnd, stop, depth);
}

// Inlined into the element reading, which it completes: a call of its own for every element
// cost about a tenth more instructions.
template <int Levels>
[[gnu::always_inline]] inline const char16_t* CvxXmlParser::ReadContent(
    const char16_t* pos, const char16_t* end, const char16_t* nameBegin, const char16_t* nameEnd,
    bool& stop, int32_t depth) {
    // Content: texts, CDATA sections, comments and child elements in any order, up to the end
    // tag.
    for (;;) {
        if (reinterpret_cast<uintptr_t>(pos) >= pauseAt_) {
            pausedAt_ = pos;
            pausedDepth_ = depth;
            stop = true;
            return end;
        }
        pos = SkipComments(pos, end);
        if (pos >= end) Fail(pos);
        // Text and end tags first: they are most of a data file, and neither can start a CDATA
        // section.
        if (*pos != u'<') {
            bool ampersand = false;
            const char16_t* close = FindTextEnd(pos, end, ampersand);
            if (close == end) Fail(close);
            handler_->InCData = false;
            handler_->TextHasAmpersand = ampersand;
            handler_->Characters(pos, close);
            pos = close;
        } else if (pos + 1 < end && pos[1] == u'/') {
            // An end tag nearly always repeats the start tag's name (which holds no '>'): its
            // '>' then follows that name.
            const char16_t* endName = pos + 2;
            const size_t nameLength = static_cast<size_t>(nameEnd - nameBegin);
            const char16_t* close =
                static_cast<size_t>(end - endName) > nameLength && endName[nameLength] == u'>' &&
                        SameUnits(nameBegin, endName, nameLength)
                    ? endName + nameLength
                    : FindUnit(endName, end, u'>');
            if (close == end) Fail(pos);
            handler_->EndElement(endName, close);
            return SkipBlanks(close + 1, end);
        } else if (StartsWith(pos, end, "<![CDATA[")) {
            const char16_t* content = pos + 9;
            const char16_t* close = FindWord(content, end, "]]>");
            if (close == end) Fail(pos);
            handler_->InCData = true;
            handler_->Characters(content, close);
            pos = SkipBlanks(close + 3, end);
        } else {
            if constexpr (Levels > 0)
                pos = ReadElement<Levels - 1>(pos, end, stop, depth + 1);
            else
                pos = ParseElement(pos, end, stop, depth + 1);
            if (stop) return end;
        }
    }
}

// ---- Node tree --------------------------------------------------------------------------------

void CvxXml::StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                          const std::vector<XmlAttrRef>& attributes, bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    auto node = std::make_unique<XmlNode>();
    node->name.assign(nameBegin, nameEnd);
    node->attributes = attributes;
    XmlNode* raw = node.get();
    if (open_.empty())
        root_ = std::move(node);
    else
        open_.back()->children.push_back(std::move(node));
    open_.push_back(raw);
}

void CvxXml::Characters(const char16_t* begin, const char16_t* end) {
    buffer_.append(begin, end);
}

void CvxXml::EndElement(const char16_t*, const char16_t*) {
    if (!InCData && buffer_.find(u'&') != std::u16string::npos)
        buffer_ = marvane::DecodeXmlEntities(buffer_.c_str());
    if (!open_.empty()) {
        open_.back()->text = std::move(buffer_);
        open_.pop_back();
    }
    buffer_.clear();
    --Depth;
}

}  // namespace vexil
