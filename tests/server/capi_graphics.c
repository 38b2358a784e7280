/* A plain C program whose ControlCustomDraw function draws a shape box through the graphics
 * functions: a filled red ellipse, a dashed blue path with a curve, a label in the report's font,
 * rotated and shrunk texts, a stretched magenta picture, and a clip rectangle, a state save and a
 * path it leaves open. Below
 * the drawn box stands a green box, which must come out whole. It checks the neutral members on
 * the way and writes the PDF; the test around it judges the file with qpdf, pdftotext and the
 * page raster.
 *   server_capi_graphics OUT.pdf
 * Exit status 0 when the file was written and every check on the way held. */
#include <math.h>
#include <stdio.h>

#include "vexil/vxsrvlib.h"

enum {
    kStaticBox = 1,
    kShapeBox = 2,
    kBackNormal = 1,
    kPenDash = 1,
    kExportPdf = 5,
    kPictureTopLeft = 1,
    kPictureStretch = 2,
};

/* An 8 x 4 pixel PNG, all magenta. */
static const unsigned char kMagentaPng[] = {
    137, 80,  78,  71,  13,  10,  26,  10,  0,   0,   0,   13,  73,  72,  68,  82,  0,   0,   0,
    8,   0,   0,   0,   4,   8,   2,   0,   0,   0,   60,  175, 233, 167, 0,   0,   0,   20,  73,
    68,  65,  84,  120, 156, 99,  252, 207, 240, 159, 1,   27,  96,  194, 42,  74,  150, 4,   0,
    197, 48,  2,   6,   83,  20,  201, 210, 0,   0,   0,   0,   73,  69,  78,  68,  174, 66,  96,
    130};

static VXPictureHandle g_picture = NULL;

#include "server/capicheck.h"

static int g_draws = 0;

