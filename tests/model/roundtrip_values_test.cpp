// A template with parameters and an image list goes through vxf-roundtrip unchanged, in the
// plain form and through the scrambled form.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/encodings.h"
#include "core/tempfolder.h"
#include "engine/model/controls/control.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "modelpng.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// A file that cannot be opened gives an empty string and no error, which is why the test checks
// the document for being empty.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the first occurrence only. ASSERT leaves just this helper, so the calling test goes on
// with the failure recorded.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Runs the tool on two files of the temporary folder (whose names hold no quote); its exit
// status, its messages in `messages`.
int RoundTrip(const testutil::TempFolder& folder, const std::string& in, const std::string& out,
              int saveKind, std::string& messages) {
    // The folder's path is joined to the names directly and so has to end in a slash. Single
    // quotes keep spaces in the paths together, and the tool's stderr goes to a file that each run
    // overwrites.
    const std::string command = "'" VX_BUILD_DIR "/tests/tools/vxf-roundtrip' '" + folder.path() +
                                in + "' '" + folder.path() + out + "' " + std::to_string(saveKind) +
                                " 2>'" + folder.path() + "err.txt'";
    int status = std::system(command.c_str());
    messages = folder.Read("err.txt");
    // This is the status of the shell, which passes on the tool's exit code; -1 means the shell
    // itself did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ValuesRoundTrip : public modeltest::ModelTest {};

}  // namespace

// Saves three times: plain to plain, plain to scrambled, and scrambled back to plain. Save kind 2
// gives the plain form and 3 the scrambled one. Both plain results must equal the input byte for
// byte.
TEST_F(ValuesRoundTrip, ParametersImageListAndBordersSaveBackByteIdentical) {
    // The pictures differ in size, 3 by 2 and 17 by 9, so the width and height checks below would
    // notice a swap.
    const std::string small = modeltest::MakePng(3, 2, 0x40);
    const std::string large = modeltest::MakePng(17, 9, 0xC0);
    std::string document = ReadAll(VX_FIXTURES_DIR "/model/roundtrip_values.json");
    ASSERT_FALSE(document.empty());
    ReplaceOnce(document, "@PNG_SMALL@",
                marvane::Base64Encode(small.data(), static_cast<int>(small.size())));
    ReplaceOnce(document, "@PNG_LARGE@",
                marvane::Base64Encode(large.data(), static_cast<int>(large.size())));
    testutil::TempFolder folder;
    folder.Write("in.json", document);

    std::string messages;
    ASSERT_EQ(RoundTrip(folder, "in.json", "out.json", 2, messages), 0) << messages;
    EXPECT_EQ(folder.Read("out.json"), document);
    ASSERT_EQ(RoundTrip(folder, "in.json", "out.vxf", 3, messages), 0) << messages;
    // Three bytes of UTF-8 byte order mark and the five characters of the format mark make 8.
    EXPECT_EQ(folder.Read("out.vxf").substr(0, 8), "\xEF\xBB\xBF_WR7_");
    ASSERT_EQ(RoundTrip(folder, "out.vxf", "back.json", 2, messages), 0) << messages;
    EXPECT_EQ(folder.Read("back.json"), document);

    // What the document holds, read in this process.
    modeltest::ScopedPngDecoder decoder;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile((folder.path16() + u"back.json").c_str()));
    CVXImageList& images = report.GetImageList();
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.Item(1)->Width(), 3);
    EXPECT_EQ(images.Item(2)->Height(), 9);
    // Built with an explicit length, because picture data can hold zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(images.Item(2)->GetBytes()),
                          static_cast<size_t>(images.Item(2)->GetByteCount())),
              large);
    CVXParameters& params = report.GetParameters();
    ASSERT_EQ(params.Count(), 7);
    // The SQL text stands in single quotes and a single quote inside it is doubled; double quotes
    // and the tab pass unchanged.
    EXPECT_EQ(params.ItemAt(1)->BuildSqlValueText(false, false), u"'O''Brien \"Ltd\"\tLondon'");
    params.ItemAt(2)->ApplyFormat();
    EXPECT_EQ(params.ItemAt(2)->DisplayText(), u"1,234");
    params.ItemAt(3)->ApplyFormat();
    EXPECT_EQ(params.ItemAt(3)->DisplayText(), u"2024年3月5日");
    EXPECT_EQ(params.ItemAt(3)->Tag, u"period start");
    params.ItemAt(4)->ApplyFormat();
    EXPECT_EQ(params.ItemAt(4)->DisplayText(), u"Yes");
    EXPECT_EQ(params.ItemAt(5)->GetAsFloat(), 2.5);
    EXPECT_EQ(params.ItemAt(6)->GetValue().GetBinary()->size, 3);
    EXPECT_TRUE(params.ItemAt(7)->IsNull());

    // The borders of the header's boxes.
    CVXControl* boxed = report.ControlByName(u"boxed");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->Border.Styles, vexil::vxbsDrawLeft | vexil::vxbsDrawRight);
    EXPECT_EQ(boxed->Border.Pen.Width, 2);
    EXPECT_EQ(boxed->Border.Pen.Style, vexil::vxpsDash);
    EXPECT_EQ(boxed->Border.Pen.Color, 0x0000FFu);
    CVXControl* shadowed = report.ControlByName(u"Shadowed");
    ASSERT_NE(shadowed, nullptr);
    EXPECT_EQ(shadowed->Border.InnerIndent, 3);
    EXPECT_EQ(shadowed->Border.InnerStyles, vexil::vxbsDrawTop);
    EXPECT_EQ(shadowed->Border.ShadowWidth, 6);
    EXPECT_EQ(shadowed->Border.ShadowColor, 0x808080u);
    EXPECT_EQ(shadowed->Border.InnerPen.Color, 0xFF0000u);
    EXPECT_TRUE(recording.ui.shown.empty());
}
