// Print backends for the printer and printing tests: a scoped installation of a backend, and a
// fake backend that keeps printers in memory and records the jobs its documents hand over.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/model/printdefaults.h"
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

}  // namespace printtest
