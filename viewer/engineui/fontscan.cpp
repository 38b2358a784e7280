/*
 * Walks the object tree of a report and uses that walk to list, replace or search what the
 * templates hold. ObjectWalk hands each object it reaches to a visitor, and ForEachFontObject
 * turns one object into its font objects; CollectUsedFonts and ReplaceFontInReport are both built
 * from that pair. The folder functions list the templates, load them one after another into a
 * scratch report and run the single-report work on each. The text search takes another path: it
 * masks the connections, saves the report as plain JSON, parses that text again and walks the JSON
 * nodes. The public entry points that return text or a count run inside a guard that carries a
 * fallback result.
 */
#include "viewer/engineui/fontscan.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/json.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "engine/model/report/reportdump.h"
#include "engine/model/report/templatefile.h"

namespace vexil::engineui {

namespace {

using Visitor = std::function<void(CVXObject&)>;

// Depth-first walk with one visitor. An object is handed over before its parts, and sub-reports
// re-enter Report, so nested reports pass through the same steps as the outermost one.
class ObjectWalk {
public:
    // Only a reference to the visitor is kept, so the walk must not outlive the function object
    // passed in.
    explicit ObjectWalk(const Visitor& visit) : visit_(visit) {}

    void Report(CVXReport& report) {
        // A sub-report that holds a report above it (or itself) is not walked again.
        if (!reports_.insert(&report).second) return;
        // Sub-reports are announced here too. Visitors rely on this to handle each nested report's
        // own font and alternate fonts.
        visit_(report);
        CVXParameters& parameters = report.GetParameters();
        for (int32_t i = 0; i < parameters.GetCount(); ++i) visit_(*parameters.GetAt(i));
        if (report.GetHasFloatControl())
            if (CVXControls* floating = report.GetFloatControls()) Controls(*floating);
        std::vector<CVXSection*> sections;
        report.CollectSections(sections);
        for (CVXSection* section : sections) Section(*section);
        if (CVXDetailGrid* grid = report.GetDetailGrid()) Grid(*grid);
        // Leaving the report takes it out again, so the set holds only the reports on the current
        // path. A report shown by two boxes side by side is therefore walked under both, while one
        // met below itself is stopped.
        reports_.erase(&report);
    }

private:
    void Section(CVXSection& section) {
        visit_(section);
        if (CVXControls* controls = section.GetControls()) Controls(*controls);
    }

    void Controls(CVXControls& controls) {
        for (int32_t i = 0; i < controls.GetCount(); ++i) Control(*controls.GetAt(i));
    }

    // The controls are walked only when the cell is marked free; otherwise the cell alone is
    // visited.
    void Cell(CVXCellBase& cell) {
        visit_(cell);
        if (cell.GetFreeCell()) Controls(cell.Controls);
    }

    void Control(CVXControl& control) {
        visit_(control);
        if (CVXFreeGrid* grid = control.AsFreeGrid()) {
            for (const auto& [index, column] : grid->GetColumns()) visit_(*column);
            const auto& cells = grid->GetCells();
            // Rows drive the walk. For row 3 the search starts at {3, INT32_MIN}, which sorts
            // before or at any key of that row, and ends at the first key with another row index.
            // Cells whose row index is not among the rows are not reached.
            for (const auto& [rowIndex, row] : grid->GetRows()) {
                visit_(*row);
                // The cells are ordered by row, then column.
                for (auto it = cells.lower_bound({rowIndex, INT32_MIN});
                     it != cells.end() && it->first.first == rowIndex; ++it)
                    Cell(*it->second);
            }
        } else if (CVXSubReport* box = control.AsSubReport()) {
            // The box itself is already visited above; without a child report nothing follows it.
            if (CVXReport* child = box->GetChildReport()) Report(*child);
        } else if (CVXChart* chart = control.AsChart()) {
            for (CVXChartAxis* axis : {chart->GetXAxis(), chart->GetYAxis(), chart->GetY2Axis()})
                if (axis) visit_(*axis);
            for (int32_t i = 0; i < chart->Series.GetCount(); ++i) visit_(*chart->Series.GetAt(i));
        }
    }

    void TitleCells(CVXColumnTitleCells& level) {
        for (int32_t i = 0; i < level.GetCount(); ++i) {
            CVXColumnTitleCell& cell = *level.GetAt(i);
            Cell(cell);
            // The recursion ends where a cell has no sub-title level, so a cell comes before
            // everything below it.
            if (CVXColumnTitleCells* below = cell.GetSubTitles()) TitleCells(*below);
        }
    }

