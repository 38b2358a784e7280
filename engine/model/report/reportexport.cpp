// The report's export entry points: option objects, the export events, the package run through
// the installed export service, and the delivery as files or as the report's binary object.
#include "engine/model/report/reportexport.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/package.h"
#include "core/report.h"
#include "core/strings.h"
#include "core/version.h"
#include "engine/model/report/appdata.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"
#include "engine/model/values/values.h"

namespace vexil {

using marvane::CvxException;

namespace {

std::atomic<IvxExportService*> g_exportService{nullptr};

constexpr int kTextNotValidFileName = 26509;

bool IsDesktop() {
    return marvane::GetComponentKind() == marvane::ComponentKind::Desktop;
}

bool EndsWithSeparator(const std::u16string& folder) {
    return !folder.empty() && (folder.back() == u'/' || folder.back() == u'\\');
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs text ("$HOME/Documents" or an absolute
// path in double quotes); empty when the line is missing or malformed.
std::string ParseDocumentsDir(const std::string& text, const std::string& home) {
    size_t at = 0;
    std::string found;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        static const std::string kKey = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(kKey.size());
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
        value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home.empty()) return {};
            value = home + value.substr(5);
        }
        found = value.empty() || value[0] != '/' ? std::string() : value;
    }
    return found;
}

// The ExportBegin and ExportEnd events as far as the report's host link carries them: the abort
// request is cleared before ExportBegin (with the remembered-folder choice) and a request made
// during either event is thrown by CheckAbort.
// ExportBegin starts with no export folder chosen yet.
void StartExportEvent(CVXReport& report, CVXExportOption* option) {
    CVXAppData::Instance().SetFolderChosen(false);
    report.FireExportBegin(option);
}

// The file of block i of a multi-block export.
std::u16string BlockFileName(const CVXExportOption& option, int32_t index) {
    const std::u16string& name = option.FileName;
    if (index == 0) return name;
    if (option.GetExportType() == 3) {
        // The folder the page's img elements name: relative to the page's folder, or an
        // absolute folder as it is.
        const std::u16string& pictures = static_cast<const CVXE2HTMOption&>(option).PicturePath;
        std::u16string prefix = !pictures.empty() && pictures[0] == u'/'
                                    ? pictures
                                    : marvane::GetPathFolder(name) + u"/" + pictures;
        if (!EndsWithSeparator(prefix)) prefix += u'/';
        return marvane::StringFormat(u"%svximg%d.jpg", prefix, index);
    }
    const size_t dot = name.rfind(u'.');
    const size_t separator = name.find_last_of(u"/\\");
    const bool hasDot =
        dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator);
    const std::u16string base = hasDot ? name.substr(0, dot) : name;
    const std::u16string ext = hasDot ? name.substr(dot) : std::u16string();
    return marvane::StringFormat(u"%s_%d%s", base, index, ext);
}

// Writes one block to a file or posts it to a web address.
void SaveBlock(const std::u16string& location, const uint8_t* bytes, int32_t count) {
    std::u16string resolved;
    bool local = true;
    if (ResolveFileOrUrl(location.c_str(), resolved, local) && local &&
        !marvane::IsValidFilePath(resolved))
        throw CvxException(kTextNotValidFileName, resolved.c_str(), 260);
    SaveBinDataToFile(location.c_str(), bytes, count);
}

}  // namespace

IvxExportService::~IvxExportService() = default;

void SetExportService(IvxExportService* service) {
    g_exportService.store(service);
}

IvxExportService* GetExportService() {
    return g_exportService.load();
}

std::u16string GetExportTempFolder() {
    static std::mutex lock;
    static std::u16string folder;
    std::lock_guard<std::mutex> guard(lock);
    // Kept for the life of the process; a folder removed since (a cleaner of old temporary
    // files) is made anew.
    if (!folder.empty() && access(marvane::Utf16ToUtf8(folder).c_str(), W_OK | X_OK) == 0)
        return folder;
    std::string base = Env("TMPDIR");
    if (base.empty() || base[0] != '/') base = "/tmp";
    if (base.back() != '/') base += '/';
    std::string pattern = base + "vexil-export-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw CvxException(u"The temporary export folder cannot be created in " +
                           marvane::Utf8ToUtf16(base.c_str()));
    folder = marvane::Utf8ToUtf16(pattern.c_str()) + u"/";
    return folder;
}

