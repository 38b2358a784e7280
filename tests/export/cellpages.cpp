/*
 * Turns cell specs into metafile pages, going through the whole list once per page, so a page's
 * records keep the order of the list. A page that no cell names is still appended, without
 * records.
 */
#include "export/cellpages.h"

#include <algorithm>
#include <memory>

#include "engine/pages/metarecord.h"

namespace cellpages {

void AppendCellPages(vexil::PageMetafile& metafile, const std::vector<Spec>& cells, int pages,
                     std::deque<cellgrid::CodedObject>& objects) {
    // Pages count from 0: a cell on page 1 needs two pages.
    for (const Spec& s : cells) pages = std::max(pages, s.page + 1);
    for (int p = 0; p < pages; ++p) {
        std::vector<uint8_t> bytes;
        for (const Spec& s : cells) {
            if (s.page != p) continue;
            vexil::CellRecordFields f;
            f.type = s.type + (s.fixed ? vexil::kRecCellFixedOffset : 0);
            f.rect = s.r;
            // A deque does not move its elements when it grows at the end, so pointers taken for
            // earlier boxes stay valid.
            if (s.code) f.object = &objects.emplace_back(s.code);
            f.text = s.text.data();
            f.textUnits = static_cast<int32_t>(s.text.size());
            f.alignment = s.alignment;
            f.fillColor = s.fill;
            f.textColor = s.textColor;
            f.image = s.image;
            vexil::AppendCellRecord(bytes, f);
        }
        metafile.AppendPage(std::make_unique<vexil::MetafilePage>(
            0, std::move(bytes), std::vector<int32_t>{}, nullptr, &metafile));
    }
}

}  // namespace cellpages
