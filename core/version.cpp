/*
 * Supplies the texts and numbers by which the component identifies itself, built from two version
 * constants, the compiler's date and one process-wide component kind. The combined text and the
 * parsed numbers are worked out on first use and kept, so later calls only copy them. The kind is
 * an atomic, which lets one thread set it while others ask for the description.
 */
#include "core/version.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/strings.h"

namespace marvane {
namespace {

constexpr char16_t kProductVersion[] = u"7.0.0.0";
constexpr char16_t kFileVersion[] = u"7.0.26.0518";

std::atomic<ComponentKind> g_componentKind{ComponentKind::Desktop};

}  // namespace

std::u16string GetProductVersionText() {
    return kProductVersion;
}

std::u16string GetFileVersionText() {
    return kFileVersion;
}

// The text is read by fixed positions: month at 0, day at 4, year at 7. In "May  6 2026" atoi
// skips the padding blank and gives 6. A null or shorter text leaves all three numbers at 0.
std::u16string BuildDateTextFromCompilerDate(const char* date) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0, day = 0, year = 0;
    if (date && std::strlen(date) >= 11) {
        for (int i = 0; i < 12; ++i)
            if (std::strncmp(date, kMonths[i], 3) == 0) month = i + 1;
        day = std::atoi(date + 4);
        year = std::atoi(date + 7);
    }
    return StringFormat("%.4d/%.2d/%.2d", year, month, day);
}

std::u16string GetBuildDateText() {
    // __DATE__ is fixed when this source is compiled, so the text changes only when it is compiled
    // again.
    return BuildDateTextFromCompilerDate(__DATE__);
}

std::u16string GetVersionInfoText() {
    // Built on first use; the initialisation of a function-local static is thread-safe.
    static const std::u16string text = u"ProdcutVersion:" + GetProductVersionText() +
                                       u" FileVersion:" + GetFileVersionText() + u" CompileTime:" +
                                       GetBuildDateText();
    return text;
}

void GetProductVersionNumbers(int& major, int& minor) {
    struct Numbers {
        // -1 remains for a number the version text does not have.
        int major = -1, minor = -1;
    };
    static const Numbers numbers = [] {
        Numbers n;
        std::vector<std::u16string> parts;
        SplitText(kProductVersion, u'.', parts);
        if (parts.size() > 0) n.major = StrToInt(parts[0].c_str());
        if (parts.size() > 1) n.minor = StrToInt(parts[1].c_str());
        return n;
    }();
    major = numbers.major;
    minor = numbers.minor;
}

// The platform word of producer texts: this engine is built for 64-bit Linux only.
std::u16string GetPlatformText() {
    return u"linux64";
}

void SetComponentKind(ComponentKind kind) {
    g_componentKind.store(kind);
}

ComponentKind GetComponentKind() {
    return g_componentKind.load();
}

std::u16string GetComponentDescription() {
    return GetComponentKind() == ComponentKind::Server ? u"报表服务器" : u"报表桌面组件";
}

}  // namespace marvane
