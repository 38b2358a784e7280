// The settings store and the library's registration in it: the store file's reader and writer,
// its trust rules, its whole replacement under a lock, the registration's entries, and the
// client's lookup that refuses what it must not load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "com/client/client.h"
#include "com/registration.h"
#include "platform/settings.h"
#include "vexil/vxdesktop.h"

namespace registration_test {

namespace fs = std::filesystem;
using vexil::platform::SettingsStore;

// Exercises the settings store from its text form up to the class lookup that reads it. The first
// two tests work on strings in memory; the StoreFolder tests go through a real file, passing its
// path to the registration calls while the lookups, which take no path, find it through the
// environment. A test registers or writes a store, then loads it back, looks a class up, or
// compares the file's bytes with those read before a call that must fail. The environment belongs
// to the process, so fixture tests cannot run side by side in one process.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The inner block closes the stream first, so the text is on file before the mode changes. The
// chmod gives the exact mode whatever the umask, and also when the file already existed.
void WriteAll(const std::string& path, const std::string& text, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    ::chmod(path.c_str(), mode);
}

// A fresh folder, the store file in it named by VEXIL_SETTINGS_FILE while the test runs.
class StoreFolder : public ::testing::Test {
protected:
    // The folder "sub" is not made here, so the first registration in a test has to create it.
    // XDG_CONFIG_DIRS points inside the fresh folder too, which keeps the machine's own stores out
    // of the lookups.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vx-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        store_ = dir_ + "/sub/settings.json";
        ::setenv("VEXIL_SETTINGS_FILE", store_.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir_ + "/system").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VEXIL_SETTINGS_FILE");
        ::unsetenv("XDG_CONFIG_DIRS");
        // With an error_code these calls report failure instead of throwing, so a cleanup that
        // fails does not fail the test.
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    // A failed load is recorded by EXPECT and does not stop the test; the caller still gets a
    // store and goes on to its own checks.
    SettingsStore Load() {
        SettingsStore s;
        std::string error;
        EXPECT_TRUE(vexil::platform::LoadSettingsFile(store_, s, error)) << error;
        return s;
    }
    std::string dir_, store_;
};

// Spelled out as text, not built from CLSID_VXReport, so the written keys are held against a fixed
// spelling.
constexpr const char* kClassKey = "CLSID\\{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}";

TEST(SettingsStore, KeysValuesAndTheFileText) {
    SettingsStore s;
    s.SetValue("A\\B\\C", "", "default");
    // The path differs from the first only in case, so both values land in one key. The value
    // mixes a quote, a backslash, a newline, a control byte and a two-byte UTF-8 character, all of
    // which must survive the round trip below.
    s.SetValue("a\\b\\c", "Name", "x \"quoted\" \\ \n\x01 \xC3\xA9");
    EXPECT_TRUE(s.HasKey("A"));  // parents are made
    EXPECT_TRUE(s.HasKey("a\\B"));
    ASSERT_NE(s.Value("A\\B\\C", "name"), nullptr);  // case-insensitive names and paths
    // Only the direct child is listed, not C below it, and in the spelling that created it: "B",
    // although "b" was used later.
    EXPECT_EQ(s.SubKeys("a"), std::vector<std::string>{"B"});
    SettingsStore back;
    std::string error;
    ASSERT_TRUE(vexil::platform::ParseSettings(vexil::platform::SerializeSettings(s), back, error))
        << error;
    EXPECT_EQ(back, s);
    // C goes with its parent B while A stays. The same removal in other case then answers false,
    // because nothing is left to remove.
    EXPECT_TRUE(s.RemoveTree("a\\b"));
    EXPECT_TRUE(s.HasKey("A"));
    EXPECT_FALSE(s.HasKey("A\\B\\C"));
    EXPECT_FALSE(s.RemoveTree("A\\B"));
    // A key whose name only starts like the removed one stays.
    s.CreateKey("AB");
    s.RemoveTree("A");
    EXPECT_TRUE(s.HasKey("AB"));
}

TEST(SettingsStore, TheReaderRefusesAnythingButObjectsOfStrings) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"{}", true},
        {" {\"K\": {}}\n", true},
        {"{\"K\": {\"\": \"v\", \"n\": \"\\u00e9\\ud83d\\ude00\"}}", true},
        {"", false},
        {"[]", false},
        {"{\"K\": {\"n\": 1}}", false},
        {"{\"K\": \"v\"}", false},
        {"{\"\": {}}", false},
        {"{\"K\": {\"n\": \"v\",}}", false},
        {"{\"K\": {}} x", false},
        {"{\"K\": {\"n\": \"\\ud800\"}}", false},
        {"{\"K\": {\"n\": \"\\q\"}}", false},
        {"{\"K\": {\"n\": \"v", false},
        {"{\"K\": {\"n\": \"a\nb\"}}", false},
    };
    for (const Case& c : cases) {
        SettingsStore s;
        // A marker key: if a refused text had cleared or partly filled the store, it would be the
        // sign of it.
        s.CreateKey("Before");
        std::string error;
        EXPECT_EQ(vexil::platform::ParseSettings(c.text, s, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(error.find("damaged"), std::string::npos) << c.text;
            EXPECT_TRUE(s.HasKey("Before")) << "a failed read changed the store: " << c.text;
        }
    }
}

