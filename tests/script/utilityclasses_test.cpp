// The script classes beside the report tree: export options with their casts and PDF
// permissions, the printer settings, and the utility object with its factories, conversions and
// process-wide switches (refused under the untrusted-source profile).
#include <memory>

#include "engine/model/report/exportoption.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/utility.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

class UtilityClasses : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Placed in the trusted context. The untrusted profile has a global object of its own, so
        // a test that uses it must set its objects there again.
        h.Set("r", WrapEngineObject(h.ctx(), &report, kClsReport));
    }
    // The caller owns the option, while the script object is made from the bare pointer. The
    // returned pointer must therefore be kept for as long as scripts use `name`.
    std::unique_ptr<CVXExportOption> Option(int32_t type, const char* name, Harness& harness) {
        std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(type, &report));
        harness.Set(name, WrapExportOption(harness.ctx(), option.get(), kClsExportOption));
        return option;
    }
    // Builds script text and evaluates nothing, so a case can append more to it, as in
    // `ClassOf("pdf") + " + pdf.ExportType"`.
    static std::string ClassOf(const std::string& expression) {
        return "Object.prototype.toString.call(" + expression + ")";
    }

    // Declared before the harness so that it is destroyed after it: the global object still holds
    // `r`, which wraps this report.
    CVXReport report;
    Harness h;
};

}  // namespace

TEST_F(UtilityClasses, ExportOptionCastsFieldsAndPdfPermissions) {
    auto pdf = Option(5, "pdf", h);
    auto xls = Option(1, "xls", h);
    auto csv = Option(6, "csv", h);
    // Results are joined into one text: "[object E2XLSOption]true2" is the tag, then ToXlsxFormat,
    // then MinColumnWidth. A cast to a class the option does not have reads as null. Permissions
    // run from 1 to 4, so 0 and 5 answer false.
    const struct {
        std::string expression;
        const char* expected;
    } cases[] = {
        {ClassOf("pdf") + " + pdf.ExportType", "[object E2PDFOption]5"},
        {"pdf.AsE2CellOption + ',' + pdf.AsE2XLSOption + ',' + pdf.AsE2PDFOption.DocVersion",
         "null,null,1.4"},
        // A spreadsheet option cast to the cell-grid class keeps its spreadsheet members.
        {ClassOf("xls.AsE2CellOption") + " + xls.AsE2CellOption.ToXlsxFormat + "
                                          "xls.AsE2CellOption.MinColumnWidth",
         "[object E2XLSOption]true2"},
        {ClassOf("csv.AsE2CellOption") + " + csv.AsE2CSVOption.DelimiterChar + csv.AsE2TXTOption",
         "[object E2CSVOption],null"},
        {"[pdf.GetDocPermission(0), pdf.GetDocPermission(5), pdf.GetDocPermission(3)].join()",
         "false,false,true"},
    };
    for (const auto& t : cases) EXPECT_EQ(h.Eval(t.expression), t.expected) << t.expression;

    // The values are written by the script and read back below from the engine objects. QuoteText
    // goes through a cast, which shows that the cast object writes to the same option.
    h.Run(u"pdf.SetDocPermission(3, false); pdf.SetDocPermission(9, false); "
          u"pdf.UserPassword = 'u'; pdf.Compressed = false; pdf.FileName = 'out.pdf'; "
          u"xls.MinColumnWidth = 7; xls.NewSheetGroupText = 'G'; xls.ExportPageBreak = true; "
          u"csv.AsE2CSVOption.QuoteText = \"'\";");
    auto* p = pdf->GetAsE2PDFOption();
    // Permission n is bit n - 1: clearing permission 3 takes 4 out of 0xF and leaves 0xB. The call
    // with 9 is outside the range and leaves these four bits alone.
    EXPECT_EQ(p->GetPermissionMask() & 0xF, 0xBu);
    EXPECT_EQ(h.Eval("[1, 2, 3, 4].map(n => pdf.GetDocPermission(n)).join()"),
              "true,true,false,true");
    EXPECT_EQ(p->UserPassword, u"u");
    EXPECT_FALSE(p->Compressed);
    EXPECT_EQ(pdf->FileName, u"out.pdf");
    EXPECT_EQ(xls->GetAsE2XLSOption()->MinColumnWidth, 7);
    EXPECT_EQ(xls->GetAsE2XLSOption()->NewSheetGroupText, u"G");
    EXPECT_TRUE(xls->GetAsE2CellOption()->ExportPageBreak);
    EXPECT_EQ(csv->GetAsE2CSVOption()->QuoteText, u"'");
    // A member of another option class on this object is a TypeError.
    EXPECT_NE(h.Failure("Object.getOwnPropertyDescriptor(Object.getPrototypeOf("
                        "Object.getPrototypeOf(xls)), 'ToXlsxFormat').get.call(pdf);")
                  .find("TypeError"),
              std::string::npos);
}

