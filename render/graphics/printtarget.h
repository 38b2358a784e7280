// The print target of an open print document (a CUPS job or the file sink): the printer surface
// draws each page on the document's cairo PDF page, whose user units are 1/96 inch, at the
// document's resolution of 600 dots per inch and the physical size of its current paper.
//
// Failure rules: outside a started page the target has no page surface, and a printer surface
// made then raises "cairo surface create failed!".
#pragma once

#include "render/graphics/cairographics.h"

namespace vexil {
namespace platform {
class IvxPrintDocument;
}

class CvxDocumentPrintTarget : public IvxPrintTarget {
public:
    // The document is borrowed and must outlive the target.
    explicit CvxDocumentPrintTarget(platform::IvxPrintDocument& document);
    cairo_surface_t* GetPageSurface() override;
    int GetResolutionX() const override;
    int GetResolutionY() const override;
    int GetPhysicalWidth() const override;
    int GetPhysicalHeight() const override;

private:
    platform::IvxPrintDocument& document_;
};

}  // namespace vexil
