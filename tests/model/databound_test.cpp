// Controls that read the detail grid's fields: field boxes, summary formats taken from a field,
// record pictures and the sub-report's relation of child records to the parent record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/textengine.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "modelpng.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

// Fixture for controls bound to record data. A test fills the recordset of the report's detail
// grid, adds a control to the page header or a group section, names a field or relation and then
// reads the control as the record cursor moves. The report is a member, so each test starts with a
// fresh one, while the text engine is started once for the whole suite.
class DataBound : public modeltest::ModelTest {
protected:
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }

    // A recordset with one text field per row of `values` (and the given fields).
    static CVXRecordset* Fill(CVXReport& r,
                              const std::vector<std::pair<const char16_t*, int32_t>>& fields,
                              const std::vector<std::vector<std::u16string>>& rows) {
        CVXRecordset* rs = r.EnsureDetailGrid()->GetRecordset();
        // The fields have to exist before the store is opened, as the rows are written into them
        // by position.
        for (const auto& [name, type] : fields) rs->AddField(name, type);
        rs->OpenStore(true);
        for (const auto& row : rows) {
            // EXPECT is used here because an ASSERT macro returns without a value, which does not
            // compile in a function that returns the recordset.
            EXPECT_TRUE(rs->Append());
            // Item counts from 1, so row[0] goes to Item(1). A row shorter than the field list
            // leaves the remaining fields unset.
            for (size_t i = 0; i < row.size(); ++i)
                rs->GetFields().Item(static_cast<int32_t>(i) + 1)->SetAsString(row[i].c_str());
            EXPECT_TRUE(rs->Post());
        }
        // Appending leaves the cursor at the end; callers rely on starting at the first row.
        rs->First();
        return rs;
    }
    CVXReport report;
};

}  // namespace

