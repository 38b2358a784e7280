// vx-templatekeys: what the template encoders write for each class of the object model, as one
// JSON document on standard output, for tools/docs/genreference.py:
//   { "<what was made>": { "chain": [class, base, ...],
//                          "defaults": { key: value a fresh object holds, in template form },
//                          "held": "<holder>" (value objects only),
//                          "changed": <what the encoder writes for an object whose every key
//                                      was changed away from its fresh value: the keys in
//                                      writing order> } }
// Model objects are written by their class's encoder; value objects (pen, border, font record,
// printer, image list) by their own encode function, as their holder calls it. A class may come
// more than once, held by different holders whose fresh values differ (a border's sides).
// Field keys give their fresh value directly. A setter key's fresh value is found by trying a
// few values on fresh objects: the one whose encoding equals the fresh object's encoding (when
// exactly one does). Encoder texts are plain JSON; depending on the class they are an object, a
// named object or a bare list of items.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/textengine.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/values/font.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/report/parameter.h"
#include "engine/model/controls/picture.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/values.h"
#include "tools/stderrui.h"

namespace {

using vexil::CVXObject;
using vexil::CvxPropertyEncoderBase;
using vexil::CVXReport;
using vexil::VXPropertyEntry;
using vexil::VXPropertyTable;

std::string ClassName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// An object made inside a fresh report: its address (what the table's accessors take), its
// class, and the engine's own writer for it; `kept` holds an object the report does not own.
struct Made {
    void* object;
    const std::type_info* type;
    std::function<std::u16string()> encode;
    std::shared_ptr<void> kept;
};

// How to make the object of one class inside a fresh report, and the property table of its
// class: a model object through `make`, or a value object (a pen, a border, a font...) that
// has an encode function of its own through `value`.
struct Maker {
    const char* what;
    std::function<CVXObject*(CVXReport&)> make;
    const VXPropertyTable& table;
    std::function<Made(CVXReport&)> value = nullptr;
};

CVXObject* Control(CVXReport& r, int32_t type) {
    return r.EnsurePageHeader()->Controls.Add(type);
}

// A value object written alone by `write` into the report's plain JSON encoder.
template <class T>
Made ValueOf(CVXReport& r, T& value, std::function<void(CvxPropertyEncoderBase&, T&)> write,
             std::shared_ptr<void> kept = nullptr) {
    return {&value, &typeid(T),
            [&r, &value, write] {
                r.PrepareJsonEncoder();
                write(*r.GetOwnEncoder(), value);
                std::u16string text;
                r.GetOwnEncoder()->GetResultText(text);
                return text;
            },
            std::move(kept)};
}

Made BorderOf(CVXReport& r, vexil::CVXBorder& border) {
    return ValueOf<vexil::CVXBorder>(
        r, border, [](CvxPropertyEncoderBase& e, vexil::CVXBorder& b) { b.EncodeProperties(e); });
}

const std::vector<Maker>& Makers() {
    static const std::vector<Maker> makers = {
        {"report", [](CVXReport& r) -> CVXObject* { return &r; },
         vexil::PropertyTableOf<vexil::CVXReport>()},
        {"page header", [](CVXReport& r) -> CVXObject* { return r.EnsurePageHeader(); },
         vexil::PropertyTableOf<vexil::CVXPageHeader>()},
        {"page footer", [](CVXReport& r) -> CVXObject* { return r.EnsurePageFooter(); },
         vexil::PropertyTableOf<vexil::CVXPageFooter>()},
        {"report header", [](CVXReport& r) -> CVXObject* { return r.GetReportHeaders().Add(); },
         vexil::PropertyTableOf<vexil::CVXReportHeader>()},
        {"report footer", [](CVXReport& r) -> CVXObject* { return r.GetReportFooters().Add(); },
         vexil::PropertyTableOf<vexil::CVXReportFooter>()},
        {"static box", [](CVXReport& r) { return Control(r, 1); },
         vexil::PropertyTableOf<vexil::CVXStaticBox>()},
        {"shape box", [](CVXReport& r) { return Control(r, 2); },
         vexil::PropertyTableOf<vexil::CVXShapeBox>()},
        {"system variable box", [](CVXReport& r) { return Control(r, 3); },
         vexil::PropertyTableOf<vexil::CVXSystemVarBox>()},
        {"field box", [](CVXReport& r) { return Control(r, 4); },
         vexil::PropertyTableOf<vexil::CVXFieldBox>()},
        {"summary box", [](CVXReport& r) { return Control(r, 5); },
         vexil::PropertyTableOf<vexil::CVXSummaryBox>()},
        {"picture box", [](CVXReport& r) { return Control(r, 7); },
         vexil::PropertyTableOf<vexil::CVXPictureBox>()},
        {"memo box", [](CVXReport& r) { return Control(r, 8); },
         vexil::PropertyTableOf<vexil::CVXMemoBox>()},
        {"sub-report", [](CVXReport& r) { return Control(r, 9); },
         vexil::PropertyTableOf<vexil::CVXSubReport>()},
        {"line", [](CVXReport& r) { return Control(r, 10); },
         vexil::PropertyTableOf<vexil::CVXLine>()},
        {"chart", [](CVXReport& r) { return Control(r, 11); },
         vexil::PropertyTableOf<vexil::CVXChart>()},
        {"barcode", [](CVXReport& r) { return Control(r, 12); },
         vexil::PropertyTableOf<vexil::CVXBarcode>()},
        {"free grid", [](CVXReport& r) { return Control(r, 13); },
         vexil::PropertyTableOf<vexil::CVXFreeGrid>()},
        {"character grid box", [](CVXReport& r) { return Control(r, 14); },
         vexil::PropertyTableOf<vexil::CVXCharGridBox>()},
        {"chart axis",
         [](CVXReport& r) -> CVXObject* {
             return static_cast<vexil::CVXChart*>(Control(r, 11))->GetXAxis();
         },
         vexil::PropertyTableOf<vexil::CVXChartAxis>()},
        {"chart series",
         [](CVXReport& r) -> CVXObject* {
             return static_cast<vexil::CVXChart*>(Control(r, 11))->Series.Add();
         },
         vexil::PropertyTableOf<vexil::CVXChartSeries>()},
        {"free grid column",
         [](CVXReport& r) -> CVXObject* {
             return static_cast<vexil::CVXFreeGrid*>(Control(r, 13))->GetOrCreateColumn(0);
         },
         vexil::PropertyTableOf<vexil::CVXFreeGridColumn>()},
        {"free grid row",
         [](CVXReport& r) -> CVXObject* {
             return static_cast<vexil::CVXFreeGrid*>(Control(r, 13))->GetOrCreateRow(0);
         },
         vexil::PropertyTableOf<vexil::CVXFreeGridRow>()},
        {"free grid cell",
         [](CVXReport& r) -> CVXObject* {
             return static_cast<vexil::CVXFreeGrid*>(Control(r, 13))->GetOrCreateCell(0, 0);
         },
         vexil::PropertyTableOf<vexil::CVXFreeGridCell>()},
        {"detail grid", [](CVXReport& r) -> CVXObject* { return r.EnsureDetailGrid(); },
         vexil::PropertyTableOf<vexil::CVXDetailGrid>()},
        {"column",
         [](CVXReport& r) -> CVXObject* {
             return r.EnsureDetailGrid()->AddColumn(u"c", u"c", u"", 0);
         },
         vexil::PropertyTableOf<vexil::CVXColumn>()},
        {"column content cell",
         [](CVXReport& r) -> CVXObject* {
             return r.EnsureDetailGrid()->AddColumn(u"c", u"c", u"", 0)->GetContentCell();
         },
         vexil::PropertyTableOf<vexil::CVXColumnContentCell>()},
        {"column title cell",
         [](CVXReport& r) -> CVXObject* {
             return r.EnsureDetailGrid()->AddColumn(u"c", u"c", u"", 0)->GetTitleCell();
         },
         vexil::PropertyTableOf<vexil::CVXColumnTitleCell>()},
        {"column content",
         [](CVXReport& r) -> CVXObject* { return &r.EnsureDetailGrid()->ColumnContent; },
         vexil::PropertyTableOf<vexil::CVXColumnContent>()},
        {"column title",
         [](CVXReport& r) -> CVXObject* { return &r.EnsureDetailGrid()->ColumnTitle; },
         vexil::PropertyTableOf<vexil::CVXColumnTitle>()},
        {"group", [](CVXReport& r) -> CVXObject* { return r.EnsureDetailGrid()->Groups.Add(); },
         vexil::PropertyTableOf<vexil::CVXGroup>()},
        {"group header",
         [](CVXReport& r) -> CVXObject* { return &r.EnsureDetailGrid()->Groups.Add()->Header; },
         vexil::PropertyTableOf<vexil::CVXGroupHeader>()},
        {"group footer",
         [](CVXReport& r) -> CVXObject* { return &r.EnsureDetailGrid()->Groups.Add()->Footer; },
         vexil::PropertyTableOf<vexil::CVXGroupFooter>()},
        {"cross table",
         [](CVXReport& r) -> CVXObject* {
             vexil::CVXDetailGrid* grid = r.EnsureDetailGrid();
             grid->SetIsCrossTab(true);
             return grid->GetCrossTab();
         },
         vexil::PropertyTableOf<vexil::CVXCrossTab>()},
        {"recordset",
         [](CVXReport& r) -> CVXObject* { return r.EnsureDetailGrid()->GetRecordset(); },
         vexil::PropertyTableOf<vexil::CVXRecordset>()},
        {"field",
         [](CVXReport& r) -> CVXObject* {
             return r.EnsureDetailGrid()->GetRecordset()->AddField(u"f", 1);
         },
         vexil::PropertyTableOf<vexil::CVXField>()},
        {"parameter", [](CVXReport& r) -> CVXObject* { return r.AddParameter(u"p", 1); },
         vexil::PropertyTableOf<vexil::CVXParameter>()},
        // Value objects, each written by its own encode function where its holder writes it.
        {"a new line's Pen", nullptr, vexil::PropertyTableOf<vexil::CVXPen>(),
         [](CVXReport& r) {
             auto* line = static_cast<vexil::CVXLine*>(Control(r, 10));
             return ValueOf<vexil::CVXPen>(r, line->Pen,
                                           [](CvxPropertyEncoderBase& e, vexil::CVXPen& p) {
                                               p.EncodeProperties(e, u"Pen");
                                           });
         }},
        // A border's sides depend on its holder: the first holder gives the order.
        {"a new control's Border", nullptr, vexil::PropertyTableOf<vexil::CVXBorder>(),
         [](CVXReport& r) {
             return BorderOf(r, static_cast<vexil::CVXControl*>(Control(r, 1))->Border);
         }},
        {"a new cell's Border", nullptr, vexil::PropertyTableOf<vexil::CVXBorder>(),
         [](CVXReport& r) {
             auto* cell = r.EnsureDetailGrid()->AddColumn(u"c", u"c", u"", 0)->GetContentCell();
             return BorderOf(r, cell->EnsureBorder());
         }},
        {"a new detail grid's Border", nullptr, vexil::PropertyTableOf<vexil::CVXBorder>(),
         [](CVXReport& r) { return BorderOf(r, r.EnsureDetailGrid()->Border); }},
        {"the record a template's Font object is read into", nullptr,
         vexil::PropertyTableOf<vexil::VXFontRecord>(),
         [](CVXReport& r) {
             auto record = std::make_shared<vexil::VXFontRecord>();
             return ValueOf<vexil::VXFontRecord>(
                 r, *record,
                 [](CvxPropertyEncoderBase& e, vexil::VXFontRecord& f) {
                     e.EncodeFontData(f, u"Font");
                 },
                 record);
         }},
        {"a new report's Printer", nullptr, vexil::PropertyTableOf<vexil::CVXPrinter>(),
         [](CVXReport& r) {
             return ValueOf<vexil::CVXPrinter>(
                 r, r.GetPrinter(),
                 [](CvxPropertyEncoderBase& e, vexil::CVXPrinter& p) { p.EncodeProperties(e); });
         }},
        {"a new report's ImageList", nullptr, vexil::PropertyTableOf<vexil::CVXImageList>(),
         [](CVXReport& r) {
             return ValueOf<vexil::CVXImageList>(
                 r, r.GetImageList(), [](CvxPropertyEncoderBase& e, vexil::CVXImageList& list) {
                     // Its items are written into the array its holder opens.
                     e.BeginArrayProp(u"ImageList");
                     list.EncodeProperties();
                     e.EndArray();
                 });
         }},
    };
    return makers;
}

// What the encoder writes for the object (the whole template for the report).
std::u16string Encode(CVXReport& report, CVXObject& object) {
    std::u16string text;
    if (&object == &report) {
        report.SaveKind = CVXReport::kSaveKindPlainJson;
        report.WriteTemplateText(text);
        return text;
    }
    report.PrepareJsonEncoder();
    // The cross table is written inside its grid's object unless asked for an object of its own.
    if (auto* crossTab = dynamic_cast<vexil::CVXCrossTab*>(&object))
        crossTab->Encode(true);
    else
        object.EncodeProperties();
    report.GetOwnEncoder()->GetResultText(text);
    return text;
}

// Every entry of the object's table chain with the object pointer it applies to.
struct Key {
    std::u16string name;
    const VXPropertyEntry* entry;
    size_t depth;  // 0: the object's own table
};

std::vector<Key> KeysOf(const VXPropertyTable& table) {
    std::vector<Key> keys;
    size_t depth = 0;
    for (const VXPropertyTable* t = &table; t; t = t->parent, ++depth)
        for (const auto& [name, entry] : t->entries)
            keys.push_back({std::u16string(name), &entry, depth});
    return keys;
}

void* Converted(const VXPropertyTable& table, void* object, size_t depth) {
    const VXPropertyTable* t = &table;
    for (size_t i = 0; i < depth; ++i) {
        object = t->toParent(object);
        t = t->parent;
    }
    return object;
}

// A value of the entry's type, held for a setter or a field.
struct Value {
    std::u16string text;
    int32_t integer = 0;
    double number = 0;
    bool boolean = false;
    uint32_t colour = 0;
    std::string bytes;
};

const void* Address(int32_t kind, const Value& v) {
    switch (kind) {
        case vexil::kPropText:
        case vexil::kPropScript:
        case vexil::kPropTextSetter:
        case vexil::kPropScriptSetter:
            return &v.text;
        case vexil::kPropNumber:
        case vexil::kPropNumberSetter:
            return &v.number;
        case vexil::kPropBoolean:
        case vexil::kPropBooleanSetter:
            return &v.boolean;
        case vexil::kPropColor:
        case vexil::kPropColorSetter:
            return &v.colour;
        default:
            return &v.integer;
    }
}

// Reads a field entry's value.
Value ReadField(const VXPropertyEntry& e, void* object) {
    Value v;
    void* p = e.field(object);
    switch (e.kind) {
        case vexil::kPropText:
        case vexil::kPropScript:
            v.text = *static_cast<std::u16string*>(p);
            break;
        case vexil::kPropNumber:
            v.number = *static_cast<double*>(p);
            break;
        case vexil::kPropBoolean:
            v.boolean = *static_cast<bool*>(p);
            break;
        case vexil::kPropColor:
            v.colour = *static_cast<uint32_t*>(p);
            break;
        default:
            v.integer = *static_cast<int32_t*>(p);
    }
    return v;
}

void Apply(const VXPropertyEntry& e, void* object, const Value& v) {
    if (e.kind == vexil::kPropBinarySetter) {
        marvane::CmvMemory block(static_cast<int32_t>(v.bytes.size()));
        std::memcpy(block.data(), v.bytes.data(), v.bytes.size());
        e.setter(object, &block);
        return;
    }
    if (e.field) {
        void* p = e.field(object);
        switch (e.kind) {
            case vexil::kPropText:
            case vexil::kPropScript:
                *static_cast<std::u16string*>(p) = v.text;
                return;
            case vexil::kPropNumber:
                *static_cast<double*>(p) = v.number;
                return;
            case vexil::kPropBoolean:
                *static_cast<bool*>(p) = v.boolean;
                return;
            case vexil::kPropColor:
                *static_cast<uint32_t*>(p) = v.colour;
                return;
            default:
                *static_cast<int32_t*>(p) = v.integer;
                return;
        }
    }
    if (e.setter) e.setter(object, Address(e.kind, v));
}

// Values to try for an entry: for a field, one that differs from `fresh`; for a setter, a few.
std::vector<Value> Candidates(const VXPropertyEntry& e, const Value* fresh) {
    std::vector<Value> out;
    auto number = [&](double base) {
        double n = base + 1;
        if (n > e.range.high) n = base - 1;
        return n;
    };
    const int32_t kind =
        e.kind >= vexil::kPropTextSetter ? e.kind - vexil::kPropTextSetter : e.kind;
    const bool setter = e.kind >= vexil::kPropTextSetter;
    Value v;
    switch (kind) {
        case vexil::kPropText:
        case vexil::kPropScript:
            if (setter) out.push_back(v);
            v.text = fresh && !fresh->text.empty() ? fresh->text + u"x" : u"x";
            out.push_back(v);
            break;
        case vexil::kPropInteger:
            for (double base : {-1.0, 0.0, 1.0}) {
                if (fresh) base = fresh->integer;
                v.integer = static_cast<int32_t>(number(base));
                out.push_back(v);
                if (fresh) break;
            }
            break;
        case vexil::kPropNumber:
            for (double base : {-1.0, 0.0, 1.0}) {
                if (fresh) base = fresh->number;
                v.number = number(base);
                out.push_back(v);
                if (fresh) break;
            }
            break;
        case vexil::kPropBoolean:
            if (setter) {
                out.push_back(v);
                v.boolean = true;
                out.push_back(v);
            } else {
                v.boolean = !fresh->boolean;
                out.push_back(v);
            }
            break;
        case vexil::kPropColor:
            if (setter)
                for (uint32_t c : {0x000000u, 0xFFFFFFu, 0x405060u}) {
                    v.colour = c;
                    out.push_back(v);
                }
            else {
                v.colour = fresh->colour ^ 0x405060u;
                out.push_back(v);
            }
            break;
        case vexil::kPropEnum:
            for (const vexil::EnumItem& item : *e.enumTable) {
                if (fresh && item.value == fresh->integer) continue;
                v.integer = item.value;
                out.push_back(v);
                if (fresh) break;
            }
            break;
        case vexil::kPropBitSet:
            for (const vexil::EnumItem& item : *e.enumTable) {
                if (item.value == 0) continue;
                v.integer = fresh ? fresh->integer ^ item.value : item.value;
                if (setter) out.push_back(Value{});
                out.push_back(v);
                break;
            }
            break;
        default:
            if (e.kind == vexil::kPropBinarySetter) {
                v.bytes = "data";
                out.push_back(v);
            }
            break;  // ignored keys are never changed
    }
    return out;
}

// The value in template form, written by the encoder as one item.
void EncodeValue(CvxPropertyEncoderBase& e, const VXPropertyEntry& entry, const std::u16string& key,
                 const Value& v) {
    const int32_t kind =
        entry.kind >= vexil::kPropTextSetter ? entry.kind - vexil::kPropTextSetter : entry.kind;
    switch (kind) {
        case vexil::kPropText:
        case vexil::kPropScript:
            e.EncodeString(key, v.text);
            return;
        case vexil::kPropInteger:
            e.EncodeInteger(key, v.integer);
            return;
        case vexil::kPropNumber:
            e.EncodeFloat(key, v.number);
            return;
        case vexil::kPropBoolean:
            e.EncodeBool(key, v.boolean);
            return;
        case vexil::kPropColor:
            e.EncodeColor(key, v.colour);
            return;
        case vexil::kPropEnum:
            e.EncodeEnum(key, *entry.enumTable, v.integer);
            return;
        case vexil::kPropBitSet:
            e.EncodeBitSet(key, *entry.enumTable, v.integer);
            return;
        default:
            return;
    }
}

// One class: its chain, fresh values and the changed object's encoding, as JSON members.
// The maker's object inside `report`.
Made MakeIn(const Maker& maker, CVXReport& report) {
    if (maker.value) return maker.value(report);
    CVXObject* object = maker.make(report);
    if (!object) throw std::runtime_error(std::string("no ") + maker.what + " could be made");
    return {dynamic_cast<void*>(object), &typeid(*object),
            [&report, object] { return Encode(report, *object); }, nullptr};
}

// One class: its chain, fresh values and the changed object's encoding, as JSON members.
std::string Describe(const Maker& maker, bool& first) {
    CVXReport freshReport;
    const Made fresh = MakeIn(maker, freshReport);
    const VXPropertyTable* table = &maker.table;
    if (!table->objectType || *table->objectType != *fresh.type)
        throw std::runtime_error(std::string("the ") + maker.what + " is not of its table's class");
    const std::u16string freshText = fresh.encode();

    vexil::CvxPropertyEncoderJsonPure defaults;
    defaults.BeginObject();
    CVXReport changedReport;
    const Made changed = MakeIn(maker, changedReport);
    // Field changes are made again after the setters, since a setter of a retired key may
    // write a field on its way ("Weight" sets the font's "Bold").
    std::vector<std::pair<const Key*, Value>> fieldChanges;
    const std::vector<Key> keys = KeysOf(*table);
    for (const Key& key : keys) {
        const VXPropertyEntry& e = *key.entry;
        if (e.field) {
            const Value v = ReadField(e, Converted(*table, fresh.object, key.depth));
            EncodeValue(defaults, e, key.name, v);
            for (const Value& c : Candidates(e, &v)) {
                Apply(e, Converted(*table, changed.object, key.depth), c);
                fieldChanges.emplace_back(&key, c);
            }
            continue;
        }
        // A setter: the one tried value that writes nothing is the fresh value.
        const Value* unchanged = nullptr;
        const Value* changing = nullptr;
        int unchangedCount = 0;
        const std::vector<Value> candidates = Candidates(e, nullptr);
        for (const Value& c : candidates) {
            CVXReport probeReport;
            const Made probe = MakeIn(maker, probeReport);
            try {
                Apply(e, Converted(*table, probe.object, key.depth), c);
            } catch (const std::exception&) {
                continue;  // a value the setter refuses
            }
            if (probe.encode() == freshText) {
                unchanged = &c;
                ++unchangedCount;
            } else if (!changing) {
                changing = &c;
            }
        }
        if (unchangedCount == 1 && changing) EncodeValue(defaults, e, key.name, *unchanged);
        if (changing) Apply(e, Converted(*table, changed.object, key.depth), *changing);
    }
    for (const auto& [key, value] : fieldChanges)
        Apply(*key->entry, Converted(*table, changed.object, key->depth), value);
    defaults.EndObject();
    std::u16string defaultsText;
    defaults.GetResultText(defaultsText);

    std::string out = first ? "" : ",\n";
    first = false;
    out += "\"" + std::string(maker.what) + "\": {\"chain\": [";
    for (const VXPropertyTable* t = table; t; t = t->parent)
        out += std::string(t == table ? "" : ", ") + "\"" + ClassName(*t->objectType) + "\"";
    out += "],\n\"defaults\": " + marvane::Utf16ToUtf8(defaultsText);
    if (maker.value) out += ",\n\"held\": \"" + std::string(maker.what) + "\"";
    out += ",\n\"changed\": ";
    // The encoder's text as a JSON string: the caller parses it in whatever form it has.
    std::string changedText = marvane::Utf16ToUtf8(changed.encode());
    std::string quoted = "\"";
    for (char c : changedText) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\t')
            quoted += "\\t";
        else if (c == '\r')
            quoted += "\\r";
        else
            quoted += c;
    }
    return out + quoted + "\"}";
}

}  // namespace

int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: vx-templatekeys\n");
        return 2;
    }
    testtools::StderrEngineUI ui;
    int status = 0;
    try {
        marvane::InitTextEngine(testtools::MessageHook, testtools::LogHook, nullptr);
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
        marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
        vexil::InitEnumTables();
        vexil::InitEngineTables();
        marvane::SetEngineUI(&ui);
        std::string out = "{\n";
        bool first = true;
        for (const Maker& maker : Makers()) out += Describe(maker, first);
        out += "\n}\n";
        std::fputs(out.c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vx-templatekeys: %s\n", e.what());
        status = 1;
    }
    marvane::SetEngineUI(nullptr);
    marvane::ReleaseLangTexts();
    marvane::ShutdownTextEngine();
    return status;
}
