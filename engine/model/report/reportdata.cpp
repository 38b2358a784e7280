// The report's data run: GenerateData prepares the data of a run (Initialize, the report's own
// query, the detail recordset's fetch, sorting and the row layout), DestroyData releases it when
// the last nested run ends; loading data by program (PrepareLoadData, LoadDataFromXML,
// LoadDataFromURL, CancelLoadData), fetching a text only (ExtractXMLFromURL) and the sample rows
// of a designer's preview.
#include <random>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/datasource.h"
#include "engine/data/field.h"
#include "engine/data/loadtargets.h"
#include "engine/data/recordset.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/model/report/templatefile.h"

namespace vexil {

namespace {

// Progress texts.
constexpr int32_t kTextFetchingRecords = 26037;
constexpr int32_t kTextProcessingData = 26056;
constexpr int32_t kTextFetchingWebData = 26057;

// Sample rows of a designer's preview.
constexpr int32_t kSampleRecordCount = 100;
// Field names of sample values are kept to this many units.
constexpr size_t kSampleNameLimit = 127;

// Sets the flag for the life of the object and clears it afterwards, also on a throw.
struct FlagScope {
    FlagScope(bool& flag, bool value) : flag_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = false; }
    bool& flag_;
};

// Reports a failure caught in the enclosing catch block under the task name.
void ReportCaughtFailure(CVXReport& report, const char* taskName) {
    try {
        throw;
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, taskName);
    } catch (...) {
        report.ReportUnknownError(marvane::AsciiToUtf16(taskName).c_str());
    }
}

}  // namespace

// ---- The row layout of a run ------------------------------------------------------------------

void CVXReport::PrepareRunRowLayout(CVXDetailGrid* grid) {
    ReleaseRunRowLayout();
    runLayoutGrid_ = grid;
    grid->PrepareRowLayout();
    // A cross table has laid out the grid it generated.
    if (grid->GetIsCrossTab()) runLayoutGrid_ = GetDetailGridInEffect();
}

CvxDetailRowLayout* CVXReport::GetRunRowLayout() const {
    return runLayoutGrid_ ? &runLayoutGrid_->GetRowLayout() : nullptr;
}

void CVXReport::ReleaseRunRowLayout() {
    // The groups' run data belongs to the layout of this run.
    auto releaseGroups = [](CVXDetailGrid* grid) {
        if (grid)
            for (int32_t i = 0; i < grid->Groups.GetCount(); ++i)
                grid->Groups.GetAt(i)->ReleaseRunData();
    };
    if (runLayoutGrid_) {
        runLayoutGrid_->GetRowLayout().Clear();
        if (runLayoutGrid_ != detailGrid_.get()) releaseGroups(runLayoutGrid_);
    }
    runLayoutGrid_ = nullptr;
    releaseGroups(detailGrid_.get());
}

void CVXReport::SetRunningDetailGrid(std::shared_ptr<CVXDetailGrid> grid) {
    if (grid == runningGrid_) return;
    if (runningGrid_) {
        if (runLayoutGrid_ == runningGrid_.get()) ReleaseRunRowLayout();
        runningGrid_->CloseRecordset();
    }
    runningGrid_ = std::move(grid);
}

// ---- Generating and destroying the data -------------------------------------------------------

IvxReportHost* CVXReport::FindHostingDesigner() const {
    for (const CVXReport* r = this; r; r = r->parentReport_)
        if (r->hostLink_ && r->hostLink_->IsDesigner()) return r->hostLink_;
    return nullptr;
}

