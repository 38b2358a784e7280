// The server library's configuration file "vxsvr-config.json" in the library's own folder, read
// once by the module start-up after the log is open. Keys (all optional, matched exactly):
//   "Font": {"ExtFiles": [paths of font files], "ExtPaths": [folders]}
//       each string element is registered (a folder: its .ttf and .ttc files, any case, in it
//       and its sub-folders); other elements are skipped.
//   "PDF": {"DefaultFontEmbedding": value}
//       a string or literal: the text "false" or "0" turns the default embedding of fonts in PDF
//       exports off, any other text on; an object or array is ignored.
//   "HTTP": {"ConnectTimeoutMs", "TotalTimeoutMs", "MaxBodyBytes", "MaxUnpackedBytes"}
//       limits of web transfers (whole numbers of at least 1);
//       "InternalHosts": [hosts templates from untrusted sources may reach at internal addresses]
//   "Script": {"TimeLimitSeconds": seconds (0 no limit), "AllSourcesUntrusted": switch,
//              "RunTimeBudgetSeconds": seconds all scripts of a run may take (0 no budget;
//              default three times the time limit), "MemoryLimitMB": growth one evaluation of a
//              trusted report's script may cause (0 no limit, the default),
//              "UntrustedMemoryLimitMB": the same for untrusted sources (default 256)}
//   "SubReport": {"MaxLoads": sub-report templates one run may load (default 256),
//                 "MaxFetchedBytes": bytes one run may fetch from web addresses for its
//                 templates and pictures (default 64 MB)}
//   "Data": {"MaxFileSize": bytes}                 the largest data file read, and the largest
//                                                  long value a database column may give
//   "Database": {"LoginTimeoutSeconds": seconds (default 15, 0 none),
//                "QueryTimeoutSeconds": seconds a statement may run (default 0: no limit),
//                "MaxRows": rows one fetch reads (default 1,000,000),
//                "MaxBytes": bytes of values one fetch reads (default 256 MB)}
//   "HTML": {"ExternalResources": switch, "ResourceTimeBudgetSeconds": seconds all resources of
//            one run's HTML texts may take (default 4), "MaxTableCells": the cells (column span
//            times row span) the tables of one HTML text may have (default 100,000)}
//   "CrossTab": {"MaxItems": horizontal items (values or periods) one cross table generates
//                (default 2,000), "MaxGeneratedCells": generated rows times the values of a row
//                (default 1,000,000)}
//   "Picture": {"MaxWmfBitmapPixels": pixels the bitmaps of one play of a metafile may have in
//               all (default 67,108,864)}
//   "DataLocation": {"Mode": "open" | "restricted" | "off", "Folders": [..], "Hosts": [..],
//                    "MaxFileSize": bytes}         where pictures named by report data may come
//                    from
//   A switch is true, "true" or "1", or false, "false" or "0". A value that does not fit its key
//   is skipped with a message record naming the key; the other keys still apply.
// Fonts are applied before the PDF setting. A missing file changes nothing and reports nothing;
// a file that cannot be read or parsed, or a font that cannot be registered, writes the message
// record "Load vxsvr-config.json failed for exception." once; what was applied before stays.
#pragma once

#include <string>

namespace vexil::server {

// Reads the file in the module's folder.
void LoadServerConfig();
// Reads the configuration file at `path` (the module start-up passes the module's folder's).
void LoadServerConfigFile(const std::u16string& path);

}  // namespace vexil::server
