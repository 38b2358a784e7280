// The sample report driven by name end to end: a report header with a bold static box and a field
// box added to it, a sink of the report's events that rewrites the static box's text when the
// header is formatted and gives the customer field a display text of its own (and sees the text
// boxes, the custom-drawn box and its graphics object as their interfaces), and the PDF export judged by qpdf,
// pdftotext and pdffonts, its Chinese drawn with a face that has it.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "comtest.h"
#include "pdf/pdf_test_util.h"

namespace sample_test {

using namespace comtest;
using namespace vexil;

std::u16string Sample(const char* file) { return U16(std::string(VX_SOURCE_DIR) + "/samples/" + file); }

TEST(ComSample, AReportHeaderAddedByNameWithSinksThatChangeItsTexts) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(Call(report, u"LoadFromFile", {Var::Text(Sample("orders.vxf").c_str())}).result.boolVal,
              VARIANT_TRUE);
    ASSERT_EQ(Call(report, u"LoadDataFromURL", {Var::Text(Sample("orders.xml").c_str())})
                  .result.boolVal,
              VARIANT_TRUE);

    IDispatch* headers = GetObject(report, u"ReportHeaders");
    ASSERT_NE(headers, nullptr);
    IDispatch* header = GetObject(headers, u"Add");
    ASSERT_NE(header, nullptr);
    Put(header, u"Height", Var::Double(2.0));
    IDispatch* controls = GetObject(header, u"Controls");
    IDispatch* title = GetObject(controls, u"Add", {Var::Long(vxctStaticBox)});
    IDispatch* customer = GetObject(controls, u"Add", {Var::Long(vxctFieldBox)});
    ASSERT_TRUE(controls && title && customer);
    Put(title, u"Name", Var::Text(u"Title"));
    Put(title, u"Text", Var::Text(u"Orders"));
    Put(title, u"CustomDraw", Var::Bool(true));
    Call(title, u"SetBounds", {Var::Double(0), Var::Double(0), Var::Double(12), Var::Double(0.9)});
    IDispatch* font = GetObject(title, u"Font");
    ASSERT_NE(font, nullptr);
    Put(font, u"Bold", Var::Bool(true));
    EXPECT_EQ(Get(font, u"Bold").result.boolVal, VARIANT_TRUE);
    font->Release();
    Put(customer, u"DataField", Var::Text(u"Customer"));
    Call(customer, u"SetBounds", {Var::Double(0), Var::Double(1), Var::Double(12), Var::Double(1.9)});

    // The sink: the header's static box gets a text of the run; the customer field shows a
    // display text of the sink's.
    int formatted = 0, displayed = 0, textBoxes = 0, drawn = 0;
    RecordingSink sink;
    sink.onEvent = [&](DISPID id, const DISPPARAMS& params) {
        if (id == DISPID_IVXReportEvents_ControlCustomDraw) {
            // The box with its graphics object; it draws itself as it would without the
            // handler.
            void* as = nullptr;
            void* graphics = nullptr;
            if (params.cArgs == 2 && params.rgvarg[0].vt == VT_DISPATCH &&
                params.rgvarg[0].pdispVal &&
                params.rgvarg[0].pdispVal->QueryInterface(IID_IVXGraphics, &graphics) == S_OK &&
                params.rgvarg[1].vt == VT_DISPATCH &&
                params.rgvarg[1].pdispVal->QueryInterface(IID_IVXStaticBox, &as) == S_OK) {
                static_cast<IUnknown*>(as)->Release();
                if (Call(params.rgvarg[1].pdispVal, u"DrawDefault").hr == S_OK) ++drawn;
            }
            if (graphics) static_cast<IUnknown*>(graphics)->Release();
            return;
        }
        if (params.cArgs != 1 || params.rgvarg[0].vt != VT_DISPATCH) return;
        IDispatch* sender = params.rgvarg[0].pdispVal;
        if (id == DISPID_IVXReportEvents_SectionFormat &&
            Get(sender, u"SectionType").result.lVal == vxstReportHeader) {
            IDispatch* inside = GetObject(sender, u"Controls");
            IDispatch* box = inside ? GetObject(inside, u"Item", {Var::Text(u"title")}) : nullptr;
            if (box && Put(box, u"Text", Var::Text(u"Orders of the northern region")).hr == S_OK)
                ++formatted;
            if (box) box->Release();
            if (inside) inside->Release();
        } else if (id == DISPID_IVXReportEvents_FieldGetDisplayText &&
                   Get(sender, u"Name").result.AsText() == u"Customer") {
            const std::u16string text = u"Client " + Get(sender, u"AsString").result.AsText();
            if (Put(sender, u"DisplayText", Var::Text(text.c_str())).hr == S_OK) ++displayed;
        } else if (id == DISPID_IVXReportEvents_TextBoxGetDisplayText) {
            void* as = nullptr;
            if (sender->QueryInterface(IID_IVXTextBox, &as) == S_OK) {
                static_cast<IUnknown*>(as)->Release();
                ++textBoxes;
            }
        }
    };
    const DWORD cookie = Connect(report, &sink);
    ASSERT_NE(cookie, 0u);

    pdftest::TempDir dir;
    const std::string file = dir.path() + "/sample.pdf";
    EXPECT_EQ(Call(report, u"ExportDirect",
                   {Var::Long(vxetPDF), Var::Text(U16(file).c_str()), Var::Bool(false), Var::Bool(false)})
                  .result.boolVal,
              VARIANT_TRUE);
    EXPECT_GE(formatted, 1);
    EXPECT_GE(displayed, 1);
    EXPECT_GE(textBoxes, 1);
    EXPECT_GE(drawn, 1);
    EXPECT_EQ(Disconnect(report, cookie), S_OK);

    EXPECT_EQ(pdftest::QpdfCheck(file), "");
    const std::string text = pdftest::RunTool({"pdftotext", "-layout", file, "-"}).output;
    // The title's and the customers' Chinese come back as text (the component's UI language is
    // English here, so its default font has no Han characters).
    for (const char* shown : {"Orders of the northern region", "Client Acme Tools", "SO-1001",
                              "客户订单汇总", "Client 北京星河贸易"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("Orders\n"), std::string::npos) << "the text the sink replaced";
    const std::string fonts = pdftest::RunTool({"pdffonts", file}).output;
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
    bool cjkFace = false;
    for (const char* face : {"WenQuanYi", "NotoSansCJK", "DroidSansFallback", "ARPL"})
        cjkFace = cjkFace || fonts.find(face) != std::string::npos;
    EXPECT_TRUE(cjkFace) << "no face with Han characters embedded\n" << fonts;

    customer->Release();
    title->Release();
    controls->Release();
    header->Release();
    headers->Release();
    EXPECT_EQ(report->Release(), 0u);
    EXPECT_EQ(sink.refs, 1u);
}

}  // namespace sample_test
