#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datatest.h"
#include "engine/data/recordstore.h"

using namespace vexil;
using datatest::AppendTexts;
using datatest::Column;

namespace {

class Store : public datatest::DataTest {};

TEST_F(Store, NineFieldsWithNullsInEachRoundTrip) {
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "not editable");
        auto rs = MakeRecordset({{u"s", kFieldString},
                                 {u"i", kFieldInteger},
                                 {u"f", kFieldFloat},
                                 {u"c", kFieldCurrency},
                                 {u"b", kFieldBoolean},
                                 {u"d", kFieldDateTime},
                                 {u"x", kFieldBinary},
                                 {u"t", kFieldString},
                                 {u"n", kFieldInteger}},
                                editable);
        rs->OpenStore(false);
        const std::vector<const char16_t*> values = {u"text",       u"-7",   u"2.5",
                                                     u"3.25",       u"1",    u"2024-05-01 10:20:30",
                                                     u"AAEC/w==",   u"ünï",  u"2147483647"};
        // Record k has field k null; record 9 has none.
        for (int k = 0; k <= 9; ++k) {
            ASSERT_TRUE(rs->Append());
            for (int i = 0; i < 9; ++i)
                if (i != k) rs->GetFields().GetAt(i)->SetAsString(values[i]);
            ASSERT_TRUE(rs->Post());
        }
        const CvxRecordStore* store = rs->GetStore();
        ASSERT_EQ(store->GetCount(), 10);
        // Record 8 (field 8 null): the top bit of the second bitmap byte, nothing else.
        const uint8_t* rec8 = store->GetData() + store->GetRecordOffsets()[8];
        EXPECT_EQ(rec8[0], 0);
        EXPECT_EQ(rec8[1], 0x80);
        const uint8_t* rec0 = store->GetData() + store->GetRecordOffsets()[0];
        EXPECT_EQ(rec0[0], 0x80);
        EXPECT_EQ(rec0[1], 0);

        rs->First();
        for (int k = 0; k <= 9; ++k, rs->Next()) {
            for (int i = 0; i < 9; ++i) {
                const CVXField* f = rs->GetFields().GetAt(i);
                EXPECT_EQ(f->IsNull(), i == k) << k << " " << i;
                if (i == k) continue;
                std::u16string expected = values[i];
                if (i == 2) expected = u"2.500000";
                if (i == 3) expected = u"3.250000";
                if (i == 5) expected = f->GetAsString();  // checked as a number below
                EXPECT_EQ(f->GetAsString(), expected) << k << " " << i;
            }
            if (k != 5) {
                EXPECT_EQ(rs->FieldByName(u"d")->GetAsDateTime(),
                          marvane::ValueFromFields(2024, 5, 1, 10, 20, 30));
            }
        }
        EXPECT_TRUE(rs->Eof());
    }
}

TEST_F(Store, LengthPrefixesAcrossTheirBoundaries) {
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"x", kFieldBinary}});
    rs->OpenStore(false);
    const struct {
        int32_t units;  // of the String (2 bytes each)
        int32_t bytes;  // of the Binary
        int32_t recordSize;
    } cases[] = {
        {127, 254, 1 + (1 + 254) + (1 + 254)},      // one-byte prefixes
        {128, 255, 1 + (3 + 256) + (3 + 255)},      // 0xFF and a uint16
        {0, 65534, 1 + 0 + (3 + 65534)},            // String null; the last uint16 length
        // 0xFF, 0xFFFF and an int32; a long String appended is kept beside the block, the
        // record holding that prefix form with -1, the text's address and its byte count
        {32768, 65535, 1 + (7 + 8 + 4) + (7 + 65535)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rs->Append());
        if (c.units > 0) rs->FieldByName(u"s")->SetAsString(std::u16string(c.units, u'q').c_str());
        std::vector<uint8_t> bytes(static_cast<size_t>(c.bytes));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        ASSERT_TRUE(rs->FieldByName(u"x")->LoadFromMemory(bytes.data(), c.bytes));
        ASSERT_TRUE(rs->Post());
    }
    const CvxRecordStore* store = rs->GetStore();
    const std::vector<int32_t>& offsets = store->GetRecordOffsets();
    for (size_t k = 0; k < std::size(cases); ++k) {
        const int32_t end = k + 1 < offsets.size() ? offsets[k + 1] : store->GetDataEnd();
        EXPECT_EQ(end - offsets[k], cases[k].recordSize) << k;
    }
    rs->First();
    for (const auto& c : cases) {
        EXPECT_EQ(rs->FieldByName(u"s")->GetAsString().size(), static_cast<size_t>(c.units));
        const CVXField* x = rs->FieldByName(u"x");
        ASSERT_EQ(x->GetDataSize(), c.bytes);
        const uint8_t* got = static_cast<const uint8_t*>(x->GetDataBuffer());
        bool same = true;
        for (int32_t i = 0; i < c.bytes; ++i) same = same && got[i] == static_cast<uint8_t>(i * 7);
        EXPECT_TRUE(same) << c.bytes;
        rs->Next();
    }
}

