// WM_COPYDATA: a block of bytes sent to a window, valid while its procedure handles the message.
// The single-instance place (ui/services/singleinstance.h) delivers a later start's argument
// list this way to the first instance's main window, on that window's thread: the window's
// answer is what the later start gets back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/core/messages.h"

namespace vexil::ui {

struct CopyDataStruct {
    uintptr_t dwData = 0;  // what the block is, as sender and window agree
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// dwData of an argument list handed over by a later start ("VXSI").
constexpr uintptr_t kInstanceArgumentsData = 0x49535856;

// Sends the list (in the hand-off's own encoding) to the window and gives the procedure's answer
// as the result, -1 when the window is gone or has not answered within `timeoutMs`.
int32_t SendInstanceArguments(HWnd window, const std::vector<std::string>& arguments,
                              uint32_t timeoutMs);
// A handler for SingleInstance::Serve that delivers to the window.
std::function<int32_t(const std::vector<std::string>&)> DeliverInstanceArgumentsTo(
    HWnd window, uint32_t timeoutMs = 30000);
// In the window's procedure: the argument list of a WM_COPYDATA's lParam; false when it is not
// such a block (another dwData, or bytes that are not a whole list).
bool InstanceArgumentsFromCopyData(LParam lParam, std::vector<std::string>& arguments);

}  // namespace vexil::ui