std::u16string GetDocumentsFolder() {
    const std::string home = Env("HOME");
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
        config = home.empty() ? std::string() : home + "/.config";
    std::string documents;
    if (!config.empty()) {
        marvane::CmvMemory bytes;
        try {
            marvane::ReadFileToMemory(marvane::Utf8ToUtf16((config + "/user-dirs.dirs").c_str()),
                                      bytes);
        } catch (const std::exception&) {
            bytes.Free();  // no such file: the home folder serves
        }
        if (bytes.size > 0)
            documents = ParseDocumentsDir(
                std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size), home);
    }
    if (!documents.empty()) {
        std::u16string folder = marvane::Utf8ToUtf16(documents.c_str());
        while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
        if (marvane::CreateDirectoryTree(folder)) return folder;
    }
    if (home.empty() || home[0] != '/') return {};
    std::u16string folder = marvane::Utf8ToUtf16(home.c_str());
    while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    return folder;
}

// ---- Option objects ---------------------------------------------------------------------------

// Scripts may hold the prepared option (it has no parts of its own they can hold): they are told
// before it is freed.
void CVXReport::ReleaseExportOption() {
    NotifyStorageDestroyed(exportOption_.get(), sizeof(CVXExportOption));
    exportOption_.reset();
}

CVXExportOption* CVXReport::CreateExportOption(int32_t exportType) {
    ReleaseExportOption();
    exportOption_.reset(CVXExportOption::Create(exportType, this));
    CVXE2XLSOption* xls = exportOption_ ? exportOption_->GetAsE2XLSOption() : nullptr;
    if (CVXDetailGrid* grid = GetDetailGrid(); xls && grid) {
        VXSpreadsheetGridFacts facts;
        facts.printAdaptMethod = grid->PrintAdaptMethod;
        facts.isCrossTab = grid->GetIsCrossTab();
        facts.columnCount = grid->Columns.GetCount();
        double height = 0;
        GetPaperSizeInUnit(facts.usablePaperWidth, height);
        ApplySpreadsheetGridDefaults(*xls, facts);
    }
    return exportOption_.get();
}

void CVXReport::UnprepareExport() {
    ReleaseExportOption();
}

CVXExportOption* CVXReport::PrepareExport(int32_t exportType) {
    marvane::RunGuardedVoid("Report::PrepareExport", [&] {
        CreateExportOption(exportType);
        StartExportEvent(*this, exportOption_.get());
    });
    return exportOption_.get();
}

// ---- Running an export ------------------------------------------------------------------------

namespace {


}  // namespace

bool CVXReport::ExportToPackage(marvane::CmvBinDataPackage& package) {
    if (!exportOption_) return false;
    IvxExportService* service = GetExportService();
    if (!service)
        throw CvxException("No export writer is installed: the report cannot be exported.");
    // The report's data is prepared for the pass and released after it, whatever happened; a
    // failed GenerateData has already released what it made.
    if (!GenerateData()) return false;
    struct Release {
        CVXReport& report;
        ~Release() { report.DestroyData(); }
    } release{*this};
    return service->ExportToPackage(*this, *exportOption_, package) && package.HasResult();
}

void CVXReport::BuildExportFileName(bool forMail) {
    CVXExportOption* option = exportOption_.get();
    if (!option) return;
    std::u16string folder = marvane::GetPathFolder(option->FileName);
    if (folder.empty()) {
        if (forMail) {
            folder = GetExportTempFolder();
        } else {
            CVXAppData& appData = CVXAppData::Instance();
            appData.Load();
            folder = appData.GetExportPath();
            if (folder.empty()) folder = GetDocumentsFolder();
            if (folder.empty()) {
                std::string current(4096, '\0');
                if (getcwd(current.data(), current.size()))
                    folder = marvane::Utf8ToUtf16(current.c_str());
            }
        }
    }
    if (!folder.empty() && !EndsWithSeparator(folder)) folder += u'/';

    std::u16string name = marvane::GetPathFileName(option->FileName);
    if (name.empty()) name = marvane::RemoveInvalidNameChars(Title);
    if (name.empty()) {
        std::u16string resolved;
        bool local = false;
        if (ResolveFileOrUrl(LatestLoadedFile.c_str(), resolved, local) && local)
            name = std::u16string(marvane::SplitPath(resolved).name);
    }
    if (name.empty()) name = u"vexil7";

    std::u16string path = folder + name;
    if (!marvane::HasFileExtension(option->FileName)) {
        if (const char16_t* ext = option->GetFileExtension()) path += u"." + std::u16string(ext);
    }
    option->FileName = path;
}

