// The sdl2 backend's parts that need no display: the virtual keys of SDL's keys, the display
// scale from VEXIL_UI_SCALE and Xft.dpi, the clipboard's forms (text both ways, the block
// files and their names) and the cursor images.
#include <gtest/gtest.h>

#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "ui/backend/sdl2/sdlclipboard.h"
#include "ui/backend/sdl2/sdlinternal.h"
#include "ui/core/input.h"
#include "ui/core/resources.h"

namespace ui_sdlparts_test {

using namespace vexil::ui;

// Each row is one key press, and the rows fix which part of it decides the virtual key. A Latin
// letter in sym wins over the scancode. A sym that is a symbol or a non-Latin letter leaves the
// choice to the scancode, so 0x0439 on the Q key gives 'Q'. Keypad keys also depend on mod: KP_7
// is a digit with KMOD_NUM and VK_HOME without it. Left and right modifiers share one virtual key,
// and an unknown key gives 0.
TEST(UiSdlParts, KeysBecomeVirtualKeys) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        uint16_t mod;
        uint32_t vk;
    };
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, 'A'},
        {SDLK_a, SDL_SCANCODE_Q, 0, 'A'},          // AZERTY: the letter, not the place
        {SDLK_AMPERSAND, SDL_SCANCODE_1, 0, '1'},  // its digit row: the place
        {0x0439, SDL_SCANCODE_Q, 0, 'Q'},          // a Cyrillic letter: the place
        {SDLK_F5, SDL_SCANCODE_F5, 0, VK_F1 + 4},
        {SDLK_F13, SDL_SCANCODE_F13, 0, VK_F1 + 12},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, VK_NUMPAD0 + 7},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, VK_HOME},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, VK_DELETE},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, VK_RETURN},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, VK_OEM_1},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, VK_SHIFT},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0, VK_MENU},
        {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0, VK_APPS},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_Keysym k{};
        k.sym = c.sym;
        k.scancode = c.scancode;
        k.mod = c.mod;
        EXPECT_EQ(sdl::VirtualKeyOf(k), c.vk) << c.sym << " " << c.scancode;
    }
}

// The variable is tried first, then Xft.dpi divided by 96, then 1. A DPI of 110 gives 110 / 96 =
// 1.146, which is 4.58 quarters and rounds to 5, so 1.25. An empty variable counts as unset and
// gives no warning. A bad one warns but still lets Xft.dpi decide: "two" with 192 gives 2. Values
// out of range, such as 9 or 5000 DPI, warn and give 1.
TEST(UiSdlParts, TheScaleComesFromTheVariableElseXftDpiInQuarterSteps) {
    struct Case {
        const char* variable;
        const char* resources;
        double scale;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, "", 1, false},
        {"2", "Xft.dpi:\t96\n", 2, false},
        {" 1.5 ", "", 1.5, false},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\n", 2, false},
        {nullptr, "Xft.dpi:\t120", 1.25, false},
        {nullptr, "Xft.dpi:\t110\n", 1.25, false},  // 1.146 to the nearest quarter
        {"", "Xft.dpi:\t144\n", 1.5, false},
        {"two", "Xft.dpi:\t192\n", 2, true},
        {"9", "", 1, true},
        {nullptr, "Xft.dpi:\tlots\n", 1, true},
        {nullptr, "Xft.dpi:\t5000\n", 1, true},
    };
    for (const Case& c : cases) {
        // A fresh string for each row keeps an earlier row's warning from being counted against
        // this one.
        std::string warning;
        // Comparing doubles exactly is sound here because quarter steps have exact binary forms.
        EXPECT_EQ(sdl::ChooseScale(c.variable, c.resources, &warning), c.scale)
            << (c.variable ? c.variable : "(none)") << " " << c.resources;
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
    }
}

