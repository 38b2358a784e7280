/*
 * Presents a print document as a drawing target by passing requests on to it. The page surface and
 * physical size are asked of the document at each call, while the resolution is one constant for
 * both axes.
 */
#include "render/graphics/printtarget.h"

#include "platform/printing.h"

namespace vexil {

CvxDocumentPrintTarget::CvxDocumentPrintTarget(platform::IvxPrintDocument& document)
    : document_(document) {}

cairo_surface_t* CvxDocumentPrintTarget::GetPageSurface() {
    return document_.GetPageSurface();
}

int CvxDocumentPrintTarget::GetResolutionX() const {
    return platform::IvxPrintDocument::kResolution;
}

int CvxDocumentPrintTarget::GetResolutionY() const {
    return platform::IvxPrintDocument::kResolution;
}

int CvxDocumentPrintTarget::GetPhysicalWidth() const {
    return document_.GetPhysicalWidth();
}

int CvxDocumentPrintTarget::GetPhysicalHeight() const {
    return document_.GetPhysicalHeight();
}

}  // namespace vexil
