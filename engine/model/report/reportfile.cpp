// The report's template files: loading a template from a file, a web address, bytes or a text,
// and saving it to a file, a web address or a text.
#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/fontfiles.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/oldtext.h"
#include "engine/model/report/templatefile.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"

namespace vexil {

using marvane::CmvMemory;
using marvane::CvxException;

namespace {

// Language texts.
constexpr int kTextLoadingFromWeb = 26059;
constexpr int kTextCannotOpenFile = 26554;
constexpr int kTextNewerTemplate = 26571;
constexpr int kTextTextFileType = 27000;
// WriteTextFile's encoding: UTF-8 after a byte order mark.
constexpr int kUtf8WithByteOrderMark = 2;

// The template format version this program writes and reads.
constexpr int kFormatVersion = 7;
// The file name shown in the refusal of a save name is cut to this length.
constexpr int kMaxShownNameLength = 512;
// Characters shown on each side of a character that cannot be saved.
constexpr size_t kShownContext = 24;

// A template text that could not be decoded (the report is left empty). While the debug option
// is on, an interactive UI is asked whether to save the text for the developers (a file chosen
// with the save dialog, UTF-8 with a byte order mark); otherwise the error is shown.
void ReportTemplateDecodeError(int textId, const char16_t* text, size_t length) {
    if (!GetTestDumpEnabled() || !marvane::GetEngineUI().IsInteractive() || !text || !length) {
        marvane::ShowLangErrorMessageBox(textId);
        return;
    }
    std::u16string question, fileType = u"文本文件";
    try {
        question = marvane::GetLangText(textId) + marvane::GetLangText(kTextOfferToSave);
        fileType = marvane::GetLangText(kTextTextFileType);
    } catch (...) {
        if (question.empty()) {
            marvane::ShowLangErrorMessageBox(textId);
            return;
        }
    }
    if (marvane::AskYesNo(question) != marvane::kIdYes) return;
    const std::u16string path =
        marvane::GetEngineUI().ShowSaveFileDialog(fileType, u"txt", u"vexil_error.txt");
    if (path.empty()) return;
    try {
        marvane::WriteTextFile(text, static_cast<int>(std::min<size_t>(length, INT32_MAX)),
                               kUtf8WithByteOrderMark, path);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "ReportTemplateDecodeError");
    }
}

bool EndsWithBat(const std::u16string& name) {
    if (name.size() <= 4) return false;
    return marvane::StrCompareAsciiNoCase(name.c_str() + name.size() - 4, ".bat") == 0;
}

// The progress window of a web fetch, stopped on every way out.
class ScopedProgress {
public:
    explicit ScopedProgress(bool show) : shown_(show) {
        if (!shown_) return;
        std::u16string text;
        try {
            text = marvane::GetLangText(kTextLoadingFromWeb);
        } catch (...) {
        }
        marvane::GetEngineUI().StartProgress(text);
    }
    ~ScopedProgress() {
        if (shown_) marvane::GetEngineUI().StopProgress();
    }
    ScopedProgress(const ScopedProgress&) = delete;
    ScopedProgress& operator=(const ScopedProgress&) = delete;

private:
    bool shown_;
};

}  // namespace

// ---- Decoders ---------------------------------------------------------------------------------

void CVXReport::PrepareDecoder(int32_t kind) {
    if (decoder_ && decoderKind_ == kind) {
        decoder_->SetFormatVersion(kind == kTemplateKindOldScrambled ? 6 : kFormatVersion);
        return;
    }
    std::unique_ptr<CvxPropertyDecoderDocBase> decoder;
    switch (kind) {
        case kTemplateKindText:
            decoder = std::make_unique<CvxPropertyDecoderMarvane>();
            break;
        case kTemplateKindJson:
            decoder = std::make_unique<CvxPropertyDecoderJsonPure>();
            break;
        case kTemplateKindScrambled:
            decoder = std::make_unique<CvxPropertyDecoderJsonWR>(7);
            break;
        case kTemplateKindOldScrambled:
            decoder = std::make_unique<CvxPropertyDecoderJsonWR>(6);
            break;
        default:
            throw CvxException("PrepareDecoder failed.");
    }
    decoder_ = std::move(decoder);
    decoderKind_ = kind;
}