bool CVXReport::DoExportToFile(bool open) {
    CVXExportOption* option = exportOption_.get();
    if (!option) return false;
    // The desktop component completes the name; the server library writes it as given.
    if (IsDesktop()) BuildExportFileName(option->MailExportFile);
    bool exported = false;  // a failed export has reported itself
    const bool written = marvane::RunGuardedVoid("Report::DoExportToFile", [&] {
        marvane::CmvBinDataPackage package;
        // A local file may be written by the export itself (a large document is then never
        // held whole in memory); a web address gets the package's bytes.
        std::u16string resolved;
        bool local = false;
        if (ResolveFileOrUrl(option->FileName.c_str(), resolved, local) && local &&
            marvane::IsValidFilePath(resolved))
            package.targetFile = resolved;
        exported = ExportToPackage(package);
        if (!exported || package.fileWritten) return;
        const int32_t blocks = package.GetItemCount();
        if (blocks <= 1) {
            SaveBlock(option->FileName, package.data(), package.size);
            return;
        }
        for (int32_t i = 0; i < blocks; ++i)
            SaveBlock(BlockFileName(*option, i), package.data() + package.GetItemOffset(i),
                      static_cast<int32_t>(package.GetItemLength(i)));
    });
    if (!written || !exported) return false;
    // The event's handler may replace or drop the option object: nothing of it is read after.
    const std::u16string path = option->FileName;
    const std::u16string folder = marvane::GetPathFolder(path);
    const bool openFile = open && !option->AbortOpenFile;
    const bool mail = option->MailExportFile;
    const std::u16string mailTo = option->MailTo, subject = option->MailSubject,
                         text = option->MailText;
    FireExportEnd(exportOption_.get());
    if (IsDesktop()) {
        CVXAppData& appData = CVXAppData::Instance();
        if (appData.IsFolderChosen()) appData.SetExportPath(folder);
        // What the desktop does with the written file, through its engine UI.
        if (openFile) marvane::GetEngineUI().OpenDocument(path);
        if (mail) marvane::GetEngineUI().MailDocument(mailTo, subject, text, path);
    }
    return true;
}

bool CVXReport::Export(bool doneOpen) {
    return marvane::RunGuarded("Report::Export", false, [&] { return DoExportToFile(doneOpen); });
}

bool CVXReport::ExportDirect(int32_t exportType, const char16_t* fileName, bool showOptionDlg,
                             bool doneOpen) {
    // The option dialog is not available here: the export runs as without it.
    (void)showOptionDlg;
    return marvane::RunGuarded("Report::ExportDirect", false, [&] {
        CVXExportOption* option = CreateExportOption(exportType);
        option->FileName = fileName ? fileName : u"";
        StartExportEvent(*this, option);
        const bool done = DoExportToFile(doneOpen);  // with the object the event left
        ReleaseExportOption();
        return done;
    });
}

namespace {

// A new export result in the report's place, filled by the export of the prepared option
// object; null (and nothing kept) when the export fails.
std::unique_ptr<CVXBinaryObject> ExportToNewBinaryObject(CVXReport& report) {
    auto result = std::make_unique<CVXBinaryObject>(&report);
    if (!report.ExportToPackage(*result)) return nullptr;
    return result;
}

}  // namespace

void CVXReport::ReleaseExportResult() {
    NotifyStorageDestroyed(exportResult_.get(), sizeof(CVXBinaryObject));
    exportResult_.reset();
}

CVXBinaryObject* CVXReport::ExportDirectToBinaryObject(int32_t exportType) {
    try {
        CVXExportOption* option = CreateExportOption(exportType);
        StartExportEvent(*this, option);
        // The previous result goes before the new export runs, so no failure can hand it out.
        ReleaseExportResult();
        exportResult_ = ExportToNewBinaryObject(*this);
        FireExportEnd(exportOption_.get());
        ReleaseExportOption();
        return exportResult_.get();
    } catch (...) {
        marvane::report_detail::ReportCaught("Report::ExportDirectToBinaryObject");
    }
    ReleaseExportOption();
    ReleaseExportResult();
    return nullptr;
}

CVXBinaryObject* CVXReport::ExportToBinaryObject() {
    ReleaseExportResult();
    marvane::RunGuardedVoid("Report::ExportToBinaryObject",
                            [&] { exportResult_ = ExportToNewBinaryObject(*this); });
    return exportResult_.get();
}

}  // namespace vexil
