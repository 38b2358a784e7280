/*
 * Turns text records into JSON objects, collects them in memory and merges each batch into one
 * JSON array on disk. WriteRecord is the path shared by step, message and exception records: it
 * initialises the writer when needed, then appends to buffer_. FlushLocked hands that batch to
 * Close, which writes it, and then applies the size limit. Writer state is guarded by one
 * recursive mutex, since initialisation and Finish write records of their own while they hold it.
 * Settings are read at initialisation, so folders and file modes belong before Configure or the
 * first record.
 */
#include "core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/encodings.h"
#include "core/files.h"
#include "core/json.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "core/version.h"

namespace marvane {
namespace {

// The values index kDefaultTypeTexts, kTypeTextIds and LogWriter::typeTexts_, so this order and
// the arrays must change together.
enum RecordType { kStep = 0, kException = 1, kMessage = 2 };
constexpr const char16_t* kDefaultTypeTexts[3] = {u"Step", u"Exception", u"Message"};
constexpr int kTypeTextIds[3] = {29075, 29076, 29077};
constexpr char kListEnd[] = "\n]\n\n";  // what every record list, and so every log file, ends with
// Leaves out the terminating zero that sizeof counts, which gives 4 bytes.
constexpr size_t kListEndLength = sizeof(kListEnd) - 1;
// 1 TiB, the cap for MaxFileSize; it keeps the conversion from double to int64_t in range.
constexpr int64_t kMaxSizeLimit = int64_t(1) << 40;

// Unpaired surrogates cannot be written as UTF-8; they become U+FFFD.
std::u16string ReplaceLoneSurrogates(std::u16string_view text) {
    std::u16string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        char16_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
            out[i + 1] <= 0xDFFF) {
            // A valid pair is skipped as a whole; otherwise its low half would be replaced on the
            // next turn.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out[i] = 0xFFFD;
        }
    }
    return out;
}

std::u16string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[64];
    std::snprintf(text, sizeof(text), "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return AsciiToUtf16(text);
}

// An empty folder stays empty, since adding a slash would turn it into the root folder.
std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    return folder;
}

// The folder for logs when the module's folder cannot take them.
std::u16string StateLogFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute XDG_STATE_HOME counts; an empty or relative one falls through to HOME.
    if (state && *state == '/') return WithSeparator(Utf8ToUtf16(state)) + u"vexil/log";
    const char* home = std::getenv("HOME");
    if (home && *home) return WithSeparator(Utf8ToUtf16(home)) + u".local/state/vexil/log";
    return u"/tmp/vexil/log";
}

// The operating system's form of a path; empty when the path has none.
std::string OsPath(std::u16string_view path) {
    std::string os;
    try {
        if (!ToOsPath(path, os)) os.clear();
    } catch (...) {  // an unpaired surrogate
        os.clear();
    }
    return os;
}

// False also for a folder that does not exist or whose path has no system form; LoadSettings then
// picks the state folder.
bool IsWritableFolder(const std::u16string& folder) {
    std::string os = OsPath(folder);
    return !os.empty() && ::access(os.c_str(), W_OK) == 0;
}