TEST_F(DataBound, FieldBoxShowsAndValuesItsField) {
    // The empty Amount in Bob's row is read back as null further down.
    CVXRecordset* rs = Fill(report, {{u"Amount", kFieldFloat}, {u"Name", kFieldString}},
                            {{u"1234.5", u"Ann"}, {u"", u"Bob"}});
    rs->FieldByName(u"Amount")->SetFormat(u"#,##0.00");
    auto* box = report.EnsurePageHeader()->Controls.Add(vxctFieldBox)->AsFieldBox();
    // The name differs in case from the field "Amount" and must still find it.
    box->DataField = u"amount";
    EXPECT_EQ(box->GetDisplayText(), u"1,234.50");
    EXPECT_DOUBLE_EQ(box->GetNumericValue(), 1234.5);
    double number = 0;
    std::u16string format;
    // Starts at -1, which no check below expects, so a call that leaves the type unwritten is
    // noticed.
    int32_t type = -1;
    box->GetValueForFormat(number, format, type);
    CVXField* amount = rs->FieldByName(u"Amount");
    EXPECT_EQ(type, amount->GetHelper()->GetDisplayDataType());  // the field's display type
    EXPECT_DOUBLE_EQ(number, 1234.5);
    EXPECT_EQ(format, u"#,##0.00");
    EXPECT_FALSE(box->GetValueText().empty());
    // Without a format on the field the reported type is the plain float type. The format is put
    // back afterwards, before the null row is read.
    amount->SetFormat(u"");
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, vxftFloat);
    amount->SetFormat(u"#,##0.00");

    rs->Next();  // a null value: no number
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(box->GetNumericValue(), 0);

    box->DataField = u"Name";
    // DataField has changed since the last text was read, so the preparation number is raised to
    // make the next read part of a new preparation instead of the one that served Amount.
    ++report.PreparationNumber;
    EXPECT_EQ(box->GetDisplayText(), u"Bob");
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, 0);  // a text field has no value to format

    // An unknown field name is no error: the text is empty, the lookup gives nullptr and, as the
    // last check shows, no message reaches the user.
    box->DataField = u"Missing";
    ++report.PreparationNumber;
    EXPECT_EQ(box->GetDisplayText(), u"");
    // The report's lookups must return the very field objects of the detail recordset, again
    // without regard to case.
    EXPECT_EQ(report.FieldByName(u"name"), rs->FieldByName(u"Name"));
    EXPECT_EQ(report.FieldByDBName(u"Name"), rs->FieldByName(u"Name"));
    EXPECT_EQ(report.FieldByName(u"Missing"), nullptr);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DataBound, FieldBoxTextIntoABufferIsItsDisplayText) {
    // The buffer holds a longer text from before: nothing of it may show through.
    CVXRecordset* rs = Fill(report, {{u"Name", kFieldString}, {u"Amount", kFieldFloat}},
                            {{u"a rather long name of a customer", u"1234.5"},
                             {u"Bo", u"7"},
                             {u"", u""}});
    rs->FieldByName(u"Amount")->SetFormat(u"#,##0.00");
    auto* box = report.EnsurePageHeader()->Controls.Add(vxctFieldBox)->AsFieldBox();
    std::u16string buffer = u"a text left over from an earlier row, longer than any here";
    // The row is zero-based, as MoveTo takes it. Row 2 has both values empty, and the last case
    // names a field that does not exist.
    const struct {
        const char16_t* field;
        int row;
        const char16_t* shown;
    } cases[] = {{u"Name", 0, u"a rather long name of a customer"},
                 {u"Name", 1, u"Bo"},
                 {u"Name", 2, u""},
                 {u"Amount", 0, u"1,234.50"},
                 {u"Amount", 2, u""},
                 {u"Missing", 0, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(std::u16string(c.field)) + " row " +
                     std::to_string(c.row));
        box->DataField = c.field;
        ++report.PreparationNumber;
        rs->MoveTo(c.row);
        // The buffer is not cleared between cases. After the 32 characters of the first name, "Bo"
        // must leave exactly two, and an empty value must leave none.
        box->GetDisplayTextInto(buffer);
        EXPECT_EQ(buffer, c.shown);
        EXPECT_EQ(buffer, box->GetDisplayText());
    }
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DataBound, SummaryOverADateFieldTakesItsFormat) {
    Fill(report, {{u"When", kFieldDateTime}}, {{u"2024-03-05"}});
    report.GetDetailRecordset()->FieldByName(u"When")->SetFormat(u"dd.MM.yyyy");
    auto* box = report.EnsurePageHeader()->Controls.Add(vxctSummaryBox)->AsSummaryBox();
    box->SummaryFun = vxsfMax;
    box->DataField = u"When";
    marvane::CmvDateTime date;
    date.SetDate(2024, 3, 5);
    // The summary value is a plain number even for dates, so 5 March 2024 is passed in its float
    // form and only the format turns it back into a date.
    box->SetValue(date.GetAsFloat());
    EXPECT_EQ(box->GetDisplayText(), u"05.03.2024");
    // The test sets no format on the box itself; by now the box holds the pattern of the field.
    EXPECT_EQ(box->Format, u"dd.MM.yyyy");
    double number = 0;
    std::u16string format;
    int32_t type = 0;
    box->GetValueForFormat(number, format, type);
    // A date result counts as text here, so there is no value text for it either.
    EXPECT_EQ(type, vxftString);
    EXPECT_TRUE(box->GetValueText().empty());
    // A counting function does not keep the field's type: a number format.
    box->SummaryFun = vxsfCount;
    // The box still holds the date pattern taken over above. Unless it is cleared, the count of 3
    // would be formatted with that pattern.
    box->Format.clear();
    box->SetValue(3);
    ++report.PreparationNumber;
    EXPECT_EQ(box->GetDisplayText(), u"3");
}

