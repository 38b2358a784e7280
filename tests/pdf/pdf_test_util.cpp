/*
 * Supports the PDF tests with temporary files, external tools and checks on the bytes of a
 * finished file. A test typically serializes a document, checks its layout in memory, then writes
 * it to a temporary directory and hands the path to a tool. The tool runner collects output and
 * exit status, which the qpdf check turns into an empty string on success or a report on failure.
 * The remaining helpers cut out or mask parts of the text so that tests can compare them.
 */
#include "pdf_test_util.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/package.h"
#include "export/pdf/pdfstream.h"

namespace pdftest {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/vxpdf-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
    // the template.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing filesystem errors out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the check below also sees errors from the last write.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << file;
    return file;
}

// Runs a program found through PATH, without a shell, so arguments need no quoting. Returns its
// exit status and everything it printed.
ToolResult RunTool(const std::vector<std::string>& argv) {
    ToolResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Standard output and standard error share the pipe, so messages end up together in the
        // result.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, and 127 signals the missing program to the parent.
        _exit(127);
    }
    // The parent must close its write end, or the read loop would never see the end of the output.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    // The output is drained before waiting; a child blocked on a full pipe would otherwise never
    // exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        result.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result.status == 127) {
        ADD_FAILURE() << argv[0] << " is not installed (run tools/install-deps.sh)";
    }
    return result;
}

std::string Serialize(marvane::CpdfDocument& doc) {
    marvane::CpdfStream out;
    doc.WriteTo(out);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(out.size()));
}

// Follows the file as a reader would, from startxref to the table, the objects and their stream
// lengths. Returns the first problem as text, or an empty string.
std::string CheckLayout(const std::string& pdf) {
    size_t sx = pdf.rfind("startxref\n");
    if (sx == std::string::npos) return "no startxref";
    size_t xrefOffset = std::strtoul(pdf.c_str() + sx + 10, nullptr, 10);
    if (pdf.compare(xrefOffset, 5, "xref\n") != 0) return "startxref does not point at xref";
    size_t p = xrefOffset + 5;
    unsigned first = 0, count = 0;
    int consumed = 0;
    if (std::sscanf(pdf.c_str() + p, "%u %u\n%n", &first, &count, &consumed) != 2)
        return "bad xref subsection header";
    p += static_cast<size_t>(consumed);
    std::map<unsigned, size_t> offsets;
    // An entry is exactly 20 bytes: 10 digits, space, 5 digits, space, letter and CR LF. The
    // letter is therefore at index 17, and free entries are skipped because they point to no
    // object.
    for (unsigned i = 0; i < count; ++i, p += 20) {
        std::string entry = pdf.substr(p, 20);
        if (!MatchesShape(entry, "9999999999 99999 n\r\n") &&
            !MatchesShape(entry, "9999999999 99999 f\r\n"))
            return "xref line " + std::to_string(i) + " malformed";
        size_t offset = std::strtoul(entry.c_str(), nullptr, 10);
        if (entry[17] == 'f') continue;
        std::string header = std::to_string(first + i) + " 0 obj\n";
        if (pdf.compare(offset, header.size(), header) != 0)
            return "xref offset of object " + std::to_string(first + i) + " is wrong";
        offsets[first + i] = offset;
    }
    if (pdf.compare(p, 8, "trailer\n") != 0) return "no trailer after the xref lines";

    for (const auto& [number, offset] : offsets) {
        size_t end = pdf.find("\nendobj\n", offset);
        size_t body = pdf.find("obj\n", offset) + 4;
        std::string object = pdf.substr(body, end - body);
        size_t streamKw = object.find(">>\nstream\r\n");
        if (streamKw == std::string::npos) continue;
        // The marker ">>\nstream\r\n" is 11 bytes long, and the data begins right after it.
        size_t dataStart = streamKw + 11;
        size_t dataEnd = object.rfind("endstream");
        std::string dict = object.substr(0, streamKw);
        // The space after the key keeps longer names such as /Length1 from matching.
        size_t lengthKey = dict.find("/Length ");
        unsigned lengthNumber = 0;
        if (lengthKey == std::string::npos ||
            std::sscanf(dict.c_str() + lengthKey, "/Length %u 0 R", &lengthNumber) != 1)
            return "stream " + std::to_string(number) + " has no indirect Length";
        if (!offsets.count(lengthNumber)) return "Length object missing";
        // Length is a separate object: its number leads to an offset, and the value is read after
        // that object's header.
        size_t lo = offsets[lengthNumber];
        size_t lbody = pdf.find("obj\n", lo) + 4;
        long length = std::strtol(pdf.c_str() + lbody, nullptr, 10);
        if (length != static_cast<long>(dataEnd - dataStart))
            return "stream " + std::to_string(number) + " Length " + std::to_string(length) +
                   " but holds " + std::to_string(dataEnd - dataStart) + " bytes";
    }
    return "";
}

std::string QpdfCheck(const std::string& file, const std::string& password) {
    std::vector<std::string> argv{"qpdf", "--check"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(file);
    ToolResult r = RunTool(argv);
    // The exit status alone is not enough: the success message must appear and no warning may be
    // printed.
    bool clean = r.status == 0 &&
                 r.output.find("No syntax or stream encoding errors") != std::string::npos &&
                 r.output.find("WARNING") == std::string::npos;
    return clean ? std::string()
                 : "qpdf --check exit " + std::to_string(r.status) + ":\n" + r.output;
}

bool MatchesShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A 9 in the shape stands for any digit; other characters must match exactly.
        bool ok = shape[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

std::string InfoField(const std::string& out, const std::string& key) {
    size_t p = 0;
    while ((p = out.find(key + ":", p)) != std::string::npos) {
        // Accepts the key only at the start of a line, so "Size:" is not found inside "Page
        // Size:".
        if (p == 0 || out[p - 1] == '\n') {
            size_t v = out.find_first_not_of(' ', p + key.size() + 1);
            size_t e = out.find('\n', v);
            return out.substr(v, e == std::string::npos ? std::string::npos : e - v);
        }
        p += key.size();
    }
    return "<missing>";
}

// Masks the values that differ between runs. Each is overwritten at equal length, so file offsets
// stay valid: "/ID [<AB><CD>]" becomes "/ID [<xxxxxxx]".
std::string WithoutDatesAndId(std::string pdf) {
    for (const char* key : {"/CreationDate (D:", "/ModDate (D:", "/ID [<"}) {
        for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
            const size_t from = at + std::strlen(key);
            const size_t end = pdf.find_first_of(")]", from);
            if (end == std::string::npos) break;
            std::fill(pdf.begin() + static_cast<std::ptrdiff_t>(from),
                      pdf.begin() + static_cast<std::ptrdiff_t>(end), 'x');
        }
    }
    return pdf;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Advances by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string ObjectText(const std::string& pdf, int number) {
    // Starting with a newline anchors the number, so object 2 is not found inside "12 0 obj".
    std::string header = "\n" + std::to_string(number) + " 0 obj\n";
    size_t p = pdf.find(header);
    if (p == std::string::npos) return "";
    p += header.size();
    // Returns the body without the header and "endobj"; for a stream object this includes the
    // data.
    return pdf.substr(p, pdf.find("\nendobj\n", p) - p);
}

std::string PackageBytes(const marvane::CmvBinDataPackage& package) {
    // Copies by size, so zero bytes are kept and the result does not depend on the package's
    // buffer.
    return std::string(static_cast<const char*>(package.buffer), static_cast<size_t>(package.size));
}

std::string StreamText(const marvane::CpdfStream& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), static_cast<size_t>(s.size()));
}

}  // namespace pdftest
