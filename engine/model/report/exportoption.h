// Export option objects: one object describes one export of a report (its kind, the target
// file, the settings of the writer of that kind). Only the report creates them
// (CVXReport::CreateExportOption); the export events, the writers and the object model read and
// change their fields directly, without range checks.
//
// Layout rule: every option class derives from exactly one base, without virtual inheritance,
// and CVXExportOption is the only class with virtual functions, so a pointer to any option
// object is also a valid pointer to its CVXExportOption part (the C API hands out that address).
//
// Failure rules: nothing here throws, except GetFileTypeText for an image type without a file
// type text (the language-text lookup of text 0 fails as the missing-text policy says).
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class CVXReport;
class CVXE2CellOption;
class CVXE2XLSOption;
class CVXE2TXTOption;
class CVXE2HTMOption;
class CVXE2RTFOption;
class CVXE2PDFOption;
class CVXE2CSVOption;
class CVXE2IMGOption;

// The initial FontEmbedding of every new PDF option object (true until set; the server library
// sets it from its configuration file at start-up) and its initial AllUnicodeEncode (false).
bool GetDefaultPdfFontEmbedding();
void SetDefaultPdfFontEmbedding(bool embed);
bool GetDefaultPdfAllUnicode();
void SetDefaultPdfAllUnicode(bool allUnicode);

class CVXExportOption {
public:
    CVXExportOption(const CVXExportOption&) = delete;
    CVXExportOption& operator=(const CVXExportOption&) = delete;
    virtual ~CVXExportOption();

    // A new object of the kind with its defaults: 1 spreadsheet, 2 text, 3 HTML, 4 RTF, 5 PDF,
    // 6 CSV; any other value gives an image option object (kind 7). The spreadsheet adjustment
    // of the report's detail grid is the report's business (CVXReport::CreateExportOption).
    static CVXExportOption* Create(int32_t exportType, CVXReport* owner);

    // The object itself when ExportType is 1, 2, 3, 4, 5, 6 or 7 respectively, else null.
    CVXE2XLSOption* GetAsE2XLSOption();
    CVXE2TXTOption* GetAsE2TXTOption();
    CVXE2HTMOption* GetAsE2HTMOption();
    CVXE2RTFOption* GetAsE2RTFOption();
    CVXE2PDFOption* GetAsE2PDFOption();
    CVXE2CSVOption* GetAsE2CSVOption();
    CVXE2IMGOption* GetAsE2IMGOption();
    // The object itself unless ExportType is 5 or 7.
    CVXE2CellOption* GetAsE2CellOption();

    // The default extension without the dot ("xlsx"/"xls", "txt", "htm", "rtf", "pdf", "csv",
    // by ImageType "bmp", "png", "jpg", "tif"); null for an image type without one.
    const char16_t* GetFileExtension() const;
    // The language text naming the file type in file filters.
    std::u16string GetFileTypeText() const;

    // The engine UI's option dialog of the export type for this object: true when it was
    // confirmed, or at once (without a dialog) when AbortShowOptionDlg was set, which is cleared.
    bool ShowOptionDlg();

    int32_t GetExportType() const { return exportType_; }
    CVXReport* GetOwner() const { return owner_; }

    bool MailExportFile = false;
    bool AbortShowOptionDlg = false;
    bool AbortOpenFile = false;
    std::u16string FileName;
    std::u16string MailTo;
    std::u16string MailSubject;
    std::u16string MailText;

protected:
    CVXExportOption(int32_t exportType, CVXReport* owner)
        : exportType_(exportType), owner_(owner) {}

private:
    int32_t exportType_;
    CVXReport* owner_;
};

// The options of the cell-grid exports (spreadsheet, text, HTML, RTF, CSV); never made alone.
class CVXE2CellOption : public CVXExportOption {
public:
    bool ColumnAsDetailGrid = false;
    bool ColumnTitleForbidRepeat = false;
    bool ExportPageBreak = false;
    bool ExportPageHeaderFooter = false;
    bool OnlyExportDetailGrid = false;
    bool OnlyExportPureText = false;
    bool SameAsPrint = false;
    bool SupressEmptyLines = false;

protected:
    CVXE2CellOption(int32_t exportType, CVXReport* owner);
};

