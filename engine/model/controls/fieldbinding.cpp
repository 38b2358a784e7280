// The parts of controls and of the report that read the running data's fields: field lookups
// of the report, field boxes, the field format of summary boxes, and record pictures.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/format.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace {

// The recordset whose fields controls read: the running detail grid's, else the own grid's.
CVXRecordset* DetailRecordset(const std::shared_ptr<CVXDetailGrid>& running, CVXDetailGrid* own) {
    // Both grids may be missing, so the result can be null and callers test it before use.
    CVXDetailGrid* grid = running ? running.get() : own;
    return grid ? grid->GetRecordset() : nullptr;
}

// Text fields of at least this many characters may hold Base64 image data.
constexpr size_t kMinBase64ImageText = 257;
// Text fields of at most this many characters hold image numbers.
constexpr size_t kMaxNumberText = 4;

}  // namespace

// ---- Report -----------------------------------------------------------------------------------

CVXRecordset* CVXReport::GetDetailRecordset() {
    return DetailRecordset(runningGrid_, detailGrid_.get());
}

// CVXSubReport::ReleaseData may call this on the parent report once per parent record, so the
// search keeps a child that ran for 100 records in the list once. A null child is ignored.
void CVXReport::DeferDataRelease(CVXReport* child) {
    if (child && std::find(deferredReleases_.begin(), deferredReleases_.end(), child) ==
                     deferredReleases_.end())
        deferredReleases_.push_back(child);
}

// Unguarded lookup for the Prepare methods and TakeFieldFormat; FieldByName is the same lookup
// inside RunGuarded. An absent name, grid or recordset gives null.
CVXField* CVXReport::FindDetailField(const char16_t* name) {
    if (!name || !*name) return nullptr;
    CVXRecordset* recordset = DetailRecordset(runningGrid_, detailGrid_.get());
    return recordset ? recordset->FieldByName(name) : nullptr;
}

CVXField* CVXReport::FieldByName(const char16_t* name) {
    return marvane::RunGuarded("Report::FieldByName", static_cast<CVXField*>(nullptr),
                               [&] { return FindDetailField(name); });
}

CVXField* CVXReport::FieldByDBName(const char16_t* name) {
    return marvane::RunGuarded(
        "Report::FieldByDBName", static_cast<CVXField*>(nullptr), [&]() -> CVXField* {
            if (!name || !*name) return nullptr;
            CVXRecordset* recordset = DetailRecordset(runningGrid_, detailGrid_.get());
            return recordset ? recordset->FieldByDBName(name) : nullptr;
        });
}

// No record and the first record both come out as 0 here. Code that must tell them apart, such as
// CVXPictureBox::CacheRecordNo, reads the store itself.
int32_t CVXReport::GetDetailRecordNo() {
    CVXRecordset* recordset = DetailRecordset(runningGrid_, detailGrid_.get());
    CvxRecordStore* store = recordset ? recordset->GetStore() : nullptr;
    if (!store) return 0;
    const int32_t recordNo = store->GetRecordNo();
    return recordNo < 0 ? 0 : recordNo;
}

// ---- Field box --------------------------------------------------------------------------------

void CVXFieldBox::Prepare() {
    // The getters below use this pointer without another lookup, so each calls EnsurePrepared
    // first. A name that matches no field leaves it null, which they turn into empty text or 0.
    CVXReport* report = GetOwnerReport();
    field_ = report ? report->FindDetailField(DataField.c_str()) : nullptr;
}

std::u16string CVXFieldBox::BuildDisplayText() {
    EnsurePrepared();
    return field_ ? field_->BuildDisplayText() : std::u16string();
}

void CVXFieldBox::BuildDisplayTextInto(std::u16string& out) {
    // The caller's buffer is reused, so without a field it has to be cleared or it would keep the
    // previous record's text.
    EnsurePrepared();
    if (field_)
        field_->BuildDisplayTextInto(out);
    else
        out.clear();
}

double CVXFieldBox::GetNumericValue() {
    EnsurePrepared();
    return field_ && !field_->IsNull() ? field_->GetAsFloat() : 0;
}

// The field's format is handed out even when there is no number. A null value or a type other than
// integer, float or currency leaves number and dataType at 0.
void CVXFieldBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    EnsurePrepared();
    number = 0;
    format.clear();
    dataType = 0;
    if (!field_) return;
    format = field_->Format;
    const int32_t type = field_->GetFieldType();
    if (field_->IsNull() ||
        (type != kFieldInteger && type != kFieldFloat && type != kFieldCurrency))
        return;
    number = field_->GetAsFloat();
    dataType = field_->GetHelper()->GetDisplayDataType();
}

