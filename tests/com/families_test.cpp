// The interfaces of the data objects, export options, value objects, sections and controls by
// name through IDispatch, where they do more than or other than the C functions: a table of cases
// per family, then what a deleted or freed object answers. Objects that no built interface
// leads to yet (a free-standing recordset, a group header, a column content section) are made by
// the engine and wrapped as the report's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "com/forward.h"
#include "com/gen/interfaces.h"
#include "comtest.h"
#include "core/recordingui.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/report/utility.h"

namespace families_test {

using namespace comtest;
using namespace vexil;

// Whether the call ended with RPC_E_DISCONNECTED and error information saying so.
::testing::AssertionResult Disconnected(const Answer& a) {
    if (a.hr == DISP_E_EXCEPTION && a.scode == RPC_E_DISCONNECTED &&
        a.description.find(u"deleted") != std::u16string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "hr " << std::hex << a.hr << ", scode " << a.scode
                                         << ", \"" << U8(a.description) << "\"";
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A byte array VARIANT of the bytes.
Var Bytes(const std::string& bytes) {
    Var v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(v.parray);
    return v;
}

const std::string& Png() {
    static const std::string png =
        FileBytes(std::string(VX_FIXTURES_DIR) + "/pages/freegrid_break_2.png");
    return png;
}

class ComFamilies : public testing::Test {
protected:
    void SetUp() override {
        report = NewReport();
        ASSERT_NE(report, nullptr);
    }
    void TearDown() override { EXPECT_EQ(report->Release(), 0u); }

    CVXReport* Engine() {
        return static_cast<CVXReport*>(
            reinterpret_cast<CVXObject*>(Get(report, u"_ObjPtr").result.ullVal));
    }
    // A tree object of the engine as the report hands it out.
    IDispatch* Wrap(CVXObject* object) {
        void* made = nullptr;
        EXPECT_EQ(com::RetTree(report, &made, com::kIfObject, object), S_OK);
        return static_cast<IDispatch*>(made);
    }
    // The controls of a new page header.
    IDispatch* PageControls() {
        Held header(GetObject(report, u"InsertPageHeader"));
        return header ? GetObject(header, u"Controls") : nullptr;
    }

    IDispatch* report = nullptr;
};

TEST_F(ComFamilies, DataObjects) {
    LoadFixture(report);
    Held field(GetObject(report, u"FieldByName", {Var::Text(u"Customer")}));
    ASSERT_NE(field.p, nullptr);
    Held recordset(GetObject(field, u"Parent"));
    ASSERT_NE(recordset.p, nullptr);
    void* as = nullptr;
    ASSERT_EQ(recordset->QueryInterface(IID_IVXRecordset, &as), S_OK);
    static_cast<IUnknown*>(as)->Release();
    // Fields read twice: two objects of one collection.
    Held fields(GetObject(recordset, u"Fields"));
    Held again(GetObject(recordset, u"Fields"));
    ASSERT_TRUE(fields.p && again.p);
    EXPECT_NE(fields.p, again.p);
    EXPECT_EQ(Get(fields, u"_ObjPtr").result.ullVal, Get(again, u"_ObjPtr").result.ullVal);
    EXPECT_EQ(Get(fields, u"Count").result.lVal, Get(again, u"Count").result.lVal);
    EXPECT_GT(Get(fields, u"Count").result.lVal, 3);
    // Item by a name in other letter case.
    Held byName(GetObject(fields, u"Item", {Var::Text(u"cUSTOMER")}));
    ASSERT_NE(byName.p, nullptr);
    EXPECT_EQ(Call(byName, u"EqualTo", {Var::Object(field)}).result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(byName, u"TypeName").result.AsText(), u"Field");

    // The empty text through AsString and an empty VARIANT through Value make the field null.
    ASSERT_EQ(Call(recordset, u"Edit").result.boolVal, VARIANT_TRUE);
    for (Answer (*make)(IDispatch*) : {
             +[](IDispatch* f) { return Put(f, u"AsString", Var::Text(u"")); },
             +[](IDispatch* f) { return Put(f, u"Value", Var()); },
         }) {
        Put(field, u"AsString", Var::Text(u"Someone"));
        ASSERT_EQ(Get(field, u"IsNull").result.boolVal, VARIANT_FALSE);
        EXPECT_EQ(make(field).hr, S_OK);
        EXPECT_EQ(Get(field, u"IsNull").result.boolVal, VARIANT_TRUE);
        EXPECT_EQ(Get(field, u"Value").result.vt, VT_NULL);
        EXPECT_EQ(Get(field, u"AsString").result.AsText(), u"");
    }
    Call(recordset, u"Cancel");

    // A free-standing recordset of the engine's utility: a date-time field crosses as an OLE
    // date, a currency one as CY.
    CVXRecordset* made = Engine()->GetUtility()->CreateRecordset();
    ASSERT_NE(made, nullptr);
    Held own(Wrap(made));
    ASSERT_NE(own.p, nullptr);
    Held when(GetObject(own, u"AddField", {Var::Text(u"When"), Var::Long(vxftDateTime)}));
    Held money(GetObject(own, u"AddField", {Var::Text(u"Money"), Var::Long(vxftCurrency)}));
    ASSERT_TRUE(when.p && money.p);
    ASSERT_EQ(Call(own, u"LoadDataFromXML",
                   {Var::Text(u"<xml><row><When>1999-12-31</When><Money>1</Money></row></xml>")})
                  .result.boolVal,
              VARIANT_TRUE);
    ASSERT_EQ(Call(own, u"Edit").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Put(when, u"AsDateTime", Var::Date(36526.0)).hr, S_OK);  // 2000-01-01
    const auto* engineWhen =
        static_cast<CVXField*>(reinterpret_cast<CVXObject*>(Get(when, u"_ObjPtr").result.ullVal));
    EXPECT_EQ(engineWhen->GetAsDateTime(), 63113817600);
    EXPECT_TRUE(ReadsOleDate(when, 36526.0));
    Var cy;
    cy.vt = VT_CY;
    cy.cyVal.int64 = 123456;  // 12.3456
    EXPECT_EQ(Put(money, u"AsCurrency", cy).hr, S_OK);
    Answer back = Get(money, u"AsCurrency");
    EXPECT_EQ(back.result.vt, VT_CY);
    EXPECT_EQ(back.result.cyVal.int64, 123456);
    EXPECT_NEAR(Get(money, u"AsFloat").result.dblVal, 12.3456, 1e-9);
    EXPECT_EQ(Call(own, u"Post").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(own, u"RecordCount").result.lVal, 1);
    // Free deletes it; what was handed out for it and its fields is cut off.
    EXPECT_EQ(Call(own, u"Free").hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(own, u"RecordCount")));
    EXPECT_TRUE(Disconnected(Get(when, u"AsDateTime")));
}

// Every As... view of an option of every export type: a new object of the same option for its
// own format (AsE2CellOption for the five cell-based ones), Nothing otherwise.
TEST_F(ComFamilies, ExportOptionViews) {
    const struct {
        const char16_t* name;
        std::vector<int32_t> types;
    } kViews[] = {
        {u"AsE2CellOption", {vxetXLS, vxetTXT, vxetHTM, vxetRTF, vxetCSV}},
        {u"AsE2CSVOption", {vxetCSV}}, {u"AsE2HTMOption", {vxetHTM}},
        {u"AsE2IMGOption", {vxetIMG}}, {u"AsE2PDFOption", {vxetPDF}},
        {u"AsE2RTFOption", {vxetRTF}}, {u"AsE2TXTOption", {vxetTXT}},
        {u"AsE2XLSOption", {vxetXLS}},
    };
    for (int32_t type : {vxetXLS, vxetTXT, vxetHTM, vxetRTF, vxetPDF, vxetCSV, vxetIMG}) {
        SCOPED_TRACE(type);
        Held option(GetObject(report, u"PrepareExport", {Var::Long(type)}));
        ASSERT_NE(option.p, nullptr);
        EXPECT_EQ(Get(option, u"ExportType").result.lVal, type);
        const uint64_t address = Get(option, u"_ObjPtr").result.ullVal;
        for (const auto& view : kViews) {
            Answer a = Get(option, view.name);
            ASSERT_EQ(a.hr, S_OK) << U8(view.name);
            ASSERT_EQ(a.result.vt, VT_DISPATCH) << U8(view.name);
            const bool matches =
                std::find(view.types.begin(), view.types.end(), type) != view.types.end();
            EXPECT_EQ(a.result.pdispVal != nullptr, matches) << U8(view.name);
            if (matches) {
                EXPECT_NE(a.result.pdispVal, option.p);
                EXPECT_EQ(Get(a.result.pdispVal, u"_ObjPtr").result.ullVal, address);
            }
        }
    }
}

TEST_F(ComFamilies, ExportOptionsOpenAndMailThroughTheEngineUi) {
    LoadFixture(report);
    // Data loaded by the program serves one run: each export loads it again.
    const auto load = [&] {
        ASSERT_EQ(Call(report, u"LoadDataFromURL", {Var::Text(SampleData().c_str())}).result.boolVal,
                  VARIANT_TRUE);
    };
    testutil::ScopedRecordingUI scoped;
    const std::string folder = testing::TempDir();
    const std::u16string path = U16(folder + "com_open_" + std::to_string(getpid()) + ".csv");
    // Asked to open when done: the engine UI opens the written file unless AbortOpenFile is set.
    for (const bool abort : {false, true}) {
        Held option(GetObject(report, u"PrepareExport", {Var::Long(vxetCSV)}));
        ASSERT_NE(option.p, nullptr);
        Put(option, u"FileName", Var::Text(path.c_str()));
        Put(option, u"AbortOpenFile", Var::Bool(abort));
        load();
        EXPECT_EQ(Call(report, u"Export", {Var::Bool(true)}).result.boolVal, VARIANT_TRUE);
    }
    ASSERT_EQ(scoped.ui.opened.size(), 1u);
    EXPECT_EQ(scoped.ui.opened[0], path);
    EXPECT_TRUE(scoped.ui.mailed.empty());
    EXPECT_NE(FileBytes(U8(path)).find("SO-1001"), std::string::npos);
    std::remove(U8(path).c_str());

    // For mailing, a name without folder goes to the temporary folder; the mail takes the file
    // and the option's texts. Not asked to open, nothing is opened.
    const std::u16string name = U16("com_mail_" + std::to_string(getpid()));
    Held option(GetObject(report, u"PrepareExport", {Var::Long(vxetCSV)}));
    ASSERT_NE(option.p, nullptr);
    Put(option, u"FileName", Var::Text(name.c_str()));
    Put(option, u"MailExportFile", Var::Bool(true));
    Put(option, u"MailTo", Var::Text(u"orders@example.com"));
    Put(option, u"MailSubject", Var::Text(u"Orders"));
    Put(option, u"MailText", Var::Text(u"Attached."));
    load();
    EXPECT_EQ(Call(report, u"Export", {Var::Bool(false)}).result.boolVal, VARIANT_TRUE);
    ASSERT_EQ(scoped.ui.mailed.size(), 1u);
    const std::u16string mailed = scoped.ui.mailed[0];
    EXPECT_EQ(mailed.rfind(u"orders@example.com|Orders|Attached.|", 0), 0u) << U8(mailed);
    const std::string written = U8(mailed.substr(mailed.rfind(u'|') + 1));
    EXPECT_NE(written.find("/com_mail_"), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 4), ".csv");
    EXPECT_NE(FileBytes(written).find("SO-1001"), std::string::npos) << written;
    EXPECT_EQ(scoped.ui.opened.size(), 1u);
    std::remove(written.c_str());
}

TEST_F(ComFamilies, ValueObjects) {
    Held controls(PageControls());
    ASSERT_NE(controls.p, nullptr);
    Held box(GetObject(controls, u"Add", {Var::Long(vxctStaticBox)}));
    ASSERT_NE(box.p, nullptr);

    // The border's widths: only the bottom side with a pen of 1, no inner line, a shadow of 2.
    Held border(GetObject(box, u"Border"));
    Held pen(GetObject(border, u"Pen"));
    ASSERT_TRUE(border.p && pen.p);
    Put(border, u"Styles", Var::Long(vxbsDrawBottom));
    Put(border, u"InnerStyles", Var::Long(0));
    Put(pen, u"Width", Var::Double(1.0));
    Put(border, u"Shadow", Var::Bool(true));
    Put(border, u"ShadowWidth", Var::Long(2));
    const struct {
        const char16_t* side;
        double width;
    } kWidths[] = {{u"BottomWidth", 3}, {u"TopWidth", 0}, {u"LeftWidth", 0}, {u"RightWidth", 2}};
    for (const auto& w : kWidths) EXPECT_DOUBLE_EQ(Get(border, w.side).result.dblVal, w.width);
    // GetStyle answers -1 when any of the asked sides is drawn, as every boolean does.
    Put(border, u"Styles", Var::Long(vxbsDrawTop));
    const struct {
        int32_t sides;
        VARIANT_BOOL drawn;
    } kStyles[] = {{vxbsDrawLeft + vxbsDrawTop, VARIANT_TRUE},
                   {vxbsDrawTop, VARIANT_TRUE},
                   {vxbsDrawLeft, VARIANT_FALSE},
                   {vxbsDrawRight + vxbsDrawBottom, VARIANT_FALSE}};
    for (const auto& s : kStyles) {
        Answer a = Call(border, u"GetStyle", {Var::Long(s.sides)});
        EXPECT_EQ(a.result.vt, VT_BOOL);
        EXPECT_EQ(a.result.boolVal, s.drawn) << s.sides;
        EXPECT_EQ(Call(border, u"GetInnerStyle", {Var::Long(s.sides)}).result.boolVal,
                  VARIANT_FALSE);
    }
    Call(border, u"SetInnerStyle", {Var::Long(vxbsDrawLeft + vxbsDrawRight), Var::Bool(true)});
    EXPECT_EQ(Get(border, u"InnerStyles").result.lVal, vxbsDrawLeft + vxbsDrawRight);
    EXPECT_EQ(Call(border, u"GetInnerStyle", {Var::Long(vxbsDrawRight)}).result.boolVal,
              VARIANT_TRUE);
    // Two reads of Border are two objects of one border.
    Held second(GetObject(box, u"Border"));
    ASSERT_NE(second.p, nullptr);
    EXPECT_NE(second.p, border.p);
    Put(second, u"ShadowColor", Var::Long(0x00112233));
    EXPECT_EQ(Get(border, u"ShadowColor").result.lVal, 0x00112233);

    // The text format's alignment and orientation are 12 bits each, read as signed numbers.
    Held format(GetObject(box, u"TextFormat"));
    ASSERT_NE(format.p, nullptr);
    const struct {
        int32_t put, read;
    } kAlign[] = {{vxtaBottomJustiy, vxtaBottomJustiy}, {0x1234, 0x234}, {0xFFF, -1}};
    for (const auto& t : kAlign) {
        Put(format, u"TextAlign", Var::Long(t.put));
        EXPECT_EQ(Get(format, u"TextAlign").result.lVal, t.read) << t.put;
    }
    Put(format, u"TextOrientation", Var::Long(0x801));
    EXPECT_EQ(Get(format, u"TextOrientation").result.lVal, 0x801 - 0x1000);
    EXPECT_EQ(Get(format, u"TextAlign").result.lVal, -1);

    // A font whose name resolves to a bold face reads bold before Bold was set; the font
    // follows its parent until a setting of its own differs.
    Held font(GetObject(box, u"Font"));
    ASSERT_NE(font.p, nullptr);
    EXPECT_EQ(Get(font, u"ParentFont").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(font, u"Bold").result.boolVal, VARIANT_FALSE);
    Put(font, u"Name", Var::Text(u"DejaVu Sans Bold"));
    EXPECT_EQ(Get(font, u"Bold").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(font, u"ParentFont").result.boolVal, VARIANT_FALSE);

    // A clone is free-standing: Free cuts it off, and it outlives the object it came from until
    // then. Free of the box's own font changes nothing.
    Held clone(GetObject(font, u"Clone"));
    ASSERT_NE(clone.p, nullptr);
    EXPECT_EQ(Get(clone, u"Name").result.AsText(), u"DejaVu Sans Bold");
    Held formatClone(GetObject(format, u"Clone"));
    ASSERT_NE(formatClone.p, nullptr);
    EXPECT_EQ(Call(font, u"Free").hr, S_OK);
    EXPECT_EQ(Get(font, u"Name").result.AsText(), u"DejaVu Sans Bold");
    EXPECT_EQ(Call(clone, u"Free").hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(clone, u"Name")));
    EXPECT_TRUE(Disconnected(Call(clone, u"Free")));
    Call(controls, u"RemoveAll");
    EXPECT_EQ(Get(formatClone, u"TextAlign").result.lVal, -1);
    EXPECT_EQ(Call(formatClone, u"Free").hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(formatClone, u"TextAlign")));

    // The image list: Item is a method, null outside 1..Count; AddFromMemory takes the bytes.
    Held images(GetObject(report, u"ImageList"));
    ASSERT_NE(images.p, nullptr);
    EXPECT_EQ(IdOf(images, u"Item"), 54);
    EXPECT_EQ(Call(images, u"AddFromMemory", {Bytes(Png()), Var::Long(static_cast<int32_t>(Png().size()))})
                  .result.lVal,
              1);
    Var raw;
    raw.vt = VT_BYREF | VT_UI1;
    raw.pbVal = reinterpret_cast<unsigned char*>(const_cast<char*>(Png().data()));
    EXPECT_EQ(Call(images, u"AddFromMemory", {raw, Var::Long(static_cast<int32_t>(Png().size()))})
                  .result.lVal,
              2);
    const int32_t count = Get(images, u"Count").result.lVal;
    ASSERT_EQ(count, 2);
    for (int32_t index : {0, count + 1}) EXPECT_TRUE(IsNothing(Call(images, u"Item", {Var::Long(index)})));
    Held picture(GetObject(images, u"Item", {Var::Long(2)}));
    ASSERT_NE(picture.p, nullptr);
    EXPECT_GT(Get(picture, u"Width").result.lVal, 0);
    Call(images, u"Remove", {Var::Long(2)});
    EXPECT_TRUE(Disconnected(Get(picture, u"Width")));
}

