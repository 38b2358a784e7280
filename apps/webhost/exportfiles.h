// Where the web print client writes exports: only into its export folder, under a plain file
// name, never over an existing file.
//
// A page's "filename" keeps only its last path segment (folders, "..", a URL's host and
// query are dropped), without control characters, characters that are not usable in names and
// leading dots or blanks; what is left empty gives the fallback name. The export's extension is
// added unless the name already ends with it ("out.txt" exported as PDF is "out.txt.pdf"). A
// name that exists is numbered: "vexil.pdf", "vexil (2).pdf", "vexil (3).pdf" ...
#pragma once

#include <string>

namespace vexil::webhost {

// The plain name of a page's file name text; empty when nothing usable is left.
std::u16string PlainExportName(const std::u16string& text);
// The name with the extension (without its dot) unless it ends with it (any letter case).
std::u16string WithExportExtension(const std::u16string& name, const std::u16string& extension);
// Makes the folder (mode 0700 for what it creates) and reserves a new file for the name in it:
// the full path of a file created empty (mode 0600) that no one else had; empty when none
// could be made.
std::u16string ReserveExportFile(const std::u16string& folder, const std::u16string& name);
// Removes the file when it is empty (a reserved name an export did not fill).
void RemoveEmptyFile(const std::u16string& path);
// Whether the path names a regular, non-executable file directly inside the folder (links and
// ".." resolved).
bool IsPlainFileInFolder(const std::u16string& path, const std::u16string& folder);
// The extension of an export: by type, and for spreadsheets and images by their options.
std::u16string ExportExtension(int32_t exportType, bool toXlsx, int32_t imageType);

}  // namespace vexil::webhost