TEST_F(Store, EditableNullIntegerIsFilledInPlace) {
    auto rs = MakeRecordset({{u"n", kFieldInteger}, {u"s", kFieldString}});
    rs->OpenStore(false);
    AppendTexts(*rs, {u"1", u"a"});
    AppendTexts(*rs, {nullptr, u"b"});
    AppendTexts(*rs, {u"3", u"c"});
    const CvxRecordStore* store = rs->GetStore();
    // The null Integer keeps its four bytes: every record is bitmap + 4 + 1 + 2 bytes.
    EXPECT_EQ(store->GetRecordOffsets(), (std::vector<int32_t>{0, 8, 16}));
    const int32_t end = store->GetDataEnd();
    rs->MoveTo(1);
    ASSERT_TRUE(rs->Edit());
    rs->FieldByName(u"n")->SetAsInteger(22);
    ASSERT_TRUE(rs->Post());
    EXPECT_EQ(store->GetRecordOffsets(), (std::vector<int32_t>{0, 8, 16}));
    EXPECT_EQ(store->GetDataEnd(), end);
    EXPECT_EQ(Column(*rs, u"n"), u"1,22,3");
    EXPECT_EQ(Column(*rs, u"s"), u"a,b,c");
}

TEST_F(Store, GrowingAnEarlierStringMovesLaterRecordsAndTheSelection) {
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"n", kFieldInteger}});
    rs->OpenStore(false);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(rs->Append());
        rs->FieldByName(u"s")->SetAsString(std::u16string(10, static_cast<char16_t>(u'a' + i)).c_str());
        rs->FieldByName(u"n")->SetAsInteger(i);
        ASSERT_TRUE(rs->Post());
    }
    // Records 1 and 3 selected; the selection is not iterated while the edit happens.
    rs->FilterBegin();
    rs->MoveTo(1);
    rs->FilterSelect();
    rs->MoveTo(3);
    rs->FilterSelect();
    const std::vector<int32_t> before = rs->GetStore()->GetRecordOffsets();

    rs->MoveTo(1);
    ASSERT_TRUE(rs->Edit());
    const std::u16string longText(200, u'z');
    rs->FieldByName(u"s")->SetAsString(longText.c_str());
    ASSERT_TRUE(rs->Post());
    // From a one-byte prefix and 20 bytes to a three-byte prefix and 400 bytes: 382 more.
    const std::vector<int32_t>& after = rs->GetStore()->GetRecordOffsets();
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2] + 382);
    EXPECT_EQ(after[4], before[4] + 382);
    EXPECT_EQ(rs->GetSelection(), (std::vector<int32_t>{after[1], after[3]}));
    EXPECT_EQ(Column(*rs, u"n"), u"0,1,2,3,4");

    rs->FilterEnd();
    EXPECT_EQ(Column(*rs, u"s", u'|'), longText + u"|dddddddddd");
    EXPECT_EQ(Column(*rs, u"n"), u"1,3");

    // Editing it to null removes the prefix and the bytes.
    rs->FilterReset();
    rs->MoveTo(1);
    ASSERT_TRUE(rs->Edit());
    rs->FieldByName(u"s")->Clear();
    ASSERT_TRUE(rs->Post());
    EXPECT_EQ(rs->GetStore()->GetRecordOffsets()[2], before[2] - 21);
    EXPECT_EQ(Column(*rs, u"s", u'|'), u"aaaaaaaaaa|<null>|cccccccccc|dddddddddd|eeeeeeeeee");
}

TEST_F(Store, BinaryValueSurvivesAnEditThatMovesIt) {
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"x", kFieldBinary}});
    rs->OpenStore(false);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rs->Append());
        rs->FieldByName(u"s")->SetAsString(u"short");
        const char bytes[] = {'B', static_cast<char>('0' + i), 'Y', 'T', 'E', 'S'};
        ASSERT_TRUE(rs->FieldByName(u"x")->LoadFromMemory(bytes, 6));
        ASSERT_TRUE(rs->Post());
    }
    rs->MoveTo(0);
    // The loaded binary value points into the store; the edit moves those bytes.
    ASSERT_TRUE(rs->Edit());
    rs->FieldByName(u"s")->SetAsString(std::u16string(300, u'L').c_str());
    ASSERT_TRUE(rs->Post());
    const std::u16string expected[] = {u"QjBZVEVT", u"QjFZVEVT", u"QjJZVEVT"};
    rs->First();
    for (const auto& e : expected) {
        EXPECT_EQ(rs->FieldByName(u"x")->GetAsString(), e);
        rs->Next();
    }
}

