/*
 * Carries an argument list to a window as one tagged WM_COPYDATA block: the sender encodes the
 * list and waits for the answer, and the receiving procedure checks the tag and decodes the bytes.
 */
#include "ui/core/copydata.h"

#include "ui/core/queue.h"
#include "ui/services/singleinstance.h"

namespace vexil::ui {

int32_t SendInstanceArguments(HWnd window, const std::vector<std::string>& arguments,
                              uint32_t timeoutMs) {
    const std::string bytes = EncodeInstanceMessage(arguments);
    CopyDataStruct data;
    data.dwData = kInstanceArgumentsData;
    data.cbData = uint32_t(bytes.size());
    // The block points at the storage of `bytes`, so the string has to live until the send
    // returns.
    data.lpData = bytes.data();
    LResult result = 0;
    if (!SendMessageTimeout(window, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data), SMTO_NORMAL,
                            timeoutMs, &result))
        return -1;
    return int32_t(result);
}

std::function<int32_t(const std::vector<std::string>&)> DeliverInstanceArgumentsTo(
    HWnd window, uint32_t timeoutMs) {
    return [window, timeoutMs](const std::vector<std::string>& arguments) {
        return SendInstanceArguments(window, arguments, timeoutMs);
    };
}

bool InstanceArgumentsFromCopyData(LParam lParam, std::vector<std::string>& arguments) {
    const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
    // Cleared before the checks, so a block refused by them leaves the caller an empty list
    // instead of an old one.
    arguments.clear();
    if (!data || data->dwData != kInstanceArgumentsData || (!data->lpData && data->cbData)) return false;
    const std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
    return DecodeInstanceMessage(bytes, SingleInstanceLimits{}, arguments) == 1;
}

}  // namespace vexil::ui
