// The design report: its fresh values, names of new objects, the margins on the rotated design
// surface, snapping to the design grid, the property setters' ranges, object paths, unit changes
// and the structure edits.
#include <gtest/gtest.h>

#include <cmath>

#include "core/lang.h"
#include "core/recordingui.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designreport.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "render/graphics/screenmetrics.h"

using namespace designtest;

namespace report_test {

// The factor of a centimetre at 96 pixels per inch: 1/256 pixels per cm.
constexpr double kCmFactor = 96 / 2.54 * 256;

class DesignReport : public DesignReportTest {
protected:
    std::string Text(int id) { return U8(marvane::GetLangText(id)); }
};

TEST_F(DesignReport, AFreshReport) {
    EXPECT_EQ(report.Lock, 0);
    EXPECT_EQ(report.Unit, 1);
    EXPECT_EQ(report.CodePage, 65001);
    EXPECT_EQ(report.BackColor, 0xFFFFFFu);
    EXPECT_TRUE(report.ShowGrid);
    EXPECT_TRUE(report.AlignToGrid);
    EXPECT_EQ(report.GridColsPerUnit, 5);
    EXPECT_EQ(report.GridRowsPerUnit, 5);
    EXPECT_EQ(report.PageDivideCount, 1);
    EXPECT_TRUE(report.PrintAsDesignPaper);
    EXPECT_FALSE(report.MonoPrint || report.MirrorMargins || report.AbortOnError ||
                 report.ContinuePrint || report.PageDivideLine);
    EXPECT_EQ(report.WatermarkAlignment, 3);
    EXPECT_EQ(report.WatermarkSizeMode, 1);
    EXPECT_EQ(report.TOCColumnCount, 1);
    EXPECT_EQ(report.RulerDivisions, 5);
    EXPECT_DOUBLE_EQ(report.GetUnitFactors().horizontal, kCmFactor);
    EXPECT_EQ(report.GetImageList().GetCount(), 0);
    EXPECT_EQ(report.GetFloatSection().GetTrickCell().GetControlCount(), 0u);
    EXPECT_TRUE(report.IsBlank());
    EXPECT_NE(report.GetFont(), nullptr);
    EXPECT_TRUE(report.IsUnlocked());
    // Identity.
    EXPECT_EQ(report.GetObjectType(), 1);
    EXPECT_EQ(report.GetClassId(), dsclass::kReport);
    EXPECT_EQ(U8(report.GetTypeText()), Text(23026));
    host.localized = false;
    EXPECT_EQ(report.GetTypeText(), u"Report");
    ObjectPath path;
    report.AppendObjectPath(path);
    EXPECT_EQ(path, (ObjectPath{{1, 0, 0}}));
    EXPECT_EQ(report.FindObjectByPath(path), &report);
    // Without controls or sections nothing may be inserted, unless the free layout allows it.
    EXPECT_FALSE(report.CanInsertControl());
    host.freeLayout = true;
    EXPECT_TRUE(report.CanInsertControl());
    host.blocksInsertion = true;
    EXPECT_FALSE(report.CanInsertControl());
}

// New objects are named with one more than the largest number in use after their prefix.
TEST_F(DesignReport, NamesOfNewObjects) {
    EXPECT_EQ(report.AddReportHeader().GetName(), u"ReportHeader1");
    report.GetReportHeader(0).SetName(u"reportheader7");
    report.AddReportFooter().SetName(u"ReportHeaderX");  // not a number
    report.AddReportFooter().SetName(u"ReportHeader");   // no digits
    // A suffix too long for a number is skipped, not wrapped around.
    report.AddReportFooter().SetName(u"ReportHeader99999999999999999999");
    report.AddReportFooter().SetName(u"ReportHeader2147483647");
    EXPECT_EQ(report.AddReportHeader().GetName(), u"ReportHeader8");
    report.GetReportFooter(3).SetName(u"ReportHeader2147483646");
    EXPECT_EQ(report.NewSectionName(u"ReportHeader"), u"ReportHeader2147483647");
    EXPECT_EQ(report.NewSectionNameOfType(3), u"ReportFooter1");
    EXPECT_EQ(report.NewControlName(1), u"StaticBox1");

    report.AddNewParameter().SetName(u"Parameter1");
    report.AddNewParameter().SetName(u"parameter9");
    EXPECT_EQ(report.AddNewParameter().GetName(), u"Parameter10");
    EXPECT_EQ(report.FindParameterByName(u"PARAMETER10"), &report.GetParameter(2));
    EXPECT_EQ(report.FindParameterByName(u""), nullptr);

    CDSRecordset recordset(report, report);
    recordset.AddNewField().SetName(u"Field1");
    recordset.AddNewField().SetName(u"field5");
    EXPECT_EQ(recordset.AddNewField().GetName(), u"Field6");
    EXPECT_EQ(recordset.IndexOfFieldName(u"FIELD6"), 2);
    EXPECT_EQ(recordset.IndexOfFieldName(u"none"), -1);
}

// Adding, moving and removing sections runs inside the section-change bracket.
TEST_F(DesignReport, SectionEditsRebuildTheWindows) {
    host.TakeDelivered();
    CDSReportHeader& first = report.AddReportHeader();
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"destroy windows", "rebuild windows", "update layout"}));
    EXPECT_EQ(host.selection, (std::vector<CDSObject*>{&report}));
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeSections, nullptr}}));
    CDSReportHeader& second = report.AddReportHeader();
    CDSReportHeader& third = report.AddReportHeader();
    // The first of three moved to position 2 goes to the end; its path follows.
    first.MoveToPosition(2);
    EXPECT_EQ(&report.GetReportHeader(0), &second);
    EXPECT_EQ(&report.GetReportHeader(2), &first);
    ObjectPath path;
    first.AppendObjectPath(path);
    EXPECT_EQ(path, (ObjectPath{{6, 0, 2}}));
    EXPECT_EQ(first.GetSiblingIndex(), 2);
    report.SetReportHeaderOrder(third, 7);  // outside 0..2: nothing
    EXPECT_EQ(&report.GetReportHeader(1), &third);
    // A parameter moves without being deleted, and the Parameters node is told.
    CDSParameter& a = report.AddNewParameter();
    CDSParameter& b = report.AddNewParameter();
    host.TakeDelivered();
    report.SetParameterOrder(a, 1);
    EXPECT_EQ(&report.GetParameter(0), &b);
    EXPECT_EQ(host.TakeDelivered(),
              (std::vector<RecordingHost::Note>{{kChangeLayout, &report.GetParameterRoot()}}));
    // The page header is made once; deleting it through the delete command leaves none.
    CDSPageHeader& header = report.CreatePageHeader();
    EXPECT_FALSE(report.IsBlank());
    CDSObject::Delete(header);
    EXPECT_EQ(report.GetPageHeader(), nullptr);
    // The floating section cannot be deleted directly: the information text, nothing else.
    CDSObject::Delete(report.GetFloatSection());
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(U8(messages.ui.shown[0].text), Text(26053));
    // A detail grid needs its part of the model.
    EXPECT_NE(RefusalOf([&] { report.CreateDetailGrid(); }).find(u"detail grid"),
              std::u16string::npos);
}

