// The settings store as programs use it: typed values under the user's and the classes' roots,
// names in any case, merging saves, and a damaged or refused file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/tempfolder.h"
#include "platform/settings.h"

namespace ui_settings_test {

using vexil::platform::Settings;
using vexil::platform::SettingsRoot;
using vexil::platform::SettingsType;
using vexil::platform::SettingsValue;

// Inside the store and the file this root is the leading "User" of a key path, as the HasKey calls
// and the handwritten JSON below spell it; the typed calls take the root apart from the path.
constexpr SettingsRoot kUser = SettingsRoot::kCurrentUser;
constexpr SettingsRoot kClasses = SettingsRoot::kClassesRoot;

// The first Settings lives in an inner scope and is gone before the checks, so what the second one
// answers can only have come from the disk.
TEST(UiSettings, TypedValuesUnderBothRootsRoundTripIgnoringCase) {
    testutil::TempFolder dir;
    // Nothing here makes the folders conf/marvane/vexil, so the store has to make them for the
    // save to succeed.
    const std::string file = dir.path() + "conf/marvane/vexil/settings.json";
    // The length is given because the first byte is a NUL, which would otherwise end the string at
    // once. The space keeps the a out of the \x10 escape, and \xff is not valid UTF-8, so the
    // bytes cannot go into JSON text as they are.
    const std::string binary("\x00\xff\x10 a", 5);
    // Each string ends with a NUL and one more ends the list: 5 + 1 + 6 + 1 + 1 = 14 bytes.
    const std::string multi = std::string("first\0second\0\0", 14);
    {
        Settings s(file);
        // A file that does not exist yet is no error and leaves no message.
        EXPECT_TRUE(s.Message().empty()) << s.Message();
        s.SetString(kUser, "Software\\Marvane\\Vexil\\Recent", "File1", "/home/u/報告.vxf");
        s.SetDword(kUser, "Software\\Marvane\\Vexil", "Width", 4294967295u);
        EXPECT_TRUE(s.Set(kUser, "Software\\Marvane\\Vexil", "Blob", {binary, SettingsType::kBinary}));
        EXPECT_TRUE(s.Set(kUser, "Software\\Marvane\\Vexil", "List", {multi, SettingsType::kMultiString}));
        // Numbers are handed over as decimal text. This is 2^64 - 1, which a reader going through
        // a double would round up to 2^64.
        EXPECT_TRUE(s.Set(kUser, "Software\\Marvane\\Vexil", "Big", {"18446744073709551615", SettingsType::kQword}));
        EXPECT_TRUE(s.Set(kUser, "Software\\Marvane\\Vexil", "Home", {"$HOME/x", SettingsType::kExpandString}));
        s.SetString(kClasses, "vxdesk.VXReport", "", "Report");
        // Data its type cannot hold is refused, nothing set.
        const SettingsValue bad[] = {{"4294967296", SettingsType::kDword}, {"-1", SettingsType::kDword},
                                     {"012", SettingsType::kDword}, {"", SettingsType::kQword},
                                     {"no end", SettingsType::kMultiString}, {"x", SettingsType(9)}};
        // In turn: one past the largest dword, a sign, a leading zero, no digits at all, a list
        // without its closing NULs, and a type that does not exist.
        for (const SettingsValue& v : bad)
            EXPECT_FALSE(s.Set(kUser, "Software\\Marvane\\Vexil", "Bad", v)) << v.data;
        // All the refused values used the same name, so this one null answer covers them all.
        EXPECT_EQ(s.Get(kUser, "Software\\Marvane\\Vexil", "Bad"), nullptr);
        std::string error;
        ASSERT_TRUE(s.Save(error)) << error;
    }
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read or write the saved file; the mask drops the file type bits from
    // st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An independent reader takes the file for JSON.
    int status = -1;
    testutil::RunCommand("python3 -m json.tool '" + file + "' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << dir.Read("conf/marvane/vexil/settings.json");
    Settings again(file);
    EXPECT_TRUE(again.Message().empty()) << again.Message();
    // Case is ignored in key and value names only; the data comes back exactly as written.
    EXPECT_EQ(again.GetString(kUser, "SOFTWARE\\marvane\\VEXIL\\recent", "file1"), "/home/u/報告.vxf");
    EXPECT_EQ(again.GetDword(kUser, "Software\\Marvane\\Vexil", "WIDTH", 7), 4294967295u);
    // A value of another type gives the caller's default, just as a missing one does.
    EXPECT_EQ(again.GetDword(kUser, "Software\\Marvane\\Vexil", "Home", 7), 7u);  // not a dword
    EXPECT_EQ(*again.Get(kUser, "Software\\Marvane\\Vexil", "blob"), (SettingsValue{binary, SettingsType::kBinary}));
    EXPECT_EQ(*again.Get(kUser, "Software\\Marvane\\Vexil", "list"), (SettingsValue{multi, SettingsType::kMultiString}));
    EXPECT_EQ(again.Get(kUser, "Software\\Marvane\\Vexil", "Big")->data, "18446744073709551615");
    EXPECT_EQ(again.Get(kUser, "Software\\Marvane\\Vexil", "Home")->type, SettingsType::kExpandString);
    // The roots are apart.
    EXPECT_EQ(again.GetString(kClasses, "VXDESK.vxreport", ""), "Report");
    EXPECT_EQ(again.Get(kUser, "vxdesk.VXReport", ""), nullptr);
    // Only direct children are listed, in the spelling they were written with: Recent lies one
    // level deeper and is left out.
    EXPECT_EQ(again.SubKeys(kUser, "software\\marvane"), std::vector<std::string>{"Vexil"});
}

TEST(UiSettings, ASaveMergesItsOwnChangesOnly) {
    testutil::TempFolder dir;
    const std::string file = dir.path() + "settings.json";
    Settings seed(file);
    seed.SetString(kUser, "App", "Kept", "old");
    seed.SetString(kUser, "App\\Gone", "x", "1");
    std::string error;
    ASSERT_TRUE(seed.Save(error)) << error;

    // Both load the seeded file before either saves, so each holds a view that the other's save
    // makes stale.
    Settings a(file), b(file);
    a.SetString(kUser, "App", "A", "from a");
    a.SetString(kUser, "App", "Kept", "changed by a");
    b.SetString(kUser, "App", "B", "from b");
    // The removal is a pending change like a set value: it reaches the file with b's save, and
    // must then survive a's later one.
    EXPECT_TRUE(b.RemoveKey(kUser, "App\\Gone"));
    ASSERT_TRUE(a.Save(error)) << error;
    ASSERT_TRUE(b.Save(error)) << error;  // b's view of "Kept" is stale: it does not write it
    EXPECT_EQ(b.GetString(kUser, "App", "A"), "from a");  // a save takes in the others' changes
    // a's next save starts from the file as b left it, not from the one a wrote.
    a.SetString(kUser, "App", "A2", "again from a");
    ASSERT_TRUE(a.Save(error)) << error;
    EXPECT_EQ(a.GetString(kUser, "App", "B"), "from b");
    // a loaded this key and never removed it itself, so its absence shows that a save also takes
    // in what others deleted.
    EXPECT_FALSE(a.Store().HasKey("User\\App\\Gone"));
    Settings c(file);
    EXPECT_EQ(c.GetString(kUser, "App", "A"), "from a");
    EXPECT_EQ(c.GetString(kUser, "App", "B"), "from b");
    EXPECT_EQ(c.GetString(kUser, "App", "Kept"), "changed by a");
    EXPECT_EQ(c.GetString(kUser, "App", "A2"), "again from a");
    EXPECT_FALSE(c.Store().HasKey("User\\App\\Gone"));
    EXPECT_TRUE(c.RemoveValue(kUser, "App", "a"));
    // The first call already took "A" away under its other spelling, so nothing is left to remove.
    EXPECT_FALSE(c.RemoveValue(kUser, "App", "a"));
    ASSERT_TRUE(c.Save(error)) << error;
    EXPECT_EQ(Settings(file).Get(kUser, "App", "A"), nullptr);
}

// A file written by hand lists its keys in any order and may leave out their parents.
TEST(UiSettings, KeysInAnyOrderGetTheirParents) {
    testutil::TempFolder dir;
    // Four backslashes here are two in the JSON and one in the key's name. A bare string as a
    // value is read as string data, without the type and data members other types need.
    dir.Write("settings.json", "{\"User\\\\Z\\\\Deep\\\\er\": {\"v\": \"1\"}, \"User\\\\a\": {},"
                               " \"User\\\\Z\\\\Deep\": {\"w\": \"2\"}, \"User\\\\B\\\\c\": {},"
                               " \"User\\\\Zz\\\\q\": {}}");
    ::chmod((dir.path() + "settings.json").c_str(), 0600);
    Settings s(dir.path() + "settings.json");
    ASSERT_TRUE(s.Message().empty()) << s.Message();
    // Sorted without regard to case; by bytes, "a" would come last. B and Zz appear although the
    // file names only keys below them, and Z appears once although two entries lie under it.
    EXPECT_EQ(s.SubKeys(kUser, ""), (std::vector<std::string>{"a", "B", "Z", "Zz"}));
    EXPECT_EQ(s.SubKeys(kUser, "zZ"), std::vector<std::string>{"q"});
    // Zz shares the first letter but is no child of Z: a path matches by whole parts between
    // backslashes.
    EXPECT_EQ(s.SubKeys(kUser, "z"), std::vector<std::string>{"Deep"});
    EXPECT_EQ(s.SubKeys(kUser, "Z\\DEEP"), std::vector<std::string>{"er"});
    EXPECT_EQ(s.GetString(kUser, "z\\deep\\ER", "V"), "1");
    EXPECT_EQ(s.GetString(kUser, "Z\\Deep", "w"), "2");
}

// Every round opens its own Settings, so another writer may save between its load and its save.
// All 40 values survive only if the merge and the write happen as one step.
TEST(UiSettingsThreads, WritersOfOtherKeysAtTheSameTimeKeepAll) {
    testutil::TempFolder dir;
    const std::string file = dir.path() + "settings.json";
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < 4; ++w) {
        // w is copied because the loop goes on changing it; the rest is shared by reference and
        // outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 10; ++i) {
                Settings s(file);
                s.SetDword(kUser, "Writer" + std::to_string(w), "N" + std::to_string(i), uint32_t(i));
                std::string error;
                if (!s.Save(error)) ++failures;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    // The default 99 lies outside the written 0 to 9, so a lost value cannot pass for a stored
    // one.
    Settings all(file);
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(all.GetDword(kUser, "Writer" + std::to_string(w), "N" + std::to_string(i), 99), uint32_t(i));
}

TEST(UiSettings, ADamagedFileIsKeptAsBadAndTheDefaultsServe) {
    testutil::TempFolder dir;
    const std::string file = dir.path() + "settings.json";
    // This is well-formed JSON; the damage is that "x" is no number for a dword, so one bad value
    // condemns the whole file.
    const std::string damaged = "{\"User\\\\App\": {\"Width\": {\"type\": \"dword\", \"data\": \"x\"}}}";
    dir.Write("settings.json", damaged);
    ::chmod(file.c_str(), 0600);
    // A writer that died while writing left its half file beside: it changes nothing.
    dir.Write("settings.json.new", "{\"User\\\\App\": {");
    Settings s(file);
    EXPECT_NE(s.Message().find(file), std::string::npos) << s.Message();
    EXPECT_NE(s.Message().find(file + ".bad"), std::string::npos) << s.Message();
    EXPECT_EQ(s.GetDword(kUser, "App", "Width", 640), 640u);
    // The file is moved aside on loading, before any save.
    EXPECT_FALSE(dir.Exists("settings.json"));
    EXPECT_EQ(dir.Read("settings.json.bad"), damaged);
    s.SetDword(kUser, "App", "Width", 800);
    std::string error;
    ASSERT_TRUE(s.Save(error)) << error;
    EXPECT_EQ(Settings(file).GetDword(kUser, "App", "Width", 0), 800u);
    // The new save leaves the kept copy alone.
    EXPECT_EQ(dir.Read("settings.json.bad"), damaged);

    // A file others may write is not used, not moved and not written over.
    const std::string before = dir.Read("settings.json");
    ::chmod(file.c_str(), 0666);
    Settings refused(file);
    EXPECT_NE(refused.Message().find("refused"), std::string::npos) << refused.Message();
    // The default and not the stored 800: nothing is taken from a refused file.
    EXPECT_EQ(refused.GetDword(kUser, "App", "Width", 1), 1u);
    refused.SetDword(kUser, "App", "Width", 2);
    EXPECT_FALSE(refused.Save(error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    // A failed save keeps the changes pending instead of dropping them.
    EXPECT_TRUE(refused.HasChanges());
    EXPECT_EQ(dir.Read("settings.json"), before);
}

}  // namespace ui_settings_test
