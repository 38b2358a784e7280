// System metrics, system colours, system parameters and monitors, in logical pixels (1/96 inch).
// The backend describes the monitors; the metrics and colours are the window system's own look.
// The test desktop sets monitors, colours and parameters as a test needs them, and puts them
// back when it ends.
//
// Colours are 0x00BBGGRR. A parameter change made with `broadcast` sends WM_WININICHANGE
// (wParam: the SPI_ number) to every top-level window (posted to those of other threads).
#pragma once

#include <cstdint>
#include <vector>

#include "ui/core/messages.h"

namespace vexil::ui {

// ---- GetSystemMetrics
constexpr int SM_CXSCREEN = 0;  // the primary monitor
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;  // a double click's second press lies in this square
constexpr int SM_CYDOUBLECLK = 37;  // centred on the first
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXDRAG = 68;  // a press becomes a drag past this distance
constexpr int SM_CYDRAG = 69;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_XVIRTUALSCREEN = 76;  // the bounds of all monitors
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXFOCUSBORDER = 83;
constexpr int SM_CYFOCUSBORDER = 84;
// 0 for an unknown index.
int32_t GetSystemMetrics(int index);

// ---- System colours
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int kSysColorCount = 31;
// 0 for an unknown index.
uint32_t GetSysColor(int index);
// Sets colours and sends WM_SYSCOLORCHANGE to every top-level window (posted to other threads').
void SetSysColors(int count, const int* indexes, const uint32_t* colours);

// ---- System parameters
constexpr uint32_t SPI_GETWORKAREA = 0x0030;  // the primary monitor's work area
constexpr uint32_t SPI_GETMOUSEHOVERWIDTH = 0x0062;
constexpr uint32_t SPI_GETMOUSEHOVERHEIGHT = 0x0064;
constexpr uint32_t SPI_GETMOUSEHOVERTIME = 0x0066;
constexpr uint32_t SPI_SETMOUSEHOVERTIME = 0x0067;
constexpr uint32_t SPI_GETWHEELSCROLLLINES = 0x0068;  // lines per notch; WHEEL_PAGESCROLL: a page
constexpr uint32_t SPI_SETWHEELSCROLLLINES = 0x0069;
constexpr uint32_t SPI_GETDRAGFULLWINDOWS = 0x0026;
constexpr uint32_t SPI_SETDRAGFULLWINDOWS = 0x0025;
constexpr uint32_t SPI_GETWHEELSCROLLCHARS = 0x006C;
constexpr uint32_t SPI_SETWHEELSCROLLCHARS = 0x006D;
constexpr uint32_t SPI_SETDOUBLECLICKTIME = 0x0020;
constexpr uint32_t WHEEL_PAGESCROLL = 0xFFFFFFFF;
// The value of a SPI_GET... parameter (a WHEEL_PAGESCROLL wheel setting reads as -1); 0 for an
// unknown one.
int32_t GetSystemParameter(uint32_t spiGet);
// Sets a parameter through its SPI_SET... number; false for an unknown one.
bool SetSystemParameter(uint32_t spiSet, int32_t value, bool broadcast);
// The primary monitor's work area.
Rect GetWorkArea();

// ---- Monitors
using HMonitor = uint32_t;  // 0: none
constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t MONITORINFOF_PRIMARY = 1;
struct MonitorInfo {
    Rect monitor;  // screen coordinates
    Rect work;     // without the panels of the desktop
    uint32_t flags = 0;
};
HMonitor MonitorFromPoint(Point screen, uint32_t flags);
// The monitor that holds most of the rectangle.
HMonitor MonitorFromRect(const Rect& screen, uint32_t flags);
HMonitor MonitorFromWindow(HWnd hwnd, uint32_t flags);
bool GetMonitorInfo(HMonitor monitor, MonitorInfo* out);
// Replaces the monitors (the first is the primary one; at least one). Windows stay where they
// are.
void SetMonitors(const std::vector<MonitorInfo>& monitors);

// ---- Display scale
// Device pixels per logical pixel of the top-level surfaces (1 at 96 dpi; 2 on a HiDPI screen).
double GetDisplayScale();
// Applies to the surfaces of top-level windows from now on (existing windows get new surfaces
// at their next size change or SetDisplayScale's repaint).
void SetDisplayScale(double scale);

}  // namespace vexil::ui
