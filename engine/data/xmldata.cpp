#include "engine/data/xmldata.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/encodings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace {

// Rows of a table whose field names the layout test collects.
constexpr int32_t kSurveyRows = 50;

// Table names compare whole, ignoring case. Nearly every row repeats the spelling of the row
// before it, which is compared first.
bool SameTableName(const std::u16string& current, const char16_t* nameBegin,
                   const char16_t* nameEnd) {
    const size_t n = static_cast<size_t>(nameEnd - nameBegin);
    if (current.size() != n) return false;
    return SameUnits(nameBegin, current.data(), n) ||
           marvane::StrCompareNoCaseN(current.c_str(), nameBegin, n) == 0;
}

// The text with its entities decoded when it holds a '&'.
void AppendDecoded(std::u16string& out, const char16_t* begin, const char16_t* end) {
    if (std::find(begin, end, u'&') == end) {
        out.append(begin, end);
        return;
    }
    out += marvane::DecodeXmlEntities(std::u16string(begin, end).c_str());
}

}  // namespace

bool IsXmlParameterElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    static constexpr char16_t kName[] = u"_vxparam";
    if (nameEnd - nameBegin < 8) return false;
    return marvane::StrCompareNoCaseN(nameBegin, kName, 8) == 0;
}

// ---- Kept events of element rows --------------------------------------------------------------

namespace {

const uint8_t* GetNumber(const uint8_t* at, uint64_t& n) {
    // Most gaps and lengths take one byte.
    if (*at < 0x80) {
        n = *at;
        return at + 1;
    }
    n = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *at++;
        n |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return at;
    }
}

// The events of one block, in order: f(kind, begin, end) for each (an end's range is the empty
// one where the last range ended), `last` being the place the block's first gap counts from and,
// afterwards, where its last range ended. False when f answered false (the rest is not read).
template <class F>
[[gnu::always_inline]] inline bool DecodeEvents(const uint8_t* at, const uint8_t* const end,
                                                const char16_t*& last, F&& f) {
    while (at < end) {
        const auto kind = static_cast<XmlRowEvents::Kind>(*at++);
        if (kind == XmlRowEvents::kEnd) {
            if (!f(kind, last, last)) return false;
            continue;
        }
        uint64_t gap = 0;
        uint64_t length = 0;
        at = GetNumber(GetNumber(at, gap), length);
        const char16_t* begin = last + gap;
        last = begin + length;
        if (!f(kind, begin, last)) return false;
    }
    return true;
}

// An event handed to an extractor as the reading hands it (kept events carry no attributes).
template <class Handler>
[[gnu::always_inline]] inline void DeliverEvent(Handler& handler, XmlRowEvents::Kind kind,
                                                const char16_t* begin, const char16_t* end,
                                                const std::vector<XmlAttrRef>& noAttributes,
                                                bool& stop) {
    if (kind == XmlRowEvents::kEnd) {
        handler.EndElement(begin, end);
    } else if (kind == XmlRowEvents::kStart) {
        handler.StartElement(begin, end, noAttributes, stop);
    } else {
        handler.InCData = kind == XmlRowEvents::kCData;
        handler.TextHasAmpersand = kind == XmlRowEvents::kEntityText;
        handler.Characters(begin, end);
    }
}

}  // namespace

bool XmlRowEvents::AddSlowly(Kind kind, const char16_t* begin, const char16_t* end) {
    if (!first_) first_ = last_ = begin;
    if (begin < last_ || end < begin) return false;
    if (at_ >= limit_) {
        if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
        blocks_.push_back(Block{std::make_unique_for_overwrite<uint8_t[]>(kBlockSize), 0});
        blocks_.back().base = last_;
        at_ = blocks_.back().bytes.get();
        limit_ = at_ + kBlockSize - kMaxEventSize;
    }
    return kind == kEnd ? AddEnd() : Add(kind, begin, end);
}

void XmlRowEvents::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    pieces_.clear();
    at_ = limit_ = nullptr;
    first_ = last_ = nullptr;
}

void XmlRowEvents::Append(XmlRowEvents&& later) {
    if (later.blocks_.empty()) return;
    if (blocks_.empty()) {
        blocks_ = std::move(later.blocks_);
        first_ = later.first_;
    } else {
        blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
        later.blocks_.front().start = later.first_;
        for (Block& block : later.blocks_) blocks_.push_back(std::move(block));
    }
    at_ = later.at_;
    limit_ = later.limit_;
    last_ = later.last_;
    later.blocks_.clear();
    later.Clear();
}

void XmlRowEvents::Replay(CvxXmlContentHandler& handler) {
    ReplayTo(handler);
}

template <class Handler>
void XmlRowEvents::ReplayTo(Handler& handler) {
    if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
    const std::vector<XmlAttrRef> noAttributes;
    const char16_t* last = first_;
    bool stop = false;
    for (Block& block : blocks_) {
        // Each block is given back once read: the records being written take the room.
        const std::unique_ptr<uint8_t[]> bytes = std::move(block.bytes);
        if (block.start) last = block.start;
        DecodeEvents(bytes.get(), bytes.get() + block.used, last,
                     [&](Kind kind, const char16_t* begin, const char16_t* end)
                         __attribute__((always_inline)) {
                             DeliverEvent(handler, kind, begin, end, noAttributes, stop);
                             return true;
                         });
    }
    Clear();
}

void XmlRowEvents::Seal() {
    if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
    pieces_.clear();
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (i == 0 || blocks_[i].start) pieces_.push_back(i);
}

template <class F>
void XmlRowEvents::ForEachInPieceFrom(size_t piece, size_t from, F&& f) const {
    const size_t first = pieces_[piece];
    const size_t end = first + PieceBlocks(piece);
    for (size_t b = first + from; b < end; ++b) {
        const char16_t* last = blocks_[b].base;
        const uint8_t* const at = blocks_[b].bytes.get();
        const size_t block = b - first;
        if (!DecodeEvents(at, at + blocks_[b].used, last,
                          [&](Kind kind, const char16_t* begin, const char16_t* rangeEnd)
                              __attribute__((always_inline)) {
                                  return f(kind, begin, rangeEnd, block);
                              }))
            return;
    }
}

