// The Samples tree of the batch tests in a temporary folder, the program run over it, and the
// independent readers that judge the files the batches write.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tempfolder.h"

#ifndef VX_E2E
#define VX_E2E 0
#endif

namespace batchtest {

inline const std::string kBatchProgram = std::string(VX_BUILD_DIR) + "/tests/vxbatchrun";
inline const std::string kBatchFixtures = std::string(VX_FIXTURES_DIR) + "/batch/";

inline int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

inline bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct BatchOutcome {
    std::string out;
    int status = -1;
};

// A row's data text of the grouped list: ROW01 .. ROW80, two pages of a detail grid.
inline std::string JsonRows() {
    std::string rows = "{\"rows\":[";
    for (int i = 1; i <= 80; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%s{\"Name\":\"ROW%02d\",\"Amount\":%d}", i > 1 ? "," : "",
                      i, i * 10);
        rows += row;
    }
    return rows + "]}";
}

inline std::string XmlRow(const std::string& name) {
    return "<xml><row><Name>" + name + "</Name><Amount>1</Amount></row></xml>";
}

// A template with a title box, its own data source (report and detail grid, as JSON members),
// optionally a detail grid and a sub-report (the sub-report's template, embedded).
inline std::string BatchTemplate(const std::string& title, const std::string& reportSource,
                                 const std::string& gridSource, bool grid = true,
                                 const std::string& subReport = "") {
    std::string t = R"({"Version":"7.0.0.0","Title":")" + title +
                    R"(","Font":{"Name":"DejaVu Sans","Point":9},)" + reportSource +
                    R"("ReportHeader":[{"Name":"H","Height":1.2,"CanGrow":true,"Control":[
        {"Type":"StaticBox","Name":"Title","Width":8,"Height":0.8,"Text":")" +
                    title + "\"}";
    if (!subReport.empty())
        t += R"(,{"Type":"SubReport","Name":"S","Top":1,"Width":12,"Height":0.2,"CanGrow":true,
               "Report":)" +
             subReport + "}";
    t += "]}]";
    if (grid)
        t += R"(,"DetailGrid":{"Recordset":{)" + gridSource +
             R"("Field":[{"Name":"Name"},{"Name":"Amount","Type":"Integer"}]},
        "Column":[{"Name":"Name","Width":4},{"Name":"Amount","Width":3}],
        "ColumnContent":{"Height":0.6,"ColumnContentCell":[
          {"Column":"Name","DataField":"Name"},{"Column":"Amount","DataField":"Amount"}]}})";
    return t + "}";
}

inline std::string XmlSource(const std::string& query) {
    return R"("ConnectionString":"XML","QuerySQL":")" + query + "\",";
}