std::u16string CVXFieldBox::GetValueText() {
    EnsurePrepared();
    return field_ ? field_->GetHelper()->GetExcelFormatText() : std::u16string();
}

// ---- Summary box ------------------------------------------------------------------------------

bool CVXSummaryBox::TakeFieldFormat() {
    // A data expression that is one field name refers to that field.
    CVXReport* report = GetOwnerReport();
    CVXField* field = report ? report->FindDetailField(DataField.c_str()) : nullptr;
    if (!field) return false;
    // The box's own format wins. This fill happens even when the method then returns false, and it
    // must come before SetFormat below, which reads Format. True is returned for date fields only.
    if (Format.empty()) Format = field->Format;
    if (field->GetFieldType() != kFieldDateTime) return false;
    if (!dateFormat_) dateFormat_ = std::make_unique<marvane::DateTimeFormat>();
    dateFormat_->SetFormat(Format.c_str());
    return true;
}

// ---- Picture box ------------------------------------------------------------------------------

void CVXPictureBox::Prepare() {
    CVXReport* report = GetOwnerReport();
    field_ = report ? report->FindDetailField(DataField.c_str()) : nullptr;
}

// Needs a non-null field_, which GetRecordPicture checks. Pictures built here belong to
// recordPicture_, which GetRecordPicture resets on every call, so the returned pointer lasts only
// until the next one. A negative systemImage means a system icon and comes with a null picture.
CVXPicture* CVXPictureBox::FieldPicture(int32_t& systemImage) {
    systemImage = 0;
    if (field_->IsNull()) return nullptr;
    CVXReport* report = GetOwnerReport();
    const int32_t type = field_->GetFieldType();
    if (type == kFieldBinary) {
        recordPicture_ =
            CreatePictureFromMemory(report, field_->GetDataBuffer(), field_->GetDataSize(), false);
        return recordPicture_.get();
    }
    int32_t number = 0;
    if (type == kFieldString) {
        const std::u16string text = field_->GetAsString();
        // The length decides how text is read: "12" is image 12 of the list and "-3" a system
        // icon, 5 to 256 characters are a location, and from 257 on image data is tried first,
        // with the location as fallback.
        if (text.size() > kMaxNumberText) {
            if (text.size() >= kMinBase64ImageText) {
                int length = static_cast<int>(text.size());
                const char16_t* data = marvane::FindBase64ImageData(text.c_str(), length);
                if (data && length > 0) {
                    marvane::CmvMemory bytes;
                    // Text recognised as image data is not tried as a location when decoding
                    // fails; the box then has no picture.
                    if (!marvane::Base64DecodeText(data, length, bytes) || bytes.size <= 0)
                        return nullptr;
                    recordPicture_ =
                        CreatePictureFromMemory(report, bytes.data(), bytes.size, false);
                    return recordPicture_.get();
                }
            }
            return CachedPicture(text, true);
        }
        number = marvane::StrToInt(text.c_str());
    } else {
        number = field_->GetAsInteger();
    }
    if (number < 0) {
        systemImage = number;
        return nullptr;
    }
    return number > 0 ? report->GetImageList().Item(number) : nullptr;
}

// ---- Sub-report relation ------------------------------------------------------------------------

// The child's records grouped by the relation fields: each group under its first record, the
// groups ordered by the child fields' values.
struct CVXSubReport::RelationIndex {
    // Orders record numbers by the values of their child fields, so two records with equal values
    // count as the same key.
    struct Less {
        RelationIndex* index;
        bool operator()(int32_t a, int32_t b) const {
            return index->store->RecordLessOnFields(a, b, index->childFields);
        }
    };
    CVXRecordset* child = nullptr;
    CvxRecordStore* store = nullptr;
    std::vector<CVXField*> parentFields;
    std::vector<CVXField*> childFields;
    // The comparator keeps the address of this object, so a RelationIndex must not be copied or
    // moved; only the pointer that owns it is. The store and childFields have to be set before the
    // first lookup.
    std::map<int32_t, std::vector<int32_t>, Less> groups{Less{this}};
    std::vector<int32_t> empty;
};

CVXSubReport::CVXSubReport(CVXControls* container) : CVXControl(container, vxctSubReport) {}

CVXSubReport::~CVXSubReport() {
    DropReport();
}

// indexBuilt_ and relation_ change together, because PrepareData and ReleaseData dereference
// relation_ on the strength of the flag alone.
void CVXSubReport::ClearRelationIndex() {
    relation_.reset();
    indexBuilt_ = false;
    if (child_) child_->KeepRecordsOnRelease = false;
}