void XmlRowEvents::ReleasePiece(size_t piece) {
    const size_t first = pieces_[piece];
    const size_t end = piece + 1 < pieces_.size() ? pieces_[piece + 1] : blocks_.size();
    for (size_t b = first; b < end; ++b) blocks_[b].bytes.reset();
}

// ---- Layout test ------------------------------------------------------------------------------

void CvxXmlExtractorTester::StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                                         const std::vector<XmlAttrRef>& attributes, bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (layout_ == kXmlLayoutAttributeRowsWithParameters) {
        stop = true;  // decided when the first container ended
        return;
    }
    if (keepEvents_ && Depth <= 3 && !events_.Add(XmlRowEvents::kStart, nameBegin, nameEnd))
        DropEvents();
    if (Depth == 2) {
        if (layout_ == kXmlLayoutNone && IsXmlParameterElement(nameBegin, nameEnd)) {
            layout_ = kXmlLayoutParameters;
            DropEvents();
            stop = true;
            return;
        }
        if (!table_) {
            if (!attributes.empty()) {
                layout_ = kXmlLayoutAttributeRows;
                DropEvents();
                stop = true;
                return;
            }
            layout_ = kXmlLayoutElementRows;
            tableName_.assign(nameBegin, nameEnd);
            auto& slot = tables_[tableName_];
            slot = std::make_unique<XmlTableInfo>();
            table_ = slot.get();
            inFirstContainer_ = !firstContainerSeen_;
            firstContainerSeen_ = true;
        } else if (continuing_ && cancel_->load(std::memory_order_relaxed)) {
            leftTable_ = true;  // not needed any more
            stop = true;
            return;
        } else if (!SameTableName(tableName_, nameBegin, nameEnd)) {
            if (continuing_) {
                // The caller reads the stretch itself from its start.
                leftTable_ = true;
                stop = true;
                return;
            }
            // Table names compare whole: "Item" after "ItemDetail" is a table of its own.
            layout_ = kXmlLayoutTables;
            tableName_.assign(nameBegin, nameEnd);
            auto& slot = tables_[tableName_];
            if (!slot) slot = std::make_unique<XmlTableInfo>();
            table_ = slot.get();
        }
        ++table_->rowCount;
    } else if (Depth == 3) {
        if (table_ && table_->rowCount < kSurveyRows)
            table_->AddFieldName(std::u16string(nameBegin, nameEnd));
        if (inFirstContainer_) {
            const std::u16string_view name(nameBegin, nameEnd - nameBegin);
            if (attributes.empty())
                childrenAreAttributeRows_ = false;
            else if (attributeChildren_ == 0)
                attributeRowName_.assign(name);
            else if (!marvane::EqualAsciiNoCase(attributeRowName_, name))
                childrenAreAttributeRows_ = false;
            ++attributeChildren_;
        }
    } else if (Depth == 4) {
        layout_ = kXmlLayoutElementRowsWithParameters;
        DropEvents();
        stop = true;
    }
}

void CvxXmlExtractorTester::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    ++closedCount_;
    if (keepEvents_ && level <= 3 && !events_.AddEnd()) DropEvents();
    if (level == 2 && inFirstContainer_) {
        inFirstContainer_ = false;
        // A first level-2 element whose children are all empty elements with attributes of one
        // name is a container of attribute rows.
        if (childrenAreAttributeRows_ && attributeChildren_ > 0 &&
            layout_ == kXmlLayoutElementRows) {
            layout_ = kXmlLayoutAttributeRowsWithParameters;
            DropEvents();
        }
    }
}

void CvxXmlExtractorTester::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 3) {
        if (keepEvents_ &&
            !events_.Add(InCData            ? XmlRowEvents::kCData
                         : TextHasAmpersand ? XmlRowEvents::kEntityText
                                            : XmlRowEvents::kText,
                         begin, end))
            DropEvents();
        if (layout_ == kXmlLayoutNone) layout_ = kXmlLayoutElementRows;
        if (inFirstContainer_) childrenAreAttributeRows_ = false;
    }
}

// ---- Reading in stretches ---------------------------------------------------------------------

bool CvxXmlExtractorTester::InSteadyRows() const {
    return Depth == 1 && keepEvents_ && !leftTable_ &&
           (layout_ == kXmlLayoutElementRows || layout_ == kXmlLayoutTables) && table_ &&
           table_->rowCount >= kSurveyRows && firstContainerSeen_ && !inFirstContainer_;
}

bool CvxXmlExtractorTester::SurveyingRows() const {
    if (Depth != 1 || !keepEvents_ || inFirstContainer_) return false;
    if (layout_ == kXmlLayoutNone) return !table_;
    return (layout_ == kXmlLayoutElementRows || layout_ == kXmlLayoutTables) && table_ &&
           table_->rowCount < kSurveyRows;
}

void CvxXmlExtractorTester::ContinueFrom(const CvxXmlExtractorTester& head,
                                         const std::atomic<bool>* cancel) {
    continuing_ = true;
    cancel_ = cancel;
    Depth = head.Depth;
    layout_ = startLayout_ = head.layout_;
    tableName_ = head.tableName_;
    // Counted on from kSurveyRows: the table's field names are known, none is collected.
    auto& slot = tables_[tableName_];
    slot = std::make_unique<XmlTableInfo>();
    slot->rowCount = kSurveyRows;
    table_ = slot.get();
    firstContainerSeen_ = true;
    inFirstContainer_ = false;
}

bool CvxXmlExtractorTester::StayedSteady() const {
    return continuing_ && !leftTable_ && keepEvents_ && layout_ == startLayout_ && table_ &&
           table_->rowCount >= kSurveyRows;
}

bool CvxXmlExtractorTester::ContinuesInto(const CvxXmlExtractorTester& later) const {
    return InSteadyRows() && later.continuing_ && layout_ == later.startLayout_ &&
           Depth == 1 && tableName_ == later.tableName_;
}

