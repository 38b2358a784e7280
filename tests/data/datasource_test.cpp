// Data sources and their factory: connection kinds, text sources, database connection strings,
// and the data-provider source over a fake provider library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "data/datatest.h"
#include "engine/data/datasource.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/interimservices.h"

namespace {

using vexil::CvxVariant;
using vexil::VXDataPluginLibrary;

// A provider library with one table of rows. Column values are kept as texts and typed by the
// entry point asked; "null" marks a null value.
struct FakeProvider {
    std::u16string connectedWith;
    std::u16string query;
    std::vector<VXDataValue> values;
    // Handles in the order they were given back: 77 for a connection that succeeded, 0 for one
    // that failed, since the engine disconnects in both cases.
    std::vector<intptr_t> disconnected;
    int closed = 0;
    // Counts blocks handed over, not blocks freed: it goes up when FieldAsBlob allocates one. The
    // fake cannot see the free itself, so only a leak checker can prove that it happened.
    int blobsFreedByUs = 0;
    bool connectFails = false;
    bool openFails = false;
    // Chooses the ownership case in FieldAsBlob: true hands over a malloc block with length -5,
    // false lends staticBlob with length 5.
    bool negativeBlob = true;
    std::vector<const char16_t*> names;  // null entries are columns without a name
    std::vector<std::vector<const char16_t*>> rows;
    // Starts before the first row because FetchRow increments before it compares. OpenPrepared
    // puts it back to -1, so the same rows can be fetched again by a second query.
    int row = -1;
    static inline char staticBlob[5] = {1, 2, 3, 4, 5};
};
// The entry points are lambdas that capture nothing, so this pointer is their only way to the
// state of the running test. It is valid between SetUp and TearDown.
FakeProvider* fake = nullptr;

// Valid only after FetchRow has reported a row: there is no bounds check, and a row of -1 would
// turn into a huge index. Each row needs at least as many cells as there are names, because
// FieldCount is taken from names.
const char16_t* Cell(int32_t c) {
    return fake->rows[static_cast<size_t>(fake->row)][c];
}

VXDataPluginLibrary FakeLibrary() {
    // The entry Open is not filled in below; a test that needs the variant without bound values
    // sets it itself.
    VXDataPluginLibrary lib{};
    lib.Connect = [](const char16_t* text) -> intptr_t {
        // The text is copied, so a test can still compare it after the caller's buffer is gone.
        fake->connectedWith = text;
        // 0 stands for a failed connection; 77 is an arbitrary handle that the tests look for
        // again in disconnected.
        return fake->connectFails ? 0 : 77;
    };
    lib.Disconnect = [](intptr_t h) -> int32_t {
        fake->disconnected.push_back(h);
        return 1;
    };
    lib.OpenPrepared = [](intptr_t, const char16_t* q, int32_t n,
                          const VXDataValue* v) -> intptr_t {
        fake->query = q;
        // Keeps the n records as they came, so a test can check the kind and value of each bound
        // parameter. With no parameters the range is empty and the values of an earlier query are
        // dropped.
        fake->values.assign(v, v + n);
        fake->row = -1;
        return fake->openFails ? 0 : 88;
    };
    lib.Close = [](intptr_t) -> int32_t { return ++fake->closed; };
    // With two rows, row goes -1, 0, 1, 2 over three calls, and the results are 0x101, 0x101,
    // 0x100. An engine that tested the whole integer instead of its low byte would never see the
    // end.
    lib.FetchRow = [](intptr_t) -> int32_t {
        // Only the low byte counts: 0x100 is "no row".
        return ++fake->row < static_cast<int>(fake->rows.size()) ? 0x101 : 0x100;
    };
    lib.FieldCount = [](intptr_t) { return static_cast<int32_t>(fake->names.size()); };
    lib.FieldName = [](intptr_t, int32_t c) { return fake->names[static_cast<size_t>(c)]; };
    // The "not null" answer is 0x200, nonzero but with a low byte of 0, so a caller that tests the
    // whole integer would take every value for null.
    lib.IsNull = [](intptr_t, int32_t c) -> int32_t {
        return std::u16string(Cell(c)) == u"null" ? 1 : 0x200;
    };
    lib.FieldAsBSTR = [](intptr_t, int32_t c) { return Cell(c); };
    // Parses to the full 64 bits, so a text such as "4294967299" arrives unshortened and any
    // narrowing seen by a test happened in the engine. A text without digits gives 0.
    lib.FieldAsInt64 = [](intptr_t, int32_t c) -> int64_t {
        return std::strtoll(marvane::Utf16ToUtf8(Cell(c)).c_str(), nullptr, 10);
    };
    lib.FieldAsDouble = [](intptr_t, int32_t c) -> double {
        return std::strtod(marvane::Utf16ToUtf8(Cell(c)).c_str(), nullptr);
    };
    // Dates travel as OLE dates, a count of days in a double, so the float entry serves unchanged:
    // "45000.5" is noon of day 45000.
    lib.FieldAsDateTime = lib.FieldAsDouble;
    // True is -1, as in an OLE VARIANT_BOOL, so the receiver has to test for nonzero and not for
    // 1.
    lib.FieldAsBoolean = [](intptr_t, int32_t c) -> int16_t {
        return std::u16string(Cell(c)) == u"true" ? -1 : 0;
    };
    lib.FieldAsBlob = [](intptr_t, int32_t, int32_t* length) -> void* {
        // The sign of the length carries the ownership: a positive length means the library keeps
        // the block, a negative one means the caller must free it. The size is the absolute value,
        // 5 bytes either way.
        if (!fake->negativeBlob) {
            *length = 5;
            return FakeProvider::staticBlob;
        }
        // A new block for each call, since the receiver releases it. Returning static memory with
        // a negative length would make that release invalid.
        void* block = std::malloc(5);
        std::memcpy(block, "\x0a\x0b\x0c\x0d\x0e", 5);
        *length = -5;
        ++fake->blobsFreedByUs;
        return block;
    };
    // Gives every value as text, whatever the column holds, so a typed target such as a float
    // parameter has to convert it. The text still belongs to the provider's rows.
    lib.FieldAsVariant = [](intptr_t, int32_t c, VXDataValue* v) -> int32_t {
        v->kind = VXDV_TEXT;
        v->text = Cell(c);
        v->length = -1;  // up to the NUL
        return 1;
    };
    return lib;
}

class DataSourceTest : public datatest::DataTest {
protected:
    // Each text keeps its '%s', which receives the path, connection text or query that the tests
    // search for. The provider is registered last, once fake and library are filled in.
    void SetUp() override {
        DataTest::SetUp();
        marvane::SetLangText(26087, u"没有找到 Vexil 开发时需要的 '%s' 文件。");
        marvane::SetLangText(
            26501, u"未能用指定的连接串 '%s' 连接到数据源，连接串中的用户名与密码已隐藏。");
        marvane::SetLangText(26533, u"未能用指定的查询 SQL 语句 '%s' 打开数据。 ");
        marvane::SetLangText(26535, u"没有定义参数‘%s’，打开查询SQL失败。");
        fake = &provider;
        library = FakeLibrary();
        // The library is passed by address, and ProviderFailuresAreReported changes its entries
        // after this call and expects the engine to notice. The member must therefore stay in
        // place until TearDown.
        vexil::SetDataPluginLibrary(vexil::kDataSourceMySql, &library);
    }
    void TearDown() override {
        // Withdraws the registration before the fixture's members are destroyed; otherwise the
        // engine would keep a pointer to a dead library, and later tests of this kind would reach
        // it.
        vexil::SetDataPluginLibrary(vexil::kDataSourceMySql, nullptr);
        fake = nullptr;
    }

