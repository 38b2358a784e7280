// The log writer: timestamped records appended to "<log folder>/<base name>.log", one JSON
// array of objects {"time", "type", "data"} that a person or a tool can read. Records are kept
// in memory and written in batches: at an exception record, when the buffer passes a size
// threshold, at Finish and when the writer is destroyed. A batch that would take the file past
// the size limit moves it to "<base name>_bak.log" (one backup generation).
//
// Settings come from "<base name>.ini" in the module's folder, lines of name=value:
//   LogPath=<folder>     (default: the module's folder + "log", or $XDG_STATE_HOME/vexil/log,
//                         default ~/.local/state/vexil/log, when the module's folder is not
//                         writable)
//   MaxFileSize=<MiB>    (fractions allowed; default 5)
//   WriteLog=T           (exactly "T" turns logging on; any other value turns it off)
//
// Every file the writer leaves behind is one JSON array: a new batch is merged into the array
// already in the file. Record data and types pass through RedactSecrets and are JSON-escaped.
// Writing never throws: a file that cannot be written is announced once on stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace marvane {

class LogWriter {
public:
    LogWriter();
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Before the first record: sets the base name, the opening and closing language text ids
    // (0: none) and whether logging is on (the settings file may still change it), and
    // initialises. Does nothing once initialised.
    void Configure(std::u16string_view baseName, int openingTextId, int closingTextId,
                   bool loggingOn);

    void WriteStep(std::u16string_view text);
    void WriteMessage(std::u16string_view text);
    // Appends an exception record and writes the buffered records to the file.
    void WriteException(std::u16string_view text);
    // Writes the buffered records to the file (rotating it when it grew past the limit).
    void Flush();
    // Writes the closing record (when a closing id is set), writes everything out and makes the
    // writer uninitialised, so that the next record initialises it again.
    void Finish();

    // The folder that stands for the module's folder (settings file, default log folder); empty
    // (the default) means the module's own folder.
    void SetModuleFolder(std::u16string_view folder);
    // A folder for the log that wins over the default and the settings file's LogPath (empty,
    // the default: none). Takes effect at the next initialisation.
    void SetLogFolder(std::u16string_view folder);
    // With `on` set, the log folder is made with mode 0700 and the log files with 0600 (records
    // of a program that serves other processes).
    void SetPrivateFiles(bool on);
    // With `drop` set, records written before Configure are dropped instead of initialising the
    // writer with the defaults (base name "vxdesk", no opening or closing text).
    void DropRecordsUntilConfigured(bool drop);
    // Buffered units after which step and message records are written out (default 256 Ki).
    void SetFlushThreshold(size_t units);

    // The text of the last message or exception record that the calling thread wrote, whether or
    // not logging is on; empty when it wrote none.
    static std::u16string LastMessageOfThread();

    bool IsInitialized() const;
    bool IsLoggingOn() const;
    std::u16string GetLogFilePath() const;
    std::u16string GetBackupFilePath() const;
    int64_t GetSizeLimit() const;

private:
    void WriteRecord(int type, std::u16string_view data);
    void InitializeLocked();
    // The record type texts ("Step", "Exception", "Message") in the current language: read again
    // when the language changed since they were read.
    void LoadTypeTextsLocked();
    void LoadSettings();
    void OpenFile();
    void Close();
    void FlushLocked();
    void BackupLogFile();

    mutable std::recursive_mutex lock_;
    int recordCount_ = 0;
    int64_t sizeLimit_ = 5 * 1048576;
    int openingTextId_ = 0;
    int closingTextId_ = 0;
    bool initialized_ = false;
    bool loggingOn_ = true;
    bool configuredLoggingOn_ = true;
    bool configured_ = false;
    bool dropUntilConfigured_ = false;
    bool failureAnnounced_ = false;
    bool privateFiles_ = false;
    std::u16string baseName_ = u"vxdesk";
    std::u16string moduleFolder_;
    std::u16string logFolder_;
    std::u16string fixedLogFolder_;
    std::u16string logFilePath_;
    std::u16string typeTexts_[3];
    bool typeTextsRead_ = false;
    uint16_t typeTextsLanguage_ = 0;  // the language they were read in
    std::u16string buffer_;
    size_t flushThreshold_ = 256 * 1024;
};

// The process-wide writer of this module; Finish runs when the process ends.
LogWriter& GetLogWriter();

}  // namespace marvane
