// The checks of a PDF of the table-of-contents fixture (tests/fixtures/export/toc.vxf with
// toc.xml), shared by the export suite and vxbatchrun's end-to-end cases.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tocpdf {

// Runs a program with its arguments and returns what it printed.
using Runner = std::function<std::string(const std::vector<std::string>&)>;

// The table of contents' page is first ("Contents 1 of T" in its page header, its lines in
// bookmark order), the body follows ("Page 1 of N"); one link per line on the contents' pages to
// the body page that shows the line's group header; the outline points at the same pages. Links
// and outline are read by `linksScript` (tests/fixtures/export/pdflinks.py).
void ExpectContentsFirst(const std::string& pdf, const std::string& linksScript,
                         const Runner& run);

}  // namespace tocpdf