// Appends a record list to the array that ends the file: its closing "\n]\n\n" is replaced by
// ",\n" + records + "\n]\n\n". False when the file does not end like a record list.
bool MergeIntoFile(const std::string& path, const std::string& records) {
    // "r+b" keeps the existing content and fails when there is no file, which leaves creating one
    // to Close.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    bool ok = false;
    char tail[kListEndLength];
    // The second seek goes back to the start of the tail just read; C also requires a seek between
    // reading and writing on the same stream.
    if (std::fseek(f, -static_cast<long>(kListEndLength), SEEK_END) == 0 &&
        std::fread(tail, 1, kListEndLength, f) == kListEndLength &&
        std::string(tail, kListEndLength) == kListEnd &&
        std::fseek(f, -static_cast<long>(kListEndLength), SEEK_END) == 0) {
        // The new text is longer than the 4 bytes it overwrites, so the file needs no truncation.
        // With {A} in the file and {B} as records, "[\n{A}\n]\n\n" becomes "[\n{A},\n{B}\n]\n\n".
        std::string text = ",\n" + records + kListEnd;
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Buffered bytes may fail to reach the file only here or in fclose, so both results count.
        // On false, Close moves the file aside and writes the batch to a new one.
        if (std::fflush(f) != 0) ok = false;
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// The last message or exception record of each thread (LastMessageOfThread).
thread_local std::u16string t_lastMessage;

// Needs no lock because the text is thread-local. Callers run it before WriteRecord, so the text
// is kept even when the record is dropped or logging is off.
void NoteLastMessage(std::u16string_view text) {
    try {
        t_lastMessage.assign(text);
    } catch (...) {  // out of memory: the previous text stays
    }
}

}  // namespace

std::u16string LogWriter::LastMessageOfThread() {
    return t_lastMessage;
}

LogWriter::LogWriter() {
    for (int i = 0; i < 3; ++i) typeTexts_[i] = kDefaultTypeTexts[i];
}

LogWriter::~LogWriter() {
    try {
        Finish();
    } catch (...) {
    }
}

void LogWriter::Configure(std::u16string_view baseName, int openingTextId, int closingTextId,
                          bool loggingOn) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // An earlier record may already have initialised the writer with its defaults; this call then
    // changes nothing, and only a call after Finish takes effect.
    if (initialized_) return;
    baseName_.assign(baseName);
    openingTextId_ = openingTextId;
    closingTextId_ = closingTextId;
    configuredLoggingOn_ = loggingOn;
    configured_ = true;
    InitializeLocked();
}

void LogWriter::WriteStep(std::u16string_view text) {
    WriteRecord(kStep, text);
}

void LogWriter::WriteMessage(std::u16string_view text) {
    NoteLastMessage(text);
    WriteRecord(kMessage, text);
}

void LogWriter::WriteException(std::u16string_view text) {
    NoteLastMessage(text);
    // Held over both steps so that no other thread's record comes between this one and its flush;
    // WriteRecord takes the same lock again.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    WriteRecord(kException, text);
    // initialized_ is still false here when WriteRecord dropped the record.
    if (initialized_ && loggingOn_) FlushLocked();
}

void LogWriter::Flush() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (initialized_ && loggingOn_) FlushLocked();
}

void LogWriter::Finish() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!initialized_) return;
    if (closingTextId_ > 0 && loggingOn_) {
        std::u16string closing;
        try {
            closing = GetLangText(closingTextId_);
        } catch (...) {
        }
        // When the text lookup throws, the closing record is still written, with empty data.
        WriteRecord(kStep, closing);
    }
    // Close skips the size check that FlushLocked makes; a file left over the limit is moved at
    // the next initialisation.
    if (loggingOn_) Close();
    // configured_ and the base name stay, so a later record starts the same log again even when
    // dropUntilConfigured_ is set.
    initialized_ = false;
}

// Only LoadSettings reads this folder, so a change has no effect until the next initialisation.
void LogWriter::SetModuleFolder(std::u16string_view folder) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    moduleFolder_.assign(folder);
}

void LogWriter::SetLogFolder(std::u16string_view folder) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    fixedLogFolder_.assign(folder);
}

// The folder's mode is set during initialisation and a file's mode when Close creates it, so set
// this before Configure.
void LogWriter::SetPrivateFiles(bool on) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    privateFiles_ = on;
}

void LogWriter::DropRecordsUntilConfigured(bool drop) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    dropUntilConfigured_ = drop;
}

void LogWriter::SetFlushThreshold(size_t units) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    flushThreshold_ = units;
}

bool LogWriter::IsInitialized() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return initialized_;
}

bool LogWriter::IsLoggingOn() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return loggingOn_;
}

std::u16string LogWriter::GetLogFilePath() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return logFilePath_;
}

// Empty until LoadSettings has settled the log folder.
std::u16string LogWriter::GetBackupFilePath() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return logFolder_.empty() ? std::u16string() : logFolder_ + baseName_ + u"_bak.log";
}