    FakeProvider provider;
    VXDataPluginLibrary library;
};

TEST(DataSourceKinds, ByConnectionString) {
    // The word before the semicolon decides, in any letter case. Null and empty give 0, and a
    // nonempty text with no known word falls to 4: "ORACLx" differs from "oracle" in one letter
    // and ends there.
    const struct {
        const char16_t* text;
        int32_t kind;
    } cases[] = {
        {nullptr, 0},         {u"", 0},
        {u"xml", 1},          {u"TXT;x", 1},
        {u"mysql;host=h", 2}, {u"Oracle;sid=x", 3},
        {u"ORACLx;x", 4},     {u"Provider=SQLOLEDB;Data Source=x", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexil::GetDataSourceKind(c.text), c.kind)
            << (c.text ? marvane::Utf16ToUtf8(c.text) : "null");
    // The number is padded to two digits, so 1 gives Expn01 and 12 gives Expn12. Null and empty
    // names are treated alike, and a real name ignores the number.
    EXPECT_EQ(vexil::ColumnNameOrDefault(u"", 1), u"Expn01");
    EXPECT_EQ(vexil::ColumnNameOrDefault(nullptr, 12), u"Expn12");
    EXPECT_EQ(vexil::ColumnNameOrDefault(u"qty", 3), u"qty");
}

TEST_F(DataSourceTest, FactoryPicksTheKind) {
    // Without a connection text there is no kind to choose, so the factory returns null instead of
    // a source that would fail later.
    EXPECT_EQ(vexil::CreateDataSource(&report, true, u"", u"x"), nullptr);
    EXPECT_EQ(vexil::CreateDataSource(&report, true, nullptr, u"x"), nullptr);
    report.AddParameter(u"n", vexil::vxptInteger)->SetAsInteger(4);

    const struct {
        const char16_t* connection;
        int32_t loadKind;
    } texts[] = {{u"txt", 2}, {u"TXT", 2}, {u"xml", 0}, {u"XML;utf-8", 0}};
    for (const auto& t : texts) {
        // The path holds :n although a parameter n with the value 4 exists, which shows that
        // references are not replaced for text sources.
        auto source = vexil::CreateDataSource(&report, true, t.connection, u"c:/data/:n.csv");
        auto* text = dynamic_cast<vexil::CvxDataSourceXmlJson*>(source.get());
        ASSERT_NE(text, nullptr) << marvane::Utf16ToUtf8(t.connection);
        EXPECT_EQ(text->GetLoadKind(), t.loadKind) << marvane::Utf16ToUtf8(t.connection);
        EXPECT_EQ(text->query.text, u"c:/data/:n.csv") << "text sources keep their text";
        EXPECT_TRUE(text->query.values.empty());
    }

    auto db = vexil::CreateDataSource(&report, true, u"Provider=x;User ID=bob;Password=pw",
                                      u"SELECT * FROM t WHERE n = :n");
    ASSERT_NE(dynamic_cast<vexil::CvxDataSourceOleDBD*>(db.get()), nullptr);
    EXPECT_FALSE(db->Fetch()) << "an OLE DB provider string is refused";
    EXPECT_TRUE(Shown(u"give an ODBC connection string"));
    // The connection text carried Password=pw, so no message may contain that value, not just the
    // first one.
    for (const auto& s : recording.ui.shown) EXPECT_EQ(s.text.find(u"pw"), std::u16string::npos);
    EXPECT_EQ(db->query.text, u"SELECT * FROM t WHERE n = :n") << "realised when it runs";
    // The refused Fetch left the query untouched, so it can be realised here by hand. The text for
    // the database gets a placeholder, while the display text shows the value 4 for people to
    // read.
    db->Realize(u'"');
    EXPECT_EQ(db->query.text, u"SELECT * FROM t WHERE n = ?");
    EXPECT_EQ(db->query.displayText, u"SELECT * FROM t WHERE n = 4");

    auto oracle = vexil::CreateDataSource(&report, true, u"oracle;x", u"q");
    auto* driver = dynamic_cast<vexil::CvxDataSourceByDriver*>(oracle.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetKind(), 3);
    // Drops the messages of the OLE DB case, so the check below can only match what this Fetch
    // reports.
    recording.ui.shown.clear();
    EXPECT_FALSE(oracle->Fetch()) << "no Oracle provider installed";
    EXPECT_TRUE(Shown(u"libvxoracle6.so"));
}

TEST_F(DataSourceTest, PullRaisesOnlyUnderAbortOnError) {
    auto source = vexil::CreateDataSource(&report, true, u"DSN=nothing", u"SELECT 1");
    // The same failing source is pulled under both settings, so the flag alone decides between a
    // false result and an exception. A null source counts as a failure too.
    report.AbortOnError = false;
    EXPECT_FALSE(vexil::PullDataSource(source.get(), &report));
    EXPECT_FALSE(vexil::PullDataSource(nullptr, &report));
    report.AbortOnError = true;
    EXPECT_THROW(vexil::PullDataSource(source.get(), &report), marvane::CvxException);
    EXPECT_THROW(vexil::PullDataSource(nullptr, &report), marvane::CvxException);
}

TEST_F(DataSourceTest, ProviderRowsFillARecordset) {
    // Columns find their fields by name and not by position or letter case: the provider's NAME
    // fills name. The seventh column has an empty name and therefore fills Expn07.
    auto rs = MakeRecordset({{u"name", vexil::kFieldString},
                             {u"qty", vexil::kFieldInteger},
                             {u"price", vexil::kFieldFloat},
                             {u"ok", vexil::kFieldBoolean},
                             {u"when", vexil::kFieldDateTime},
                             {u"blob", vexil::kFieldBinary},
                             {u"Expn07", vexil::kFieldString}});
    rs->OpenStore(false);
    report.AddParameter(u"minQty", vexil::vxptInteger)->SetAsInteger(2);
    // The eighth column has a null name and the ninth is called extra; the recordset has no field
    // for either, and the fetch must still succeed.
    provider.names = {u"NAME", u"qty", u"price", u"ok", u"when", u"blob", u"", nullptr, u"extra"};
    provider.rows = {
        {u"apple", u"4294967299", u"1.5", u"true", u"45000.5", u"b", u"seven", u"x", u"y"},
        {u"", u"null", u"2.25", u"false", u"null", u"b", u"null", u"x", u"y"},
    };
    const char16_t* connection = u"MYSQL;host=db;user=bob;password=pw";
    auto source = vexil::CreateDataSource(rs.get(), false, connection,
                                          u"SELECT * FROM fruit WHERE qty >= :minQty");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->Fetch());

    EXPECT_EQ(provider.connectedWith, connection) << "the whole text, prefix included";
    EXPECT_EQ(provider.query, u"SELECT * FROM fruit WHERE qty >= ?");
    ASSERT_EQ(provider.values.size(), 1u);
    EXPECT_EQ(provider.values[0].kind, VXDV_INTEGER);
    EXPECT_EQ(provider.values[0].integer, 2);
    EXPECT_EQ(provider.closed, 1);
    EXPECT_EQ(provider.disconnected, std::vector<intptr_t>{77});

    EXPECT_EQ(datatest::Column(*rs, u"name"), u"apple,<null>") << "an empty text is null";
    // 4294967299 is 2^32 + 3, so plain truncation to 32 bits would give 3. The expected 2147483647
    // is the largest 32-bit integer: the value is clamped.
    EXPECT_EQ(datatest::Column(*rs, u"qty"), u"2147483647,<null>")
        << "beyond 32 bits the value goes through the float setter, it no longer wraps";
    EXPECT_EQ(datatest::Column(*rs, u"Expn07"), u"seven,<null>") << "an unnamed column";
    rs->First();
    EXPECT_DOUBLE_EQ(rs->FieldByName(u"price")->GetAsFloat(), 1.5);
    EXPECT_TRUE(rs->FieldByName(u"ok")->GetAsBoolean()) << "-1 through the float setter";
    EXPECT_EQ(rs->FieldByName(u"when")->GetAsDateTime(), marvane::OleDateToDateTimeValue(45000.5));
    vexil::CVXField* blob = rs->FieldByName(u"blob");
    ASSERT_EQ(blob->GetDataSize(), 5);
    EXPECT_EQ(std::memcmp(blob->GetDataBuffer(), "\x0a\x0b\x0c\x0d\x0e", 5), 0);
    rs->Next();
    EXPECT_FALSE(rs->FieldByName(u"ok")->GetAsBoolean());
    EXPECT_TRUE(rs->FieldByName(u"when")->IsNull());
    // The two blocks handed over were freed by the fetch (ASan reports a leak otherwise).
    EXPECT_EQ(provider.blobsFreedByUs, 2);

    // A block the library keeps is copied, not freed.
    provider.negativeBlob = false;
    // The rows of the first fetch are removed, so First lands on a row filled from the static
    // block. Without this it would find the old bytes 0a to 0e.
    rs->Empty();
    EXPECT_TRUE(source->Fetch());
    rs->First();
    EXPECT_EQ(std::memcmp(rs->FieldByName(u"blob")->GetDataBuffer(), FakeProvider::staticBlob, 5),
              0);
    rs->Close(true);
}

TEST_F(DataSourceTest, ProviderFirstRowGoesToTheReport) {
    report.AddParameter(u"city", vexil::vxptString);
    report.AddParameter(u"total", vexil::vxptFloat);
    provider.names = {u"city", u"", u"total"};
    // Two rows, of which only the first may reach the parameters: Paris and 1 would show that a
    // later row had overwritten them.
    provider.rows = {{u"Lyon", u"skipped", u"12.5"}, {u"Paris", u"", u"1"}};
    auto source = vexil::CreateDataSource(&report, true, u"MySQL;x", u"SELECT 1");
    ASSERT_TRUE(source->Fetch());
    EXPECT_EQ(report.FindParameterByName(u"city")->GetAsString(), u"Lyon");
    EXPECT_DOUBLE_EQ(report.FindParameterByName(u"total")->GetAsFloat(), 12.5);
}

// The failures of a data source are reported whatever the language texts hold: without them
// (the server's policy throws for a missing text) the reports carry the failure in English, and
// nothing thrown takes their place.
TEST_F(DataSourceTest, FailuresAreReportedWithoutTheirLanguageTexts) {
    // Removes the texts that SetUp registered. The two assertions that follow make sure that a
    // missing text really throws; otherwise the cases below would prove nothing.
    marvane::ReleaseLangTexts();
    ASSERT_EQ(marvane::GetMissingLangTextPolicy(), marvane::MissingLangTextPolicy::Throw);
    ASSERT_THROW(marvane::GetLangText(26533), marvane::CvxException);
    auto rs = MakeRecordset({{u"a", vexil::kFieldString}});
    rs->OpenStore(false);
    provider.connectFails = true;
    auto failing = vexil::CreateDataSource(rs.get(), false, u"MYSQL;host=db;Password=pw",
                                           u"SELECT :gone");
    const struct {
        const char* what;
        std::function<std::u16string()> report;
        const char16_t* part;
    } cases[] = {
        {"a query that does not open",
         [] { return vexil::BuildQueryFailedText(u"SELECT broken", u"Orders"); },
         u"SELECT broken"},
        {"a connection that fails",
         [&] {
             // The text shown must keep DSN=shop but not the value of PWD, which the loop checks
             // for every case.
             vexil::ReportConnectionFailure(u"DSN=shop;PWD=secret", u"Orders", u"refused");
             // An empty text stands for "nothing was shown", so the search for the part fails with
             // a readable message instead of calling back() on an empty list.
             return recording.ui.shown.empty() ? std::u16string() : recording.ui.shown.back().text;
         },
         u"DSN=shop"},
        {"an exception's message",
         [] { return marvane::BuildExceptionMessage(std::runtime_error("disk on fire")); },
         u"disk on fire"},
        {"a data source whose connection fails",
         [&] {
             recording.ui.shown.clear();
             EXPECT_FALSE(failing->Fetch());
             // All messages are joined because the undefined parameter gone can bring a message of
             // its own, and the order is not part of this check.
             std::u16string all;
             for (const auto& m : recording.ui.shown) all += m.text + u"\n";
             return all;
         },
         u"host=db"},
    };
    using datatest::U8;
    for (const auto& c : cases) {
        std::u16string text;
        // If the call throws, text stays empty and the next check fails as well, while the
        // remaining cases still run.
        EXPECT_NO_THROW(text = c.report()) << c.what;
        EXPECT_NE(text.find(c.part), std::u16string::npos) << c.what << ": " << U8(text);
        EXPECT_EQ(text.find(u"language text"), std::u16string::npos) << c.what << ": " << U8(text);
        EXPECT_EQ(text.find(u"secret"), std::u16string::npos) << c.what;
    }
}

TEST_F(DataSourceTest, ProviderFailuresAreReported) {
    auto rs = MakeRecordset({{u"a", vexil::kFieldString}});
    rs->OpenStore(false);

    // A failed connection: the masked connection text, Disconnect with the handle 0.
    provider.connectFails = true;
    auto source = vexil::CreateDataSource(rs.get(), false, u"MYSQL;host=db;User=bob;Password=pw",
                                          u"SELECT :gone");
    // Creating a source does not touch the provider; connecting and opening wait for Fetch.
    EXPECT_EQ(provider.query, u"");
    EXPECT_FALSE(source->Fetch());
    EXPECT_EQ(provider.disconnected, std::vector<intptr_t>{0});
    EXPECT_TRUE(Shown(u"User=******;Password=******"));
    for (const auto& s : recording.ui.shown) {
        EXPECT_EQ(s.text.find(u"bob"), std::u16string::npos);
        EXPECT_EQ(s.text.find(u"=pw"), std::u16string::npos);
    }
    // The undefined parameter was announced once, when the query was realised.
    int announced = 0;
    for (const auto& s : recording.ui.shown)
        if (s.text.find(u"没有定义参数‘gone’") != std::u16string::npos) ++announced;
    EXPECT_EQ(announced, 1);

    // A query that does not open.
    provider.connectFails = false;
    provider.openFails = true;
    recording.ui.shown.clear();
    EXPECT_FALSE(source->Fetch());
    // An undefined parameter is neither replaced nor bound, so the query goes out as written and
    // the provider is left to refuse it.
    EXPECT_EQ(provider.query, u"SELECT :gone") << "the reference stays in place";
    EXPECT_TRUE(Shown(u"未能用指定的查询 SQL 语句 'SELECT :gone' 打开数据。"));
    EXPECT_TRUE(Shown(u"明细记录集"));
    EXPECT_TRUE(Shown(u"query open failed"));
    // This time the connection was made, so its real handle must be given back even though the
    // query failed. The 0 of the first attempt is still in the list, hence back().
    EXPECT_EQ(provider.disconnected.back(), 77);

    // A library without OpenPrepared cannot take values.
    provider.openFails = false;
    library.OpenPrepared = nullptr;
    // Takes no values, so it can only serve queries without parameters: SELECT :v must be refused,
    // while SELECT 1 goes through here.
    library.Open = [](intptr_t, const char16_t* q) -> intptr_t {
        fake->query = q;
        return 88;
    };
    report.AddParameter(u"v", vexil::vxptInteger)->SetAsInteger(1);
    auto bound = vexil::CreateDataSource(rs.get(), false, u"MYSQL;x", u"SELECT :v");
    recording.ui.shown.clear();
    EXPECT_FALSE(bound->Fetch());
    EXPECT_TRUE(Shown(u"cannot bind"));
    auto plain = vexil::CreateDataSource(rs.get(), false, u"MYSQL;x", u"SELECT 1");
    EXPECT_TRUE(plain->Fetch());
    EXPECT_EQ(provider.query, u"SELECT 1");
    rs->Close(true);
}

// The library file built beside the test program (libvxmysql6.so): loaded once for every
// connection of its kind; the Oracle library is absent.
class ProviderLibraryTest : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        marvane::SetLangText(26087, u"没有找到 Vexil 开发时需要的 '%s' 文件。");
        marvane::SetLangText(26501, u"未能用指定的连接串 '%s' 连接到数据源。");
        marvane::SetLangText(26533, u"未能用指定的查询 SQL 语句 '%s' 打开数据。 ");
    }
    // A counter of the loaded library.
    static int Counter(const char* name) {
        // RTLD_NOLOAD finds the library only if it is already in the process, so asking for a
        // counter cannot load it and falsify FakeLoads. The result is -1 if it is not loaded and
        // -2 if the symbol is not found.
        void* module = dlopen(marvane::Utf16ToUtf8(vexil::DataPluginPath(2)).c_str(),
                              RTLD_NOW | RTLD_NOLOAD);
        if (!module) return -1;
        auto counter = reinterpret_cast<int (*)()>(dlsym(module, name));
        const int value = counter ? counter() : -2;
        // A successful dlopen adds a reference even with RTLD_NOLOAD; this gives it back and
        // leaves the engine's own reference alone.
        dlclose(module);
        return value;
    }
};

