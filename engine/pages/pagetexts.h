// Language texts that several parts of page generation report.
#pragma once

#include <cstdint>

namespace vexil {

// "The page is too small": a page body, title band or sub page with no room left for content.
inline constexpr int32_t kTextPageTooSmall = 26534;

}  // namespace vexil
