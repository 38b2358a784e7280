/*
 * Builds the process-wide property tables once and answers lookups in them.
 * InitTemplatePropertyTables runs the class builders, installs the value handlers and sets
 * g_registered last. Add keeps a table sorted, which the binary search in Find depends on.
 * FindPropertyEntry climbs from a class's table to those of its base classes and adjusts the
 * object pointer on the way; the kind of the entry it finds selects the operation that
 * GetValueHandler returns.
 */
#include "engine/model/template/proptable.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/cell.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/font.h"
#include "engine/model/report/object.h"
#include "engine/model/report/parameter.h"
#include "engine/model/controls/picture.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/template/decoder.h"
#include "engine/model/values/values.h"

namespace vexil {

namespace {

// Constant-initialised: no work before the registration.
VXValueHandler g_valueHandlers[kPropertyKindCount] = {};
// Becomes true after the tables and handlers are complete, so a thread that reads true with
// acquire ordering also sees their contents.
std::atomic<bool> g_registered{false};
// Makes simultaneous first callers wait for one registration instead of filling the same tables
// together.
std::mutex g_registrationLock;

}  // namespace

// The returned reference holds only until the next Add on this table, because an insertion can
// move the entries. The key's characters are not copied, so they must outlive the table.
VXPropertyEntry& VXPropertyTable::Add(const char16_t* key) {
    const std::u16string_view k(key);
    auto it = std::lower_bound(entries.begin(), entries.end(), k,
                               [](const auto& e, std::u16string_view x) { return e.first < x; });
    if (it != entries.end() && it->first == k) {
        // Cleared completely, so that a field address or range from the earlier entry cannot
        // linger beside a new setter.
        it->second = VXPropertyEntry{};
        return it->second;
    }
    // Inserted at the place the search found, which keeps the order: "Name" goes between "Left"
    // and "Top".
    return entries.emplace(it, k, VXPropertyEntry{})->second;
}

const VXPropertyEntry* VXPropertyTable::Find(std::u16string_view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const auto& e, std::u16string_view k) { return e.first < k; });
    // The search gives the first key that is not smaller, which may be a different one, so
    // equality is checked as well.
    return it == entries.end() || it->first != key ? nullptr : &it->second;
}

const VXPropertyEntry* FindPropertyEntry(const VXPropertyTable& table, std::u16string_view key,
                                         void*& object) {
    void* current = object;
    // The derived class comes first, so its entry hides one with the same key in a base class.
    for (const VXPropertyTable* t = &table; t; t = t->parent) {
        if (const VXPropertyEntry* e = t->Find(key)) {
            // Written only on a hit; when no table holds the key, the caller's pointer is
            // unchanged.
            object = current;
            return e;
        }
        // A base part can lie at another address than the whole object, so the pointer is
        // converted at each step up. A root table has no conversion function and is not asked for
        // one.
        if (t->parent) current = t->toParent(current);
    }
    return nullptr;
}

VXValueHandler GetValueHandler(int32_t kind) {
    // The kind is used as an array index, so -1 or 18 gives null instead of a read outside the
    // array.
    if (kind < 0 || kind >= kPropertyKindCount) return nullptr;
    return g_valueHandlers[kind];
}

bool TemplatePropertyTablesReady() {
    return g_registered.load(std::memory_order_acquire);
}

void InitTemplatePropertyTables() {
    std::lock_guard<std::mutex> lock(g_registrationLock);
    // The lock already orders this read, so relaxed is enough. If a builder throws, the flag stays
    // false and the next call runs the whole list again; Add then replaces the keys already
    // present.
    if (g_registered.load(std::memory_order_relaxed)) return;

    // The builders in their fixed order. Classes that are not part of the model yet add their
    // builder at their place in this list.
    CVXPen::InitPropertyTable();
    CVXBorder::InitPropertyTable();
    CVXObject::InitPropertyTable();
    CVXControl::InitPropertyTable();
    CVXTextBox::InitPropertyTable();
    CVXCellBase::InitPropertyTable();
    CVXSection::InitPropertyTable();
    CVXNormalSection::InitPropertyTable();
    CVXReportSection::InitPropertyTable();
    CVXReport::InitPropertyTable();
    CVXImageList::InitPropertyTable();
    CVXPrinter::InitPropertyTable();
    CVXParameter::InitPropertyTable();
    CVXPageHeader::InitPropertyTable();
    CVXPageFooter::InitPropertyTable();
    CVXReportHeader::InitPropertyTable();
    CVXReportFooter::InitPropertyTable();
    CVXStaticBox::InitPropertyTable();
    CVXMemoBox::InitPropertyTable();
    CVXSystemVarBox::InitPropertyTable();
    CVXFieldBox::InitPropertyTable();
    CVXSummaryBox::InitPropertyTable();
    CVXBarcode::InitPropertyTable();
    CVXPictureBox::InitPropertyTable();
    CVXSubReport::InitPropertyTable();
    CVXShapeBox::InitPropertyTable();
    CVXLine::InitPropertyTable();
    CVXChart::InitPropertyTable();
    CVXChartAxis::InitPropertyTable();
    CVXChartSeries::InitPropertyTable();
    CVXCharGridBox::InitPropertyTable();
    CVXFreeGrid::InitPropertyTable();
    CVXFreeGridColumn::InitPropertyTable();
    CVXFreeGridRow::InitPropertyTable();
    CVXFreeGridCell::InitPropertyTable();
    CVXColumn::InitPropertyTable();
    CVXColumnContentCell::InitPropertyTable();
    CVXColumnTitleCell::InitPropertyTable();
    CVXColumnContent::InitPropertyTable();
    CVXColumnTitle::InitPropertyTable();
    CVXGroupSection::InitPropertyTable();
    CVXGroupHeader::InitPropertyTable();
    CVXGroupFooter::InitPropertyTable();
    CVXGroup::InitPropertyTable();
    CVXDetailGrid::InitPropertyTable();
    CVXCrossTab::InitPropertyTable();
    CVXFont::InitPropertyTable();
    CVXField::InitPropertyTable();
    CVXRecordset::InitPropertyTable();

    // The value handlers, kinds 0 to 17.
    using D = CvxPropertyDecoderDocBase;
    // The position in this list is the kind. Kinds 0 to 7 store into fields and 8 to 15 call
    // setters for the same value types in the same order, so integers are 2 and 10. A new kind
    // needs its handler at its own number; a missing one at the end would leave a null pointer.
    const VXValueHandler handlers[kPropertyKindCount] = {
        &D::StoreTextValue,    &D::StoreLongTextValue, &D::StoreIntegerValue, &D::StoreDoubleValue,
        &D::StoreBooleanValue, &D::StoreColorValue,    &D::StoreEnumValue,    &D::StoreBitSetValue,
        &D::SetTextValue,      &D::SetLongTextValue,   &D::SetIntegerValue,   &D::SetDoubleValue,
        &D::SetBooleanValue,   &D::SetColorValue,      &D::SetEnumValue,      &D::SetBitSetValue,
        &D::SetPictureValue,   &D::IgnoreValue,
    };
    for (int kind = 0; kind < kPropertyKindCount; ++kind) g_valueHandlers[kind] = handlers[kind];

    // Release ordering publishes all the writes above to threads that see the flag through
    // TemplatePropertyTablesReady, so this has to stay the last step.
    g_registered.store(true, std::memory_order_release);
}

}  // namespace vexil
