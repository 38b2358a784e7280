// What the control tests share: a detail grid as its part of the model will offer it to the
// controls (columns at positions with their geometry, a recordset of typed fields), a report
// header with its cell to put controls in, and a dialog service that records what it was asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/strings.h"
#include "designer/model/bindings.h"
#include "designer/model/controls.h"
#include "designer/model/recordset.h"
#include "designer/model/textboxes.h"
#include "designreport.h"

namespace designtest {

class FakeGrid;

// A detail-grid column: its place in the grid (design units).
class FakeColumn : public CDSBindTargetObject {
public:
    FakeColumn(FakeGrid& grid, CDSReport& report, int32_t left, int32_t width);
    std::u16string GetTypeText() const override { return u"Column"; }
    void AppendObjectPath(ObjectPath& path) const override;
    int32_t left, width;

private:
    FakeGrid& grid_;
};

// The grid: columns in display order, a recordset, the border and line widths column alignment
// reads, and where its x positions lie in a cell (`origin`).
class FakeGrid : public CDSObject, public IDetailGridBinding, public IDSGridColumnLayout {
public:
    explicit FakeGrid(CDSReport& report)
        : CDSObject(&report, &report, 0), recordset(*this, report), report_(report) {}
    std::u16string GetTypeText() const override { return u"DetailGrid"; }
    void AppendObjectPath(ObjectPath& path) const override { path.push_back({9, 0, 0}); }
    CDSObject* FindChildByPathStep(const PathStep& step) override {
        if (step.kind == 10) return &recordset;
        if (step.kind == 12 && step.position >= 0 &&
            step.position < static_cast<int32_t>(columns.size()))
            return columns[static_cast<size_t>(step.position)].get();
        return nullptr;
    }

    // ---- IDetailGridBinding
    CDSObject& GetGridObject() override { return *this; }
    IBindTarget* FindColumnByName(const std::u16string& name) override {
        for (auto& c : columns)
            if (marvane::StringCompareNoCase(c->GetName(), name) == 0) return c.get();
        return nullptr;
    }
    CObjectAttacher& GetEdgeReferrers() override { return edges; }
    IFieldContainer* GetRecordset() override { return &recordset; }
    IDSGridColumnLayout* GetColumnLayout() override { return this; }

    // ---- IDSGridColumnLayout
    int32_t GetColumnCount() override { return static_cast<int32_t>(columns.size()); }
    IBindTarget* GetColumn(int32_t index) override {
        return columns[static_cast<size_t>(index)].get();
    }
    int32_t GetColumnLeft(IBindTarget& column) override {
        return static_cast<FakeColumn&>(column.GetTargetObject()).left;
    }
    int32_t GetColumnWidth(IBindTarget& column) override {
        return static_cast<FakeColumn&>(column.GetTargetObject()).width;
    }
    int32_t GetLeftBorderWidth() override { return leftBorder; }
    int32_t GetRightBorderWidth() override { return rightBorder; }
    int32_t GetColumnLineWidth() override { return columnLine; }
    bool PrintsGridBorder(const CDSCellRoot&) override { return printsBorder; }
    int32_t GridToCellX(const CDSCellRoot&, int32_t x) override { return x - origin; }

    FakeColumn& AddColumn(const std::u16string& name, int32_t left, int32_t width) {
        columns.push_back(std::make_unique<FakeColumn>(*this, report_, left, width));
        columns.back()->SetName(name);
        return *columns.back();
    }
    CDSField& AddField(const std::u16string& name, int32_t type) {
        CDSField& f = recordset.AddNewField();
        f.SetName(name);
        f.Type = type;
        return f;
    }
    int32_t IndexOf(const FakeColumn& column) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].get() == &column) return static_cast<int32_t>(i);
        return -1;
    }

    CDSRecordset recordset;
    std::vector<std::unique_ptr<FakeColumn>> columns;
    CObjectAttacher edges;
    int32_t leftBorder = 0, rightBorder = 0, columnLine = 0, origin = 0;
    bool printsBorder = false;

private:
    CDSReport& report_;
};

inline FakeColumn::FakeColumn(FakeGrid& grid, CDSReport& report, int32_t l, int32_t w)
    : CDSBindTargetObject(&grid, &report, 0), left(l), width(w), grid_(grid) {}

inline void FakeColumn::AppendObjectPath(ObjectPath& path) const {
    grid_.AppendObjectPath(path);
    path.push_back({12, 0, grid_.IndexOf(*this)});
}

inline const DSDetailGridPart kFakeGridPart = {
    [](CDSReport& report) -> std::unique_ptr<CDSObject> {
        return std::make_unique<FakeGrid>(report);
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The dialogs the controls open: each answers `accept` with `text` and records what it was asked.
struct RecordingDialogs : IDesignDialogs {
    DSDialogResult Answer(const std::string& what, const std::u16string& shown) {
        asked.push_back(what + ":" + U8(shown));
        return {accept, text};
    }
    DSDialogResult ShowTextLoadDialog(const std::u16string& t) override {
        return Answer("text", t);
    }
    DSDialogResult ShowMemoTextDialog(const std::u16string& t) override {
        return Answer("memo", t);
    }
    DSDialogResult ShowEventScriptDialog(const std::u16string& t, int32_t title) override {
        return Answer("script " + std::to_string(title), t);
    }
    DSDialogResult ShowFormatDialog(int32_t type, const std::u16string& f) override {
        return Answer("format " + std::to_string(type), f);
    }
    DSDialogResult ShowExpressionBuilder(const std::u16string& e) override {
        return Answer("expression", e);
    }
    DSDialogResult ShowOpenFileDialog(const std::u16string& kind,
                                      const std::u16string& extension) override {
        return Answer("file " + U8(extension), kind);
    }
    bool accept = false;
    std::u16string text;
    std::vector<std::string> asked;
};

// A report header 16 cm wide and 3 cm high on A4, its cell ready for controls.
class DesignControlTest : public DesignReportTest {
protected:
    void SetUp() override {
        DesignReportTest::SetUp();
        host.dialogs = &dialogs;
        SetA4Paper();
        header = &report.AddReportHeader();
        header->SetHeightValue(3.0);
        header->LayoutCells(true);
        cell = &header->GetTrickCell();
    }
    void TearDown() override {
        host.dialogs = nullptr;
        DesignReportTest::TearDown();
    }

    // A new named control of the type in the header's cell.
    template <class T = CDSControl>
    T& Add(int32_t type) {
        return static_cast<T&>(cell->AddControl(type, true));
    }
    // A detail grid with its part (a report has at most one).
    FakeGrid& Grid() {
        RegisterDesignParts(&GetDesignControlsPart(), &kFakeGridPart);
        if (!report.GetDetailGrid()) report.CreateDetailGrid();
        return static_cast<FakeGrid&>(*report.GetDetailGrid());
    }
    static int32_t Cm(double cm) { return static_cast<int32_t>(cm * 96 / 2.54 * 256 + 0.5); }

    RecordingDialogs dialogs;
    CDSReportHeader* header = nullptr;
    CDSTrickCell* cell = nullptr;
};

}  // namespace designtest