void CVXReport::PrepareJsonDecoder(const char16_t* text, size_t length) {
    PrepareDecoder(kTemplateKindJson);
    decoder_->SetText(text, length);
}

bool CVXReport::IsDecoderAtEnd() const {
    for (const CVXReport* r = this; r; r = r->parentReport_)
        if (r->decoder_) return r->decoder_->IsAtTextEnd();
    return true;
}

// ---- Loading ----------------------------------------------------------------------------------

bool CVXReport::LoadTemplateText(const char16_t* text, size_t length) {
    if (RunCounter > 0 && !ReloadAllowed) throw CvxException(kTextReportRunning);
    // A report with a template soon asks for fonts: the system's fonts are read beside the
    // template and data loads.
    marvane::StartSystemFontLoad();
    PrepareDecoder(
        TemplateDecoderKindOf(std::u16string_view(text ? text : u"", text ? length : 0)));
    const int32_t kind = decoderKind_;
    CvxPropertyDecoderDocBase& d = *decoder_;

    // The decoder reads the caller's text only during the load; an embedded report gives up its
    // decoder afterwards.
    struct AfterLoad {
        CVXReport& report;
        ~AfterLoad() {
            if (report.decoder_) report.decoder_->SetText(nullptr, 0);
            if (report.parentReport_) report.decoder_.reset();
        }
    } afterLoad{*this};

    d.SetText(text, length);
    Clear();
    bool ok = false;
    // The document opens with the report's object (the older text form names it "Report"),
    // whose first item is the version.
    bool root =
        d.Next() && (kind == kTemplateKindText ? d.IsObjectProp() && d.GetName() == u"Report"
                                               : d.IsItemBegin());
    if (root && d.Next() && d.IsAtomProp() && d.GetName() == u"Version") {
        std::u16string version = d.GetValue();
        int32_t major = marvane::StrToInt(version.substr(0, version.find(u'.')).c_str());
        if (major > kFormatVersion)
            throw CvxException(marvane::StringFormat(marvane::GetLangText(kTextNewerTemplate),
                                                     kFormatVersion, major));
        ReportVersion = version;
        d.SetFormatVersion(major);
        ok = DecodeReport();
    }
    if (!ok) {
        Clear();
        ReportTemplateDecodeError(kTextNotDecodable, text, length);
    }
    return ok;
}

bool CVXReport::LoadTemplateBytes(const void* bytes, size_t count) {
    std::u16string buffer;
    std::u16string_view text = DecodeTemplateData(bytes, count, buffer);
    if (text.empty()) {
        // Nothing to load is no template: reported, and the report stays as it was.
        ReportTemplateDecodeError(kTextNotDecodable, nullptr, 0);
        return false;
    }
    return LoadTemplateText(text.data(), text.size());
}

bool CVXReport::LoadTemplateFile(std::u16string_view path) {
    CmvMemory bytes;
    marvane::ReadFileToMemory(path, bytes);
    return LoadTemplateBytes(bytes.data(), bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0);
}

bool CVXReport::LoadFromURL(const char16_t* pathOrUrl) {
    return LoadFromLocation(pathOrUrl, nullptr);
}

bool CVXReport::LoadSubReportTemplate(const std::u16string& location, CvxRunBudget& budget) {
    return LoadFromLocation(location.c_str(), &budget);
}