void CvxXmlExtractorTester::Absorb(CvxXmlExtractorTester& later) {
    events_.Append(std::move(later.events_));
    table_->rowCount += later.table_->rowCount - kSurveyRows;
    closedCount_ += later.closedCount_;
    Depth = later.Depth;
    InCData = later.InCData;
    TextHasAmpersand = later.TextHasAmpersand;
}

namespace {

// Texts shorter than kXmlSplitMinUnits are read in one go: starting and waiting for the threads
// costs the caller some 0.1-0.2 ms on a busy machine, about what four stretches save on 400,000
// units of rows (the caller's reading of 2,000,000 units goes from about 3.5-4 ms to 1.5 ms).
std::atomic<size_t> g_splitMinUnits{kXmlSplitMinUnits};
std::atomic<int> g_splitPieces{0};
std::atomic<bool> g_splitWait{false};
// The most stretches: with eight, the caller reads an eighth of a long text (and the head) rather
// than a quarter; the W1 10k load's median went from 4.25 to 3.89 ms, with 8 writing threads.
constexpr int kMaxSplitPieces = 8;
std::atomic<bool> g_plainRows{true};
// The most parts written into records at a time, the caller's included (see WritePlainRows):
// more threads than eight did not shorten the load of 2 MB or 20 MB of rows.
constexpr size_t kMaxPlainParts = 8;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The first start tag of the element `name` at or after `from` that follows a '>' and blanks:
// most likely the start of a row (the reading finds out). `count` when there is none.
size_t FindRowStart(const char16_t* text, size_t count, size_t from, const std::u16string& name) {
    const char16_t* const end = text + count;
    const size_t n = name.size();
    for (const char16_t* pos = text + std::min(from, count);; ++pos) {
        pos = FindUnit(pos, end, u'<');
        if (static_cast<size_t>(end - pos) < n + 2) return count;
        if (!SameUnits(pos + 1, name.data(), n)) continue;
        const char16_t after = pos[n + 1];
        if (after != u'>' && after != u'/' && !IsBlank(after)) continue;
        const char16_t* before = pos;
        while (before > text && IsBlank(before[-1])) --before;
        if (before > text && before[-1] == u'>') return static_cast<size_t>(pos - text);
    }
}

// One stretch read apart, on a thread of its own when one could be started.
struct Stretch {
    CvxXmlExtractorTester tester;
    CvxXmlParser parser{&tester};
    const char16_t* begin = nullptr;
    const char16_t* limit = nullptr;  // the next stretch's start; null for the last
    bool read = false;                // read to its end without a failure
    // Taken by its thread or by the caller, whichever comes first: a thread not yet running
    // when the caller reaches the stretch is not waited for.
    std::atomic<bool> claimed{false};
    std::atomic<bool> cancelled{false};
    std::thread thread;

    ~Stretch() {
        if (thread.joinable()) thread.join();
    }
    // Set when the caller claimed it first: its thread, if one was started, does nothing but end.
    bool idle = false;

    bool Claim() {
        return !claimed.exchange(true, std::memory_order_acq_rel);
    }
    // Claimed by the caller: true when its thread had not begun.
    bool CallerClaim() {
        if (Claim()) idle = true;
        return idle;
    }
    void Read(const char16_t* text, size_t count) noexcept {
        if (!Claim()) return;
        try {
            parser.SetPausePoint(limit);
            parser.Resume(text, count, begin, 1);
            read = true;
        } catch (...) {
            read = false;  // the caller reads it again and meets the failure itself
        }
        if (!Succeeded()) tester.DropRowEvents();
    }
    // Ended where the next stretch starts, between two rows (or with the document, the last),
    // in the state it started in.
    bool Succeeded() const {
        if (!read || !tester.StayedSteady()) return false;
        if (!limit) return !parser.Paused();
        return parser.Paused() && parser.PausedAt() == limit && parser.PausedDepth() == 1;
    }
};

}  // namespace

void SetXmlPlainRows(bool on) {
    g_plainRows.store(on, std::memory_order_relaxed);
}

void SetXmlSplitReading(size_t minUnits, int pieces, bool wait) {
    g_splitMinUnits.store(minUnits, std::memory_order_relaxed);
    g_splitPieces.store(pieces, std::memory_order_relaxed);
    g_splitWait.store(wait, std::memory_order_relaxed);
}

