// The multi-threaded and looped batches of vxbatchrun over the Samples tree of batchsamples.h:
// every thread's finished line, the files of every variant judged by their readers, a write
// failure on a thread, and the looped batch under a pseudo-terminal and without input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batchsamples.h"

namespace {

using batchtest::Holds;
using batchtest::Occurrences;

// Runs the batch program over the fixture's sample tree in its multi-threaded and looped modes and
// judges it from outside, by exit status, printed text and the files left on disk. The two name
// lists say which threads must report under which option, and the tests look for each name's
// finished line in the captured output. A test that needs another report list overwrites the one
// SetUp wrote; GoogleTest builds a new fixture for each test, so the change does not reach the
// next one. Without VX_E2E, SetUp skips the bodies.
class BatchSamplesThreads : public batchtest::BatchSamples {};

// The names must match the output letter for letter, since they are searched between "Batch Export
// " and " finished". The size counts too: it is the number of finished lines expected of -m.
const std::vector<std::string> kThirteen = {"PDFPrintAdapt",
                                            "PDFEmbeddingFont",
                                            "PDFCharsetEncode",
                                            "PDFUnicodeEncode",
                                            "PDFSmartEncode",
                                            "XLSX",
                                            "XLSXAsEntireTable",
                                            "XLSXOnlyDetailGrid",
                                            "HTM",
                                            "TXT",
                                            "CSV",
                                            "ImgTif",
                                            "RTF"};
// Holds the thirteen names above and eleven more. The first test takes a size of 24 as the sign of
// All mode, so a name added here means changing that comparison as well.
const std::vector<std::string> kTwentyFour = {"PDF",
                                              "PDFPrintAdapt",
                                              "PDFEmbeddingFont",
                                              "PDFCharsetEncode",
                                              "PDFUnicodeEncode",
                                              "PDFSmartEncode",
                                              "XLS",
                                              "XLSX",
                                              "XLSXAsEntireTable",
                                              "XLSXOnlyDetailGrid",
                                              "HTM",
                                              "HTMAsEntireTable",
                                              "HTMOnlyDetailGrid",
                                              "TXT",
                                              "TXTAsEntireTable",
                                              "TXTOnlyDetailGrid",
                                              "CSV",
                                              "CSVAsEntireTable",
                                              "CSVOnlyDetailGrid",
                                              "ImgTif",
                                              "ImgPng",
                                              "RTF",
                                              "RTFAsEntireTable",
                                              "RTFOnlyDetailGrid"};

TEST_F(BatchSamplesThreads, EveryThreadFinishesAndItsFilesHoldTheList) {
    struct Batch {
        const char* action;
        const char* start;
        const std::vector<std::string>* threads;
    };
    for (const Batch& b :
         {Batch{"-m", "Start multi-threaded batch report generation...\n", &kThirteen},
          Batch{"-ma", "Start multi-threaded batch report generation, All mode...\n",
                &kTwentyFour}}) {
        SCOPED_TRACE(b.action);
        // Each action gets its own folder, out-m/ or out-ma/, so files of the first batch cannot
        // satisfy the checks on the second.
        const std::string out = dir.path() + "out" + b.action + "/";
        const batchtest::BatchOutcome r =
            Run(std::string(b.action) + " '" + dir.path() + "' '" + out + "'");
        EXPECT_EQ(r.status, 1) << r.out;  // the missing template
        // Searching backwards from position 0 can only match at the very start, so this demands
        // that the start line comes before any other output.
        EXPECT_EQ(r.out.rfind(b.start, 0), 0u) << r.out;
        // The total rules out finished lines from threads not in the list; the loop after it then
        // pins each name to exactly one line. The count of 6 is five items of the first group plus
        // the nested one, so the missing template is counted too.
        EXPECT_EQ(Occurrences(r.out, " finished, ReportCount="), int(b.threads->size()));
        for (const std::string& name : *b.threads)
            EXPECT_EQ(Occurrences(r.out, "Batch Export " + name + " finished, ReportCount=6.\n"), 1)
                << name << "\n"
                << r.out;
        // Every thread walks the whole list by itself, so the one missing template is reported
        // once per thread: 13 times for -m, 24 for -ma.
        EXPECT_EQ(Occurrences(r.out, "load report '" + Templates() + "missing.vxf' failed.\n"),
                  int(b.threads->size()));
        // The labels of the threads' forms.
        const std::string t = "'" + Templates() + "grouped.vxf' to '" + out + "auto/";
        for (const std::string& line :
             {"Export PDF_SmartEncode " + t + "pdf_charset/grouped.pdf' succeeded.\n",
              "Export PDF_EmbeddingFont " + t + "pdf_EmbeddingFont/grouped.pdf' succeeded.\n",
              "Export AsEntireTable  .xls " + t + "xls-one-table/grouped.xls' succeeded.\n",
              "Export OnlyDetail xls " + t + "xls-only-detail/grouped.xls' succeeded.\n",
              "Export ToNewPage to PDF " + t + "pdf_adapt/groupedToNewPage.pdf' succeeded.\n"})
            EXPECT_EQ(Occurrences(r.out, line), 1) << line;
        // The files only All mode writes are judged just for the list of 24; pdf_charset is judged
        // in both rounds.
        JudgeGroupedFiles(out, b.threads->size() == 24, true);
    }
    // An empty list: every thread says so with 0.
    dir.Write("Samples/Reports/program/ReportListJson.txt", "[]");
    // The status is 0 here because the emptied list no longer names the missing template.
    const batchtest::BatchOutcome r = Run("-ma '" + dir.path() + "' out");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string& name : kTwentyFour)
        EXPECT_EQ(Occurrences(r.out, "Batch Export " + name + " finished, ReportCount=0.\n"), 1);
}