// Long values are not copied into the fields: after a post and after a move the field points at
// the stored bytes. Every use of the value still sees it, across edits that move or grow the
// store's bytes, sorting, copying and the store's end.
TEST_F(Store, LongValuesStayInTheStoreAndOutliveItsMoves) {
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"x", kFieldBinary}, {u"n", kFieldInteger}});
    auto copy = MakeRecordset({{u"s", kFieldString}});
    rs->OpenStore(false);
    copy->OpenStore(false);
    CVXField* s = rs->FieldByName(u"s");
    CVXField* x = rs->FieldByName(u"x");
    const CvxRecordStore* store = rs->GetStore();
    auto inStore = [&](const CVXField* f) {
        int32_t size = 0;
        const auto* raw = static_cast<const uint8_t*>(f->GetHelper()->GetRawData(size));
        return store->HoldsBytes(raw);
    };
    // Texts of 3,000 units (a long value) led by their number, and one short text.
    auto text = [](int i, size_t units) {
        std::u16string t = std::u16string(1, static_cast<char16_t>(u'0' + i)) + u" ";
        t.resize(units, static_cast<char16_t>(u'a' + i));
        return t;
    };
    const std::vector<uint8_t> bytes(5000, 0x5A);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rs->Append());
        s->SetAsString(text(i, i == 2 ? 10 : 3000));
        ASSERT_TRUE(x->LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        rs->FieldByName(u"n")->SetAsInteger(i);
        ASSERT_TRUE(rs->Post());
        EXPECT_EQ(inStore(s), i != 2) << i;
        EXPECT_TRUE(inStore(x)) << i;
        EXPECT_EQ(s->GetAsString(), text(i, i == 2 ? 10 : 3000));
    }
    rs->MoveTo(1);
    EXPECT_TRUE(inStore(s));
    EXPECT_EQ(s->GetDisplayText(), text(1, 3000));
    EXPECT_EQ(s->GetAsInteger(), 1);  // the text is read as a number up to the space

    // Growing record 0 moves every later record, and the block may move: the current field's
    // value is taken out first.
    rs->MoveTo(0);
    ASSERT_TRUE(rs->Edit());
    s->SetAsString(text(0, 20000));
    ASSERT_TRUE(rs->Post());
    EXPECT_TRUE(inStore(s));
    std::u16string all;
    for (rs->First(); !rs->Eof(); rs->Next()) {
        all += s->GetAsString().substr(0, 3) + u"|";
        EXPECT_EQ(s->GetAsString().size(), rs->RecordNo() == 0   ? 20000u
                                           : rs->RecordNo() == 2 ? 10u
                                                                    : 3000u);
        EXPECT_EQ(x->GetDataSize(), 5000);
    }
    EXPECT_EQ(all, u"0 a|1 b|2 c|3 d|");

    // Sorting compares the values of records read one after another.
    rs->SortFields = u"s";
    rs->SortAsc = false;
    rs->ApplySortFields();
    EXPECT_EQ(Column(*rs, u"n"), u"3,2,1,0");

    // A copy is the copying field's own; the store's end leaves the field its value.
    rs->MoveTo(0);
    ASSERT_TRUE(copy->Append());
    copy->FieldByName(u"s")->CopyValueFrom(*s);
    ASSERT_TRUE(copy->Post());
    rs->Close(true);
    EXPECT_EQ(s->GetAsString(), text(3, 3000));
    EXPECT_EQ(Column(*copy, u"s"), text(3, 3000));
}

// A short text read from a record stays in the store too until it is needed; reading it, an
// edit of its record or of one before it, a sort and the store's end all leave the value whole.
TEST_F(Store, ShortTextsReadFromARecordStayInTheStoreUntilNeeded) {
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"n", kFieldInteger}});
    rs->OpenStore(false);
    CVXField* s = rs->FieldByName(u"s");
    CVXField* n = rs->FieldByName(u"n");
    const CvxRecordStore* store = rs->GetStore();
    auto inStore = [&] {
        int32_t size = 0;
        return store->HoldsBytes(s->GetHelper()->GetRawData(size));
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rs->Append());
        s->SetAsString(std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" text");
        n->SetAsInteger(i);
        ASSERT_TRUE(rs->Post());
        EXPECT_FALSE(inStore()) << i;  // a posted value stays the field's own
    }
    rs->MoveTo(1);
    EXPECT_TRUE(inStore());
    EXPECT_EQ(s->GetAsString(), u"b text");
    EXPECT_TRUE(inStore());  // asking for a copy leaves it there
    // Growing record 0 moves record 1's bytes.
    rs->MoveTo(0);
    ASSERT_TRUE(rs->Edit());
    s->SetAsString(u"a much longer text than before");
    ASSERT_TRUE(rs->Post());
    rs->MoveTo(1);
    ASSERT_TRUE(rs->Edit());
    n->SetAsInteger(11);
    ASSERT_TRUE(rs->Post());
    EXPECT_EQ(Column(*rs, u"s"), u"a much longer text than before,b text,c text");
    rs->SortFields = u"s";
    rs->SortAsc = false;
    rs->ApplySortFields();
    EXPECT_EQ(Column(*rs, u"n"), u"2,11,0");
    rs->MoveTo(1);
    EXPECT_TRUE(inStore());
    rs->Close(true);
    EXPECT_EQ(s->GetAsString(), u"b text");
}

