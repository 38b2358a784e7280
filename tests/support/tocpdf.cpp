/*
 * Checks an exported PDF by running command-line tools on it and reading their text output. The
 * page count and the "Contents 1 of T" header give the split between contents and body, and later
 * steps build on those two numbers. The body text then yields the page on which each group first
 * appears, and that list is what the links and the outline must match. ASSERT stops the check
 * where later steps would have no usable value, while EXPECT lets it go on.
 */
#include "support/tocpdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace tocpdf {

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string PageText(const Runner& run, const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    // Equal first and last page numbers extract a single page, and the final "-" sends the text to
    // standard output.
    return run({"pdftotext", "-layout", "-enc", "UTF-8", "-f", n, "-l", n, pdf, "-"});
}

}  // namespace

void ExpectContentsFirst(const std::string& pdf, const std::string& linksScript,
                         const Runner& run) {
    const std::string info = run({"pdfinfo", pdf});
    int pages = 0;
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // If no number follows, `pages` stays 0 and the ASSERT_GT below stops the check.
    std::sscanf(info.c_str() + at, "Pages: %d", &pages);
    const std::string first = PageText(run, pdf, 1);
    ASSERT_TRUE(Contains(first, "Table of contents")) << first;
    int contents = 0, of = 0;
    // The search is case-sensitive, so the title "Table of contents" does not match.
    const size_t c = first.find("Contents ");
    ASSERT_NE(c, std::string::npos) << first;
    ASSERT_EQ(std::sscanf(first.c_str() + c, "Contents %d of %d", &contents, &of), 2) << first;
    EXPECT_EQ(contents, 1);
    ASSERT_GE(of, 1);
    ASSERT_GT(pages, of + 1);
    // The lines in bookmark order: each region, then its customers.
    std::vector<std::string> names;
    for (const char* region : {"North", "South", "East", "West"}) {
        names.push_back(region);
        for (int k = 1; k <= 3; ++k) names.push_back(std::string(region) + " Trading " +
                                                     std::to_string(k));
    }
    std::string contentsText;
    for (int p = 1; p <= of; ++p) contentsText += PageText(run, pdf, p);
    size_t from = 0;
    for (const std::string& name : names) {
        const size_t found = contentsText.find(name, from);
        ASSERT_NE(found, std::string::npos) << name << "\n" << contentsText;
        // Searching on from the end of each match enforces the order. It also catches a missing
        // region line: "North" would then match inside "North Trading 1", and the search for that
        // full name would start too late to find it.
        from = found + name.size();
    }
    // The body: its own page numbers, none of the contents.
    const std::string body = PageText(run, pdf, of + 1);
    EXPECT_TRUE(Contains(body, "Page 1 of " + std::to_string(pages - of))) << body;
    EXPECT_FALSE(Contains(body, "Table of contents")) << body;
    // The body page that shows each group header (the first from the body's start).
    std::vector<int> expected;
    std::vector<std::string> bodyPages;
    for (int p = of + 1; p <= pages; ++p) bodyPages.push_back(PageText(run, pdf, p));
    for (const std::string& name : names) {
        // 0 marks a name found on no body page, which keeps `expected` in step with `names`.
        // Otherwise index 0 maps to PDF page of + 1.
        int page = 0;
        for (size_t i = 0; i < bodyPages.size() && !page; ++i)
            if (Contains(bodyPages[i], name)) page = of + 1 + static_cast<int>(i);
        expected.push_back(page);
    }
    // Links and outline as qpdf reads them.
    std::istringstream judged(run({"python3", linksScript, pdf}));
    std::vector<int> linkTargets, outlineTargets;
    std::string line;
    while (std::getline(judged, line)) {
        int source = 0, target = 0, level = 0;
        if (std::sscanf(line.c_str(), "link %d %d", &source, &target) == 2) {
            EXPECT_LE(source, of) << line;
            linkTargets.push_back(target);
        } else if (int used = 0;
                   std::sscanf(line.c_str(), "outline %d %d %n", &level, &target, &used) == 2) {
            // The entries of the group headers (the report's title is the root above them).
            const std::string title = line.substr(static_cast<size_t>(used));
            for (const std::string& name : names)
                if (title == name) outlineTargets.push_back(target);
        }
    }
    // Comparing whole vectors checks the number, the order and the targets of the entries at once.
    EXPECT_EQ(linkTargets, expected);
    EXPECT_EQ(outlineTargets, expected);
}

}  // namespace tocpdf
