// XML data documents: the layout test that decides how a document holds its records (element
// rows, attribute rows, containers of either with a "_vxparam" element of parameters, several
// tables, parameters only), the extractors that turn each layout into calls on a text data
// adaptor, and the table statistics (XmlTableInfo) that table matching reads. The JSON reader
// fills the same statistics.
//
// Failures: errors of the XML reader (26502 with line and column) and of entity decoding (the
// core's entity error) propagate out of ExtractXmlData; records already posted stay.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.h"
#include "engine/data/xmlreader.h"

namespace vexil {

class IvxTextDataAdaptorBase;

// What a reader learnt about one table of a data text.
struct XmlTableInfo {
    int32_t rowCount = 0;
    // Written by table matching; 0 while the table is unbound.
    int32_t score = 0;
    // Ordered ignoring case, without names equal ignoring case (the first spelling stays). A set,
    // so that a text with very many names costs no more than reading it.
    std::set<std::u16string, marvane::NoCaseLess> fieldNames;
    void AddFieldName(const std::u16string& name) { fieldNames.insert(name); }
};

// Table name to statistics, ordered ignoring case; owns the records.
class XmlTableMap : public std::map<std::u16string, std::unique_ptr<XmlTableInfo>, marvane::NoCaseLess> {
};

// Document layouts found by the layout test.
enum : int32_t {
    kXmlLayoutNone = 0,
    kXmlLayoutParameters = 1,
    kXmlLayoutElementRows = 2,
    kXmlLayoutElementRowsWithParameters = 3,
    kXmlLayoutAttributeRows = 4,
    kXmlLayoutAttributeRowsWithParameters = 5,
    kXmlLayoutTables = 6,
};

// Whether an element name is the parameter element: "_vxparam" over its first eight
// characters, case ignored.
bool IsXmlParameterElement(const char16_t* nameBegin, const char16_t* nameEnd);

// The reading of element rows kept for a second handler: the starts (with their names) and ends
// of the elements down to the rows' fields and the texts of the fields, as positions in the
// source text, which must outlive it. Attributes are not kept. The events are packed as a kind
// byte followed by variable-length numbers (the distance from the end of the previous range and
// the length), a few bytes for each, in blocks that never move.
class XmlRowEvents {
public:
    // kText: plain text without a '&'; kEntityText: plain text holding one.
    enum Kind : uint8_t { kStart, kEnd, kText, kEntityText, kCData };

    // False once a range was met out of document order (nothing is kept after that).
    bool Add(Kind kind, const char16_t* begin, const char16_t* end) {
        if (at_ >= limit_ || begin < last_ || end < begin) return AddSlowly(kind, begin, end);
        *at_++ = kind;
        at_ = PutNumber(PutNumber(at_, static_cast<uint64_t>(begin - last_)),
                        static_cast<uint64_t>(end - begin));
        last_ = end;
        return true;
    }
    bool AddEnd() {
        if (at_ >= limit_) return AddSlowly(kEnd, last_, last_);
        *at_++ = kEnd;
        return true;
    }
    // Hands the events to the handler as the XML reader would have, giving back their room as
    // it goes; nothing is kept afterwards.
    void Replay(CvxXmlContentHandler& handler);
    // The same for a handler of a known final class, whose calls need no dispatch.
    template <class Handler>
    void ReplayTo(Handler& handler);
    void Clear();
    // Takes the events of the text that follows these, kept apart (by another reading); `later`
    // is left empty.
    void Append(XmlRowEvents&& later);

