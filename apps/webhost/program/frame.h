// The frame of vxwebhost while the window system is not there: no window, no tray icon. A
// failure of a start command is written to standard error and the log; a finished export is
// opened with xdg-open (started without a shell, by absolute path) when the desktop has it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "apps/webhost/host.h"

namespace vexil::webhost {

class WebLog;

class HeadlessFrame final : public IWebFrame {
public:
    explicit HeadlessFrame(WebLog* log) : log_(log) {}
    void ShowProgram() override {}
    void HideProgram() override {}
    void SetTitle(const std::u16string&) override {}
    void SetMenu(bool) override {}
    void GreyMenuItems(const int32_t*, int) override {}
    void InstallTrayIcon() override {}
    void RemoveTrayIcon() override {}
    void ShowFailure(const std::u16string& parameterText, const std::u16string& errorText) override;
    bool OpenDocument(const std::u16string& path) override;
    void RequestExit() override;
    // Blocks until RequestExit (or Wake) was called.
    void WaitForExit();
    bool ExitRequested();

private:
    WebLog* log_;
    std::mutex lock_;
    std::condition_variable exit_;
    bool exitRequested_ = false;
};

}  // namespace vexil::webhost