// The Samples tree: a group without Dir (a list with Data, report query texts of 24 and 25
// characters, a template without detail grid, a missing one) and a group in "sub\x" with a
// template whose sub-reports, two deep, have data sources of their own.
class BatchSamples : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VX_E2E) GTEST_SKIP() << "needs page generation and the exports (VEXIL_E2E)";
        const std::string reports = "Samples/Reports/";
        const std::string nested = reports + "sub/x/";
        dir.Write(reports + "program/ReportListJson.txt", R"([
          {"Items":[{"Name":"grouped","Data":"Orders"},{"Name":"short24"},{"Name":"long25"},
                    {"Name":"nogrid"},{"Name":"missing"}]},
          {"Dir":"sub\\x","Items":[{"Name":"nested"}]}])");
        dir.Write("Samples/Data/json/jsonOrders.txt", JsonRows());
        // The grid's own source must give way to the list's data file.
        dir.Write(reports + "gridown.xml", XmlRow("GRIDOWN"));
        dir.Write(reports + "grouped.vxf",
                  BatchTemplate("GROUPED", "", XmlSource(dir.path() + reports + "gridown.xml")));
        // 24 characters: a file in the group folder; 25: Name + ".txt" there instead.
        dir.Write(reports + "short24-rows-in-file.xml", XmlRow("SHORT24ROW"));
        dir.Write(reports + "short24.vxf",
                  BatchTemplate("SHORT24", XmlSource("short24-rows-in-file.xml"), ""));
        dir.Write(reports + "long25-rows-in-a-file.xml", XmlRow("WRONG25"));
        dir.Write(reports + "long25.txt", XmlRow("LONG25ROW"));
        dir.Write(reports + "long25.vxf",
                  BatchTemplate("LONG25", XmlSource("long25-rows-in-a-file.xml"), ""));
        dir.Write(reports + "nogrid.vxf", BatchTemplate("NOGRID", "", "", false));
        dir.Write(nested + "sub1.xml", XmlRow("SUBSOURCE1"));
        dir.Write(nested + "sub2.xml", XmlRow("SUBSOURCE2"));
        const std::string sub2 =
            BatchTemplate("SUBTWO", XmlSource(dir.path() + nested + "sub2.xml"), "");
        const std::string sub1 =
            BatchTemplate("SUBONE", "", XmlSource(dir.path() + nested + "sub1.xml"), true, sub2);
        dir.Write(nested + "nested.vxf", BatchTemplate("NESTED", "", "", false, sub1));
    }

    BatchOutcome Run(const std::string& args, const std::string& input = "< /dev/null") const {
        BatchOutcome r;
        int raw = 0;
        r.out = testutil::RunCommand("cd '" + dir.path() + "' && timeout 600 env LC_ALL=C.UTF-8 '" +
                                         kBatchProgram + "' " + args + " " + input + " 2>&1",
                                     &raw);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }
    std::string Tool(const std::string& command) const {
        return testutil::RunCommand("cd '" + dir.path() + "' && " + command + " 2>&1");
    }
    int ToolStatus(const std::string& command) const {
        int raw = 0;
        testutil::RunCommand("cd '" + dir.path() + "' && " + command + " > /dev/null 2>&1", &raw);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string Templates() const { return dir.path() + "Samples/Reports/"; }
    std::string PdfText(const std::string& path) const {
        EXPECT_EQ(ToolStatus("qpdf --check '" + path + "'"), 0) << path;
        return Tool("pdftotext -layout '" + path + "' -");
    }

    // Every file the variants write for the grouped list holds its rows, as the file's own
    // reader sees them; `multi` adds the files only the threads write, without those the 13
    // threads of -m do not.
    void JudgeGroupedFiles(const std::string& out, bool all, bool multi) const {
        const std::string a = out + "auto/";
        std::vector<std::string> pdfs = {"pdf_EmbeddingFont/grouped.pdf",
                                         "pdf_adapt/groupedDiscard.pdf",
                                         "pdf_adapt/groupedWrapExcludeGroup.pdf"};
        if (all) pdfs.push_back("pdf/grouped.pdf");
        if (multi) pdfs.push_back("pdf_charset/grouped.pdf");
        for (const std::string& pdf : pdfs) {
            const std::string text = PdfText(a + pdf);
            EXPECT_TRUE(Holds(text, "ROW01") && Holds(text, "ROW80")) << pdf << "\n" << text;
            EXPECT_FALSE(Holds(text, "GRIDOWN")) << pdf;
        }
        // TIFF: one file of all pages; PNG: a file per page (as many as the PDF has, two or more).
        const std::string info = Tool("pdfinfo " + a + "pdf_EmbeddingFont/grouped.pdf");
        const size_t pagesAt = info.find("Pages:");
        ASSERT_NE(pagesAt, std::string::npos) << info;
        const int pages = std::stoi(info.substr(pagesAt + 6));
        EXPECT_GE(pages, 2);
        const std::string pillow =
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im = "
            "Image.open(sys.argv[1]); "
            "print(im.format, getattr(im, 'n_frames', 1), im.size[0] > 100)\" ";
        EXPECT_EQ(Tool(pillow + a + "img-tif/grouped.tif"),
                  "TIFF " + std::to_string(pages) + " True\n");
        if (all) {
            for (int page = 0; page < pages; ++page) {
                const std::string png =
                    a + "img-png/grouped" + (page ? "_" + std::to_string(page) : "") + ".png";
                EXPECT_EQ(Tool(pillow + png), "PNG 1 True\n") << png;
            }
            EXPECT_FALSE(
                std::filesystem::exists(a + "img-png/grouped_" + std::to_string(pages) + ".png"));
        }
        // Workbooks: the binary form in every .xls (never an Open XML package), xlsx in .xlsx.
        const std::string xlrd =
            "/usr/bin/python3 -c \"import sys, xlrd; s = "
            "xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
            "v = [str(c.value) for r in range(s.nrows) for c in s.row(r)]; print('ROW01' in v, "
            "'ROW80' in v)\" ";
        std::vector<std::string> xls = {"xls-one-table/grouped.xls", "xls-only-detail/grouped.xls"};
        if (all) xls.push_back("xls/grouped.xls");
        for (const std::string& book : xls) {
            EXPECT_EQ(Tool("head -c 4 " + a + book + " | od -An -tx1"), " d0 cf 11 e0\n") << book;
            EXPECT_EQ(Tool(xlrd + a + book), "True True\n") << book;
        }
        EXPECT_EQ(Tool("/usr/bin/python3 -c \"import sys, openpyxl; "
                       "s = openpyxl.load_workbook(sys.argv[1]).active; "
                       "v = [c.value for r in s.iter_rows() for c in r]; "
                       "print('ROW01' in v, 'ROW80' in v)\" " +
                       a + "xlsx/grouped.xlsx"),
                  "True True\n");
        std::vector<std::string> csvs = {"csv/grouped.csv"};
        if (all)
            csvs.insert(csvs.end(), {"csv-one-table/grouped.csv", "csv-only-detail/grouped.csv"});
        for (const std::string& csv : csvs)
            EXPECT_EQ(
                Tool("/usr/bin/python3 -c \"import sys, csv; "
                     "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig'))); "
                     "print(any('ROW01' in r for r in rows), any('ROW80' in r for r in rows))\" " +
                     a + csv),
                "True True\n")
                << csv;
        std::vector<std::string> htms = {"htm/grouped.htm"};
        if (all)
            htms.insert(htms.end(), {"htm-one-table/grouped.htm", "htm-only-detail/grouped.htm"});
        for (const std::string& htm : htms) {
            EXPECT_EQ(ToolStatus("xmllint --html --noout " + a + htm), 0) << htm;
            EXPECT_TRUE(Holds(Tool("xmllint --html --xpath 'string(//body)' " + a + htm), "ROW80"))
                << htm;
        }
        std::vector<std::string> txts = {"txt/grouped.txt"};
        if (all)
            txts.insert(txts.end(), {"txt-one-table/grouped.txt", "txt-only-detail/grouped.txt"});
        for (const std::string& txt : txts) {
            const std::string text = Tool("cat " + a + txt);
            EXPECT_TRUE(Holds(text, "ROW01") && Holds(text, "ROW80")) << txt;
        }
        std::vector<std::string> rtfs = {"rtf/grouped.rtf"};
        if (all)
            rtfs.insert(rtfs.end(), {"rtf-one-table/grouped.rtf", "rtf-only-detail/grouped.rtf"});
        for (const std::string& rtf : rtfs) {
            const std::string text = Tool("unrtf --text " + a + rtf);
            EXPECT_TRUE(Holds(text, "ROW01") && Holds(text, "ROW80")) << rtf;
        }
    }

    testutil::TempFolder dir;
};

}  // namespace batchtest