TEST_F(DesignReport, ObjectPathsFindTheirObjects) {
    CDSPageHeader& header = report.CreatePageHeader();
    CDSPageFooter& footer = report.CreatePageFooter();
    report.AddReportHeader();
    report.AddReportHeader();
    report.AddReportFooter();
    report.AddNewParameter();
    report.AddNewParameter();
    std::vector<CDSObject*> objects = {&report,
                                       &header,
                                       &footer,
                                       &report.GetReportHeader(1),
                                       &report.GetReportFooter(0),
                                       &report.GetParameter(1),
                                       &report.GetImageList(),
                                       &report.GetFloatSection().GetTrickCell()};
    for (CDSObject* o : objects) {
        SCOPED_TRACE(U8(o->GetNameOrTypeName()));
        ObjectPath path;
        o->AppendObjectPath(path);
        EXPECT_EQ(report.FindObjectByPath(path), o);
    }
    // A position past the end finds the last one; an empty list nothing.
    EXPECT_EQ(report.FindChildByPathStep({6, 0, 10}), &report.GetReportHeader(1));
    EXPECT_EQ(report.FindChildByPathStep({7, 0, 3}), &report.GetReportFooter(0));
    EXPECT_EQ(report.FindChildByPathStep({9, 0, 0}), nullptr);
    CDSReport empty(&host, nullptr);
    EXPECT_EQ(empty.FindChildByPathStep({2, 0, 0}), nullptr);
    EXPECT_EQ(empty.FindObjectByPath({{6, 0, 0}}), nullptr);
    EXPECT_EQ(empty.FindObjectByPath({{9, 0, 0}}), nullptr);
    // A recreated parameter and report footer stand at their positions.
    CDSObject* made = report.RecreateObjectAtPath({{2, 0, 1}});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&report.GetParameter(1), made);
    EXPECT_EQ(report.GetParameterCount(), 3u);
    CDSObject* footer0 = report.RecreateObjectAtPath({{7, 0, 0}});
    EXPECT_EQ(footer0, &report.GetReportFooter(0));
    EXPECT_EQ(report.GetReportFooterCount(), 2u);
    EXPECT_EQ(report.RecreateObjectAtPath({{9, 0, 0}}), nullptr);
}

