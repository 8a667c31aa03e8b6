/*
 * Tests the datafolder functions: reading a rootFolder key from one configuration file, searching
 * the user and system configuration folders for that file, falling back to the library folder,
 * building the user's presets folder from the environment, and joining folders into a fixed
 * buffer. Each test builds its files in TempFolder instances and sets environment variables
 * through ScopedEnv, so the search order can be checked one file at a time.
 */
#include "tests/effect/product/product_rig.h"

#include "effect/product/DataFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

using namespace producttest;

namespace {

std::string readFrom(const std::string& path)
{
    char out[256] = "untouched";
    if (!datafolder::readRootFolderFrom(path.c_str(), out, sizeof out))
        return "<none>";
    return out;
}

}  // namespace

TEST(DataFolderConfig, ReadsTheRootFolderKey)
{
    tbtest::TempFolder t;
    // In order: comment lines starting with '#' or ';' and blank lines are skipped, and spaces
    // around the key and value, a CR and a trailing '/' are removed; then a near-miss or wrongly
    // cased key, an empty value, a last line without a newline, and a file that does not exist.
    EXPECT_EQ(readFrom(t.write("a.conf", "rootFolder=/data/tb\n")), "/data/tb");
    EXPECT_EQ(
        readFrom(t.write("b.conf", "# comment\n; other\n\n  rootFolder =  /with space/x/  \r\n")), "/with space/x");
    EXPECT_EQ(readFrom(t.write("c.conf", "rootFolderX=/no\nrootfolder=/no\n")), "<none>");
    EXPECT_EQ(readFrom(t.write("d.conf", "rootFolder=\n")), "<none>");
    EXPECT_EQ(readFrom(t.write("e.conf", "rootFolder=/last/line/without/newline")), "/last/line/without/newline");
    EXPECT_EQ(readFrom(t.file("missing.conf")), "<none>");
}

TEST(DataFolderConfig, OverlongLinesAndValuesAreSkippedWhole)
{
    tbtest::TempFolder t;
    // A line longer than the reader's buffer must not be taken in pieces,
    // even when a piece of it looks like a key.
    const std::string filler(5000, 'a');
    // The 5000 characters after "x=" make this line longer than the reader's line buffer, so the
    // text "rootFolder=/fake" inside it must not be taken; the key on the next line is the one
    // found.
    EXPECT_EQ(readFrom(t.write("a.conf", "x=" + filler + "rootFolder=/fake\nrootFolder=/real\n")), "/real");
    // A value that does not fit the caller's buffer is not cut.
    EXPECT_EQ(readFrom(t.write("b.conf", "rootFolder=/" + std::string(300, 'v') + "\n")), "<none>");
}

