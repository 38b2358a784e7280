// The arithmetic of composite controls (subreports and free grids), whose content is a page run
// of its own laid out on sub pages cut out of the parent page: whole sub pages passed when the
// content starts below the page, the height the content takes over its sub pages, and where a
// subreport's ReportFile is found and whether loading it would nest reports without end.
//
// Failure rules: a sub page without body (its margins fill it) that pages would have to be
// skipped on throws language text 26534; a ReportFile naming a template already open in the
// chain of parent reports, or a chain deeper than kMaxSubReportDepth, throws CvxException with
// a message naming the file. Nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class CVXReport;

// Whole sub pages passed when the content starts at or below `limit` (the bottom of the first
// sub page's content): `start` moves onto the first sub page that holds it (the remainder of
// the distance, below the top margin). Returns the number of pages passed (0 when start lies
// above the limit). Throws 26534 when the sub page has no body.
int32_t SkipSubPages(int32_t& start, int32_t limit, int32_t subPageHeight, int32_t topMargin,
                     int32_t bottomMargin);

// The height of content laid out on `pages` sub pages of body `body`, starting at `startY` on
// the first and ending at `endY` on the last, with the control's frame insets on every page;
// `breakAllowance` is added once per page break (a subreport adds one pixel, 256).
int32_t CompositeContentHeight(int32_t pages, int32_t body, int32_t topInset, int32_t bottomInset,
                               int32_t startY, int32_t endY, int32_t breakAllowance);

// How deep subreports may nest (the report itself is depth 0).
inline constexpr int32_t kMaxSubReportDepth = 16;

// The location a ReportFile names: a web address, or an absolute path, as it stands; a relative
// path is taken from the folder of the template of `parent`, or of the nearest report above it
// that was loaded from a file or web address (as given when none was). Under the untrusted-source
// profile the location follows the rule of the report's data (ResolveUntrustedLocation): a web
// address, a relative one resolved against the template's; anything else throws CvxException
// naming the location.
std::u16string ResolveSubReportFile(const CVXReport& parent, const std::u16string& reportFile);

// Throws when loading `location` into a child of `parent` would nest without end: the location
// is the template of `parent` or of a report above it, or `parent` is already kMaxSubReportDepth
// levels deep.
void CheckSubReportChain(const CVXReport& parent, const std::u16string& location);

}  // namespace vexil