int ReadXmlLayout(CvxXmlExtractorTester& tester, const char16_t* text, size_t count,
                  const XmlSplitReading& split, std::shared_ptr<void>* threads) {
    CvxXmlParser parser(&tester);
    if (split.pieces < 2 && split.starts.empty()) {
        parser.Parse(text, count);
        return 0;
    }
    parser.SetPausePoint(text + std::min(split.head, count));
    parser.Parse(text, count);
    // The head ends between two rows once the field names are known: inside a row the reading
    // goes on item by item, before that it reads as far again.
    for (int step = 0; step < 1024 && parser.Paused(); ++step) {
        const char16_t* at = parser.PausedAt();
        const int32_t depth = parser.PausedDepth();
        if (depth == 1 && !tester.SurveyingRows()) break;
        const size_t further = depth == 1 ? static_cast<size_t>(at - text) + 1 : 1;
        parser.SetPausePoint(at + std::min(further, static_cast<size_t>(text + count - at)));
        parser.Resume(text, count, at, depth);
    }
    std::vector<std::unique_ptr<Stretch>> stretches;
    // On the way out (the end of the document, the layout known early, a failure) the stretches
    // still being read are stopped at their next row, then joined.
    struct Cancel {
        std::vector<std::unique_ptr<Stretch>>& stretches;
        ~Cancel() { Stop(); }
        void Stop() {
            for (auto& s : stretches) {
                s->CallerClaim();
                s->cancelled.store(true, std::memory_order_relaxed);
            }
        }
    } cancel{stretches};
    if (parser.Paused() && parser.PausedDepth() == 1 && tester.InSteadyRows()) {
        std::vector<size_t> starts = split.starts;
        const size_t head = static_cast<size_t>(parser.PausedAt() - text);
        if (starts.empty()) {
            // The caller's stretch holds the head too; the others are even.
            for (int i = 1; i < split.pieces; ++i)
                starts.push_back(FindRowStart(
                    text, count, head + (count - head) / static_cast<size_t>(split.pieces) * i,
                    tester.RowName()));
        }
        for (const size_t start : starts) {
            if (start <= head || start >= count ||
                (!stretches.empty() && text + start <= stretches.back()->begin))
                continue;
            auto stretch = std::make_unique<Stretch>();
            stretch->tester.ContinueFrom(tester, &stretch->cancelled);
            stretch->begin = text + start;
            stretches.push_back(std::move(stretch));
        }
        for (size_t i = 0; i < stretches.size(); ++i) {
            Stretch& s = *stretches[i];
            s.limit = i + 1 < stretches.size() ? stretches[i + 1]->begin : nullptr;
            if (split.noThreads) {
                s.Read(text, count);
                continue;
            }
            try {
                s.thread = std::thread([&s, text, count] { s.Read(text, count); });
            } catch (const std::system_error&) {
                // Not read apart: the caller reads it.
            }
        }
    }
    // The caller reads on, taking each stretch's reading where it reaches that stretch's start
    // in the state the stretch assumed.
    bool paused = parser.Paused();
    const char16_t* pos = parser.PausedAt();
    int32_t depth = parser.PausedDepth();
    size_t next = 0;
    int taken = 0;
    while (paused) {
        // A stretch whose start the caller passed is not what it assumed: not taken, not waited
        // for (the threads are joined on the way out).
        while (next < stretches.size() && stretches[next]->begin < pos)
            stretches[next++]->CallerClaim();
        if (next < stretches.size() && stretches[next]->begin == pos) {
            Stretch& s = *stretches[next];
            if (split.wait && s.thread.joinable()) s.thread.join();
            const bool apart = !s.CallerClaim();
            if (apart && s.thread.joinable()) s.thread.join();
            if (apart && depth == 1 && s.Succeeded() && tester.ContinuesInto(s.tester)) {
                tester.Absorb(s.tester);
                ++taken;
                paused = s.parser.Paused();
                pos = s.parser.PausedAt();
                depth = s.parser.PausedDepth();
                ++next;
                continue;
            }
            // Read again by the caller: its room is given back first.
            s.tester.DropRowEvents();
            ++next;
        }
        parser.SetPausePoint(next < stretches.size() ? stretches[next]->begin : nullptr);
        parser.Resume(text, count, pos, depth);
        paused = parser.Paused();
        pos = parser.PausedAt();
        depth = parser.PausedDepth();
    }
    if (threads && !stretches.empty()) {
        // A thread that had not begun is waited for once the caller is done with the records;
        // the others (a stretch read apart and not taken holds its rows) are joined here.
        cancel.Stop();
        auto idle = std::make_shared<std::vector<std::unique_ptr<Stretch>>>();
        for (auto& s : stretches)
            if (s->idle && s->thread.joinable()) idle->push_back(std::move(s));
        stretches.clear();
        if (!idle->empty()) *threads = std::move(idle);
    }
    return taken;
}

// ---- Extractor base ---------------------------------------------------------------------------

void CvxXmlBaseExtractor::FlushField() {
    if (pendingName_.empty()) return;
    adaptor_->TakeValueNamed(pendingName_, pendingValue_);
    ClearPending();
}

void CvxXmlBaseExtractor::FlushParameter() {
    if (pendingName_.empty()) return;
    adaptor_->SetItemValue(std::u16string(pendingName_), pendingValue_);
    ClearPending();
}

void CvxXmlBaseExtractor::FlushTableField() {
    if (pendingName_.empty()) return;
    adaptor_->TakeTargetValueNamed(pendingName_, pendingValue_);
    ClearPending();
}

void CvxXmlBaseExtractor::SetAttributeValues(const std::vector<XmlAttrRef>& attributes) {
    std::u16string name;
    std::u16string value;
    for (const XmlAttrRef& a : attributes) {
        name.assign(a.name, a.nameLength);
        value.clear();
        AppendDecoded(value, a.value, a.value + a.valueLength);
        adaptor_->SetValue(name, value);
    }
}

void CvxXmlBaseExtractor::ClearPending() {
    pendingName_ = std::u16string_view();
    if (pendingValue_.capacity() > (size_t{1} << 20))
        std::u16string().swap(pendingValue_);
    else
        pendingValue_.clear();
}

// Plain text is entity-decoded as it arrives and a CDATA section is taken as it stands: deciding
// when the value is passed on would look at whatever text came last. The reader has said whether
// plain text holds a '&'.
void CvxXmlBaseExtractor::AppendPending(const char16_t* begin, const char16_t* end) {
    if (InCData || !TextHasAmpersand)
        pendingValue_.append(begin, static_cast<size_t>(end - begin));  // no iterator replace
    else
        AppendDecoded(pendingValue_, begin, end);
}

// ---- Element rows -----------------------------------------------------------------------------

void CvxXmlNodeExtractor::StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                                       const std::vector<XmlAttrRef>& attributes, bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (Depth == 2) {
        adaptor_->BeginRecord();
    } else if (Depth == 3) {
        FlushField();
        BeginPending(nameBegin, nameEnd);
    }
}

void CvxXmlNodeExtractor::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    if (level == 2) {
        FlushField();
        adaptor_->PostRecord();
    }
}

void CvxXmlNodeExtractor::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 3) AppendPending(begin, end);
}

// ---- Several tables ---------------------------------------------------------------------------

void CvxXmlMultiTableExtractor::StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                                             const std::vector<XmlAttrRef>& attributes,
                                             bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (Depth == 2) {
        if (tableName_.empty() || !SameTableName(tableName_, nameBegin, nameEnd)) {
            tableName_.assign(nameBegin, nameEnd);
            adaptor_->SelectTable(tableName_);
        }
        adaptor_->BeginTargetRecord();
    } else if (Depth == 3) {
        FlushTableField();
        BeginPending(nameBegin, nameEnd);
    }
}

void CvxXmlMultiTableExtractor::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    if (level == 2) {
        FlushTableField();
        adaptor_->PostTargetRecord();
    }
}

void CvxXmlMultiTableExtractor::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 3) AppendPending(begin, end);
}