class CVXE2XLSOption : public CVXE2CellOption {
public:
    explicit CVXE2XLSOption(CVXReport* owner);
    bool ToXlsxFormat = true;
    int32_t MinColumnWidth = 2;
    int32_t MinRowHeight = 1;
    int32_t NewSheetRows = 0;
    bool ExpandRowHeight = false;
    bool NewSheetByGroup = false;
    std::u16string NewSheetGroupText;
    bool SkipShape = false;
    double PageLeftMargin = 0.0;
    double PageRightMargin = 0.0;
    double PageTopMargin = 0.0;
    double PageBottomMargin = 0.0;
};

class CVXE2TXTOption : public CVXE2CellOption {
public:
    explicit CVXE2TXTOption(CVXReport* owner) : CVXE2CellOption(2, owner) {}
    bool UsingTabChar = true;
    int32_t TextEncode = 2;  // tagVXTextEncodeMode
};

class CVXE2HTMOption : public CVXE2CellOption {
public:
    explicit CVXE2HTMOption(CVXReport* owner) : CVXE2CellOption(3, owner) {}
    std::u16string PicturePath = u"img";
};

class CVXE2RTFOption : public CVXE2CellOption {
public:
    explicit CVXE2RTFOption(CVXReport* owner) : CVXE2CellOption(4, owner) {}
    std::u16string Author;
    std::u16string Creator;
};

class CVXE2CSVOption : public CVXE2CellOption {
public:
    explicit CVXE2CSVOption(CVXReport* owner) : CVXE2CellOption(6, owner) {}
    std::u16string DelimiterChar = u",";
    std::u16string QuoteText = u"\"";
    int32_t TextEncode = 2;  // tagVXTextEncodeMode
};

class CVXE2PDFOption : public CVXExportOption {
public:
    explicit CVXE2PDFOption(CVXReport* owner);

    // Whether the permission (tagVXPDFDocPermission: 1 print, 2 edit all, 3 copy, 4 edit) is
    // allowed; false for any other value.
    bool GetDocPermission(int32_t permission) const;
    // Allows or denies the permission; any other value changes nothing.
    void SetDocPermission(int32_t permission, bool enabled);
    // The mask: bit value 1 print, 2 edit all, 4 copy, 8 edit; all bits set by default.
    uint32_t GetPermissionMask() const { return permissions_; }

    std::u16string Author;
    std::u16string Creator;
    std::u16string Producer;
    std::u16string Subject;
    std::u16string Keywords;
    std::u16string OwnerPassword;
    std::u16string UserPassword;
    std::u16string DocVersion = u"1.4";
    bool Compressed = true;
    bool FontEmbedding;
    bool AllUnicodeEncode;
    bool SmartEncode = true;

private:
    uint32_t permissions_ = 0xFFFFFFFFu;
};

class CVXE2IMGOption : public CVXExportOption {
public:
    explicit CVXE2IMGOption(CVXReport* owner) : CVXExportOption(7, owner) {}
    int32_t ImageType = 5;  // tagVXExportImageType
    int32_t DPI = 96;
    bool DrawPageBox = true;
    bool AllInOne = false;
    int32_t VertGap = 0;
};

// The facts of a report's detail grid that the spreadsheet defaults depend on.
struct VXSpreadsheetGridFacts {
    int32_t printAdaptMethod = 0;  // tagVXColumnPrintAdaptMethod
    bool isCrossTab = false;
    int32_t columnCount = 0;
    double usablePaperWidth = 0;  // paper width minus the side margins, in the report's unit
};

// A report grid whose adapt method resizes or shrinks it (3, 4) and that is a cross table or
// whose columns get less than one unit of paper each is exported as one flat table: SameAsPrint,
// ExportPageBreak and ExportPageHeaderFooter are cleared. Other grids keep the defaults.
void ApplySpreadsheetGridDefaults(CVXE2XLSOption& option, const VXSpreadsheetGridFacts& grid);

}  // namespace vexil
