// The grid-dumping cell writer of the tests and of the vx-cellgrid test program: a cell writer
// that writes, instead of a format, the grid it is given and every call of the sweep, one line
// each (UTF-8):
//   part NAME                      a report part began (the report's Title, else "report")
//   columns P0 P1 ...              the merged column positions (when the pages begin)
//   page N rows P0 P1 ...          a page begins, with its row positions
//   row R                          BeginRow of row R
//   box [C,E) ROWS [R,A) CODE      BeginBox: the box's span and its object's type code
//   empty [C,E)                    WriteEmptyCell over columns C to E
//   text [C,E)x[R,A) "TEXT"        WriteCell of a text cell (number: "number V \"TEXT\"",
//                                  picture: "picture REF")
//   end                            EndRow
//   break                          PageBreak
// The lines are kept in `log`; EndDocument writes them into the output package. Texts are
// written as UTF-8 with lone surrogates as \uXXXX.
#pragma once

#include <memory>
#include <string>

#include "engine/model/report/exportoption.h"
#include "engine/model/report/object.h"
#include "export/cellwriter.h"

namespace cellgrid {

class GridDumpWriter : public vexil::CvxE2CellWriter {
public:
    GridDumpWriter(vexil::CVXE2CellOption& option, marvane::CmvBinDataPackage& output);

    void EndDocument() override;
    void BeginReportPart(vexil::CpgReport& part) override;
    void BeginBox() override;
    void WriteEmptyCell() override;
    void BeginRow() override;
    void EndRow() override;
    void BeginPage() override;
    void PageBreak() override;
    void WriteCell() override;
    bool BeginPages() override;
    intptr_t RegisterImage(const vexil::CvxImage& image) override;
    intptr_t RegisterImageData(const uint8_t* bytes, int32_t length, int32_t kind) override;

    std::string log;
    // The pictures handed over: "image WxH" or "data KIND LENGTH", in order.
    std::vector<std::string> images;
};

// A report object of a given type code (the section template of a box made in a test).
class CodedObject : public vexil::CVXObject {
public:
    explicit CodedObject(uint32_t code) : CVXObject(nullptr, code) {}
    const char16_t* GetTypeName() const override { return u"Coded"; }
    bool DecodeProperties() override { return true; }
    void EncodeProperties() override {}
};

// A writer maker for the cell pass (export/cellexport.h).
std::unique_ptr<vexil::CvxE2CellWriter> MakeGridDumpWriter(vexil::CVXE2CellOption& option,
                                                           marvane::CmvBinDataPackage& output);

// UTF-8 of UTF-16 text, lone surrogates as \uXXXX.
std::string Utf8(std::u16string_view text);

}  // namespace cellgrid
