#include <gtest/gtest.h>

#include <string>

#include "modeltest.h"
#include "roundtriptool.h"

using modeltest::ReadBytes;
using modeltest::RunRoundTrip;
using modeltest::TempFolder;
using modeltest::ToolRun;
using modeltest::WriteBytes;

namespace {

const std::string kFixtures = VX_FIXTURES_DIR "/model/";

class TemplateFiles : public modeltest::ModelTest {};

}  // namespace

TEST_F(TemplateFiles, PlainTemplateSavesBackByteIdentical) {
    TempFolder tmp;
    const std::string fixture = kFixtures + "roundtrip_plain.json";
    ToolRun run = RunRoundTrip({fixture, tmp / "out.json", "2"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "out.json"), ReadBytes(fixture));

    // The scrambled form: UTF-8 mark, then "_WR7_"; read back, it gives the same template.
    run = RunRoundTrip({fixture, tmp / "out.vxf", "3"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    std::string scrambled = ReadBytes(tmp / "out.vxf");
    EXPECT_EQ(scrambled.substr(0, 8), "\xEF\xBB\xBF_WR7_");
    run = RunRoundTrip({tmp / "out.vxf", tmp / "back.json"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "back.json"), ReadBytes(fixture));
}

TEST_F(TemplateFiles, RoundTripToolFailsWithTheMessage) {
    TempFolder tmp;
    const std::string fixture = kFixtures + "roundtrip_plain.json";
    // A batch-file name is refused, whatever its letter case.
    ToolRun run = RunRoundTrip({fixture, tmp / "run.BAT"}, tmp);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("run.BAT"), std::string::npos) << run.messages;
    EXPECT_TRUE(ReadBytes(tmp / "run.BAT").empty());
    // A document that cannot be decoded.
    WriteBytes(tmp / "broken.json", "{\"Version\":\"7.0\",\"Nope\":{}}");
    run = RunRoundTrip({tmp / "broken.json", tmp / "out.json"}, tmp);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("loading failed"), std::string::npos) << run.messages;
    // A missing file, and wrong arguments.
    EXPECT_EQ(RunRoundTrip({tmp / "missing.json", tmp / "out.json"}, tmp).status, 1);
    EXPECT_EQ(RunRoundTrip({fixture}, tmp).status, 2);
}