    void Grid(CVXDetailGrid& grid) {
        visit_(grid);
        if (CVXRecordset* recordset = grid.GetRecordset()) {
            visit_(*recordset);
            CVXFields& fields = recordset->GetFields();
            for (int32_t i = 0; i < fields.Count(); ++i) visit_(*fields.GetAt(i));
        }
        for (int32_t i = 0; i < grid.Columns.GetCount(); ++i) visit_(*grid.Columns.GetAt(i));
        for (int32_t i = 0; i < grid.Groups.GetCount(); ++i) {
            CVXGroup& group = *grid.Groups.GetAt(i);
            visit_(group);
            Section(group.Header);
            Section(group.Footer);
        }
        // These two are visited directly and not through Section; their content is walked as
        // cells, first the flat content list and then the title tree.
        visit_(grid.ColumnContent);
        visit_(grid.ColumnTitle);
        CVXColumnContentCells& cells = grid.ColumnContent.ContentCells;
        for (int32_t i = 0; i < cells.GetCount(); ++i) Cell(*cells.GetAt(i));
        TitleCells(grid.ColumnTitle.TitleCells);
    }

    const Visitor& visit_;
    std::set<const CVXReport*> reports_;
};

// The own font of a font object after its pending data is applied; null when it inherits or
// cannot be resolved (an empty face name).
marvane::CmvFont* OwnFontOf(CVXFont& font) {
    // A font that fails to resolve counts as one without an own font, so a single bad object does
    // not end the walk of the whole report.
    try {
        font.ApplyPendingData();
        return font.GetOwnFont();
    } catch (...) {
        return nullptr;
    }
}

// Turns a failed face lookup into null. Both callers test for null and pass over the font.
marvane::FontFace* FaceOf(const marvane::CmvFont& font) {
    try {
        return font.GetFontFace();
    } catch (...) {
        return nullptr;
    }
}

// The order of the used-font list: file name, face index in a collection, folder.
int32_t FaceOrder(const marvane::FontEntry& e) {
    // Maps the stored index to one from 0: 1 becomes 0 and 3 becomes 2. Values below 1 also become
    // 0, so 0 and 1 compare as the same face.
    return e.faceIndex < 1 ? 0 : e.faceIndex - 1;
}

std::string_view FolderOf(const marvane::FontEntry& e) {
    // The view points into the entry's own folder string and is valid only as long as that entry
    // is.
    return e.folder ? std::string_view(*e.folder) : std::string_view();
}

bool EntryBefore(const marvane::FontEntry* a, const marvane::FontEntry* b) {
    if (a->fileName != b->fileName) return a->fileName < b->fileName;
    if (FaceOrder(*a) != FaceOrder(*b)) return FaceOrder(*a) < FaceOrder(*b);
    return FolderOf(*a) < FolderOf(*b);
}

bool SameFontFile(const marvane::FontEntry* a, const marvane::FontEntry* b) {
    // Compares the same three keys as EntryBefore. std::unique drops only neighbours, so a key
    // used in one function but not in the other would let duplicates survive or break the order.
    return a->fileName == b->fileName && FaceOrder(*a) == FaceOrder(*b) &&
           FolderOf(*a) == FolderOf(*b);
}

void AppendFontObjects(CVXReport& report, marvane::CmvJsonArrayNode& array) {
    std::vector<const marvane::FontEntry*> entries;
    CollectUsedFonts(report, entries);
    const int langId = marvane::GetUiLangId();
    for (const marvane::FontEntry* e : entries) {
        marvane::CmvJsonObjectNode* font = array.AddObjectNode();
        // The second name wins when there is one; the chosen name also stands in for a missing
        // localized name below.
        const std::u16string& name = e->secondName.empty() ? e->name : e->secondName;
        font->SetString(u"Name", name);
        const std::u16string* localized = e->FindLocalizedName(langId);
        font->SetString(u"LName", localized ? *localized : name);
        font->SetString(u"File", marvane::Utf8ToUtf16(e->FullPath()));
    }
}

// The templates of a folder in walk order (full paths).
std::vector<std::u16string> ListTemplates(const std::u16string& folder,
                                          const std::u16string& fileType, bool includeSubfolders) {
    const std::u16string extension = marvane::GetPathExtension(fileType);
    std::vector<std::u16string> entries, templates;
    marvane::CollectFilesRecursive(folder, u"*", includeSubfolders, true, entries, false);
    for (std::u16string& path : entries) {
        if (!marvane::EqualAsciiNoCase(marvane::GetPathExtension(path), extension)) continue;
        // Regular files only (also behind a link): a FIFO would hold the reader.
        std::string os;
        struct stat st;
        // The path is converted first, so stat sees only a converted path. stat follows links: one
        // to a regular file passes, a dangling one fails and is left out without a report.
        if (!marvane::ToOsPath(path, os) || ::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        templates.push_back(std::move(path));
    }
    return templates;
}

// False (after the precondition report) for an empty folder text.
bool CheckFolder(const std::u16string& folder, const char* task) {
    if (!folder.empty()) return true;
    marvane::ShowTaskPreconditionError(task, "folder");
    return false;
}

// Replaces the font in one font object; true when it was replaced.
bool ReplaceFont(CVXFont& font, const std::u16string& from, const std::u16string& to) {
    marvane::CmvFont* own = OwnFontOf(font);
    // An inheriting font is left alone. Setting a name on it would give it a font of its own and
    // cut it off from its parent.
    if (!own) return false;
    marvane::FontFace* face = FaceOf(*own);
    if (!face || face->GetName() != from) return false;
    // A style the face only simulates stays with the new face; one the face has itself goes
    // with it.
    const bool simulatedBold = own->bold && !face->isBoldStyle();
    const bool simulatedItalic = own->italic && !face->isItalicStyle();
    // Both flags are computed before this call, while own and face still describe the old font.
    // Bold on a face that is bold itself gives false, so bold is cleared; bold on a regular face
    // gives true and is set again.
    font.SetName(to.c_str());
    font.SetBold(simulatedBold);
    font.SetItalic(simulatedItalic);
    return true;
}

// Replaces whole items of a ";" list; true when one was replaced.
bool ReplaceListItems(std::u16string& list, const std::u16string& from, const std::u16string& to) {
    // With "A;B;A", from "A" and to "C", the items end at 1, 3 and 5 and the result is "C;B;C".
    // Blanks are not trimmed, so " A" does not match "A".
    bool replaced = false;
    std::u16string out;
    size_t start = 0;
    while (true) {
        // Without a further separator find returns npos, which min turns into the list's end; this
        // makes the last item end the loop.
        const size_t end = std::min(list.find(u';', start), list.size());
        const std::u16string_view item(list.data() + start, end - start);
        // An empty `from` must not match, or each empty item, as in "A;;B", would be filled with
        // the new name.
        if (!from.empty() && item == from) {
            out += to;
            replaced = true;
        } else {
            out += item;
        }
        if (end == list.size()) break;
        // Separators are copied as they stand, so empty items and a trailing ";" survive the
        // rebuild.
        out += u';';
        start = end + 1;
    }
    if (replaced) list = std::move(out);
    return replaced;
}

// The JSON search of one template.
class TextSearch {
public:
    // Both strings are held by reference; matches are appended to the caller's output.
    TextSearch(const std::u16string& text, std::u16string& out) : text_(text), out_(out) {}

    void Object(const marvane::CmvJsonObjectNode& object) {
        for (const auto& [key, value] : object.members()) {
            if (value->IsAtom()) {
                Atom(key, *value->AsAtom());
            } else {
                // Each push is paired with a pop after the subtree, so path_ names exactly the
                // containers above the current value.
                path_.push_back(key);
                Complex(*value);
                path_.pop_back();
            }
        }
    }

private:
    void Complex(const marvane::CmvJsonNode& node) {
        if (const marvane::CmvJsonObjectNode* object = node.AsObject()) {
            Object(*object);
            return;
        }
        const marvane::CmvJsonArrayNode* array = node.AsArray();
        if (!array) return;
        for (size_t i = 0; i < array->Count(); ++i) {
            const marvane::CmvJsonNode& item = *array->Item(i);
            const std::u16string index =
                marvane::StringFormat(u"Index(%d)", static_cast<int>(i + 1));
            // A plain value in an array has no member name, so its index serves as the key: the
            // second item of "Tags" is written as "Tags::Index(2) = ...".
            if (item.IsAtom()) {
                Atom(index, *item.AsAtom());
                continue;
            }
            std::u16string name;
            if (const marvane::CmvJsonObjectNode* object = item.AsObject())
                if (const marvane::CmvJsonAtomNode* n = object->FindAtom(u"Name"))
                    name = n->value();
            // An empty "Name" falls back to the index too, as does an array directly inside an
            // array.
            path_.push_back(name.empty() ? index : name);
            Complex(item);
            path_.pop_back();
        }
    }

    void Atom(const std::u16string& key, const marvane::CmvJsonAtomNode& atom) {
        const std::u16string& value = atom.value();
        // Only the value is compared; a match in a member name alone gives no line.
        if (!marvane::StrFindNoCase(value.c_str(), text_.c_str(), 0)) return;
        out_ += u"    ";
        for (const std::u16string& part : path_) out_ += part + u"::";
        // A member of the root object has no path and is written as "::Key = value". Below "Page"
        // and "Title" the line starts with "Page::Title::Key".
        if (path_.empty()) out_ += u"::";
        out_ += key + u" = " + value + u"\r\n";
    }

    const std::u16string& text_;
    std::u16string& out_;
    std::vector<std::u16string> path_;
};

}  // namespace

void VisitReportObjects(CVXReport& report, const std::function<void(CVXObject&)>& visit) {
    ObjectWalk(visit).Report(report);
}

void ForEachFontObject(CVXObject& object, const std::function<void(CVXFont&)>& f) {
    // The first matching class decides, and an object of none of these classes yields no font. A
    // chart or character grid box gives its control font first, then its extra ones.
    if (auto* report = dynamic_cast<CVXReport*>(&object)) {
        f(report->Font);
    } else if (auto* grid = dynamic_cast<CVXDetailGrid*>(&object)) {
        f(grid->Font);
    } else if (auto* section = dynamic_cast<CVXSection*>(&object)) {
        f(section->Font);
    } else if (auto* cell = dynamic_cast<CVXCellBase*>(&object)) {
        f(cell->Font);
    } else if (auto* control = dynamic_cast<CVXControl*>(&object)) {
        f(control->Font);
        if (CVXChart* chart = control->AsChart()) {
            f(chart->TitleFont);
            f(chart->ValueFont);
        } else if (auto* box = dynamic_cast<CVXCharGridBox*>(control)) {
            f(box->LabelFont);
        }
    }
}

void CollectUsedFonts(CVXReport& report, std::vector<const marvane::FontEntry*>& out) {
    // Marks where this call's entries begin. Sorting and removing duplicates touch only that tail,
    // so entries the caller already had keep their place, even if the same file is added again.
    const size_t first = out.size();
    // Faces without a font file entry are left out. The pointers are borrowed from the faces, not
    // owned by the list.
    auto add = [&out](const marvane::FontFace* face) {
        if (face && face->entry()) out.push_back(face->entry());
    };
    VisitReportObjects(report, [&](CVXObject& object) {
        ForEachFontObject(object, [&](CVXFont& font) {
            if (marvane::CmvFont* own = OwnFontOf(font)) add(FaceOf(*own));
        });
        if (auto* r = dynamic_cast<CVXReport*>(&object)) {
            std::vector<marvane::FontFace*> faces;
            try {
                r->GetFontPool().CollectFontFaces(faces);
            } catch (...) {
                // the faces found before the failure count
            }
            for (const marvane::FontFace* face : faces) add(face);
        }
    });
    // Sorting has to come first, since it brings equal entries side by side for std::unique.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), EntryBefore);
    out.erase(
        std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), SameFontFile),
        out.end());
}

