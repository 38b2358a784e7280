// Cell pages made by hand for the tests of the cell grid and its writers: each cell a record as
// the cell recorder writes it, each page a page of a metafile.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/pages/metafile.h"
#include "tools/cellgriddump.h"

namespace cellpages {

// One cell of a page: a text (213) unless said.
struct Spec {
    int page = 0;
    vexil::RECT r;
    std::u16string text;
    int32_t type = vexil::kRecCellText;
    bool fixed = false;
    uint32_t code = 0;  // a box's object type code (an object of it is made)
    uint8_t alignment = 33;
    uint32_t fill = 0xFFFFFF;
    uint32_t textColor = 0;
    intptr_t image = 0;
};

// Appends to the metafile max(`pages`, the pages the cells name) pages of the cells' records;
// the boxes' objects are kept in `objects`.
void AppendCellPages(vexil::PageMetafile& metafile, const std::vector<Spec>& cells, int pages,
                     std::deque<cellgrid::CodedObject>& objects);

}  // namespace cellpages