// ---- Parameters only --------------------------------------------------------------------------

void CvxXmlOnlyParamExtractor::StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                                            const std::vector<XmlAttrRef>& attributes,
                                            bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (Depth == 3) BeginPending(nameBegin, nameEnd);
}

void CvxXmlOnlyParamExtractor::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    if (level == 3) FlushParameter();
}

void CvxXmlOnlyParamExtractor::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 3) AppendPending(begin, end);
}

// ---- Containers of element rows, then parameters ----------------------------------------------

void CvxXmlNodeWithParamExtractor::StartElement(const char16_t* nameBegin,
                                                const char16_t* nameEnd,
                                                const std::vector<XmlAttrRef>& attributes,
                                                bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (Depth == 2) {
        if (rowMode_ && IsXmlParameterElement(nameBegin, nameEnd)) rowMode_ = false;
    } else if (rowMode_) {
        if (Depth == 3) {
            adaptor_->BeginRecord();
        } else if (Depth == 4) {
            FlushField();
            BeginPending(nameBegin, nameEnd);
        }
    } else if (Depth == 3) {
        BeginPending(nameBegin, nameEnd);
    }
}

void CvxXmlNodeWithParamExtractor::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    if (level != 3) return;
    if (rowMode_) {
        FlushField();
        adaptor_->PostRecord();
    } else {
        FlushParameter();
    }
}

void CvxXmlNodeWithParamExtractor::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 4 || (Depth == 3 && !rowMode_)) AppendPending(begin, end);
}

// ---- Attribute rows ---------------------------------------------------------------------------

void CvxXmlAttrExtractor::StartElement(const char16_t* nameBegin, const char16_t* nameEnd,
                                       const std::vector<XmlAttrRef>& attributes, bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (Depth == 2) {
        // A parameter element after the rows holds parameters, not one more (empty) record.
        if (rowMode_ && IsXmlParameterElement(nameBegin, nameEnd)) rowMode_ = false;
        if (!rowMode_) return;
        adaptor_->BeginRecord();
        SetAttributeValues(attributes);
        adaptor_->PostRecord();
    } else if (Depth == 3 && !rowMode_) {
        BeginPending(nameBegin, nameEnd);
    }
}

void CvxXmlAttrExtractor::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    if (level == 3 && !rowMode_) FlushParameter();
}

void CvxXmlAttrExtractor::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 3 && !rowMode_) AppendPending(begin, end);
}

// ---- Containers of attribute rows, then parameters --------------------------------------------

void CvxXmlAttrWithParamExtractor::StartElement(const char16_t* nameBegin,
                                                const char16_t* nameEnd,
                                                const std::vector<XmlAttrRef>& attributes,
                                                bool& stop) {
    CvxXmlContentHandler::StartElement(nameBegin, nameEnd, attributes, stop);
    if (Depth == 2) {
        if (rowMode_ && IsXmlParameterElement(nameBegin, nameEnd)) rowMode_ = false;
    } else if (Depth == 3) {
        if (rowMode_) {
            adaptor_->BeginRecord();
            SetAttributeValues(attributes);
            adaptor_->PostRecord();
        } else {
            BeginPending(nameBegin, nameEnd);
        }
    }
}

void CvxXmlAttrWithParamExtractor::EndElement(const char16_t* nameBegin, const char16_t* nameEnd) {
    const int32_t level = Depth;
    CvxXmlContentHandler::EndElement(nameBegin, nameEnd);
    if (level == 3 && !rowMode_) FlushParameter();
}

void CvxXmlAttrWithParamExtractor::Characters(const char16_t* begin, const char16_t* end) {
    if (Depth == 3 && !rowMode_) AppendPending(begin, end);
}

// ---- Element rows written straight into a record store ----------------------------------------

namespace {

// Where a part of a piece of element rows begins and ends: between two rows, at the first two
// ends in a row (rows of fields: a field's end and its row's) whose first lies in the part's
// first block, or in the next part's. Both parts find the same place; a piece's first part
// begins at the piece's start, its last ends with the piece.
class PartBounds {
public:
    PartBounds(size_t from, size_t to) : to_(to), started_(from == 0) {}
    // For each event in order: whether it is in the part (`in`), and whether the part goes on
    // after it.
    bool Next(XmlRowEvents::Kind kind, size_t block, bool& in) {
        const bool twoEnds = kind == XmlRowEvents::kEnd && lastWasEnd_;
        const bool endsHere = twoEnds && lastBlock_ >= to_;
        lastWasEnd_ = kind == XmlRowEvents::kEnd;
        lastBlock_ = block;
        in = started_;
        if (!started_ && twoEnds) started_ = true;  // the place may end the part too
        return !endsHere;
    }
    bool Started() const { return started_; }

private:
    size_t to_;
    bool started_;
    bool lastWasEnd_ = false;
    size_t lastBlock_ = 0;
};

// The records of one piece of element rows as the record store writes appended records.
struct PlainRecords {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> starts;
    int32_t depth = 0;      // the depth the part ends in
    bool consumed = false;  // whether the part holds any event
    bool written = false;   // false: a row was not plain, the piece is replayed from here on
    size_t rowLimit = SIZE_MAX;  // the part ends after this many rows
};

// Writes element rows into the records a recordset's store would hold after loading them one by
// one (each value taken by the field map as TakeString takes it, then a plain post), on any
// thread: what it reads of the recordset, its fields and the map stays as it is during the load.
// A row it cannot write exactly so leaves the rest of its piece to the replay: a long text (the
// store keeps it beside its block), a value for a field of another type, an entity that does not
// decode, anything deeper than a field.
class PlainRowWriter {
public:
    void Plan(const CVXRecordset& recordset, const FieldNameMap& map);
    // Never throws: a failure leaves `out.written` false.
    // The part of the piece from its block `from` up to (about) its block `to` (the piece's
    // block count for its last part), begun at `depth` when `from` is 0.
    void Write(const XmlRowEvents& events, size_t piece, size_t from, size_t to, int32_t depth,
               PlainRecords& out) const noexcept;

private:
    bool WritePiece(const XmlRowEvents& events, size_t piece, size_t from, size_t to,
                    PlainRecords& out) const;