// Line ends become CR LF without doubling a CR that is already there. The number of U+FFFD marks
// is part of the rule: C0 AF gives two, while the three bytes of an encoded surrogate give one. A
// broken sequence must not swallow the character after it, so E4 followed by "(" keeps the
// bracket. The row with a zero byte passes its length, since the literal alone would end at that
// byte.
TEST(UiSdlParts, TextFromTheDesktopIsCheckedUtf8WithCrLf) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"a\nb\r\nc\n", u"a\r\nb\r\nc\r\n"},
        {"\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80", u"é你😀"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},    // an overlong form
        {"\xED\xA0\x80x", u"\uFFFDx"},    // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // past U+10FFFF
        {"\x80z", u"\uFFFDz"},            // a stray continuation
        {"ab\xE4\xBD", u"ab\uFFFD"},      // cut short
        {"\xE4(", u"\uFFFD("},            // broken by the next character
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SdlClipboard::TextFromDesktop(c.bytes), c.text) << c.bytes;
    // On the way out only the pair CR LF becomes LF; a CR by itself stays.
    EXPECT_EQ(SdlClipboard::TextToDesktop(u"a\r\nb\rc\n你"), "a\nb\rc\n\xE4\xBD\xA0");
    EXPECT_EQ(SdlClipboard::TextToDesktop(std::u16string(1, char16_t(0xD800)) + u"x"),
              "\xEF\xBF\xBDx");
    EXPECT_EQ(SdlClipboard::TextFromDesktop(SdlClipboard::TextToDesktop(u"汉字 😀\r\n")),
              u"汉字 😀\r\n");
}

TEST(UiSdlParts, BlockFilesCarryTheirStampAndRefuseWhatDoesNotFit) {
    // The 0 and 255 make sure the block is handled as counted bytes and not as text that ends at a
    // zero.
    const std::vector<uint8_t> data = {1, 2, 3, 0, 255};
    // The stamp depends on both the text and the number, so changing either one must change it.
    const uint64_t stamp = SdlClipboard::Stamp("hello", 42);
    EXPECT_NE(stamp, SdlClipboard::Stamp("hello", 43));
    EXPECT_NE(stamp, SdlClipboard::Stamp("hellp", 42));
    const std::string file = SdlClipboard::BlockFile(stamp, data);
    std::vector<uint8_t> back;
    ASSERT_TRUE(SdlClipboard::ParseBlockFile(file, stamp, &back));
    EXPECT_EQ(back, data);
    struct Case {
        std::string file;
        const char* what;
    };
    std::string longer = file + "x";
    std::string otherMagic = file;
    otherMagic[0] = 'W';
    // The data's length has to match the header exactly: one byte too few and one too many are
    // both refused.
    const Case bad[] = {{file.substr(0, file.size() - 1), "cut short"},
                        {longer, "longer than it says"},
                        {otherMagic, "not a block file"},
                        {file.substr(0, 10), "no header"},
                        {"", "empty"}};
    for (const Case& c : bad)
        EXPECT_FALSE(SdlClipboard::ParseBlockFile(c.file, stamp, &back)) << c.what;
    // The file itself is intact here; the stamp the caller expects is what differs, so a block
    // written for another text is not taken.
    EXPECT_FALSE(SdlClipboard::ParseBlockFile(file, SdlClipboard::Stamp("other", 42), &back));

    EXPECT_EQ(SdlClipboard::BlockFileName(u"CF_VEXIL7"), "cf_vexil7.block");
    // An empty result means the name may not become a file name. The message prints the first
    // character's code, which is 0 for the empty name.
    for (const char16_t* name : {u"", u"../x", u"a b", u"név", u"a/b"})
        EXPECT_EQ(SdlClipboard::BlockFileName(name), "") << static_cast<int>(name[0]);
    // The limit lies between these two lines: 64 characters are accepted and 65 are not.
    EXPECT_EQ(SdlClipboard::BlockFileName(std::u16string(65, u'x')), "");
    EXPECT_NE(SdlClipboard::BlockFileName(std::u16string(64, u'x')), "");
}