// Whether a text read from a record differs from the saved one is decided on the stored bytes,
// which stay in the store: texts of other lengths, of one length differing in the last unit,
// empty against null, and a saved text that is the field's own value.
TEST_F(Store, ATextLeftInTheStoreIsComparedWithTheSavedOneInPlace) {
    auto rs = MakeRecordset({{u"s", kFieldString}});
    rs->OpenStore(false);
    CVXField* s = rs->FieldByName(u"s");
    const std::u16string texts[] = {u"abc", u"abd", u"ab", u"abc", u"", u"abcdefghij\u00e9"};
    for (const std::u16string& t : texts) {
        ASSERT_TRUE(rs->Append());
        if (!t.empty()) s->SetAsString(t);
        ASSERT_TRUE(rs->Post());
    }
    const CvxRecordStore* store = rs->GetStore();
    auto inStore = [&] {
        int32_t size = 0;
        return store->HoldsBytes(s->GetHelper()->GetRawData(size));
    };
    const struct {
        int saved;
        int current;
        bool changed;
    } cases[] = {{0, 0, false}, {0, 3, false}, {0, 1, true}, {0, 2, true}, {2, 0, true},
                 {0, 4, true},  {4, 0, true},  {4, 4, false}, {5, 5, false}, {5, 0, true}};
    for (const auto& c : cases) {
        rs->MoveTo(c.saved);
        s->SaveNullState();
        s->GetHelper()->SaveValue();
        rs->MoveTo(c.current);
        EXPECT_EQ(s->IsNull(), texts[c.current].empty());
        EXPECT_EQ(s->IsChangedFromSaved(), c.changed) << c.saved << " " << c.current;
        EXPECT_EQ(s->GetHelper()->DiffersFromSavedValue(), texts[c.saved] != texts[c.current])
            << c.saved << " " << c.current;
        if (!s->IsNull()) {
            EXPECT_TRUE(inStore()) << "the comparison copies nothing out";
        }
        EXPECT_EQ(s->GetAsString(), texts[c.current]);
    }
    // A value the field holds itself is compared as before.
    rs->MoveTo(1);
    s->GetHelper()->SaveValue();
    ASSERT_TRUE(rs->Append());
    s->SetAsString(u"abd");
    EXPECT_FALSE(s->GetHelper()->DiffersFromSavedValue());
    s->SetAsString(u"abe");
    EXPECT_TRUE(s->GetHelper()->DiffersFromSavedValue());
    rs->CancelRecord();
}

// A long text that a field holds itself is taken over by the store when the record is
// appended: the very buffer handed to the field ends up in the store, the record itself holds
// only a reference, and every reader of stored values (moves, sorting, edits, the store's end)
// still sees the text.
TEST_F(Store, AnAppendedLongTextIsTakenOverNotCopied) {
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"n", kFieldInteger}});
    rs->OpenStore(false);
    CVXField* s = rs->FieldByName(u"s");
    const CvxRecordStore* store = rs->GetStore();
    auto units = [](const CVXField* f) {
        int32_t size = 0;
        return f->GetHelper()->GetRawData(size);
    };
    auto text = [](int i, size_t n) {
        std::u16string t = std::u16string(1, static_cast<char16_t>(u'0' + i)) + u" ";
        t.resize(n, static_cast<char16_t>(u'a' + i));
        return t;
    };
    // Records 0, 1 and 3 long (taken over), record 2 short (copied into the record).
    const size_t sizes[] = {300000, 3000, 10, 5000};
    for (int i = 0; i < 4; ++i) {
        std::u16string value = text(i, sizes[i]);
        const void* buffer = value.data();
        ASSERT_TRUE(rs->Append());
        s->TakeString(value);
        rs->FieldByName(u"n")->SetAsInteger(i);
        EXPECT_EQ(units(s), buffer) << i;  // taken, not copied, into the field
        ASSERT_TRUE(rs->Post());
        if (sizes[i] > 100) {  // and on into the store
            EXPECT_EQ(units(s), buffer) << i;
            EXPECT_TRUE(store->HoldsBytes(units(s))) << i;
        } else {  // a short text is copied into the record; the field keeps its own
            EXPECT_FALSE(store->HoldsBytes(units(s))) << i;
        }
        EXPECT_EQ(s->GetAsString(), text(i, sizes[i])) << i;
    }
    // The texts are beside the block: it holds little more than the short text.
    EXPECT_LT(store->GetDataEnd(), 200);

    std::u16string seen;
    for (rs->First(); !rs->Eof(); rs->Next()) {
        const int i = rs->FieldByName(u"n")->GetAsInteger();
        EXPECT_EQ(s->GetAsString(), text(i, sizes[i])) << i;
        EXPECT_TRUE(store->HoldsBytes(units(s)) || sizes[i] < 100) << i;
        seen += s->GetDisplayText().substr(0, 3) + u"|";
    }
    EXPECT_EQ(seen, u"0 a|1 b|2 c|3 d|");

    // Editing: record 1's kept text becomes a short one, record 2's short text a long one
    // (written into the block); both read back, with the others, after the store's bytes move.
    rs->MoveTo(1);
    ASSERT_TRUE(rs->Edit());
    s->SetAsString(u"1 short");
    ASSERT_TRUE(rs->Post());
    rs->MoveTo(2);
    ASSERT_TRUE(rs->Edit());
    s->SetAsString(text(2, 8000));
    ASSERT_TRUE(rs->Post());
    const std::u16string expected[] = {text(0, 300000), u"1 short", text(2, 8000),
                                       text(3, 5000)};
    for (int i = 0; i < 4; ++i) {
        rs->MoveTo(i);
        EXPECT_EQ(s->GetAsString(), expected[i]) << i;
    }

    // Sorting reads kept and block texts alike.
    rs->SortFields = u"s";
    rs->SortAsc = false;
    rs->ApplySortFields();
    EXPECT_EQ(Column(*rs, u"n"), u"3,2,1,0");

    // The store's end leaves the current field its kept text (ASan: no use after free): the
    // text itself, handed back rather than copied.
    rs->SortAsc = true;
    rs->ApplySortFields();
    rs->First();
    const void* kept = units(s);
    ASSERT_TRUE(store->HoldsBytes(kept));
    rs->Close(true);
    EXPECT_EQ(units(s), kept);
    EXPECT_EQ(s->GetAsString(), text(0, 300000));
}

