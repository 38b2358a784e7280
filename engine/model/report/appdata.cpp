/*
 * Keeps a small per-user option store: print offsets by printer name, an export folder, and a flag
 * that lives only in memory. The store is a line-based text file of bracketed sections, read once
 * at first need and held in memory under one lock. Getters load and then answer from memory;
 * setters check their input, load, change memory and rewrite the whole file. Loading must come
 * before a save, because the written text is built only from memory. With an empty file path
 * everything works in memory and nothing is read or written.
 */
#include "engine/model/report/appdata.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/report.h"
#include "core/strings.h"
#include "core/version.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

// Applied only when a printer is added: with 11 stored, a new one pushes out the first. A longer
// list in the file is loaded whole.
constexpr size_t kMaxPrintOffsets = 11;
constexpr char16_t kFileName[] = u"vx7_option.ini";

// The file holds one value per line, so a line break inside a value would shift the lines after
// it.
bool HasLineBreak(const std::u16string& text) {
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// A section header: longer than 4 characters, in square brackets.
bool IsHeaderLine(const std::u16string& line) {
    // "[abc]" is a header, "[ab]" with its 4 characters is not. The size test comes first because
    // front() and back() need a non-empty string.
    return line.size() > 4 && line.front() == u'[' && line.back() == u']';
}

// The header's word from its second character, compared over the word's length in any ASCII case.
bool HeaderIs(const std::u16string& line, std::u16string_view word) {
    // Keeps line[i + 1] in range: the 11 letters of "PrintOffset" are read at indexes 1 to 11, so
    // 12 characters are needed.
    if (line.size() < word.size() + 1) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t a = line[i + 1], b = word[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// A length of `unit` in thousandths of a centimetre, cut toward zero; false when it is not finite
// or does not fit.
bool ToThousandths(double value, int32_t unit, int32_t& out) {
    // 1.2345 cm gives 1234 and -1.2345 cm gives -1234. The range is tested on the double because
    // casting a value that does not fit is undefined.
    const double t = std::trunc(ConvertLengthUnit(value, unit, 1) * 1000);
    if (!std::isfinite(t) || t < std::numeric_limits<int32_t>::min() ||
        t > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(t);
    return true;
}

}  // namespace

// `folder` is set only on success, when the directory tree exists, and ends in a slash so that a
// file name can be appended directly.
bool GetProductDataFolder(std::u16string& folder) {
    std::u16string base = marvane::GetAppDataFolder();
    if (base.empty()) return false;
    std::u16string path = marvane::JoinPath(marvane::JoinPath(base, u"marvane"), u"vexil");
    if (!marvane::CreateDirectoryTree(path)) return false;
    folder = path + u"/";
    return true;
}

CVXAppData& CVXAppData::Instance() {
    // Built once, even with several threads calling, and never deleted, so it stays usable while
    // other statics are destroyed at exit. Outside the desktop component, or without a data
    // folder, the path stays empty.
    static CVXAppData* instance = [] {
        std::u16string path;
        std::u16string folder;
        if (marvane::GetComponentKind() == marvane::ComponentKind::Desktop &&
            GetProductDataFolder(folder))
            path = folder + kFileName;
        return new CVXAppData(std::move(path));
    }();
    return *instance;
}

CVXAppData::CVXAppData(std::u16string filePath) : filePath_(std::move(filePath)) {}

void CVXAppData::Load() {
    // The lock is recursive because the other methods call Load while already holding it.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (loaded_) return;
    // Set before reading, so a missing or unreadable file is not tried again on every call.
    loaded_ = true;
    if (filePath_.empty() || !marvane::PathExists(filePath_)) return;
    marvane::RunGuardedVoid("CVXAppData::Load", [&] {
        std::u16string text;
        marvane::ReadTextFile(filePath_, text);
        std::vector<std::u16string> lines;
        marvane::SplitLines(text.c_str(), lines);
        otherLines_.clear();
        size_t start = 0;
        while (start < lines.size()) {
            // A block runs from its head to the next header. The first line starts a block even
            // when it is no header, so leading text is covered too.
            size_t end = start + 1;
            while (end < lines.size() && !IsHeaderLine(lines[end])) ++end;
            const size_t count = end - start;
            const std::u16string& head = lines[start];
            if (HeaderIs(head, u"PrintOffset")) {
                // Header, name, x and y make 4 lines: "[PrintOffset]", "Office", "1234", "-500"
                // means 1.234 cm and -0.5 cm. A shorter section is dropped.
                if (count >= 4)
                    offsets_.push_back({lines[start + 1],
                                        marvane::StrToInt(lines[start + 2].c_str()),
                                        marvane::StrToInt(lines[start + 3].c_str())});
            } else if (HeaderIs(head, u"ExportPath")) {
                if (count >= 2) exportPath_ = lines[start + 1];
            } else {
                // Unknown sections are kept line by line, so that a save writes them back, after
                // the known ones.
                otherLines_.insert(otherLines_.end(), lines.begin() + start, lines.begin() + end);
            }
            start = end;
        }
    });
}

const CVXAppData::PrintOffset* CVXAppData::FindPrintOffset(const std::u16string& name) const {
    // Names must match exactly, case included; among duplicates from the file the first wins.
    for (const auto& r : offsets_)
        if (r.printerName == name) return &r;
    return nullptr;
}

bool CVXAppData::GetPrintOffset(const std::u16string& printerName, int32_t unit, double& x,
                                double& y) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Load();
    // For an unknown printer x and y keep the caller's values.
    const PrintOffset* r = FindPrintOffset(printerName);
    if (!r) return false;
    x = ConvertCmToUnit(r->x / 1000.0, unit);
    y = ConvertCmToUnit(r->y / 1000.0, unit);
    return true;
}

bool CVXAppData::SetPrintOffset(const std::u16string& printerName, int32_t unit, double x,
                                double y) {
    return marvane::RunGuarded("CVXAppData::SetPrintOffset", false, [&] {
        int32_t ix = 0, iy = 0;
        if (HasLineBreak(printerName))
            throw marvane::CvxException("A printer name with a line break cannot be stored.");
        // Both values are converted before anything is stored, so a bad y cannot leave a
        // half-changed entry.
        if (!ToThousandths(x, unit, ix) || !ToThousandths(y, unit, iy))
            throw marvane::CvxException("The print offset is not a storable number.");
        std::lock_guard<std::recursive_mutex> guard(lock_);
        Load();
        // A known printer is updated in place and keeps its position, so the entry pushed out at
        // the limit is the one added first, not the one least recently changed.
        if (PrintOffset* r = const_cast<PrintOffset*>(FindPrintOffset(printerName))) {
            r->x = ix;
            r->y = iy;
        } else {
            if (offsets_.size() >= kMaxPrintOffsets) offsets_.erase(offsets_.begin());
            offsets_.push_back({printerName, ix, iy});
        }
        SaveLocked();
        return true;
    });
}

bool CVXAppData::SetExportPath(const std::u16string& folder) {
    return marvane::RunGuarded("CVXAppData::SetExportPath", false, [&] {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Cleared before the checks, so a refused or unchanged folder resets the flag as well.
        folderChosen_ = false;
        if (HasLineBreak(folder))
            throw marvane::CvxException("A folder with a line break cannot be stored.");
        Load();
        if (folder != exportPath_) {
            exportPath_ = folder;
            SaveLocked();
        }
        return true;
    });
}

std::u16string CVXAppData::GetExportPath() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Load();
    return exportPath_;
}

std::vector<CVXAppData::PrintOffset> CVXAppData::GetPrintOffsets() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Load();
    // The copy is made while the lock is held, so the caller can walk it without locking.
    return offsets_;
}