// Each early return leaves the box without an index, and PrepareData then generates the child
// without selecting records by relation.
void CVXSubReport::BuildRelationIndex() {
    ClearRelationIndex();
    const int32_t kind = GetContainerKind();
    if (RelationFields.empty() || !child_ || !child_->GetDetailGrid() ||
        (kind != kContainerColumnContent && kind != kContainerGroupSection))
        return;
    CVXRecordset* parent = GetOwnerReport()->GetDetailRecordset();
    CVXRecordset* child = child_->GetDetailGrid()->GetRecordset();
    if (!parent || !child || !child->GetStore()) return;
    // Filled as a local and stored in relation_ only when complete, so an early return or an
    // exception leaves no half-built index behind.
    auto index = std::make_unique<RelationIndex>();
    index->child = child;
    index->store = child->GetStore();
    parent->ResolveFieldList(RelationFields.c_str(), index->parentFields);
    child->ResolveFieldList(RelationFields.c_str(), index->childFields);
    // The two lists are compared as pairs, so they must have equal length.
    if (index->parentFields.empty() || index->parentFields.size() != index->childFields.size())
        return;
    // The comparisons load records into the child's fields: the cursor is set back afterwards.
    const std::vector<int32_t> records = index->store->GetRecordOffsets();
    std::vector<int32_t>* current = nullptr;
    int32_t currentFirst = 0;
    for (int32_t record : records) {
        // Neighbouring records with equal values skip the map lookup. With values A, A, B, A in
        // records 0 to 3, record 1 is appended directly, record 2 opens a group and record 3 finds
        // the first group again, giving {0, 1, 3} and {2}.
        if (current &&
            index->store->RecordsEqualOnFieldList(currentFirst, record, index->childFields)) {
            current->push_back(record);
            continue;
        }
        auto it = index->groups.find(record);
        if (it == index->groups.end())
            it = index->groups.emplace(record, std::vector<int32_t>()).first;
        it->second.push_back(record);
        // Stays valid while groups are added, since inserting into a std::map does not move its
        // elements.
        current = &it->second;
        currentFirst = it->first;
    }
    index->store->SetNoPosition();
    relation_ = std::move(index);
    indexBuilt_ = true;
    // The index points into these records: the child's runs between parent records keep them.
    child_->KeepRecordsOnRelease = true;
}

// True means the child's run is raised and ReleaseData has to follow; a failed run cleans up here.
bool CVXSubReport::PrepareData() {
    if (!child_) return false;
    if (runRaised_) ReleaseData(true);  // a generation that never released its level
    if (indexBuilt_) {
        RelationIndex& index = *relation_;
        const std::vector<int32_t>* records = &index.empty;
        // The map is ordered by child values only, so parent values cannot be used as a key and
        // the groups are searched in turn through their first records. Without a match the child
        // runs on the empty list.
        for (const auto& [first, group] : index.groups) {
            if (index.store->RecordMatchesFields(first, index.childFields, index.parentFields)) {
                records = &group;
                break;
            }
        }
        // Copies the group, so clearing the selection later leaves the index intact for the next
        // parent record.
        index.child->GetSelection() = *records;
        index.store->IterateSelection();  // before the first record
        child_->DataFetched = true;
        ++child_->PreparationNumber;
    } else {
        CVXRecordset* records = child_->GetDetailRecordset();
        // Has to be read before GenerateData, which may itself load records; ReleaseData uses it
        // to choose between destroying and deferring.
        dataLoadedBefore_ = child_->DataFetched || child_->RunCounter > 0 ||
                            (records && records->GetRecordCount() > 0);
    }
    // A failed run has ended its level already.
    runRaised_ = child_->GenerateData(false);
    // ReleaseData does nothing when runRaised_ is false, so the selection of a failed run is
    // undone here.
    if (!runRaised_ && indexBuilt_) {
        relation_->store->IterateAll();
        relation_->child->GetSelection().clear();
    }
    return runRaised_;
}

// A second call does nothing, because the flag is cleared first. With an index, releaseNow makes
// no difference.
void CVXSubReport::ReleaseData(bool releaseNow) {
    if (!child_ || !runRaised_) return;
    runRaised_ = false;
    if (indexBuilt_) {
        // KeepRecordsOnRelease is set while an index exists, so the records that its groups refer
        // to outlast this call.
        child_->DestroyData();
        RelationIndex& index = *relation_;
        index.store->IterateAll();
        index.child->GetSelection().clear();
        return;
    }
    if (!dataLoadedBefore_ || releaseNow) {
        child_->DestroyData();
        return;
    }
    // Records loaded by program serve every generation of this run and go with the parent's.
    GetOwnerReport()->DeferDataRelease(child_);
}

}  // namespace vexil