// Numbers and dates of the program's (made by the engine's utility): a number argument is taken
// through its _ObjPtr, Nothing changes nothing; a clone is a number of its own until its Free;
// a date crosses as an OLE date beside the engine's count.
TEST_F(ComFamilies, NumbersAndDates) {
    CVXUtility& utility = *Engine()->GetUtility();
    void* made = nullptr;
    ASSERT_EQ(com::RetValue(report, &made, com::kIfBigNum, utility.CreateBigNum()), S_OK);
    Held a(static_cast<IDispatch*>(made));
    ASSERT_EQ(com::RetValue(report, &made, com::kIfBigNum, utility.CreateBigNum()), S_OK);
    Held b(static_cast<IDispatch*>(made));
    ASSERT_TRUE(a.p && b.p);
    Put(a, u"AsString", Var::Text(u"12.5"));
    Put(b, u"AsInteger", Var::Long(3));
    const struct {
        const char16_t* method;
        bool withB;  // else Nothing
        const char16_t* after;
    } kSteps[] = {
        {u"Multiply", true, u"37.5"}, {u"Add", true, u"40.5"},     {u"Subtract", false, u"40.5"},
        {u"Divide", true, u"13.5"},   {u"Add", false, u"13.5"},    {u"Assign", true, u"3"},
    };
    for (const auto& step : kSteps) {
        EXPECT_EQ(Call(a, step.method, {Var::Object(step.withB ? b.p : nullptr)}).hr, S_OK)
            << U8(step.method);
        EXPECT_EQ(Get(a, u"AsString").result.AsText(), step.after) << U8(step.method);
    }
    // A division by zero keeps the value.
    Put(b, u"AsInteger", Var::Long(0));
    Put(a, u"AsString", Var::Text(u"7"));
    EXPECT_EQ(Call(a, u"Divide", {Var::Object(b)}).hr, S_OK);
    EXPECT_EQ(Get(a, u"AsString").result.AsText(), u"7");

    Held clone(GetObject(a, u"Clone"));
    ASSERT_NE(clone.p, nullptr);
    EXPECT_NE(Get(clone, u"_ObjPtr").result.ullVal, Get(a, u"_ObjPtr").result.ullVal);
    Call(clone, u"Add2", {Var::Double(1.0)});
    EXPECT_EQ(Get(clone, u"AsString").result.AsText(), u"8");
    EXPECT_EQ(Get(a, u"AsString").result.AsText(), u"7");
    EXPECT_EQ(Call(clone, u"Free").hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(clone, u"AsString")));
    EXPECT_EQ(Get(a, u"AsString").result.AsText(), u"7");

    // 2000-01-01 12:00 is OLE day 36526.5 and the count 63113817600 + 12 hours.
    ASSERT_EQ(com::RetValue(report, &made, com::kIfDateTime, utility.CreateDateTime()), S_OK);
    Held when(static_cast<IDispatch*>(made));
    ASSERT_NE(when.p, nullptr);
    EXPECT_EQ(Call(when, u"ValueFromDateTime",
                   {Var::Long(2000), Var::Long(1), Var::Long(1), Var::Long(12), Var::Long(0),
                    Var::Long(0)})
                  .hr,
              S_OK);
    EXPECT_DOUBLE_EQ(Get(when, u"AsFloat").result.dblVal, 36526.5);
    Answer count = Get(when, u"Value");
    EXPECT_EQ(count.result.vt, VT_I8);
    EXPECT_EQ(count.result.llVal, 63113817600 + 43200);
    const struct {
        const char16_t* part;
        int32_t value;
    } kParts[] = {{u"Year", 2000}, {u"Month", 1}, {u"Day", 1}, {u"Hour", 12}, {u"Minute", 0},
                  {u"DayOfYear", 1}};
    for (const auto& p : kParts) EXPECT_EQ(Get(when, p.part).result.lVal, p.value) << U8(p.part);
    Put(when, u"AsFloat", Var::Double(36526.0 + 1.75));
    EXPECT_EQ(Get(when, u"Value").result.llVal, 63113817600 + 86400 + 18 * 3600);
    // A number is no date.
    EXPECT_EQ(Call(a, u"Add", {Var::Object(when)}).hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(a, u"Free").hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(a, u"AsString")));
}

