// Printing in place of the Windows spooler and printer device contexts: printers and their
// settings, their papers and capabilities, and print documents that draw each page onto a cairo
// PDF page of its own size.
//
// One print backend serves the process; the module set-up chooses it (SetPrintBackend), and until
// then the first use makes the CUPS backend. Three backends exist:
//  - CUPS: the queues of the configured server only (no network discovery), reached with a bounded
//    connect time; without a reachable server it lists no printer at once. A document is one PDF,
//    sent as application/pdf with copies, collation, sides and media when it ends; a document that
//    is aborted is never submitted.
//  - a file sink: one printer ("PDF File") that writes each document as one PDF into a folder;
//  - no printer: lists nothing.
// A device mode (VXDEVMODE) is our own struct with the Windows paper codes; CUPS media map to the
// built-in paper table by size within 1 mm, other media get codes from 257 up.
//
// Failure rules: queries about a printer that does not exist (or a server that cannot be reached)
// answer false or an empty list and throw nothing. Document operations return false on failure;
// a failed document is never submitted. Nothing here shows messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace vexil::platform {

// ---- Paper table --------------------------------------------------------------------------------

struct PaperSizeEntry {
    int16_t kind;   // Windows paper code
    int16_t width;  // tenths of a millimetre of the upright paper
    int16_t length;
    const char16_t* name;
};
// The first entry of the built-in paper table with that kind, or null.
const PaperSizeEntry* FindPaperSizeEntry(int32_t kind);
// The first entry whose width and length are both within `tolerance` tenths of a millimetre of
// the given size, or null.
const PaperSizeEntry* FindPaperSizeEntryBySize(int32_t width, int32_t length,
                                               int32_t tolerance = 10);
// The whole table and its length (79 entries).
const PaperSizeEntry* GetPaperSizeTable(int32_t* count);

// ---- Device mode --------------------------------------------------------------------------------

constexpr uint32_t kDmPaperLength = 0x4;
constexpr uint32_t kDmPaperWidth = 0x8;
constexpr int32_t kPaperKindCustom = 256;
constexpr int32_t kFirstPrinterPaperKind = 257;  // codes given to media the table does not know

// The settings of a printer for a document: the members of a Windows device mode that the engine
// uses. Lengths are tenths of a millimetre of the upright paper, whatever the orientation.
struct VXDEVMODE {
    std::u16string deviceName;  // full length (queue names reach 127 bytes)
    uint32_t fields = 0;        // kDmPaperLength | kDmPaperWidth for a user-defined size
    int32_t orientation = 1;    // 1 portrait, 2 landscape
    int32_t paperSize = 9;      // paper code; 256 user-defined
    int32_t paperLength = 2970;
    int32_t paperWidth = 2100;
    int32_t copies = 1;
    int32_t defaultSource = 0;  // paper source
    int32_t duplex = 1;         // 1 simplex, 2 long edge (vertical), 3 short edge (horizontal)
    int32_t collate = 1;        // 1 collate
    std::u16string formName;
    bool operator==(const VXDEVMODE&) const = default;
};

// ---- Printers -----------------------------------------------------------------------------------

// One paper a printer offers.
struct PrinterPaper {
    int32_t kind = 0;   // paper code (table code, or 257 and up)
    int32_t width = 0;  // tenths of a millimetre
    int32_t length = 0;
    std::u16string name;  // the table's name for table papers, else the printer's name for it
    std::string media;    // the printer's own media name ("iso_a4_210x297mm")
    // Unprintable margins, tenths of a millimetre.
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

// Printer state codes (IPP printer-state).
enum PrinterState : int32_t { kPrinterIdle = 3, kPrinterProcessing = 4, kPrinterStopped = 5 };

// What a printer reports about itself.
struct PrinterInfo {
    std::u16string name;
    std::u16string port;  // its device URI, or the folder of a file sink
    VXDEVMODE defaults;   // its default settings
    int32_t state = kPrinterIdle;
    bool acceptingJobs = true;
    bool offlineReason = false;  // a state reason says "offline"
    bool canCollate = false;
    bool canDuplex = false;
    bool canCustomSize = false;
    std::vector<PrinterPaper> papers;

