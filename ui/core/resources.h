// Resource modules: each program or library that has windows brings one JSON file of its
// resources (dialog templates in dialog units, menus, accelerator tables, bitmaps, icons and
// cursors with hot spots, all by the ids the desktop code uses) and the PNG images it names,
// embedded at build time (vx_embed_resources in ui/CMakeLists.txt). A module is parsed once, when
// it is registered (the window system's own module "ui" on first use), and only read afterwards;
// texts are language texts, so a module holds no string table.
//
// The file (ui/resources/ui.json is one):
//   { "dialogs": [ { "id": 394, "caption": "Zoom Percent", "size": [183, 71],
//                    "font": { "face": "MS Shell Dlg", "size": 9 }, "style": "0x80c800c8",
//                    "controls": [ { "id": 1, "class": "BUTTON", "text": "OK",
//                                    "rect": [126, 50, 50, 14], "style": "0x50010001" } ] } ],
//     "menus": [ { "id": 505, "items": [ { "text": "Zoom", "items": [
//                    { "id": 34018, "text": "Zoom &in" }, { "separator": true } ] } ] } ],
//     "accelerators": [ { "id": 128, "keys": [ { "key": "Ctrl+P", "command": 57607 } ] } ],
//     "bitmaps": [ { "id": 501, "file": "images/lock.png" } ],
//     "icons": [ { "id": 32512, "file": "images/app32.png", "small": "images/app16.png" } ],
//     "cursors": [ { "id": 236, "file": "images/magnify.png", "hotspot": [12, 12] } ] }
// Numbers are decimal or "0x" hexadecimal text; a control's class is one of the window system's
// classes or an ActiveX class identifier "{...}", whose control may carry its persisted
// properties as "data" (Base64); a control's id may be -1 (IDC_STATIC).
//
// Resource files are outside input: a file that is not such JSON, an unknown member, a value out
// of range, an id given twice, an unknown control class, a missing or unreadable image gives an
// error naming the module, the resource and the item, and nothing of the module is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/messages.h"

namespace vexil::ui {

// ---- What a module holds
struct DialogControl {
    int32_t id = -1;
    std::u16string className;  // as written ("BUTTON", "{F547B895-...}")
    std::u16string text;
    Rect rect;  // dialog units
    uint32_t style = 0;
    uint32_t exStyle = 0;
    // The persisted properties of a control made by its class id's factory ("data": Base64).
    std::vector<uint8_t> data;
    // Where the layout helper (ui/dialogs/layout.h) places a control given no "rect".
    struct GridPlace {
        int32_t row = -1, column = -1;  // "cell"; -1: not in the grid
        int32_t rows = 1, columns = 1;  // "span"
        Size min;                       // "min": the least size (dialog units), else the class's
        bool button = false;            // "button": true: in the button row under the grid
        std::u16string label;           // "label": a static of that text in the cell, the
                                        // control in the next column
    } grid;
    bool placed = true;  // false until the layout helper places a control without a "rect"
};

// A dialog whose controls are laid out in a grid ("layout"): its margin and the gaps between
// columns and rows, in dialog units.
struct DialogLayout {
    bool on = false;
    int32_t margin = 7;
    Size gap{4, 4};
};

struct DialogTemplate {
    int32_t id = 0;
    std::u16string caption;
    Size size;  // dialog units
    std::u16string fontFace;
    int32_t fontSize = 0;  // points; 0 without a font of its own
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::vector<DialogControl> controls;
    DialogLayout layout;
};

// Menu item flags.
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_SEPARATOR = 0x0800;
constexpr uint32_t MF_DEFAULT = 0x1000;

struct MenuItemTemplate {
    int32_t id = 0;  // 0 for popups and separators
    std::u16string text;
    uint32_t flags = 0;
    std::vector<MenuItemTemplate> items;  // a popup's
};

struct MenuTemplate {
    int32_t id = 0;
    std::vector<MenuItemTemplate> items;
};

// Accelerator flags.
constexpr uint16_t FVIRTKEY = 0x01;
constexpr uint16_t FSHIFT = 0x04;
constexpr uint16_t FCONTROL = 0x08;
constexpr uint16_t FALT = 0x10;

struct Accelerator {
    uint16_t flags = FVIRTKEY;
    uint16_t key = 0;  // a virtual key
    uint16_t command = 0;
};

struct AcceleratorTable {
    int32_t id = 0;
    std::vector<Accelerator> keys;
};

enum class ImageKind { Bitmap, Icon, Cursor };

// A PNG image of the module (its bytes stay where the module's files are).
struct ImageResource {
    int32_t id = 0;
    ImageKind kind = ImageKind::Bitmap;
    const uint8_t* png = nullptr;
    size_t size = 0;
    Size pixels;
    // An icon's small (16 x 16) image, when it has one.
    const uint8_t* smallPng = nullptr;
    size_t smallSize = 0;
    Point hotSpot;  // cursors
};

class ResourceModule {
public:
    const std::string& name() const { return name_; }
    // Null for an id the module does not have.
    const DialogTemplate* FindDialog(int32_t id) const;
    const MenuTemplate* FindMenu(int32_t id) const;
    const AcceleratorTable* FindAccelerators(int32_t id) const;
    const ImageResource* FindImage(ImageKind kind, int32_t id) const;

    const std::vector<DialogTemplate>& dialogs() const { return dialogs_; }
    const std::vector<MenuTemplate>& menus() const { return menus_; }
    const std::vector<AcceleratorTable>& accelerators() const { return accelerators_; }
    const std::vector<ImageResource>& images() const { return images_; }

private:
    friend class ResourceParser;
    std::string name_;
    std::vector<DialogTemplate> dialogs_;
    std::vector<MenuTemplate> menus_;
    std::vector<AcceleratorTable> accelerators_;
    std::vector<ImageResource> images_;
};

// ---- Parsing and registering
// A file of a module as embedded: its path inside the module's folder and its bytes.
struct ResourceFile {
    const char* path;
    const uint8_t* data;
    size_t size;
};
struct ResourceFiles {
    const char* module;
    const char* json;  // the path of the module's JSON file among `files`
    const ResourceFile* files;
    size_t count;
};

// Parses a module's JSON (UTF-8) with its files; null and `error` ("resources of module "ui":
// dialog 253, control 1003: the class "FOO" is unknown") on failure. The module keeps pointers
// into the files' bytes, which must outlive it.
std::unique_ptr<ResourceModule> ParseResourceModule(const ResourceFiles& files, std::string* error);

// Parses and registers a module for the process; false (with the error, the module not
// registered) when it does not parse or its name is taken. Any thread.
bool RegisterResourceModule(const ResourceFiles& files, std::string* error);
// The registered module of that name (the window system's "ui" is registered on first use);
// null for none.
const ResourceModule* FindResourceModule(std::string_view name);

// ---- Cursors of the resource modules
// The cursor of a module's cursor resource, as a cursor number for SetCursor (the same number for
// the same resource); 0 for none.
HCursor LoadCursorResource(std::string_view module, int32_t id);
// The image of a cursor number LoadCursorResource gave (backends draw it); null for another.
const ImageResource* FindCursorImage(HCursor cursor);

}  // namespace vexil::ui