    struct Column {
        int32_t type = 0;  // CVXField::PlainTextType
        int32_t width = 0;
        bool rtrim = false;
    };
    std::vector<Column> columns_;
    std::unordered_map<const CVXField*, int32_t> index_;
    const FieldNameMap* map_ = nullptr;
    bool editable_ = true;
    int32_t bitmapBytes_ = 0;
};

void PlainRowWriter::Plan(const CVXRecordset& recordset, const FieldNameMap& map) {
    const CVXFields& fields = recordset.GetFields();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const CVXField* f = fields.GetAt(i);
        Column c;
        c.type = f->PlainTextType();
        c.width = f->GetHelper()->GetFixedWidth();
        c.rtrim = f->RTrimBlankChars;
        if (c.width != (c.type == kFieldInteger ? 4 : c.type == kFieldFloat ? 8 : 0)) c.type = 0;
        columns_.push_back(c);
        index_[f] = i;
    }
    map_ = &map;
    editable_ = recordset.GetEditable();
    bitmapBytes_ = static_cast<int32_t>((columns_.size() + 7) / 8);
}

void PlainRowWriter::Write(const XmlRowEvents& events, size_t piece, size_t from, size_t to,
                           int32_t depth, PlainRecords& out) const noexcept {
    out.depth = depth;
    try {
        out.written = WritePiece(events, piece, from, to, out);
    } catch (...) {
        out.written = false;
    }
    if (!out.written) out = PlainRecords();
}

bool PlainRowWriter::WritePiece(const XmlRowEvents& events, size_t piece, size_t from, size_t to,
                                PlainRecords& out) const {
    const size_t n = columns_.size();
    struct Value {
        bool set = false;
        std::u16string_view text;
    };
    std::vector<Value> values(n);
    std::vector<std::u16string> own(n);  // values that are not one range of the text
    // The columns of the names by their place in the row: rows name their fields in one order.
    struct Known {
        std::u16string name;
        int32_t column;
    };
    std::vector<Known> order;
    size_t place = 0;
    std::u16string_view pendingName;
    std::u16string_view pendingText;
    std::u16string pending;
    bool pendingOwn = false;
    int32_t depth = out.depth;
    bool ok = true;

    auto columnOf = [&](std::u16string_view name) -> int32_t {
        if (place < order.size() && order[place].name.size() == name.size() &&
            SameUnits(order[place].name.data(), name.data(), name.size()))
            return order[place++].column;
        const CVXField* field = map_->Lookup(name);
        const auto it = field ? index_.find(field) : index_.end();
        const int32_t column = it != index_.end() ? it->second : -1;
        if (place < 64) {
            if (place >= order.size()) order.resize(place + 1);
            order[place] = Known{std::u16string(name), column};
        }
        ++place;
        return column;
    };
    auto flush = [&]() __attribute__((always_inline)) {
        if (pendingName.empty()) return;
        const int32_t c = columnOf(pendingName);
        if (c >= 0) {
            Value& v = values[static_cast<size_t>(c)];
            v.set = true;
            if (pendingOwn) {
                own[static_cast<size_t>(c)].swap(pending);
                v.text = own[static_cast<size_t>(c)];
            } else {
                v.text = pendingText;
            }
        }
        pendingName = pendingText = std::u16string_view();
        pendingOwn = false;
        pending.clear();
    };
    auto writeRow = [&]() -> bool {
        // Room for the records of rows of a few fields, taken at the first row written: the
        // records are not copied as they grow (a row takes about three times the bytes of its
        // events).
        if (out.bytes.capacity() == 0) {
            for (size_t c = 0; c < n; ++c)
                if (values[c].set && columns_[c].type == 0) return false;
            out.bytes.reserve(3 * events.EventBytes(piece, from, to) + 4096);
        }
        const size_t at = out.bytes.size();
        if (at > (size_t{1} << 30)) return false;  // the store's limits are the replay's to meet
        size_t need = static_cast<size_t>(bitmapBytes_);
        for (size_t c = 0; c < n; ++c)
            need += columns_[c].width > 0 ? static_cast<size_t>(columns_[c].width)
                    : values[c].set        ? 3 + values[c].text.size() * 2
                                           : 0;
        out.bytes.resize(at + need);
        out.starts.push_back(static_cast<int32_t>(at));
        uint8_t* const rec = out.bytes.data() + at;
        std::memset(rec, 0, static_cast<size_t>(bitmapBytes_));
        uint8_t* cursor = rec + bitmapBytes_;
        for (size_t c = 0; c < n; ++c) {
            const Column& col = columns_[c];
            Value& v = values[c];
            std::u16string_view text;
            uint8_t fixed[8];
            bool isNull = true;
            if (v.set) {
                if (col.type == 0) return false;
                isNull = !CVXField::PlainTextValue(col.type, col.rtrim, v.text, fixed, text);
                v.set = false;
            }
            if (isNull) {
                rec[c / 8] |= static_cast<uint8_t>(0x80u >> (c % 8));
                if (editable_ && col.width > 0) {
                    std::memset(cursor, 0, static_cast<size_t>(col.width));
                    cursor += col.width;
                }
            } else if (col.width > 0) {
                std::memcpy(cursor, fixed, static_cast<size_t>(col.width));
                cursor += col.width;
            } else {
                const size_t bytes = text.size() * 2;
                if (bytes >= static_cast<size_t>(kLongStoredValue)) return false;
                cursor += WriteLengthPrefix(cursor, static_cast<int32_t>(bytes));
                if (bytes > 0) std::memcpy(cursor, text.data(), bytes);
                cursor += bytes;
            }
        }
        out.bytes.resize(static_cast<size_t>(cursor - out.bytes.data()));
        return true;
    };

    PartBounds bounds(from, to);
    // Called for every event: kept in the loop that reads them.
    events.ForEachInPieceFrom(piece, from, [&](XmlRowEvents::Kind kind, const char16_t* begin,
                                               const char16_t* end, size_t block)
                                               __attribute__((always_inline)) -> bool {
        const bool started = bounds.Started();
        bool in = false;
        const bool goOn = bounds.Next(kind, block, in);
        if (!in) {
            if (!started && bounds.Started()) depth = 1;
            return goOn;
        }
        out.consumed = true;
        if (kind == XmlRowEvents::kStart) {
            ++depth;
            if (depth == 2) {
                place = 0;
            } else if (depth == 3) {
                flush();
                pendingName = std::u16string_view(begin, static_cast<size_t>(end - begin));
            } else if (depth > 3) {
                ok = false;
            }
        } else if (kind == XmlRowEvents::kEnd) {
            if (depth-- == 2) {
                flush();
                ok = writeRow();
                if (ok && out.starts.size() >= out.rowLimit) return false;
            }
        } else if (depth == 3) {
            const bool raw = kind != XmlRowEvents::kEntityText;
            if (!pendingOwn && pendingText.empty() && raw) {
                pendingText = std::u16string_view(begin, static_cast<size_t>(end - begin));
                return goOn;
            }
            if (!pendingOwn) {
                pending.assign(pendingText);
                pendingOwn = true;
            }
            if (raw)
                pending.append(begin, static_cast<size_t>(end - begin));
            else
                AppendDecoded(pending, begin, end);
        }
        return ok && goOn;
    });
    out.depth = depth;
    return ok;
}

