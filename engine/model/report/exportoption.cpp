/*
 * Creates the option object for an export type and answers what depends on that type, such as the
 * typed views, the file extension and the file type text. The stored type number alone decides
 * which class an option is cast to, so it must match the class that was built. The PDF defaults
 * are process-wide flags that a PDF option copies when it is constructed, so a later change
 * affects new options only. Spreadsheet options can be adjusted afterwards to the grid being
 * exported.
 */
#include "engine/model/report/exportoption.h"

#include <atomic>

#include "core/engineui.h"
#include "core/lang.h"

namespace vexil {

namespace {
// Each flag stands alone and publishes no other data, so relaxed access is enough. Two flags set
// one after the other may be seen half changed by an option built in between.
std::atomic<bool> g_defaultFontEmbedding{true};
std::atomic<bool> g_defaultAllUnicode{false};
}  // namespace

bool GetDefaultPdfFontEmbedding() {
    return g_defaultFontEmbedding.load(std::memory_order_relaxed);
}

void SetDefaultPdfFontEmbedding(bool embed) {
    g_defaultFontEmbedding.store(embed, std::memory_order_relaxed);
}

bool GetDefaultPdfAllUnicode() {
    return g_defaultAllUnicode.load(std::memory_order_relaxed);
}

void SetDefaultPdfAllUnicode(bool allUnicode) {
    g_defaultAllUnicode.store(allUnicode, std::memory_order_relaxed);
}

CVXExportOption::~CVXExportOption() = default;

CVXExportOption* CVXExportOption::Create(int32_t exportType, CVXReport* owner) {
    // Any number outside 1 to 6 gives an image option, not just 7. The object comes from a plain
    // new and is not recorded here.
    switch (exportType) {
        case 1:
            return new CVXE2XLSOption(owner);
        case 2:
            return new CVXE2TXTOption(owner);
        case 3:
            return new CVXE2HTMOption(owner);
        case 4:
            return new CVXE2RTFOption(owner);
        case 5:
            return new CVXE2PDFOption(owner);
        case 6:
            return new CVXE2CSVOption(owner);
        default:
            return new CVXE2IMGOption(owner);
    }
}

CVXE2XLSOption* CVXExportOption::GetAsE2XLSOption() {
    // A static_cast checks nothing at run time, so the type comparison is what makes this and the
    // following casts valid; another type gives null.
    return exportType_ == 1 ? static_cast<CVXE2XLSOption*>(this) : nullptr;
}
CVXE2TXTOption* CVXExportOption::GetAsE2TXTOption() {
    return exportType_ == 2 ? static_cast<CVXE2TXTOption*>(this) : nullptr;
}
CVXE2HTMOption* CVXExportOption::GetAsE2HTMOption() {
    return exportType_ == 3 ? static_cast<CVXE2HTMOption*>(this) : nullptr;
}
CVXE2RTFOption* CVXExportOption::GetAsE2RTFOption() {
    return exportType_ == 4 ? static_cast<CVXE2RTFOption*>(this) : nullptr;
}
CVXE2PDFOption* CVXExportOption::GetAsE2PDFOption() {
    return exportType_ == 5 ? static_cast<CVXE2PDFOption*>(this) : nullptr;
}
CVXE2CSVOption* CVXExportOption::GetAsE2CSVOption() {
    return exportType_ == 6 ? static_cast<CVXE2CSVOption*>(this) : nullptr;
}
CVXE2IMGOption* CVXExportOption::GetAsE2IMGOption() {
    return exportType_ == 7 ? static_cast<CVXE2IMGOption*>(this) : nullptr;
}
CVXE2CellOption* CVXExportOption::GetAsE2CellOption() {
    // Tests by exclusion: 1, 2, 3, 4 and 6 count as cell options. A new type that is not cell
    // based has to be added to this test.
    return exportType_ == 5 || exportType_ == 7 ? nullptr : static_cast<CVXE2CellOption*>(this);
}

const char16_t* CVXExportOption::GetFileExtension() const {
    switch (exportType_) {
        case 1:
            return static_cast<const CVXE2XLSOption*>(this)->ToXlsxFormat ? u"xlsx" : u"xls";
        case 2:
            return u"txt";
        case 3:
            return u"htm";
        case 4:
            return u"rtf";
        case 5:
            return u"pdf";
        case 6:
            return u"csv";
        default:
            // Reached for every type outside 1 to 6. An image type other than 1, 2, 3 or 5 has no
            // extension, so callers must expect null.
            switch (static_cast<const CVXE2IMGOption*>(this)->ImageType) {
                case 1:
                    return u"bmp";
                case 2:
                    return u"png";
                case 3:
                    return u"jpg";
                case 5:
                    return u"tif";
                default:
                    return nullptr;
            }
    }
}

bool CVXExportOption::ShowOptionDlg() {
    // The flag works once: this call returns true without a dialog and clears it, and the next
    // call asks the user interface again.
    if (AbortShowOptionDlg) {
        AbortShowOptionDlg = false;
        return true;
    }
    return marvane::GetEngineUI().ShowExportOptionDialog(this);
}

std::u16string CVXExportOption::GetFileTypeText() const {
    int id = 0;
    switch (exportType_) {
        case 1:
            // The choice follows the flag at the time of the call, as in GetFileExtension; the
            // type and image cases of both methods have to stay in step.
            id = static_cast<const CVXE2XLSOption*>(this)->ToXlsxFormat ? 27033 : 27003;
            break;
        case 2:
            id = 27000;
            break;
        case 3:
            id = 27002;
            break;
        case 4:
            id = 27010;
            break;
        case 5:
            id = 27009;
            break;
        case 6:
            id = 27001;
            break;
        default:
            switch (static_cast<const CVXE2IMGOption*>(this)->ImageType) {
                case 1:
                    id = 27005;
                    break;
                case 2:
                    id = 27006;
                    break;
                case 3:
                    id = 27007;
                    break;
                case 5:
                    id = 27011;
                    break;
                default:
                    break;  // text 0 does not exist: the lookup fails
            }
            break;
    }
    return marvane::GetLangText(id);
}

CVXE2CellOption::CVXE2CellOption(int32_t exportType, CVXReport* owner)
    : CVXExportOption(exportType, owner) {
    // The spreadsheet and RTF exports follow the printed pages by default.
    if (exportType == 1 || exportType == 4) {
        ExportPageBreak = true;
        ExportPageHeaderFooter = true;
        SameAsPrint = true;
    }
}

CVXE2XLSOption::CVXE2XLSOption(CVXReport* owner) : CVXE2CellOption(1, owner) {}

CVXE2PDFOption::CVXE2PDFOption(CVXReport* owner)
    : CVXExportOption(5, owner),
      FontEmbedding(GetDefaultPdfFontEmbedding()),
      AllUnicodeEncode(GetDefaultPdfAllUnicode()) {}

namespace {
// The mask bit of a permission value 1-4; 0 for any other value.
uint32_t PermissionBit(int32_t permission) {
    // Permission 3 gives 1 << 2, which is 4. The range test also keeps the shift count from going
    // negative or past the width of the mask.
    return permission >= 1 && permission <= 4 ? 1u << (permission - 1) : 0u;
}
}  // namespace

bool CVXE2PDFOption::GetDocPermission(int32_t permission) const {
    // A value outside 1 to 4 has no bit and reads as not granted.
    const uint32_t bit = PermissionBit(permission);
    return bit != 0 && (permissions_ & bit) != 0;
}

void CVXE2PDFOption::SetDocPermission(int32_t permission, bool enabled) {
    // For a value outside 1 to 4 the bit is 0, and both branches then leave the mask as it was.
    const uint32_t bit = PermissionBit(permission);
    if (enabled)
        permissions_ |= bit;
    else
        permissions_ &= ~bit;
}

void ApplySpreadsheetGridDefaults(CVXE2XLSOption& option, const VXSpreadsheetGridFacts& grid) {
    // With any other adapt method the option keeps what it had.
    if (grid.printAdaptMethod != 3 && grid.printAdaptMethod != 4) return;
    // Narrow means an average column width below 1.0: a width of 19 over 20 columns is narrow,
    // over 19 columns it is not. The count test comes first to avoid dividing by zero.
    const bool narrowColumns =
        grid.columnCount > 0 && grid.usablePaperWidth / grid.columnCount < 1.0;
    if (!grid.isCrossTab && !narrowColumns) return;
    // Turns off the three settings that the cell option constructor turns on for spreadsheets.
    // Values set earlier are overwritten, so a caller's own choices have to come after this call.
    option.SameAsPrint = false;
    option.ExportPageBreak = false;
    option.ExportPageHeaderFooter = false;
}

}  // namespace vexil