TEST_F(Store, CursorMovesAtAndBeyondTheEnds) {
    auto rs = MakeRecordset({{u"n", kFieldInteger}});
    rs->OpenStore(false);
    CvxRecordStore* store = rs->GetStore();
    // An empty store.
    EXPECT_EQ(rs->RecordNo(), -1);
    EXPECT_TRUE(rs->Bof());
    EXPECT_TRUE(rs->Eof());
    rs->First();
    rs->Last();
    rs->Next();
    EXPECT_TRUE(rs->FieldByName(u"n")->IsNull());

    for (const char16_t* v : {u"10", u"11", u"12", u"13"}) AppendTexts(*rs, {v});
    CVXField* n = rs->FieldByName(u"n");
    const struct {
        const char* step;
        int32_t position;
        int32_t value;     // in the fields afterwards
        int32_t recordNo;  // -2: not asked
    } steps[] = {
        {"First", 0, 10, 0},
        {"Next past the end", 4, 13, 3},
        {"Prior", 2, 12, 2},
        {"MoveTo(-5)", -1, 10, 0},
        {"Next", 1, 11, 1},  // a step away from before-the-first goes to record 0's neighbour
        {"MoveTo(count+3)", 4, 13, 3},
        {"MoveBy(-2147483647)", -1, 10, 0},
        {"MoveBy(2147483647)", 4, 13, 3},  // from -1: after the last, with the last loaded
        {"MoveBy(2147483647) again", 4, 13, 3},
        {"MoveTo(2)", 2, 12, 2},
    };
    for (const auto& s : steps) {
        const std::string step = s.step;
        if (step == "First") rs->First();
        if (step == "Next past the end") {
            rs->Last();
            rs->Next();
            EXPECT_EQ(rs->RecordNo(), 3);
        }
        if (step == "Prior") rs->Prior();
        if (step == "MoveTo(-5)") rs->MoveTo(-5);
        if (step == "Next") rs->Next();
        if (step == "MoveTo(count+3)") rs->MoveTo(7);
        if (step == "MoveBy(-2147483647)") rs->MoveBy(-2147483647);
        if (step.rfind("MoveBy(2147483647)", 0) == 0) rs->MoveBy(2147483647);
        if (step == "MoveTo(2)") rs->MoveTo(2);
        EXPECT_EQ(store->GetPosition(), s.position) << step;
        EXPECT_EQ(n->GetAsInteger(), s.value) << step;
        EXPECT_EQ(rs->RecordNo(), s.recordNo) << step;
    }
    EXPECT_EQ(store->GetPosition(), 2);
    // Before any move after a sort: RecordNo makes the first record current.
    ASSERT_TRUE(rs->Resort(u"n DESC", true, false));
    EXPECT_EQ(rs->RecordNo(), 0);
    EXPECT_EQ(n->GetAsInteger(), 13);
}

TEST_F(Store, SortingNullsTiesDirectionsAndCase) {
    auto rs = MakeRecordset({{u"k", kFieldInteger}, {u"s", kFieldString}, {u"id", kFieldInteger}});
    rs->OpenStore(false);
    const struct {
        const char16_t* k;
        const char16_t* s;
    } rows[] = {{u"2", u"b"},  {nullptr, u"B"}, {u"1", u"a"}, {u"2", u"A"},
                {u"1", nullptr}, {u"2", u"b"},  {nullptr, u"a"}};
    int id = 0;
    for (const auto& r : rows) {
        ASSERT_TRUE(rs->Append());
        if (r.k) rs->FieldByName(u"k")->SetAsString(r.k);
        if (r.s) rs->FieldByName(u"s")->SetAsString(r.s);
        rs->FieldByName(u"id")->SetAsInteger(id++);
        ASSERT_TRUE(rs->Post());
    }
    const struct {
        const char16_t* spec;
        const char16_t* ids;
    } sorts[] = {
        // Nulls first ascending; equal keys keep storage order.
        {u"k", u"1,6,2,4,0,3,5"},
        // Nulls last descending; equal keys reversed under a descending last key.
        {u"k DESC", u"5,3,0,4,2,6,1"},
        // Without case "a" and "A", "b" and "B" tie; the tie keeps storage order.
        {u"s", u"4,2,3,6,0,1,5"},
        // With case the collation puts lower case first.
        {u"s CASE", u"4,2,6,3,0,5,1"},
        {u"k;s DESC", u"1,6,2,4,5,0,3"},
        {u"unknown;k", u"1,6,2,4,0,3,5"},
    };
    for (const auto& s : sorts) {
        ASSERT_TRUE(rs->Resort(s.spec, true, false));
        EXPECT_EQ(Column(*rs, u"id"), s.ids) << marvane::Utf16ToAscii(s.spec);
    }
    EXPECT_FALSE(rs->Resort(u"unknown", true, false));
    EXPECT_FALSE(rs->Resort(u";;", true, false));
}

