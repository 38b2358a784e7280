// The codeword patterns of PDF417.
#pragma once

#include <cstdint>

namespace vexil {

// kPdf417Patterns[k][codeword] | 0x10000 is the 17-module pattern of the codeword in cluster
// 3k, most significant bit leftmost, 1 a bar module.
extern const uint16_t kPdf417Patterns[3][929];

}  // namespace vexil
