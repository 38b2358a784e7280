// Feeds arbitrary cells to the export cell grid and its sweep: the first byte chooses the options
// (ColumnAsDetailGrid, SupressEmptyLines, ExportPageBreak), then each cell takes its page, its
// kind (box of a column title, content or other section; text, number, picture; sole fill or
// not), its rectangle (small steps, so that edges fall close together and merge) and a text of
// any UTF-16 units, lone surrogates included. Every span the sweep hands out must lie inside the
// grid, and no place of a row may be written twice; a breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "core/package.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/object.h"
#include "engine/pages/metafile.h"
#include "export/cellwriter.h"
#include "tools/cellgriddump.h"

using namespace vexil;

namespace {

using cellgrid::CodedObject;

// Checks every call of the sweep against the grid.
class CheckingWriter : public CvxE2CellWriter {
public:
    using CvxE2CellWriter::CvxE2CellWriter;
    void EndDocument() override {}
    void BeginPage() override {
        const size_t columnCount = columns().empty() ? 0 : columns().size() - 1;
        const size_t rowCount = rows().empty() ? 0 : rows().size() - 1;
        if (columnCount * rowCount > 4000000) std::abort();  // the input is bounded below
        written_.assign(columnCount * rowCount, false);
        width_ = columnCount;
    }
    void BeginBox() override {
        Check(boxFirstColumn(), boxEndColumn(), currentRow(), currentRow() + 1, false);
        if (!currentBox()) std::abort();
    }
    void WriteEmptyCell() override { Mark(); }
    void WriteCell() override {
        if (!currentCell() || currentCell().Type() == kRecCellBox) std::abort();
        Mark();
    }

private:
    void Check(int32_t c0, int32_t c1, int32_t r0, int32_t r1, bool nonEmpty) const {
        const int32_t columnsEnd = static_cast<int32_t>(columns().size()) - 1;
        const int32_t rowsEnd = static_cast<int32_t>(rows().size()) - 1;
        if (c0 < 0 || c1 > columnsEnd || c0 > c1 || r0 < 0 || r1 > rowsEnd || r0 > r1) std::abort();
        if (nonEmpty && (c0 == c1 || r0 == r1)) std::abort();
    }
    void Mark() {
        Check(currentColumn(), endColumn(), currentRow(), rowAfterCell(), true);
        for (int32_t r = currentRow(); r < rowAfterCell(); ++r)
            for (int32_t c = currentColumn(); c < endColumn(); ++c) {
                const size_t at = static_cast<size_t>(r) * width_ + static_cast<size_t>(c);
                if (written_[at]) std::abort();  // one place written twice
                written_[at] = true;
            }
    }
    std::vector<bool> written_;
    size_t width_ = 0;
};

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint16_t Unit() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    Input in{data, size};
    std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(6, nullptr));
    CVXE2CellOption& cellOption = *option->GetAsE2CellOption();
    const uint8_t flags = in.Byte();
    cellOption.ColumnAsDetailGrid = flags & 1;
    cellOption.SupressEmptyLines = flags & 2;
    cellOption.ExportPageBreak = flags & 4;
    static const uint32_t kCodes[] = {35, 36, 31};
    std::deque<CodedObject> objects;
    PageMetafile metafile(nullptr, nullptr, false, false);
    std::vector<std::vector<uint8_t>> pages(4);
    std::u16string text;
    while (in.n > 0) {
        CellRecordFields f;
        const uint8_t page = in.Byte() % 4;
        const uint8_t kind = in.Byte();
        static const int32_t kTypes[] = {kRecCellBox, kRecCellText, kRecCellNumber,
                                         kRecCellPicture};
        f.type = kTypes[kind % 4] + ((kind & 4) ? kRecCellFixedOffset : 0);
        if (f.type == kRecCellBox) f.object = &objects.emplace_back(kCodes[(kind >> 3) % 3]);
        // Edges on a grid of 512 units, up to 255 steps each way.
        const int32_t x = in.Byte() * 512, y = in.Byte() * 512;
        f.rect = RECT{x, y, x + in.Byte() * 512, y + in.Byte() * 512};
        f.value = in.Byte();
        text.clear();
        for (uint8_t k = in.Byte() % 8; k > 0 && in.n > 0; --k) text.push_back(in.Unit());
        f.text = text.data();
        f.textUnits = static_cast<int32_t>(text.size());
        AppendCellRecord(pages[page], f);
    }
    for (auto& bytes : pages)
        metafile.AppendPage(std::make_unique<MetafilePage>(
            0, std::move(bytes), std::vector<int32_t>{}, nullptr, &metafile));
    marvane::CmvBinDataPackage package;
    CheckingWriter writer(cellOption, package, false, true, false);
    writer.Prepare();
    writer.WriteAllPages(metafile);
    return 0;
}