bool CVXReport::GenerateData(bool reload) {
    ++RunCounter;
    createdObjects_.SetRunScope(true);
    if (RunCounter > 1 || DataGenerated) return true;
    const bool designer = FindHostingDesigner() != nullptr;

    {
        // Handlers of Initialize may load data (which then prepares the report although the
        // run has begun) and, with reload, another template.
        FlagScope initializing(Initializing, true);
        FlagScope reloading(ReloadAllowed, reload);
        marvane::RunGuardedVoid("Report::GenerateData", [&] {
            if (!DataFetched) FireInitialize();
            if (DataFetched || !(designer || !SkipQuery)) return;
            const char16_t* connection = FindConnectionString();
            if (!connection || !*connection || QuerySQL.empty()) return;
            const std::u16string connectionText = connection;
            const std::u16string query = QuerySQL;
            std::unique_ptr<CvxDataSourceBase> source =
                CreateDataSource(this, true, connectionText.c_str(), query.c_str());
            PullDataSource(source.get(), this);
            if (!detailGrid_) DataFetched = true;
        });
    }
    for (int32_t i = 0; i < parameters_.GetCount(); ++i) parameters_.GetAt(i)->ApplyFormat();

    bool ok = true;
    CVXDetailGrid* grid = detailGrid_.get();
    if (!DataFetched) {
        ++PreparationNumber;
        if (grid) {
            grid->OpenRecordStore();
            try {
                BeginProgressUI(kTextFetchingRecords);
                CVXRecordset* rs = grid->GetRecordset();
                rs->FetchData();
                if (!DataFetched && designer && rs->GetRecordCount() == 0 && !parentReport_)
                    GenerateSampleData();
            } catch (...) {
                grid->CloseRecordset();
                ReportCaughtFailure(*this, "Report::GenerateData");
                ok = false;
            }
        }
        DataFetched = ok;
    }

    if (ok) {
        try {
            FireProcessBegin();
            if (grid) {
                BeginProgressUI(kTextProcessingData);
                CVXRecordset* rs = grid->GetRecordset();
                rs->CancelRecord();
                rs->ApplySortFields();
                // The row layout fires ProcessEnd at the end of its pass.
                PrepareRunRowLayout(grid);
            } else {
                FireProcessEnd();
            }
            // The run's picture cache is kept in name order already.
            DataGenerated = true;
        } catch (...) {
            EndProgressUI();
            ReportCaughtFailure(*this, "Report::GenerateData");
            ok = false;
        }
    }
    EndProgressUI();
    if (!ok) {
        DestroyData();
        return false;
    }
    return true;
}

bool CVXReport::GenerateDataForDesigner() {
    if (!GenerateData(true)) return false;
    if (RunCounter > 0) --RunCounter;
    return true;
}

void CVXReport::DestroyData() {
    // A call without a level to end changes nothing more than a balanced one would.
    if (RunCounter > 0) --RunCounter;
    if (RunCounter > 0) return;
    marvane::RunGuardedVoid("Report::DestroyData", [&] {
        DataFetched = false;
        DataGenerated = false;
        ReleaseRunRowLayout();
        if (detailGrid_) {
            if (KeepRecordsOnRelease)
                detailGrid_->ReleaseRunOverRecords();
            else
                detailGrid_->CloseRecordset();
        }
        if (runningGrid_) {
            runningGrid_->CloseRecordset();
            runningGrid_.reset();
        }
        ReleaseRunPictures();
        DestroyLoadTargets();
        DestroyScriptHost();
        // The run is over: the next one starts with a full budget.
        if (!parentReport_) runBudget_.reset();
        // What the run's scripts and handlers made ends with it; a client's objects made
        // outside the run stay until their Free or the report's release.
        createdObjects_.SetRunScope(false);
        createdObjects_.FreeReleasable(true);
        // Sub-reports that fetched their own data for this run release it with it.
        std::vector<CVXReport*> children;
        children.swap(deferredReleases_);
        for (CVXReport* child : children)
            if (child && child != this) {
                child->RunCounter = 0;
                child->DestroyData();
            }
    });
}

// ---- Data loaded by program -------------------------------------------------------------------

bool CVXReport::PrepareLoadData() {
    if (RunCounter >= 1 && !Initializing) return true;
    return marvane::RunGuarded("Report::PrepareLoadData", false, [&] {
        PrepareForLoad();
        return true;
    });
}

void CVXReport::CancelLoadData() {
    marvane::RunGuardedVoid("Report::CancelLoadData", [&] {
        if (!DataFetched) return;
        ++RunCounter;
        DestroyData();
    });
}

bool CVXReport::LoadDataFromXML(const char16_t* text) {
    return marvane::RunGuarded("Report::LoadDataFromXML", false, [&] {
        if (RunCounter < 1 || Initializing) PrepareForLoad();
        if (!text) return true;
        CVXRecordset* rs = detailGrid_ ? detailGrid_->GetRecordset() : nullptr;
        CvxTextDataLoadAdaptor adaptor(this, rs);
        return LoadTextData(adaptor, text, DataTextLength(text),
                            kTextDataRecognise, nullptr);
    });
}

bool CVXReport::LoadDataFromURL(const char16_t* url) {
    return marvane::RunGuarded("Report::LoadDataFromURL", false, [&] {
        return LoadTextDataFromLocation(this, nullptr, 0, url, 0, kTextDataRecognise, true);
    });
}

std::u16string CVXReport::ExtractXMLFromURL(const char16_t* url) {
    std::u16string result;
    try {
        BeginProgressUI(kTextFetchingWebData);
        std::u16string path;
        // A location that cannot be read is shown there and leaves the text empty.
        VXWebGuard guard;
        FillWebGuard(guard);
        FetchTextFromFileOrUrl(0, url, result, path, &guard);
        EndProgressUI();
    } catch (...) {
        EndProgressUI();
        ReportCaughtFailure(*this, "Report::ExtractXMLFromURL");
    }
    return result;
}