TEST_F(ProviderLibraryTest, LoadedOnceFromTheModuleFolder) {
    auto rs = MakeRecordset({{u"name", vexil::kFieldString},
                             {u"qty", vexil::kFieldInteger},
                             {u"blob", vexil::kFieldBinary},
                             {u"note", vexil::kFieldString}});
    rs->OpenStore(false);
    report.AddParameter(u"n", vexil::vxptInteger)->SetAsInteger(3);
    const vexil::VXDataPluginLibrary* first = vexil::LoadDataPlugin(2);
    ASSERT_NE(first, nullptr) << "the library beside the test program";
    // The recordset is not emptied between the rounds, so the second fetch appends its two rows
    // and the columns below show four.
    for (int i = 0; i < 2; ++i) {
        auto source = vexil::CreateDataSource(rs.get(), false, u"MYSQL;host=db", u"SELECT :n");
        ASSERT_TRUE(source->Fetch());
    }
    EXPECT_EQ(vexil::LoadDataPlugin(2), first);
    EXPECT_EQ(Counter("FakeLoads"), 1);
    EXPECT_EQ(Counter("FakeConnects"), 2);
    // Still 1 after two queries with one value each, so this counter is not a running total,
    // unlike FakeConnects.
    EXPECT_EQ(Counter("FakeBoundValues"), 1);
    // Two fetches of two rows each. A handed-over block (-5) is freed by the engine, a kept
    // one (5) is not: AddressSanitizer reports the leak or the bad free otherwise.
    EXPECT_EQ(datatest::Column(*rs, u"name"), u"pear,<null>,pear,<null>");
    EXPECT_EQ(datatest::Column(*rs, u"qty"), u"2147483647,7,2147483647,7")
        << "3,000,000,000 goes through the float setter and no longer wraps to a negative";
    rs->First();
    // The field follows the current row of its recordset, so one pointer serves for both rows
    // before and after Next.
    vexil::CVXField* blob = rs->FieldByName(u"blob");
    ASSERT_EQ(blob->GetDataSize(), 5);
    EXPECT_EQ(std::memcmp(blob->GetDataBuffer(), "\1\2\3\4\5", 5), 0);
    rs->Next();
    EXPECT_EQ(std::memcmp(blob->GetDataBuffer(), "\5\4\3\2\1", 5), 0);

    // A failed connection is disconnected with the handle 0.
    auto failing = vexil::CreateDataSource(rs.get(), false, u"MYSQL;fail", u"SELECT 1");
    EXPECT_FALSE(failing->Fetch());
    EXPECT_EQ(Counter("FakeZeroDisconnects"), 1);

    // The report's named values go through the tagged value record.
    report.AddParameter(u"note", vexil::vxptString);
    auto main = vexil::CreateDataSource(&report, true, u"MySQL;x", u"SELECT 1");
    ASSERT_TRUE(main->Fetch());
    EXPECT_EQ(report.FindParameterByName(u"note")->GetAsString(), u"first note");

    // A value that is no number or name never reaches the library.
    report.AddParameter(u"col", vexil::vxptString)->SetAsString(u"\"x\"");
    auto refused = vexil::CreateDataSource(rs.get(), false, u"MYSQL;x", u"SELECT 1 ORDER BY ::col");
    recording.ui.shown.clear();
    EXPECT_FALSE(refused->Fetch());
    EXPECT_TRUE(Shown(u"'col'"));
    // Two connections from the loop, one for the failing text and one for the report make 4. The
    // refused query adds none, so its parameter is checked before connecting.
    EXPECT_EQ(Counter("FakeConnects"), 4) << "no connection for a refused query";
    rs->Close(true);
}

