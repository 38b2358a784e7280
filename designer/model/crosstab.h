// The design-time cross table: the settings by which the engine expands a detail grid whose
// IsCrossTab is set into a cross table. Every design detail grid owns one from its creation to
// its end, also while IsCrossTab is off; the explorer shows it only while IsCrossTab is on.
//
// Besides plain values it relates objects it does not own: the horizontal and vertical cross
// fields and the fields left out of the sums (fields of the grid's recordset), five column lists
// (columns of the grid) and the two date parameters of a period cross (report parameters). Each
// related object lists the cross table among its referrers: a deleted field, column or parameter
// leaves the relation, and comes back into it when it is added again under the awaited key.
//
// Failures: the property setters refuse unknown names (26563 field, 26561 column, 26562
// parameter) before anything changes. Copying in never fails on names: a name that finds nothing
// is kept as it stands and written back (see bindings.h). Designer window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "designer/model/bindings.h"

namespace vexil {

class CDSDetailGrid;
class DSPropertyBuilder;

class CDSCrossTab : public CDSObject, public CObjectAttachee {
public:
    // Defaults, empty relations; the grid is parent and gives the report.
    explicit CDSCrossTab(CDSDetailGrid& grid);
    // Leaves every related object's referrer list.
    ~CDSCrossTab() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 20; }
    std::u16string GetTypeName() const override { return u"CrossTab"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kCrossTab; }
    // The cross table goes only with its grid (IsCrossTab switches it off).
    CDSObject* GetDeleteTarget() override { return nullptr; }
    // The cross table of the scratch report's detail grid (the grid made and switched to a cross
    // table when it is not one).
    CVXObject* CreateEngineObject() override;
    // {20, 0, 0} alone: a report has one cross table at most.
    void AppendObjectPath(ObjectPath& path) const override { path.push_back({20, 0, 0}); }
    CDSObject* GetParentObject() const override;
    // Always the only selected object, whatever `extend` says.
    void Select(bool extend) override;
    // The values; the field lists against the grid's recordset, the column lists against the
    // report's detail grid, the parameters by name.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    // The values; each relation as its text (names joined by ';', a parameter's name or empty).
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void AfterLoad() override { Reattach(); }
    void BeforeLoad() override { Detach(); }

    // ---- CObjectAttachee: the ten relations ----
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    CDSDetailGrid& GetGrid() const { return grid_; }

    // ---- Values ----
    std::u16string PercentFormat = u"0.##%";
    bool HTotalAtFirst = false;
    bool HResort = true;
    bool HSortAsc = true;
    bool VResort = true;
    bool VSortAsc = true;
    bool GroupAutoSum = true;
    int32_t ListCols = 1;
    int32_t TotalCols = 0;
    int32_t SubtotalCols = 0;
    int32_t HCrossPeriodType = 0;  // VXPeriodType, 0 None

    // ---- Relations ----
    DSTargetBinding BeginDateParameter{1, nullptr, {}};
    DSTargetBinding EndDateParameter{2, nullptr, {}};
    ObjectRelOptionList HCrossFields{*this, 1, false};
    ObjectRelOptionList VCrossFields{*this, 2, false};
    ObjectRelOptionList DisabledSumFields{*this, 3, false};
    ObjectRelList HPercentColumns{*this, 1};
    ObjectRelList VPercentColumns{*this, 2};
    ObjectRelList TotalHPercentColumns{*this, 3};
    ObjectRelList TotalVPercentColumns{*this, 4};
    ObjectRelList TotalExcludeColumns{*this, 5};

private:
    CDSDetailGrid& grid_;
};

}  // namespace vexil