bool CVXReport::LoadFromLocation(const char16_t* pathOrUrl, CvxRunBudget* budget) {
    marvane::StartSystemFontLoad();  // beside reading the file (see LoadTemplateText)
    std::u16string name;
    bool local = true;
    if (!ResolveFileOrUrl(pathOrUrl, name, local)) {
        // A "file:" URL of another host names nothing that can be read.
        if (pathOrUrl && *pathOrUrl) {
            const CvxException e(26509, marvane::RedactSecrets(pathOrUrl).c_str(), 512);
            marvane::ShowTemplateLoadError(pathOrUrl, true, &e);
        }
        return false;
    }
    // A template from a web address is outside input: its scripts run under the untrusted-source
    // profile (also when the load fails half-way).
    untrustedSource_ = !local;
    try {
        ScopedProgress progress(ShowProgressUI);
        bool loaded = false;
        // A sub-report's template follows the rules of the report that names it; the program's
        // own choice follows none. The address it comes from pins this template's origin.
        VXWebGuard guard;
        if (budget && parentReport_) parentReport_->FillWebGuard(guard);
        templateAddress_.clear();
        if (budget) {
            CmvMemory bytes;
            budget->LoadSubReportTemplate(name, local, bytes, &guard);
            loaded = LoadTemplateBytes(bytes.data(),
                                       bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0);
        } else if (local) {
            loaded = LoadTemplateFile(name);
        } else {
            CmvMemory bytes;
            FetchTemplateUrl(name, bytes, &guard);
            loaded = LoadTemplateBytes(bytes.data(),
                                       bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0);
        }
        if (!local) templateAddress_ = guard.connectedAddress;
        // A text that is no template was reported where the decoder gave up.
        if (loaded) LatestLoadedFile = name;
        return loaded;
    } catch (const std::exception& e) {
        if (budget && budget->IsStopped()) throw;
        marvane::ShowTemplateLoadError(name, local, &e);
    } catch (...) {
        marvane::ShowTemplateLoadError(name, local, nullptr);
    }
    return false;
}

// ---- Locations the template names -------------------------------------------------------------

const std::u16string& CVXReport::GetTemplateLocation() const {
    for (const CVXReport* r = this; r; r = r->parentReport_)
        if (!r->LatestLoadedFile.empty()) return r->LatestLoadedFile;
    return LatestLoadedFile;
}

void CVXReport::FillWebGuard(VXWebGuard& guard) const {
    guard = VXWebGuard{};
    if (!IsUntrustedSource()) return;
    guard.untrustedSource = true;
    for (const CVXReport* r = this; r; r = r->parentReport_) {
        if (r->LatestLoadedFile.empty()) continue;
        guard.origin = WebOrigin(r->LatestLoadedFile);
        guard.originAddress = r->templateAddress_;
        break;
    }
}

std::u16string CVXReport::RefusedLocationText(const std::u16string& location) {
    return u"The location '" + marvane::RedactSecrets(location) +
           u"' is refused: a template from an untrusted source may name web addresses only, "
           u"not local files.";
}

void CVXReport::LoadTemplateNamedBytes(const std::u16string& location, CmvMemory& out) {
    out.Free();
    if (IsUntrustedSource()) {
        std::u16string url;
        if (!ResolveUntrustedLocation(location, GetTemplateLocation(), url))
            throw CvxException(RefusedLocationText(location));
        GetRunBudget().ThrowIfStopped();
        VXWebGuard guard;
        FillWebGuard(guard);
        FetchTemplateUrl(url, out, &guard);
        GetRunBudget().CountFetchedBytes(out.size);
        return;
    }
    LoadBinDataFromFileOrURL(location.c_str(), out);
    std::u16string path;
    bool local = true;
    if (ResolveFileOrUrl(location.c_str(), path, local) && !local)
        GetRunBudget().CountFetchedBytes(out.size);
}