TEST_F(ComFamilies, SectionsAndControls) {
    Held controls(PageControls());
    ASSERT_NE(controls.p, nullptr);
    // Every kind of control through the factory, with its views: As... is the control itself
    // for its own kind (AsTextBox for the five text boxes) and Nothing otherwise.
    struct View {
        const char16_t* name;
        std::vector<int32_t> kinds;
    };
    const View kViews[] = {
        {u"AsStaticBox", {vxctStaticBox}},       {u"AsShapeBox", {vxctShapeBox}},
        {u"AsSystemVarBox", {vxctSystemVarBox}}, {u"AsFieldBox", {vxctFieldBox}},
        {u"AsSummaryBox", {vxctSummaryBox}},     {u"AsPictureBox", {vxctPictureBox}},
        {u"AsMemoBox", {vxctMemoBox}},           {u"AsSubReport", {vxctSubReport}},
        {u"AsLine", {vxctLine}},                 {u"AsBarcode", {vxctBarcode}},
        {u"AsCharGridBox", {vxctCharGridBox}},
        {u"AsTextBox",
         {vxctStaticBox, vxctSystemVarBox, vxctFieldBox, vxctSummaryBox, vxctMemoBox}},
    };
    const int32_t kKinds[] = {vxctStaticBox, vxctShapeBox,  vxctSystemVarBox, vxctFieldBox,
                              vxctSummaryBox, vxctPictureBox, vxctMemoBox,     vxctSubReport,
                              vxctLine,       vxctChart,      vxctBarcode,     vxctFreeGrid,
                              vxctCharGridBox};
    for (int32_t kind : kKinds) {
        SCOPED_TRACE(kind);
        Held control(GetObject(controls, u"Add", {Var::Long(kind)}));
        ASSERT_NE(control.p, nullptr);
        EXPECT_EQ(Get(control, u"ControlType").result.lVal, kind);
        for (const View& view : kViews) {
            Answer a = Get(control, view.name);
            ASSERT_EQ(a.hr, S_OK) << U8(view.name);
            ASSERT_EQ(a.result.vt, VT_DISPATCH);
            const bool matches =
                std::find(view.kinds.begin(), view.kinds.end(), kind) != view.kinds.end();
            EXPECT_EQ(a.result.pdispVal != nullptr, matches) << U8(view.name);
            if (matches) {
                EXPECT_EQ(Call(a.result.pdispVal, u"EqualTo", {Var::Object(control)}).result.boolVal,
                          VARIANT_TRUE);
            }
        }
    }
    EXPECT_EQ(Get(controls, u"Count").result.lVal, 13);
    // A chart is handed out as its own interface, and AsChart gives it; AsFreeGrid of a chart
    // is Nothing.
    Held chart(GetObject(controls, u"Item", {Var::Long(10)}));
    void* as = nullptr;
    ASSERT_EQ(chart->QueryInterface(IID_IVXChart, &as), S_OK);
    static_cast<IUnknown*>(as)->Release();
    Held asChart(GetObject(chart, u"AsChart"));
    ASSERT_NE(asChart.p, nullptr);
    EXPECT_EQ(Call(asChart, u"EqualTo", {Var::Object(chart)}).result.boolVal, VARIANT_TRUE);
    Answer asGrid = Get(chart, u"AsFreeGrid");
    EXPECT_EQ(asGrid.hr, S_OK);
    EXPECT_EQ(asGrid.result.vt, VT_DISPATCH);
    EXPECT_EQ(asGrid.result.pdispVal, nullptr);

    // A report header answers only its bases' members; a footer has its own.
    Held headers(GetObject(report, u"ReportHeaders"));
    Held footers(GetObject(report, u"ReportFooters"));
    Held header(GetObject(headers, u"Add"));
    Held footer(GetObject(footers, u"Add"));
    ASSERT_TRUE(header.p && footer.p);
    ASSERT_EQ(header->QueryInterface(IID_IVXReportHeader, &as), S_OK);
    static_cast<IUnknown*>(as)->Release();
    EXPECT_EQ(header->QueryInterface(IID_IVXReportFooter, &as), E_NOINTERFACE);
    EXPECT_EQ(IdOf(footer, u"PrintAtBottom"), 202);
    EXPECT_EQ(IdOf(header, u"RepeatOnPage"), 104);
    // The page header and footer too answer their base's members only, with no report
    // section's.
    Held pageHeader(GetObject(report, u"PageHeader"));
    Held pageFooter(GetObject(report, u"InsertPageFooter"));
    ASSERT_TRUE(pageHeader.p && pageFooter.p);
    const struct {
        IDispatch* section;
        const IID* own;
        int32_t type;
    } kBare[] = {{header, &IID_IVXReportHeader, vxstReportHeader},
                 {pageHeader, &IID_IVXPageHeader, vxstPageHeader},
                 {pageFooter, &IID_IVXPageFooter, vxstPageFooter}};
    for (const auto& bare : kBare) {
        SCOPED_TRACE(bare.type);
        ASSERT_EQ(bare.section->QueryInterface(*bare.own, &as), S_OK);
        static_cast<IUnknown*>(as)->Release();
        EXPECT_EQ(Get(bare.section, u"SectionType").result.lVal, bare.type);
        EXPECT_EQ(IdOf(bare.section, u"PrintAtBottom"), DISPID_UNKNOWN);
        EXPECT_EQ(IdOf(bare.section, u"Controls"), IdOf(footer, u"Controls"));
        EXPECT_EQ(Get(bare.section, u"Height").hr, S_OK);
    }
    EXPECT_EQ(IdOf(pageHeader, u"RepeatOnPage"), DISPID_UNKNOWN);
    EXPECT_EQ(Get(header, u"SectionType").result.lVal, vxstReportHeader);
    Held ofHeader(GetObject(header, u"Controls"));
    ASSERT_NE(ofHeader.p, nullptr);
    EXPECT_EQ(Get(ofHeader, u"Count").result.lVal, 0);

    // The sections of the detail grid: a group header holds controls, a column content cells.
    ASSERT_EQ(Call(report, u"LoadFromFile",
                   {Var::Text(U16(std::string(VX_FIXTURES_DIR) + "/model/every_object.json").c_str())})
                  .result.boolVal,
              VARIANT_TRUE);
    CVXDetailGrid* grid = Engine()->GetDetailGrid();
    ASSERT_NE(grid, nullptr);
    Held groupHeader(Wrap(&grid->Groups.Item(1)->Header));
    ASSERT_NE(groupHeader.p, nullptr);
    Held groupControls(GetObject(groupHeader, u"Controls"));
    ASSERT_NE(groupControls.p, nullptr);
    EXPECT_EQ(Get(groupControls, u"Count").result.lVal, 1);
    // The sections that hold cells: the column title, the column content and a free grid's row.
    Held pageControls(PageControls());
    Held freeGrid(GetObject(pageControls, u"Add", {Var::Long(vxctFreeGrid)}));
    ASSERT_NE(freeGrid.p, nullptr);
    auto* engineGrid = static_cast<CVXFreeGrid*>(
        reinterpret_cast<CVXObject*>(Get(freeGrid, u"_ObjPtr").result.ullVal));
    const struct {
        CVXObject* section;
        int32_t type;
    } kOfCells[] = {{&grid->ColumnTitle, vxstColumnTitle},
                    {&grid->ColumnContent, vxstColumnContent},
                    {engineGrid->GetOrCreateRow(1), vxstFreeGridRow}};
    for (const auto& cells : kOfCells) {
        Held section(Wrap(cells.section));
        ASSERT_NE(section.p, nullptr);
        EXPECT_EQ(Get(section, u"SectionType").result.lVal, cells.type);
        EXPECT_TRUE(IsNothing(Get(section, u"Controls"))) << cells.type;
    }
}

