#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>

#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/model/template/oldtext.h"
#include "engine/model/report/templatefile.h"
#include "modeltest.h"
#include "platform/codepage.h"
#include "roundtriptool.h"

using modeltest::ReadBytes;
using modeltest::RunRoundTrip;
using modeltest::TempFolder;
using modeltest::ToolRun;
using modeltest::WriteBytes;

namespace {

const std::string kFixtures = VX_FIXTURES_DIR "/model/";

class TemplateFiles : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        static const struct {
            int id;
            const char16_t* text;
        } texts[] = {
            {26011, u"遇到无法解析的数据，报表模板已经被破坏。"},
            {26517, u"解压缩报表模板数据失败，任务已经中止。"},
            {26540, u"从文件 '%s' 读入报表模板失败，错误提示：%s"},
            {26543, u"向文件 '%s' 保存报表模板失败，错误提示：%s"},
            {26554, u"打开文件 '%s' 失败。"},
            {26571, u"不能打开高版本的报表模板，当前程序版本：%d, 报表模板版本：%d。"},
        };
        for (const auto& t : texts) marvane::SetLangText(t.id, t.text);
    }

    // The texts of the messages shown so far, then forgets them.
    std::vector<std::u16string> TakeShown() {
        std::vector<std::u16string> texts;
        for (const auto& m : recording.ui.shown) texts.push_back(m.text);
        recording.ui.shown.clear();
        return texts;
    }
};

using marvane::GetLangText;
using vexil::CVXReport;

std::u16string Utf16Of(const std::string& utf8) {
    return marvane::Utf8ToUtf16(utf8);
}

