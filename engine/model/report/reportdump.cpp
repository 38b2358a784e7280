// Test data of a report: its template and its detail rows written beside each other so that the
// report can be reloaded and looked at offline (SaveTestData and the error reports that offer
// it), and the cross-table dump: the generated grid of a cross table as an ordinary report.
// Written into the folder asked for or into a private folder of the user's state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/engineui.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/data/datasource.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/report/report.h"
#include "engine/model/report/reportdump.h"
#include "engine/model/report/textoptions.h"

namespace vexil {

namespace {

constexpr char16_t kDumpData[] = u"vexil7_crosstab.txt";
constexpr char16_t kTestData[] = u"vexil7.txt";
constexpr char16_t kTestTemplate[] = u"vexil7.vxf";
// Language texts.
constexpr int kTextUnknownError = 26552;
constexpr char16_t kDumpTemplate[] = u"vexil7_crosstab.vxf";

std::string OsText(const std::u16string& text) {
    return marvane::Utf16ToUtf8(text);
}

// The folder of test data in the user's state: $XDG_STATE_HOME/vexil/testdata, else
// ~/.local/state/vexil/testdata.
std::filesystem::path DefaultTestDataFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::filesystem::path(state) / "vexil" / "testdata";
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw marvane::CvxException("No folder for test data: HOME is not set.");
    return std::filesystem::path(home) / ".local" / "state" / "vexil" / "testdata";
}

// Writes the text as UTF-8 (after a byte order mark when asked) into a file only its owner may
// read and write.
void WritePrivateText(const std::filesystem::path& path, const std::u16string& text,
                      bool byteOrderMark = false) {
    const std::string bytes = (byteOrderMark ? "\xEF\xBB\xBF" : "") + marvane::Utf16ToUtf8(text);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw marvane::CvxException(
            marvane::Utf8ToUtf16("Cannot write '" + path.string() + "': " + std::strerror(errno)));
    bool ok = ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        throw marvane::CvxException(
            marvane::Utf8ToUtf16("Cannot write '" + path.string() + "': " + std::strerror(error)));
}

}  // namespace

void MaskReportConnections(CVXReport& report) {
    report.ConnectionString = MaskCredentials(report.ConnectionString.c_str());
    if (CVXDetailGrid* grid = report.GetDetailGrid())
        if (CVXRecordset* rs = grid->GetRecordset())
            rs->ConnectionString = MaskCredentials(rs->ConnectionString.c_str());
    // Charts' recordsets and sub-reports: collected first, as masking a sub-report walks its
    // own controls.
    std::vector<CVXReport*> children;
    for (CVXControl* c = report.EnumFirstControl(); c; c = report.FindNextControl()) {
        if (CVXChart* chart = c->AsChart())
            if (CVXRecordset* rs = chart->GetRecordset())
                rs->ConnectionString = MaskCredentials(rs->ConnectionString.c_str());
        if (CVXSubReport* sub = c->AsSubReport())
            if (CVXReport* child = sub->GetChildReport(); child && child != &report)
                children.push_back(child);
    }
    for (CVXReport* child : children) MaskReportConnections(*child);
}

namespace {

// The folder asked for (created when missing), or for an empty one or "d:" the private folder.
std::filesystem::path TestDataFolder(const std::u16string& folder) {
    std::filesystem::path target;
    if (folder.empty() || marvane::StrCompareAsciiNoCase(folder.c_str(), "d:") == 0) {
        target = DefaultTestDataFolder();
        std::filesystem::create_directories(target);
        ::chmod(target.c_str(), 0700);
    } else {
        target = std::filesystem::path(OsText(folder));
        std::filesystem::create_directories(target);
    }
    return target;
}

// Asks the text with the offer to save the report's test data (26547) through an interactive
// UI while the debug option is on; else shows it as an error. True when the answer was Yes.
bool AskToSave(const std::u16string& text) {
    if (!GetTestDumpEnabled() || !marvane::GetEngineUI().IsInteractive())
        return marvane::ShowErrorMessageBox(text), false;
    std::u16string offer;
    try {
        offer = marvane::GetLangText(kTextOfferToSave);
    } catch (...) {
    }
    return marvane::AskYesNo(text + offer) == marvane::kIdYes;
}

}  // namespace