TEST_F(ComFamilies, SubReportsHoldTheirReport) {
    Held controls(PageControls());
    Held box(GetObject(controls, u"Add", {Var::Long(vxctSubReport)}));
    ASSERT_NE(box.p, nullptr);
    // The first read makes an empty report the box owns; the next reads give the same one.
    Held child(GetObject(box, u"Report"));
    ASSERT_NE(child.p, nullptr);
    EXPECT_EQ(Get(child, u"IsBlank").result.boolVal, VARIANT_TRUE);
    Held same(GetObject(box, u"Report"));
    EXPECT_EQ(Call(same, u"EqualTo", {Var::Object(child)}).result.boolVal, VARIANT_TRUE);
    Held childHeader(GetObject(child, u"InsertPageHeader"));
    ASSERT_NE(childHeader.p, nullptr);
    // Nothing detaches it; owned, it is deleted, and with it what was handed out for it.
    EXPECT_EQ(Invoke(box, u"Report", DISPATCH_PROPERTYPUTREF, {Var::Object(nullptr)}).hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(child, u"IsBlank")));
    EXPECT_TRUE(Disconnected(Get(childHeader, u"Height")));
    Held fresh(GetObject(box, u"Report"));
    ASSERT_NE(fresh.p, nullptr);
    EXPECT_EQ(Get(fresh, u"IsBlank").result.boolVal, VARIANT_TRUE);

    // A report of the program is held, not owned: detached it lives on; released by the
    // program, what the box handed out for it is cut off and the box holds none.
    IDispatch* program = NewReport();
    ASSERT_NE(program, nullptr);
    Put(program, u"Title", Var::Text(u"Held"));
    EXPECT_EQ(Invoke(box, u"Report", DISPATCH_PROPERTYPUTREF, {Var::Object(program)}).hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(fresh, u"IsBlank")));
    Held held(GetObject(box, u"Report"));
    EXPECT_EQ(Call(held, u"EqualTo", {Var::Object(program)}).result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(held, u"Title").result.AsText(), u"Held");
    EXPECT_EQ(program->Release(), 0u);
    EXPECT_TRUE(Disconnected(Get(held, u"Title")));
    Held after(GetObject(box, u"Report"));
    ASSERT_NE(after.p, nullptr);
    EXPECT_EQ(Get(after, u"IsBlank").result.boolVal, VARIANT_TRUE);
    // Another object than a report is refused.
    Answer a = Invoke(box, u"Report", DISPATCH_PROPERTYPUTREF, {Var::Object(controls)});
    EXPECT_EQ(a.hr, DISP_E_TYPEMISMATCH);
}

