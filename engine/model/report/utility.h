// The utility object of a report (the report's Utility property): factories of free-standing
// value objects, number and date formatting, text measuring, path and file helpers, the font
// list, file dialogs and a message box, the response object that scripts fill for the web print
// client, and the process-wide switches that tune messages and text layout for every report of
// the process (stored in core/report.h and engine/model/report/textoptions.h).
//
// Failure rules: every member with a context text runs in the standard guard: a failure is
// reported under "Utility::<member>" ("LoadFontFromDir" and "LoadFontFromFile" for the font loaders) and
// the member returns its neutral value (null, false, 0 or the empty text). The font-list members
// and the switches report nothing. The members that reach the file system (PathFileExist,
// CreatePathOnNeed, LoadFontFromDir, LoadFontFromFile) refuse, with a reported failure, for a
// report from an untrusted source (CVXReport::IsUntrustedSource). Text members return their text
// by value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marvane {
class CmvObjectJson;
}

namespace vexil {

class CVXBigNum;
class CVXBinaryObject;
class CVXDateTime;
class CVXFont;
class CVXPicture;
class CVXRecordset;
class CVXReport;
class CVXTextFormat;

class CVXUtility {
public:
    explicit CVXUtility(CVXReport* owner);
    virtual ~CVXUtility();
    CVXUtility(const CVXUtility&) = delete;
    CVXUtility& operator=(const CVXUtility&) = delete;
    CVXReport* GetOwner() const { return owner_; }

    // ---- Control points of the last CalcCurveControlPoints, in points
    double GetCCPInnerX() const { return innerX_ / 256.0; }
    double GetCCPInnerY() const { return innerY_ / 256.0; }
    double GetCCPOuterX() const { return outerX_ / 256.0; }
    double GetCCPOuterY() const { return outerY_ / 256.0; }
    // The two control points at the middle point of a smooth curve through three points (in
    // points): the coordinates are taken in 1/256 point; a coordinate that is not a number or
    // leaves the 32-bit range fails and keeps the previous points.
    void CalcCurveControlPoints(double x1, double y1, double x2, double y2, double x3, double y3);

    // ---- Process-wide switches (shared by every report; their setters cannot fail)
    static bool GetDisableExceptionMsg();
    static void SetDisableExceptionMsg(bool on);
    static bool GetDisableHttpFailedMsg();
    static void SetDisableHttpFailedMsg(bool on);
    static bool GetDisableNormalMsg();
    static void SetDisableNormalMsg(bool on);
    static bool GetMissingCharBox();
    static void SetMissingCharBox(bool on);
    // Clamped to 0.5 .. 1; NaN changes nothing.
    static double GetShrinkFontMinWidthRatio();
    static void SetShrinkFontMinWidthRatio(double ratio);
    static std::u16string GetTextLeftPunctuations();
    static void SetTextLeftPunctuations(const char16_t* text);
    static std::u16string GetTextRightPunctuations();
    static void SetTextRightPunctuations(const char16_t* text);
    static bool GetTextWrapByWord();
    static void SetTextWrapByWord(bool on);
    static bool GetTextWrapToJustify();
    static void SetTextWrapToJustify(bool on);
    static int32_t GetTooltipHoverTime();
    static void SetTooltipHoverTime(int32_t milliseconds);
    // Turns the diagnostic dumps off.
    static void DisableDebug();
    // A null text is ignored; at most the first 11 characters become the money label text.
    static void SetMoneyLabelText(const char16_t* text);

    // ---- Factories: new objects on the report's created-object list, freed with it
    CVXBigNum* CreateBigNum();              // value 0
    CVXDateTime* CreateDateTime();          // the current local time
    CVXTextFormat* CreateTextFormat();      // the reset defaults
    CVXPicture* CreatePicture();            // empty
    CVXRecordset* CreateRecordset();        // free-standing, owner kind "created"
    CVXBinaryObject* CreateBinaryObject();  // empty

    // ---- Formatting
    std::u16string NumberFormat(double value, const char16_t* format);
    std::u16string NumberFormatToBigHZ(double value, int32_t decimals);
    std::u16string NumberFormatToBigHZAmount(double value);
    // `value` is a date-time in the internal form of CmvDateTime.
    std::u16string DateTimeFormat(int64_t value, const char16_t* format);
    double NumberRound45(double value, int32_t decimals);
    double NumberRound465(double value, int32_t decimals);

    // ---- Text measuring through the font's measuring interface, in pixels. A null format is
    // the default text format; a null font measures nothing (0).
    double FormatTextWidth(const char16_t* text, const CVXTextFormat* format, CVXFont* font);
    double FormatTextHeight(const char16_t* text, double width, const CVXTextFormat* format,
                            CVXFont* font);
    int32_t FormatTextOutLen(const char16_t* text, double width, double height,
                             const CVXTextFormat* format, CVXFont* font);

    // ---- Paths and files
    std::u16string ExtractFileName(const char16_t* path);
    std::u16string ExtractFilePath(const char16_t* path);
    bool PathFileExist(const char16_t* path);
    // Creates every missing folder of the path.
    bool CreatePathOnNeed(const char16_t* path);

    // ---- Fonts
    int32_t GetFontCount();
    // 0-based; the empty text outside the list.
    std::u16string GetFontName(int32_t index);
    bool LoadFontFromDir(const char16_t* folder);
    bool LoadFontFromFile(const char16_t* file);

    // ---- Printers and papers of the print backend. Nothing is reported: a failure or an index
    // outside the list gives 0 or the empty text.
    int32_t GetPrinterCount();
    // 1-based, in the backend's order (the default printer first).
    std::u16string GetPrinterName(int32_t index);
    std::u16string GetDefaultPrinterName();
    // Reads the paper names of the printer (the empty name: the default printer) into the
    // object's paper list and returns their count; the list of the same printer name is kept,
    // so asking again reads nothing. Names keep at most 64 characters.
    int32_t GetPrinterPaperCount(const char16_t* printerName);
    // 1-based into the paper list of the last GetPrinterPaperCount.
    std::u16string GetPrinterPaperName(int32_t index);

    // ---- Dialogs
    // The chosen path; the empty text when the user cancels.
    std::u16string ShowOpenFileDialog(const char16_t* fileType, const char16_t* extension,
                                      const char16_t* defaultFile);
    std::u16string ShowSaveFileDialog(const char16_t* fileType, const char16_t* extension,
                                      const char16_t* defaultFile);
    // Shows nothing here; the empty text.
    std::u16string ShowFolderDialog();
    // A message box with the information icon.
    void Alert(const char16_t* text);

    // ---- Response object (a name set twice keeps the last value; members in key order)
    void AppendResponseBoolean(const char16_t* name, bool value);
    void AppendResponseNumber(const char16_t* name, double value);
    void AppendResponseString(const char16_t* name, const char16_t* value);
    // The response as compact JSON; the response is empty afterwards.
    std::u16string TransferResponse();

private:
    // Throws when the owner report may not reach the file system.
    void CheckFileAccess() const;

    CVXReport* owner_;
    int32_t innerX_ = 0, innerY_ = 0, outerX_ = 0, outerY_ = 0;
    // The paper list of GetPrinterPaperCount and the printer it belongs to; valid once filled
    // (an empty printer name is a name like any other).
    bool paperListValid_ = false;
    std::u16string paperPrinter_;
    std::vector<std::u16string> paperNames_;
    std::unique_ptr<marvane::CmvObjectJson> response_;
};

}  // namespace vexil