int64_t LogWriter::GetSizeLimit() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sizeLimit_;
}

void LogWriter::WriteRecord(int type, std::u16string_view data) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!initialized_) {
        if (dropUntilConfigured_ && !configured_) return;
        InitializeLocked();
    }
    if (!loggingOn_) return;
    LoadTypeTextsLocked();
    try {
        // Lone surrogates are replaced first because Close converts the whole batch to UTF-8 at
        // once, where one bad unit could cost every record in it.
        std::u16string record = u"{\"time\":\"" + LocalTimeText() + u"\", \"type\":\"" +
                                EscapeJsonText(ReplaceLoneSurrogates(typeTexts_[type])) +
                                u"\", \"data\":\"" +
                                EscapeJsonText(ReplaceLoneSurrogates(RedactSecrets(data))) + u"\"}";
        // Separates records within a batch; the comma between the batch and the array already on
        // disk comes from MergeIntoFile.
        if (recordCount_ > 0) buffer_ += u",\n";
        ++recordCount_;
        buffer_ += record;
    } catch (...) {
        return;  // out of memory: the record is lost, the log stays well-formed
    }
    if (buffer_.size() > flushThreshold_) FlushLocked();
}

void LogWriter::LoadTypeTextsLocked() {
    const uint16_t language = GetUiLangId();
    // The language alone cannot tell whether the texts were read, because 0 is also what
    // GetUiLangId gives before a language is loaded.
    if (typeTextsRead_ && language == typeTextsLanguage_) return;
    typeTextsRead_ = true;
    typeTextsLanguage_ = language;
    for (int i = 0; i < 3; ++i) {
        std::u16string text;
        try {
            text = GetLangText(kTypeTextIds[i]);
        } catch (...) {
        }
        typeTexts_[i] = text.empty() ? kDefaultTypeTexts[i] : text;
    }
}

void LogWriter::InitializeLocked() {
    typeTextsRead_ = false;
    LoadTypeTextsLocked();
    LoadSettings();
    // Set before the opening record is written; otherwise WriteRecord would call this method again
    // without end.
    initialized_ = true;
    if (!loggingOn_) return;
    CreateDirectoryTree(logFolder_);
    if (privateFiles_) {
        const std::string folder = OsPath(logFolder_);
        // Also applied to a folder that existed before, whatever its mode was.
        if (!folder.empty()) ::chmod(folder.c_str(), 0700);
    }
    if (GetFileLength(logFilePath_) > sizeLimit_) BackupLogFile();
    OpenFile();
    if (openingTextId_ > 0) {
        std::u16string opening;
        try {
            opening = GetLangText(openingTextId_);
        } catch (...) {
        }
        WriteRecord(kStep, opening + GetVersionInfoText() + u"," + GetBuildDateText());
    }
}

void LogWriter::LoadSettings() {
    // The defaults are restored first so that nothing from an earlier initialisation survives a
    // setting that has since been removed.
    sizeLimit_ = 5 * 1048576;
    loggingOn_ = configuredLoggingOn_;
    logFolder_.clear();
    std::u16string moduleFolder = moduleFolder_;
    if (moduleFolder.empty()) {
        try {
            moduleFolder = GetModuleFolder();
        } catch (...) {
        }
    }
    if (!moduleFolder.empty()) {
        std::u16string settingsPath = WithSeparator(moduleFolder) + baseName_ + u".ini";
        std::vector<std::u16string> lines;
        try {
            if (PathExists(settingsPath)) {
                std::u16string text;
                ReadTextFile(settingsPath, text);
                SplitLines(text.c_str(), lines);
            }
        } catch (...) {
        }
        for (const std::u16string& line : lines) {
            std::u16string name, value;
            if (!SplitNameValue(line.c_str(), name, value)) continue;
            if (name == u"LogPath") {
                logFolder_ = value;
            } else if (name == u"MaxFileSize") {
                double megabytes = StrToDouble(value.c_str());
                // MaxFileSize=0.5 gives 524288 bytes. Zero, a negative number or NaN gives 0, and
                // FlushLocked then moves the file to the backup after each batch.
                double bytes = megabytes * 1048576.0;
                if (!(bytes > 0)) bytes = 0;  // also NaN
                if (bytes > static_cast<double>(kMaxSizeLimit)) bytes = kMaxSizeLimit;
                sizeLimit_ = static_cast<int64_t>(bytes);
            } else if (name == u"WriteLog") {
                loggingOn_ = value == u"T";
            }
        }
    }
    // The folder set by SetLogFolder comes first, then LogPath, then the default. From here on
    // logFolder_ is made non-empty, which the front() call below relies on.
    if (!fixedLogFolder_.empty()) logFolder_ = fixedLogFolder_;
    if (logFolder_.empty()) {
        if (IsWritableFolder(moduleFolder))
            logFolder_ = WithSeparator(moduleFolder) + u"log";
        else
            logFolder_ = StateLogFolder();
    }
    // A relative folder is taken from the module's folder, never from the working folder.
    if (logFolder_.front() != u'/' && !moduleFolder.empty())
        logFolder_ = WithSeparator(moduleFolder) + logFolder_;
    // File names are appended to the folder directly, so it must end in a separator.
    logFolder_ = WithSeparator(logFolder_);
    logFilePath_ = logFolder_ + baseName_ + u".log";
}