TEST_F(ComFamilies, PictureBoxesHoldOnePicture) {
    Held controls(PageControls());
    Held box(GetObject(controls, u"Add", {Var::Long(vxctPictureBox)}));
    ASSERT_NE(box.p, nullptr);
    EXPECT_TRUE(IsNothing(Get(box, u"Picture")));
    Answer loaded = Call(box, u"LoadFromMemory", {Bytes(Png()), Var::Long(static_cast<int32_t>(Png().size()))});
    EXPECT_EQ(loaded.result.boolVal, VARIANT_TRUE);
    Held own(GetObject(box, u"Picture"));
    ASSERT_NE(own.p, nullptr);
    const int32_t width = Get(own, u"Width").result.lVal;
    EXPECT_GT(width, 0);
    // The picture the box holds assigned again changes nothing, owned as it is.
    EXPECT_EQ(Invoke(box, u"Picture", DISPATCH_PROPERTYPUTREF, {Var::Object(own)}).hr, S_OK);
    EXPECT_EQ(Get(own, u"Width").result.lVal, width);
    Held again(GetObject(box, u"Picture"));
    EXPECT_EQ(Get(again, u"_ObjPtr").result.ullVal, Get(own, u"_ObjPtr").result.ullVal);
    // Another picture replaces it: the owned one goes; the shared one is used, not owned.
    Held images(GetObject(report, u"ImageList"));
    Call(images, u"AddFromMemory", {Bytes(Png()), Var::Long(static_cast<int32_t>(Png().size()))});
    Held listed(GetObject(images, u"Item", {Var::Long(1)}));
    ASSERT_NE(listed.p, nullptr);
    EXPECT_EQ(Invoke(box, u"Picture", DISPATCH_PROPERTYPUTREF, {Var::Object(listed)}).hr, S_OK);
    EXPECT_TRUE(Disconnected(Get(own, u"Width")));
    Held shown(GetObject(box, u"Picture"));
    EXPECT_EQ(Get(shown, u"_ObjPtr").result.ullVal, Get(listed, u"_ObjPtr").result.ullVal);
    // Removed from the list while the box shows it, the picture lives on.
    Call(images, u"RemoveAll");
    EXPECT_EQ(Get(listed, u"Width").result.lVal, width);
    EXPECT_EQ(Invoke(box, u"Picture", DISPATCH_PROPERTYPUTREF, {Var::Object(nullptr)}).hr, S_OK);
    EXPECT_TRUE(IsNothing(Get(box, u"Picture")));
    // LoadFromBinary of Nothing loads nothing; AttachSystemImage is ImageIndex.
    EXPECT_EQ(Call(box, u"LoadFromBinary", {Var::Object(nullptr)}).result.boolVal, VARIANT_FALSE);
    Call(box, u"AttachSystemImage", {Var::Long(vxsiChecked)});
    EXPECT_EQ(Get(box, u"ImageIndex").result.lVal, -1);
}