    // The events in pieces: those of the first reading, then those of each reading appended, in
    // order (each appended one starts between two rows). Seal before the others; no event is
    // added afterwards (Replay and ReplayTo still read them all).
    void Seal();
    size_t PieceCount() const { return pieces_.size(); }
    // The bytes of the piece's events in its blocks [from, to) (Seal first).
    size_t EventBytes(size_t piece, size_t from, size_t to) const {
        size_t n = 0;
        for (size_t b = pieces_[piece] + from; b < pieces_[piece] + to; ++b) n += blocks_[b].used;
        return n;
    }
    size_t PieceBlocks(size_t piece) const {
        return (piece + 1 < pieces_.size() ? pieces_[piece + 1] : blocks_.size()) - pieces_[piece];
    }
    // Calls f(kind, begin, end, block) for each event of the piece (an end's range is empty)
    // from its block `from` (counted in the piece, as `block` is) on, until f returns false; the
    // events stay kept.
    template <class F>
    void ForEachInPieceFrom(size_t piece, size_t from, F&& f) const;
    void ReleasePiece(size_t piece);

private:
    static constexpr size_t kBlockSize = size_t{1} << 16;
    // An event takes at most a kind byte and two numbers of ten bytes.
    static constexpr size_t kMaxEventSize = 21;
    static uint8_t* PutNumber(uint8_t* at, uint64_t n) {
        while (n >= 0x80) {
            *at++ = static_cast<uint8_t>(n | 0x80);
            n >>= 7;
        }
        *at++ = static_cast<uint8_t>(n);
        return at;
    }
    // A new block (and the first range's place), then the event.
    bool AddSlowly(Kind kind, const char16_t* begin, const char16_t* end);

    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used;
        // Set on the first block of events appended: the place its first gap counts from.
        const char16_t* start = nullptr;
        // The place the block's first gap counts from, whatever block it follows.
        const char16_t* base = nullptr;
    };
    std::vector<Block> blocks_;
    // The first block of each piece (Seal).
    std::vector<size_t> pieces_;
    uint8_t* at_ = nullptr;     // where the next event goes in the last block
    uint8_t* limit_ = nullptr;  // the last place an event surely fits
    const char16_t* first_ = nullptr;
    const char16_t* last_ = nullptr;
};

class CvxXmlExtractorTester : public CvxXmlContentHandler {
public:
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;

    int32_t GetLayout() const { return layout_; }
    XmlTableMap& GetTables() { return tables_; }
    // The whole document's reading as the extractors of element rows (one table or several)
    // need it; null when the layout is another or the events could not be kept.
    XmlRowEvents* GetRowEvents() { return keepEvents_ ? &events_ : nullptr; }

    // Reading a long document in stretches (ReadXmlLayout). The steady state: between two rows
    // of element rows (one table or several), once the current table's field names are known;
    // from there on a row changes nothing but the row count and the events, until a row of
    // another table comes.
    bool InSteadyRows() const;
    // Whether the reading so far is between two rows of element rows, or before the first,
    // and still collects the field names: a little more reading may reach the steady state.
    bool SurveyingRows() const;
    // Starts a new tester, for a stretch read apart, in the steady state of `head`; once
    // `cancel` is set, the next row stops the reading.
    void ContinueFrom(const CvxXmlExtractorTester& head, const std::atomic<bool>* cancel);
    // Whether the stretch read by this tester (started by ContinueFrom) stayed in the state it
    // started in: no other table, layout or depth of rows met, the events kept.
    bool StayedSteady() const;
    // Whether this tester is in the state `later` started in.
    bool ContinuesInto(const CvxXmlExtractorTester& later) const;
    // Takes on the reading of `later` (which StayedSteady and which this ContinuesInto) as if
    // this tester had read its stretch itself.
    void Absorb(CvxXmlExtractorTester& later);
    void DropRowEvents() { DropEvents(); }
    // The name of the current table's rows (empty before the first row).
    const std::u16string& RowName() const { return tableName_; }

private:
    void DropEvents() {
        keepEvents_ = false;
        events_.Clear();
    }

    XmlRowEvents events_;
    bool keepEvents_ = true;
    int32_t closedCount_ = 0;
    int32_t layout_ = kXmlLayoutNone;
    std::u16string tableName_;
    XmlTableInfo* table_ = nullptr;
    XmlTableMap tables_;
    // The first level-2 element, while it is open: whether its children so far are all empty
    // elements with attributes sharing one name (the rows of attribute rows in containers).
    bool inFirstContainer_ = false;
    bool firstContainerSeen_ = false;
    int32_t attributeChildren_ = 0;
    bool childrenAreAttributeRows_ = true;
    std::u16string attributeRowName_;
    // A tester of a stretch read apart (ContinueFrom): the layout it assumed, and whether it met
    // a row of another table (and stopped there).
    bool continuing_ = false;
    bool leftTable_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    int32_t startLayout_ = kXmlLayoutNone;
};

// How ReadXmlLayout splits a document.
struct XmlSplitReading {
    // The caller reads the head up to this unit (or just after it, between two rows) first and
    // learns the state the rows continue in; the stretches read apart start in that state.
    size_t head = 0;
    // Stretches in all, the caller's first one included.
    int pieces = 1;
    // When not empty: the stretches read apart start at these units, as given (the reading
    // finds out whether each is where a row starts); otherwise at the row starts nearest to an
    // even split.
    std::vector<size_t> starts;
    // For tests: the caller waits for every stretch's thread, rather than reading a stretch
    // itself when its thread has not begun; or reads every stretch apart itself, no thread.
    bool wait = false;
    bool noThreads = false;
};

