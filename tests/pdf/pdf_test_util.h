// Helpers of the PDF tests: a temporary folder, running the independent PDF tools on written
// files, and structural checks of the cross-reference section and stream lengths.
#pragma once

#include <string>
#include <vector>

#include "export/pdf/pdfdocument.h"

namespace marvane {
class CmvBinDataPackage;
class CpdfStream;
}  // namespace marvane

namespace pdftest {

// A folder under the system's temporary folder, removed with its files at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // Writes the bytes to a file in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

struct ToolResult {
    int status = -1;     // exit status; 127 when the program is missing
    std::string output;  // standard output and standard error together
};

// Runs a program with its arguments (no shell) and collects what it prints. A program that is
// not installed fails the current test.
ToolResult RunTool(const std::vector<std::string>& argv);

// The document's file as bytes.
std::string Serialize(marvane::CpdfDocument& doc);

// Checks the cross-reference section (every line 20 bytes, each offset at its "n 0 obj" line)
// and that every stream's Length object holds the byte count between "stream\r\n" and
// "endstream". Returns an empty text when all holds, else what is wrong.
std::string CheckLayout(const std::string& pdf);

// "qpdf --check" (with a password when given): empty when it reports no errors and no warnings.
std::string QpdfCheck(const std::string& file, const std::string& password = "");

// Whether the text has the shape: each '9' of the shape stands for one digit, every other
// character for itself.
bool MatchesShape(const std::string& text, const std::string& shape);

// The value of a "Key: value" line of pdfinfo's output, or "<missing>".
std::string InfoField(const std::string& pdfinfoOutput, const std::string& key);

// The file with what differs from run to run (the creation and change dates and the ID)
// overwritten, so that two runs of one report compare equal.
std::string WithoutDatesAndId(std::string pdf);

// How often `what` occurs in `text`, overlapping occurrences included.
size_t Count(const std::string& text, const std::string& what);

// The text of object `number` between its "N 0 obj" line and "endobj"; empty when there is none.
std::string ObjectText(const std::string& pdf, int number);

// The bytes of a binary object the writer filled.
std::string PackageBytes(const marvane::CmvBinDataPackage& package);

// The bytes written to a stream.
std::string StreamText(const marvane::CpdfStream& s);

}  // namespace pdftest