std::u16string GetReportUsedFonts(CVXReport& report) {
    return marvane::RunGuarded("GetReportUsedFonts", std::u16string(), [&] {
        marvane::CmvArrayJson json;
        AppendFontObjects(report, json.array());
        return json.ToText();
    });
}

std::u16string FindUsedFontsInFolder(const std::u16string& folder, const std::u16string& fileType,
                                     bool includeSubfolders) {
    // The fallback is an empty JSON array, so the caller gets a parsable text after a failure as
    // well.
    return marvane::RunGuarded("FindUsedFontsInFolder", std::u16string(u"[]"), [&] {
        marvane::CmvArrayJson json;
        if (!CheckFolder(folder, "FindUsedFontsInFolder")) return json.ToText();
        CVXReport scratch;
        for (const std::u16string& path : ListTemplates(folder, fileType, includeSubfolders)) {
            if (!scratch.LoadFromFile(path.c_str())) continue;  // reported by the loader
            // The element is added only after a successful load, so a template that fails leaves
            // no empty entry in the result.
            marvane::CmvJsonObjectNode* element = json.array().AddObjectNode();
            element->SetString(u"Report", path);
            AppendFontObjects(scratch, *element->AddArrayNode(u"Font"));
        }
        return json.ToText();
    });
}

int32_t ReplaceFontInReport(CVXReport& report, const std::u16string& from,
                            const std::u16string& to) {
    return marvane::RunGuarded("ReplaceFontInReport", int32_t{0}, [&] {
        int32_t count = 0;
        VisitReportObjects(report, [&](CVXObject& object) {
            ForEachFontObject(object, [&](CVXFont& font) {
                if (ReplaceFont(font, from, to)) ++count;
            });
            if (auto* r = dynamic_cast<CVXReport*>(&object)) {
                // This is a copy of the list; the edited text takes effect only through
                // SetAlternateFontsProp, which is called only if an item was replaced.
                std::u16string list = r->GetFontPool().GetFaceNames();
                if (ReplaceListItems(list, from, to)) {
                    r->SetAlternateFontsProp(list);
                    ++count;
                }
            }
        });
        return count;
    });
}

