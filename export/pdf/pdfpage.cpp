#include "export/pdf/pdfpage.h"

#include "export/pdf/pdfdocument.h"

namespace marvane {

CpdfPage* CpdfPage::Create(CpdfXrefTable& xref) {
    CpdfStreamDict* contents = xref.RegisterStream(std::make_unique<CpdfStreamDict>());
    return xref.Register(std::make_unique<CpdfPage>(contents));
}

CpdfPage::CpdfPage(CpdfStreamDict* contents) : CpdfDict(kPdfKindPage), contents_(contents) {
    if (!contents_ || !contents_->IsIndirect()) throw CpdfException(kPdfErrArgument, 0);
    AddName("Type", "Page");
    // A4 in points, as the single-precision sizes the page size is kept in elsewhere.
    Add("MediaBox",
        MakeRectArray(0, 0, static_cast<double>(595.276f), static_cast<double>(841.89f)));
    Add("Contents", contents_);
    auto resources = std::make_unique<CpdfDict>();
    auto procSet = std::make_unique<CpdfArray>();
    for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
        procSet->Add(std::make_unique<CpdfName>(name));
    resources->Add("ProcSet", std::move(procSet));
    Add("Resources", std::move(resources));
}

CpdfObject* CpdfPage::GetInheritable(std::string_view key, uint32_t kind) const {
    if (key != "Resources" && key != "MediaBox" && key != "CropBox" && key != "Rotate")
        return nullptr;
    const CpdfDict* node = this;
    // Page trees are shallow; the bound only guards against a Parent chain that loops.
    for (int depth = 0; node && depth < 256; ++depth) {
        if (CpdfObject* value = node->GetItem(key, kind)) return value;
        CpdfObject* parent = node->GetItem("Parent");
        node =
            parent && parent->baseKind() == kPdfKindDict ? static_cast<CpdfDict*>(parent) : nullptr;
    }
    return nullptr;
}

void CpdfPage::SetMediaBoxValue(size_t index, double points) {
    if (!(points >= 3 && points <= 14400)) throw CpdfException(kPdfErrPageSize, 0);
    auto* box = static_cast<CpdfArray*>(GetInheritable("MediaBox", kPdfKindArray));
    CpdfObject* value = box ? box->GetItem(index) : nullptr;
    if (!value) throw CpdfException(kPdfErrArgument, 0);
    if (value->kind() == kPdfKindReal) {
        static_cast<CpdfReal*>(value)->SetValue(points);
    } else if (value->kind() == kPdfKindNumber) {
        static_cast<CpdfNumber*>(value)->SetValue(static_cast<int32_t>(points));
    } else {
        throw CpdfException(kPdfErrWrongKind, 0);
    }
}

void CpdfPage::SetWidth(double points) {
    SetMediaBoxValue(2, points);
}
void CpdfPage::SetHeight(double points) {
    SetMediaBoxValue(3, points);
}

double CpdfPage::GetPageHeight() const {
    auto* box = static_cast<CpdfArray*>(GetInheritable("MediaBox", kPdfKindArray));
    CpdfObject* value = box ? box->GetItem(3) : nullptr;
    if (value && value->kind() == kPdfKindReal) return static_cast<CpdfReal*>(value)->value();
    if (value && value->kind() == kPdfKindNumber) return static_cast<CpdfNumber*>(value)->value();
    return 0;
}

std::unique_ptr<CpdfArray> MakeXYZDest(CpdfPage* page, double top) {
    auto dest = std::make_unique<CpdfArray>();
    dest->Add(page);
    dest->Add(std::make_unique<CpdfName>("XYZ"));
    dest->Add(std::make_unique<CpdfNumber>(0));
    dest->AddReal(top);
    dest->Add(std::make_unique<CpdfNumber>(0));
    return dest;
}

}  // namespace marvane
