#include "server/config.h"

#include "core/files.h"
#include "core/fontfiles.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "core/log.h"
#include "engine/model/exportoption.h"

namespace vexil::server {

namespace {

constexpr const char16_t* kConfigFileName = u"vxsvr-config.json";

void RegisterEach(const marvane::CmvJsonArrayNode* list, void (*reg)(const std::u16string&)) {
    if (!list) return;
    for (const auto& item : list->items()) {
        const marvane::CmvJsonAtomNode* atom = item->AsAtom();
        if (atom && atom->IsString()) reg(atom->value());
    }
}

void ApplyConfig(const marvane::CmvJsonObjectNode& root) {
    if (const marvane::CmvJsonObjectNode* font = root.FindObject(u"Font")) {
        RegisterEach(font->FindArray(u"ExtFiles"), marvane::RegisterFontFile);
        RegisterEach(font->FindArray(u"ExtPaths"), marvane::RegisterFontFilesInFolder);
    }
    if (const marvane::CmvJsonObjectNode* pdf = root.FindObject(u"PDF")) {
        if (const marvane::CmvJsonAtomNode* v = pdf->FindAtom(u"DefaultFontEmbedding")) {
            const std::u16string& text = v->value();
            SetDefaultPdfFontEmbedding(!(text == u"false" || text == u"0"));
        }
    }
}

}  // namespace

void LoadServerConfigFile(const std::u16string& path) {
    if (!marvane::PathExists(path)) return;
    try {
        std::u16string text;
        marvane::ReadTextFile(path, text);
        marvane::CmvObjectJson json;
        if (!json.Parse(text)) throw marvane::CmvException(marvane::kErrJson);
        ApplyConfig(json.object());
    } catch (...) {
        marvane::GetLogWriter().WriteMessage(u"Load vxsvr-config.json failed for exception.");
    }
}

void LoadServerConfig() {
    LoadServerConfigFile(marvane::GetModuleFolder() + kConfigFileName);
}

}  // namespace vexil::server