// A binary object crosses as an argument through its _ObjPtr: a picture box, the image list and
// a binary field load the same bytes from it, and the object loads them back from the field.
TEST_F(ComFamilies, BinaryObjectsAsArguments) {
    LoadFixture(report);
    Held binary(GetObject(report, u"ExportDirectToBinaryObject", {Var::Long(vxetTXT)}));
    ASSERT_NE(binary.p, nullptr);
    const Var png = Bytes(Png());
    const auto size = static_cast<int32_t>(Png().size());
    // Loading appends: the export's text goes first.
    ASSERT_EQ(Call(binary, u"Empty").hr, S_OK);
    ASSERT_EQ(Call(binary, u"LoadFromMemory", {png, Var::Long(size)}).result.boolVal, VARIANT_TRUE);
    ASSERT_EQ(Get(binary, u"DataSize").result.lVal, size);

    Held controls(PageControls());
    Held box(GetObject(controls, u"Add", {Var::Long(vxctPictureBox)}));
    ASSERT_NE(box.p, nullptr);
    EXPECT_EQ(Call(box, u"LoadFromBinary", {Var::Object(binary)}).result.boolVal, VARIANT_TRUE);
    Held shown(GetObject(box, u"Picture"));
    ASSERT_NE(shown.p, nullptr);
    EXPECT_GT(Get(shown, u"Width").result.lVal, 0);
    Held images(GetObject(report, u"ImageList"));
    const int32_t before = Get(images, u"Count").result.lVal;
    EXPECT_EQ(Call(images, u"AddFromBinary", {Var::Object(binary)}).result.lVal, before + 1);
    Held listed(GetObject(images, u"Item", {Var::Long(before + 1)}));
    ASSERT_NE(listed.p, nullptr);
    EXPECT_EQ(Get(listed, u"Width").result.lVal, Get(shown, u"Width").result.lVal);

    // A binary field of a recordset of the program's: the bytes in, out as a copy, and back.
    Held own(Wrap(Engine()->GetUtility()->CreateRecordset()));
    ASSERT_NE(own.p, nullptr);
    Held blob(GetObject(own, u"AddField", {Var::Text(u"Blob"), Var::Long(vxftBinary)}));
    ASSERT_NE(blob.p, nullptr);
    // A binary field takes bytes in a new record (not while a record is edited).
    ASSERT_EQ(Call(own, u"LoadDataFromXML", {Var::Text(u"<xml><row><Blob></Blob></row></xml>")})
                  .result.boolVal,
              VARIANT_TRUE);
    ASSERT_EQ(Call(own, u"Append").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Call(blob, u"LoadFromBinary", {Var::Object(binary)}).hr, S_OK);
    EXPECT_EQ(Call(own, u"Post").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(blob, u"DataSize").result.lVal, size);
    Answer copy = Get(blob, u"DataBuffer");
    ASSERT_EQ(copy.result.vt, VT_ARRAY | VT_UI1);
    ASSERT_EQ(static_cast<int32_t>(copy.result.parray->rgsabound[0].cElements), size);
    EXPECT_EQ(std::memcmp(copy.result.parray->pvData, Png().data(), Png().size()), 0);
    ASSERT_EQ(Call(binary, u"Empty").hr, S_OK);
    EXPECT_EQ(Get(binary, u"DataSize").result.lVal, 0);
    EXPECT_EQ(Call(binary, u"LoadFromField", {Var::Object(blob)}).result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(binary, u"DataSize").result.lVal, size);

    // An object of another interface is refused, and nothing is loaded.
    Held font(GetObject(report, u"Font"));
    for (IDispatch* target : {box.p, images.p}) {
        const char16_t* member = target == box.p ? u"LoadFromBinary" : u"AddFromBinary";
        EXPECT_EQ(Call(target, member, {Var::Object(font)}).hr, DISP_E_TYPEMISMATCH) << U8(member);
    }
    EXPECT_EQ(Get(images, u"Count").result.lVal, before + 1);
    EXPECT_EQ(Call(own, u"Free").hr, S_OK);
}

