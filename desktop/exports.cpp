#include "desktop/exports.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "core/lang.h"
#include "desktop/module.h"
#include "viewer/engineui/engineui.h"

namespace vexil::desktop {

namespace {

const char16_t kNoText[] = u"";

// Both are never destroyed: the library's teardown, which runs after the static objects made
// on first use are gone, empties the map.
std::mutex& ResStringLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The texts handed out, by language and id. A map's elements never move, so the characters of
// each text stay where they are until the map is emptied.
std::map<std::pair<uint16_t, int>, std::u16string>& ResStrings() {
    static auto* texts = new std::map<std::pair<uint16_t, int>, std::u16string>;
    return *texts;
}

bool ModuleStarted() noexcept {
    std::string reason;
    return StartDesktopModule(reason);
}

}  // namespace

void ReleaseResStrings() noexcept {
    std::lock_guard<std::mutex> guard(ResStringLock());
    ResStrings().clear();
}

}  // namespace vexil::desktop

using namespace vexil::desktop;

extern "C" const char16_t* VXGetResString(int textId) {
    if (!ModuleStarted()) return kNoText;
    try {
        // The language stays while its text is found: the language-text lock, then this one.
        std::lock_guard<std::recursive_mutex> language(marvane::LanguageTextLock());
        const std::pair<uint16_t, int> key(marvane::GetUiLangId(), textId);
        std::lock_guard<std::mutex> guard(ResStringLock());
        auto& texts = ResStrings();
        auto found = texts.find(key);
        if (found != texts.end()) return found->second.c_str();
        std::u16string text = marvane::GetLangText(textId);
        if (text.empty()) return kNoText;
        return texts.emplace(key, std::move(text)).first->second.c_str();
    } catch (...) {
        return kNoText;
    }
}

extern "C" bool VXIsSimpleChinese(void) {
    return ModuleStarted() && marvane::IsSimpleChineseLanguage();
}

extern "C" marvane::IvxEngineUI* VXEngineUIPtr(void) {
    return ModuleStarted() ? &vexil::engineui::CvxEngineUI::Get() : nullptr;
}