TEST_F(Store, TheLowestWideIntegerStillSortsAfterNull) {
    // Its sort word is null's: equal words must not settle the order there.
    auto rs = MakeRecordset({{u"c", kFieldCurrency}, {u"id", kFieldInteger}});
    rs->OpenStore(false);
    const bool nulls[] = {false, true, false};
    const int64_t values[] = {INT64_MIN, 0, 5};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rs->Append());
        if (!nulls[i]) rs->FieldByName(u"c")->SetAsCurrency(values[i]);
        rs->FieldByName(u"id")->SetAsInteger(i);
        ASSERT_TRUE(rs->Post());
    }
    ASSERT_TRUE(rs->Resort(u"c", true, false));
    EXPECT_EQ(Column(*rs, u"id"), u"1,0,2");
    ASSERT_TRUE(rs->Resort(u"c DESC", true, false));
    EXPECT_EQ(Column(*rs, u"id"), u"2,0,1");
}

TEST_F(Store, CollationEqualTextsStillHaveAStrictOrder) {
    // U+0001 is ignored by the collation: "a\x01b" and "ab" compare equal there, and fall back
    // to their code units, so equal texts end up together whatever their storage order.
    auto rs = MakeRecordset({{u"s", kFieldString}, {u"id", kFieldInteger}});
    rs->OpenStore(false);
    const std::u16string texts[] = {u"ab", u"a\x01" u"b", u"ab", u"a\x01" u"b", u"AB"};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(rs->Append());
        rs->FieldByName(u"s")->SetAsString(texts[i].c_str());
        rs->FieldByName(u"id")->SetAsInteger(i);
        ASSERT_TRUE(rs->Post());
    }
    ASSERT_TRUE(rs->Resort(u"s", true, false));
    EXPECT_EQ(Column(*rs, u"id"), u"1,3,0,2,4");
    ASSERT_TRUE(rs->Resort(u"s", true, true));
    EXPECT_EQ(Column(*rs, u"id"), u"1,3,0,2,4");

    // The helpers order the same way as the sort.
    CVXField* s = rs->FieldByName(u"s");
    rs->MoveTo(0);  // "a\x01b"
    s->GetHelper()->SaveValue();
    rs->MoveTo(2);  // "ab"
    EXPECT_TRUE(s->GetHelper()->IsAboveSavedValue(false));
    EXPECT_FALSE(s->GetHelper()->EqualsSavedValue(false));
}

TEST_F(Store, TextSortsFollowTheRecordComparisonWithFewOrManyDistinctTexts) {
    // A few distinct texts are ranked once before sorting; thousands are compared record by
    // record. Either way each neighbour in the sorted order must not be below the one before by
    // the record comparison, and equal texts keep their storage order (reversed descending).
    const std::u16string stems[] = {u"ab", u"Ab", u"AB", u"b", u"a\x01" u"b"};
    for (const uint32_t distinct : {40u, 6000u}) {
        auto rs = MakeRecordset({{u"s", kFieldString}, {u"id", kFieldInteger}});
        rs->OpenStore(false);
        for (uint32_t i = 0; i < 8000; ++i) {
            ASSERT_TRUE(rs->Append());
            const uint32_t v = (i * 2654435761u) % distinct;
            if (v % 17 != 3) {
                const std::u16string text =
                    stems[v % 5] + marvane::Utf8ToUtf16(std::to_string(v / 5));
                rs->FieldByName(u"s")->SetAsString(text.c_str());
            }
            rs->FieldByName(u"id")->SetAsInteger(static_cast<int32_t>(i));
            ASSERT_TRUE(rs->Post());
        }
        CvxRecordStore* store = rs->GetStore();
        std::vector<CVXField*> fields;
        rs->ResolveFieldList(u"s", fields);
        CVXField* id = rs->FieldByName(u"id");
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(std::to_string(distinct) + (ascending ? " ascending" : " descending"));
            ASSERT_TRUE(rs->Resort(u"s", ascending, true));
            const std::vector<int32_t> order = store->GetIterationList();
            ASSERT_EQ(order.size(), 8000u);
            int misplaced = 0, ties = 0;
            for (size_t k = 1; k < order.size(); ++k) {
                const int32_t a = order[k - 1], b = order[k];
                misplaced += ascending ? store->RecordLessOnFields(b, a, fields)
                                       : store->RecordLessOnFields(a, b, fields);
                if (!store->RecordsEqualOnFieldList(a, b, fields)) continue;
                ++ties;
                store->LoadRecordAt(a);
                const int32_t idA = id->GetAsInteger();
                store->LoadRecordAt(b);
                misplaced += ascending ? idA > id->GetAsInteger() : idA < id->GetAsInteger();
            }
            EXPECT_EQ(misplaced, 0);
            EXPECT_GT(ties, 1000);
        }
    }
}