TEST_F(DataBound, RecordPictureTable) {
    modeltest::ScopedPngDecoder decoder;
    modeltest::TempFolder tmp;
    // Twelve pictures are needed so that the record value "12" is a valid position in the image
    // list, which counts from 1.
    for (int i = 1; i <= 12; ++i) {
        const std::string png = modeltest::MakePng(i, 1, 0);
        report.GetImageList().AddFromMemory(png.data(), static_cast<int32_t>(png.size()));
    }
    std::string png = modeltest::MakePng(40, 30, 5);
    std::u16string b64 =
        marvane::Utf8ToUtf16(marvane::Base64Encode(png.data(), static_cast<int>(png.size())));
    // Base64 writes four characters for every three bytes, rounded up, so the loop ends once png
    // holds at least 223 bytes. It may not run at all if the first picture is large enough.
    for (unsigned char shade = 6; b64.size() < 300; ++shade) {
        png += modeltest::MakePng(40, 30, shade);  // trailing bytes keep the PNG readable
        b64 = marvane::Utf8ToUtf16(marvane::Base64Encode(png.data(), static_cast<int>(png.size())));
    }
    const std::string filePng = modeltest::MakePng(7, 7, 7);
    modeltest::WriteBytes(tmp / "pic.png", filePng);
    // One row for each kind of value, in the order checked below: list position, negative number,
    // Base64 data, file path, zero and empty.
    CVXRecordset* rs =
        Fill(report, {{u"Pic", kFieldString}},
             {{u"12"}, {u"-5"}, {b64}, {marvane::Utf8ToUtf16(tmp / "pic.png")}, {u"0"}, {u""}});
    auto* box = report.EnsurePageHeader()->Controls.Add(vxctPictureBox)->AsPictureBox();
    box->DataField = u"Pic";
    // The record picture is read while the report counts as running, so the run level is set by
    // hand and put back to 0 at the end.
    report.RunCounter = 1;

    int32_t system = 0;
    EXPECT_EQ(box->GetRecordPicture(system), report.GetImageList().Item(12));
    EXPECT_EQ(system, 0);
    rs->Next();
    // A negative number gives no picture object; the number itself comes back through the second
    // result.
    EXPECT_EQ(box->GetRecordPicture(system), nullptr);
    EXPECT_EQ(system, -5);
    rs->Next();
    CVXPicture* decoded = box->GetRecordPicture(system);
    ASSERT_NE(decoded, nullptr);
    // All bytes are kept as they were stored, including any trailing pictures, while the size
    // comes from the first one.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(decoded->GetBytes()), decoded->GetByteCount()),
        png);
    EXPECT_EQ(decoded->Width(), 40);
    rs->Next();
    CVXPicture* fromFile = box->GetRecordPicture(system);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->GetByteCount(), static_cast<int32_t>(filePng.size()));
    rs->Next();
    EXPECT_EQ(box->GetRecordPicture(system), nullptr);  // 0: no picture
    rs->Next();
    EXPECT_EQ(box->GetRecordPicture(system), nullptr);  // null value
    EXPECT_EQ(system, 0);
    // Called only after the last use of decoded and fromFile, and before the run level drops to 0.
    report.ReleaseRunPictures();
    report.RunCounter = 0;
}

TEST_F(DataBound, BinaryFieldGivesTheRecordPicture) {
    modeltest::ScopedPngDecoder decoder;
    CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
    CVXField* bytes = rs->AddField(u"Image", kFieldBinary);
    rs->OpenStore(true);
    const std::string png = modeltest::MakePng(9, 4, 1);
    ASSERT_TRUE(rs->Append());
    // The bytes go into the record being appended, so loading has to happen between Append and
    // Post.
    ASSERT_TRUE(bytes->LoadFromMemory(png.data(), static_cast<int32_t>(png.size())));
    ASSERT_TRUE(rs->Post());
    rs->First();
    auto* box = report.EnsurePageHeader()->Controls.Add(vxctPictureBox)->AsPictureBox();
    box->DataField = u"Image";
    report.RunCounter = 1;
    // The general picture getter is used here, and during a run it must return the picture of the
    // current record.
    CVXPicture* picture = box->GetPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Height(), 4);
    report.RunCounter = 0;
}

namespace {

// A sub-report in a group section of `parent` whose child holds the records (Key, N).
struct SubReportFixture {
    explicit SubReportFixture(CVXReport& parent)
        : controls(parent.EnsurePageHeader(), kContainerGroupSection, &parent.Font) {
        // The box lives in a control list built by hand as a group section, the kind of place
        // where a relation index can be built.
        box = controls.Add(vxctSubReport)->AsSubReport();
        // The sub-report comes with a child report of its own, so none has to be created.
        child = box->GetReport();
        CVXRecordset* rs = child->EnsureDetailGrid()->GetRecordset();
        rs->AddField(u"Key", kFieldString);
        rs->AddField(u"N", kFieldInteger);
        rs->OpenStore(true);
        // The two A records are not adjacent, so a relation that only took a consecutive range
        // would miss N = 3.
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"A", u"1"}, {u"B", u"2"}, {u"A", u"3"}};
        for (const auto& [key, n] : rows) {
            rs->Append();
            rs->FieldByName(u"Key")->SetAsString(key);
            rs->FieldByName(u"N")->SetAsString(n);
            rs->Post();
        }
        // One name serves both sides: the field is looked up as Key in the parent and in the
        // child.
        box->RelationFields = u"Key";
    }
    // The N values the child's recordset walks now.
    std::vector<int32_t> ChildNumbers() {
        CVXRecordset* rs = child->GetDetailRecordset();
        std::vector<int32_t> out;
        // Under a relation the count covers just the matching records, and it bounds the walk. The
        // walk moves the child's cursor.
        const int32_t count = rs->RecordCount();
        rs->First();
        for (int32_t i = 0; i < count; ++i, rs->Next())
            out.push_back(rs->FieldByName(u"N")->GetAsInteger());
        return out;
    }
    CVXControls controls;
    // Borrowed pointers: the control list holds the box, and the box holds the child until
    // SetReport replaces it.
    CVXSubReport* box;
    CVXReport* child;
};

}  // namespace

