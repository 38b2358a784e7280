/*
 * Checks the JSON and XML texts that a recordset writes of its records: the exact layout, the form
 * each field type takes, the escaping, and what a dump does to a record still being edited. Each
 * test makes a recordset through the fixture, opens its store and adds records before dumping
 * them. Most results are compared as text; the one with awkward names and values is also saved as
 * UTF-8 in the temporary folder and parsed by Python and xmllint, so both must be installed. A
 * dump moves the cursor past the last record, so a test that edits afterwards has to move back
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/encodings.h"
#include "core/tempfolder.h"
#include "datatest.h"

using namespace vexil;
using datatest::AppendTexts;

namespace {

class Dumps : public datatest::DataTest {
protected:
    // The text written as UTF-8 into the temporary folder; its path.
    std::string File(const std::string& name, const std::u16string& text) {
        folder.Write(name, marvane::Utf16ToUtf8(text));
        return folder.path() + name;
    }
    // Lives as long as one test, so a path returned by File is good only within that test.
    testutil::TempFolder folder;
};

TEST_F(Dumps, ExactTexts) {
    auto rs = MakeRecordset({{u"id", kFieldInteger}, {u"name", kFieldString}});
    // No store, then an open recordset without records.
    EXPECT_EQ(rs->SaveDataToJSON(), u"{\r\n\r\n}");
    // The XML text is the same with no store and with an empty one; only JSON tells them apart, by
    // its "detail" array.
    EXPECT_EQ(rs->SaveDataToXML(), u"<xml>\r\n</xml>");
    rs->OpenStore(false);
    EXPECT_EQ(rs->SaveDataToJSON(), u"{\r\n\"detail\":[\r\n\r\n]\r\n}");
    EXPECT_EQ(rs->SaveDataToXML(), u"<xml>\r\n</xml>");

    // Values go in by field order as text, yet the integer comes out of the JSON without quotation
    // marks.
    AppendTexts(*rs, {u"1", u"a"});
    AppendTexts(*rs, {u"2", u"b"});
    EXPECT_EQ(rs->SaveDataToJSON(),
              u"{\r\n\"detail\":[\r\n{\"id\":1,\"name\":\"a\"}\r\n,{\"id\":2,\"name\":\"b\"}\r\n]\r\n}");
    EXPECT_EQ(rs->SaveDataToXML(),
              u"<xml>\r\n<row><id>1</id><name>a</name></row>\r\n"
              u"<row><id>2</id><name>b</name></row>\r\n</xml>");
    // Both leave the cursor after the last record, with the last record in the fields.
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->FieldByName(u"id")->GetAsInteger(), 2);
}

TEST_F(Dumps, ValueFormsByType) {
    auto rs = MakeRecordset({{u"2nd", kFieldString},
                             {u"f", kFieldFloat},
                             {u"c", kFieldCurrency},
                             {u"b", kFieldBoolean},
                             {u"d", kFieldDateTime},
                             {u"x", kFieldBinary},
                             {u"n", kFieldInteger}});
    // DBFieldName takes the place of the field's name in both texts, so "bytes" appears below
    // where "x" would.
    rs->FieldByName(u"x")->DBFieldName = u"bytes";
    rs->OpenStore(false);
    ASSERT_TRUE(rs->Append());
    rs->FieldByName(u"2nd")->SetAsString(u"say \"hi\"\r\n\tback\\slash & <tag>'");
    rs->FieldByName(u"f")->SetAsFloat(12.5);
    // A currency value counts ten-thousandths: 15000 / 10000 gives 1.500000 in the dumps.
    rs->FieldByName(u"c")->SetAsCurrency(15000);
    rs->FieldByName(u"b")->SetAsBoolean(true);
    rs->FieldByName(u"d")->SetAsString(u"2024-05-01 08:30:00");
    // The two bytes 0x41 0x42 come out in Base64 as "QUI=".
    ASSERT_TRUE(rs->FieldByName(u"x")->LoadFromMemory("AB", 2));
    ASSERT_TRUE(rs->Post());
    // Taking the field's own text keeps the expected dumps independent of how dates are formatted.
    // Field "n" is never set: it becomes null in JSON and an empty element in XML.
    const std::u16string date = rs->FieldByName(u"d")->GetAsString();
    EXPECT_EQ(rs->SaveDataToJSON(),
              u"{\r\n\"detail\":[\r\n{\"2nd\":\"say \\\"hi\\\"\\r\\n\\tback\\\\slash & <tag>'\","
              u"\"f\":12.500000,\"c\":1.500000,\"b\":true,\"d\":\"" + date +
                  u"\",\"bytes\":\"QUI=\",\"n\":null}\r\n]\r\n}");
    // The field whose name begins with a digit is left out of the XML text.
    EXPECT_EQ(rs->SaveDataToXML(),
              u"<xml>\r\n<row><f>12.500000</f><c>1.500000</c><b>1</b><d>" + date +
                  u"</d><bytes>QUI=</bytes><n></n></row>\r\n</xml>");
    rs->MoveTo(0);
    ASSERT_TRUE(rs->Edit());
    // With a valid element name the field now shows up in the XML text. Its line break stays as it
    // is, while the quotation marks and the ampersand are escaped.
    rs->FieldByName(u"2nd")->DBFieldName = u"text";
    rs->FieldByName(u"2nd")->SetAsString(u"\"q\"\r\n&");
    ASSERT_TRUE(rs->Post());
    EXPECT_NE(rs->SaveDataToXML().find(u"<text>&quot;q&quot;\r\n&amp;</text>"), std::u16string::npos);
}

TEST_F(Dumps, HostileNamesAndValuesStayParsable) {
    // A high surrogate with no low one after it, which is not valid UTF-16.
    const std::u16string lone = std::u16string(u"lone") + char16_t(0xD800);
    auto rs = MakeRecordset({{u"ok", kFieldString},
                             {u"q\"uote", kFieldString},
                             {u"back\\slash", kFieldString},
                             {u"c\x01trl", kFieldString},
                             {lone.c_str(), kFieldString},
                             {u"1x", kFieldString},
                             {u"", kFieldString},
                             {u"a×b", kFieldString},
                             {u"émile", kFieldInteger},
                             {u"nan", kFieldFloat},
                             {u"inf", kFieldFloat}});
    rs->OpenStore(false);
    const std::u16string hostile =
        std::u16string(u"q\"\\\x01<&>'") + char16_t(0xDC00) + u"x" + char16_t(0xFFFE);
    ASSERT_TRUE(rs->Append());
    // The first eight fields are the string ones; the three numeric fields after them are set by
    // name.
    for (int i = 0; i < 8; ++i) rs->GetFields().GetAt(i)->SetAsString(hostile.c_str());
    rs->FieldByName(u"émile")->SetAsInteger(5);
    // JSON has no number for NaN or infinity, so both must come back as null, which Python prints
    // as None.
    rs->FieldByName(u"nan")->SetAsFloat(std::nan(""));
    rs->FieldByName(u"inf")->SetAsFloat(INFINITY);
    ASSERT_TRUE(rs->Post());
    AppendTexts(*rs, {u"second"});

    const std::string json = File("dump.json", rs->SaveDataToJSON());
    int status = 0;
    // ascii() prints escapes only, so the lone surrogates reach the output whatever encoding
    // Python uses for it. A text that does not parse ends Python with a non-zero status.
    const std::string parsed = testutil::RunCommand(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); r=d[\"detail\"][0]; "
        "print(ascii(list(r.keys()))); print(ascii(r[\"ok\"])); print(r[\"nan\"], r[\"inf\"], "
        "len(d[\"detail\"]))' '" + json + "'",
        &status);
    ASSERT_EQ(status, 0) << folder.Read("dump.json");
    // The name with a quotation mark is left out; every other name and value comes back whole.
    EXPECT_EQ(parsed,
              "['ok', 'back\\\\slash', 'c\\x01trl', 'lone\\ud800', '1x', '', 'a\\xd7b', "
              "'\\xe9mile', 'nan', 'inf']\n"
              "'q\"\\\\\\x01<&>\\'\\udc00x\\ufffe'\n"
              "None None 2\n");

    const std::string xml = File("dump.xml", rs->SaveDataToXML());
    testutil::RunCommand("xmllint --noout '" + xml + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << folder.Read("dump.xml");
    // Gives, in order, the number of rows, the first two element names, the number of elements in
    // the first row and the value of "ok". "a×b" is missing there because U+00D7 may not stand in
    // an XML name.
    const std::string rows = testutil::RunCommand(
        "xmllint --xpath 'concat(count(/xml/row), \" \", name(/xml/row[1]/*[1]), \" \", "
        "name(/xml/row[1]/*[2]), \" \", count(/xml/row[1]/*), \" \", /xml/row[1]/ok)' '" + xml + "'");
    // Only "ok", "émile", "nan" and "inf" are element names; U+0001, the lone surrogate and
    // U+FFFE of the value became U+FFFD.
    EXPECT_EQ(rows, "2 ok \xC3\xA9mile 4 q\"\\\xEF\xBF\xBD<&>'\xEF\xBF\xBDx\xEF\xBF\xBD\n");
}

TEST_F(Dumps, PendingRecordIsLeftUntouched) {
    auto rs = MakeRecordset({{u"n", kFieldInteger}, {u"x", kFieldBinary}});
    rs->OpenStore(false);
    // The binary field takes its text as Base64: "AQ==" is the byte 1 and "Ag==" the byte 2.
    AppendTexts(*rs, {u"1", u"AQ=="});
    AppendTexts(*rs, {u"2", u"Ag=="});
    const std::u16string all = u"{\r\n\"detail\":[\r\n{\"n\":1,\"x\":\"AQ==\"}\r\n,{\"n\":2,\"x\":\"Ag==\"}\r\n]\r\n}";

    // Appending: the dump writes the stored records, and the new record is posted as set.
    ASSERT_TRUE(rs->Append());
    rs->FieldByName(u"n")->SetAsInteger(3);
    ASSERT_TRUE(rs->FieldByName(u"x")->LoadFromMemory("\x03", 1));
    EXPECT_EQ(rs->SaveDataToJSON(), all);
    EXPECT_FALSE(Shown(u"Not opened, or in editing."));
    EXPECT_NE(rs->SaveDataToXML().find(u"<n>2</n>"), std::u16string::npos);
    // The fields still hold the new record, not the 2 of the last record dumped.
    EXPECT_EQ(rs->FieldByName(u"n")->GetAsInteger(), 3);
    ASSERT_TRUE(rs->Post());

    // Editing record 0: the edit still lands on record 0.
    rs->MoveTo(0);
    ASSERT_TRUE(rs->Edit());
    rs->FieldByName(u"n")->SetAsInteger(10);
    EXPECT_NE(rs->SaveDataToJSON().find(u"{\"n\":3,\"x\":\"Aw==\"}"), std::u16string::npos);
    EXPECT_EQ(rs->FieldByName(u"n")->GetAsInteger(), 10);
    ASSERT_TRUE(rs->Post());
    // 10 has replaced 1 in the first place, and that record keeps its binary value although the
    // edit set only "n".
    EXPECT_EQ(datatest::Column(*rs, u"n"), u"10,2,3");
    EXPECT_EQ(datatest::Column(*rs, u"x"), u"AQ==,Ag==,Aw==");
}

}  // namespace