TEST_F(UtilityClasses, PrinterDesignMarginsAndPaperSettings) {
    CVXPrinter& printer = report.GetPrinter();
    h.Run(u"globalThis.p = r.Printer;");
    // Sets the margin in force apart from the design margin. Writing the design margin back
    // unchanged must not disturb it, while the new value 3 further down must reach both.
    printer.LeftMargin = 1;
    h.Run(u"p.DesignLeftMargin = p.DesignLeftMargin;");
    EXPECT_DOUBLE_EQ(printer.LeftMargin, 1);
    h.Run(u"p.DesignLeftMargin = 3; p.SelectionPrintPages = '2-,x 9'; p.PrintOffsetX = 0.5;");
    EXPECT_DOUBLE_EQ(printer.DesignLeftMargin, 3);
    EXPECT_DOUBLE_EQ(printer.LeftMargin, 3);
    EXPECT_DOUBLE_EQ(printer.TopMargin, printer.DesignTopMargin);
    EXPECT_EQ(printer.SelectionPrintPages, u"2-,x 9");
    EXPECT_EQ(h.Eval("[p.PaperKind === p.PaperSize, p.SelectionPrintPages, p.PrintOffsetX, "
                     "typeof p.Online, typeof p.CanDuplex].join()"),
              "true,2-,x 9,0.5,boolean,boolean");
    h.Run(u"p.PaperKind = 8;");
    // The expected text is built from the engine's own paper size and not from 8, so the check is
    // that both script names follow the engine, whatever size it settles on.
    EXPECT_EQ(h.Eval("p.PaperKind + ',' + p.PaperSize"),
              std::to_string(printer.GetPaperSize()) + "," + std::to_string(printer.GetPaperSize()));
}

TEST_F(UtilityClasses, DesignPaperKindTakesDriverCodesAndRefusesOthers) {
    // A code above 256 is taken; codes outside 1-32767 are refused, each with one report, and
    // the script goes on.
    h.Run(
        u"const q = r.Printer; q.DesignPaperSize = 300; q.DesignPaperSize = 40000; "
        u"q.DesignPaperSize = 0; globalThis.kind = q.DesignPaperSize;");
    // 300 survives the two refused assignments. `kind` is set after them, so its value also shows
    // that the script ran to its end.
    EXPECT_EQ(report.GetPrinter().DesignPaperSize, 300);
    EXPECT_EQ(h.Eval("kind"), "300");
    EXPECT_EQ(CountShown(u"1-32767"), 2);
}

TEST_F(UtilityClasses, UtilityConversionsFactoriesAndMeasuring) {
    h.Run(u"globalThis.u = r.Utility;");
    // Red is the low byte, so blue 255 becomes 255 * 65536 = 16711680, and a part above 255 gives
    // 0. At the tie 2.345 one rounding goes up to 2.35, the other to the even digit, 2.34. The
    // first TransferResponse empties the collected values, hence "{}" from the second.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"[u.ColorFromRGB(255, 0, 0), u.ColorFromRGB(0, 0, 255), u.ColorFromRGB(256, 0, 0)].join()",
         "255,16711680,0"},
        {"u.Log('nothing')", "undefined"},
        {"[u.CreateBigNum(), u.CreateDateTime(), u.CreateRecordset(), u.CreateTextFormat(), "
         "u.CreatePicture(), u.CreateBinaryObject()].map(o => Object.prototype.toString.call(o))"
         ".join()",
         "[object BigNum],[object DateTime],[object Recordset],[object TextFormat],"
         "[object Picture],[object BinaryObject]"},
        {"u.ExtractFileName('/a/b/c.txt') + ',' + u.ExtractFilePath('/a/b/c.txt')",
         "c.txt,/a/b"},
        {"u.NumberRound45(2.345, 2) + ',' + u.NumberRound465(2.345, 2)", "2.35,2.34"},
        {"(u.AppendResponseNumber('n', 2), u.AppendResponseString('s', 'x'), "
         "u.TransferResponse() + '|' + u.TransferResponse())",
         "{\"n\":2.000000,\"s\":\"x\"}|{}"},
        // Null is the default text format.
        {"typeof u.FormatTextWidth('x', null, r.Font)", "number"},
        {"u.TextLeftPunctuations.length + ',' + u.TextRightPunctuations.length", "9,25"},
    };
    for (const auto& t : cases) EXPECT_EQ(h.Eval(t.expression), t.expected) << t.expression;
    // Two formatted dates kept in variables stay apart.
    EXPECT_EQ(h.Eval("(() => { const d = u.CreateDateTime(); const a = u.DateTimeFormat(0, 'yyyy');"
                     "const b = u.DateTimeFormat(63000000000, 'yyyy'); u.DateTimeFormat(1, 'x');"
                     "return a !== b && a.length > 0 && b.length > 0; })()"),
              "true");
    // A Font where the TextFormat belongs is a TypeError naming the argument.
    const std::string failure = h.Failure("u.FormatTextWidth('x', r.Font, r.Font);");
    EXPECT_NE(failure.find("TypeError"), std::string::npos) << failure;
    EXPECT_NE(failure.find("TextFormat"), std::string::npos) << failure;
    // JavaScript refuses to turn a Symbol into text implicitly, so converting the first argument
    // fails, and that failure has to come out of the call.
    EXPECT_NE(h.Failure("u.FormatTextWidth(Symbol('s'), null, r.Font);"), "");
}