TEST(UiSdlParts, CursorImagesAreScaledWithTheirHotSpotsAndPlainColour) {
    const ResourceModule* ui = FindResourceModule("ui");
    ASSERT_NE(ui, nullptr);
    struct Case {
        int32_t id;
        double scale;
        int size, hotX, hotY;
    };
    // Size and hot spot scale together from a 32-pixel image. The hand's 13, 2 at 1.5 gives 19.5,
    // 3, and the half rounds up to 20.
    const Case cases[] = {
        {static_cast<int32_t>(IDC_IBEAM), 1, 32, 16, 16},
        {static_cast<int32_t>(IDC_IBEAM), 2, 64, 32, 32},
        {static_cast<int32_t>(IDC_HAND), 1.5, 48, 20, 3},  // 19.5 and 3 from 13, 2
        {236, 1.25, 40, 15, 15},                           // the magnifier, hot spot 12, 12
        {238, 3, 96, 3, 3},
    };
    for (const Case& c : cases) {
        const ImageResource* image = ui->FindImage(ImageKind::Cursor, c.id);
        ASSERT_NE(image, nullptr) << c.id;
        // No hot spot is negative, so -1 shows up if the function leaves either value unwritten.
        int hotX = -1, hotY = -1;
        SDL_Surface* s = sdl::CursorSurface(*image, c.scale, &hotX, &hotY);
        ASSERT_NE(s, nullptr) << c.id;
        // The pixel loop below depends on this format, as it takes alpha from the top byte of each
        // 32-bit pixel.
        EXPECT_EQ(s->format->format, static_cast<uint32_t>(SDL_PIXELFORMAT_ARGB8888));
        EXPECT_EQ(s->w, c.size) << c.id << " at " << c.scale;
        EXPECT_EQ(s->h, c.size) << c.id << " at " << c.scale;
        EXPECT_EQ(hotX, c.hotX) << c.id << " at " << c.scale;
        EXPECT_EQ(hotY, c.hotY) << c.id << " at " << c.scale;
        SDL_FreeSurface(s);
    }

    // At scale 1 the pixels are the image's, their colour not premultiplied by alpha.
    const ImageResource* ibeam = ui->FindImage(ImageKind::Cursor, static_cast<int32_t>(IDC_IBEAM));
    int hotX = 0, hotY = 0;
    SDL_Surface* s = sdl::CursorSurface(*ibeam, 1, &hotX, &hotY);
    ASSERT_NE(s, nullptr);
    // Cairo's pixels are premultiplied, which makes them an independent reference for the plain
    // colours in the cursor surface.
    cairo_surface_t* png = vexil::DecodePngWithCairo(ibeam->png, static_cast<int32_t>(ibeam->size));
    ASSERT_NE(png, nullptr);
    int translucent = 0, mismatched = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The stride counts bytes, so the row offset is added before the cast to 32-bit
            // pixels.
            const uint32_t pre = reinterpret_cast<const uint32_t*>(
                cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png))[x];
            const uint32_t plain = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
            const uint32_t a = plain >> 24;
            if (a != pre >> 24) ++mismatched;
            // Black looks the same premultiplied or not, so only translucent pixels with some
            // colour can tell the two forms apart.
            if (a > 0 && a < 255 && (plain & 0xFFFFFF) != 0) ++translucent;
            for (int shift : {0, 8, 16}) {
                // Premultiplies the plain colour again, rounding to nearest: 200 at alpha 128
                // gives (25600 + 127) / 255 = 100. A difference of 1 is allowed because the
                // division that made the plain colour was rounded as well.
                const int back = static_cast<int>((((plain >> shift) & 0xFF) * a + 127) / 255);
                if (std::abs(back - static_cast<int>((pre >> shift) & 0xFF)) > 1) ++mismatched;
            }
        }
    EXPECT_EQ(mismatched, 0);
    EXPECT_GT(translucent, 0) << "no light translucent pixel shows the plain colour";
    cairo_surface_destroy(png);
    SDL_FreeSurface(s);

    // Only this copy's size is changed. Twenty bytes end inside the PNG's first header chunk, so
    // decoding fails and the result must be null.
    ImageResource broken = *ibeam;
    broken.size = 20;  // cut short
    EXPECT_EQ(sdl::CursorSurface(broken, 1, &hotX, &hotY), nullptr);
}

}  // namespace ui_sdlparts_test
