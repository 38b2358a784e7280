/*
 * Gives a report one object for number and date formatting, object creation, text measuring, path,
 * font and printer queries, dialogs and a JSON response, mostly by handing the call to core,
 * platform or option routines. Much of the work runs inside RunGuarded with a fallback value,
 * while the font-list and printer queries catch exceptions themselves. Created objects are handed
 * to the owner report's list, and the routines that check or create paths or load fonts first ask
 * whether that report comes from an untrusted source. Three things last between calls: the
 * computed curve points, the paper list of the printer last asked for, and the response being
 * collected.
 */
#include "engine/model/report/utility.h"

#include <cmath>

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/format.h"
#include "core/json.h"
#include "core/numerals.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"
#include "platform/printing.h"

namespace vexil {

using marvane::RunGuarded;
using marvane::RunGuardedVoid;

namespace {

// Null becomes an empty view, because building a string_view from a null pointer is undefined. The
// view borrows the caller's characters and must not outlive them.
std::u16string_view ViewOf(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

std::u16string TextOf(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// A coordinate in points as a 32-bit coordinate in 1/256 point (x 256 + 0.5, truncated).
int32_t ToQuarterPointUnits(double points) {
    // Adding 0.5 before the truncation rounds a positive value to the nearest unit: 1.3 points is
    // 332.8, then 333.3, and becomes 333.
    const double v = points * 256 + 0.5;
    // Tested while still a double, since casting a NaN or an out-of-range value to int32_t is
    // undefined. The bounds fit truncation toward zero: -2147483648.5 still becomes -2147483648,
    // while 2147483648.0 has no 32-bit value.
    if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0)
        throw marvane::CvxException(u"The curve point is not a number or lies too far out.");
    return static_cast<int32_t>(v);
}

// Builds the object and moves it into the report's list of created objects, filed under `kind`.
// The list receives the unique_ptr, so callers get a borrowed pointer and must not delete it. The
// report is tested first because without one there is no list to own the object.
template <class T, class... Args>
T* AddCreated(CVXReport* report, int32_t kind, Args&&... args) {
    if (!report) throw marvane::CvxException("The utility object has no report.");
    return report->GetCreatedObjects().Add(std::make_unique<T>(std::forward<Args>(args)...), kind);
}

}  // namespace

// The owner may be null; the methods that need it test for that. The response object exists from
// the start, so the Append methods use it without a test.
CVXUtility::CVXUtility(CVXReport* owner)
    : owner_(owner), response_(std::make_unique<marvane::CmvObjectJson>()) {}

// Defined here, where the response type is complete, as the unique_ptr needs for its deletion.
CVXUtility::~CVXUtility() = default;

// Called first inside the guarded lambdas of the methods that touch files, so the exception passes
// through RunGuarded and stops the call before the path is used. A utility without an owner passes
// the check.
void CVXUtility::CheckFileAccess() const {
    if (owner_ && owner_->IsUntrustedSource())
        throw marvane::CvxException(
            u"Access to files is not allowed for a template from an untrusted source.");
}

// ---- Control points ---------------------------------------------------------------------------

void CVXUtility::CalcCurveControlPoints(double x1, double y1, double x2, double y2, double x3,
                                        double y3) {
    RunGuardedVoid("Utility::CalcCurveControlPoints", [&] {
        // All three points are converted to 1/256 point before anything is calculated, and the
        // members are written last. If one coordinate is rejected, the control points of the
        // previous call therefore stay whole.
        const VXPoint p0{ToQuarterPointUnits(x1), ToQuarterPointUnits(y1)};
        const VXPoint p1{ToQuarterPointUnits(x2), ToQuarterPointUnits(y2)};
        const VXPoint p2{ToQuarterPointUnits(x3), ToQuarterPointUnits(y3)};
        VXPoint inner, outer;
        CalcBezierControlPoints(p0, p1, p2, inner, outer);
        innerX_ = inner.x;
        innerY_ = inner.y;
        outerX_ = outer.x;
        outerY_ = outer.y;
    });
}

// ---- Switches ---------------------------------------------------------------------------------

bool CVXUtility::GetDisableExceptionMsg() { return marvane::AreExceptionMessagesDisabled(); }
void CVXUtility::SetDisableExceptionMsg(bool on) { marvane::SetExceptionMessagesDisabled(on); }
bool CVXUtility::GetDisableHttpFailedMsg() {
    return marvane::AreNetworkFailureMessagesDisabled();
}
void CVXUtility::SetDisableHttpFailedMsg(bool on) {
    marvane::SetNetworkFailureMessagesDisabled(on);
}
bool CVXUtility::GetDisableNormalMsg() { return marvane::AreNormalMessagesDisabled(); }
void CVXUtility::SetDisableNormalMsg(bool on) { marvane::SetNormalMessagesDisabled(on); }
// The vexil:: prefix is essential in these forwarders: an unqualified name would find the member
// itself and recurse without end. The values belong to the process, so setting one through this
// object changes it for other reports too.
bool CVXUtility::GetMissingCharBox() { return vexil::GetMissingCharBox(); }
void CVXUtility::SetMissingCharBox(bool on) { vexil::SetMissingCharBox(on); }
double CVXUtility::GetShrinkFontMinWidthRatio() { return vexil::GetShrinkFontMinWidthRatio(); }
void CVXUtility::SetShrinkFontMinWidthRatio(double ratio) {
    vexil::SetShrinkFontMinWidthRatio(ratio);
}
std::u16string CVXUtility::GetTextLeftPunctuations() { return vexil::GetTextLeftPunctuations(); }
void CVXUtility::SetTextLeftPunctuations(const char16_t* text) {
    vexil::SetTextLeftPunctuations(text);
}
std::u16string CVXUtility::GetTextRightPunctuations() {
    return vexil::GetTextRightPunctuations();
}
void CVXUtility::SetTextRightPunctuations(const char16_t* text) {
    vexil::SetTextRightPunctuations(text);
}
bool CVXUtility::GetTextWrapByWord() { return vexil::GetTextWrapByWord(); }
void CVXUtility::SetTextWrapByWord(bool on) { vexil::SetTextWrapByWord(on); }
bool CVXUtility::GetTextWrapToJustify() { return vexil::GetTextWrapToJustify(); }
void CVXUtility::SetTextWrapToJustify(bool on) { vexil::SetTextWrapToJustify(on); }
int32_t CVXUtility::GetTooltipHoverTime() { return vexil::GetTooltipHoverTime(); }
void CVXUtility::SetTooltipHoverTime(int32_t milliseconds) {
    vexil::SetTooltipHoverTime(milliseconds);
}
// Switches the dumps off for the whole process, not just for this report.
void CVXUtility::DisableDebug() { SetTestDumpEnabled(false); }
void CVXUtility::SetMoneyLabelText(const char16_t* text) { vexil::SetMoneyLabelText(text); }

// ---- Factories --------------------------------------------------------------------------------

CVXBigNum* CVXUtility::CreateBigNum() {
    // The cast gives the null fallback the same pointer type as the lambda's result; a bare
    // nullptr would have a type of its own.
    return RunGuarded("Utility::CreateBigNum", static_cast<CVXBigNum*>(nullptr),
                      [&] { return AddCreated<CVXBigNum>(owner_, kCreatedBigNum, owner_); });
}

CVXDateTime* CVXUtility::CreateDateTime() {
    return RunGuarded("Utility::CreateDateTime", static_cast<CVXDateTime*>(nullptr), [&] {
        CVXDateTime* value = AddCreated<CVXDateTime>(owner_, kCreatedDateTime, owner_);
        // A new date-time starts at the current moment. The list already owns the object here, so
        // it is not leaked if setting the value throws.
        value->SetValue(marvane::CurrentDateTimeValue());
        return value;
    });
}

CVXTextFormat* CVXUtility::CreateTextFormat() {
    // Goes through the format's own CreateListed instead of AddCreated, so AddCreated's test for a
    // missing report does not apply here.
    return RunGuarded("Utility::CreateTextFormat", static_cast<CVXTextFormat*>(nullptr),
                      [&] { return CVXTextFormat::CreateListed(owner_); });
}

CVXPicture* CVXUtility::CreatePicture() {
    return RunGuarded("Utility::CreatePicture", static_cast<CVXPicture*>(nullptr),
                      [&] { return AddCreated<CVXPicture>(owner_, kCreatedPicture, owner_); });
}

CVXRecordset* CVXUtility::CreateRecordset() {
    return RunGuarded("Utility::CreateRecordset", static_cast<CVXRecordset*>(nullptr), [&] {
        // The two constants serve different ends: kCreatedRecordset is the kind given to the
        // report's list, while kOwnerCreated is forwarded to the recordset's constructor.
        return AddCreated<CVXRecordset>(owner_, kCreatedRecordset, owner_,
                                        CVXRecordset::kOwnerCreated);
    });
}

CVXBinaryObject* CVXUtility::CreateBinaryObject() {
    return RunGuarded("Utility::CreateBinaryObject", static_cast<CVXBinaryObject*>(nullptr), [&] {
        return AddCreated<CVXBinaryObject>(owner_, kCreatedBinaryObject, owner_);
    });
}

// ---- Formatting -------------------------------------------------------------------------------

std::u16string CVXUtility::NumberFormat(double value, const char16_t* format) {
    // The format pointer is passed on unchanged, null included, unlike the texts that go through
    // ViewOf or TextOf.
    return RunGuarded("Utility::NumberFormat", std::u16string(),
                      [&] { return marvane::FormatNumberText(value, format); });
}

std::u16string CVXUtility::NumberFormatToBigHZ(double value, int32_t decimals) {
    return RunGuarded("Utility::NumberFormatToBigHZ", std::u16string(),
                      [&] { return marvane::NumberToBigHZText(value, decimals); });
}

std::u16string CVXUtility::NumberFormatToBigHZAmount(double value) {
    return RunGuarded("Utility::NumberFormatToBigHZAmount", std::u16string(),
                      [&] { return marvane::NumberToBigHZAmountText(value); });
}

std::u16string CVXUtility::DateTimeFormat(int64_t value, const char16_t* format) {
    return RunGuarded("Utility::DateTimeFormat", std::u16string(), [&] {
        // The formatter takes a date-time object, so the raw 64-bit value is wrapped in a
        // temporary one first.
        marvane::CmvDateTime dateTime;
        dateTime.SetValue(value);
        return marvane::FormatDateTimeText(dateTime, format);
    });
}

double CVXUtility::NumberRound45(double value, int32_t decimals) {
    return RunGuarded("Utility::NumberRound45", 0.0,
                      [&] { return marvane::RoundHalfUp(value, decimals); });
}

double CVXUtility::NumberRound465(double value, int32_t decimals) {
    return RunGuarded("Utility::NumberRound465", 0.0,
                      [&] { return marvane::RoundHalfToEven(value, decimals); });
}

// ---- Text measuring ---------------------------------------------------------------------------

double CVXUtility::FormatTextWidth(const char16_t* text, const CVXTextFormat* format,
                                   CVXFont* font) {
    // Without a font the three measuring methods return 0. A null text is measured as an empty
    // one, while a null format goes to the font as it is. There is no guard here, so an exception
    // from the font reaches the caller.
    return font ? font->CalcFormatTextWidth(TextOf(text), format) : 0;
}

double CVXUtility::FormatTextHeight(const char16_t* text, double width,
                                    const CVXTextFormat* format, CVXFont* font) {
    return font ? font->CalcFormatTextHeight(TextOf(text), width, format) : 0;
}

int32_t CVXUtility::FormatTextOutLen(const char16_t* text, double width, double height,
                                     const CVXTextFormat* format, CVXFont* font) {
    return font ? font->CalcFormatTextOutLen(TextOf(text), width, height, format) : 0;
}

// ---- Paths and files --------------------------------------------------------------------------

std::u16string CVXUtility::ExtractFileName(const char16_t* path) {
    return RunGuarded("Utility::ExtractFileName", std::u16string(),
                      [&] { return marvane::GetPathFileName(ViewOf(path)); });
}

std::u16string CVXUtility::ExtractFilePath(const char16_t* path) {
    return RunGuarded("Utility::ExtractFilePath", std::u16string(),
                      [&] { return marvane::GetPathFolder(ViewOf(path)); });
}

bool CVXUtility::PathFileExist(const char16_t* path) {
    return RunGuarded("Utility::PathFileExist", false, [&] {
        CheckFileAccess();
        return marvane::PathExists(ViewOf(path));
    });
}

bool CVXUtility::CreatePathOnNeed(const char16_t* path) {
    return RunGuarded("Utility::CreatePathOnNeed", false, [&] {
        CheckFileAccess();
        return marvane::CreateDirectoryTree(ViewOf(path));
    });
}

// ---- Fonts ------------------------------------------------------------------------------------

int32_t CVXUtility::GetFontCount() {
    // A failure looks the same as a system without fonts: the caller gets 0 and no exception.
    try {
        return marvane::GetFontFamilyCount();
    } catch (...) {
        return 0;
    }
}

std::u16string CVXUtility::GetFontName(int32_t index) {
    try {
        // An index for which the font list has no family gives an empty name.
        return marvane::GetFontFamilyName(index).value_or(std::u16string());
    } catch (...) {
        return {};
    }
}

// ---- Printers and papers ----------------------------------------------------------------------

int32_t CVXUtility::GetPrinterCount() {
    try {
        return static_cast<int32_t>(platform::GetPrintBackend().EnumPrinters().size());
    } catch (...) {
        return 0;
    }
}

std::u16string CVXUtility::GetPrinterName(int32_t index) {
    try {
        // The printers are listed afresh on each call, so the list may have changed since
        // GetPrinterCount. An index that no longer fits gives an empty name.
        const std::vector<std::u16string> names = platform::GetPrintBackend().EnumPrinters();
        // Indexes start at 1: with three printers, 3 reads names[2] and 4 gives an empty text.
        // Zero has to be turned away here, or the subtraction below would wrap around to a huge
        // position.
        if (index < 1 || static_cast<size_t>(index) > names.size()) return {};
        return names[static_cast<size_t>(index) - 1];
    } catch (...) {
        return {};
    }
}

std::u16string CVXUtility::GetDefaultPrinterName() {
    try {
        return platform::GetPrintBackend().GetDefaultPrinterName();
    } catch (...) {
        return {};
    }
}

// Fills the paper list that GetPrinterPaperName reads, so it must be called for a printer before
// its paper names are asked for. A null or empty name stands for the default printer.
int32_t CVXUtility::GetPrinterPaperCount(const char16_t* printerName) {
    constexpr size_t kPaperNameLength = 64;
    try {
        const std::u16string name = TextOf(printerName);
        // The list is kept under the name as given, not under the resolved printer, so repeated
        // calls with an empty name do not look up the default printer again. The flag is needed
        // because an empty name could equal a paperPrinter_ that was never filled.
        if (paperListValid_ && name == paperPrinter_)
            return static_cast<int32_t>(paperNames_.size());
        paperPrinter_ = name;
        paperNames_.clear();
        // Marked valid before the backend is asked, so a printer that yields no information is
        // remembered as having 0 papers and is not queried again while its name is repeated. Only
        // an exception takes the mark back.
        paperListValid_ = true;
        platform::IvxPrintBackend& backend = platform::GetPrintBackend();
        const std::u16string printer = name.empty() ? backend.GetDefaultPrinterName() : name;
        platform::PrinterInfo info;
        if (printer.empty() || !backend.GetPrinterInfo(printer, info)) return 0;
        for (const platform::PrinterPaper& paper : info.papers) {
            // Cuts the name at its first null character, so "A4" followed by padding zeros becomes
            // "A4"; with none, find returns npos and substr keeps the whole name. The result is
            // then limited to 64 UTF-16 units.
            std::u16string paperName = paper.name.substr(0, paper.name.find(u'\0'));
            if (paperName.size() > kPaperNameLength) paperName.resize(kPaperNameLength);
            paperNames_.push_back(std::move(paperName));
        }
        return static_cast<int32_t>(paperNames_.size());
    } catch (...) {
        // Drops a half-filled list, so GetPrinterPaperName cannot read part of it and the next
        // call asks the backend again.
        paperListValid_ = false;
        paperNames_.clear();
        return 0;
    }
}

std::u16string CVXUtility::GetPrinterPaperName(int32_t index) {
    // Answers only from the list left by the last GetPrinterPaperCount and never asks the backend.
    // With "A4" and "A5" in it, 2 gives "A5" and 3 an empty text; before a first count each index
    // gives an empty text.
    if (index < 1 || static_cast<size_t>(index) > paperNames_.size()) return {};
    return paperNames_[static_cast<size_t>(index) - 1];
}

bool CVXUtility::LoadFontFromDir(const char16_t* folder) {
    return RunGuarded("LoadFontFromDir", false, [&] {
        CheckFileAccess();
        marvane::RegisterFontFilesInFolder(TextOf(folder));
        // True means that the access check and the registration ended without an exception;
        // otherwise the guard's fallback is false. LoadFontFromFile works the same way.
        return true;
    });
}

bool CVXUtility::LoadFontFromFile(const char16_t* file) {
    return RunGuarded("LoadFontFromFile", false, [&] {
        CheckFileAccess();
        marvane::RegisterFontFile(TextOf(file));
        return true;
    });
}

// ---- Dialogs ----------------------------------------------------------------------------------

std::u16string CVXUtility::ShowOpenFileDialog(const char16_t* fileType, const char16_t* extension,
                                              const char16_t* defaultFile) {
    return RunGuarded("Utility::ShowOpenFileDialog", std::u16string(), [&] {
        // The three texts are copied into strings, null as empty, before they go to the installed
        // engine UI.
        return marvane::GetEngineUI().ShowOpenFileDialog(TextOf(fileType), TextOf(extension),
                                                         TextOf(defaultFile));
    });
}

std::u16string CVXUtility::ShowSaveFileDialog(const char16_t* fileType, const char16_t* extension,
                                              const char16_t* defaultFile) {
    return RunGuarded("Utility::ShowSaveFileDialog", std::u16string(), [&] {
        return marvane::GetEngineUI().ShowSaveFileDialog(TextOf(fileType), TextOf(extension),
                                                         TextOf(defaultFile));
    });
}

std::u16string CVXUtility::ShowFolderDialog() {
    return {};
}

void CVXUtility::Alert(const char16_t* text) {
    marvane::ShowMessageBox(TextOf(text), marvane::kMbOk | marvane::kMbIconInformation);
}

// ---- Response object --------------------------------------------------------------------------

void CVXUtility::AppendResponseBoolean(const char16_t* name, bool value) {
    // The Append methods gather named values in the one response object, where they stay until
    // TransferResponse takes them. A null name is used as an empty one.
    RunGuardedVoid("Utility::AppendResponseBoolean",
                   [&] { response_->object().SetBool(TextOf(name), value); });
}

void CVXUtility::AppendResponseNumber(const char16_t* name, double value) {
    RunGuardedVoid("Utility::AppendResponseNumber",
                   [&] { response_->object().SetNumber(TextOf(name), value); });
}

void CVXUtility::AppendResponseString(const char16_t* name, const char16_t* value) {
    RunGuardedVoid("Utility::AppendResponseString",
                   [&] { response_->object().SetString(TextOf(name), TextOf(value)); });
}

std::u16string CVXUtility::TransferResponse() {
    return RunGuarded("Utility::TransferResponse", std::u16string(), [&] {
        // The text is made before the object is emptied, so if the conversion throws, the gathered
        // values are still there for another try. After a successful transfer the same object
        // starts the next response empty, and a second call in a row returns the text of an object
        // without members.
        std::u16string text = response_->ToText();
        response_->object().Clear();
        return text;
    });
}

}  // namespace vexil
