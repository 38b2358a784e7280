/*
 * Records a cell writer's sweep as plain text. The base class drives it: it calls the overrides,
 * and each one reads the current page, row, column or box from the base class's accessors and
 * appends to the shared `log`, so the lines stand in call order. Nothing reaches the output
 * package before EndDocument, which hands the log over as one block. Pictures go to a separate
 * list, `images`, and are answered with a number.
 */
#include "tools/cellgriddump.h"

#include <cinttypes>
#include <cstdio>

#include "core/package.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/pageengine.h"
#include "render/graphics/image.h"

namespace cellgrid {

using vexil::VXCELLRECORD;

// Joins surrogate pairs to one code point first, then encodes by size in one to four bytes. The
// pair D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // The bound test keeps the look ahead inside the view, so a high surrogate in last place
        // falls to the next branch as a lone one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The ++i consumes the low surrogate too; otherwise the loop would meet it again and
            // write it as a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Six characters and the terminator fit in the 8 bytes. The continue skips the encoder
            // below, which would turn a surrogate into invalid UTF-8.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
            continue;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC takes this branch and gives E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {
// The end is exclusive: Span(2, 5) gives "[2,5)", which covers 2, 3 and 4.
std::string Span(int32_t a, int32_t b) {
    return "[" + std::to_string(a) + "," + std::to_string(b) + ")";
}
}  // namespace

// The three flags follow from the export type alone: type 1 gives true, true, false; type 4 gives
// false, true, true; types 2 and 6 give false for all three.
GridDumpWriter::GridDumpWriter(vexil::CVXE2CellOption& option, marvane::CmvBinDataPackage& output)
    : CvxE2CellWriter(option, output, option.GetExportType() == 1,
                      option.GetExportType() != 2 && option.GetExportType() != 6,
                      option.GetExportType() == 4) {}

void GridDumpWriter::EndDocument() {
    output().AppendBlock(log.data(), static_cast<int32_t>(log.size()));
}

void GridDumpWriter::BeginReportPart(vexil::CpgReport& part) {
    const std::u16string& title = part.report().Title;
    log += "part " + (title.empty() ? std::string("report") : Utf8(title)) + "\n";
}

bool GridDumpWriter::BeginPages() {
    log += "columns";
    for (const vexil::CExportRowInfo& c : columns()) log += " " + std::to_string(c.position);
    log += "\n";
    return true;
}

void GridDumpWriter::BeginPage() {
    log += "page " + std::to_string(currentPageIndex()) + " rows";
    for (const vexil::CExportRowInfo& r : rows()) log += " " + std::to_string(r.position);
    log += "\n";
}

void GridDumpWriter::BeginRow() {
    log += "row " + std::to_string(currentRow()) + "\n";
}

void GridDumpWriter::EndRow() {
    log += "end\n";
}

void GridDumpWriter::PageBreak() {
    log += "break\n";
}

void GridDumpWriter::BeginBox() {
    const VXCELLRECORD box = currentBox();
    const vexil::CVXObject* object = box.Object();
    // The line carries the column span and the code but no rows; a box without an object has code
    // 0, as in "box [0,3) code 0".
    log += "box " + Span(boxFirstColumn(), boxEndColumn()) + " code " +
           std::to_string(object ? object->GetTypeCode() : 0) + "\n";
}

void GridDumpWriter::WriteEmptyCell() {
    log += "empty " + Span(currentColumn(), endColumn()) + "\n";
}

void GridDumpWriter::WriteCell() {
    const VXCELLRECORD cell = currentCell();
    // Columns come first, then rows; the switch puts the kind in front. A number over columns 1
    // and 2 of row 4 becomes: number [1,3)x[4,5) 12.5 "12.50".
    std::string line =
        Span(currentColumn(), endColumn()) + "x" + Span(currentRow(), rowAfterCell());
    switch (cell.Type()) {
        case vexil::kRecCellNumber: {
            char v[64];
            // With 15 significant digits 0.1 prints as 0.1, without the rounding digits that 17
            // would show.
            std::snprintf(v, sizeof v, "%.15g", cell.Value());
            line = "number " + line + " " + v + " \"" + Utf8(cell.Text()) + "\"";
            break;
        }
        case vexil::kRecCellPicture:
            line = "picture " + line + " " + std::to_string(cell.ImageRef());
            break;
        default:
            line = "text " + line + " \"" + Utf8(cell.Text()) + "\"";
            break;
    }
    log += line + "\n";
}

intptr_t GridDumpWriter::RegisterImage(const vexil::CvxImage& image) {
    images.push_back("image " + std::to_string(image.GetWidth()) + "x" +
                     std::to_string(image.GetHeight()));
    // The size after the push is the number, so the first picture gets 1 and 0 is never given out.
    return static_cast<intptr_t>(images.size());
}

// Shares the list and its numbering with RegisterImage: an image and then data get 1 and 2. The
// bytes aren't read, and equal pictures get separate numbers.
intptr_t GridDumpWriter::RegisterImageData(const uint8_t*, int32_t length, int32_t kind) {
    images.push_back("data " + std::to_string(kind) + " " + std::to_string(length));
    return static_cast<intptr_t>(images.size());
}

std::unique_ptr<vexil::CvxE2CellWriter> MakeGridDumpWriter(vexil::CVXE2CellOption& option,
                                                           marvane::CmvBinDataPackage& output) {
    return std::make_unique<GridDumpWriter>(option, output);
}

}  // namespace cellgrid