// The margins lie on the edges of the design surface as the paper is turned.
TEST_F(DesignReport, MarginsByRotation) {
    const DSUnitFactors& f = report.GetUnitFactors();
    report.LeftMargin.SetUnitsX(1, f);
    report.TopMargin.SetUnitsY(2, f);
    report.RightMargin.SetUnitsX(3, f);
    report.BottomMargin.SetUnitsY(4, f);
    const struct {
        int32_t rotation;
        double left, top, right, bottom;  // the margins (cm) at the surface's edges
    } rows[] = {
        {0, 1, 2, 3, 4}, {1, 2, 3, 4, 1},  // a quarter turn: the top margin on the left
        {2, 3, 4, 1, 2}, {3, 4, 1, 2, 3}, {7, 1, 2, 3, 4},  // any other value: unturned
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rotation);
        report.PrintRotation = r.rotation;
        auto device = [&](double cm) { return static_cast<int32_t>(cm * kCmFactor + 0.5); };
        EXPECT_EQ(report.GetLayoutLeftMargin(), device(r.left));
        EXPECT_EQ(report.GetLayoutTopMargin(), device(r.top));
        EXPECT_EQ(report.GetLayoutRightMargin(), device(r.right));
        EXPECT_EQ(report.GetLayoutBottomMargin(), device(r.bottom));
        EXPECT_DOUBLE_EQ(report.GetLayoutLeftMarginValue(), r.left);
        EXPECT_DOUBLE_EQ(report.GetLayoutRightMarginValue(), r.right);
    }
    // With rotation 1 a drag of the left margin changes the top margin, through the vertical
    // factor (taller pixels than wide ones).
    SetScreenMetrics(96, 120, 1, 1);
    report.UpdateUnitFactors();
    SetScreenMetrics(96, 96, 1, 1);
    report.PrintRotation = 1;
    const double left = report.LeftMargin.units;
    EXPECT_TRUE(report.SetLayoutLeftMargin(10000));
    EXPECT_FALSE(report.SetLayoutLeftMargin(10000));
    EXPECT_EQ(report.TopMargin.device, 10000);
    EXPECT_DOUBLE_EQ(report.TopMargin.units, 10000 / (120 / 2.54 * 256));
    EXPECT_EQ(report.LeftMargin.units, left);
    report.UpdateUnitFactors();
}

TEST_F(DesignReport, SnappingToTheDesignGrid) {
    // 96 pixels per inch, 5 columns per centimetre: a step of 1935.1 units.
    EXPECT_NEAR(report.GetGridStepX(), 1935.1, 0.05);
    EXPECT_NEAR(report.GetGridStepY(), 1935.1, 0.05);
    EXPECT_EQ(report.SnapToGridX(2900), 1935);
    EXPECT_EQ(report.SnapToGridX(3000), 3870);
    EXPECT_EQ(report.SnapToGridY(9675), 9676);  // 5 steps: one centimetre
    host.shiftDown = true;
    EXPECT_EQ(report.SnapToGridX(2900), 2900);
    VXRect held{1, 2, 3, 4};
    report.SnapRectToGrid(held);
    EXPECT_EQ(held, (VXRect{1, 2, 3, 4}));
    host.shiftDown = false;
    VXRect rect{2900, 100, 5000, 2000};
    report.SnapRectToGrid(rect);
    EXPECT_EQ(rect, (VXRect{1935, 0, 5805, 1935}));

    // A moved rectangle keeps its width while one object is selected; a resized one snaps.
    report.Select(false);
    VXRect moved{2900, 0, 2900 + 1000, 500};
    report.SnapMovedRectToGrid(moved, VXRect{0, 0, 1000, 500});
    EXPECT_EQ(moved, (VXRect{1935, 0, 2935, 500}));
    VXRect resized{0, 0, 3000, 500};
    report.SnapMovedRectToGrid(resized, VXRect{0, 0, 1000, 500});
    EXPECT_EQ(resized, (VXRect{0, 0, 3870, 500}));
    host.selection.push_back(&report);  // two selected: nothing snaps
    VXRect two{2900, 0, 3900, 500};
    report.SnapMovedRectToGrid(two, VXRect{0, 0, 1000, 500});
    EXPECT_EQ(two, (VXRect{2900, 0, 3900, 500}));

    report.AlignToGrid = false;
    EXPECT_EQ(report.SnapToGridX(2900), 2900);
    EXPECT_EQ(report.GetGridStepX(), 256);
    EXPECT_EQ(report.GetGridStepY(), 256);
}