TEST_F(BatchSamplesThreads, AWriteFailureOnAThreadIsReportedAndTheBatchGoesOn) {
    dir.Write("Samples/Reports/program/ReportListJson.txt",
              R"([{"Items":[{"Name":"grouped"},{"Name":"nogrid"}]}])");
    // The output folder is a file: no thread can make its subfolder.
    dir.Write("blocked", "a file where the output folder should be");
    // Run changes into the temporary folder first, so the relative name finds the file just
    // written, and the messages below show it unexpanded.
    const batchtest::BatchOutcome r = Run("-m '" + dir.path() + "' blocked");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Holds(r.out, "error occured, msg:cannot write file 'blocked/auto/pdf_charset/"))
        << r.out;
    EXPECT_TRUE(Holds(r.out, "to 'blocked/auto/txt/nogrid.txt' failed.\n")) << r.out;
    // A count of 2 although the writes fail: reports are counted as handled, not as exported, and
    // no thread stops at its first failure.
    for (const std::string& name : kThirteen)
        EXPECT_EQ(Occurrences(r.out, "Batch Export " + name + " finished, ReportCount=2.\n"), 1)
            << name;
    EXPECT_TRUE(Holds(r.out, "Report object created successfully.\ntime span = ")) << r.out;
}

TEST_F(BatchSamplesThreads, LoopedBatchesEndOnEscAndAtTheEndOfTheirInput) {
    dir.Write("Samples/Reports/program/ReportListJson.txt",
              R"([{"Items":[{"Name":"short24"},{"Name":"nogrid"}]}])");
    // Without a terminal, the end of the input is the start key and ESC at once.
    batchtest::BatchOutcome r = Run("-loop '" + dir.path() + "' out", "< /dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    // The list names two reports, yet each thread reports 0: ESC arrives before any is handled.
    // Exactly one line per name also shows that no second round began.
    for (const std::string& name : kTwentyFour)
        EXPECT_EQ(Occurrences(r.out, "Batch Export " + name + " finished, ReportCount=0.\n"), 1)
            << name << "\n"
            << r.out;
    EXPECT_TRUE(Holds(r.out, "time span = ")) << r.out;

    // Under a terminal: keys start it, ESC ends it (the script judges the transcript).
    const std::string transcript =
        Tool("timeout 900 /usr/bin/python3 '" + batchtest::kBatchFixtures + "loop_pty.py' '" +
             batchtest::kBatchProgram + "' '" + dir.path() + "' out2 && echo PTY-PASSED");
    EXPECT_TRUE(Holds(transcript, "PTY-PASSED")) << transcript;
    // The separate folder out2 ties this file to the terminal run, as the run before it was given
    // out.
    EXPECT_TRUE(dir.Exists("out2/auto/pdf/short24.pdf"));
}

}  // namespace