TEST_F(StoreFolder, RegistrationWritesOneSetAndUnregistrationKeepsTheRoots) {
    ASSERT_EQ(vexil::com::RegisterServerIn(store_, "/opt/vexil/libvxdesktop.so"), S_OK);
    SettingsStore s = Load();
    struct Entry {
        std::string key, name, value;
    };
    const std::string cls = kClassKey;
    // An empty name means the key's default value. The rows form the chain a lookup follows: a
    // ProgID's CLSID subkey gives the class id, and that class's InprocServer32 gives the library
    // path.
    const Entry entries[] = {
        {"AppID\\{0110DA83-3151-48DD-AA35-B3382434D9B5}", "", "vxdesktop"},
        {"AppID\\vxdesktop.DLL", "AppID", "{0110DA83-3151-48DD-AA35-B3382434D9B5}"},
        {cls, "", "Vexil Report 7"},
        {cls, "AppID", "{0110DA83-3151-48DD-AA35-B3382434D9B5}"},
        {cls + "\\ProgID", "", "vxdesk.VXReport.7"},
        {cls + "\\VersionIndependentProgID", "", "vxdesk.VXReport"},
        {cls + "\\InprocServer32", "", "/opt/vexil/libvxdesktop.so"},
        {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {cls + "\\TypeLib", "", "{0110DA83-3151-48DD-AA35-B3382434D9B5}"},
        {"vxdesk.VXReport.7", "", "Vexil Report 7"},
        {"vxdesk.VXReport.7\\CLSID", "", "{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}"},
        {"vxdesk.VXReport", "", "Vexil Report 7"},
        {"vxdesk.VXReport\\CLSID", "", "{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}"},
        {"vxdesk.VXReport\\CurVer", "", "vxdesk.VXReport.7"},
    };
    for (const Entry& e : entries) {
        const std::string* v = s.Value(e.key, e.name);
        ASSERT_NE(v, nullptr) << e.key << " " << e.name;
        EXPECT_EQ(*v, e.value) << e.key << " " << e.name;
    }
    // Checked by presence alone, as the table above can only describe keys that hold a value.
    EXPECT_TRUE(s.HasKey(cls + "\\Programmable"));
    // The file is the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(store_.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Twice: the class key is replaced whole (a stale subkey goes), other entries stay.
    s.SetValue(cls + "\\Stale", "", "left over");
    s.SetValue("Other\\Key", "v", "kept");
    // The mode matters: a store that its group or others may write would be refused by the next
    // registration.
    WriteAll(store_, vexil::platform::SerializeSettings(s), 0600);
    ASSERT_EQ(vexil::com::RegisterServerIn(store_, "/opt/vexil/libvxdesktop.so"), S_OK);
    SettingsStore twice = Load();
    EXPECT_FALSE(twice.HasKey(cls + "\\Stale"));
    ASSERT_NE(twice.Value("Other\\Key", "v"), nullptr);
    // Taking the stale key out of s turns it into the expected result, so the comparison of whole
    // stores also shows that the second registration added nothing else.
    s.RemoveTree(cls + "\\Stale");
    EXPECT_EQ(twice, s);

    ASSERT_EQ(vexil::com::UnregisterServerIn(store_), S_OK);
    SettingsStore after = Load();
    EXPECT_TRUE(after.HasKey("AppID"));
    EXPECT_TRUE(after.HasKey("CLSID"));
    EXPECT_TRUE(after.HasKey("Other\\Key"));
    // Only the keys the registration made are gone; their parents AppID and CLSID were checked
    // just above.
    for (const Entry& e : entries) EXPECT_FALSE(after.HasKey(e.key)) << e.key;

    // A relative library path is refused and changes nothing.
    const std::string before = ReadAll(store_);
    EXPECT_EQ(vexil::com::RegisterServerIn(store_, "libvxdesktop.so"), SELFREG_E_CLASS);
    EXPECT_EQ(ReadAll(store_), before);
}

TEST_F(StoreFolder, AFailingReplacementLeavesTheFileAsItWas) {
    ASSERT_EQ(vexil::com::RegisterServerIn(store_, "/opt/a/libvxdesktop.so"), S_OK);
    const std::string before = ReadAll(store_);
    // The file written beside cannot be made: the registration fails and the store is unchanged.
    fs::create_directory(store_ + ".new");
    // The path differs from the registered one (/opt/b, not /opt/a), so a write that slipped
    // through would show in the bytes.
    EXPECT_EQ(vexil::com::RegisterServerIn(store_, "/opt/b/libvxdesktop.so"), SELFREG_E_CLASS);
    EXPECT_EQ(ReadAll(store_), before);
    EXPECT_EQ(vexil::com::UnregisterServerIn(store_), SELFREG_E_CLASS);
    EXPECT_EQ(ReadAll(store_), before);
    fs::remove(store_ + ".new");
    // A read-only folder (not for root, whom it does not stop).
    if (::geteuid() != 0) {
        // Mode 0500 still lets the store be read, but no file can be created beside it or renamed
        // over it.
        const std::string folder = fs::path(store_).parent_path();
        ::chmod(folder.c_str(), 0500);
        EXPECT_EQ(vexil::com::RegisterServerIn(store_, "/opt/b/libvxdesktop.so"), SELFREG_E_CLASS);
        ::chmod(folder.c_str(), 0700);
        EXPECT_EQ(ReadAll(store_), before);
    }
    // A damaged store is not overwritten.
    WriteAll(store_, "{\"K\": ", 0600);
    // The text breaks off after a key, so it cannot be parsed, and the registration must stop
    // there and not start from an empty store.
    EXPECT_EQ(vexil::com::RegisterServerIn(store_, "/opt/b/libvxdesktop.so"), SELFREG_E_CLASS);
    EXPECT_EQ(ReadAll(store_), "{\"K\": ");
}

// Four threads add ten keys each, T0\0 to T3\9, all distinct. Each update reads the file, changes
// it and replaces it whole; without a lock around all three steps, two threads could start from
// the same content and the later one would drop the other's key.
TEST_F(StoreFolder, ConcurrentChangesLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                std::string error;
                EXPECT_TRUE(vexil::platform::UpdateSettingsFile(
                    store_,
                    [&](SettingsStore& s, std::string&) {
                        s.SetValue("T" + std::to_string(t) + "\\" + std::to_string(i), "", "x");
                        return true;
                    },
                    error))
                    << error;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    SettingsStore s = Load();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(s.HasKey("T" + std::to_string(t) + "\\" + std::to_string(i)));
}

TEST_F(StoreFolder, UntrustedStoresAndLibrariesAreRefused) {
    ASSERT_EQ(vexil::com::RegisterServerIn(store_, "/opt/a/libvxdesktop.so"), S_OK);
    CLSID clsid{};
    // No path is passed: the lookup finds the store through VEXIL_SETTINGS_FILE.
    ASSERT_EQ(VXCLSIDFromProgID(u"vxdesk.VXReport", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_VXReport);
    EXPECT_EQ(VXCLSIDFromProgID(u"VXDESK.VXREPORT.7", &clsid), S_OK);
    // A name that is not found also clears the id left by the successful lookup before it.
    EXPECT_EQ(VXCLSIDFromProgID(u"vxdesk.Nothing", &clsid), CO_E_CLASSSTRING);
    EXPECT_TRUE(clsid == CLSID{});

    // The store others may write names nothing.
    ::chmod(store_.c_str(), 0620);
    SettingsStore s;
    std::string error;
    EXPECT_FALSE(vexil::platform::LoadSettingsFile(store_, s, error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    // The lookup does not tell a refused store from an absent name: both give CO_E_CLASSSTRING.
    EXPECT_EQ(VXCLSIDFromProgID(u"vxdesk.VXReport", &clsid), CO_E_CLASSSTRING);
    // Nor is it replaced: a registration fails.
    EXPECT_EQ(vexil::com::RegisterServerIn(store_, "/opt/a/libvxdesktop.so"), SELFREG_E_CLASS);
    ::chmod(store_.c_str(), 0600);
    if (::geteuid() == 0) {
        // Another user's store.
        ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(vexil::platform::LoadSettingsFile(store_, s, error));
        ASSERT_EQ(::chown(store_.c_str(), 0, 0), 0);
    }

    // The library a class names: absolute, a regular file nobody else may write.
    const std::string lib = dir_ + "/libfake.so";
    WriteAll(lib, "not a library", 0755);
    struct Case {
        std::string path;
        mode_t mode;
        HRESULT hr;
    };
    // 0775 adds write for the group and 0757 for others; either alone is enough to refuse. The
    // last row passes those checks and fails later, so its code differs.
    const Case cases[] = {
        {"libfake.so", 0755, E_ACCESSDENIED},
        {"./libfake.so", 0755, E_ACCESSDENIED},
        {lib, 0775, E_ACCESSDENIED},
        {lib, 0757, E_ACCESSDENIED},
        {dir_, 0700, E_ACCESSDENIED},  // a folder
        {dir_ + "/missing.so", 0755, E_ACCESSDENIED},
        {lib, 0755, REGDB_E_CLASSNOTREG},  // trusted, but dlopen finds no library in it
    };
    for (const Case& c : cases) {
        ASSERT_EQ(vexil::com::RegisterServerIn(store_, "/x"), S_OK);
        // The path is written straight into the store because RegisterServerIn refuses relative
        // ones. Registering afresh before it gives each row the same start.
        ASSERT_TRUE(vexil::platform::UpdateSettingsFile(
            store_,
            [&](SettingsStore& st, std::string&) {
                st.SetValue(std::string(kClassKey) + "\\InprocServer32", "", c.path);
                return true;
            },
            error));
        // Only rows that name the library itself use their mode; for the others the path decides.
        if (c.path == lib) ::chmod(lib.c_str(), c.mode);
        // Starts as a non-null pointer that is never used, so a null afterwards proves that the
        // failing call cleared it.
        IUnknown* made = reinterpret_cast<IUnknown*>(this);
        EXPECT_EQ(VXCoCreateInstance(CLSID_VXReport, nullptr, 1, IID_IUnknown,
                                     reinterpret_cast<void**>(&made)),
                  c.hr)
            << c.path << " " << std::oct << c.mode;
        EXPECT_EQ(made, nullptr);
    }
    ASSERT_EQ(vexil::com::UnregisterServerIn(store_), S_OK);
    IUnknown* made = nullptr;
    EXPECT_EQ(VXCoCreateInstance(CLSID_VXReport, nullptr, 1, IID_IUnknown,
                                 reinterpret_cast<void**>(&made)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(StoreFolder, TheSystemStoresComeAfterTheUsers) {
    fs::create_directories(dir_ + "/system/marvane/vexil");
    SettingsStore sys;
    // The same ProgID as the user's store but another class id, so the answer shows which store
    // was read first.
    sys.SetValue("vxdesk.VXReport\\CLSID", "", "{00000000-0000-0000-0000-000000000001}");
    sys.SetValue("only.System\\CLSID", "", "{00000000-0000-0000-0000-000000000002}");
    WriteAll(dir_ + "/system/marvane/vexil/settings.json", vexil::platform::SerializeSettings(sys),
             0644);
    ASSERT_EQ(vexil::com::RegisterServerIn(store_, "/opt/a/libvxdesktop.so"), S_OK);
    CLSID clsid{};
    ASSERT_EQ(VXCLSIDFromProgID(u"vxdesk.VXReport", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_VXReport);
    ASSERT_EQ(VXCLSIDFromProgID(u"only.System", &clsid), S_OK);
    // The last twelve hex digits fill Data4[2] to Data4[7], so an id ending in 02 has 2 in
    // Data4[7]. Data1 of the user's class is not zero, which rules out a leftover from the lookup
    // before.
    EXPECT_EQ(clsid.Data1, 0u);
    EXPECT_EQ(clsid.Data4[7], 2);
}

}  // namespace registration_test
