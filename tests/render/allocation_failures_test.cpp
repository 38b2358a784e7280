// Running out of memory in the middle of a text layout operation: every allocation of the
// operation is made to fail in turn, and the objects the operation borrowed must come out
// unchanged and usable. The allocation functions of this test program count down a per-thread
// budget; a negative budget (the default) never fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/values/values.h"
#include "render/text/layout.h"
#include "support/referencepage.h"
#include "support/failingnew.h"

using vxtest::allocationsLeft;

using namespace vexil;

// Shrink-to-fit searches on private copies of the font and the format. Whichever allocation
// fails, the layout afterwards lays its text out with the borrowed font and format again, and
// these are as they were.
TEST(AllocationFailures, ShrinkToFitLeavesTheFontAndFormatItBorrowed) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 12;
    marvane::CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
    ASSERT_NE(font, nullptr);
    const std::u16string text = u"Quarterly revenue grew in every region";
    const int n = static_cast<int>(text.size());
    for (bool wrap : {true, false}) {
        CVXTextFormat format;
        format.SetWordWrap(wrap);
        TextBlockLayout reference(text.data(), n, &format, font);
        const TextExtent want = reference.Measure(200);
        bool finished = false;
        int failures = 0;
        for (long budget = 0; !finished && budget < 100000; budget += 1 + budget / 8) {
            SCOPED_TRACE(std::to_string(budget) + (wrap ? " wrapped" : ""));
            TextBlockLayout layout(text.data(), n, &format, font);
            layout.Measure(200);
            double size = 0, ratio = 0;
            allocationsLeft = budget;
            try {
                EXPECT_NE(layout.ShrinkToFit(120, font->GetLineHeight() + 1, size, ratio), 0);
                finished = true;
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            allocationsLeft = -1;
            ASSERT_EQ(layout.font(), font);
            ASSERT_EQ(layout.format(), &format);
            ASSERT_EQ(font->size, 12);
            ASSERT_EQ(format.FontWidthRatio, 1.0);
            const TextExtent e = layout.Measure(200);
            ASSERT_EQ(e.width, want.width);
            ASSERT_EQ(e.height, want.height);
        }
        EXPECT_TRUE(finished);
        EXPECT_GT(failures, 0);
    }
}