// Element rows of one table whose recordset posts plainly: the kept events, in parts, are
// written into records on threads and appended to the store in order; from a part holding a row
// that is not plain on, the rest of its piece is replayed to the extractor instead. False,
// nothing done, when the rows are not of that kind.
template <class Extractor>
bool WritePlainRows(IvxTextDataAdaptorBase& adaptor, bool tables, const std::u16string& rowName,
                    XmlRowEvents& events, Extractor& extractor) {
    if (rowName.empty()) return false;
    if (tables) adaptor.SelectTable(rowName);
    const FieldNameMap* map = nullptr;
    CVXRecordset* recordset = adaptor.PlainRowRecordset(tables, map);
    if (!recordset) return false;
    PlainRowWriter writer;
    writer.Plan(*recordset, *map);
    events.Seal();
    // The first row tells whether the rows are written at all (a field of a type that is not
    // written having values, most likely in every row): if not, they are replayed as they are.
    PlainRecords first;
    first.rowLimit = 1;
    writer.Write(events, 0, 0, events.PieceBlocks(0), extractor.Depth, first);
    if (!first.written) return false;
    // Each piece in parts of about the same number of blocks, written by a few threads that take
    // the parts in order, up to a window of them ahead of the caller: the caller appends each
    // part's records as soon as it is written, so that only the parts in hand take room beside
    // the store.
    struct Part {
        size_t piece = 0;
        size_t from = 0;
        size_t to = 0;
        PlainRecords records;
        // Taken by a thread or by the caller, whichever comes first: on a busy machine the caller
        // does not wait for a thread that has not come to the part.
        std::atomic<bool> claimed{false};
        std::atomic<bool> done{false};  // written by the thread that claimed it
    };
    static const size_t cores = std::thread::hardware_concurrency();
    const size_t window = std::clamp<size_t>(cores, 1, kMaxPlainParts);
    size_t blocks = 0;
    for (size_t p = 0; p < events.PieceCount(); ++p) blocks += events.PieceBlocks(p);
    const size_t perPart = std::max<size_t>(1, (blocks + 4 * window - 1) / (4 * window));
    size_t count = 0;
    for (size_t p = 0; p < events.PieceCount(); ++p)
        count += std::max<size_t>(1, (events.PieceBlocks(p) + perPart - 1) / perPart);
    std::vector<Part> parts(count);
    for (size_t p = 0, i = 0; p < events.PieceCount(); ++p) {
        const size_t n = events.PieceBlocks(p);
        for (size_t from = 0; from == 0 || from < n; from += perPart, ++i) {
            parts[i].piece = p;
            parts[i].from = from;
            parts[i].to = std::min(n, from + perPart);
        }
    }
    const int32_t startDepth = extractor.Depth;
    // The threads take the parts after the caller's first, one at a time; a part at `limit` or
    // beyond waits until the caller comes near. Once a part was not plain, the others most likely
    // are not either (a field of a type that is not written has values): the threads stop.
    struct Workers {
        explicit Workers(std::vector<Part>& p) : parts(p) {}
        std::vector<Part>& parts;
        std::vector<std::thread> threads;
        std::atomic<size_t> next{1};
        std::atomic<size_t> limit{0};
        std::atomic<bool> stop{false};
        void Allow(size_t upTo) {
            if (limit.load(std::memory_order_relaxed) >= upTo) return;
            limit.store(upTo, std::memory_order_release);
            limit.notify_all();
        }
        void Stop() {
            stop.store(true, std::memory_order_relaxed);
            limit.store(SIZE_MAX, std::memory_order_release);  // wakes the waiting ones
            limit.notify_all();
        }
        void Run(const PlainRowWriter& writer, const XmlRowEvents& events) {
            for (;;) {
                const size_t i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= parts.size()) return;
                for (size_t l = limit.load(std::memory_order_acquire);
                     i >= l && !stop.load(std::memory_order_relaxed);
                     l = limit.load(std::memory_order_acquire))
                    limit.wait(l, std::memory_order_acquire);
                if (stop.load(std::memory_order_relaxed)) return;
                Part& part = parts[i];
                if (part.claimed.exchange(true, std::memory_order_acq_rel)) continue;
                writer.Write(events, part.piece, part.from, part.to, 1, part.records);
                part.done.store(true, std::memory_order_release);
                part.done.notify_one();
            }
        }
        ~Workers() {
            Stop();
            for (std::thread& t : threads) t.join();
        }
    } workers{parts};
    workers.Allow(window);
    for (size_t k = 1; k < std::min(window, parts.size()); ++k) {
        try {
            workers.threads.emplace_back([&workers, &writer, &events] { workers.Run(writer, events); });
        } catch (const std::system_error&) {
            break;  // the caller writes the parts no thread takes
        }
    }
    bool replayed = false;
    CvxRecordStore* store = recordset->GetStore();
    CVXReport* report = recordset->GetOwnerReport();
    // The fields show the last record once the load ends, as after its post.
    int32_t appendedUpTo = -1;  // the record count after the last records appended
    const std::vector<XmlAttrRef> noAttributes;
    try {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!replayed) workers.Allow(i + window);
            Part& part = parts[i];
            if (part.claimed.exchange(true, std::memory_order_acq_rel))
                part.done.wait(false, std::memory_order_acquire);
            else
                writer.Write(events, part.piece, part.from, part.to, i == 0 ? startDepth : 1,
                             part.records);
            PlainRecords& r = part.records;
            if (!r.written) {
                replayed = true;
                workers.Stop();
                // The rest of the piece from where this part begins is replayed.
                PartBounds bounds(part.from, SIZE_MAX);
                bool stop = false;
                events.ForEachInPieceFrom(part.piece, part.from, [&](XmlRowEvents::Kind kind,
                                                                     const char16_t* begin,
                                                                     const char16_t* end,
                                                                     size_t block) {
                    bool in = false;
                    bounds.Next(kind, block, in);
                    if (in) DeliverEvent(extractor, kind, begin, end, noAttributes, stop);
                    return true;
                });
                // The piece's other parts are not needed.
                for (; i + 1 < parts.size() && parts[i + 1].piece == part.piece; ++i) {
                    if (parts[i + 1].claimed.exchange(true, std::memory_order_acq_rel))
                        parts[i + 1].done.wait(false, std::memory_order_acquire);
                    parts[i + 1].records = PlainRecords();
                }
                events.ReleasePiece(part.piece);
                continue;
            }
            if (r.consumed) extractor.Depth = r.depth;
            if (i + 1 == parts.size() || parts[i + 1].piece != part.piece)
                events.ReleasePiece(part.piece);
            if (r.starts.empty()) continue;
            // The check each post makes.
            if (report) report->CheckAbort(u"BeforePostRecordScript");
            store->AppendRecords(r.bytes.data(), static_cast<int64_t>(r.bytes.size()),
                                 r.starts.data(), r.starts.size());
            appendedUpTo = store->GetCount();
            r = PlainRecords();
        }
    } catch (...) {
        if (appendedUpTo == store->GetCount()) store->LoadLastAppended();
        throw;
    }
    if (appendedUpTo == store->GetCount()) store->LoadLastAppended();
    events.Clear();
    return true;
}

}  // namespace