TEST_F(ComFamilies, TheReportsPartsAndLookUps) {
    LoadFixture(report);
    Held font(GetObject(report, u"Font"));
    ASSERT_NE(font.p, nullptr);
    EXPECT_FALSE(Get(font, u"Name").result.AsText().empty());
    Held floating(GetObject(report, u"FloatControls"));
    ASSERT_NE(floating.p, nullptr);
    EXPECT_EQ(Get(floating, u"Count").result.lVal, 0);
    Held header(GetObject(report, u"PageHeader"));
    ASSERT_NE(header.p, nullptr);
    Held first(GetObject(report, u"FindFirstControl"));
    ASSERT_NE(first.p, nullptr);
    const std::u16string name = Get(first, u"Name").result.AsText();
    Held byName(GetObject(report, u"ControlByName", {Var::Text(name.c_str())}));
    ASSERT_NE(byName.p, nullptr);
    EXPECT_EQ(Call(byName, u"EqualTo", {Var::Object(first)}).result.boolVal, VARIANT_TRUE);
    EXPECT_TRUE(IsNothing(Call(report, u"ControlByName", {Var::Text(u"no such control")})));
    // The back image and the watermark take a picture of the image list; Nothing removes it.
    Held images(GetObject(report, u"ImageList"));
    Call(images, u"AddFromMemory", {Bytes(Png()), Var::Long(static_cast<int32_t>(Png().size()))});
    Held picture(GetObject(images, u"Item", {Var::Long(1)}));
    for (const char16_t* slot : {u"BackImage", u"Watermark"}) {
        EXPECT_TRUE(IsNothing(Get(report, slot))) << U8(slot);
        EXPECT_EQ(Invoke(report, slot, DISPATCH_PROPERTYPUTREF, {Var::Object(picture)}).hr, S_OK);
        Held set(GetObject(report, slot));
        ASSERT_NE(set.p, nullptr);
        EXPECT_EQ(Get(set, u"_ObjPtr").result.ullVal, Get(picture, u"_ObjPtr").result.ullVal);
        EXPECT_EQ(Invoke(report, slot, DISPATCH_PROPERTYPUTREF, {Var::Object(nullptr)}).hr, S_OK);
        EXPECT_TRUE(IsNothing(Get(report, slot))) << U8(slot);
    }
    // A loaded background picture goes with the next load: its objects are cut off.
    Call(report, u"LoadBackImageFromMemory",
         {Bytes(Png()), Var::Long(static_cast<int32_t>(Png().size()))});
    Held back(GetObject(report, u"BackImage"));
    ASSERT_NE(back.p, nullptr);
    Call(report, u"LoadBackImageFromMemory",
         {Bytes(Png()), Var::Long(static_cast<int32_t>(Png().size()))});
    EXPECT_TRUE(Disconnected(Get(back, u"Width")));
}