std::u16string ReplaceFontInFolder(const std::u16string& folder, const std::u16string& fileType,
                                   bool includeSubfolders, const std::u16string& from,
                                   const std::u16string& to) {
    // Declared outside the guard, so the lines gathered before a failure that ends the loop are
    // still returned.
    std::u16string lines;
    marvane::RunGuardedVoid("ReplaceFontInFolder", [&] {
        if (!CheckFolder(folder, "ReplaceFontInFolder")) return;
        CVXReport scratch;
        for (const std::u16string& path : ListTemplates(folder, fileType, includeSubfolders)) {
            if (!scratch.LoadFromFile(path.c_str())) continue;  // reported by the loader
            const int32_t count = ReplaceFontInReport(scratch, from, to);
            // Zero is also the fallback of ReplaceFontInReport, so a report whose replacement
            // broke off half way is not written back.
            if (count <= 0) continue;
            // The form the template was read in: plain JSON stays plain JSON.
            scratch.SaveKind = scratch.GetOwnDecoderKind() == kTemplateKindJson
                                   ? CVXReport::kSaveKindPlainJson
                                   : CVXReport::kSaveKindScrambled;
            // The template is built completely in memory before the file is touched. A
            // std::exception from either step costs only this template: its failure line is added
            // and the loop goes on.
            try {
                marvane::CmvMemory bytes;
                scratch.SaveTemplateBytes(bytes);
                // The size is signed; a value of 0 or below is passed as 0 instead of being
                // converted to a huge size_t.
                marvane::ReplaceFileContents(path, bytes.data(),
                                             bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0);
            } catch (const std::exception& e) {
                lines += marvane::StringFormat(
                    u"报表模板文件 '%s' 中的字体 '%s' 替换为 '%s' 失败，文件没有改动：%s\r\n", path,
                    from, to, marvane::BuildExceptionMessage(e));
                continue;
            }
            lines += marvane::StringFormat(
                u"报表模板文件 '%s' 中的字体 '%s' 替换为 '%s', 共计替换 %d 处。\r\n", path, from,
                to, count);
        }
    });
    return lines;
}

std::u16string SearchTemplateText(const std::u16string& path, const std::u16string& text) {
    return marvane::RunGuarded("SearchTemplateText", std::u16string(), [&] {
        std::u16string out;
        if (text.empty()) return out;
        CVXReport scratch;
        if (!scratch.LoadFromFile(path.c_str())) return out;
        // Must run before SaveToStr, because the search and its output lines work on the saved
        // text; masking later would leave user names and passwords in the results.
        MaskReportConnections(scratch);
        // The parser below needs plain JSON, whatever form the template was read in.
        scratch.SaveKind = CVXReport::kSaveKindPlainJson;
        const std::u16string encoded = scratch.SaveToStr();
        marvane::CmvObjectJson json;
        try {
            json.Parse(encoded);
        } catch (const marvane::CmvException& e) {
            // The message is returned in place of search results, so the caller sees it as
            // ordinary text.
            return e.message();
        }
        TextSearch(text, out).Object(json.object());
        return out;
    });
}

}  // namespace vexil::engineui
