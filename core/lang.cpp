#include "core/lang.h"

#include <atomic>
#include <map>
#include <mutex>

#include "core/exceptions.h"
#include "core/strings.h"

namespace marvane {
namespace {

std::recursive_mutex& LangLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::map<int, std::u16string>& TextCache() {
    static std::map<int, std::u16string> cache;
    return cache;
}
std::atomic<MissingLangTextPolicy> g_missingPolicy{MissingLangTextPolicy::Throw};

}  // namespace

std::u16string GetLangText(int id) {
    {
        std::lock_guard<std::recursive_mutex> guard(LangLock());
        auto it = TextCache().find(id);
        if (it != TextCache().end()) return it->second;
        if (g_missingPolicy.load() == MissingLangTextPolicy::EmptyText) {
            TextCache()[id];
            return std::u16string();
        }
    }
    throw CvxException(StringFormat("ID=%d language text can't be found.", id));
}

void SetLangText(int id, const std::u16string& text) {
    std::lock_guard<std::recursive_mutex> guard(LangLock());
    TextCache()[id] = text;
}

void SetMissingLangTextPolicy(MissingLangTextPolicy policy) {
    g_missingPolicy.store(policy);
}

}  // namespace marvane