TEST_F(ComFamilies, ARemovedControlsPartsAreCutOff) {
    Held controls(PageControls());
    Held box(GetObject(controls, u"Add", {Var::Long(vxctMemoBox)}));
    Held other(GetObject(controls, u"Add", {Var::Long(vxctLine)}));
    ASSERT_TRUE(box.p && other.p);
    Held font(GetObject(box, u"Font"));
    Held border(GetObject(box, u"Border"));
    Held pen(GetObject(border, u"InnerPen"));
    Held format(GetObject(box, u"TextFormat"));
    Held linePen(GetObject(other, u"LinePen"));
    ASSERT_TRUE(font.p && border.p && pen.p && format.p && linePen.p);
    Call(controls, u"Remove", {Var::Long(1)});
    for (IDispatch* part : {font.p, border.p, pen.p, format.p}) {
        const Answer a = Get(part, u"_ObjPtr");
        EXPECT_TRUE(Disconnected(a));
        EXPECT_EQ(a.result.vt, VT_EMPTY);
    }
    EXPECT_TRUE(Disconnected(Get(box, u"Left")));
    // The other control's parts are untouched.
    Put(linePen, u"Width", Var::Double(2.5));
    EXPECT_DOUBLE_EQ(Get(linePen, u"Width").result.dblVal, 2.5);
    // Through the table of functions: the code itself, with error information.
    IVXFont* early = nullptr;
    ASSERT_EQ(font->QueryInterface(IID_IVXFont, reinterpret_cast<void**>(&early)), S_OK);
    BSTR text = nullptr;
    TakeErrorText();
    EXPECT_EQ(early->get_Name(&text), RPC_E_DISCONNECTED);
    EXPECT_EQ(text, nullptr);
    EXPECT_NE(TakeErrorText().find(u"IVXFont.Name"), std::u16string::npos);
    early->Release();
}

}  // namespace families_test