// The setters refuse values out of range with their texts before any step or change; accepted
// values record one step each; an unchanged value records nothing.
TEST_F(DesignReport, PropertyRanges) {
    const DSClassId id = dsclass::kReport;
    const std::u16string columns = marvane::GetLangText(26565);
    const std::u16string rows = marvane::GetLangText(26566);
    const std::u16string invalid = marvane::GetLangText(24214);
    const struct {
        const char* what;
        std::function<std::u16string()> write;
        std::u16string refusal;
        size_t steps;
    } cases[] = {
        {"columns 0", [&] { return WriteProperty<int32_t>(u"GridColsPerUnit", id, report, 0); },
         columns, 0},
        {"columns 51", [&] { return WriteProperty<int32_t>(u"GridColsPerUnit", id, report, 51); },
         columns, 0},
        {"columns 50", [&] { return WriteProperty<int32_t>(u"GridColsPerUnit", id, report, 50); },
         u"", 1},
        {"columns 1", [&] { return WriteProperty<int32_t>(u"GridColsPerUnit", id, report, 1); },
         u"", 2},
        {"rows 0", [&] { return WriteProperty<int32_t>(u"GridRowsPerUnit", id, report, 0); }, rows,
         2},
        {"rows 50", [&] { return WriteProperty<int32_t>(u"GridRowsPerUnit", id, report, 50); }, u"",
         3},
        {"divide 0", [&] { return WriteProperty<int32_t>(u"PageDivideCount", id, report, 0); },
         invalid, 3},
        {"divide 21", [&] { return WriteProperty<int32_t>(u"PageDivideCount", id, report, 21); },
         invalid, 3},
        {"divide 20", [&] { return WriteProperty<int32_t>(u"PageDivideCount", id, report, 20); },
         u"", 4},
        {"spacing 5 cm",
         [&] { return WriteProperty<double>(u"PageDivideSpacing", id, report, 5.0); }, u"", 5},
        {"spacing 5.01 cm",
         [&] { return WriteProperty<double>(u"PageDivideSpacing", id, report, 5.01); }, invalid, 5},
        {"spacing -0.1",
         [&] { return WriteProperty<double>(u"PageDivideSpacing", id, report, -0.1); }, invalid, 5},
        {"toc 11", [&] { return WriteProperty<int32_t>(u"TOCColumnCount", id, report, 11); },
         invalid, 5},
        {"toc 10", [&] { return WriteProperty<int32_t>(u"TOCColumnCount", id, report, 10); }, u"",
         6},
        {"same back colour",
         [&] { return WriteProperty<uint32_t>(u"BackColor", id, report, 0xFFFFFFu); }, u"", 6},
        {"same unit", [&] { return WriteProperty<int32_t>(u"Unit", id, report, 1); }, u"", 6},
        {"unit 3", [&] { return WriteProperty<int32_t>(u"Unit", id, report, 3); }, invalid, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.write(), c.refusal) << c.what;
        EXPECT_EQ(host.history.GetStepCount(), c.steps) << c.what;
    }
    EXPECT_EQ(report.GridColsPerUnit, 1);
    EXPECT_EQ(report.GridRowsPerUnit, 50);
    EXPECT_EQ(report.PageDivideCount, 20);
    EXPECT_EQ(report.PageDivideSpacing, 5.0);
    EXPECT_EQ(report.TOCColumnCount, 10);

    // In inches the spacing's limit is 5 / 2.54 inch: 2 inches (5.08 cm) are refused.
    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 2), u"");
    EXPECT_EQ(WriteProperty<double>(u"PageDivideSpacing", id, report, 2.0), invalid);
    EXPECT_EQ(WriteProperty<double>(u"PageDivideSpacing", id, report, 1.9), u"");
    EXPECT_TRUE(messages.ui.shown.empty());
}

