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
    return FromUtf8(it->is_string() ? it->get<std::string>() : it->dump());
}

}  // namespace

BatchList ParseBatchList(const std::u16string& text, std::vector<std::string>& notes) {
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
        for (char16_t& c : out.dir)
            if (c == u'\\') c = u'/';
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
            out.items.push_back({MemberText(item, "Name"), MemberText(item, "Data")});
        }
        list.groups.push_back(std::move(out));
    }
    return list;
}

BatchList ReadBatchList(const std::u16string& path, std::vector<std::string>& notes) {
    FileText text;
    text.Read(path);
    return ParseBatchList(text.c_str(), notes);
}

std::u16string GroupFolder(const std::u16string& templateFolder, const BatchGroup& group) {
    return group.dir.empty() ? templateFolder : templateFolder + group.dir + u"/";
}

}  // namespace vxbatch
