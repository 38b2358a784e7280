// Resource modules: the window system's own module (icons and cursors with hot spots), a module
// with a dialog, a menu and accelerators read as written, and broken files refused with an error
// naming the module, the resource and the item, nothing of them made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/input.h"
#include "ui/core/resources.h"
#include "ui/gdi/imagelist.h"
#include "ui/testkit/testdesktop.h"

namespace ui_resources_test {

using namespace vexil::ui;

// The bytes of one of the window system's images, as a PNG to build fixtures with.
std::vector<uint8_t> SomePng() {
    const ResourceModule* ui = FindResourceModule("ui");
    // Without the module or the cursor the result is empty, so a fixture's image would be
    // unreadable and the tests that need it would fail in parsing.
    if (!ui) return {};
    const ImageResource* arrow = ui->FindImage(ImageKind::Cursor, IDC_ARROW);
    return arrow ? std::vector<uint8_t>(arrow->png, arrow->png + arrow->size)
                 : std::vector<uint8_t>{};
}

// A module "test" of a JSON text and a PNG "images/a.png" (and a file "images/b.png" that is
// not one).
struct Fixture {
    std::string json;
    // The bytes are the fixture's own copy, so they do not depend on the module's storage.
    std::vector<uint8_t> png = SomePng();
    std::string notPng = "plain text, no image";
    std::vector<ResourceFile> files;
    // The result only points into this fixture: the JSON text, the images and the file list. Set
    // json before calling, keep the fixture alive while the result is in use, and do not use an
    // older result after calling again, because the list is rebuilt.
    ResourceFiles Files(const char* module = "test") {
        files = {{"test.json", reinterpret_cast<const uint8_t*>(json.data()), json.size()},
                 {"images/a.png", png.data(), png.size()},
                 {"images/b.png", reinterpret_cast<const uint8_t*>(notPng.data()), notPng.size()}};
        return ResourceFiles{module, "test.json", files.data(), files.size()};
    }
};

TEST(UiResources, TheWindowSystemsModuleHasItsIconsAndCursors) {
    const ResourceModule* ui = FindResourceModule("ui");
    ASSERT_NE(ui, nullptr);
    // Each icon must have its 32 x 32 image and a separate small one, which the small load further
    // down depends on.
    for (int32_t id : {32512, 32513, 32514, 32515, 32516}) {
        const ImageResource* icon = ui->FindImage(ImageKind::Icon, id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(icon->pixels, (Size{32, 32}));
        EXPECT_NE(icon->smallPng, nullptr);
    }
    for (int32_t id : {225, 226, 236, 237, 238, 239, 263, 264})
        EXPECT_NE(ui->FindImage(ImageKind::Cursor, id), nullptr) << id;
    const ImageResource* magnify = ui->FindImage(ImageKind::Cursor, 236);
    EXPECT_EQ(magnify->hotSpot, (Point{12, 12}));
    // A number without an image gives null, and not some neighbouring or default cursor.
    EXPECT_EQ(ui->FindImage(ImageKind::Cursor, 240), nullptr);

    // A resource cursor is a cursor number of its own, the same each time, that shows its image.
    TestDesktop desktop;
    const HCursor c = LoadCursorResource("ui", 236);
    EXPECT_NE(c, 0u);
    // Loading the same resource again returns the same handle, so callers may compare handles and
    // need not keep their own. An unknown number or module gives 0.
    EXPECT_EQ(LoadCursorResource("ui", 236), c);
    EXPECT_NE(LoadCursorResource("ui", 237), c);
    EXPECT_EQ(LoadCursorResource("ui", 999), 0u);
    EXPECT_EQ(LoadCursorResource("nosuch", 236), 0u);
    // The lookup leads back to the very same image object, so its hot spot is found along with it.
    EXPECT_EQ(FindCursorImage(c), magnify);
    EXPECT_EQ(FindCursorImage(IDC_ARROW), nullptr) << "a system cursor has no resource number";
    SetCursor(c);
    EXPECT_EQ(desktop.Cursor(), c);

    // The third argument selects the small image, 16 x 16 in place of 32 x 32. Both icons are
    // handles of the caller's own and are destroyed below.
    HIcon big = LoadIconResource("ui", 32516), small = LoadIconResource("ui", 32516, true);
    Size s;
    ASSERT_TRUE(GetIconSize(big, &s));
    EXPECT_EQ(s, (Size{32, 32}));
    ASSERT_TRUE(GetIconSize(small, &s));
    EXPECT_EQ(s, (Size{16, 16}));
    DestroyIcon(big);
    DestroyIcon(small);
}

// One module holds each kind of resource, so the test follows every value from the JSON into the
// structures. The same PNG serves as a bitmap and as a cursor.
TEST(UiResources, AModuleReadsItsDialogsMenusAndAcceleratorsAsWritten) {
    Fixture f;
    f.json = R"({
      "dialogs": [{"id": 394, "caption": "Zoom Percent", "size": [183, 71], "style": "0x80c800c8",
                   "font": {"face": "MS Shell Dlg", "size": 9},
                   "controls": [{"id": 1, "class": "BUTTON", "text": "OK", "rect": [126, 50, 50, 14],
                                 "style": "0x50010001"},
                                {"id": -1, "class": "static", "text": "&Zoom:", "rect": [7, 9, 40, 8]},
                                {"id": 1061, "class": "{F547B895-6286-483F-B375-41C1E71DA9D1}",
                                 "rect": [9, 6, 381, 240]}]}],
      "menus": [{"id": 505, "items": [{"text": "Zoom", "items": [
                   {"id": 34018, "text": "Zoom &in"}, {"separator": true},
                   {"id": 34014, "text": "100%", "checked": true, "default": true},
                   {"text": "More", "items": [{"id": 34017, "text": "Custom...", "grayed": true}]}]}]}],
      "accelerators": [{"id": 128, "keys": [{"key": "Ctrl+P", "command": 57607},
                                             {"key": "F1", "command": 57670},
                                             {"key": "Ctrl+Shift+Delete", "command": "0x1234"}]}],
      "bitmaps": [{"id": 501, "file": "images/a.png"}],
      "cursors": [{"id": 506, "file": "images/a.png", "hotspot": [18, 15]}]
    })";
    std::string error;
    auto m = ParseResourceModule(f.Files(), &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->name(), "test");
    const DialogTemplate* d = m->FindDialog(394);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, u"Zoom Percent");
    EXPECT_EQ(d->size, (Size{183, 71}));
    // Styles are written as hexadecimal text in the JSON and arrive as numbers.
    EXPECT_EQ(d->style, 0x80c800c8u);
    EXPECT_EQ(d->fontFace, u"MS Shell Dlg");
    EXPECT_EQ(d->fontSize, 9);
    ASSERT_EQ(d->controls.size(), 3u);
    // The JSON gives left, top, width and height, while Rect holds the edges: [126, 50, 50, 14]
    // becomes right 126 + 50 = 176 and bottom 50 + 14 = 64.
    EXPECT_EQ(d->controls[0].rect, (Rect{126, 50, 176, 64}));
    EXPECT_EQ(d->controls[0].style, 0x50010001u);
    // A control may have the id -1, as static texts do, although a dialog's own id has to lie
    // between 1 and 65535.
    EXPECT_EQ(d->controls[1].id, -1);
    EXPECT_EQ(d->controls[1].className, u"static");
    EXPECT_EQ(d->controls[2].className, u"{F547B895-6286-483F-B375-41C1E71DA9D1}");

    const MenuTemplate* menu = m->FindMenu(505);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 1u);
    const MenuItemTemplate& popup = menu->items[0];
    // An entry with a list of items becomes a popup; the flag is derived from the list and is not
    // written in the JSON.
    EXPECT_EQ(popup.flags, MF_POPUP);
    ASSERT_EQ(popup.items.size(), 4u);
    EXPECT_EQ(popup.items[0].id, 34018);
    EXPECT_EQ(popup.items[1].flags, MF_SEPARATOR);
    // Each true member adds its own flag, so "checked" and "default" are combined in one value.
    EXPECT_EQ(popup.items[2].flags, MF_CHECKED | MF_DEFAULT);
    EXPECT_EQ(popup.items[3].items.at(0).flags, MF_GRAYED);

    const AcceleratorTable* keys = m->FindAccelerators(128);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->keys.size(), 3u);
    // The text "Ctrl+P" is split into flags and a key. Letters and named keys are both stored as
    // virtual keys, so FVIRTKEY is set for each, and the modifiers are added to it.
    EXPECT_EQ(keys->keys[0].flags, FVIRTKEY | FCONTROL);
    EXPECT_EQ(keys->keys[0].key, 'P');
    EXPECT_EQ(keys->keys[0].command, 57607);
    EXPECT_EQ(keys->keys[1].key, VK_F1);
    EXPECT_EQ(keys->keys[2].flags, FVIRTKEY | FCONTROL | FSHIFT);
    EXPECT_EQ(keys->keys[2].key, VK_DELETE);
    // A command may be a number or hexadecimal text; "0x1234" is read as 4660.
    EXPECT_EQ(keys->keys[2].command, 0x1234);
    EXPECT_EQ(m->FindImage(ImageKind::Cursor, 506)->hotSpot, (Point{18, 15}));
    EXPECT_EQ(m->FindImage(ImageKind::Bitmap, 506), nullptr) << "ids are per kind";

    // Registered once per name.
    EXPECT_TRUE(RegisterResourceModule(f.Files("test-module"), &error)) << error;
    EXPECT_NE(FindResourceModule("test-module"), nullptr);
    // The name alone decides, so the same files are refused the second time. The registration is
    // not undone here, which is why it uses the name "test-module": the last test expects that no
    // module "test" is registered.
    EXPECT_FALSE(RegisterResourceModule(f.Files("test-module"), &error));
    EXPECT_NE(error.find("registered already"), std::string::npos) << error;
}