TEST_F(ProviderLibraryTest, AMissingLibraryIsAnnouncedAtEachAttempt) {
    const std::u16string path = vexil::DataPluginPath(3);
    EXPECT_EQ(path.front(), u'/');
    for (int i = 0; i < 2; ++i) {
        // Cleared in each round, so a size of 1 means one message per attempt. A failed load that
        // was remembered silently would leave the second round empty.
        recording.ui.shown.clear();
        auto source = vexil::CreateDataSource(&report, true, u"ORACLE;x", u"SELECT 1");
        EXPECT_FALSE(source->Fetch());
        ASSERT_EQ(recording.ui.shown.size(), 1u);
        EXPECT_NE(recording.ui.shown[0].text.find(path), std::u16string::npos);
        EXPECT_NE(recording.ui.shown[0].text.find(u"cannot open shared object"),
                  std::u16string::npos)
            << "the loader's reason";
    }
}

TEST_F(DataSourceTest, ConnectionStringFoundUpTheParents) {
    vexil::CVXReport parent;
    vexil::CVXDetailGrid* parentGrid = parent.EnsureDetailGrid();
    // The connection texts are set from the farthest place to the nearest: the parent's grid, the
    // report's own grid, then the report itself. Each new one must win over those set before it.
    parentGrid->GetRecordset()->ConnectionString = u"XML";
    report.SetParentReport(&parent);
    ASSERT_NE(report.FindConnectionString(), nullptr);
    // Wrapped in a string because comparing two char16_t pointers would compare addresses and not
    // characters.
    EXPECT_EQ(std::u16string(report.FindConnectionString()), u"XML");
    grid->GetRecordset()->ConnectionString = u"TXT";
    EXPECT_EQ(std::u16string(report.FindConnectionString()), u"TXT");
    report.ConnectionString = u"MYSQL;own";
    EXPECT_EQ(std::u16string(report.FindConnectionString()), u"MYSQL;own");
    // parent is a local and dies before the fixture's report, so the link is cut first to leave no
    // dangling pointer.
    report.SetParentReport(nullptr);
    vexil::CVXReport alone;
    // When nothing is found up to the top, the result is null and not an empty text, so callers
    // must test the pointer before reading it.
    EXPECT_EQ(alone.FindConnectionString(), nullptr);
}

}  // namespace
