// The XML reader of data texts: a small, forgiving reader of UTF-16 text in memory that walks the
// document once and reports element starts (with their attributes), element texts and element
// ends to a content handler. It does not validate, resolve namespaces or compare end tags with
// their start tags. It never reads a document type definition and never resolves an entity: a
// DOCTYPE is skipped whole (internal subset included), and entity references reach the handlers
// as written. CvxXml is the handler that builds a small node tree.
//
// Failures: a text cut off inside a declaration, comment, tag, CDATA section, text run or end
// tag, a malformed attribute, and elements nested deeper than kXmlMaxDepth throw CvxException of
// language text 26502 with the line and column appended. The handler has received the events up
// to that point. Scanning never reads past the given count.
//
// A reading can pause between two items of an element's content and go on later from there, or
// start there, inside an element known to be open (CvxXmlParser::Resume): the layout test reads
// stretches of a long document on several threads that way.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

// Elements nest at most this deep.
inline constexpr int32_t kXmlMaxDepth = 256;

// One attribute of a start tag, pointing into the source text (nothing copied, entities not
// decoded).
struct XmlAttrRef {
    const char16_t* name;
    int32_t nameLength;
    const char16_t* value;
    int32_t valueLength;
};

class CvxXmlContentHandler {
public:
    virtual ~CvxXmlContentHandler();
    // An element starts; its name is [nameBegin, nameEnd). Setting `stop` ends the reading.
    virtual void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                              const std::vector<XmlAttrRef>& attributes, bool& stop);
    // An element ends; the range is the name written in the end tag.
    virtual void EndElement(const char16_t* nameBegin, const char16_t* nameEnd);
    // Text of the innermost open element, entities not yet decoded.
    virtual void Characters(const char16_t* begin, const char16_t* end);

    // Elements currently open (1 inside the root element).
    int32_t Depth = 0;
    // Set just before the text of a CDATA section is reported; cleared by every element start
    // and before plain text.
    bool InCData = false;
    // Set before plain text is reported: whether the text holds a '&' (an entity reference to
    // decode). It starts set, so a handler given text by other means decodes it.
    bool TextHasAmpersand = true;
};

class CvxXmlParser {
public:
    explicit CvxXmlParser(CvxXmlContentHandler* handler) : handler_(handler) {}
    // Reads the document of `count` units; returns the position after the root element (the
    // end of the text when the handler stopped the reading, or when there is no element).
    const char16_t* Parse(const char16_t* text, size_t count);

    // Reading in stretches. With a pause point set, the reading stops at the first place between
    // two items of an element's content (before a text, comment, CDATA section, child element or
    // end tag) at or after that point, and Paused() tells where and in which element; Resume
    // goes on from there. A document read in stretches gives the handler the same events as one
    // reading, failures included. Null: no pause point.
    void SetPausePoint(const char16_t* at) {
        pauseAt_ = at ? reinterpret_cast<uintptr_t>(at) : std::numeric_limits<uintptr_t>::max();
    }
    bool Paused() const { return pausedAt_ != nullptr; }
    const char16_t* PausedAt() const { return pausedAt_; }
    // The depth of the element whose content the reading paused in (1: the root element's).
    int32_t PausedDepth() const { return pausedDepth_; }
    // Reads on from `pos` of the document of `count` units at `text`, inside the content of an
    // element at `depth` (the handler's Depth), to the end of the root element or the next
    // pause.
    void Resume(const char16_t* text, size_t count, const char16_t* pos, int32_t depth);

private:
    // An element, from its start tag to its end tag.
    const char16_t* ParseElement(const char16_t* pos, const char16_t* end, bool& stop,
                                 int32_t depth);
    // The bodies of the element reading, inlined into their callers: the child elements of the
    // next `Levels` levels are read in place, deeper ones by a call of ParseElement. Parse and
    // Resume both read that way, so a reading in stretches costs what one reading costs.
    template <int Levels>
    [[gnu::always_inline]] const char16_t* ReadElement(const char16_t* pos, const char16_t* end,
                                                       bool& stop, int32_t depth);
    // The content of the element at `depth` named [nameBegin, nameEnd), up to and with its end
    // tag.
    template <int Levels>
    [[gnu::always_inline]] const char16_t* ReadContent(const char16_t* pos, const char16_t* end,
                                                       const char16_t* nameBegin,
                                                       const char16_t* nameEnd, bool& stop,
                                                       int32_t depth);
    // Skips comments and processing instructions (with the blanks after each). Only "<!" and
    // "<?" can start one, and nearly every call finds neither: always read in place.
    [[gnu::always_inline]] const char16_t* SkipComments(const char16_t* pos, const char16_t* end) {
        if (end - pos < 2 || pos[0] != u'<' || (pos[1] != u'!' && pos[1] != u'?')) return pos;
        return SkipMarkup(pos, end);
    }
    const char16_t* SkipMarkup(const char16_t* pos, const char16_t* end);
    const char16_t* SkipDoctype(const char16_t* pos, const char16_t* end);
    [[noreturn]] void Fail(const char16_t* at) const;

    CvxXmlContentHandler* handler_;
    const char16_t* begin_ = nullptr;
    std::vector<XmlAttrRef> attributes_;
    uintptr_t pauseAt_ = std::numeric_limits<uintptr_t>::max();
    const char16_t* pausedAt_ = nullptr;
    int32_t pausedDepth_ = 0;
};

// A node of the tree CvxXml builds. Attributes point into the source text, which must outlive
// the tree.
struct XmlNode {
    std::u16string name;
    std::u16string text;
    std::vector<XmlAttrRef> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;
};

class CvxXml : public CvxXmlContentHandler {
public:
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;
    // The document's root element; null when the text held none.
    XmlNode* GetRoot() const { return root_.get(); }

private:
    std::u16string buffer_;
    std::unique_ptr<XmlNode> root_;
    std::vector<XmlNode*> open_;
};

}  // namespace vexil