TEST_F(Store, SortsOnExactKeysFollowTheRecordComparisonFromAnyPriorOrder) {
    // Keys whose sort words are exact and narrow (small integers, texts of few distinct values)
    // are sorted without comparisons; ties must still come out in storage order (reversed under a descending last
    // key) when the list was in another order before, and each key must keep its direction.
    auto rs = MakeRecordset({{u"s", kFieldString},
                             {u"n", kFieldInteger},
                             {u"d", kFieldFloat},
                             {u"id", kFieldInteger},
                             {u"mix", kFieldInteger}});
    rs->OpenStore(false);
    const std::u16string texts[] = {u"b", u"B", u"a", u"ab", u"\u00e9"};
    const double doubles[] = {-1.5, 0.0, -0.0, 2.25, 1e300, -1e300};
    for (uint32_t i = 0; i < 3000; ++i) {
        ASSERT_TRUE(rs->Append());
        const uint32_t v = i * 2654435761u;
        if (v % 13 != 1) rs->FieldByName(u"s")->SetAsString(texts[(v >> 4) % 5].c_str());
        // Integers without nulls: a null's word lies far from small numbers' words.
        rs->FieldByName(u"n")->SetAsInteger(static_cast<int32_t>((v >> 8) % 7) - 3);
        if (v % 7 != 3) rs->FieldByName(u"d")->SetAsFloat(doubles[(v >> 12) % 6]);
        rs->FieldByName(u"id")->SetAsInteger(static_cast<int32_t>(i));
        rs->FieldByName(u"mix")->SetAsInteger(static_cast<int32_t>(v >> 3));
        ASSERT_TRUE(rs->Post());
    }
    CvxRecordStore* store = rs->GetStore();
    CVXField* id = rs->FieldByName(u"id");
    struct Key {
        const char16_t* field;
        bool ascending;
    };
    const std::vector<std::vector<Key>> sorts = {
        {{u"n", true}, {u"s", true}},
        {{u"s", false}, {u"n", true}},
        {{u"n", false}, {u"s", false}},
        {{u"n", true}},
        // Doubles' words span too many bits: the comparison sort.
        {{u"n", false}, {u"d", false}},
        {{u"d", true}, {u"s", false}},
    };
    for (const char16_t* prior : {u"mix", u"id DESC"}) {
        for (const std::vector<Key>& keys : sorts) {
            std::u16string text;
            std::vector<std::vector<CVXField*>> single;
            for (const Key& k : keys) {
                text += std::u16string(k.field) + (k.ascending ? u" ASC;" : u" DESC;");
                single.push_back({rs->FieldByName(k.field)});
            }
            SCOPED_TRACE(marvane::Utf16ToUtf8(text) + " after " + marvane::Utf16ToUtf8(std::u16string(prior)));
            ASSERT_TRUE(rs->Resort(prior, true, true));
            ASSERT_TRUE(rs->Resort(text.c_str(), true, true));
            const std::vector<int32_t> order = store->GetIterationList();
            ASSERT_EQ(order.size(), 3000u);
            int misplaced = 0, ties = 0;
            for (size_t k = 1; k < order.size(); ++k) {
                const int32_t a = order[k - 1], b = order[k];
                bool decided = false;
                for (size_t f = 0; f < keys.size() && !decided; ++f) {
                    const bool aFirst = store->RecordLessOnFields(a, b, single[f]);
                    const bool bFirst = store->RecordLessOnFields(b, a, single[f]);
                    if (!aFirst && !bFirst) continue;
                    decided = true;
                    misplaced += aFirst != keys[f].ascending;
                }
                if (decided) continue;
                ++ties;
                store->LoadRecordAt(a);
                const int32_t idA = id->GetAsInteger();
                store->LoadRecordAt(b);
                misplaced += keys.back().ascending ? idA > id->GetAsInteger() : idA < id->GetAsInteger();
            }
            EXPECT_EQ(misplaced, 0);
            EXPECT_GT(ties, 1000);
        }
    }
}