bool CVXReport::SaveTestData(const std::u16string& folder, bool plainJson) {
    // The data the page generator reads must not be ended under it.
    if (GetPageEngine().HasPageGenerator()) {
        marvane::ShowTaskPreconditionError(
            "Report::SaveTestData",
            "Pages are being generated; save the test data before or after the run.");
        return false;
    }
    const std::filesystem::path target = TestDataFolder(folder);
    CVXDetailGrid* grid = GetDetailGrid();
    std::u16string data;
    if (grid) {
        CVXRecordset* rs = grid->GetRecordset();
        if (grid->GetIsCrossTab()) {
            // The rows before the cross expansion: a run of the grid as an ordinary one, the
            // grid's settings kept in a scratch copy and taken back afterwards.
            CVXReport kept;
            if (!kept.LoadFromStr(SaveToStr().c_str()) || !kept.GetDetailGrid())
                throw marvane::CvxException("The report cannot be copied for its test data.");
            const bool inRun = RunCounter > 0;
            if (inRun) DestroyData();
            grid->SetIsCrossTab(false);
            try {
                GenerateData();
                data = rs->BuildJsonText();
            } catch (...) {
                if (!inRun) DestroyData();
                grid->Assign(*kept.GetDetailGrid());
                throw;
            }
            if (!inRun) DestroyData();
            if (rs->GetStore()) rs->Empty();
            grid->Assign(*kept.GetDetailGrid());
        } else {
            data = rs->BuildJsonText();
        }
    }
    CVXReport scratch;
    if (!scratch.LoadFromStr(SaveToStr().c_str()))
        throw marvane::CvxException("The report cannot be copied for its test data.");
    MaskReportConnections(scratch);
    scratch.ConnectionString.clear();
    scratch.QuerySQL.clear();
    if (CVXDetailGrid* copy = scratch.GetDetailGrid()) {
        copy->GetRecordset()->ConnectionString = u"XML";
        copy->GetRecordset()->QuerySQL = kTestData;
    }
    scratch.SaveKind = plainJson ? kSaveKindPlainJson : kSaveKindScrambled;
    const std::u16string templateText = scratch.SaveToStr();
    if (templateText.empty()) throw marvane::CvxException("The report's template cannot be saved.");
    if (grid) WritePrivateText(target / OsText(kTestData), data, true);
    WritePrivateText(target / OsText(kTestTemplate), templateText, true);

    const std::u16string shownFolder = marvane::Utf8ToUtf16(target.string());
    std::u16string message = u"报表模板与数据保存至文件 " + shownFolder + u"/" + kTestTemplate;
    if (grid) message += u" 与 " + shownFolder + u"/" + kTestData;
    marvane::ShowMessageBoxIfAllowed(message, marvane::kMbIconInformation);
    return true;
}

bool CVXReport::SaveTestDataWithDialog() {
    const std::u16string folder =
        marvane::GetEngineUI().ShowFolderDialog(u"选择保存报表测试数据的目录", nullptr);
    if (folder.empty()) return false;
    try {
        return SaveTestData(folder, false);
    } catch (...) {
        marvane::ShowUnknownTaskExceptionW(marvane::StringFormat(
            u"保存测试数据到目录文件 '%s',失败，请选择其它保存目录。", folder));
    }
    return false;
}

bool CVXReport::QuickSaveTestData(bool plainJson) {
    if (!GetTestDumpEnabled()) return false;
    try {
        if (SaveTestData(u"d:", plainJson)) return true;
    } catch (...) {
    }
    return SaveTestDataWithDialog();
}

void CVXReport::ReportUnknownError(const char16_t* taskName) {
    std::u16string text;
    try {
        text = marvane::StringFormat(marvane::GetLangText(kTextUnknownError),
                                     std::u16string(taskName ? taskName : u""));
    } catch (...) {
        text = u"An unknown exception occurred while running '" +
               std::u16string(taskName ? taskName : u"") + u"'; the task was stopped.";
    }
    if (AskToSave(text)) SaveTestDataWithDialog();
}

void CVXReport::ReportGenerateError(int textId, const std::u16string& detail) {
    std::u16string text;
    try {
        text = marvane::StringFormat(marvane::GetLangText(textId), detail);
    } catch (...) {
        text = detail;
    }
    if (AskToSave(text)) SaveTestDataWithDialog();
}

bool DumpCrossTabReport(CVXReport& report, const std::u16string& folder, bool plainJson) {
    if (!GetTestDumpEnabled()) return false;
    CVXDetailGrid* own = report.GetDetailGrid();
    if (!own) return false;
    CVXCrossTab* cross = own->GetCrossTab();
    CVXDetailGrid* shown = cross && cross->GetGeneratedGrid() ? cross->GetGeneratedGrid() : own;
    const std::filesystem::path target = TestDataFolder(folder);
    // A scratch copy: the generated grid as the report's own, reading the dumped rows.
    CVXReport scratch;
    if (!scratch.LoadFromStr(report.SaveToStr().c_str()) || !scratch.GetDetailGrid())
        throw marvane::CvxException("The report cannot be copied for the cross-table dump.");
    CVXDetailGrid* grid = scratch.GetDetailGrid();
    grid->Assign(*shown);
    if (grid->GetIsCrossTab()) grid->SetIsCrossTab(false);
    MaskReportConnections(scratch);
    scratch.ConnectionString.clear();
    scratch.QuerySQL.clear();
    grid->GetRecordset()->ConnectionString = u"XML";
    grid->GetRecordset()->QuerySQL = kDumpData;
    scratch.SaveKind = plainJson ? CVXReport::kSaveKindPlainJson : CVXReport::kSaveKindScrambled;
    WritePrivateText(target / OsText(kDumpData), shown->GetRecordset()->BuildJsonText());
    WritePrivateText(target / OsText(kDumpTemplate), scratch.SaveToStr());
    return true;
}

}  // namespace vexil
