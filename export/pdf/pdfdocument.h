// The PDF document: catalog, page tree, outline, information dictionary, encryption and the
// writing of the whole file.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory.h"
#include "export/pdf/pdfobjects.h"
#include "export/pdf/pdfpage.h"

namespace marvane {

// The processor cores the process may run on (at least 1; core/helperthreads.h UsableCores),
// asked once.
int ProcessorCores();

// Marks the calling thread as a helper that works for throughput (page compression, text
// preparation): woken, it does not take the processor from the thread that woke it, which
// goes on handing over work instead of waiting for its turn. Only a hint: nothing changes
// where the system refuses it.
void MarkHelperThread();

class CmvFont;
class CpdfEncoder;
class CpdfEncryptDict;
class CpdfEncryptor;
class CpdfExtGState;
class CpdfFontCache;
class CpdfImage;
class CpdfPageDeflater;
class CpdfTTFont;
class FontFace;

// Compression flags of a document.
enum : int {
    kPdfCompressContent = 1,  // page content streams
    kPdfCompressPng = 2,      // images made from PNG data
    kPdfCompressFonts = 4,    // embedded font files
};

// Information entries by index.
enum CpdfInfoIndex : int {
    kPdfInfoCreationDate = 0,
    kPdfInfoModDate = 1,
    kPdfInfoAuthor = 2,
    kPdfInfoCreator = 3,
    kPdfInfoProducer = 4,
    kPdfInfoTitle = 5,
    kPdfInfoSubject = 6,
    kPdfInfoKeywords = 7,
    kPdfInfoTrapped = 8,
    kPdfInfoPdfxVersion = 9,
    kPdfInfoCount = 10,
};

class CpdfPages : public CpdfDict {
public:
    // Type /Pages, an empty Kids array and Count 0.
    CpdfPages();

    // Links a page or page tree node under this node: 0x104D when the child already has a
    // Parent, 0x1049 when this node has no Kids.
    void AddKid(CpdfDict* child);
    // Pages below this node, counting the kids of nested nodes.
    int32_t CountPages() const;

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;
};

class CpdfCatalog : public CpdfDict {
public:
    // Registers the catalog and then its page tree root.
    static CpdfCatalog* Create(CpdfXrefTable& xref);
    CpdfCatalog();
    // The root page tree node; 0x104B when missing.
    CpdfPages* GetPages() const;
};

// The outline root and every outline item. Items are created open; "Count" is computed when
// written.
class CpdfOutline : public CpdfDict {
public:
    CpdfOutline();

    void SetDest(std::unique_ptr<CpdfArray> destination);
    bool IsOpen() const;
    // Visible descendants: each child counts 1 plus its own visible count when it is open.
    static int32_t CountVisible(const CpdfOutline* item);

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;
};

class CpdfInfo : public CpdfDict {
public:
    static const char* KeyOf(int index);

    // Index 0 and 1 are dates (0x1039); 8 is stored as a name (low bytes, at most 127); any other
    // as a text string. A key set again is replaced.
    void SetText(int index, std::u16string_view text);
    // Validates the date (0x1022) and stores "D:YYYYMMDDHHmmSS" followed, unless the zone sign is
    // a space, by the sign and HH'mm'.
    void SetDate(int index, int year, int month, int day, int hour, int minute, int second,
                 char zoneSign, int zoneHours, int zoneMinutes);
    // The text of a text entry, or null when absent.
    const std::u16string* GetText(int index) const;
};

class CpdfDocument : public CmvNonCopyable {
public:
    static constexpr int kDefaultVersionIndex = 2;  // PDF 1.4

    // Throws 0x1110 without the shared font cache.
    explicit CpdfDocument(CpdfFontCache* fontCache);
    ~CpdfDocument();

    // 0x1021 (with the value) unless 0-255.
    void SetCompression(int flags);
    int compression() const { return compression_; }
    // 0-5 for PDF 1.2-1.7; anything else is 1.4.
    void SetVersionIndex(int index);
    // "1.2" .. "1.7"; anything else is 1.4.
    void SetVersion(std::u16string_view text);
    int versionIndex() const { return versionIndex_; }

    CpdfPage* AddPage();
    // 0x1067 when the index is not below the page count.
    CpdfPage* GetPage(int index) const;
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The last `count` pages (at most all) go to the front of the page tree, in their order:
    // pages written after others that come first in the document. Page indexes follow the new
    // order; what the file holds already stays where it is (a page's place is its place in the
    // page tree, not in the file).
    void MoveLastPagesToFront(int count);

