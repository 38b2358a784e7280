// Expands cross tables of arbitrary settings, title trees and rows. The input is UTF-8 text in
// three parts separated by the byte 0x01: the items of the "CrossTab" object, the elements of the
// "ColumnTitleCell" array (the columns' own titles when empty) and the elements of the data's
// "rows" array. A grid of fixed fields and columns takes them; the template may fail to load and
// the data may fail to read, but the expansion and the layout of what it generates must never
// crash, hang or leave a run behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/encodings.h"
#include "core/report.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "enginestart.h"

using namespace vexil;

namespace {

constexpr char kFields[] =
    R"({"Name":"Region"},{"Name":"Year"},{"Name":"Month"},{"Name":"Amount","Type":"Float"},)"
    R"({"Name":"Qty","Type":"Integer"},{"Name":"Note"},{"Name":"Pic"})";
constexpr char kColumns[] =
    R"({"Name":"Region"},{"Name":"Month"},{"Name":"Amount"},{"Name":"Qty"},{"Name":"Note"},)"
    R"({"Name":"Total"},{"Name":"AVG"})";
constexpr char kCells[] =
    R"({"Column":"Region","DataField":"Region"},{"Column":"Month","DataField":"Month"},)"
    R"({"Column":"Amount","FreeCell":true,"Control":[{"Type":"SummaryBox","Name":"S",)"
    R"("SummaryFun":"Count","DataField":"Amount"},{"Type":"MemoBox","Name":"M",)"
    R"("Text":"[#Amount:0.0#] [#Sum(Qty)#] [#Note#]"},{"Type":"Barcode","Name":"B",)"
    R"("Text":"[#Region#]"}]},{"Column":"Qty","DataField":"Qty"},)"
    R"({"Column":"Note","DataField":"Note"},{"Column":"Total","DataField":"Amount"},)"
    R"({"Column":"AVG","DataField":"Qty"})";
constexpr char kTitles[] =
    R"({"GroupTitle":false,"Column":"Region","Text":"Region"},)"
    R"({"GroupTitle":true,"Name":"Y","Text":"[#Year#]","ColumnTitleCell":[)"
    R"({"GroupTitle":false,"Column":"Month","Text":"[#Month#]"},)"
    R"({"GroupTitle":false,"Column":"Amount","FreeCell":true,"Control":[{"Type":"PictureBox",)"
    R"("DataField":"Pic"}]},{"GroupTitle":false,"Column":"Qty","Text":"Q"}]},)"
    R"({"GroupTitle":false,"Column":"Note","Text":"N"},)"
    R"({"GroupTitle":false,"Column":"Total","Text":"T"},{"GroupTitle":false,"Column":"AVG","Text":"A"})";

std::string Part(const std::string& text, size_t index) {
    size_t begin = 0;
    for (size_t i = 0; i < index; ++i) {
        begin = text.find('\x01', begin);
        if (begin == std::string::npos) return {};
        ++begin;
    }
    const size_t end = text.find('\x01', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstart::StartEngineQuietly();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string settings = Part(input, 0);
    std::string titles = Part(input, 1);
    if (titles.empty()) titles = kTitles;
    const std::string rows = Part(input, 2);
    const std::string text =
        std::string(R"({"Version":"7.0.0.0","DetailGrid":{"IsCrossTab":true,"Recordset":{"Field":[)") +
        kFields + R"(]},"Column":[)" + kColumns + R"(],"ColumnContent":{"ColumnContentCell":[)" + kCells +
        R"(]},"ColumnTitle":{"ColumnTitleCell":[)" + titles +
        R"(]},"Group":[{"Name":"G","ByFields":"Region","GroupFooter":{"Control":[{"Type":"SummaryBox",)"
        R"("AlignColumn":"Amount","DataField":"Amount"}]}}],"CrossTab":{)" +
        settings + "}}}";
    std::u16string templateText, json;
    try {
        templateText = marvane::Utf8ToUtf16(text);
        json = marvane::Utf8ToUtf16("{\"rows\":[" + rows + "]}");
    } catch (const std::exception&) {
        return 0;  // not UTF-8
    }
    CVXReport report;
    if (!report.LoadFromStr(templateText.c_str())) return 0;
    if (!report.LoadDataFromXML(json.c_str())) return 0;
    if (report.GenerateData()) report.DestroyData();
    if (report.RunCounter != 0) std::abort();
    return 0;
}