// Unit changes: the page lengths convert, the grid counts convert the other way and stay within
// 1 and 100, the printer offsets keep their numbers, the sections their physical heights.
TEST_F(DesignReport, UnitChanges) {
    SetA4Paper();
    report.PrintOffsetX.SetUnitsX(0.5, report.GetUnitFactors());
    CDSReportHeader& header = report.AddReportHeader();
    EXPECT_DOUBLE_EQ(header.Height.units, 3.0);
    host.TakeDelivered();
    const DSClassId id = dsclass::kReport;

    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 2), u"");
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeUnits, nullptr},
                                                                      {kChangeObject, nullptr}}));
    EXPECT_NEAR(report.PaperWidth.units, 8.2677165354, 1e-9);
    EXPECT_EQ(report.GridColsPerUnit, 13);
    EXPECT_EQ(report.RulerDivisions, 10);
    EXPECT_DOUBLE_EQ(report.GetUnitFactors().horizontal, 96 * 256.0);
    EXPECT_EQ(report.PrintOffsetX.units, 0.5);
    EXPECT_NEAR(header.Height.units, 1.1811, 1e-4);
    // A new page header in an inch report is 1.5 cm high.
    EXPECT_NEAR(report.CreatePageHeader().Height.units, 0.5906, 1e-4);

    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 1), u"");
    EXPECT_DOUBLE_EQ(report.PaperWidth.units, 21.0);
    EXPECT_EQ(report.GridColsPerUnit, 5);
    EXPECT_DOUBLE_EQ(header.Height.units, 3.0);
    // The unit set to itself does nothing at all.
    host.TakeDelivered();
    const size_t steps = host.history.GetStepCount();
    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 1), u"");
    EXPECT_TRUE(host.TakeDelivered().empty());
    EXPECT_EQ(host.history.GetStepCount(), steps);

    // One column per inch is 0.39 per centimetre: kept at 1, not 0 (the dots and snapping
    // divide by it); 50 per centimetre stop at 100 per inch.
    report.GridColsPerUnit = 50;
    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 2), u"");
    EXPECT_EQ(report.GridColsPerUnit, 100);
    report.GridColsPerUnit = 1;
    report.GridRowsPerUnit = 1;
    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 1), u"");
    EXPECT_EQ(report.GridColsPerUnit, 1);
    EXPECT_EQ(report.GridRowsPerUnit, 1);
    EXPECT_GT(report.GetGridStepX(), 0);

    // Undone, the unit change comes back with the section heights.
    ASSERT_EQ(WriteProperty<int32_t>(u"Unit", id, report, 2), u"");
    host.history.Undo();
    EXPECT_EQ(report.Unit, 1);
    EXPECT_DOUBLE_EQ(report.PaperWidth.units, 21.0);
    EXPECT_NEAR(header.Height.units, 3.0, 1e-12);
    for (const auto& m : messages.ui.shown) ADD_FAILURE() << U8(m.text);
}

// The pictures of the HTML texts, by 1-based number in the image list.
TEST_F(DesignReport, ImagesByNumberAndTheImageListDialog) {
    CVXReport engine;
    engine.GetImageList().AddFromMemory("\x01\x02", 2);
    engine.GetImageList().AddFromMemory("\x03\x04\x05", 3);
    report.GetImageList().ReloadFromEngine(engine, 1);
    EXPECT_EQ(report.GetImage(0), nullptr);
    ASSERT_NE(report.GetImage(2), nullptr);
    EXPECT_EQ(report.GetImage(2)->GetByteCount(), 3);
    EXPECT_EQ(report.GetImage(3), nullptr);

    // The dialog edits a copy; its OK replaces the list with one undo step.
    struct Dialogs : IDesignDialogs {
        DSDialogResult ShowTextLoadDialog(const std::u16string&) override { return {}; }
        bool ShowImageListDialog(CDSImageList& images) override {
            seen = images.GetCount();
            images.Clear();
            return accept;
        }
        int seen = -1;
        bool accept = false;
    } dialogs;
    EXPECT_FALSE(report.EditImageList());  // no dialog service
    host.dialogs = &dialogs;
    EXPECT_FALSE(report.EditImageList());
    EXPECT_EQ(dialogs.seen, 2);
    EXPECT_EQ(report.GetImageList().GetCount(), 2);
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    dialogs.accept = true;
    EXPECT_TRUE(report.EditImageList());
    EXPECT_EQ(report.GetImageList().GetCount(), 0);
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    host.history.Undo();
    EXPECT_EQ(report.GetImageList().GetCount(), 2);
    EXPECT_TRUE(messages.ui.shown.empty());
}

// Copy out writes the floating section only when it holds controls, and leaves the designer's
// template location on the copy.
TEST_F(DesignReport, CopyOutOfAnEmptyFloatingSection) {
    CVXReport main;
    main.LatestLoadedFile = u"/templates/main.vxf";
    host.mainReport = &main;
    CVXReport engine;
    engine.EnsureFloatControls();
    report.Title = u"T";
    report.SaveToEngine(engine, 1);
    EXPECT_FALSE(engine.GetHasFloatControl());
    EXPECT_EQ(engine.Title, u"T");
    EXPECT_EQ(engine.LatestLoadedFile, u"/templates/main.vxf");
}

}  // namespace report_test