void CVXAppData::SetFolderChosen(bool chosen) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    folderChosen_ = chosen;
}

bool CVXAppData::IsFolderChosen() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return folderChosen_;
}

void CVXAppData::Save() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Load();
    SaveLocked();
}

// The caller must hold lock_ and have called Load.
void CVXAppData::SaveLocked() {
    std::u16string text;
    for (const auto& r : offsets_) {
        text += u"[PrintOffset]\n";
        text += r.printerName + u"\n";
        text += marvane::IntToString(r.x) + u"\n";
        text += marvane::IntToString(r.y) + u"\n\n";
    }
    // An empty export path writes no section, so setting an empty folder removes it from the file.
    if (!exportPath_.empty()) text += u"[ExportPath]\n" + exportPath_ + u"\n\n";
    for (const auto& line : otherLines_) text += line + u"\n";
    // Load appends to offsets_ without clearing it, so running it after this point would duplicate
    // the entries.
    loaded_ = true;
    if (filePath_.empty()) return;
    marvane::RunGuardedVoid("CVXAppData::Save", [&] {
        // A temporary file beside the target, then one rename: readers see the old file or the
        // new one, never a part.
        const std::u16string temp =
            filePath_ + u".tmp" + marvane::IntToString(static_cast<int>(::getpid()));
        std::string tempOs, targetOs;
        if (!marvane::ToOsPath(temp, tempOs) || !marvane::ToOsPath(filePath_, targetOs))
            throw marvane::CmvException(marvane::kErrOpenWrite, filePath_);
        try {
            marvane::WriteTextFile(text.c_str(), static_cast<int>(text.size()), 4, temp);
        } catch (...) {
            // A failed write removes its partial temporary file and leaves the target untouched.
            std::remove(tempOs.c_str());
            throw;
        }
        if (std::rename(tempOs.c_str(), targetOs.c_str()) != 0) {
            std::remove(tempOs.c_str());
            throw marvane::CmvException(marvane::kErrWrite, filePath_);
        }
    });
}

}  // namespace vexil