TEST_F(UtilityClasses, ProcessWideSwitchesOnlyOutsideTheUntrustedSourceProfile) {
    // The switches belong to the process and would carry over into later tests. The ratio is
    // changed here and put back at the end; the wrap setting is kept for comparison, as it must
    // not change.
    const double ratio = CVXUtility::GetShrinkFontMinWidthRatio();
    const bool wrap = CVXUtility::GetTextWrapByWord();
    h.Run(u"globalThis.u = r.Utility;");
    // The ratio is held between 0.5 and 1: 0.2 is raised to 0.5 and 3 is lowered to 1. That 1 is
    // the value the untrusted part must find and leave in place.
    EXPECT_EQ(h.Eval("(u.ShrinkFontMinWidthRatio = 0.2, u.ShrinkFontMinWidthRatio)"), "0.5");
    EXPECT_EQ(h.Eval("(u.ShrinkFontMinWidthRatio = 3, u.ShrinkFontMinWidthRatio)"), "1");
    {
        // Same thread and so the same runtime, but the other global context. The block ends this
        // harness before `h` is used again.
        Harness untrusted(true);
        untrusted.Set("u", WrapValue(untrusted.ctx(), report.GetUtility(), kClsUtility));
        auto pdf = Option(5, "pdf", untrusted);
        untrusted.Run(u"u.ShrinkFontMinWidthRatio = 0.7; u.TextWrapByWord = !u.TextWrapByWord; "
                      u"u.SetMoneyLabelText('XYZ'); u.DisableDebug(); pdf.FileName = '/tmp/x.pdf';");
        EXPECT_EQ(untrusted.Eval("u.PathFileExist('/') + ',' + u.ShrinkFontMinWidthRatio"),
                  "false,1");
        EXPECT_EQ(pdf->FileName, u"");
    }
    EXPECT_DOUBLE_EQ(CVXUtility::GetShrinkFontMinWidthRatio(), 1);
    EXPECT_EQ(CVXUtility::GetTextWrapByWord(), wrap);
    // Five refusals come from the statements (ratio, wrapping, money label, debug switch, file
    // name) and the sixth from PathFileExist. Reading the ratio is allowed and adds none. A
    // refusal is reported without ending the script, or the count would stop at 1.
    EXPECT_EQ(CountShown(u"untrusted source"), 6);
    EXPECT_EQ(h.Eval("u.PathFileExist('/')"), "true");
    CVXUtility::SetShrinkFontMinWidthRatio(ratio);
}

// In an event script the wrong argument class ends the script with one report naming class,
// member and argument; the report stays usable.
TEST_F(UtilityClasses, WrongMeasuringArgumentEndsTheEventScriptWithOneReport) {
    report.InitializeScript =
        u"Report.Tag = 'before'; const u = Report.Utility;"
        u"u.FormatTextWidth('x', Report.Font, Report.Font); Report.Tag = 'after';";
    report.FireInitialize();
    // "before" shows that the script stopped at the failing call: the assignment ahead of it took
    // effect and the one after it did not run.
    EXPECT_EQ(report.Tag, u"before");
    EXPECT_EQ(CountShown(u"运行报表脚本"), 1);
    EXPECT_EQ(CountShown(u"FormatTextWidth: argument 2 (TextFormat) is not a TextFormat"), 1);
    report.DestroyScriptHost();
    report.InitializeScript = u"Report.Tag = String(Report.Utility.ColorFromRGB(1, 2, 3));";
    ++report.PreparationNumber;
    report.FireInitialize();
    // The colour is 1 + 2 * 256 + 3 * 65536 = 197121.
    EXPECT_EQ(report.Tag, u"197121");
    // The shown texts add up over the whole test, so a count that is still 1 means the second
    // script reported nothing.
    EXPECT_EQ(CountShown(u"运行报表脚本"), 1);
}
