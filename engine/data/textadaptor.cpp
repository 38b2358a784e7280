// The engine's text data adaptor, and the recordset's own loading of data texts: CSV text by
// field position, and XML, JSON or CSV text recognised by content.
#include "engine/data/textadaptor.h"

#include <cstring>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/loadtargets.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/data/textdata.h"
#include "engine/data/xmldata.h"
#include "engine/model/report/report.h"

namespace vexil {

IvxXmlAdaptorBase::~IvxXmlAdaptorBase() = default;
CvxTextDataLoadAdaptor::~CvxTextDataLoadAdaptor() = default;

void CvxTextDataLoadAdaptor::SetItemValue(const std::u16string& name, const std::u16string& text) {
    if (report_) report_->SetNamedValueText(name.c_str(), text.c_str());
}

// Single-table layouts send their fields here. The field map was prepared for exactly these
// values, so it takes them whenever it is prepared (or a table is selected); only without one do
// the values go to the report's named values.
void CvxTextDataLoadAdaptor::SetValue(const std::u16string& name, const std::u16string& text) {
    if (recordset_ && (currentTarget_ || fieldMapPrepared_))
        SetFieldValue(name, text);
    else
        SetItemValue(name, text);
}

void CvxTextDataLoadAdaptor::TakeValue(const std::u16string& name, std::u16string& text) {
    if (!recordset_ || !(currentTarget_ || fieldMapPrepared_)) {
        SetItemValue(name, text);
        return;
    }
    if (CVXField* field = fieldMap_.Find(name)) field->TakeString(text);  // empty: null
}

void CvxTextDataLoadAdaptor::TakeValueNamed(std::u16string_view name, std::u16string& text) {
    if (!recordset_ || !(currentTarget_ || fieldMapPrepared_)) {
        SetItemValue(std::u16string(name), text);
        return;
    }
    if (CVXField* field = fieldMap_.Find(name)) field->TakeString(text);
}

void FieldNameMap::Forget() {
    spellings_.clear();
    last_ = nullptr;
}

void FieldNameMap::clear() {
    names_.clear();
    Forget();
}

void FieldNameMap::Set(const std::u16string& name, CVXField* field) {
    names_[name] = field;
    Forget();  // a remembered answer may have changed
}

CVXField* FieldNameMap::FindSpelling(std::u16string_view name) {
    const std::u16string spelling(name);
    auto known = spellings_.find(spelling);
    if (known == spellings_.end()) {
        auto it = names_.find(spelling);
        CVXField* field = it != names_.end() ? it->second : nullptr;
        if (spellings_.size() >= kMaxSpellings) {
            last_ = nullptr;
            return field;
        }
        known = spellings_.emplace(spelling, Spelling{field}).first;
    }
    if (last_) {
        last_->nextName = &known->first;
        last_->next = &known->second;
    }
    last_ = &known->second;
    return last_->field;
}

void CvxTextDataLoadAdaptor::SetFieldValue(const std::u16string& name, const std::u16string& text) {
    if (CVXField* field = fieldMap_.Find(name)) field->SetAsString(text);  // empty: null
}

void CvxTextDataLoadAdaptor::BeginRecord() {
    if (!recordset_) return;
    recordset_->AppendRecord();
    openRecord_ = recordset_;
}

void CvxTextDataLoadAdaptor::CancelRecord() {
    if (!recordset_) return;
    recordset_->CancelRecord();
    openRecord_ = nullptr;
}

void CvxTextDataLoadAdaptor::PostRecord() {
    if (!recordset_) return;
    recordset_->DoPost();
    openRecord_ = nullptr;
}

void CvxTextDataLoadAdaptor::PrepareFieldMap() {
    if (!recordset_) return;
    BuildFieldNameMap(recordset_, fieldMap_, true);
    fieldMapPrepared_ = true;
}

void CvxTextDataLoadAdaptor::ExpectRecords(int32_t count) {
    if (CvxRecordStore* store = recordset_ ? recordset_->GetStore() : nullptr)
        store->ExpectRecords(count);
}

void CvxTextDataLoadAdaptor::SetTargetValue(const std::u16string& name, const std::u16string& text) {
    if (currentTarget_)
        currentTarget_->SetFieldValue(name, text);
    else
        SetValue(name, text);
}

void CvxTextDataLoadAdaptor::TakeTargetValue(const std::u16string& name, std::u16string& text) {
    if (currentTarget_)
        currentTarget_->TakeFieldValue(name, text);
    else
        TakeValue(name, text);
}

// Every value of a multi-table text comes here: a recordset target's field takes it without a
// call through the target.
void CvxTextDataLoadAdaptor::TakeTargetValueNamed(std::u16string_view name, std::u16string& text) {
    DataLoadTarget* target = currentTarget_;
    if (!target) {
        TakeValueNamed(name, text);
    } else if (target->kind == DataLoadTarget::kReport) {
        target->TakeFieldValue(name, text);
    } else if (CVXField* field = target->fieldMap.Find(name)) {
        field->TakeString(text);
    }
}

void CvxTextDataLoadAdaptor::BeginTargetRecord() {
    if (currentTarget_) {
        currentTarget_->AppendRecord();
        openRecord_ = currentTarget_->recordset;
    } else if (!report_) {
        BeginRecord();
    }
}

void CvxTextDataLoadAdaptor::CancelTargetRecord() {
    if (currentTarget_) {
        currentTarget_->CancelRecord();
        openRecord_ = nullptr;
    } else if (!report_) {
        CancelRecord();
    }
}

void CvxTextDataLoadAdaptor::PostTargetRecord() {
    if (currentTarget_) {
        currentTarget_->PostRecord();
        openRecord_ = nullptr;
    } else if (!report_) {
        PostRecord();
    }
}

void CvxTextDataLoadAdaptor::SelectTable(const std::u16string& tableName) {
    if (report_) currentTarget_ = report_->FindLoadTarget(tableName);
}

void CvxTextDataLoadAdaptor::PrepareTargets() {
    if (report_)
        report_->BuildLoadTargets();
    else
        PrepareFieldMap();
}

void CvxTextDataLoadAdaptor::MatchTables(XmlTableMap& tables) {
    if (report_) report_->MatchLoadTargets(tables);
}

CVXRecordset* CvxTextDataLoadAdaptor::PlainRowRecordset(bool tables, const FieldNameMap*& map) {
    CVXRecordset* recordset = nullptr;
    if (tables) {
        DataLoadTarget* target = currentTarget_;
        if (!target || target->kind != DataLoadTarget::kRecordset || !target->recordset->GetStore())
            return nullptr;
        recordset = target->recordset;
        if (!recordset->PostsPlainly()) return nullptr;
        // What the first post does: the store learns how many records come.
        if (!target->recordsExpected && target->boundTable) {
            target->recordsExpected = true;
            recordset->GetStore()->ExpectRecords(target->boundTable->rowCount);
        }
        map = &target->fieldMap;
    } else {
        if (!recordset_ || !fieldMapPrepared_ || !recordset_->PostsPlainly()) return nullptr;
        recordset = recordset_;
        map = &fieldMap_;
    }
    return recordset;
}

bool CvxTextDataLoadAdaptor::AllowsTables() {
    return report_ &&
           (!recordset_ || recordset_->GetOwnerKind() == CVXRecordset::kOwnerDetailGrid);
}

void CvxTextDataLoadAdaptor::EmptyRecordset() {
    if (recordset_) recordset_->Empty();
}

bool CvxTextDataLoadAdaptor::LoadCSVText(const char16_t* text, int32_t length) {
    if (report_) {
        report_->PrepareForLoad();
        if (CVXDetailGrid* grid = report_->GetDetailGrid())
            grid->GetRecordset()->LoadDataFromCSVText(text, length);
    } else if (recordset_) {
        recordset_->LoadDataFromCSVText(text, length);
    }
    return true;
}

// Progress is shown once the engine UI offers a progress window.
void CvxTextDataLoadAdaptor::BeginProgress(int32_t) {}
void CvxTextDataLoadAdaptor::EndProgress() {}

void CvxTextDataLoadAdaptor::AbandonOpenRecord() {
    if (openRecord_ && openRecord_->IsAppending()) openRecord_->CancelRecord();
    openRecord_ = nullptr;
}

// ---- The recordset's own loading --------------------------------------------------------------

bool CVXRecordset::LoadDataFromXML(const char16_t* text) {
    return marvane::RunGuarded("Recordset::LoadDataFromXML", false, [&] {
        // The records go into a fresh store (unless a selection is being walked); the split
        // state is made anew with a fresh store only.
        if (!(store_ && store_->IsIteratingSelection())) Close(true);
        rowSplit_.reset();
        OpenStore(true);
        if (!text) return true;
        CvxTextDataLoadAdaptor adaptor(nullptr, this);
        return LoadTextData(adaptor, text, DataTextLength(text),
                            kTextDataRecognise, nullptr);
    });
}

bool CVXRecordset::LoadDataFromCSVText(const char16_t* text, int32_t length) {
    if (!text || length <= 0) return false;
    constexpr char16_t kQuote = u'"';
    const char16_t* const end = text + length;
    const int32_t fieldCount = fields_.Count();
    if (!store_) OpenStore(true);
    try {
        BeginAppendRecord();
        const char16_t* p = text;
        std::u16string value;
        int32_t column = 0;
        bool firstLine = true;
        bool lineEndSeen = false;
        auto isControl = [](char16_t c) { return c < 0x20 || c == 0x7F; };
        auto endValue = [&] {
            // The field takes the value's buffer (a text up to a NUL, as ever): no copy per value.
            if (!value.empty() && column < fieldCount) fields_.GetAt(column)->TakeString(value);
            value.clear();
            ++column;
        };
        while (p < end) {
            // One value, up to a comma, a line end or the end of the text.
            if (*p == kQuote) {
                const char16_t* open = p++;
                for (;;) {
                    if (p >= end) ThrowDataFormatError(text, open);  // never closed
                    if (*p == kQuote) {
                        if (p + 1 < end && p[1] == kQuote) {
                            value.push_back(kQuote);
                            p += 2;
                            continue;
                        }
                        ++p;
                        if (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                            ThrowDataFormatError(text, p);
                        break;
                    }
                    if (isControl(*p)) ThrowDataFormatError(text, p);
                    value.push_back(*p++);
                }
            } else {
                while (p < end && *p != u',' && *p != u'\r' && *p != u'\n') {
                    if (isControl(*p)) ThrowDataFormatError(text, p);
                    value.push_back(*p++);
                }
            }
            if (p >= end) break;
            if (*p == u',') {
                endValue();
                ++p;
                continue;
            }
            // A line end: the record is posted and the next one begun.
            endValue();
            if (firstLine && column < 2) ThrowDataFormatError(text, p);
            firstLine = false;
            DoPost();
            BeginAppendRecord();
            column = 0;
            p += (*p == u'\r' && p + 1 < end && p[1] == u'\n') ? 2 : 1;
            lineEndSeen = true;
            if (p >= end) {
                // The line end that ends almost every file starts no further record.
                CancelRecord();
                return true;
            }
        }
        if (!value.empty()) endValue();
        if (!lineEndSeen && column < 2) ThrowDataFormatError(text, end);
        DoPost();
    } catch (const marvane::CmvException&) {
        CancelRecord();
        Empty();
        throw;
    } catch (...) {
        CancelRecord();
        Empty();
        throw marvane::CvxException("LoadDataFromCSVText failed, The reason is unknown.");
    }
    return true;
}

}  // namespace vexil
