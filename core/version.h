// Version texts of the component: they identify it in the log, in exported spreadsheets and in
// PDF documents.
#pragma once

#include <string>

namespace marvane {

// "7.0.0.0"; also the template "Version" and the report's version.
std::u16string GetProductVersionText();
// "7.0.26.0518".
std::u16string GetFileVersionText();

// The build date as "YYYY/MM/DD".
std::u16string GetBuildDateText();
// The same for a compiler date text of the form "Mmm dd yyyy" ("May 26 2026" gives
// "2026/05/26"); an unknown month counts as 0.
std::u16string BuildDateTextFromCompilerDate(const char* compilerDate);

// "ProdcutVersion:<product> FileVersion:<file> CompileTime:<build date>", built once.
std::u16string GetVersionInfoText();

// The first two numbers of the product version (7 and 0), parsed once.
void GetProductVersionNumbers(int& major, int& minor);

// The platform word of the producer and creator texts: "win64" in every build, as documents
// written by every other build of the component carry it.
std::u16string GetPlatformText();

// Which component this process runs, chosen by the module initialisation; it selects the
// component description ("报表桌面组件" for the desktop component, "报表服务器" for the server
// library). The desktop component is the default.
enum class ComponentKind { Desktop, Server };
void SetComponentKind(ComponentKind kind);
ComponentKind GetComponentKind();
std::u16string GetComponentDescription();

}  // namespace marvane