    // A new graphics state parameter dictionary (transparency, blend mode).
    CpdfExtGState* CreateExtGState();
    // Image XObjects from JPEG or PNG file bytes (read in place, never kept) or from a pixel
    // buffer (CpdfPixelFormat, rows `stride` bytes apart). A PNG image is compressed when the
    // compression flag kPdfCompressPng is set; a pixel image always is. Failures are those of
    // CpdfImage; the objects made before a failure stay registered.
    CpdfImage* AddJpegImage(const void* bytes, size_t size);
    CpdfImage* AddPngImage(const void* bytes, size_t size);
    CpdfImage* AddPixelImage(const uint8_t* pixels, int width, int height, int stride, int format);

    // Adds an item as the last child of `parent` (the outline root when null).
    CpdfOutline* AddOutline(CpdfOutline* parent, std::u16string_view title);
    CpdfOutline* outlineRoot() const { return outlineRoot_; }

    void SetInfoText(int index, std::u16string_view text);
    void SetInfoDate(int index, int year, int month, int day, int hour, int minute, int second,
                     char zoneSign, int zoneHours, int zoneMinutes);
    // The current local time with its offset from UTC ('Z' when there is none).
    void SetInfoDateNow(int index);
    CpdfInfo* info() const { return info_; }

    // 0 UseNone, 1 UseOutlines, 2 UseThumbs, 3 FullScreen; 0x1070 above 3.
    void SetPageMode(int index);

    // Narrow byte passwords; 0x1011 when the owner password is empty or equal to the user
    // password. The first call attaches encryption; later calls replace the passwords.
    void SetEncryption(std::string_view owner, std::string_view user);
    // Encryption with the user password and a random owner password (a document that opens
    // with the user password and whose permissions nobody can lift).
    void SetEncryptionWithRandomOwner(std::string_view user);
    // Denies permissions (kPdfPerm* bits). Without encryption so far this sets it up with a
    // random owner password and an empty user password, so the denial holds.
    void ClearPermissions(int32_t bits);
    CpdfEncryptDict* encryptDict() const { return encryptDict_; }

    // The next subset tag: MVPDFA, MVPDFB, ... (ZZZZZZ is followed by AAAAAA).
    const char* NextSubsetTag();

    // Font table. The PDF font of an engine font for {its face, its charset, embed}, made on
    // first request with the encoder the cache chooses; an embedded font gets the next subset
    // tag. Embedded fonts are one per font file face whatever asked for them: the faces of one
    // file and face index (a face drawn bold or italic by the writer and its plain face) share
    // the first one's font, under charset 0. A face whose licence forbids embedding gets a font
    // that is not embedded (Identity-H) and one log line per document. A face whose file cannot
    // be used at all (its definition fails) is replaced by the default font's face for the rest
    // of the document, with one log line naming both and the document; when that face fails
    // too, the error propagates.
    CpdfTTFont* GetEmbeddedFont(const CmvFont& font, bool embed, bool allUnicode);
    // The writing pass after a font scan: one font per face under {face, 0, 0}, made with the
    // encoder of the first font asked for (unusable faces replaced as above).
    CpdfTTFont* GetFont(const CmvFont& font, CpdfEncoder* encoder);
    // Makes the font class the encoder asks for and stores it under {face, charset, embed}; a
    // face that cannot be used is replaced as GetEmbeddedFont says.
    CpdfTTFont* CreateFont(FontFace* face, int charset, bool embed, CpdfEncoder* encoder);
    // The prepared single-byte (or CMap) encoder of an engine font for the font scan.
    CpdfEncoder* GetFontEncoder(const CmvFont& font);
    size_t fontCount() const { return fonts_.size(); }
    // How log lines name the document (its file, or its report's title); "(untitled)" unset.
    void SetLogName(std::u16string_view name) { logName_ = name; }
    std::u16string logName() const { return logName_.empty() ? u"(untitled)" : logName_; }