// Regression: the configuration was read with stdio from whatever the path
// named, so a FIFO there blocked the host while it created the plug-in, and a
// link to /dev/zero kept the reader going for ever.
TEST(DataFolderConfig, OnlyRegularFilesAreRead)
{
    // A FIFO, a link to a device, the folder itself and a file of over 70000 bytes must all be
    // refused without blocking or reading for ever, even when the key comes after the filler.
    tbtest::TempFolder t;
    const std::string fifo = t.file("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readFrom(fifo), "<none>");
    const std::string zero = t.file("zero.conf");
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_EQ(readFrom(zero), "<none>");
    EXPECT_EQ(readFrom(t.path()), "<none>");
    EXPECT_EQ(readFrom(t.write("huge.conf", std::string(70000, '#') + "\nrootFolder=/late\n")), "<none>");
}

TEST(DataFolderConfig, UserConfigWinsOverSystemFolders)
{
    tbtest::TempFolder user, sysA, sysB;
    user.makeFolder("Ostravelin");
    sysA.makeFolder("Ostravelin");
    sysB.makeFolder("Ostravelin");
    sysB.write("Ostravelin/Tambrell.conf", "rootFolder=/from/b\n");
    // The relative entry and the empty entry between "::" must be skipped; of the two absolute
    // folders the earlier one wins once it holds a file, and the user folder beats both.
    const std::string dirs = "relative/ignored::" + sysA.path() + ":" + sysB.path();
    ScopedEnv home("XDG_CONFIG_HOME", user.path().c_str());
    ScopedEnv system("XDG_CONFIG_DIRS", dirs.c_str());

    char out[1024];
    ASSERT_TRUE(datafolder::findConfiguredRoot(out, sizeof out));
    EXPECT_STREQ(out, "/from/b");
    sysA.write("Ostravelin/Tambrell.conf", "rootFolder=/from/a\n");
    ASSERT_TRUE(datafolder::findConfiguredRoot(out, sizeof out));
    EXPECT_STREQ(out, "/from/a");
    user.write("Ostravelin/Tambrell.conf", "rootFolder=/from/user\n");
    ASSERT_TRUE(datafolder::findConfiguredRoot(out, sizeof out));
    EXPECT_STREQ(out, "/from/user");
}

TEST(DataFolderConfig, HomeConfigIsUsedWithoutXdgConfigHome)
{
    tbtest::TempFolder home, none;
    home.makeFolder(".config/Ostravelin");
    home.write(".config/Ostravelin/Tambrell.conf", "rootFolder=/from/home\n");
    ScopedEnv h("HOME", home.path().c_str());
    // With XDG_CONFIG_HOME unset, the search goes to $HOME/.config; XDG_CONFIG_DIRS points at an
    // empty folder, so only the home file can answer.
    ScopedEnv x("XDG_CONFIG_HOME", nullptr);
    ScopedEnv d("XDG_CONFIG_DIRS", none.path().c_str());
    char out[1024];
    ASSERT_TRUE(datafolder::findConfiguredRoot(out, sizeof out));
    EXPECT_STREQ(out, "/from/home");
}

TEST(DataFolderConfig, WithoutConfigTheLibraryFolderIsTheRoot)
{
    tbtest::TempFolder none;
    ScopedEnv x("XDG_CONFIG_HOME", none.path().c_str());
    ScopedEnv d("XDG_CONFIG_DIRS", none.path().c_str());
    char library[1024], root[1024];
    ASSERT_TRUE(datafolder::libraryFolder(library, sizeof library));
    EXPECT_EQ(library[0], '/');
    // With no configuration file anywhere, argument 1 gives the library folder itself.
    datafolder::findRootFolder(1, root, sizeof root);
    EXPECT_STREQ(root, library);
}

TEST(DataFolderConfig, NativeFormatAlwaysUsesTheLibraryFolder)
{
    DataRoot configured;
    char library[1024], root[1024];
    ASSERT_TRUE(datafolder::libraryFolder(library, sizeof library));
    datafolder::findRootFolder(1, root, sizeof root);
    // Argument 1 follows the configured DataRoot, while argument 3 ignores it and gives the
    // library folder.
    EXPECT_EQ(std::string(root), configured.path());
    datafolder::findRootFolder(3, root, sizeof root);
    EXPECT_STREQ(root, library);
}

TEST(DataFolderConfig, UsersPresetsFolderFollowsXdgDataHome)
{
    // An absolute XDG_DATA_HOME is used as given; an empty, relative or unset one falls back to
    // $HOME/.local/share.
    ScopedEnv home("HOME", "/home/me");
    const char* const fallback = "/home/me/.local/share/Tambrell/Presets";
    const std::pair<const char*, const char*> cases[]
        = {{"/data/me", "/data/me/Tambrell/Presets"}, {"", fallback}, {"relative", fallback}, {nullptr, fallback}};
    for (const auto& [data, expected] : cases) {
        ScopedEnv d("XDG_DATA_HOME", data);
        char out[256] = "";
        EXPECT_TRUE(datafolder::userPresetsFolder(out, sizeof out));
        EXPECT_STREQ(out, expected);
    }
    // A value too long for the folder and the '/' after it cannot serve either.
    char out[256];
    // With a 256-byte buffer, fits is '/' plus 236 'f' = 237 characters, and the full path is 237
    // + 17 = 254 plus the terminator; one more 'f' would still fit exactly, yet must fall back,
    // since room is also kept for a further '/'.
    const std::string fits = "/" + std::string(sizeof out - 2 - std::strlen("/Tambrell/Presets") - 1, 'f');
    for (const auto& [data, expected] : {std::pair {fits, fits + "/Tambrell/Presets"}, {fits + "f", fallback}}) {
        ScopedEnv d("XDG_DATA_HOME", data.c_str());
        EXPECT_TRUE(datafolder::userPresetsFolder(out, sizeof out));
        EXPECT_EQ(out, expected);
    }
    ScopedEnv relativeHome("HOME", "me");
    // A relative HOME leaves no usable fallback, so the call fails.
    EXPECT_FALSE(datafolder::userPresetsFolder(out, sizeof out));
}

TEST(DataFolderConfig, JoinedFoldersAreCutToTheirBuffer)
{
    char out[12];
    // "/a/b/Presets" needs 13 bytes with its terminator, so the 12-byte buffer keeps 11 characters
    // and drops the final 's'.
    datafolder::joinFolder("/a/b", "Presets", out, sizeof out);
    EXPECT_STREQ(out, "/a/b/Preset");
}
