// Print backends for the printer and printing tests: a scoped installation of a backend, a fake
// backend that keeps printers in memory and records the jobs its documents hand over, and a CUPS
// daemon of the test's own.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/tempfolder.h"
#include "engine/model/printer/printdefaults.h"
#include "platform/printing.h"

namespace printtest {

// Installs a backend for the life of the object; the shared default printer is asked again.
class ScopedBackend {
public:
    explicit ScopedBackend(std::unique_ptr<vexil::platform::IvxPrintBackend> b) {
        vexil::platform::SetPrintBackend(std::move(b));
        vexil::CvxDefaultPrinterInfo::Forget();
    }
    ~ScopedBackend() {
        vexil::platform::SetPrintBackend(vexil::platform::CreateNoPrinterBackend());
        vexil::CvxDefaultPrinterInfo::Forget();
    }
};

// What a document handed over: its name, the pages it held and the device mode it ended with.
struct Job {
    std::u16string printer;
    std::u16string name;
    int pages = 0;
    vexil::platform::VXDEVMODE devMode;
};

// Printers kept in memory. Their documents are real PDF documents in temporary files; a handed
// over document becomes a Job (or fails when `refuseJobs` is set).
class FakeBackend : public vexil::platform::IvxPrintBackend {
public:
    std::map<std::u16string, vexil::platform::PrinterInfo> printers;
    std::u16string defaultName;
    std::vector<Job> jobs;
    bool refuseJobs = false;
    // GetPrinterInfo calls so far.
    int infoQueries = 0;

    std::vector<std::u16string> EnumPrinters() override {
        std::vector<std::u16string> out;
        if (printers.count(defaultName)) out.push_back(defaultName);
        for (const auto& [name, info] : printers)
            if (name != defaultName) out.push_back(name);
        return out;
    }
    std::u16string GetDefaultPrinterName() override { return defaultName; }
    bool GetPrinterInfo(const std::u16string& name, vexil::platform::PrinterInfo& out) override {
        ++infoQueries;
        auto it = printers.find(name);
        if (it == printers.end()) return false;
        out = it->second;
        return true;
    }
    std::unique_ptr<vexil::platform::IvxPrintDocument> OpenDocument(
        const std::u16string& name, const vexil::platform::VXDEVMODE& dm) override {
        auto it = printers.find(name);
        if (it == printers.end()) return nullptr;
        return std::make_unique<Document>(*this, dm, it->second);
    }

private:
    class Document : public vexil::platform::IvxPrintDocument {
    public:
        Document(FakeBackend& backend, const vexil::platform::VXDEVMODE& dm,
                 const vexil::platform::PrinterInfo& info)
            : IvxPrintDocument(dm, info), backend_(backend) {}

    protected:
        std::string MakeOutputPath() override {
            const char* tmp = std::getenv("TMPDIR");
            std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexil-fake-XXXXXX";
            const int fd = mkstemp(path.data());
            if (fd < 0) return {};
            close(fd);
            return path;
        }
        bool Deliver(const std::string&, const std::u16string& documentName) override {
            if (backend_.refuseJobs) return false;
            backend_.jobs.push_back({printer_.name, documentName, GetPageCount(), devMode_});
            return true;
        }
        bool RemoveAfterDelivery() const override { return true; }

    private:
        FakeBackend& backend_;
    };
};

inline vexil::platform::PrinterPaper Paper(int kind, int w, int l, const char16_t* name) {
    vexil::platform::PrinterPaper p;
    p.kind = kind;
    p.width = w;
    p.length = l;
    p.name = name;
    return p;
}

// A Letter printer that collates and prints one side, with five papers.
inline vexil::platform::PrinterInfo Office() {
    vexil::platform::PrinterInfo i;
    i.name = u"Office";
    i.defaults.deviceName = u"Office";
    i.defaults.paperSize = 1;
    i.defaults.paperWidth = 2159;
    i.defaults.paperLength = 2794;
    i.canCollate = true;
    i.canDuplex = false;
    i.papers = {Paper(53, 2354, 3223, u"A4 Extra"), Paper(9, 2100, 2970, u"A4"),
                Paper(1, 2159, 2794, u"Letter"), Paper(2, 2159, 2794, u"Letter Small"),
                Paper(257, 1000, 1500, u"Label 10x15")};
    return i;
}

// A loopback port nothing listens on.
inline int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// cupsd on 127.0.0.1 at a free port with folders below a temporary folder, one raw queue
// "vexil-raw" (the default) that keeps its job files in the spool folder. Ended by its pid.
class TestCupsDaemon {
public:
    TestCupsDaemon() {
        port_ = ClosedPort();
        const std::string d = folder_.path();
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "out"})
            std::filesystem::create_directories(d + sub);
        std::filesystem::permissions(d, std::filesystem::perms::all &
                                            ~std::filesystem::perms::others_write &
                                            ~std::filesystem::perms::group_write);
        folder_.Write("cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                        "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                        "PreserveJobFiles Yes\nDefaultAuthType None\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n"
                                        "</Location>\n");
        folder_.Write("cups-files.conf",
                      "ServerRoot " + d + "\nRequestRoot " + d + "spool\nCacheDir " + d +
                          "cache\nStateDir " + d + "state\nTempDir " + d + "tmp\nErrorLog " + d +
                          "log/error_log\nAccessLog " + d + "log/access_log\nPageLog " + d +
                          "log/page_log\nFileDevice Yes\nServerBin /usr/lib/cups\n"
                          "DataDir /usr/share/cups\n");
        folder_.Write("printers.conf",
                      "<DefaultPrinter vexil-raw>\nState Idle\nAccepting Yes\n"
                      "DeviceURI file:///dev/null\nType 4\n</DefaultPrinter>\n");
        pid_ = fork();
        if (pid_ == 0) {
            const std::string c = d + "cupsd.conf", s = d + "cups-files.conf";
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready when the port answers (at most 10 s).
        for (int i = 0; i < 100 && pid_ > 0 && !ready_; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            ready_ = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            close(fd);
            if (!ready_) usleep(100000);
        }
    }
    ~TestCupsDaemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    // The document files of the jobs received so far.
    std::vector<std::string> JobFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path() + "spool"))
            if (e.path().filename().string().rfind("d", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    std::string Log() const { return folder_.Read("log/error_log"); }

private:
    testutil::TempFolder folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace printtest