// ---- The two readings -------------------------------------------------------------------------

bool ExtractXmlData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t count) {
    // The layout test reads the whole document of element rows (a table met late changes how
    // every table is matched) and keeps what the extractor of element rows reads; the other
    // layouts are known early, the test stops there, and their extractor reads the text.
    // The threads of stretches the layout test did not wait for, joined on the way out.
    std::shared_ptr<void> stretchThreads;
    CvxXmlExtractorTester tester;
    XmlSplitReading split;
    if (count >= g_splitMinUnits.load(std::memory_order_relaxed)) {
        split.pieces = g_splitPieces.load(std::memory_order_relaxed);
        if (split.pieces == 0) {
            // Stretches read apart pay when two cores or more are there beside the caller's.
            static const int cores = static_cast<int>(std::thread::hardware_concurrency());
            split.pieces = cores >= 3 ? std::min(cores, kMaxSplitPieces) : 1;
        }
        split.head = count / (8 * static_cast<size_t>(std::max(split.pieces, 1)));
        split.wait = g_splitWait.load(std::memory_order_relaxed);
    }
    ReadXmlLayout(tester, text, count, split, &stretchThreads);
    const int32_t layout = tester.GetLayout();
    if (layout == kXmlLayoutNone && tester.GetTables().empty()) return true;
    std::unique_ptr<CvxXmlContentHandler> extractor;
    switch (layout) {
        case kXmlLayoutParameters:
            extractor = std::make_unique<CvxXmlOnlyParamExtractor>(&adaptor);
            break;
        case kXmlLayoutElementRowsWithParameters:
            extractor = std::make_unique<CvxXmlNodeWithParamExtractor>(&adaptor);
            adaptor.PrepareFieldMap();
            break;
        case kXmlLayoutAttributeRows:
            extractor = std::make_unique<CvxXmlAttrExtractor>(&adaptor);
            adaptor.PrepareFieldMap();
            break;
        case kXmlLayoutAttributeRowsWithParameters:
            extractor = std::make_unique<CvxXmlAttrWithParamExtractor>(&adaptor);
            adaptor.PrepareFieldMap();
            break;
        default:
            if (adaptor.AllowsTables()) {
                extractor = std::make_unique<CvxXmlMultiTableExtractor>(&adaptor);
                adaptor.PrepareTargets();
                adaptor.MatchTables(tester.GetTables());
            } else {
                extractor = std::make_unique<CvxXmlNodeExtractor>(&adaptor);
                adaptor.PrepareFieldMap();
                adaptor.FieldMapPrepared();
                // Every table's rows go to the one recordset.
                int64_t rows = 0;
                for (const auto& [name, table] : tester.GetTables()) rows += table->rowCount;
                adaptor.ExpectRecords(static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX)));
            }
            break;
    }
    XmlRowEvents* events = tester.GetRowEvents();
    if (events && (layout == kXmlLayoutElementRows || layout == kXmlLayoutTables)) {
        const bool oneTable = layout == kXmlLayoutElementRows && g_plainRows.load(std::memory_order_relaxed);
        if (auto* tables = dynamic_cast<CvxXmlMultiTableExtractor*>(extractor.get())) {
            if (!oneTable || !WritePlainRows(adaptor, true, tester.RowName(), *events, *tables))
                events->ReplayTo(*tables);
        } else if (auto* rows = dynamic_cast<CvxXmlNodeExtractor*>(extractor.get())) {
            if (!oneTable || !WritePlainRows(adaptor, false, tester.RowName(), *events, *rows))
                events->ReplayTo(*rows);
        }
        else
            events->Replay(*extractor);
    } else
        CvxXmlParser(extractor.get()).Parse(text, count);
    return true;
}

}  // namespace vexil