static void Draw(VXReportHandle report, VXControlHandle control, VXGraphicsHandle g) {
    (void)control;
    ++g_draws;
    /* The area's own origin; ByUnit starts off, so the width is in pixels. */
    CHECK(VXGraphicsGetLeft(g) == 0.0 && VXGraphicsGetTop(g) == 0.0);
    CHECK(!VXGraphicsGetByUnit(g));
    CHECK(fabs(VXGraphicsGetWidth(g) - 8 * 96 / 2.54) < 0.01);
    VXGraphicsSetByUnit(g, 1);
    CHECK(fabs(VXGraphicsGetWidth(g) - 8) < 0.001 && fabs(VXGraphicsGetHeight(g) - 4) < 0.001);

    /* The canvas context is kept and inert. */
    VXH5Context2DHandle context = VXGraphicsgetContext(g, u"2d");
    CHECK(context != NULL && VXGraphicsgetContext(g, u"webgl") == context);
    CHECK(VXH5Context2DGetcanvas(context) == g);
    VXH5Context2DSetlineWidth(context, 3.0);
    CHECK(VXH5Context2DGetlineWidth(context) == 0.0);
    CHECK(VXH5Context2DGetimageSmoothingEnabled(context) == 1);
    VXH5Context2Darc(context);

    VXGraphicsSetFillColor(g, 0x000000FF); /* red */
    VXGraphicsSetPen(g, 1, 0x000000FF, 0);
    VXGraphicsEllipse(g, 0.5, 0.5, 3, 2, 1);

    VXGraphicsSelectPen(g, 2, 0x00FF0000, kPenDash); /* blue */
    VXGraphicsBeginPath(g);
    CHECK(VXGraphicsGetInPath(g));
    VXGraphicsMoveTo(g, 4, 0.5);
    VXGraphicsCurveTo(g, 5, 0.5, 6, 2.5, 7.5, 2.5);
    VXGraphicsLineTo(g, 7.5, 3.5);
    VXGraphicsStrokePath(g);
    CHECK(!VXGraphicsGetInPath(g));
    VXGraphicsRestorePen(g);

    VXGraphicsSelectFont(g, VXReportGetFont(report));
    VXGraphicsFontPointChangeTo(g, 14);
    VXGraphicsDrawLabelText(g, u"Custom label", 0.5, 2.8);
    VXGraphicsFontPointRestore(g);
    VXGraphicsDrawRotateText(g, u"Turned", 7.8, 3.8, 90);
    VXGraphicsDrawFormatTextShrinkToFit(g, u"Shrunk to fit", 4.2, 3.3, 2.5, 0.6, NULL);
    CHECK(VXGraphicsCalcLabelTextWidth(g, u"Custom label") > 0.5);
    VXGraphicsRestoreFont(g);

    /* Stretched over 2 x 0.5 cm below the label. */
    VXGraphicsDrawPicture(g, g_picture, 0.5, 3.4, 2, 0.5, kPictureTopLeft, kPictureStretch, 0);

    /* Left open: a clip, a save and a path; none of them may reach the green box. */
    VXGraphicsPushClipRect(g, 0, 0, 1, 1);
    VXGraphicsStateSave(g);
    VXGraphicsBeginPath(g);
    VXGraphicsRectangle(g, 0, 0, 8, 8, 1);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: server_capi_graphics OUT.pdf\n");
        return 2;
    }
    /* Null handles give neutral results. */
    CHECK(VXGraphicsGetWidth(NULL) == 0.0 && VXGraphicsgetContext(NULL, u"2d") == NULL);
    CHECK(VXH5Context2DGetcanvas(NULL) == NULL && VXH5TextMetricsGetwidth(NULL) == 0.0);
    VXGraphicsRectangle(NULL, 0, 0, 1, 1, 1);

    VXReportHandle report = VXReportCreate();
    CHECK(report != NULL);
    if (!report) return 1;
    /* Unbound: drawing does nothing, measuring without a font gives 0. */
    VXGraphicsHandle graphics = VXReportGetGraphics(report);
    CHECK(graphics != NULL && VXReportGetGraphics(report) == graphics);
    VXGraphicsRectangle(graphics, 0, 0, 1, 1, 1);
    CHECK(VXGraphicsCalcLabelTextWidth(graphics, u"abc") == 0.0);

    g_picture = VXUtilityCreatePicture(VXReportGetUtility(report));
    CHECK(g_picture != NULL);
    VXPictureLoadFromMemory(g_picture, kMagentaPng, (int32_t)sizeof kMagentaPng);

    VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(report));
    VXSectionSetHeight((VXSectionHandle)header, 8);
    VXControlsHandle controls = VXSectionGetControls((VXSectionHandle)header);
    VXControlHandle drawn = VXControlsAdd(controls, kShapeBox);
    VXControlSetBounds(drawn, 1, 1, 9, 5);
    VXControlSetCustomDraw(drawn, 1);
    VXControlHandle next = VXControlsAdd(controls, kStaticBox);
    VXControlSetBounds(next, 1, 5.5, 9, 7);
    VXControlSetBackColor(next, 0x0000CC00); /* green */
    VXControlSetBackStyle(next, kBackNormal);
    VXStaticBoxSetText(VXControlGetAsStaticBox(next), u"Next box");
    VXAttachEventControlCustomDraw2(report, Draw);

    VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report, kExportPdf);
    CHECK(pdf != NULL && VXBinaryObjectGetDataSize(pdf) > 0);
    CHECK(g_draws >= 1);
    if (pdf && VXBinaryObjectGetDataSize(pdf) > 0) {
        FILE* out = fopen(argv[1], "wb");
        CHECK(out != NULL);
        if (out) {
            size_t size = (size_t)VXBinaryObjectGetDataSize(pdf);
            CHECK(fwrite(VXBinaryObjectGetDataBuf(pdf), 1, size, out) == size);
            fclose(out);
        }
    }
    /* Made before the export, the picture outlives it until its Free. */
    CHECK(VXPictureGetWidth(g_picture) == 8 && VXPictureGetHeight(g_picture) == 4);

    /* Loading another template keeps what the client made: the picture and the font clone
     * (resolved through the report's fonts before the load) last until their Free. */
    VXFontHandle font = VXFontClone(VXReportGetFont(report));
    CHECK(font != NULL);
    VXFontSetPoint(font, 21);
    VXFontSetBold(font, 1);
    CHECK(VXFontGetPoint(font) == 21.0 && VXFontGetBold(font) == 1);
    CHECK(VXReportLoadFromStr(report,
                              u"{\"Version\":\"7.0.0.0\",\"ReportHeader\":[{\"Height\":1,"
                              u"\"Control\":[{\"Type\":\"StaticBox\",\"Text\":\"Reloaded\"}]}]}") ==
          1);
    pdf = VXReportExportDirectToBinaryObject(report, kExportPdf);
    CHECK(pdf != NULL && VXBinaryObjectGetDataSize(pdf) > 0);
    CHECK(VXPictureGetWidth(g_picture) == 8 && VXPictureGetHeight(g_picture) == 4);
    CHECK(VXFontGetPoint(font) == 21.0 && VXFontGetBold(font) == 1);
    VXPictureFree(g_picture);
    VXFontFree(font);
    VXReportRelease(report);
    return g_failures == 0 ? 0 : 1;
}