// Each case breaks one rule and is checked for the text that names the place. Nothing may be
// returned, even if other parts of the file are sound.
TEST(UiResources, BrokenFilesAreRefusedNamingModuleResourceAndItem) {
    // The opening of a dialog is left unfinished on purpose: a case adds its control and the
    // closing brackets.
    const std::string dialog = R"({"dialogs": [{"id": 253, "size": [100, 50], "controls": [)";
    struct Case {
        std::string json;
        const char* error;  // what the message says after the module's name
    };
    // Items are counted from 1 in the messages, and a lone surrogate in a name is shown as U+FFFD.
    // Cells count from 0: a control at column 1 spanning 2 also covers column 2 and so clashes
    // with the one there, while column 60 spanning 8 reaches 67, past the last column 63. Two
    // minimum heights or widths of 30000 are not wrong singly; it is the finished layout that must
    // stay within 32767.
    const Case cases[] = {
        {R"({"dialogs": [{"id": 1, )", "the file: it is not JSON"},
        {R"([1, 2])", "the file: it holds no JSON object"},
        {R"({"dialog": []})", "the file: the member \"dialog\" is unknown"},
        {R"({"\uD800x": []})", "the file: the member \"\xEF\xBF\xBDx\" is unknown"},
        {R"({"dialogs": {}})", "the list \"dialogs\": it is not a list"},
        {R"({"dialogs": [3]})", "the list \"dialogs\", item 1: it is not an object"},
        {R"({"dialogs": [{"size": [1, 1]}]})", "a dialog: the id is missing or not a number"},
        {R"({"dialogs": [{"id": 70000, "size": [1, 1]}]})",
         "a dialog: the id 70000 lies outside 1 .. 65535"},
        {R"({"dialogs": [{"id": 5, "size": [1, 1]}, {"id": 5, "size": [1, 1]}]})",
         "dialog 5: the id is given twice"},
        {R"({"dialogs": [{"id": 5, "size": [1]}]})",
         "dialog 5: the size is not a list of 2 numbers"},
        {R"({"dialogs": [{"id": 5, "size": [1, "x"]}]})",
         "dialog 5: the size is not a whole number"},
        {R"({"dialogs": [{"id": 5, "size": [1, 1], "title": "x"}]})",
         "dialog 5: the member \"title\" is unknown"},
        {dialog + R"({"id": 1003, "class": "FOO", "rect": [0, 0, 1, 1]}]}]})",
         "dialog 253, control 1003: the class \"FOO\" is unknown"},
        {dialog + R"({"id": 7, "class": "EDIT", "rect": [0, 0, 1]}]}]})",
         "dialog 253, control 7: the rect is not a list of 4 numbers"},
        {dialog +
             R"({"id": 7, "class": "EDIT", "rect": [0, 0, 1, 1]}, {"id": 7, "class": "EDIT", "rect": [0, 0, 1, 1]}]}]})",
         "dialog 253, control 7: the id is given twice"},
        {dialog + R"({"id": 7, "class": "{F547B895-6286-483F}", "rect": [0, 0, 1, 1]}]}]})",
         "dialog 253, control 7: the class \"{F547B895-6286-483F}\" is unknown"},
        {dialog + R"({"id": 7, "class": "{F547B895-6286-483F-9E4A-5B3C2D1E0F99}", "rect": [0, 0, 1, 1], "data": "QUJD*A=="}]}]})",
         "dialog 253, control 7: the data is no Base64 text"},
        {dialog + R"({"id": 7, "class": "{F547B895-6286-483F-9E4A-5B3C2D1E0F99}", "rect": [0, 0, 1, 1], "data": "QUJ"}]}]})",
         "dialog 253, control 7: the data is no Base64 text"},
        {dialog + R"({"id": 7, "class": "EDIT", "rect": [0, 0, 1, 1], "data": "QUJD"}]}]})",
         "dialog 253, control 7: only a control of a class id has data"},
        {dialog + R"({"id": 7, "class": "EDIT", "cell": [0, 0]}]}]})",
         "dialog 253, control 7: the dialog has no layout"},
        {R"({"dialogs": [{"id": 253, "layout": {}, "controls": [{"id": 7, "class": "EDIT", "cell": [0, 0], "rect": [0, 0, 1, 1]}]}]})",
         "dialog 253, control 7: it has a rect and a place in the layout"},
        {R"({"dialogs": [{"id": 253, "layout": {}, "controls": [{"id": 7, "class": "EDIT"}]}]})",
         "dialog 253, control 7: the cell is not a list of 2 numbers"},
        {R"({"dialogs": [{"id": 253, "layout": {}, "controls": [{"id": 7, "class": "EDIT", "cell": [1, 0], "span": [2, 1]}, {"id": 8, "class": "EDIT", "label": "x", "cell": [2, 0]}]}]})",
         "dialog 253: control 7 and control 8 share the cell 2, 0"},
        {R"({"dialogs": [{"id": 253, "layout": {}, "controls": [{"id": 7, "class": "EDIT", "cell": [60, 0], "span": [8, 1]}]}]})",
         "dialog 253: control 7: the cell lies outside the 64 x 64 grid"},
        {R"({"dialogs": [{"id": 253, "layout": {}, "controls": [{"id": 7, "class": "EDIT", "cell": [0, 0], "min": [30000, 10]}, {"id": 8, "class": "EDIT", "cell": [0, 1], "min": [30000, 10]}]}]})",
         "dialog 253: the laid-out dialog is larger than 32767 units"},
        {R"({"menus": [{"id": 9, "items": [{"separator": true, "text": "x"}]}]})",
         "menu 9, item 1: a separator is {\"separator\": true} alone"},
        {R"({"menus": [{"id": 9, "items": [{"text": "x"}]}]})",
         "menu 9, item 1: the id is missing or not a number"},
        {R"({"menus": [{"id": 9, "items": [{"text": "a", "items": [{"text": "b", "items": [{"text": "c", "items": [{"text": "d", "items": [{"text": "e", "items": [{"text": "f", "items": [{"text": "g", "items": [{"text": "h", "items": [{"id": 1, "text": "i"}]}]}]}]}]}]}]}]}]}]})",
         "its popups nest more than 8 deep"},
        {R"({"accelerators": [{"id": 128, "keys": [{"key": "Ctrl+Foo", "command": 1}]}]})",
         "accelerator table 128, key 1: the key \"Ctrl+Foo\" is unknown"},
        {R"({"accelerators": [{"id": 128, "keys": [{"key": "Hyper+P", "command": 1}]}]})",
         "accelerator table 128, key 1: the key \"Hyper+P\" is unknown"},
        {R"({"cursors": [{"id": 236, "file": "images/nope.png", "hotspot": [1, 1]}]})",
         "cursor 236: the image \"images/nope.png\" is missing"},
        {R"({"cursors": [{"id": 236, "file": "images/b.png", "hotspot": [1, 1]}]})",
         "cursor 236: the image \"images/b.png\" is no readable PNG"},
        {R"({"cursors": [{"id": 236, "file": "images/a.png", "hotspot": [40, 1]}]})",
         "cursor 236: the hot spot lies outside the image"},
        {R"({"bitmaps": [{"id": 501, "file": "../secret.png"}]})",
         "bitmap 501: the file \"../secret.png\" is not a path inside the module's folder"},
        {R"({"icons": [{"id": 1, "file": "images/a.png", "small": "images/a.png"}]})",
         "icon 1: the small image is not 16 x 16"},
    };
    for (const Case& c : cases) {
        // The JSON is added to any failure message, since all cases fail on the same lines.
        SCOPED_TRACE(c.json);
        Fixture f;
        f.json = c.json;
        std::string error;
        EXPECT_EQ(ParseResourceModule(f.Files(), &error), nullptr);
        // A result of 0 means that the message starts with this prefix. The rest is searched for
        // anywhere after it, so a case need not give the whole text.
        EXPECT_EQ(error.rfind("resources of module \"test\": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A module whose JSON is missing, and one without a name.
    Fixture f;
    std::string error;
    ResourceFiles files = f.Files();
    // The list still holds "test.json", but the name asked for is not in it, so this fails before
    // any JSON is read.
    files.json = "other.json";
    EXPECT_EQ(ParseResourceModule(files, &error), nullptr);
    EXPECT_NE(error.find("its JSON file is missing"), std::string::npos) << error;
    // Registering has to fail for the same reason as parsing, and it must leave no entry behind
    // under the module's name.
    EXPECT_FALSE(RegisterResourceModule(files, &error));
    EXPECT_EQ(FindResourceModule("test"), nullptr) << "nothing of a broken module is registered";
}

}  // namespace ui_resources_test
