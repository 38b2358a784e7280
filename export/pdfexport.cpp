#include "export/pdfexport.h"

#include <cmath>

#include "core/exceptions.h"
#include "core/package.h"
#include "core/report.h"
#include "engine/model/exportoption.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pageengine.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdfgraphics.h"
#include "export/pdfwriter.h"

namespace vexil {

namespace {

// The Latin-1 bytes of a password; a character beyond U+00FF stops the export rather than
// being cut to another character the user never chose.
std::string PasswordBytes(const std::u16string& password) {
    std::string bytes;
    bytes.reserve(password.size());
    for (char16_t c : password) {
        if (c > 0xFF)
            throw marvane::CvxException(
                u"A PDF password holds a character outside Latin-1 (U+0000-U+00FF); PDF "
                u"passwords cannot hold it, so the document is not written.");
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

// Wipes a password copy before its memory is released.
struct WipedBytes {
    std::string bytes;
    ~WipedBytes() {
        volatile char* p = bytes.data();
        for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    }
};

}  // namespace

void ConfigurePdfWriter(CvxPDFWriter& writer, const CVXE2PDFOption& option,
                        const std::u16string& reportTitle, bool secondAttempt) {
    if (!reportTitle.empty()) writer.title = reportTitle;
    const std::pair<std::u16string*, const std::u16string*> texts[] = {
        {&writer.author, &option.Author},
        {&writer.creator, &option.Creator},
        {&writer.producer, &option.Producer},
        {&writer.subject, &option.Subject},
        {&writer.keywords, &option.Keywords}};
    for (const auto& [target, value] : texts)
        if (!value->empty()) *target = *value;
    writer.compress = option.Compressed;
    writer.embedFonts = option.FontEmbedding;
    writer.allUnicode = secondAttempt || option.AllUnicodeEncode;
    writer.version = option.DocVersion;
}

void ApplyPdfSecurity(marvane::CpdfDocument& document, const CVXE2PDFOption& option) {
    WipedBytes owner{PasswordBytes(option.OwnerPassword)};
    WipedBytes user{PasswordBytes(option.UserPassword)};
    if (!owner.bytes.empty()) {
        if (user.bytes == owner.bytes) user.bytes.clear();
        document.SetEncryption(owner.bytes, user.bytes);
    } else if (!user.bytes.empty()) {
        document.SetEncryptionWithRandomOwner(user.bytes);
    }
    // Mask bits of the options and the document permissions they keep.
    static const struct {
        uint32_t maskBit;
        int32_t permission;
    } kPermissions[] = {{1, marvane::kPdfPermPrint},
                        {2, marvane::kPdfPermModify},
                        {4, marvane::kPdfPermCopy},
                        {8, marvane::kPdfPermAnnotate}};
    int32_t denied = 0;
    for (const auto& p : kPermissions)
        if (!(option.GetPermissionMask() & p.maskBit)) denied |= p.permission;
    if (denied) document.ClearPermissions(denied);
}

namespace {

// A page's paper length in pixels: the recorded length is rounded to 1/256 pixel, which would give
// A4 a page box 0.002 pt narrow; where it is the paper's width or length in the report's unit,
// the unrounded length of that is taken.
double ExactPaperLength(int32_t recorded, const MetafilePageInfo& info, double pixelsPerUnit) {
    const double px = recorded / 256.0;
    for (double inUnit : {info.paperWidthInUnit, info.paperLengthInUnit}) {
        const double exact = inUnit * pixelsPerUnit;
        if (inUnit > 0 && std::fabs(exact - px) <= 1.0 / 128) return exact;
    }
    return px;
}

// Plays the sheets it is handed into the PDF graphics: each one a PDF page of its paper, with
// the report's background picture behind its logical pages, written and freed once played.
class PdfSheetWriter : public IvxSheetConsumer {
public:
    PdfSheetWriter(CVXReport& report, CvxPDFGraphics& graphics)
        : report_(report), graphics_(graphics), font_(report.Font.GetEffectiveFont()) {}

    void BeginSheets(int32_t) override {}

    void AddSheet(const MetafilePage& sheet, const MetafilePageInfo& info) override {
        graphics_.BeginPageInPixels(ExactPaperLength(info.paperWidth, info, report_.PixelsPerUnitX),
                                    ExactPaperLength(info.paperHeight, info, report_.PixelsPerUnitY));
        if (font_) graphics_.SetCurrentFontData(font_);
        CVXReport* owner = sheet.GetReport();
        if (CvxPicture* background = owner ? owner->GetBackgroundImage() : nullptr) {
            // The logical pages of a sheet are laid out on the run's first paper setting.
            const CvxPageEngine& engine = report_.GetPageEngine();
            DrawSheetBackground(graphics_, background, sheet.GetOwner()->PageInfoAt(0),
                                engine.GetPagesPerSheet(), engine.GetDivideSpacing());
        }
        sheet.Play(graphics_);
        graphics_.EndPage();
        graphics_.ResetCurrentPage();
    }

    void EndSheets(const PageMetafile& metafile) override {
        const std::vector<MetafileBookmarkEntry> bookmarks = metafile.GetBookmarks();
        for (size_t i = 0; i < bookmarks.size(); ++i) {
            const MetafileBookmarkEntry& b = bookmarks[i];
            if (i == 0 && b.level == 0)
                graphics_.SetBookmarkRoot(b.text);
            else
                graphics_.AddBookmark(b.level, b.page, b.position, b.text);
        }
        CvxPDFWriter& writer = graphics_.writer();
        if (writer.scanOnly) return;
        for (int32_t i = 0; i < metafile.GetLinkCount(); ++i) {
            const MetafileLink link = metafile.GetLink(i);
            writer.AddLink(link.page, link.rect.left, link.rect.top,
                           link.rect.right - link.rect.left, link.rect.bottom - link.rect.top,
                           link.targetPage, link.targetPosition);
        }
    }

private:
    CVXReport& report_;
    CvxPDFGraphics& graphics_;
    marvane::CmvFont* font_;
};

CvxPageEngineImpl* PageEngineOf(CVXReport& report) {
    return dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
}

}  // namespace

bool WritePDFPages(CVXReport& report, CvxPDFGraphics& graphics, bool generate) {
    CvxPageEngineImpl* engine = PageEngineOf(report);
    if (!engine) throw marvane::CvxException(u"The report has no page engine.");
    PdfSheetWriter sheets(report, graphics);
    if (generate) return engine->GeneratePages(3, false, false, false, &sheets);
    PageMetafile* metafile = engine->GetPageMetafile();
    if (!metafile) return false;
    for (int32_t i = 0; i < metafile->GetPageCount(); ++i) {
        const MetafilePage& page = *metafile->PageAt(i);
        sheets.AddSheet(page, page.GetPageInfo());
    }
    sheets.EndSheets(*metafile);
    return true;
}

int32_t WritePDF(CVXReport& report, CVXE2PDFOption& option, marvane::CmvBinDataPackage& package,
                 bool firstAttempt, bool generate) {
    try {
        CvxPDFGraphics graphics(&report.GetFontPool(), &package);
        CvxPDFWriter& writer = graphics.writer();
        ConfigurePdfWriter(writer, option, report.Title, !firstAttempt);
        if (!graphics.OpenDocument()) throw marvane::CvxException(u"Failed to open PDF writer.");
        ApplyPdfSecurity(*writer.document(), option);
        if (option.SmartEncode && !writer.embedFonts && !writer.allUnicode) {
            // A first pass that writes nothing finds the fonts whose text a single-byte
            // encoding cannot hold; the writing pass gives those Identity-H.
            writer.scanOnly = true;
            writer.StartScan();
            const bool scanned = WritePDFPages(report, graphics, generate);
            writer.scanOnly = false;
            graphics.EndPage();
            if (!scanned) return -1;
        }
        if (!WritePDFPages(report, graphics, generate)) return -1;
        if (CvxPageEngineImpl* engine = PageEngineOf(report))
            if (PageMetafile* metafile = engine->GetPageMetafile()) metafile->TrimPictureCache();
        return graphics.CloseDocument() ? 0 : -1;
    } catch (const marvane::CpdfException& e) {
        if (!firstAttempt || e.pdfError() != marvane::kPdfErrCannotEncode) throw;
        report.EndProgressUI();
        return 1;
    }
}

bool ExportToPDF(CVXReport& report, CVXE2PDFOption& option, marvane::CmvBinDataPackage& package) {
    CvxPageEngineImpl* engine = PageEngineOf(report);
    bool generate = false;
    bool done = false;
    try {
        if (!engine)
            throw marvane::CvxException(u"Page generation is not available: the report's pages "
                                        u"cannot be generated, so no PDF document is written.");
        generate = engine->GetPageCount() == 0;
        int32_t result = WritePDF(report, option, package, true, generate);
        if (result == 1) {
            package.Clear();
            result = WritePDF(report, option, package, false, generate);
        }
        done = result == 0;
    } catch (const std::exception& e) {
        report.EndProgressUI();
        marvane::ShowTaskException(e, "ExportToPDF");
    } catch (...) {
        report.EndProgressUI();
        marvane::ShowUnknownTaskException("ExportToPDF");
    }
    // Pages made for the export go with it; a preview's pages stay.
    if (generate) engine->ReleasePageMetafile();
    if (!done) package.Clear();
    return done;
}

}  // namespace vexil