std::string BytesOf(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The plain JSON text of a report without its font (which depends on the machine's fonts).
std::u16string TreeOf(CVXReport& r) {
    r.Font.ToDefault();
    r.SaveKind = CVXReport::kSaveKindPlainJson;
    std::u16string text;
    r.WriteTemplateText(text);
    return text;
}

// A packed block: the declared size, then the zlib stream of the bytes, then `padding` bytes
// after the stream.
std::string Packed(const std::string& bytes, size_t padding = 0, int64_t declared = -1) {
    uLongf length = compressBound(bytes.size());
    std::string stream(length, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &length,
             reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    stream.resize(length);
    uint32_t size =
        declared < 0 ? static_cast<uint32_t>(bytes.size()) : static_cast<uint32_t>(declared);
    std::string block(4, '\0');
    for (int i = 0; i < 4; ++i) block[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return block + stream + std::string(padding, 'x');
}

std::string Base64Of(const std::string& bytes) {
    return marvane::Base64Encode(bytes.data(), static_cast<int>(bytes.size()));
}

// What loading the bytes leaves: the report's tree, or the failure's text.
std::u16string LoadOutcome(const std::string& bytes) {
    CVXReport r;
    try {
        if (!r.LoadTemplateBytes(bytes.data(), bytes.size())) return u"not decodable";
    } catch (const marvane::CmvException& e) {
        return e.message();
    }
    return TreeOf(r);
}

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

TEST_F(TemplateFiles, EveryFormLoadsTheSameTree) {
    const std::string utf8 = ReadBytes(kFixtures + "report_oldtext.json");
    const std::u16string text = Utf16Of(utf8);
    CVXReport twin;
    ASSERT_TRUE(twin.LoadTemplateBytes(utf8.data(), utf8.size()));
    const std::u16string tree = TreeOf(twin);
    ASSERT_NE(tree.find(u"\"Title\":\"Old \\\"form\\\" 报表\""), std::u16string::npos);

    std::string legacy;
    ASSERT_TRUE(vexil::platform::Utf16ToCodePage(936, text, legacy));
    ASSERT_FALSE(marvane::IsValidUtf8(legacy.data(), legacy.size()));
    // The scrambled form of the same template.
    CVXReport scrambler;
    ASSERT_TRUE(scrambler.LoadTemplateBytes(utf8.data(), utf8.size()));
    scrambler.SaveKind = CVXReport::kSaveKindScrambled;
    std::u16string scrambled;
    scrambler.WriteTemplateText(scrambled);
    const std::string bom8 = "\xEF\xBB\xBF", bom16 = "\xFF\xFE";
    const std::string packed = Packed(bom8 + utf8);

    const struct {
        const char* what;
        std::string bytes;
    } forms[] = {
        {"UTF-8", utf8},
        {"UTF-8 with mark", bom8 + utf8},
        {"UTF-16", BytesOf(text)},
        {"UTF-16 with mark", bom16 + BytesOf(text)},
        {"legacy code page 936", legacy},
        {"scrambled UTF-8 with mark", bom8 + marvane::Utf16ToUtf8(scrambled)},
        {"scrambled UTF-16", BytesOf(scrambled)},
        {"scrambled UTF-16 with mark", bom16 + BytesOf(scrambled)},
        {"packed", packed},
        {"packed UTF-16", Packed(BytesOf(text))},
        {"Base64 with prefix", "BASE64" + Base64Of(packed)},
        {"Base64 with a UTF-16 prefix in any case", BytesOf(u"base64" + Utf16Of(Base64Of(packed)))},
        {"bare Base64", Base64Of(packed)},
        {"Base64 after the mark", bom8 + Base64Of(packed)},
    };
    for (const auto& f : forms) EXPECT_EQ(LoadOutcome(f.bytes), tree) << f.what;
    EXPECT_TRUE(TakeShown().empty());

    // Through the public operations: bytes at an odd address, and the text itself.
    std::string shifted = "?" + BytesOf(text);
    CVXReport r;
    EXPECT_TRUE(r.LoadFromMemory(shifted.data() + 1, static_cast<int32_t>(shifted.size() - 1)));
    EXPECT_EQ(TreeOf(r), tree);
    CVXReport s;
    EXPECT_TRUE(s.LoadFromStr(text.c_str()));
    EXPECT_EQ(TreeOf(s), tree);
    EXPECT_TRUE(TakeShown().empty());

    // Through a binary object: saved into one, loaded back from it.
    vexil::CVXBinaryObject binary(&twin);
    binary.LoadFromMemory("old", 3);
    ASSERT_TRUE(twin.SaveToBinary(&binary));
    EXPECT_EQ(binary.ItemCount(), 1);  // the template replaces what the object held
    ASSERT_GT(binary.DataSize(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.DataBuf()), 3), "\xEF\xBB\xBF");
    CVXReport b;
    EXPECT_TRUE(b.LoadFromBinary(&binary));
    EXPECT_EQ(TreeOf(b), tree);
    EXPECT_TRUE(TakeShown().empty());
    // A missing binary object is reported, never a crash.
    EXPECT_FALSE(b.LoadFromBinary(nullptr));
    EXPECT_FALSE(b.SaveToBinary(nullptr));
    EXPECT_EQ(TakeShown().size(), 2u);
}

TEST_F(TemplateFiles, OlderTextFormLoadsTheSameTreeAsItsJsonTwin) {
    const std::string old = ReadBytes(kFixtures + "report_oldtext.txt");
    const std::string json = ReadBytes(kFixtures + "report_oldtext.json");
    CVXReport a, b;
    ASSERT_TRUE(a.LoadTemplateBytes(old.data(), old.size()));
    ASSERT_EQ(a.GetOwnDecoder()->GetDecoderKind(), 1);
    ASSERT_TRUE(b.LoadTemplateBytes(json.data(), json.size()));
    // The fonts, which the tree leaves out.
    ASSERT_NE(a.Font.GetPendingData(), nullptr);
    EXPECT_EQ(a.Font.GetPendingData()->faceName, u"DejaVu Sans");
    EXPECT_TRUE(*a.Font.GetPendingData() == *b.Font.GetPendingData());
    EXPECT_EQ(a.GetImageList().GetCount(), 1);
    EXPECT_EQ(a.Description, u"line one\nline two\\end\rx");
    EXPECT_EQ(TreeOf(a), TreeOf(b));
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(TemplateFiles, OlderTextFormLines) {
    using vexil::CvxPropertyDecoderMarvane;
    std::u16string text =
        u"  Title  =  ' spaced '  \n"
        u"Flag = t\r"
        u"Flag = T\r\n"
        u"Script = a\\nb\\\\c\\rd\n"
        u"Item[3]\n"
        u"Item[2,5]\n"
        u"Item\n"
        u"Data = 100\n";
    for (int i = 0; i < 3; ++i)
        text += std::u16string(i < 2 ? 96 : 8, u'A') + u"\n";  // 48, 48 and 4 bytes of 0xAA
    text += u"Empty = 0\nAfter = x\n";

    CvxPropertyDecoderMarvane d;
    d.SetText(text.data(), text.size());
    ASSERT_TRUE(d.Next() && d.IsAtomProp());
    EXPECT_EQ(d.GetName(), u"Title");
    EXPECT_EQ(d.GetValue(), u" spaced ");
    ASSERT_TRUE(d.Next());
    EXPECT_FALSE(d.ValueAsBool());
    ASSERT_TRUE(d.Next());
    EXPECT_TRUE(d.ValueAsBool());
    ASSERT_TRUE(d.Next());
    std::u16string script = u"kept";
    d.SetFormatVersion(5);
    d.ValueAsString(script);
    EXPECT_EQ(script, u"a\nb\\c\rd");
    d.SetFormatVersion(3);
    d.ValueAsString(script);
    EXPECT_EQ(script, u"a\\nb\\\\c\\rd");
    int32_t index = 0, row = 0, column = 0;
    ASSERT_TRUE(d.Next());
    EXPECT_FALSE(d.IsItemBegin());
    EXPECT_TRUE(d.ReadIndexItem(index));
    EXPECT_EQ(index, 3);
    ASSERT_TRUE(d.Next());
    EXPECT_TRUE(d.ReadCellItem(row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 5);
    ASSERT_TRUE(d.Next());
    EXPECT_TRUE(d.IsItemBegin());
    EXPECT_FALSE(d.ReadIndexItem(index));
    EXPECT_FALSE(d.ReadCellItem(row, column));
    ASSERT_TRUE(d.Next());
    marvane::CmvMemory block;
    ASSERT_TRUE(d.ValueAsBinary(block));
    ASSERT_EQ(block.size, 100);
    EXPECT_EQ(block.data()[0], 0xAA);
    EXPECT_EQ(block.data()[99], 0xAA);
    ASSERT_TRUE(d.Next());
    EXPECT_EQ(d.GetName(), u"Empty");
    ASSERT_TRUE(d.ValueAsBinary(block));
    EXPECT_EQ(block.size, 0);
    // An empty value leaves a script text unchanged.
    script = u"kept";
    ASSERT_TRUE(d.Next());
    EXPECT_EQ(d.GetName(), u"After");
    ASSERT_TRUE(d.Next());
    EXPECT_FALSE(d.IsAtomProp() || d.IsEnd() || d.IsObjectProp());

    // An announced count the rest of the text cannot hold is refused before anything is
    // allocated, in both data forms.
    for (const char16_t* announced : {u"Data = 2000000000\nAB\n", u"Data = -2000000000\nAAAA\n"}) {
        std::u16string t = announced;
        CvxPropertyDecoderMarvane m;
        m.SetText(t.data(), t.size());
        ASSERT_TRUE(m.Next());
        EXPECT_FALSE(m.ValueAsBinary(block));
    }
}

TEST_F(TemplateFiles, PackedBlockRefusals) {
    // A template padded to 100,000 bytes, packed; bytes after the stream do not count.
    std::string doc = "{\"Version\":\"7.0\",\"Title\":\"packed\"}";
    doc += std::string(100000 - doc.size(), ' ');
    std::string stream = Packed(doc);
    const size_t streamLength = stream.size() - 4;
    ASSERT_LT(streamLength, 990u);
    const std::u16string unpackFailed = GetLangText(26517), notATemplate = GetLangText(26011);

    EXPECT_NE(LoadOutcome(Packed(doc, 1000 - streamLength)).find(u"\"Title\":\"packed\""),
              std::u16string::npos)
        << "100 bytes per packed byte";
    std::string brokenStream = Packed(doc);
    brokenStream.resize(brokenStream.size() / 2);
    const struct {
        const char* what;
        std::string bytes;
        const std::u16string& message;
    } refused[] = {
        {"101 bytes per packed byte", Packed(doc, 990 - streamLength), unpackFailed},
        {"declared size beyond the stream", Packed(doc, 1000 - streamLength, 100001), unpackFailed},
        {"declared size short of the stream", Packed(doc, 1000 - streamLength, 99999),
         unpackFailed},
        {"broken stream", brokenStream, unpackFailed},
        {"Base64 of a plain template", "BASE64" + Base64Of(doc.substr(0, 36)), unpackFailed},
        // Bytes of no form at all (no zlib stream after the size) are not a template.
        {"four bytes", std::string("\x10\x00\x00\x00", 4), notATemplate},
        {"one byte", "x", notATemplate},
        {"no zlib stream after the size", std::string("\x10\x00\x00\x00", 4) + "not a zlib stream",
         notATemplate},
        {"10 MB of [", std::string(10 << 20, '['), notATemplate},
        {"UTF-16 mark, then no text", "\xFF\xFE\x01\x02\x03\x04", notATemplate},
    };
    for (const auto& r : refused) EXPECT_EQ(LoadOutcome(r.bytes), r.message) << r.what;
    EXPECT_EQ(LoadOutcome("BASE64AB@D"), GetLangText(26502));
}

TEST_F(TemplateFiles, UnpackedSizeHasALimit) {
    // A stream that really unpacks to one byte more than the limit, padded so that the ratio
    // holds: refused without unpacking.
    const size_t size = vexil::kMaxUnpackedTemplateSize + size_t{1};
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    std::string zeros(1 << 16, '\0'), stream, chunk(1 << 16, '\0');
    size_t fed = 0;
    int flush = Z_NO_FLUSH;
    do {
        if (z.avail_in == 0 && fed < size) {
            size_t n = std::min(zeros.size(), size - fed);
            z.next_in = reinterpret_cast<Bytef*>(zeros.data());
            z.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        deflate(&z, flush);
        stream.append(chunk.data(), chunk.size() - z.avail_out);
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    std::string block(4, '\0');
    for (int i = 0; i < 4; ++i) block[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    block += stream;
    block.resize(size / vexil::kMaxTemplatePackRatio + 4, 'x');
    marvane::CmvMemory out;
    try {
        vexil::UnpackTemplateBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                                   out);
        FAIL() << "unpacked " << out.size << " bytes";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(e.message(), GetLangText(26517));
    }
}

TEST_F(TemplateFiles, VersionsAboveSevenAreRefused) {
    const struct {
        const char* version;
        bool loads;
    } cases[] = {{"8.0.0.0", false}, {"7.5", true}, {"7", true}, {"5.1", true}};
    for (const auto& c : cases) {
        std::string doc = std::string("{\"Version\":\"") + c.version + "\",\"Title\":\"t\"}";
        CVXReport r;
        try {
            EXPECT_TRUE(r.LoadTemplateBytes(doc.data(), doc.size())) << c.version;
            EXPECT_TRUE(c.loads) << c.version;
            EXPECT_EQ(r.Title, u"t");
            EXPECT_EQ(r.ReportVersion, Utf16Of(c.version));
        } catch (const marvane::CmvException& e) {
            EXPECT_FALSE(c.loads) << c.version;
            EXPECT_EQ(e.message(), u"不能打开高版本的报表模板，当前程序版本：7, 报表模板版本：8。");
        }
    }
    // Through the public operation the failure is reported and the template is gone.
    CVXReport r;
    r.Title = u"before";
    std::string v8 = "{\"Version\":\"8.0.0.0\"}";
    EXPECT_FALSE(r.LoadFromMemory(v8.data(), static_cast<int32_t>(v8.size())));
    EXPECT_TRUE(r.Title.empty());
    std::vector<std::u16string> shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(u"报表模板版本：8"), std::u16string::npos);
}

TEST_F(TemplateFiles, DocumentsOfTheWrongShapeFailAndLeaveAnEmptyReport) {
    const char* documents[] = {
        "{\"Title\":\"no version\"}",
        "{\"Version\":\"7.0\",\"Nope\":[]}",
        "Object Template\r\nVersion = 7\r\nEnd\r\n",
        "{\"Version\":\"7.0\",\"Title\":\"t\" \"NoColon\" }",
    };
    for (const char* doc : documents) {
        CVXReport r;
        r.InsertPageHeader();
        std::string bytes = doc;
        EXPECT_FALSE(r.LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()))) << doc;
        EXPECT_TRUE(r.GetIsBlank()) << doc;
        std::vector<std::u16string> shown = TakeShown();
        ASSERT_EQ(shown.size(), 1u) << doc;
        EXPECT_EQ(shown[0], GetLangText(26011)) << doc;
    }
    // An empty block loads nothing: the load fails and the report stays; a null text clears it.
    CVXReport r;
    r.Title = u"kept";
    EXPECT_FALSE(r.LoadFromMemory("", 0));
    EXPECT_EQ(r.Title, u"kept");
    EXPECT_EQ(TakeShown(), std::vector<std::u16string>{GetLangText(26011)});
    EXPECT_TRUE(r.LoadFromStr(nullptr));
    EXPECT_TRUE(r.Title.empty());
    EXPECT_TRUE(TakeShown().empty());
}

// Where the reader gives up the load fails, from a file and from a text, with the not-a-template
// text: the report is empty, or as it was for bytes of no template form at all (nothing, or text
// that is not JSON), and no file name is kept. The lenient form still loads.
TEST_F(TemplateFiles, TemplatesTheReaderGivesUpOnFailTheLoad) {
    TempFolder tmp;
    const struct {
        const char* what;
        std::string text;
        bool kept;  // the report keeps what it held
    } cases[] = {
        {"syntax error", "{\"Version\":\"7.0.0.0\",,\"Title\":\"t\"}", false},
        {"truncated", "{\"Version\":\"7.0.0.0\",\"Title\":\"t\",\"PageHeader\":{\"Height\":1}",
         false},
        {"empty", "", true},
        {"not JSON", "Quarterly sales, not a template\n", true},
    };
    const std::u16string path = Utf16Of(tmp / "t.vxf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(tmp / "t.vxf", c.text);
        CVXReport r;
        r.Title = u"before";
        EXPECT_FALSE(r.LoadFromFile(path.c_str()));
        EXPECT_EQ(r.Title, c.kept ? u"before" : u"");
        EXPECT_TRUE(r.LatestLoadedFile.empty());
        r.Title = u"before";
        EXPECT_FALSE(r.LoadFromStr(Utf16Of(c.text).c_str()));
        EXPECT_EQ(r.Title, c.kept ? u"before" : u"");
        const std::vector<std::u16string> shown = TakeShown();
        ASSERT_EQ(shown.size(), 2u);
        for (const std::u16string& text : shown)
            EXPECT_NE(text.find(GetLangText(26011)), std::u16string::npos);
    }
    WriteBytes(tmp / "t.vxf", "{\"Version\":\"7.0.0.0\" \"Title\":\"lenient\",}");
    CVXReport r;
    EXPECT_TRUE(r.LoadFromFile(path.c_str()));
    EXPECT_EQ(r.Title, u"lenient");
    EXPECT_EQ(r.LatestLoadedFile, path);
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(TemplateFiles, SavingToFiles) {
    TempFolder tmp;
    CVXReport r;
    r.Title = u"saved";
    // Missing folders are created; the bytes are UTF-8 with mark in the scrambled form.
    std::u16string path = Utf16Of(tmp / "a/b/t.vxf");
    ASSERT_TRUE(r.SaveToFile(path.c_str()));
    EXPECT_EQ(r.LatestLoadedFile, path);
    EXPECT_EQ(ReadBytes(tmp / "a/b/t.vxf").substr(0, 8), "\xEF\xBB\xBF_WR7_");
    CVXReport back;
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    EXPECT_EQ(back.Title, u"saved");
    EXPECT_EQ(back.LatestLoadedFile, path);

    // A batch-file name: the save error carries the refusal.
    std::u16string bat = Utf16Of(tmp / "t.BAT");
    EXPECT_FALSE(r.SaveToFile(bat.c_str()));
    std::vector<std::u16string> shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], marvane::StringFormat(GetLangText(26543), bat,
                                              marvane::StringFormat(GetLangText(26554), bat)));
    EXPECT_TRUE(ReadBytes(tmp / "t.BAT").empty());
    // No name writes nothing and succeeds.
    EXPECT_TRUE(r.SaveToFile(u""));
    EXPECT_TRUE(r.SaveToFile(nullptr));
    // A file that cannot be read.
    std::u16string missing = Utf16Of(tmp / "missing.vxf");
    EXPECT_FALSE(back.LoadFromFile(missing.c_str()));
    shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].find(marvane::StringFormat(GetLangText(26540), missing, u"").substr(0, 20)),
              0u);
    // Web addresses need the data layer's transport.
    EXPECT_FALSE(back.LoadFromFile(u"https://example.invalid/t.vxf"));
    EXPECT_EQ(back.Title, u"saved");
}

TEST_F(TemplateFiles, EmbeddedReportLoadsWithItsOwnDecoder) {
    CVXReport outer, inner;
    inner.SetParentReport(&outer);
    std::string outerDoc = "{\"Version\":\"7.0\",\"Title\":\"outer\"}";
    ASSERT_TRUE(outer.LoadTemplateBytes(outerDoc.data(), outerDoc.size()));
    auto* outerDecoder = outer.GetOwnDecoder();
    std::string innerDoc = "Object Report\nVersion = 7\nTitle = inner\nEnd\n";
    ASSERT_TRUE(inner.LoadTemplateBytes(innerDoc.data(), innerDoc.size()));
    EXPECT_EQ(inner.Title, u"inner");
    EXPECT_EQ(inner.GetOwnDecoder(), nullptr);
    EXPECT_EQ(outer.GetOwnDecoder(), outerDecoder);
    EXPECT_EQ(outer.GetOwnDecoder()->GetDecoderKind(), 2);
    EXPECT_EQ(outer.Title, u"outer");
}

TEST_F(TemplateFiles, LoadingDuringARunIsRefused) {
    CVXReport r;
    r.Title = u"running";
    r.RunCounter = 1;
    std::string doc = "{\"Version\":\"7.0\"}";
    EXPECT_THROW(r.LoadTemplateBytes(doc.data(), doc.size()), marvane::CmvException);
    EXPECT_EQ(r.Title, u"running");
    r.ReloadAllowed = true;
    EXPECT_TRUE(r.LoadTemplateBytes(doc.data(), doc.size()));
    EXPECT_TRUE(r.Title.empty());
}

// Whatever loads saves again, in both forms, as text that loads back to the same template; the
// plain form is strict JSON (Python's json module is the judge).
TEST_F(TemplateFiles, TemplatesSaveWhatTheyLoad) {
    TempFolder tmp;
    auto utf16 = [](const std::u16string& text, bool mark) {
        return (mark ? std::string("\xFF\xFE") : std::string()) + BytesOf(text);
    };
    const std::u16string head = u"{\"Version\":\"7.0\",";
    const struct {
        const char* what;
        std::string bytes;
        const char16_t* title;  // the title that loads
        bool reported;          // an item was dropped with a message
    } cases[] = {
        {"infinite number", "{\"Version\":\"7.0\",\"Title\":\"t\",\"PageDivideSpacing\":1e400}",
         u"t", true},
        {"lone high surrogate in UTF-16",
         utf16(head + u"\"Title\":\"a" + char16_t(0xD800) + u"b\"}", false), u"a\uFFFDb", false},
        {"lone low surrogate in UTF-16 with mark",
         utf16(head + u"\"Title\":\"a" + char16_t(0xDC00) + u"\"}", true), u"a\uFFFD", false},
        {"surrogate encoded in UTF-8", "{\"Version\":\"7.0\",\"Title\":\"x\xED\xA0\x80y\"}",
         u"x\uFFFDy", false},
        {"half a pair as an escape", "{\"Version\":\"7.0\",\"Title\":\"\\uDE00\"}", u"\uFFFD",
         false},
        {"control characters", "{\"Version\":\"7.0\",\"Title\":\"a\x01\\u0002\x1F\"}",
         u"a\x01\x02\x1F", false},
    };
    for (const auto& c : cases) {
        CVXReport r;
        ASSERT_TRUE(r.LoadTemplateBytes(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(r.Title, c.title) << c.what;
        EXPECT_EQ(TakeShown().size(), c.reported ? 1u : 0u) << c.what;
        const std::u16string tree = TreeOf(r);
        for (int32_t kind : {CVXReport::kSaveKindPlainJson, CVXReport::kSaveKindScrambled}) {
            r.SaveKind = kind;
            marvane::CmvMemory bytes;
            ASSERT_NO_THROW(r.SaveTemplateBytes(bytes)) << c.what;
            CVXReport back;
            ASSERT_TRUE(back.LoadTemplateBytes(bytes.data(), static_cast<size_t>(bytes.size)))
                << c.what;
            EXPECT_EQ(TreeOf(back), tree) << c.what << ", kind " << kind;
        }
        WriteBytes(tmp / "saved.json", marvane::Utf16ToUtf8(tree));
        const std::string check = "python3 -m json.tool " + (tmp / "saved.json") + " >/dev/null";
        EXPECT_EQ(std::system(check.c_str()), 0) << c.what << ": " << marvane::Utf16ToUtf8(tree);
    }
    EXPECT_TRUE(TakeShown().empty());

    // A number that is not finite, set by a program, is left out of the saved template.
    CVXReport set;
    set.PageDivideSpacing = INFINITY;
    EXPECT_EQ(TreeOf(set).find(u"PageDivideSpacing"), std::u16string::npos);

    // A program's text with half a surrogate pair cannot be saved as UTF-8; the message shows
    // the text, in both forms.
    for (int32_t kind : {CVXReport::kSaveKindPlainJson, CVXReport::kSaveKindScrambled}) {
        CVXReport bad;
        bad.Title = std::u16string(u"Quarterly ") + char16_t(0xD83D) + u" sales";
        bad.SaveKind = kind;
        std::u16string path = Utf16Of(tmp / "bad.vxf");
        EXPECT_FALSE(bad.SaveToFile(path.c_str()));
        std::vector<std::u16string> shown = TakeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(u"Quarterly \uFFFD sales"), std::u16string::npos)
            << marvane::Utf16ToUtf8(shown[0]);
    }
}

// Saving what was loaded and loading it again gives the same text: every template of the
// repository (the fixtures, the samples, and what fuzzing found unstable, kept with the seeds of
// fuzz_template_file), through the round-trip program, saved twice. A template says its
// "Version"; a JSON file that does not is a data text.
TEST_F(TemplateFiles, EverySavedTemplateSavesTheSameAgain) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    const fs::path fixtures = VX_FIXTURES_DIR, source = VX_SOURCE_DIR;
    for (const fs::path& folder : {fixtures, source / "samples"})
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::path& path = entry.path();
            if (path.extension() == ".vxf" ||
                (path.extension() == ".json" &&
                 ReadBytes(path.string()).find("\"Version\"") != std::string::npos))
                files.push_back(path);
        }
    for (const auto& entry : fs::directory_iterator(source / "tests/fuzz/seeds/template_file"))
        if (entry.path().filename().string().rfind("template-save-unstable", 0) == 0)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);
    TempFolder tmp;
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, source).string();
        ToolRun first = RunRoundTrip({file.string(), tmp / "first.json"}, tmp);
        ASSERT_EQ(first.status, 0) << name << ": " << first.messages;
        ToolRun second = RunRoundTrip({tmp / "first.json", tmp / "second.json"}, tmp);
        ASSERT_EQ(second.status, 0) << name << ": " << second.messages;
        EXPECT_EQ(ReadBytes(tmp / "second.json"), ReadBytes(tmp / "first.json")) << name;
    }
}
