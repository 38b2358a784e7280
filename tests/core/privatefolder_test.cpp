// The user's private runtime folder: made 0700 below $XDG_RUNTIME_DIR, refused when it is a link,
// open to others or not a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/privatefolder.h"
#include "tempfolder.h"

namespace privatefolder_test {

TEST(PrivateFolder, MadePrivateAndRefusedWhenAnotherCouldReachIt) {
    testutil::TempFolder temp;
    const std::string runtime = temp.path() + "run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string folder, error;
    ASSERT_TRUE(marvane::PreparePrivateRuntimeFolder("clipboard", folder, error)) << error;
    EXPECT_EQ(folder, runtime + "/vexil/clipboard");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(marvane::PreparePrivateRuntimeFolder("..", folder, error));

    // Open to others; a link in its place; a file in its place.
    ::chmod((runtime + "/vexil/clipboard").c_str(), 0755);
    EXPECT_FALSE(marvane::PreparePrivateRuntimeFolder("clipboard", folder, error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    ::rmdir((runtime + "/vexil/clipboard").c_str());
    ASSERT_EQ(::mkdir((runtime + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((runtime + "/elsewhere").c_str(), (runtime + "/vexil/clipboard").c_str()),
              0);
    EXPECT_FALSE(marvane::PreparePrivateRuntimeFolder("clipboard", folder, error));
    ::unlink((runtime + "/vexil/clipboard").c_str());
    temp.Write("run/vexil/clipboard", "x");
    EXPECT_FALSE(marvane::PreparePrivateRuntimeFolder("clipboard", folder, error));
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace privatefolder_test
