#include "export/pdfexport.h"

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/model/exportoption.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencrypt.h"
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

bool ExportToPDF(CVXReport& report, CVXE2PDFOption& option, marvane::CmvBinDataPackage& package) {
    (void)report;
    (void)option;
    (void)package;
    marvane::ShowTaskException(
        marvane::CvxException(u"Page generation is not available: the report's pages cannot be "
                              u"generated, so no PDF document is written."),
        "ExportToPDF");
    return false;
}

}  // namespace vexil