// Opens nothing on disk: it starts an empty batch, and Close opens the file when there is
// something to write.
void LogWriter::OpenFile() {
    recordCount_ = 0;
    buffer_.clear();
}

void LogWriter::Close() {
    if (!loggingOn_) return;
    if (recordCount_ == 0) {
        buffer_.clear();
        return;
    }
    try {
        // The batch leaves buffer_ before the file is touched, so after a failed write its records
        // are dropped and not written again by a later flush.
        std::string records = Utf16ToUtf8(buffer_);
        buffer_.clear();
        recordCount_ = 0;
        std::string path = OsPath(logFilePath_);
        int64_t size = GetFileLength(logFilePath_);
        // The size test spares a missing or very short file the merge, since it cannot hold the
        // 4-byte ending.
        bool merged = size >= static_cast<int64_t>(kListEndLength) && MergeIntoFile(path, records);
        if (!merged) {
            // A file that does not end like a record list is not ours to extend: keep it aside.
            if (size > 0) BackupLogFile();
            // A new file is a complete array at once, so the next batch finds the ending that
            // MergeIntoFile looks for.
            std::string text = "[\n" + records + kListEnd;
            if (privateFiles_ && !path.empty()) {
                // Made with its mode before anything is written into it.
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (fd >= 0) ::close(fd);
            }
            AppendBinaryFile(logFilePath_, text.data(), text.size());
        }
    } catch (...) {
        buffer_.clear();
        recordCount_ = 0;
        if (!failureAnnounced_) {
            failureAnnounced_ = true;
            std::string path = OsPath(logFilePath_);
            std::fprintf(stderr, "Important Notice: Writing log file '%s' failed, logs are lost!\n",
                         path.c_str());
        }
    }
}

void LogWriter::FlushLocked() {
    // Both sizes are taken before Close, which empties buffer_. The length counts UTF-16 units, so
    // the sum is an estimate: 5200000 bytes on disk and 50000 units exceed the default 5242880,
    // and the file is moved with this batch already in it.
    size_t length = buffer_.size();
    int64_t size = GetFileLength(logFilePath_);
    Close();
    if (sizeLimit_ < static_cast<int64_t>(length) + size) BackupLogFile();
    OpenFile();
}

void LogWriter::BackupLogFile() {
    std::string backup = OsPath(logFolder_ + baseName_ + u"_bak.log");
    std::string log = OsPath(logFilePath_);
    if (backup.empty() || log.empty()) return;
    // The previous backup is given up here, so one generation remains. The results are ignored: if
    // the rename fails, later batches go on into the current file.
    std::remove(backup.c_str());
    std::rename(log.c_str(), backup.c_str());
}

LogWriter& GetLogWriter() {
    static LogWriter writer;
    return writer;
}

}  // namespace marvane