    // Ready to print: not stopped, accepting jobs, no "offline" reason.
    bool IsReady() const { return state != kPrinterStopped && acceptingJobs && !offlineReason; }
    // The first paper with that code, or null.
    const PrinterPaper* FindPaper(int32_t kind) const;
};

// An open print document (the "device context" of a printer): a fixed virtual resolution of 600
// dots per inch, the physical page from the device mode's paper (turned for landscape) and the
// offsets from the paper's unprintable margins. Pages are drawn on a cairo PDF page whose user
// units are 1/96 inch.
class IvxPrintDocument {
public:
    static constexpr int kResolution = 600;

    virtual ~IvxPrintDocument();
    // The settings of the next pages (ResetDC); a page already started keeps its size.
    virtual void Reset(const VXDEVMODE& devMode);
    const VXDEVMODE& GetDevMode() const { return devMode_; }

    // Device capabilities, in device pixels of 600 dpi.
    int GetPhysicalWidth() const;
    int GetPhysicalHeight() const;
    int GetPhysicalOffsetX() const;
    int GetPhysicalOffsetY() const;

    // Starts the document; false when its output cannot be made or it was started already.
    bool StartDoc(const std::u16string& documentName);
    // Starts a page of the current paper; false outside a started document or inside a page.
    bool StartPage();
    // The surface of the started page (borrowed), null outside a page.
    cairo_surface_t* GetPageSurface() const;
    bool EndPage();
    // Ends the document and hands it over (submits the job, keeps the file); false on failure.
    bool EndDoc();
    // Drops the document: nothing is submitted or kept.
    void AbortDoc();
    int GetPageCount() const { return pages_; }
    bool IsStarted() const { return surface_ != nullptr; }

protected:
    IvxPrintDocument(const VXDEVMODE& devMode, const PrinterInfo& printer);
    // Hands over the finished PDF file at `pdfPath` (the backend's part); false on failure.
    virtual bool Deliver(const std::string& pdfPath, const std::u16string& documentName) = 0;
    // Where the PDF is written; the file sink writes into its folder, others into a temporary file.
    virtual std::string MakeOutputPath() = 0;
    // Whether the file at the output path is removed once delivered.
    virtual bool RemoveAfterDelivery() const = 0;

    VXDEVMODE devMode_;
    PrinterInfo printer_;

private:
    void Finish(bool keep);
    const PrinterPaper* CurrentPaper() const;
    cairo_surface_t* surface_ = nullptr;
    std::string path_;
    std::u16string docName_;
    bool inPage_ = false;
    int pages_ = 0;
};

class IvxPrintBackend {
public:
    virtual ~IvxPrintBackend();
    // The names of the printers, the default first when there is one.
    virtual std::vector<std::u16string> EnumPrinters() = 0;
    // The default printer's name; empty when there is none.
    virtual std::u16string GetDefaultPrinterName() = 0;
    // What the printer reports; false when it does not exist.
    virtual bool GetPrinterInfo(const std::u16string& name, PrinterInfo& out) = 0;
    // A document on the printer with the settings; null when the printer does not exist.
    virtual std::unique_ptr<IvxPrintDocument> OpenDocument(const std::u16string& name,
                                                           const VXDEVMODE& devMode) = 0;
};

// The CUPS backend: the server of CUPS_SERVER / client.conf, connect time bounded by
// `connectTimeoutMs`.
std::unique_ptr<IvxPrintBackend> CreateCupsPrintBackend(int connectTimeoutMs = 3000);
// The file sink: one printer named "PDF File" writing "<folder>/<n>-<document name>.pdf".
std::unique_ptr<IvxPrintBackend> CreateFileSinkPrintBackend(const std::u16string& folder);
// No printer at all.
std::unique_ptr<IvxPrintBackend> CreateNoPrinterBackend();

// The process's backend; the CUPS backend when none was set.
IvxPrintBackend& GetPrintBackend();
// Installs the process's backend (module set-up; tests). Null restores the CUPS backend on next
// use. Not to be called while documents are open.
void SetPrintBackend(std::unique_ptr<IvxPrintBackend> backend);

// The name of the file sink's printer.
inline constexpr char16_t kFileSinkPrinterName[] = u"PDF File";

}  // namespace vexil::platform