    // Streams a finished page: closes its content and hands it over; its data is freed and only
    // the page dictionary stays until WriteTo. Flate-compressed content streams are compressed
    // on threads of the document's own while the caller goes on, at most four pages a thread in
    // hand, and written (with their Length) in the order of the calls: the oldest by the
    // FinishPage that finds every thread's pages taken, the rest before any other content stream
    // and by WriteTo; any other content stream is written at once. A compression failure is
    // thrown by the call that writes the stream. The first call writes the file header, so the
    // version is fixed from then on. Documents with encryption keep their pages until WriteTo
    // (the key needs the finished document).
    void FinishPage(CpdfPage* page);
    // Compression threads for streamed pages: 0 (the default) takes one less than the hardware
    // has, at least 1 and at most kMaxDeflateThreads. Read by the first FinishPage that
    // compresses.
    static constexpr int kMaxDeflateThreads = 4;
    void SetDeflateThreads(int count);
    // Bytes of the file written so far by FinishPage (a page still being compressed is not in
    // them yet).
    int32_t writtenBytes() const { return output_ ? output_->size() : 0; }

    // Has the threads of streamed pages compress the stream's data (taken from it) while the
    // caller goes on; the stream takes the compressed bytes when it is written, as though it
    // compressed them itself. Without those threads (no compressed page so far), or with
    // encryption, or without the Flate flag, the stream is left to compress on writing. For
    // the data that is only complete when the file is written (font programs and their
    // ToUnicode maps), made in the order they are written.
    void DeflateAhead(CpdfStreamDict* stream);

    // Writes the whole file into the stream (an empty one when pages were streamed, which then
    // receives the bytes written so far first). Once pages are streamed the document is written
    // once.
    void WriteTo(CpdfStream& out);
    // Writes the file and hands its bytes to `memory` (freed when empty).
    void SaveToMemory(CmvMemory& memory);

    CpdfXrefTable& xref() { return *xref_; }
    CpdfCatalog* catalog() const { return catalog_; }
    CpdfPages* rootPages() const { return rootPages_; }
    CpdfFontCache* fontCache() const { return fontCache_; }

private:
    CpdfEncryptDict* AttachEncryption();
    void WriteHeader(CpdfStream& out);
    int DeflateThreadCount() const;
    // The face that stands for `face` in this document's embedded fonts: the first face met of
    // the same file and face index.
    FontFace* FileFace(FontFace* face);
    // The face whose font is made in place of `face` (itself unless it failed before), and the
    // font for the key, made with the encoder when missing; a face that fails is replaced.
    FontFace* UsableFace(FontFace* face) const;
    CpdfTTFont* FindOrCreateFont(FontFace* face, int charset, bool embed, CpdfEncoder* encoder);
    // CreateFont for a face that is used as it is.
    CpdfTTFont* MakeFont(FontFace* face, int charset, bool embed, CpdfEncoder* encoder);
    // Waits for the oldest page contents being compressed and writes them to the file until
    // `keep` are left.
    void WritePendingContents(size_t keep);

    int versionIndex_ = kDefaultVersionIndex;
    char subsetTag_[7] = {};
    std::unique_ptr<CpdfXrefTable> xref_;
    std::unique_ptr<CpdfStream> output_;  // the file, once pages are streamed
    bool streamed_ = false;
    std::deque<CpdfStreamDict*> pendingContents_;  // handed to deflater_, not written yet
    // The content length of the last page finished: the next page's content stream starts with
    // about that much room, so it does not grow (and move) several times while it is written.
    int32_t lastContentSize_ = 0;
    int deflateThreads_ = 0;
    CpdfCatalog* catalog_ = nullptr;
    CpdfOutline* outlineRoot_ = nullptr;
    CpdfPages* rootPages_ = nullptr;
    CpdfPages* currentPages_ = nullptr;
    CpdfPage* currentPage_ = nullptr;
    CpdfInfo* info_ = nullptr;
    std::vector<CpdfPage*> pages_;
    int compression_ = 0;
    CpdfEncryptDict* encryptDict_ = nullptr;
    CpdfFontCache* fontCache_;

    struct FontKey {
        FontFace* face;
        int charset;
        uint8_t embed;
        bool operator<(const FontKey& o) const {
            if (face != o.face) return std::less<FontFace*>()(face, o.face);
            if (charset != o.charset) return charset < o.charset;
            return embed < o.embed;
        }
    };
    std::map<FontKey, CpdfTTFont*> fonts_;
    std::set<FontFace*> refusedEmbedding_;  // faces already logged
    std::map<FontFace*, FontFace*> fileFaces_;
    std::map<FontFace*, FontFace*> replacedFaces_;  // failed face -> the face used instead
    std::u16string logName_;
    // Last, so that its threads are joined after everything else of the document went.
    std::unique_ptr<CpdfPageDeflater> deflater_;
    bool deflaterStopped_ = false;  // told to end: the file is written
};

}  // namespace marvane