bool CVXReport::LoadHtmlResource(const std::u16string& location, std::string& bytes) {
    bytes.clear();
    if (!GetHtmlExternalResources() || location.empty()) return false;
    {
        std::lock_guard<std::mutex> guard(htmlResourcesLock_);
        auto it = htmlResources_.find(location);
        if (it != htmlResources_.end()) {
            if (it->second) bytes = *it->second;
            return it->second != nullptr;
        }
    }
    CmvMemory memory;
    std::shared_ptr<const std::string> loaded;
    CvxRunBudget& budget = GetRunBudget();
    // All HTML resources of a run share one time budget: a slow server delays the run by that
    // much at most, however many addresses its texts name. Once it is spent nothing more is
    // read, and one record says so.
    const int64_t timeLeft = budget.HtmlResourceTimeLeftMs();
    if (timeLeft <= 0) {
        if (budget.TakeHtmlResourceTimeNotice())
            marvane::GetLogWriter().WriteMessage(
                u"HTML text: '" + marvane::RedactSecrets(location) +
                u"' and the resources after it were not read: the HTML resources of this run "
                u"took their " +
                marvane::AsciiToUtf16(std::to_string(GetRunLimits().maxHtmlResourceMs).c_str()) +
                u" ms (the budget HTML.ResourceTimeBudgetSeconds).");
        std::lock_guard<std::mutex> guard(htmlResourcesLock_);
        htmlResources_.emplace(location, nullptr);
        return false;
    }
    try {
        VXWebGuard webGuard;
        FillWebGuard(webGuard);
        webGuard.timeoutMs = timeLeft;
        const auto start = std::chrono::steady_clock::now();
        struct Spent {
            CvxRunBudget& budget;
            std::chrono::steady_clock::time_point start;
            ~Spent() {
                budget.CountHtmlResourceTime(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
            }
        } spent{budget, start};
        if (IsUntrustedSource()) {
            std::u16string url;
            if (!ResolveUntrustedLocation(location, GetTemplateLocation(), url))
                throw CvxException(RefusedLocationText(location));
            budget.ThrowIfStopped();
            LoadDataLocationBytes(url.c_str(), memory, webGuard);
            budget.CountFetchedBytes(memory.size);
        } else {
            // A "file:" URL reads as its local path; the rest goes to the policy as it is.
            std::u16string path;
            bool local = true;
            const bool resolved = ResolveFileOrUrl(location.c_str(), path, local);
            const bool fileUrl = resolved && local && location.size() > 5 &&
                                 marvane::EqualAsciiNoCase(location.substr(0, 5), u"file:");
            LoadDataLocationBytes(fileUrl ? path.c_str() : location.c_str(), memory, webGuard);
            if (resolved && !local) budget.CountFetchedBytes(memory.size);
        }
        loaded = std::make_shared<const std::string>(
            reinterpret_cast<const char*>(memory.data()), memory.size);
    } catch (const std::exception& e) {
        marvane::GetLogWriter().WriteMessage(
                u"HTML text: '" + marvane::RedactSecrets(location) + u"' was not read: " +
                marvane::RedactSecrets(marvane::BuildExceptionMessage(e)));
    }
    std::lock_guard<std::mutex> guard(htmlResourcesLock_);
    htmlResources_.emplace(location, loaded);
    if (loaded) bytes = *loaded;
    return loaded != nullptr;
}

CvxRunBudget& CVXReport::GetRunBudget() {
    CVXReport* root = this;
    while (root->parentReport_) root = root->parentReport_;
    if (!root->runBudget_) root->runBudget_ = std::make_unique<CvxRunBudget>();
    return *root->runBudget_;
}

bool CVXReport::LoadFromFile(const char16_t* pathOrUrl) {
    return marvane::RunGuarded("Report::LoadFromFile", false,
                               [&] { return LoadFromURL(pathOrUrl); });
}

bool CVXReport::LoadFromMemory(const void* bytes, int32_t count) {
    return marvane::RunGuarded("Report::LoadFromMemory", false, [&] {
        return LoadTemplateBytes(bytes ? bytes : "", bytes && count > 0 ? size_t(count) : 0);
    });
}

bool CVXReport::LoadFromStr(const char16_t* text) {
    return marvane::RunGuarded("Report::LoadFromStr", false, [&] {
        if (!text) {
            Clear();
            return true;
        }
        // The text is handed over as its bytes, two per character, without terminator.
        return LoadTemplateBytes(text, marvane::StrLength(text) * sizeof(char16_t));
    });
}

// ---- Saving -----------------------------------------------------------------------------------

void CVXReport::SaveTemplateBytes(CmvMemory& out) {
    std::u16string text;
    WriteTemplateText(text);
    if (text.size() > static_cast<size_t>(INT32_MAX) / 4)
        throw CvxException("The template text is too long.");
    // Text loaded from a template never holds an unpaired surrogate; one set by a program cannot
    // be written as UTF-8. The message shows the plain text around it (the surrogate as U+FFFD).
    if (marvane::FindUnpairedSurrogate(text) != std::u16string::npos) {
        if (SaveKind != kSaveKindPlainJson) {
            const int32_t kind = SaveKind;
            SaveKind = kSaveKindPlainJson;
            try {
                WriteTemplateText(text);
            } catch (...) {
                SaveKind = kind;
                throw;
            }
            SaveKind = kind;
        }
        size_t at = marvane::FindUnpairedSurrogate(text);
        if (at == std::u16string::npos) at = 0;
        const size_t from = at > kShownContext ? at - kShownContext : 0;
        std::u16string around = text.substr(from, at - from + kShownContext);
        marvane::ReplaceUnpairedSurrogates(around);
        throw CvxException(u"The template cannot be saved as UTF-8: the text \"" + around +
                           u"\" holds half of a surrogate pair.");
    }
    marvane::EncodeTextToMemory(text.data(), static_cast<int>(text.size()), marvane::vxtemUTF8,
                                out);
}

bool CVXReport::SaveTemplateToFileOrUrl(const char16_t* nameOrUrl) {
    std::u16string name;
    bool local = true;
    if (!ResolveFileOrUrl(nameOrUrl, name, local)) return true;
    try {
        CmvMemory bytes;
        SaveTemplateBytes(bytes);
        const size_t count = bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0;
        if (local) {
            // A template is never written under the name of a batch file.
            if (EndsWithBat(name))
                throw CvxException(kTextCannotOpenFile, name.c_str(), kMaxShownNameLength);
            marvane::WriteBinaryFile(name, bytes.data(), count);
        } else {
            PostTemplateUrl(name, bytes.data(), count);
        }
        LatestLoadedFile = name;
        return true;
    } catch (const std::exception& e) {
        marvane::ShowTemplateSaveError(name, local, &e);
    } catch (...) {
        marvane::ShowTemplateSaveError(name, local, nullptr);
    }
    return false;
}

bool CVXReport::SaveToFile(const char16_t* pathOrUrl) {
    return marvane::RunGuarded("Report::SaveToFile", false,
                               [&] { return SaveTemplateToFileOrUrl(pathOrUrl); });
}

bool CVXReport::LoadFromBinary(const CVXBinaryObject* binary) {
    return marvane::RunGuarded("Report::LoadFromBinary", false, [&] {
        if (!binary) throw marvane::CmvException(marvane::kErrArgument, u"Report::LoadFromBinary");
        const int32_t size = binary->DataSize();
        return LoadTemplateBytes(binary->DataBuf(), size > 0 ? static_cast<size_t>(size) : 0);
    });
}

bool CVXReport::SaveToBinary(CVXBinaryObject* binary) {
    return marvane::RunGuarded("Report::SaveToBinary", false, [&] {
        if (!binary) throw marvane::CmvException(marvane::kErrArgument, u"Report::SaveToBinary");
        marvane::CmvMemory bytes;
        SaveTemplateBytes(bytes);
        binary->AttachMemory(bytes);
        return true;
    });
}

std::u16string CVXReport::SaveToStr() {
    return marvane::RunGuarded("Report::SaveToStr", std::u16string(), [&] {
        std::u16string text;
        WriteTemplateText(text);
        return text;
    });
}

}  // namespace vexil
