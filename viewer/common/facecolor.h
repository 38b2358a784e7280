// The face colour of the component's chrome (toolbars, bars, rulers, panels) and the fills that
// give them one look. Colours are 0x00BBGGRR.
//
// The face colour is the configured UI colour when one is set (nonzero), else COLOR_3DLIGHT with
// the gradient style on (the default) and COLOR_BTNFACE with it off. Its shades: dark = each
// channel x 0.8, light = (channel + 255) / 2, the toolbar's second shade = light x 0.9, each
// rounded down. The program sets the colour and the switch; nothing here changes them.
#pragma once

#include <cstdint>

#include "ui/core/messages.h"
#include "ui/gdi/dc.h"

namespace vexil {
class CvxGraphicsBase;
struct RECT;
}  // namespace vexil

namespace vexil::viewer {

void SetConfiguredUiColor(uint32_t colour);  // 0: none
uint32_t GetConfiguredUiColor();
void SetGradientStyle(bool on);
bool GetGradientStyle();

uint32_t GetFaceColor();
// Each channel x percent / 100, rounded down.
uint32_t ScaleColor(uint32_t colour, int percent);
uint32_t GetDarkFaceColor();
uint32_t GetLightFaceColor();
uint32_t GetToolbarSecondShade();

// Solid face colour.
void FillButtonFaceRectGdi(ui::HDc hdc, const ui::Rect& rect);
void FillButtonFaceRect(ui::HDc hdc, const ui::Rect& rect);
void FillDarkButtonFaceRect(ui::HDc hdc, const ui::Rect& rect);
void FillLightButtonFaceRect(ui::HDc hdc, const ui::Rect& rect);
// From the colour to colour x percent / 100, top to bottom when vertical, else left to right.
void GradientFillRectGdi(ui::HDc hdc, const ui::Rect& rect, uint32_t colour, bool vertical,
                         int percent);
// Gradient style on: top to bottom from the face colour to 80 % of it; else the face colour.
void FillGradientButtonFaceRectGdi(ui::HDc hdc, const ui::Rect& rect);
// A bar lower than wide gets the top-to-bottom bar background, any other the left-to-right one:
// from the face colour to its dark shade with the gradient style on, else the face colour.
void FillBarBackground(ui::HDc hdc, const ui::Rect& rect);
void FillBarBackgroundTopDown(ui::HDc hdc, const ui::Rect& rect);
void FillBarBackgroundLeftToRight(ui::HDc hdc, const ui::Rect& rect);
void FillBandCaptionBackground(ui::HDc hdc, const ui::Rect& rect);
// Left to right from the light shade to 90 % of it.
void FillToolbarBackground(ui::HDc hdc, const ui::Rect& rect);

// ---- On a graphics object (its own units, 1/256 pixel on the screen)
// The face colour, the dark shade.
void GraphicsFillButtonFace(CvxGraphicsBase& graphics, const RECT& rect);
void GraphicsFillDarkButtonFace(CvxGraphicsBase& graphics, const RECT& rect);
// Gradient style on: from the face colour to its dark shade, top to bottom (left to right);
// else the face colour.
void GraphicsFillBarBackground(CvxGraphicsBase& graphics, const RECT& rect);
void GraphicsFillBarBackgroundLeftToRight(CvxGraphicsBase& graphics, const RECT& rect);
// The graphics' current path filled with the face colour (the dark shade), which stays its fill
// colour.
void PaintFaceBackground(CvxGraphicsBase& graphics);
void PaintDarkFaceBackground(CvxGraphicsBase& graphics);

}  // namespace vexil::viewer