TEST_F(Store, RecordComparisonsAndIndexSorts) {
    auto rs = MakeRecordset({{u"a", kFieldInteger}, {u"b", kFieldString}});
    auto other = MakeRecordset({{u"a", kFieldFloat}, {u"b", kFieldString}});
    rs->OpenStore(false);
    other->OpenStore(false);
    AppendTexts(*rs, {u"2", u"x"});
    AppendTexts(*rs, {u"1", u"y"});
    AppendTexts(*rs, {u"2", u"x"});
    AppendTexts(*rs, {nullptr, u"x"});
    CvxRecordStore* store = rs->GetStore();
    const std::vector<int32_t> offsets = store->GetRecordOffsets();
    std::vector<CVXField*> fields;
    rs->ResolveFieldList(u"a;;B;nope", fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(store->RecordLessOnFields(offsets[1], offsets[0], fields));
    EXPECT_FALSE(store->RecordLessOnFields(offsets[0], offsets[2], fields));
    EXPECT_TRUE(store->RecordLessOnFields(offsets[3], offsets[1], fields));  // null first
    EXPECT_TRUE(store->RecordsEqualOnFieldList(offsets[0], offsets[2], fields));
    EXPECT_FALSE(store->RecordsEqualOnFieldList(offsets[0], offsets[3], fields));

    // Across types: Float 2 matches Integer 2.
    AppendTexts(*other, {u"2", u"x"});
    std::vector<CVXField*> others;
    other->ResolveFieldList(u"a;b", others);
    other->MoveTo(0);
    EXPECT_TRUE(store->RecordMatchesFields(offsets[0], fields, others));
    EXPECT_FALSE(store->RecordMatchesFields(offsets[1], fields, others));

    std::vector<int32_t> sorted;
    store->SortIndexesByFields(sorted, fields, false, true);
    EXPECT_EQ(sorted, (std::vector<int32_t>{offsets[2], offsets[0], offsets[1], offsets[3]}));
    EXPECT_EQ(store->GetRecordOffsets(), offsets);  // the store's own order is unchanged
}

TEST_F(Store, ClearAndNewStoresDropTheSelection) {
    auto rs = MakeRecordset({{u"n", kFieldInteger}});
    rs->OpenStore(false);
    for (const char16_t* v : {u"1", u"2", u"3"}) AppendTexts(*rs, {v});
    rs->FilterByStep(2, false);
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->Empty();
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_FALSE(rs->GetStore()->IsIteratingSelection());
    EXPECT_TRUE(rs->GetSelection().empty());
    AppendTexts(*rs, {u"9"});
    EXPECT_EQ(Column(*rs, u"n"), u"9");

    // A selection made (not iterated) before the store is replaced does not survive it.
    rs->FilterBegin();
    rs->MoveTo(0);
    rs->FilterSelect();
    rs->Close(false);
    rs->OpenStore(false);
    EXPECT_TRUE(rs->GetSelection().empty());
}

// The store takes what does not change from record to record (widths, where fixed-width values
// live) with the field list: every way the fields can change between records must reach it.
TEST_F(Store, RecordsFollowTheFieldsWhereverTheyChange) {
    struct Case {
        const char* name;
        std::function<void(CVXRecordset&)> change;
        std::vector<std::vector<const char16_t*>> rows;  // null: a null value
        std::vector<std::pair<const char16_t*, const char16_t*>> columns;
    };
    auto reopen = [](CVXRecordset& rs, const std::function<void(CVXRecordset&)>& between) {
        rs.Close(true);
        between(rs);
        rs.OpenStore(false);
    };
    const std::vector<Case> cases = {
        {"retyped between stores",
         [&](CVXRecordset& rs) {
             reopen(rs, [](CVXRecordset& r) { r.FieldByName(u"n")->SetFieldType(kFieldFloat); });
         },
         {{u"y", u"2.5"}, {nullptr, u"-1"}},
         {{u"s", u"y,<null>"}, {u"n", u"2.500000,-1.000000"}}},
        {"added between stores",
         [&](CVXRecordset& rs) {
             reopen(rs, [](CVXRecordset& r) { r.AddField(u"d", kFieldCurrency); });
         },
         {{u"y", nullptr, u"7.25"}, {u"z", u"8", nullptr}},
         {{u"s", u"y,z"}, {u"n", u"<null>,8"}, {u"d", u"7.250000,<null>"}}},
        {"removed and added back in another order",
         [&](CVXRecordset& rs) {
             reopen(rs, [](CVXRecordset& r) {
                 r.RemoveAllFields();
                 r.AddField(u"n", kFieldCurrency);
                 r.AddField(u"s", kFieldString);
             });
         },
         {{u"1.5", u"y"}, {nullptr, u"zz"}},
         {{u"n", u"1.500000,<null>"}, {u"s", u"y,zz"}}},
        {"made editable between stores",
         [&](CVXRecordset& rs) { reopen(rs, [](CVXRecordset& r) { r.SetEditable(true); }); },
         {{u"y", nullptr}, {nullptr, u"9"}},
         {{u"s", u"y,<null>"}, {u"n", u"<null>,9"}}},
        {"emptied",
         [](CVXRecordset& rs) { rs.Empty(); },
         {{u"y", u"3"}, {u"", nullptr}},
         {{u"s", u"y,<null>"}, {u"n", u"3,<null>"}}},
        {"a new helper while the store holds no records",
         [](CVXRecordset& rs) {
             rs.Empty();
             CVXField* n = rs.FieldByName(u"n");
             n->FieldType = kFieldFloat;
             n->CreateTypeHelper(kFieldFloat);
         },
         {{u"y", u"0.25"}, {u"z", u"4"}},
         {{u"s", u"y,z"}, {u"n", u"0.250000,4.000000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = MakeRecordset({{u"s", kFieldString}, {u"n", kFieldInteger}}, false);
        rs->OpenStore(false);
        AppendTexts(*rs, {u"x", u"5"});
        AppendTexts(*rs, {nullptr, u"6"});
        c.change(*rs);
        for (const auto& row : c.rows) {
            ASSERT_TRUE(rs->Append());
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i]) rs->GetFields().GetAt(static_cast<int32_t>(i))->SetAsString(row[i]);
            ASSERT_TRUE(rs->Post());
        }
        for (const auto& [field, expected] : c.columns) EXPECT_EQ(Column(*rs, field), expected);
    }
}

}  // namespace
