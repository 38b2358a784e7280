// The display scale: how many device pixels a logical pixel of the window system takes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/backend/sdl2/sdlinternal.h"

namespace vexil::ui::sdl {

namespace {

constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4;

// A number that is the whole text (blanks around it allowed); false for anything else.
bool ParseNumber(std::string_view text, double* value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 32) return false;
    const std::string copy(text);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The value of Xft.dpi in the resource database's text ("name:\tvalue" lines); empty for none.
std::string_view XftDpi(std::string_view resources) {
    std::string_view found;
    while (!resources.empty()) {
        const size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        constexpr std::string_view kName = "Xft.dpi:";
        if (line.substr(0, kName.size()) == kName) found = line.substr(kName.size());
    }
    return found;
}

}  // namespace

double ChooseScale(const char* scaleVariable, std::string_view resources, std::string* warning) {
    if (scaleVariable && *scaleVariable) {
        double v;
        if (ParseNumber(scaleVariable, &v) && v >= kMinScale && v <= kMaxScale) return v;
        if (warning)
            *warning = "VEXIL_UI_SCALE=\"" + std::string(scaleVariable) +
                       "\" is not a scale from 0.5 to 4; it is passed over";
    }
    const std::string_view dpiText = XftDpi(resources);
    if (!dpiText.empty()) {
        double dpi;
        if (ParseNumber(dpiText, &dpi) && dpi >= 24 && dpi <= 960) {
            const double quarters = std::round(dpi / 96 * 4) / 4;
            return std::clamp(quarters, kMinScale, kMaxScale);
        }
        if (warning && warning->empty())
            *warning = "the X resource Xft.dpi \"" + std::string(dpiText) +
                       "\" is not a resolution; it is passed over";
    }
    return 1;
}

}  // namespace vexil::ui::sdl
