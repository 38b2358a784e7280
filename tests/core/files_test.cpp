/*
 * Checks the path and file helpers against a real file system: splitting and joining paths,
 * reading and writing text and bytes, creating and listing folders, and finding the application's
 * folders. Test files live in a ScratchFolder, and expected failures go through
 * ExpectCmvException, which is given the error code and the path the exception must carry. Paths
 * use Windows and Unix separators alike, since the helpers accept both. The tests that change the
 * working folder or environment variables put the old state back, as it is shared by the whole
 * process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core_test_util.h"

using namespace marvane;
using vxtest::ExpectCmvException;
using vxtest::ReadBytes;
using vxtest::ScratchFolder;
using vxtest::U8;
using vxtest::WriteBytes;

namespace fs = std::filesystem;

TEST(Paths, SplitPath) {
    // The parts come without their separators: no colon after the drive, no slash after the
    // folder, no dot before the extension. The last dot decides, so "x.so.1" splits into "x.so"
    // and "1", and ".cfg" is all extension with an empty name.
    struct Case {
        const char16_t* path;
        const char16_t *drive, *folder, *name, *extension;
    } cases[] = {
        {u"C:\\a\\b\\c.txt", u"C", u"\\a\\b", u"c", u"txt"},
        {u"c", u"", u"", u"c", u""},
        {u".cfg", u"", u"", u"", u"cfg"},
        {u"/usr/lib/x.so.1", u"", u"/usr/lib", u"x.so", u"1"},
        {u"a/b\\c.d", u"", u"a/b", u"c", u"d"},  // both separators
        {u"C:c.txt", u"C", u"", u"c", u"txt"},
        {u"\\\\srv\\share\\f", u"", u"\\\\srv\\share", u"f", u""},
        {u"dir/", u"", u"dir", u"", u""},
        {u"/a:b", u"", u"", u"a:b", u""},  // a colon after a separator is no drive
        {u":x", u"", u"", u":x", u""},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        const PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.drive, c.drive) << U8(c.path);
        EXPECT_EQ(p.folder, c.folder) << U8(c.path);
        EXPECT_EQ(p.name, c.name) << U8(c.path);
        EXPECT_EQ(p.extension, c.extension) << U8(c.path);
    }
}

TEST(Paths, FolderFileNameAndExtension) {
    // Unlike SplitPath, GetPathFolder keeps the drive and a root "/", so "/c.txt" gives "/" and
    // not an empty folder. A drive without a separator gets one: "C:a" becomes "C:/a". Repeated
    // separators before the name are dropped together.
    struct Case {
        const char16_t *path, *folder, *fileName, *extension;
    } cases[] = {
        {u"C:\\a\\b\\c.txt", u"C:\\a\\b", u"c.txt", u"txt"},
        {u"C:\\c.txt", u"C:", u"c.txt", u"txt"},
        {u"a/b/c", u"a/b", u"c", u""},
        {u"/c.txt", u"/", u"c.txt", u"txt"},
        {u"/usr/lib/", u"/usr/lib", u"", u""},
        {u"a//b", u"a", u"b", u""},
        {u"C:a\\b.txt", u"C:/a", u"b.txt", u"txt"},
        {u"C:\\a\\report", u"C:\\a", u"report", u""},
        {u"C:\\a\\report.vxf", u"C:\\a", u"report.vxf", u"vxf"},
        {u"c", u"", u"c", u""},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPathFolder(c.path), c.folder) << U8(c.path);
        EXPECT_EQ(GetPathFileName(c.path), c.fileName) << U8(c.path);
        EXPECT_EQ(GetPathExtension(c.path), c.extension) << U8(c.path);
        // Must agree with GetPathExtension: true exactly when the extension is not empty.
        EXPECT_EQ(HasFileExtension(c.path), c.extension[0] != 0) << U8(c.path);
    }

    std::u16string folder, name, extension, fileName;
    bool pattern = false;
    // An empty path is refused through the return value, without an exception.
    EXPECT_FALSE(SplitPathToFolderAndName(u"", folder, name, extension, pattern));
    // A wildcard in the name sets the pattern flag; the name and extension are still split at the
    // dot.
    ASSERT_TRUE(SplitPathToFolderAndName(u"C:\\x\\*.txt", folder, name, extension, pattern));
    EXPECT_EQ(folder, u"C:\\x");
    EXPECT_EQ(name, u"*");
    EXPECT_EQ(extension, u"txt");
    EXPECT_TRUE(pattern);
    ASSERT_TRUE(SplitPathToFolderAndFileName(u"/x/report.vxf", folder, fileName, pattern));
    EXPECT_EQ(folder, u"/x");
    EXPECT_EQ(fileName, u"report.vxf");
    // The flag was true from the call before, so this shows that it is also written when there is
    // no wildcard.
    EXPECT_FALSE(pattern);

    // A separator is added only where the folder does not end in one, and an existing backslash is
    // kept. An empty folder adds none, which keeps a relative name from turning into a path below
    // the root.
    EXPECT_EQ(JoinPathA("/a", "b.txt"), "/a/b.txt");
    EXPECT_EQ(JoinPathA("C:\\a\\", "b.txt"), "C:\\a\\b.txt");
    EXPECT_EQ(JoinPath(u"/a/", u"b"), u"/a/b");
    EXPECT_EQ(JoinPath(u"", u"b"), u"b");
}

TEST(Paths, NameAndPathChecks) {
    EXPECT_EQ(RemoveInvalidNameChars(u"a/b:c?"), u"abc");
    // The semicolon stays, although IsValidFileNameChar below refuses it; the two functions do not
    // share one set of characters.
    EXPECT_EQ(RemoveInvalidNameChars(u"\"*,/:<>?[\\]|x y;"), u"x y;");
    struct Case {
        const char16_t* path;
        bool valid;
    } cases[] = {
        {u"C:\\a\\b.txt", true}, {u"/home/u/r.vxf", true}, {u"C:\\a:b", false},
        {u"a?b", false},         {u"a:b:c", false},        {u"", false},
        {u"a,b", false},         {u"x[1]", false},
    };
    // A colon passes as the drive mark in second place and nowhere else, so "C:\\a:b" fails on its
    // second colon.
    for (const Case& c : cases) EXPECT_EQ(IsValidFilePath(c.path), c.valid) << U8(c.path);
    // The view has an explicit length, so the 0 character in the middle is seen and refused
    // instead of ending the path.
    EXPECT_FALSE(IsValidFilePath(std::u16string_view(u"a\0b", 3)));
    for (char16_t c : std::u16string_view(u"\"*,/:;<>?[\\]|"))
        EXPECT_FALSE(IsValidFileNameChar(c)) << static_cast<int>(c);
    for (char16_t c : std::u16string_view(u"a. -_\u4e2d")) EXPECT_TRUE(IsValidFileNameChar(c));
}

TEST(Files, TextEncodingsWriteExactBytes) {
    ScratchFolder dir;
    // "A" is one byte in UTF-8 and in the legacy page but 41 00 in UTF-16, low byte first.
    // vxtemUnicode and vxtemUTF8 write a byte-order mark in front; the others do not.
    struct Case {
        int encoding;
        std::string bytes;
    } cases[] = {
        {vxtemUnicode, std::string("\xFF\xFE\x41\x00", 4)},
        {vxtemUTF8, "\xEF\xBB\xBF\x41"},
        {vxtemUTF8Pure, "\x41"},
        {vxtemAnsi, "\x41"},  // no 0 byte after the text
        {0, "\x41"},          // other values are the legacy code page
        {7, "\x41"},
    };
    for (const Case& c : cases) {
        const std::u16string path = dir.Wide("a" + std::to_string(c.encoding) + ".txt");
        WriteTextFile(u"A", 1, c.encoding, path);
        EXPECT_EQ(ReadBytes(U8(path)), c.bytes) << c.encoding;
    }
    // an empty text writes an empty file without byte-order mark
    WriteTextFile(u"", 0, vxtemUTF8, dir.Wide("empty.txt"));
    // 0 also proves that the file was created, since a missing one has length -1.
    EXPECT_EQ(GetFileLength(dir.Wide("empty.txt")), 0);
}

TEST(Files, ReadTextFileDetectsEncoding) {
    ScratchFolder dir;
    // A mark decides first, then whether the bytes are valid UTF-8, and the legacy page comes
    // last. The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark, so it has to be tested before
    // that one. The units shown as U+FFFD are 0xD800, a lone surrogate, and 0x110000, past the
    // last code point.
    struct Case {
        std::string bytes;
        std::u16string text;
        int encoding;
    } cases[] = {
        {std::string("\xFF\xFE\x41\x00", 4), u"A", vxtemUnicode},
        {std::string("\xFF\xFE\x41\x00\x42", 5), u"A", vxtemUnicode},  // odd last byte ignored
        {"\xEF\xBB\xBF\x41", u"A", vxtemUTF8},
        {"\x41", u"A", vxtemUTF8Pure},
        {"\xC4\xE3", u"\u4f60", vxtemAnsi},  // not UTF-8: the GBK code page
        {"\xE4\xBD\xA0", u"\u4f60", vxtemUTF8Pure},
        // UTF-32 with its mark, in both byte orders; a unit that is no character shows U+FFFD
        {std::string("\xFF\xFE\0\0<\0\0\0\x00\xF6\x01\0\0\xD8\0\0", 16), u"<\U0001F600\uFFFD",
         vxtemUnicode},
        {std::string("\0\0\xFE\xFF\0\0\x4F\x60\0\x11\0\0", 12), u"\u4f60\uFFFD", vxtemUnicode},
        {"", u"", 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path("in.txt");
        WriteBytes(path, c.bytes);
        // Both outputs start with wrong values, so the empty file has to clear the text and set
        // the encoding to 0.
        std::u16string text = u"old";
        int encoding = -1;
        ReadTextFile(Utf8ToUtf16(path), text, &encoding);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_EQ(encoding, c.encoding) << c.bytes;
    }
}

TEST(Files, TextRoundTrip) {
    ScratchFolder dir;
    const std::u16string text = u"L\u00e9ger \u6c49\u5b57 \U0001F600\r\nend";
    for (int encoding : {vxtemUTF8, vxtemUnicode, vxtemUTF8Pure}) {
        const std::u16string path = dir.Wide("rt.txt");
        // -1 takes the text up to its terminating 0 character.
        WriteTextFile(text.c_str(), -1, encoding, path);
        std::u16string back;
        int found = 0;
        ReadTextFile(path, back, &found);
        EXPECT_EQ(back, text) << encoding;
        // The encoding without a mark is recognised as well, because the non-ASCII characters form
        // valid UTF-8.
        EXPECT_EQ(found, encoding);
    }
    // the legacy code page holds the CJK characters, and reads back as the same text (no 0
    // byte after it)
    WriteTextFile(u"\u6c49\u5b57", 2, vxtemAnsi, dir.Wide("gbk.txt"));
    EXPECT_EQ(ReadBytes(dir.Path("gbk.txt")), "\xBA\xBA\xD7\xD6");
    std::u16string back;
    int found = 0;
    ReadTextFile(dir.Wide("gbk.txt"), back, &found);
    EXPECT_EQ(back, u"\u6c49\u5b57");
    EXPECT_EQ(found, vxtemAnsi);
}

TEST(Files, WholeFileFailures) {
    ScratchFolder dir;
    // Starts with four bytes so that the failed read has something to release.
    CmvMemory m(4);
    const std::u16string missing = dir.Wide("missing.bin");
    ExpectCmvException([&] { ReadFileToMemory(missing, m); }, kErrOpenRead, missing);
    EXPECT_EQ(m.buffer, nullptr);  // a failed read leaves the block empty
    ExpectCmvException([&] { ReadFileToMemory(u"", m); }, kErrNoFileName, u"");
    ExpectCmvException([&] { ReadFileToMemory(Utf8ToUtf16(dir.path()), m); }, kErrOpenRead,
                       Utf8ToUtf16(dir.path()));
    // The exception carries all three characters of the path, not just the part before the 0.
    const std::u16string withNul(u"a\0b", 3);
    ExpectCmvException([&] { ReadFileToMemory(withNul, m); }, kErrOpenRead, withNul);
    // Only regular files are read: a FIFO without a writer is refused at once instead of
    // holding the reader, and so is a device.
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    // /dev/zero never ends, so reading until the end of the file would not return.
    for (const std::u16string& special : {dir.Wide("fifo"), std::u16string(u"/dev/zero")}) {
        ExpectCmvException([&] { ReadFileToMemory(special, m); }, kErrOpenRead, special);
        std::u16string none;
        ExpectCmvException([&] { ReadTextFile(special, none); }, kErrOpenRead, special);
    }
    std::u16string text;
    ExpectCmvException([&] { ReadTextFile(missing, text); }, kErrOpenRead, missing);

    // neither UTF-8 nor text in the legacy code page; a character that page cannot hold
    WriteBytes(dir.Path("binary"), "\x81");
    ExpectCmvException([&] { ReadTextFile(dir.Wide("binary"), text); }, kErrRead,
                       dir.Wide("binary"));
    // The conversion runs before the file is opened, so a text that cannot be encoded leaves no
    // empty file behind, as the check below confirms.
    ExpectCmvException([&] { WriteTextFile(u"\U0001F600", -1, vxtemAnsi, dir.Wide("emoji")); },
                       kErrWrite, dir.Wide("emoji"));
    EXPECT_FALSE(PathExists(dir.Wide("emoji")));

    WriteBytes(dir.Path("empty"), "");
    // Gives the block a size first, so that reading an empty file has to reset it.
    m.SetSize(3);
    ReadFileToMemory(dir.Wide("empty"), m);
    EXPECT_EQ(m.size, 0);
    EXPECT_EQ(m.buffer, nullptr);

    // writing below a file: its folder cannot be created
    WriteBytes(dir.Path("plain"), "x");
    // "plain" is a regular file, so no folder "sub" can exist below it; the error names the full
    // path that was asked for and not the folder.
    const std::u16string below = dir.Wide("plain/sub/f.txt");
    ExpectCmvException([&] { WriteTextFile(u"A", 1, vxtemUTF8, below); }, kErrOpenWrite, below);
    ExpectCmvException([&] { WriteTextFile(u"A", 1, vxtemUTF8, u""); }, kErrNoFileName, u"");
    // a folder cannot be opened as a file for writing
    const std::u16string folder = Utf8ToUtf16(dir.path());
    ExpectCmvException([&] { WriteBinaryFile(folder, "x", 1); }, kErrOpenWrite, folder);
    // -1 stands for a folder or a missing file, which keeps both apart from an empty file's 0.
    EXPECT_EQ(GetFileLength(folder), -1);
    EXPECT_EQ(GetFileLength(missing), -1);
}

TEST(Files, BinaryWriteAppendAndRead) {
    ScratchFolder dir;
    const std::u16string path = dir.Wide("deep/er/data.bin");  // folders are created
    // The explicit length is needed because the first byte is 0 and would otherwise end the
    // string.
    const std::string bytes("\x00\x01\xFF\x7F", 4);
    WriteBinaryFile(path, bytes.data(), bytes.size());
    AppendBinaryFile(path, "ab", 2);
    // Appending creates a missing file and its folder, just as writing does.
    AppendBinaryFile(dir.Wide("new/appended.bin"), "z", 1);
    EXPECT_EQ(ReadBytes(dir.Path("new/appended.bin")), "z");
    // Four bytes written and two appended.
    EXPECT_EQ(GetFileLength(path), 6);
    CmvMemory m;
    ReadFileToMemory(path, m);
    ASSERT_EQ(m.size, 6);
    EXPECT_EQ(std::string(static_cast<char*>(m.buffer), 6), bytes + "ab");
    WriteBinaryFile(path, "q", 1);  // replaces the contents
    EXPECT_EQ(ReadBytes(U8(path)), "q");
    // Windows-style separators reach the same file
    const std::u16string windowsStyle = Utf8ToUtf16(dir.path()) + u"\\deep\\er\\data.bin";
    // The length 1 is that of the "q" just written, so the backslashes led to the same file and
    // not to a new name.
    EXPECT_EQ(GetFileLength(windowsStyle), 1);
    EXPECT_TRUE(PathExists(windowsStyle));
    EXPECT_FALSE(PathExists(dir.Wide("nope")));
}

TEST(Folders, CreateDirectoryTree) {
    ScratchFolder dir;
    // A separator at the end is allowed and adds no further level.
    EXPECT_TRUE(CreateDirectoryTree(dir.Wide("a/b/")));
    EXPECT_TRUE(fs::is_directory(dir.Path("a")));
    EXPECT_TRUE(fs::is_directory(dir.Path("a/b")));
    EXPECT_TRUE(CreateDirectoryTree(Utf8ToUtf16(dir.path()) + u"\\w\\x"));
    EXPECT_TRUE(fs::is_directory(dir.Path("w/x")));
    EXPECT_TRUE(CreateDirectoryTree(dir.Wide("a/b")));  // exists
    // An existing folder counts as success, so callers need not test for it first.
    EXPECT_TRUE(CreateDirectoryIfMissing(dir.Wide("a")));
    EXPECT_FALSE(CreateDirectoryIfMissing(u""));
    EXPECT_FALSE(CreateDirectoryTree(u""));
    WriteBytes(dir.Path("file"), "x");
    // A regular file in the middle of the path stops the creation.
    EXPECT_FALSE(CreateDirectoryTree(dir.Wide("file/sub/deeper")));
    // This function makes the last level only; missing parents need CreateDirectoryTree.
    EXPECT_FALSE(CreateDirectoryIfMissing(dir.Wide("no/such/parent")));
}

class ListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // "sub.txt" is a folder whose name looks like a text file, while "sub" has no extension.
        // The pattern tests depend on that difference.
        for (const char* f : {"d/a.txt", "d/b.log", "d/sub/c.txt", "d/sub.txt/e.txt"}) {
            fs::create_directories(fs::path(dir.Path(f)).parent_path());
            WriteBytes(dir.Path(f), "x");
        }
        // Made after the loop, because d/sub has to exist before a link can be put into it.
        fs::create_directory_symlink(dir.Path("d"), dir.Path("d/sub/loop"));  // a cycle
    }
    std::vector<std::u16string> List(const std::string& path, bool recurse, bool full = false,
                                     bool* ok = nullptr) {
        std::vector<std::u16string> out;
        const bool result = ListFolderFiles(Utf8ToUtf16(path), recurse, full, out);
        if (ok) *ok = result;
        // The order in which a file system returns names is not fixed, so they are sorted before
        // they are compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    ScratchFolder dir;
};

TEST_F(ListFiles, FoldersAndPatterns) {
    using V = std::vector<std::u16string>;
    // Folders are not listed themselves: "sub" and "sub.txt" do not appear.
    EXPECT_EQ(List(dir.Path("d"), false), (V{u"a.txt", u"b.log"}));
    EXPECT_EQ(List(dir.Path("d/"), false), (V{u"a.txt", u"b.log"}));
    EXPECT_EQ(List(dir.Path("d/*.txt"), false), (V{u"a.txt"}));
    EXPECT_EQ(List(dir.Path("d/*"), false), (V{u"a.txt", u"b.log"}));
    EXPECT_EQ(List(dir.Path("d/*.l?g"), false), (V{u"b.log"}));
    // recursion follows only the folders whose names match the pattern
    EXPECT_EQ(List(dir.Path("d/*.txt"), true), (V{u"a.txt", u"e.txt"}));
    // the link back to d is walked once at most
    EXPECT_EQ(List(dir.Path("d"), true), (V{u"a.txt", u"b.log", u"c.txt", u"e.txt"}));
    // Full names come back with "sub/.." resolved, so the result is d/a.txt.
    const V full = List(dir.Path("d/sub/../*.txt"), false, true);
    EXPECT_EQ(full, (V{Utf8ToUtf16(dir.Path("d/a.txt"))}));

    // The return value reports whether the argument could name a folder, and the list reports what
    // was found. An empty list alone does not mean failure.
    bool ok = true;
    EXPECT_TRUE(List(dir.Path("d/a.txt"), false, false, &ok).empty());
    EXPECT_FALSE(ok);  // one file, not a folder
    EXPECT_TRUE(List("", false, false, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(List(dir.Path("missing"), false, false, &ok).empty());
    EXPECT_TRUE(ok);  // a folder that cannot be searched contributes nothing
}

TEST_F(ListFiles, RelativeToWorkingFolder) {
    // With a null buffer the C library allocates the path itself, so it is released with free
    // below.
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.Path("d").c_str()), 0);
    using V = std::vector<std::u16string>;
    // Both lists are gathered before the old folder is restored and are compared after that, so a
    // mismatch cannot leave the process in the test folder.
    const V names = List("*.log", false);
    const V full = List("sub", false, true);
    EXPECT_EQ(chdir(old), 0);
    free(old);
    EXPECT_EQ(names, (V{u"b.log"}));
    // The working folder is reported with links resolved, so the expected path is made canonical
    // too; a linked temporary folder would differ otherwise.
    EXPECT_EQ(full, (V{Utf8ToUtf16(fs::canonical(dir.Path("d/sub/c.txt")).string())}));
}

TEST(Folders, ModuleAndDataFolders) {
    const std::u16string exe = Utf8ToUtf16(fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(GetModuleFilePath(), exe);
    // Folder results end in a separator, which GetPathFolder leaves off.
    EXPECT_EQ(GetModuleFolder(), GetPathFolder(exe) + u"/");
    // four numbers joined by dots
    const std::string version = U8(GetModuleFileVersion(false));
    int parts[4] = {-1, -1, -1, -1};
    char tail = 0;
    EXPECT_EQ(
        sscanf(version.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail),
        4)
        << version;
    EXPECT_GE(parts[3], 0) << version;
    EXPECT_EQ(GetComponentFileVersionText(), GetModuleFileVersion(true));
    EXPECT_EQ(GetSystemFontsFolder(), u"/usr/share/fonts/");

    ScratchFolder dir;
    const char* oldConfig = getenv("XDG_CONFIG_HOME");
    const char* oldData = getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may invalidate the pointers from getenv. After this
    // they serve only to tell whether the variables were set.
    const std::string savedConfig = oldConfig ? oldConfig : "";
    const std::string savedData = oldData ? oldData : "";
    setenv("XDG_CONFIG_HOME", dir.Path("cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
    EXPECT_EQ(GetAppDataFolder(), dir.Wide("cfg/"));
    EXPECT_EQ(GetLocalAppDataFolder(), dir.Wide("data/"));
    EXPECT_EQ(GetUserFontsFolder(), dir.Wide("data/fonts/"));
    // Asking for the folders created them; ScratchFolder starts without either.
    EXPECT_TRUE(fs::is_directory(dir.Path("cfg")));
    EXPECT_TRUE(fs::is_directory(dir.Path("data")));
    // a folder that cannot be created falls back to the next one
    WriteBytes(dir.Path("blocker"), "x");
    setenv("XDG_CONFIG_HOME", dir.Path("blocker/cfg").c_str(), 1);
    // The configuration folder lies below a regular file and cannot be made, so the data folder
    // takes its place.
    EXPECT_EQ(GetAppDataFolder(), dir.Wide("data/"));
    setenv("XDG_DATA_HOME", dir.Path("blocker/data").c_str(), 1);
    // With both blocked, the local folder is empty while GetAppDataFolder falls back once more, to
    // the folder of the program.
    EXPECT_EQ(GetLocalAppDataFolder(), u"");
    EXPECT_EQ(GetAppDataFolder(), GetModuleFolder());
    // a relative value is ignored in favour of the home folder
    setenv("XDG_DATA_HOME", "relative", 1);
    const char* home = getenv("HOME");
    // The comparison needs HOME, which may be unset where the tests run.
    if (home) {
        EXPECT_EQ(GetUserFontsFolder(), Utf8ToUtf16(std::string(home) + "/.local/share/fonts/"));
    }

    // A variable that was not set is removed again instead of being set to an empty string, since
    // code can tell the two apart.
    auto restore = [](const char* name, bool had, const std::string& value) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    };
    restore("XDG_CONFIG_HOME", oldConfig != nullptr, savedConfig);
    restore("XDG_DATA_HOME", oldData != nullptr, savedData);
}
