// A page of a PDF document: its dictionary and its content stream.
#pragma once

#include <memory>

#include "export/pdf/pdfobjects.h"

namespace marvane {

class CpdfPages;

class CpdfPage : public CpdfDict {
public:
    // Creates the content stream (with its Length) and then the page, all registered in `xref`:
    // the content stream has the page's number minus 2.
    static CpdfPage* Create(CpdfXrefTable& xref);

    // Type /Page, MediaBox A4, Contents, Resources with the standard ProcSet.
    explicit CpdfPage(CpdfStreamDict* contents);

    CpdfStreamDict* contents() const { return contents_; }
    // The content stream's data that page operators append to.
    CpdfStream& content() { return contents_->data(); }
    // kPdfFilterFlate compresses the content stream when written.
    void SetCompression(uint32_t filterFlags) { contents_->SetFilterFlags(filterFlags); }

    // "Resources", "MediaBox", "CropBox" or "Rotate" of the page, else of its nearest
    // ancestor; null for any other key or when none has it.
    CpdfObject* GetInheritable(std::string_view key, uint32_t kind) const;
    // Width and height of the (inherited) MediaBox in points, 3 to 14,400 (else 0x1054).
    void SetWidth(double points);
    void SetHeight(double points);
    double GetPageHeight() const;

    CpdfPages* parent() const { return parent_; }

private:
    friend class CpdfPages;
    void SetMediaBoxValue(size_t index, double points);

    CpdfStreamDict* contents_;
    CpdfPages* parent_ = nullptr;
};

// [page /XYZ 0 top 0]: a destination at the given height of the page.
std::unique_ptr<CpdfArray> MakeXYZDest(CpdfPage* page, double top);

}  // namespace marvane
