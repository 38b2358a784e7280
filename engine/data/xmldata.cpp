#include "engine/data/xmldata.h"

#include <algorithm>

#include "core/encodings.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"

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

}  // namespace

bool XmlRowEvents::AddSlowly(Kind kind, const char16_t* begin, const char16_t* end) {
    if (!first_) first_ = last_ = begin;
    if (begin < last_ || end < begin) return false;
    if (at_ >= limit_) {
        if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
        blocks_.push_back(Block{std::make_unique_for_overwrite<uint8_t[]>(kBlockSize), 0});
        at_ = blocks_.back().bytes.get();
        limit_ = at_ + kBlockSize - kMaxEventSize;
    }
    return kind == kEnd ? AddEnd() : Add(kind, begin, end);
}

void XmlRowEvents::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    at_ = limit_ = nullptr;
    first_ = last_ = nullptr;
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
        const uint8_t* at = bytes.get();
        const uint8_t* const end = at + block.used;
        while (at < end) {
            const auto kind = static_cast<Kind>(*at++);
            if (kind == kEnd) {
                handler.EndElement(last, last);
                continue;
            }
            uint64_t gap = 0;
            uint64_t length = 0;
            at = GetNumber(GetNumber(at, gap), length);
            const char16_t* begin = last + gap;
            last = begin + length;
            if (kind == kStart) {
                handler.StartElement(begin, last, noAttributes, stop);
            } else {
                handler.InCData = kind == kCData;
                handler.TextHasAmpersand = kind == kEntityText;
                handler.Characters(begin, last);
            }
        }
    }
    Clear();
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
        } else if (!SameTableName(tableName_, nameBegin, nameEnd)) {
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

// ---- The two readings -------------------------------------------------------------------------

bool ExtractXmlData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t count) {
    // The layout test reads the whole document of element rows (a table met late changes how
    // every table is matched) and keeps what the extractor of element rows reads; the other
    // layouts are known early, the test stops there, and their extractor reads the text.
    CvxXmlExtractorTester tester;
    CvxXmlParser(&tester).Parse(text, count);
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
        if (auto* tables = dynamic_cast<CvxXmlMultiTableExtractor*>(extractor.get()))
            events->ReplayTo(*tables);
        else if (auto* rows = dynamic_cast<CvxXmlNodeExtractor*>(extractor.get()))
            events->ReplayTo(*rows);
        else
            events->Replay(*extractor);
    } else
        CvxXmlParser(extractor.get()).Parse(text, count);
    return true;
}

}  // namespace vexil
