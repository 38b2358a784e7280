// Script classes beside the report tree: the export options (ExportOption and its subclasses for
// each export kind), the report's printer settings (Printer) and its utility object (Utility).
//
// Failure rules:
// - Option and printer setters store what they are given, without range checks; the forwarded
//   printer and utility operations report their own failures and give their neutral values.
// - Under the untrusted-source profile, writes of stored file locations (`FileName`,
//   `PicturePath`), the members that reach the file system and every process-wide setting (the
//   Utility switches, `DisableDebug`, `SetMoneyLabelText`) are refused with a report; the member
//   then changes nothing and gives its neutral value.
// - The TextFormat and Font arguments of the measuring members must be objects of those classes
//   (null or undefined: the default format, resp. no font); anything else is a TypeError.
#include <type_traits>

#include "engine/data/recordset.h"
#include "engine/model/exportoption.h"
#include "engine/model/font.h"
#include "engine/model/picture.h"
#include "engine/model/printer.h"
#include "engine/model/utility.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// A stored text field whose write is refused under the untrusted-source profile.
template <ScriptClassId C, class T, std::u16string T::*Field>
JSValueRef SetLocationField(MemberCall& c) {
    const std::u16string v = c.Text(0);
    T* self = c.This<T>(C);
    const std::string task = std::string(ScriptClassName(C)) + "::" + c.MemberName() + " Write";
    if (!RefuseUntrustedAccess(c, task.c_str())) self->*Field = v;
    return c.Undefined();
}
#define VX_LOCATION_FIELD(C, T, NAME)                          \
    VX_SCRIPT_PROPERTY(#NAME, (GetField<C, T, &T::NAME>),      \
                       (SetLocationField<C, T, &T::NAME>))

// ---- Export options ---------------------------------------------------------------------------

CVXExportOption* OptThis(MemberCall& c) {
    return c.This<CVXExportOption>(kClsExportOption);
}

