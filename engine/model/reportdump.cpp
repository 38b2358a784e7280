// The cross-table dump: the generated grid of a cross table as an ordinary report, its template
// and its rows written beside each other so that the generated data can be reloaded and looked
// at without the cross table. Written only while test dumps are switched on, into the folder
// asked for or into a private folder of the user's state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/data/datasource.h"
#include "engine/data/recordset.h"
#include "engine/model/controltypes.h"
#include "engine/model/crosstab.h"
#include "engine/model/detailgrid.h"
#include "engine/model/report.h"
#include "engine/model/reportdump.h"
#include "engine/model/textoptions.h"

namespace vexil {

namespace {

constexpr char16_t kDumpData[] = u"vexil7_crosstab.txt";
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

// Writes the text as UTF-8 into a file only its owner may read and write.
void WritePrivateText(const std::filesystem::path& path, const std::u16string& text) {
    const std::string bytes = marvane::Utf16ToUtf8(text);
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

// Every connection string of the report and of its sub-reports without its credentials.
void MaskConnections(CVXReport& report) {
    report.ConnectionString = MaskCredentials(report.ConnectionString.c_str());
    if (CVXDetailGrid* grid = report.GetDetailGrid())
        if (CVXRecordset* rs = grid->GetRecordset())
            rs->ConnectionString = MaskCredentials(rs->ConnectionString.c_str());
    for (CVXControl* c = report.EnumFirstControl(); c; c = report.FindNextControl())
        if (CVXSubReport* sub = c->AsSubReport())
            if (CVXReport* child = sub->GetChildReport(); child && child != &report)
                MaskConnections(*child);
}

}  // namespace

bool DumpCrossTabReport(CVXReport& report, const std::u16string& folder, bool plainJson) {
    if (!GetTestDumpEnabled()) return false;
    CVXDetailGrid* own = report.GetDetailGrid();
    if (!own) return false;
    CVXCrossTab* cross = own->GetCrossTab();
    CVXDetailGrid* shown = cross && cross->GetGeneratedGrid() ? cross->GetGeneratedGrid() : own;
    std::filesystem::path target;
    if (folder.empty()) {
        target = DefaultTestDataFolder();
        std::filesystem::create_directories(target);
        ::chmod(target.c_str(), 0700);
    } else {
        target = std::filesystem::path(OsText(folder));
        std::filesystem::create_directories(target);
    }
    // A scratch copy: the generated grid as the report's own, reading the dumped rows.
    CVXReport scratch;
    if (!scratch.LoadFromStr(report.SaveToStr().c_str()) || !scratch.GetDetailGrid())
        throw marvane::CvxException("The report cannot be copied for the cross-table dump.");
    CVXDetailGrid* grid = scratch.GetDetailGrid();
    grid->Assign(*shown);
    if (grid->GetIsCrossTab()) grid->SetIsCrossTab(false);
    MaskConnections(scratch);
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