TEST_F(DataBound, SubReportRelationIndexGroupsChildRecords) {
    CVXRecordset* parent = Fill(report, {{u"Key", kFieldString}}, {{u"A"}, {u"C"}, {u"B"}});
    SubReportFixture f(report);
    // Built once, while all child records are still visible; each PrepareData below then picks the
    // group for the current parent record.
    f.box->BuildRelationIndex();
    ASSERT_TRUE(f.box->IsRelationIndexBuilt());

    const int32_t before = f.child->PreparationNumber;
    f.box->PrepareData();  // parent record A
    EXPECT_EQ(f.ChildNumbers(), (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(f.child->DataFetched);
    // Each preparation raises the child's number by one, which separates its reads from those for
    // the previous parent record.
    EXPECT_EQ(f.child->PreparationNumber, before + 1);

    parent->Next();  // C: no child records
    f.box->PrepareData();
    EXPECT_EQ(f.child->GetDetailRecordset()->RecordCount(), 0);
    EXPECT_TRUE(f.ChildNumbers().empty());

    parent->Next();  // B
    f.box->PrepareData();
    EXPECT_EQ(f.ChildNumbers(), (std::vector<int32_t>{2}));

    f.box->ReleaseData(true);
    // The child's run ended, its records stay for the next parent record.
    EXPECT_EQ(f.child->RunCounter, 0);
    EXPECT_FALSE(f.child->DataGenerated);
    EXPECT_EQ(f.ChildNumbers(), (std::vector<int32_t>{1, 2, 3}));
    // The index outlives the release: going back to A finds records 1 and 3 again without another
    // build.
    parent->First();  // A again
    ASSERT_TRUE(f.box->PrepareData());
    EXPECT_EQ(f.ChildNumbers(), (std::vector<int32_t>{1, 3}));
    f.box->ReleaseData(false);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DataBound, SubReportWithoutIndexAndChildOwnership) {
    Fill(report, {{u"Key", kFieldString}}, {{u"A"}});
    SubReportFixture f(report);
    // A box in a page header does not repeat per record: no index.
    auto* header = report.EnsurePageHeader()->Controls.Add(vxctSubReport)->AsSubReport();
    header->RelationFields = u"Key";
    header->GetReport()->EnsureDetailGrid();
    header->BuildRelationIndex();
    EXPECT_FALSE(header->IsRelationIndexBuilt());
    // Unknown relation fields: no index either.
    f.box->RelationFields = u"Nothing";
    f.box->BuildRelationIndex();
    EXPECT_FALSE(f.box->IsRelationIndexBuilt());
    // Records in place before the child's run (loaded by program) serve every generation and
    // are released with the parent's run; releasing twice ends the child's level once.
    ASSERT_TRUE(f.box->PrepareData());
    EXPECT_TRUE(f.box->IsDataPrepared());
    EXPECT_EQ(f.child->RunCounter, 1);
    f.box->ReleaseData(false);
    f.box->ReleaseData(false);
    EXPECT_FALSE(f.box->IsDataPrepared());
    // Two releases leave a single entry. The child is only noted for release with the parent's
    // run, so its records can still be read on the next line.
    EXPECT_EQ(report.GetDeferredDataReleases(), (std::vector<CVXReport*>{f.child}));
    // With no index nothing narrows the child, so all three records are walked.
    EXPECT_EQ(f.ChildNumbers(), (std::vector<int32_t>{1, 2, 3}));

    // A shared child is only detached; an owned one is deleted (the sanitizer checks both).
    CVXReport shared;
    f.box->RelationFields = u"Key";
    f.box->BuildRelationIndex();
    EXPECT_TRUE(f.box->IsRelationIndexBuilt());
    // Replacing the child drops the index built for it. The old child was owned by the box, so
    // f.child must not be used from here on.
    f.box->SetReport(&shared);
    EXPECT_FALSE(f.box->IsRelationIndexBuilt());
    EXPECT_FALSE(f.box->OwnsReport());
    EXPECT_EQ(shared.GetParentReport(), &report);
    EXPECT_FALSE(shared.GetIsBlank());  // a blank report takes the current child's content
    // Passing null detaches the shared report and leaves the box owning its child again.
    f.box->SetReport(nullptr);
    EXPECT_EQ(shared.GetParentReport(), nullptr);
    EXPECT_TRUE(f.box->OwnsReport());
    f.box->SetReport(&shared);
    // The shared report is declared after the fixture and is destroyed before it, so the box has
    // to let go of it first. f.box is not used after this.
    f.controls.RemoveControl(f.box);
    EXPECT_EQ(shared.GetParentReport(), nullptr);
}
