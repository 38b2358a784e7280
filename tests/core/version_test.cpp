// Version texts.
#include <gtest/gtest.h>

#include "core/version.h"

using namespace marvane;

// The year, month and day come out in one fixed-width order, whatever the input.
TEST(Version, BuildDateFromTheCompilerDate) {
    EXPECT_EQ(BuildDateTextFromCompilerDate("May 26 2026"), u"2026/05/26");
    // The compiler pads a one-digit day with a space; the text pads it with a zero.
    EXPECT_EQ(BuildDateTextFromCompilerDate("Jan  5 2024"), u"2024/01/05");
    EXPECT_EQ(BuildDateTextFromCompilerDate("Dec 31 1999"), u"1999/12/31");
    EXPECT_EQ(BuildDateTextFromCompilerDate("???"), u"0000/00/00");
    std::u16string built = GetBuildDateText();
    ASSERT_EQ(built.size(), 10u);
    EXPECT_EQ(built[4], u'/');
    EXPECT_EQ(built[7], u'/');
    // Comparing as text works because the year has four digits.
    EXPECT_GE(built.substr(0, 4), u"2024");
}

TEST(Version, Texts) {
    EXPECT_EQ(GetVersionInfoText(),
              u"ProdcutVersion:7.0.0.0 FileVersion:7.0.26.0518 CompileTime:" + GetBuildDateText());
    int major = -1, minor = -1;
    GetProductVersionNumbers(major, minor);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(GetPlatformText(), u"linux64");
    EXPECT_EQ(GetComponentDescription(), u"报表桌面组件");
    SetComponentKind(ComponentKind::Server);
    EXPECT_EQ(GetComponentDescription(), u"报表服务器");
    // Puts back the kind the first description check relies on, since it is not tied to any
    // object.
    SetComponentKind(ComponentKind::Desktop);
}