// The layout test of a document read in stretches: the caller reads the head and the first
// stretch while other threads read the rest, each stretch from a row start in the state the
// head ended in. Where the caller's reading reaches a stretch's start in that very state, it
// takes that stretch's reading on; where it does not (the start was no row start, something
// else changed), or the stretch met a failure or an odd row, the caller reads that stretch
// itself. The tester ends as one reading of the whole text leaves it, failures included.
// Returns how many stretches read apart were taken. With `threads` given, a reading that ends
// without a failure leaves there the threads of the stretches the caller claimed before they
// began (on a busy machine), which only end: they are joined when it is released, after the
// replay, say, rather than waited for here.
int ReadXmlLayout(CvxXmlExtractorTester& tester, const char16_t* text, size_t count,
                  const XmlSplitReading& split, std::shared_ptr<void>* threads = nullptr);

// Texts shorter than this are read in one go (see xmldata.cpp).
inline constexpr size_t kXmlSplitMinUnits = size_t{512} << 10;

// The texts ExtractXmlData reads in stretches: at least `minUnits` units long, in `pieces`
// stretches (0: by the processor cores; 1: never), waiting for every stretch's thread when
// `wait` is set. For tests.
void SetXmlSplitReading(size_t minUnits, int pieces, bool wait = false);

// Whether ExtractXmlData writes the records of plain element rows of one table straight into
// the recordset's store (on by default) rather than replaying every row to the adaptor. For
// tests.
void SetXmlPlainRows(bool on);

// Base of the extractors: the pending field or parameter and the adaptor it goes to.
class CvxXmlBaseExtractor : public CvxXmlContentHandler {
public:
    explicit CvxXmlBaseExtractor(IvxTextDataAdaptorBase* adaptor) : adaptor_(adaptor) {}

protected:
    void FlushField();
    void FlushParameter();
    void FlushTableField();
    // The attributes as field values through SetValue (entities decoded).
    void SetAttributeValues(const std::vector<XmlAttrRef>& attributes);
    // The name stays where the reader found it, in the text being read.
    void BeginPending(const char16_t* nameBegin, const char16_t* nameEnd) {
        pendingName_ = std::u16string_view(nameBegin, static_cast<size_t>(nameEnd - nameBegin));
        pendingValue_.clear();
    }
    // Appends text to the pending value, entities decoded unless it is a CDATA section.
    void AppendPending(const char16_t* begin, const char16_t* end);
    // Nothing pending; the room of a huge value is given back rather than kept for the next.
    void ClearPending();

    // Empty when nothing is pending (an element name is never empty).
    std::u16string_view pendingName_;
    std::u16string pendingValue_;
    IvxTextDataAdaptorBase* adaptor_;
};

class CvxXmlNodeExtractor final : public CvxXmlBaseExtractor {
public:
    using CvxXmlBaseExtractor::CvxXmlBaseExtractor;
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;
};

class CvxXmlMultiTableExtractor final : public CvxXmlBaseExtractor {
public:
    using CvxXmlBaseExtractor::CvxXmlBaseExtractor;
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;

private:
    std::u16string tableName_;
};

class CvxXmlOnlyParamExtractor : public CvxXmlBaseExtractor {
public:
    using CvxXmlBaseExtractor::CvxXmlBaseExtractor;
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;
};

class CvxXmlNodeWithParamExtractor : public CvxXmlBaseExtractor {
public:
    using CvxXmlBaseExtractor::CvxXmlBaseExtractor;
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;

private:
    bool rowMode_ = true;
};

// Attribute rows; a level-2 parameter element switches to parameters for the rest of the
// document.
class CvxXmlAttrExtractor : public CvxXmlBaseExtractor {
public:
    using CvxXmlBaseExtractor::CvxXmlBaseExtractor;
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;

private:
    bool rowMode_ = true;
};

class CvxXmlAttrWithParamExtractor : public CvxXmlBaseExtractor {
public:
    using CvxXmlBaseExtractor::CvxXmlBaseExtractor;
    void StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                      const std::vector<XmlAttrRef>& attributes, bool& stop) override;
    void EndElement(const char16_t* nameBegin, const char16_t* nameEnd) override;
    void Characters(const char16_t* begin, const char16_t* end) override;

private:
    bool rowMode_ = true;
};

// Reads an XML data document of `count` units into the adaptor: the layout test, then the
// extractor of the layout. True (failures are thrown).
bool ExtractXmlData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t count);

}  // namespace vexil
