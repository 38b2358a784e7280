// The batch list reader (see listreader.h), on nlohmann's JSON library.
#include "listreader.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "textio.h"

namespace vxbatch {

namespace {

// A member that is a string or a literal (number, true, false, null) as text; any other kind,
// or none, is an empty text.
std::u16string MemberText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_object() || it->is_array()) return {};
    // dump() writes a literal as JSON spells it, so 12 becomes "12" and null becomes "null";
    // strings take the other branch because dump() would keep their quotes and escapes.
    return FromUtf8(it->is_string() ? it->get<std::string>() : it->dump());
}

}  // namespace

bool StaysBelowItsFolder(std::u16string_view name) {
    if (!name.empty() && (name.front() == u'/' || name.front() == u'\\')) return false;
    if (name.size() >= 2 && name[1] == u':') return false;  // a drive ("C:...")
    size_t start = 0;
    // With <= the piece after the last separator is tested too: "a/.." gives "a", then "..", and
    // is refused. An empty name is one empty piece, which passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos) end = name.size();
        if (name.substr(start, end - start) == u"..") return false;
        start = end + 1;
    }
    return true;
}

std::u16string NormalisedPath(std::u16string_view path) {
    const bool absolute = !path.empty() && path.front() == u'/';
    // A stack of views into `path`, one for each kept segment: "a/./b/../c" pushes a and b, pops b
    // at the "..", pushes c and gives "a/c".
    std::vector<std::u16string_view> kept;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view segment = path.substr(start, end - start);
        if (segment == u"..") {
            // A ".." removes a real name but not an earlier "..", so "../../x" keeps both. At the
            // root of an absolute path it is dropped: "/../x" becomes "/x".
            if (!kept.empty() && kept.back() != u"..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(segment);
        } else if (!segment.empty() && segment != u".") {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::u16string out = absolute ? u"/" : u"";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += u'/';
        out += kept[i];
    }
    return out;
}

bool IsBelowFolder(std::u16string_view folder, std::u16string_view path) {
    std::u16string base = NormalisedPath(folder);
    const std::u16string whole = NormalisedPath(path);
    // Text alone can't tell where a path that climbs above its start ends up, so it is refused on
    // either side.
    if (base.starts_with(u"..") || whole.starts_with(u"..")) return false;
    // An empty base is the starting folder itself, as "." gives: relative paths lie below it,
    // absolute ones don't.
    if (base.empty()) return !whole.empty() && whole.front() != u'/';
    // The added separator keeps "out/auto2/x" from counting as below "out/auto"; the root "/"
    // already ends in one. The folder itself fails the size test, so it isn't below itself.
    if (base.back() != u'/') base += u'/';
    return whole.size() > base.size() && whole.starts_with(base);
}

BatchList ParseBatchList(const std::u16string& text, std::vector<std::string>& notes) {
    // The false turns off the parser's exceptions: a syntax error gives a discarded value instead,
    // which the next check turns into a runtime_error.
    const nlohmann::json root = nlohmann::json::parse(ToUtf8(text), nullptr, false);
    if (root.is_discarded()) throw std::runtime_error("it is not valid JSON");
    if (!root.is_array()) throw std::runtime_error("it is not a JSON array");
    BatchList list;
    for (size_t g = 0; g < root.size(); ++g) {
        const nlohmann::json& group = root[g];
        const std::string where = "group " + std::to_string(g + 1);
        if (!group.is_object()) {
            notes.push_back("Batch list: " + where + " is not an object, skipped.\n");
            continue;
        }
        BatchGroup out;
        out.dir = MemberText(group, "Dir");
        // Done before the check so that the note and the path GroupFolder builds both use "/".
        for (char16_t& c : out.dir)
            if (c == u'\\') c = u'/';
        if (!StaysBelowItsFolder(out.dir)) {
            notes.push_back("Batch list: the folder '" + ToUtf8(out.dir) + "' of " + where +
                            " is not below the template folder, skipped.\n");
            continue;
        }
        const auto items = group.find("Items");
        if (items == group.end() || !items->is_array()) {
            notes.push_back("Batch list: \"Items\" of " + where + " is not an array, skipped.\n");
            continue;
        }
        for (size_t i = 0; i < items->size(); ++i) {
            const nlohmann::json& item = (*items)[i];
            if (!item.is_object()) {
                notes.push_back("Batch list: item " + std::to_string(i + 1) + " of " + where +
                                " is not an object, skipped.\n");
                continue;
            }
            BatchItem one{MemberText(item, "Name"), MemberText(item, "Data")};
            if (!StaysBelowItsFolder(one.name) || !StaysBelowItsFolder(one.data)) {
                notes.push_back("Batch list: item " + std::to_string(i + 1) + " of " + where +
                                " names '" +
                                ToUtf8(StaysBelowItsFolder(one.name) ? one.data : one.name) +
                                "', which is not below its folder, skipped.\n");
                continue;
            }
            out.items.push_back(std::move(one));
        }
        // A group whose items were all skipped, or whose array was empty, is still kept, with no
        // items.
        list.groups.push_back(std::move(out));
    }
    return list;
}

BatchList ReadBatchList(const std::u16string& path, std::vector<std::string>& notes) {
    FileText text;
    text.Read(path);
    return ParseBatchList(text.c_str(), notes);
}

// `templateFolder` must already end in a separator: "S/Reports/" with dir "a/b" gives
// "S/Reports/a/b/".
std::u16string GroupFolder(const std::u16string& templateFolder, const BatchGroup& group) {
    return group.dir.empty() ? templateFolder : templateFolder + group.dir + u"/";
}

}  // namespace vxbatch