// ---- Sample rows ------------------------------------------------------------------------------

void CVXReport::GenerateSampleData() {
    CVXRecordset* rs = detailGrid_ ? detailGrid_->GetRecordset() : nullptr;
    if (!rs || rs->GetRecordCount() > 0) return;
    CVXFields& fields = rs->GetFields();

    struct GroupEntry {
        CVXField* field;
        std::u16string name;
        int32_t level = 0;
        int32_t countdown = 0;
        int32_t nextIndex = 0;
        int32_t index = 0;  // the value index of the run under way
    };
    struct PlainEntry {
        CVXField* field;
        std::u16string name;
    };
    auto limited = [](const std::u16string& name) { return name.substr(0, kSampleNameLimit); };
    std::vector<GroupEntry> groups;
    for (int32_t g = 0; g < detailGrid_->Groups.GetCount(); ++g) {
        std::vector<std::u16string> names;
        marvane::SplitText(detailGrid_->Groups.GetAt(g)->ByFields.c_str(), u';', names);
        for (const std::u16string& name : names) {
            if (name.empty()) continue;
            for (int32_t f = 0; f < fields.Count(); ++f) {
                CVXField* field = fields.GetAt(f);
                if (!marvane::StringEqualNoCase(field->Name, name)) continue;
                groups.push_back({field, limited(field->Name)});
                break;
            }
        }
    }
    const int32_t n = static_cast<int32_t>(groups.size());
    for (int32_t i = 0; i < n; ++i) groups[static_cast<size_t>(i)].level = n - i;
    std::vector<PlainEntry> plain;
    for (int32_t f = 0; f < fields.Count(); ++f) {
        CVXField* field = fields.GetAt(f);
        bool isGroup = false;
        for (const GroupEntry& e : groups) isGroup = isGroup || e.field == field;
        if (!isGroup) plain.push_back({field, limited(field->Name)});
    }

    std::minstd_rand random;
    auto restart = [&](GroupEntry& e) {
        random.seed(static_cast<std::minstd_rand::result_type>(e.nextIndex));
        e.index = e.nextIndex++;
        e.countdown = e.level * static_cast<int32_t>(random() % 10 + 1);
    };
    const int64_t now = marvane::CurrentDateTimeValue();
    for (int32_t record = 0; record < kSampleRecordCount; ++record) {
        if (!rs->Append()) return;
        for (size_t i = 0; i < groups.size(); ++i) {
            GroupEntry& e = groups[i];
            if (e.countdown == 0) {
                restart(e);
                for (size_t k = i + 1; k < groups.size(); ++k) restart(groups[k]);
            }
            --e.countdown;
            switch (e.field->GetFieldType()) {
                case kFieldString:
                    e.field->SetAsString(
                        marvane::StringFormat(u"%s %d", e.name, e.index).c_str());
                    break;
                case kFieldInteger:
                    e.field->SetAsInteger(e.index);
                    break;
                case kFieldFloat:
                case kFieldCurrency:
                    // The value index, so that a number grouping shows several groups.
                    e.field->SetAsFloat(e.index);
                    break;
                case kFieldBoolean:
                    e.field->SetAsBoolean(random() % 2 == 0);
                    break;
                case kFieldDateTime:
                    e.field->SetAsDateTime(now + e.index);
                    break;
                default:
                    break;
            }
        }
        random.seed(static_cast<std::minstd_rand::result_type>(record));
        for (const PlainEntry& e : plain) {
            if (random() % 20 == 0) continue;  // left null
            const int64_t next = static_cast<int64_t>(random() % 10000);
            switch (e.field->GetFieldType()) {
                case kFieldString:
                    e.field->SetAsString(
                        marvane::StringFormat(u"%s %d", e.name, static_cast<int32_t>(next))
                            .c_str());
                    break;
                case kFieldInteger:
                    e.field->SetAsInteger(static_cast<int32_t>(next - 5000));
                    break;
                case kFieldBoolean:
                    e.field->SetAsBoolean(next % 2 == 0);
                    break;
                case kFieldDateTime:
                    e.field->SetAsDateTime(now + next);
                    break;
                case kFieldFloat:
                case kFieldCurrency:
                    e.field->SetAsFloat(static_cast<double>(next - 5000) / 100);
                    break;
                default:
                    break;
            }
        }
        if (!rs->Post()) return;
    }
}

}  // namespace vexil