// A cast: the option itself in the class (its export type's class for E2CellOption), or null.
template <class T, T* (CVXExportOption::*As)(), ScriptClassId Cls>
JSValueRef OptionCast(MemberCall& c) {
    CVXExportOption* self = OptThis(c);
    T* target = (self->*As)();
    return WrapExportOption(c.ctx, target ? self : nullptr, Cls);
}
#define VX_OPTION_CAST(NAME, T, CLS) \
    VX_SCRIPT_GETTER(#NAME, (OptionCast<T, &CVXExportOption::Get##NAME, CLS>))

#define VX_OPTION_FIELD(NAME) VX_SCRIPT_FIELD(kClsExportOption, CVXExportOption, NAME)

const ScriptMember kExportOptionMembers[] = {
    VX_OPTION_CAST(AsE2CellOption, CVXE2CellOption, kClsE2CellOption),
    VX_OPTION_CAST(AsE2CSVOption, CVXE2CSVOption, kClsE2CSVOption),
    VX_OPTION_CAST(AsE2HTMOption, CVXE2HTMOption, kClsE2HTMOption),
    VX_OPTION_CAST(AsE2IMGOption, CVXE2IMGOption, kClsE2IMGOption),
    VX_OPTION_CAST(AsE2PDFOption, CVXE2PDFOption, kClsE2PDFOption),
    VX_OPTION_CAST(AsE2RTFOption, CVXE2RTFOption, kClsE2RTFOption),
    VX_OPTION_CAST(AsE2TXTOption, CVXE2TXTOption, kClsE2TXTOption),
    VX_OPTION_CAST(AsE2XLSOption, CVXE2XLSOption, kClsE2XLSOption),
    VX_SCRIPT_GETTER("ExportType", [](MemberCall& c) { return c.Result(OptThis(c)->GetExportType()); }),
    VX_LOCATION_FIELD(kClsExportOption, CVXExportOption, FileName),
    VX_OPTION_FIELD(MailSubject),
    VX_OPTION_FIELD(MailText),
    VX_OPTION_FIELD(MailTo),
};

#define VX_CELL_OPTION_FIELD(NAME) VX_SCRIPT_FIELD(kClsE2CellOption, CVXE2CellOption, NAME)

const ScriptMember kE2CellOptionMembers[] = {
    VX_CELL_OPTION_FIELD(ColumnAsDetailGrid),
    VX_CELL_OPTION_FIELD(ColumnTitleForbidRepeat),
    VX_CELL_OPTION_FIELD(ExportPageBreak),
    VX_CELL_OPTION_FIELD(ExportPageHeaderFooter),
    VX_CELL_OPTION_FIELD(OnlyExportDetailGrid),
    VX_CELL_OPTION_FIELD(OnlyExportPureText),
    VX_CELL_OPTION_FIELD(SameAsPrint),
    VX_CELL_OPTION_FIELD(SupressEmptyLines),
};

#define VX_XLS_FIELD(NAME) VX_SCRIPT_FIELD(kClsE2XLSOption, CVXE2XLSOption, NAME)

const ScriptMember kE2XLSOptionMembers[] = {
    VX_XLS_FIELD(ExpandRowHeight),   VX_XLS_FIELD(MinColumnWidth),  VX_XLS_FIELD(MinRowHeight),
    VX_XLS_FIELD(NewSheetByGroup),   VX_XLS_FIELD(NewSheetGroupText), VX_XLS_FIELD(NewSheetRows),
    VX_XLS_FIELD(PageBottomMargin),  VX_XLS_FIELD(PageLeftMargin),  VX_XLS_FIELD(PageRightMargin),
    VX_XLS_FIELD(PageTopMargin),     VX_XLS_FIELD(SkipShape),       VX_XLS_FIELD(ToXlsxFormat),
};

const ScriptMember kE2HTMOptionMembers[] = {
    VX_LOCATION_FIELD(kClsE2HTMOption, CVXE2HTMOption, PicturePath),
};

const ScriptMember kE2TXTOptionMembers[] = {
    VX_SCRIPT_FIELD(kClsE2TXTOption, CVXE2TXTOption, TextEncode),
    VX_SCRIPT_FIELD(kClsE2TXTOption, CVXE2TXTOption, UsingTabChar),
};

const ScriptMember kE2CSVOptionMembers[] = {
    VX_SCRIPT_FIELD(kClsE2CSVOption, CVXE2CSVOption, DelimiterChar),
    VX_SCRIPT_FIELD(kClsE2CSVOption, CVXE2CSVOption, QuoteText),
    VX_SCRIPT_FIELD(kClsE2CSVOption, CVXE2CSVOption, TextEncode),
};

const ScriptMember kE2RTFOptionMembers[] = {
    VX_SCRIPT_FIELD(kClsE2RTFOption, CVXE2RTFOption, Author),
    VX_SCRIPT_FIELD(kClsE2RTFOption, CVXE2RTFOption, Creator),
};

#define VX_PDF_FIELD(NAME) VX_SCRIPT_FIELD(kClsE2PDFOption, CVXE2PDFOption, NAME)

const ScriptMember kE2PDFOptionMembers[] = {
    VX_PDF_FIELD(AllUnicodeEncode), VX_PDF_FIELD(Author),        VX_PDF_FIELD(Compressed),
    VX_PDF_FIELD(Creator),          VX_PDF_FIELD(DocVersion),    VX_PDF_FIELD(FontEmbedding),
    VX_PDF_FIELD(Keywords),         VX_PDF_FIELD(OwnerPassword), VX_PDF_FIELD(Producer),
    VX_PDF_FIELD(SmartEncode),      VX_PDF_FIELD(Subject),       VX_PDF_FIELD(UserPassword),
    VX_SCRIPT_METHOD("GetDocPermission",
                     [](MemberCall& c) {
                         const int32_t permission = c.Int(0);
                         return c.Result(c.This<CVXE2PDFOption>(kClsE2PDFOption)
                                             ->GetDocPermission(permission));
                     }),
    VX_SCRIPT_METHOD("SetDocPermission",
                     [](MemberCall& c) {
                         const int32_t permission = c.Int(0);
                         const bool enabled = c.Bool(1);
                         c.This<CVXE2PDFOption>(kClsE2PDFOption)
                             ->SetDocPermission(permission, enabled);
                         return c.Undefined();
                     }),
};

#define VX_IMG_FIELD(NAME) VX_SCRIPT_FIELD(kClsE2IMGOption, CVXE2IMGOption, NAME)

const ScriptMember kE2IMGOptionMembers[] = {
    VX_IMG_FIELD(AllInOne), VX_IMG_FIELD(DPI),      VX_IMG_FIELD(DrawPageBox),
    VX_IMG_FIELD(ImageType), VX_IMG_FIELD(VertGap),
};

// ---- Printer ----------------------------------------------------------------------------------

CVXPrinter* PrnThis(MemberCall& c) {
    return c.This<CVXPrinter>(kClsPrinter);
}

// A printer setting read and written through the printer's operations.
template <auto Get, auto Set>
JSValueRef GetPrinterValue(MemberCall& c) {
    return c.Result((PrnThis(c)->*Get)());
}
template <auto Get, auto Set>
JSValueRef SetPrinterValue(MemberCall& c) {
    using V = std::remove_cvref_t<decltype((std::declval<CVXPrinter&>().*Get)())>;
    const V v = c.ArgAs<V>(0);
    (PrnThis(c)->*Set)(v);
    return c.Undefined();
}
#define VX_PRINTER_VALUE_AS(NAME, GET, SET)                                          \
    VX_SCRIPT_PROPERTY(NAME, (GetPrinterValue<&CVXPrinter::GET, &CVXPrinter::SET>), \
                       (SetPrinterValue<&CVXPrinter::GET, &CVXPrinter::SET>))
#define VX_PRINTER_VALUE(NAME) VX_PRINTER_VALUE_AS(#NAME, Get##NAME, Set##NAME)

// A design setting: read from its field, written through the setter that applies a change to the
// current margins.
template <auto Field, auto Set>
JSValueRef SetDesignValue(MemberCall& c) {
    using V = std::remove_cvref_t<decltype(std::declval<CVXPrinter&>().*Field)>;
    const V v = c.ArgAs<V>(0);
    (PrnThis(c)->*Set)(v);
    return c.Undefined();
}
#define VX_PRINTER_DESIGN(NAME)                                                    \
    VX_SCRIPT_PROPERTY(#NAME, (GetField<kClsPrinter, CVXPrinter, &CVXPrinter::NAME>), \
                       (SetDesignValue<&CVXPrinter::NAME, &CVXPrinter::Set##NAME>))
#define VX_PRINTER_FIELD(NAME) VX_SCRIPT_FIELD(kClsPrinter, CVXPrinter, NAME)
#define VX_PRINTER_QUERY(NAME, OP) \
    VX_SCRIPT_GETTER(#NAME, [](MemberCall& c) { return c.Result(PrnThis(c)->OP()); })

const ScriptMember kPrinterMembers[] = {
    VX_PRINTER_FIELD(BottomMargin),
    VX_PRINTER_QUERY(CanCollate, GetCanCollate),
    VX_PRINTER_QUERY(CanDuplex, GetCanDuplex),
    VX_PRINTER_VALUE(Collate),
    VX_PRINTER_VALUE(Copies),
    VX_PRINTER_FIELD(CurPageNo),
    VX_PRINTER_DESIGN(DesignBottomMargin),
    VX_PRINTER_DESIGN(DesignLeftMargin),
    VX_PRINTER_DESIGN(DesignPaperLength),
    VX_PRINTER_DESIGN(DesignPaperName),
    VX_PRINTER_DESIGN(DesignPaperOrientation),
    VX_PRINTER_DESIGN(DesignPaperSize),
    VX_PRINTER_DESIGN(DesignPaperWidth),
    VX_PRINTER_DESIGN(DesignPrinterName),
    VX_PRINTER_DESIGN(DesignRightMargin),
    VX_PRINTER_DESIGN(DesignTopMargin),
    VX_PRINTER_VALUE(Duplex),
    VX_PRINTER_FIELD(LeftMargin),
    VX_PRINTER_QUERY(Online, GetOnline),
    VX_PRINTER_FIELD(PageCount),
    // PaperKind and PaperSize are one setting.
    VX_PRINTER_VALUE_AS("PaperKind", GetPaperSize, SetPaperSize),
    VX_PRINTER_VALUE(PaperLength),
    VX_PRINTER_VALUE(PaperName),
    VX_PRINTER_VALUE(PaperOrientation),
    VX_PRINTER_VALUE(PaperSize),
    VX_PRINTER_VALUE(PaperSource),
    VX_PRINTER_VALUE(PaperWidth),
    VX_PRINTER_VALUE(PrinterName),
    VX_PRINTER_FIELD(PrintOffsetSaveToLocal),
    VX_PRINTER_FIELD(PrintOffsetX),
    VX_PRINTER_FIELD(PrintOffsetY),
    VX_PRINTER_FIELD(PrintPageType),
    VX_PRINTER_FIELD(PrintRangeType),
    VX_PRINTER_FIELD(PrintRotation),
    VX_PRINTER_FIELD(RightMargin),
    VX_PRINTER_FIELD(SelectionPrintPages),
    VX_PRINTER_FIELD(SheetPages),
    VX_PRINTER_FIELD(SheetPaperSize),
    VX_PRINTER_QUERY(SupportCustomPaper, SupportCustomPaper),
    VX_PRINTER_FIELD(TopMargin),
    VX_SCRIPT_METHOD("SetCustomPaperSize",
                     [](MemberCall& c) {
                         const double width = c.Num(0), length = c.Num(1);
                         PrnThis(c)->SetCustomPaperSize(width, length);
                         return c.Undefined();
                     }),
};

// ---- Utility ----------------------------------------------------------------------------------

CVXUtility* UtlThis(MemberCall& c) {
    return c.This<CVXUtility>(kClsUtility);
}

// A process-wide switch: read by everyone, written only outside the untrusted-source profile.
template <auto Get, auto Set>
JSValueRef GetSwitch(MemberCall& c) {
    UtlThis(c);
    return c.Result(Get());
}
template <auto Get, auto Set>
JSValueRef SetSwitch(MemberCall& c) {
    using V = std::remove_cvref_t<decltype(Get())>;
    V v = c.ArgAs<V>(0);
    UtlThis(c);
    const std::string task = "Utility::" + c.MemberName() + " Write";
    if (RefuseUntrustedAccess(c, task.c_str())) return c.Undefined();
    if constexpr (std::is_same_v<V, std::u16string>)
        Set(v.c_str());
    else
        Set(v);
    return c.Undefined();
}
#define VX_UTILITY_SWITCH(NAME)                                                        \
    VX_SCRIPT_PROPERTY(#NAME, (GetSwitch<&CVXUtility::Get##NAME, &CVXUtility::Set##NAME>), \
                       (SetSwitch<&CVXUtility::Get##NAME, &CVXUtility::Set##NAME>))
#define VX_UTILITY_CCP(NAME) \
    VX_SCRIPT_GETTER(#NAME, [](MemberCall& c) { return c.Result(UtlThis(c)->Get##NAME()); })

// A value object made by a Create member, in its class.
template <class T, T* (CVXUtility::*Create)(), ScriptClassId Cls>
JSValueRef CreateValue(MemberCall& c) {
    T* made = (UtlThis(c)->*Create)();
    if constexpr (std::is_base_of_v<CVXObject, T>)
        return WrapEngineObject(c.ctx, made, Cls);
    else
        return WrapValue(c.ctx, made, Cls);
}
#define VX_UTILITY_CREATE(T, CLS) \
    VX_SCRIPT_METHOD("Create" #T, (CreateValue<CVX##T, &CVXUtility::Create##T, CLS>))

// An optional object argument: null or undefined give null, an object of another class is a
// TypeError.
template <class T>
T* OptionalObjArg(MemberCall& c, size_t i, ScriptClassId cls, const char* name) {
    JSValueRef v = c.Arg(i);
    if (JSValueIsNull(c.ctx, v) || JSValueIsUndefined(c.ctx, v)) return nullptr;
    return c.ObjArg<T>(i, cls, name);
}

// A member that reaches the file system: refused under the untrusted-source profile.
template <class R, class F>
JSValueRef FileMember(MemberCall& c, const char* task, R neutral, F&& body) {
    if (RefuseUntrustedAccess(c, task)) return c.Result(neutral);
    return c.Result(body());
}

// A text member of one text argument that gives a text.
template <std::u16string (CVXUtility::*Op)(const char16_t*)>
JSValueRef TextOfText(MemberCall& c) {
    const std::u16string text = c.Text(0);
    return c.Result((UtlThis(c)->*Op)(text.c_str()));
}

// A process-wide action of the untrusted-source profile's refusals.
template <class F>
JSValueRef ProcessWideAction(MemberCall& c, F&& action) {
    UtlThis(c);
    const std::string task = "Utility::" + c.MemberName();
    if (!RefuseUntrustedAccess(c, task.c_str())) action();
    return c.Undefined();
}

const ScriptMember kUtilityMembers[] = {
    VX_UTILITY_CCP(CCPInnerX),
    VX_UTILITY_CCP(CCPInnerY),
    VX_UTILITY_CCP(CCPOuterX),
    VX_UTILITY_CCP(CCPOuterY),
    VX_UTILITY_SWITCH(DisableExceptionMsg),
    VX_UTILITY_SWITCH(DisableHttpFailedMsg),
    VX_UTILITY_SWITCH(DisableNormalMsg),
    VX_UTILITY_SWITCH(MissingCharBox),
    VX_UTILITY_SWITCH(ShrinkFontMinWidthRatio),
    VX_UTILITY_SWITCH(TextLeftPunctuations),
    VX_UTILITY_SWITCH(TextRightPunctuations),
    VX_UTILITY_SWITCH(TextWrapByWord),
    VX_UTILITY_SWITCH(TextWrapToJustify),
    VX_SCRIPT_METHOD("Alert",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         UtlThis(c)->Alert(text.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("AppendResponseBoolean",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         const bool value = c.Bool(1);
                         UtlThis(c)->AppendResponseBoolean(name.c_str(), value);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("AppendResponseNumber",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         const double value = c.Num(1);
                         UtlThis(c)->AppendResponseNumber(name.c_str(), value);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("AppendResponseString",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0), value = c.Text(1);
                         UtlThis(c)->AppendResponseString(name.c_str(), value.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("CalcCurveControlPoints",
                     [](MemberCall& c) {
                         const double x1 = c.Num(0), y1 = c.Num(1), x2 = c.Num(2), y2 = c.Num(3),
                                      x3 = c.Num(4), y3 = c.Num(5);
                         UtlThis(c)->CalcCurveControlPoints(x1, y1, x2, y2, x3, y3);
                         return c.Undefined();
                     }),
    // Computed here, without the engine.
    VX_SCRIPT_METHOD("ColorFromRGB",
                     [](MemberCall& c) {
                         const int32_t r = c.Int(0), g = c.Int(1), b = c.Int(2);
                         UtlThis(c);
                         return c.Result(static_cast<uint32_t>((r & 255) | (g & 255) << 8 |
                                                               (b & 255) << 16));
                     }),
    VX_UTILITY_CREATE(BigNum, kClsBigNum),
    VX_UTILITY_CREATE(BinaryObject, kClsBinaryObject),
    VX_UTILITY_CREATE(DateTime, kClsDateTime),
    VX_SCRIPT_METHOD("CreatePathOnNeed",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXUtility* u = UtlThis(c);
                         return FileMember(c, "Utility::CreatePathOnNeed", false,
                                           [&] { return u->CreatePathOnNeed(path.c_str()); });
                     }),
    VX_UTILITY_CREATE(Picture, kClsPicture),
    VX_UTILITY_CREATE(Recordset, kClsRecordset),
    VX_UTILITY_CREATE(TextFormat, kClsTextFormat),
    VX_SCRIPT_METHOD("DateTimeFormat",
                     [](MemberCall& c) {
                         const int64_t value = c.Int64(0);
                         const std::u16string format = c.Text(1);
                         return c.Result(UtlThis(c)->DateTimeFormat(value, format.c_str()));
                     }),
    VX_SCRIPT_METHOD("DisableDebug",
                     [](MemberCall& c) {
                         return ProcessWideAction(c, [] { CVXUtility::DisableDebug(); });
                     }),
    VX_SCRIPT_METHOD("ExtractFileName", TextOfText<&CVXUtility::ExtractFileName>),
    VX_SCRIPT_METHOD("ExtractFilePath", TextOfText<&CVXUtility::ExtractFilePath>),
    VX_SCRIPT_METHOD("FormatTextHeight",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         const double width = c.Num(1);
                         CVXUtility* u = UtlThis(c);
                         const CVXTextFormat* format =
                             OptionalObjArg<CVXTextFormat>(c, 2, kClsTextFormat, "TextFormat");
                         CVXFont* font = OptionalObjArg<CVXFont>(c, 3, kClsFont, "Font");
                         return c.Result(u->FormatTextHeight(text.c_str(), width, format, font));
                     }),
    VX_SCRIPT_METHOD("FormatTextOutLen",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         const double width = c.Num(1), height = c.Num(2);
                         CVXUtility* u = UtlThis(c);
                         const CVXTextFormat* format =
                             OptionalObjArg<CVXTextFormat>(c, 3, kClsTextFormat, "TextFormat");
                         CVXFont* font = OptionalObjArg<CVXFont>(c, 4, kClsFont, "Font");
                         return c.Result(
                             u->FormatTextOutLen(text.c_str(), width, height, format, font));
                     }),
    VX_SCRIPT_METHOD("FormatTextWidth",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         CVXUtility* u = UtlThis(c);
                         const CVXTextFormat* format =
                             OptionalObjArg<CVXTextFormat>(c, 1, kClsTextFormat, "TextFormat");
                         CVXFont* font = OptionalObjArg<CVXFont>(c, 2, kClsFont, "Font");
                         return c.Result(u->FormatTextWidth(text.c_str(), format, font));
                     }),
    VX_SCRIPT_METHOD("GetDefaultPrinterName",
                     [](MemberCall& c) { return c.Result(UtlThis(c)->GetDefaultPrinterName()); }),
    VX_SCRIPT_METHOD("GetFontCount",
                     [](MemberCall& c) { return c.Result(UtlThis(c)->GetFontCount()); }),
    VX_SCRIPT_METHOD("GetFontName",
                     [](MemberCall& c) {
                         const int32_t index = c.Int(0);
                         return c.Result(UtlThis(c)->GetFontName(index));
                     }),
    VX_SCRIPT_METHOD("GetPrinterCount",
                     [](MemberCall& c) { return c.Result(UtlThis(c)->GetPrinterCount()); }),
    VX_SCRIPT_METHOD("GetPrinterName",
                     [](MemberCall& c) {
                         const int32_t index = c.Int(0);
                         return c.Result(UtlThis(c)->GetPrinterName(index));
                     }),
    VX_SCRIPT_METHOD("GetPrinterPaperCount",
                     [](MemberCall& c) {
                         const std::u16string printer = c.Text(0);
                         return c.Result(UtlThis(c)->GetPrinterPaperCount(printer.c_str()));
                     }),
    VX_SCRIPT_METHOD("GetPrinterPaperName",
                     [](MemberCall& c) {
                         const int32_t index = c.Int(0);
                         return c.Result(UtlThis(c)->GetPrinterPaperName(index));
                     }),
    VX_SCRIPT_METHOD("LoadFontFromDir",
                     [](MemberCall& c) {
                         const std::u16string dir = c.Text(0);
                         CVXUtility* u = UtlThis(c);
                         if (!RefuseUntrustedAccess(c, "Utility::LoadFontFromDir"))
                             u->LoadFontFromDir(dir.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoadFontFromFile",
                     [](MemberCall& c) {
                         const std::u16string file = c.Text(0);
                         CVXUtility* u = UtlThis(c);
                         return FileMember(c, "Utility::LoadFontFromFile", false,
                                           [&] { return u->LoadFontFromFile(file.c_str()); });
                     }),
    // The text is converted and dropped: nothing is written.
    VX_SCRIPT_METHOD("Log",
                     [](MemberCall& c) {
                         c.Text(0);
                         UtlThis(c);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("NumberFormat",
                     [](MemberCall& c) {
                         const double value = c.Num(0);
                         const std::u16string format = c.Text(1);
                         return c.Result(UtlThis(c)->NumberFormat(value, format.c_str()));
                     }),
    VX_SCRIPT_METHOD("NumberFormatToBigHZ",
                     [](MemberCall& c) {
                         const double value = c.Num(0);
                         const int32_t decimals = c.Int(1);
                         return c.Result(UtlThis(c)->NumberFormatToBigHZ(value, decimals));
                     }),
    VX_SCRIPT_METHOD("NumberFormatToBigHZAmount",
                     [](MemberCall& c) {
                         const double value = c.Num(0);
                         return c.Result(UtlThis(c)->NumberFormatToBigHZAmount(value));
                     }),
    VX_SCRIPT_METHOD("NumberRound45",
                     [](MemberCall& c) {
                         const double value = c.Num(0);
                         const int32_t decimals = c.Int(1);
                         return c.Result(UtlThis(c)->NumberRound45(value, decimals));
                     }),
    VX_SCRIPT_METHOD("NumberRound465",
                     [](MemberCall& c) {
                         const double value = c.Num(0);
                         const int32_t decimals = c.Int(1);
                         return c.Result(UtlThis(c)->NumberRound465(value, decimals));
                     }),
    VX_SCRIPT_METHOD("PathFileExist",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXUtility* u = UtlThis(c);
                         return FileMember(c, "Utility::PathFileExist", false,
                                           [&] { return u->PathFileExist(path.c_str()); });
                     }),
    VX_SCRIPT_METHOD("SetMoneyLabelText",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         return ProcessWideAction(
                             c, [&] { CVXUtility::SetMoneyLabelText(text.c_str()); });
                     }),
    VX_SCRIPT_METHOD("TransferResponse",
                     [](MemberCall& c) { return c.Result(UtlThis(c)->TransferResponse()); }),
};

}  // namespace

ScriptMemberList UtilityClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsExportOption:
            return ListOf(kExportOptionMembers);
        case kClsE2CellOption:
            return ListOf(kE2CellOptionMembers);
        case kClsE2XLSOption:
            return ListOf(kE2XLSOptionMembers);
        case kClsE2HTMOption:
            return ListOf(kE2HTMOptionMembers);
        case kClsE2TXTOption:
            return ListOf(kE2TXTOptionMembers);
        case kClsE2CSVOption:
            return ListOf(kE2CSVOptionMembers);
        case kClsE2RTFOption:
            return ListOf(kE2RTFOptionMembers);
        case kClsE2PDFOption:
            return ListOf(kE2PDFOptionMembers);
        case kClsE2IMGOption:
            return ListOf(kE2IMGOptionMembers);
        case kClsPrinter:
            return ListOf(kPrinterMembers);
        case kClsUtility:
            return ListOf(kUtilityMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
