// The work behind the designer's find dialogs: which fonts a folder of templates (or one report)
// uses, the replacement of one font by another across a folder of templates (or in one report),
// and the search of a text in every value of a template.
//
// Fonts are found by visiting every object of a report tree (VisitReportObjects). A font object
// counts with the face its own font resolves to (an inherited font is its parent's business);
// a font is named by its face (FontFace::GetName: the face's English name, else its name).
//
// Folders: paths use "/"; a template is a regular file whose extension (after its last ".")
// equals the extension of the file type text ("*.vxf": "vxf") ignoring ASCII letter case. Each
// folder lists its entries in name order; subfolders are walked where they stand when asked for,
// links to folders never (so no link leads the walk in a loop or out of the folder). Templates
// are read into a scratch report of the call; one that does not load is reported by the loader
// (through the engine UI) and passed over, and the walk goes on.
//
// Failures: none of these functions throws; an empty folder text is reported as a precondition
// failure and gives an empty result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marvane {
struct FontEntry;
}

namespace vexil {
class CVXFont;
class CVXObject;
class CVXReport;
}  // namespace vexil

namespace vexil::engineui {

// Calls `visit` for every object of the report, depth first: the report, its parameters, the
// floating controls, the report headers, report footers, page header and page footer each with
// its controls, then the detail grid with its recordset and fields, columns, groups (header and
// footer with their controls), the content and title sections, the content cells and the title
// cell tree (free cells with their controls). A control is followed by its parts: a free grid's
// columns, rows and cells (with the cells' controls), a sub-report's report (its whole walk), a
// chart's axes and series. A report met again below itself is not walked twice.
void VisitReportObjects(CVXReport& report, const std::function<void(CVXObject&)>& visit);

// The font objects of one visited object: a report's, a detail grid's, a section's, a cell's and
// a control's Font, a chart's title and value fonts, a character grid box's label font.
void ForEachFontObject(CVXObject& object, const std::function<void(CVXFont&)>& f);

// The font file entries the report uses: the face of every font object with a font of its own,
// and the faces of every report's alternate fonts (in their order, each style); sorted by file
// name (bytes), face index (a collection's index from 0, other files 0), folder; each once.
void CollectUsedFonts(CVXReport& report, std::vector<const marvane::FontEntry*>& out);

// The report's fonts as a JSON array of font objects {"Name", "LName", "File"}: the face's
// English name, else its name; its name in the current UI language, else "Name"; the font
// file's path (UTF-8 on disk, as text).
std::u16string GetReportUsedFonts(CVXReport& report);

// One element {"Report": path, "Font": [font objects]} per template that loaded, as a JSON
// array in walk order.
std::u16string FindUsedFontsInFolder(const std::u16string& folder, const std::u16string& fileType,
                                     bool includeSubfolders);

// Replaces the font named `from` (the face's name, exactly: length, units, letter case) by the
// face name `to` in every font object of the report and its sub-reports: the new font keeps a
// bold or italic the old face only simulated, and drops one the old face had by itself. Every
// report's alternate-font list has each item that is exactly `from` replaced (whole items,
// separated by ";"), counting once per report. The number of replacements; the reports are
// changed in memory only.
int32_t ReplaceFontInReport(CVXReport& report, const std::u16string& from,
                            const std::u16string& to);

// ReplaceFontInReport for every template of the folder. A template with replacements is written
// back in the form it was read in (plain JSON stays plain JSON, anything else is written
// scrambled) through a temporary file beside it that replaces it only when it is whole (a link
// is kept: its target is written); then the line
// "报表模板文件 '<path>' 中的字体 '<from>' 替换为 '<to>', 共计替换 <n> 处。" and CR LF follow. When
// the write fails the template stays as it was and the line "报表模板文件 '<path>' 中的字体
// '<from>' 替换为 '<to>' 失败，文件没有改动：<reason>" and CR LF follow instead. Templates without
// replacements are not written. The lines, in walk order.
std::u16string ReplaceFontInFolder(const std::u16string& folder, const std::u16string& fileType,
                                   bool includeSubfolders, const std::u16string& from,
                                   const std::u16string& to);

// The values of the template, in its plain JSON form, whose text holds `text` ignoring case:
// one line per value, four blanks, the path of member names joined by "::" (an array element
// stands by its "Name" member, else as "Index(n)" from 1), "::", the member's name, " = ", the
// value, and CR LF; objects' members in key order. Connection strings are searched with their
// user names and passwords masked ("******"), as the test-data dumps write them. Empty for a
// template that does not load, an empty text or no match; the parser's message when the encoded
// text cannot be read back.
std::u16string SearchTemplateText(const std::u16string& path, const std::u16string& text);

}  // namespace vexil::engineui
