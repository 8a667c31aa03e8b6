/*
 * Checks how CFileList gathers folder entries filtered by extension, orders them and returns full
 * paths, base names and extensions by index, and how the free function fileBaseName cuts a path.
 * Each test fills a TempFolder with files, folders or a FIFO, runs scanFolder or scanFolders, and
 * then reads the list through getCount and getEntry. The cases cover exact-case extension matching
 * on regular files only, ordering on the base name, a later folder's entry standing for an earlier
 * one with the same name, bounded copies into small buffers, a failed scan emptying the list, and
 * refused arguments leaving it as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "framework/util/CFileList.h"
#include "tests/support/TempFolder.h"

namespace {

// Turns a failed lookup into "<null>", so a bad index shows up in the compared text rather than as
// a null string.
std::string baseOf(const CFileList& l, int i)
{
    char base[256];
    return l.getEntry(i, base, sizeof base) != nullptr ? std::string(base) : std::string("<null>");
}

TEST(FileList, ListsOnlyRegularFilesWithTheExactExtension)
{
    tbtest::TempFolder tmp;
    tmp.write("a.tbprg", std::string("x"));
    tmp.write("b.TBPRG", std::string("x"));
    tmp.write("c.tbprg.bak", std::string("x"));
    tmp.makeFolder("d.tbprg");
    // A FIFO carrying the right extension checks that entries which are not regular files are left
    // out.
    ASSERT_EQ(::mkfifo(tmp.file("e.tbprg").c_str(), 0600), 0);
    CFileList l;
    l.addExtension("tbprg", false);
    ASSERT_TRUE(l.scanFolder(tmp.path().c_str()));
    // Only a.tbprg passes: b.TBPRG differs in case, c.tbprg.bak ends differently, d.tbprg is a
    // folder and e.tbprg is a FIFO.
    ASSERT_EQ(l.getCount(), 1);
    EXPECT_EQ(std::string(l.getEntry(0)), tmp.path() + "/a.tbprg");
}

TEST(FileList, SortsCaseInsensitivelyThenBytewise)
{
    tbtest::TempFolder tmp;
    for (const char* n : {"b.tbprg", "B.tbprg", "a.tbprg", "C.tbprg", "ab.tbprg"})
        tmp.write(n, std::string("x"));
    CFileList l;
    l.addExtension("tbprg", false);
    ASSERT_TRUE(l.scanFolder((tmp.path() + "/").c_str()));
    ASSERT_EQ(l.getCount(), 5);
    EXPECT_EQ(baseOf(l, 0), "a");
    EXPECT_EQ(baseOf(l, 1), "ab");
    // "B" comes before "b" because ties in the case-insensitive order fall back to byte order,
    // where 'B' is 0x42 and 'b' is 0x62.
    EXPECT_EQ(baseOf(l, 2), "B");
    EXPECT_EQ(baseOf(l, 3), "b");
    EXPECT_EQ(baseOf(l, 4), "C");
    // A trailing separator is not doubled.
    EXPECT_EQ(std::string(l.getEntry(0)), tmp.path() + "/a.tbprg");
}

// Regression: the whole file name was compared, so the extension's dot came
// after a blank or a dash of a longer name ("Lead 2" listed above "Lead").
TEST(FileList, SortsOnTheBaseNameAcrossFoldersWithATotalOrder)
{
    tbtest::TempFolder factory;
    tbtest::TempFolder user;
    for (const char* n : {"Lead-x.tbprg", "05 Chorus Clean 2.tbprg", "lead.tbprg", "x.y.tbprg"})
        factory.write(n, std::string("x"));
    for (const char* n : {"Lead 2.tbprg", "05 Chorus Clean.tbprg", "Lead.tbprg", "x.tbprg", "lead.tbprg"})
        user.write(n, std::string("x"));
    CFileList l;
    l.addExtension("tbprg", false);
    const char* const folders[] = {factory.path().c_str(), user.path().c_str()};
    ASSERT_TRUE(l.scanFolders(folders, 2));
    std::vector<std::string> order;
    for (int i = 0; i < l.getCount(); ++i)
        order.push_back(baseOf(l, i));
    // Only base names are compared, so "lead" sorts before "Lead 2", and the "lead" that is in
    // both folders appears once.
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "05 Chorus Clean", "05 Chorus Clean 2", "Lead", "lead", "Lead 2", "Lead-x", "x", "x.y"}));
    // The user's copy of a name stands for the factory's.
    EXPECT_EQ(std::string(l.getEntry(3)), user.path() + "/lead.tbprg");
}

TEST(FileList, EmptyExtensionListTakesEverythingIncludingFolders)
{
    tbtest::TempFolder tmp;
    tmp.write("plain", std::string("x"));
    tmp.makeFolder("sub");
    CFileList l;
    ASSERT_TRUE(l.scanFolder(tmp.path().c_str()));
    ASSERT_EQ(l.getCount(), 2);
    bool folder = false;
    char ext[8] = "junk";
    // A null base buffer of size 0 is accepted. Entry 1 is "sub", and ext starts as "junk" so that
    // the empty result proves it was written.
    EXPECT_NE(l.getEntry(1, nullptr, 0, ext, sizeof ext, &folder), nullptr);
    EXPECT_TRUE(folder);
    EXPECT_STREQ(ext, "");
}

TEST(FileList, FolderEntriesSelectFoldersOnly)
{
    tbtest::TempFolder tmp;
    tmp.write("f", std::string("x"));
    tmp.makeFolder("g");
    CFileList l;
    l.addExtension("", true);
    ASSERT_TRUE(l.scanFolder(tmp.path().c_str()));
    ASSERT_EQ(l.getCount(), 1);
    EXPECT_EQ(baseOf(l, 0), "g");
}

TEST(FileList, EntryNamesAndBounds)
{
    tbtest::TempFolder tmp;
    tmp.write("Warm Lead.tbprg", std::string("x"));
    tmp.makeFolder("dotted.dir");
    tmp.write("dotted.dir/noext", std::string("x"));
    CFileList l;
    l.addExtension("tbprg", false);
    ASSERT_TRUE(l.scanFolder(tmp.path().c_str()));
    char base[256];
    char ext[32];
    ASSERT_NE(l.getEntry(0, base, sizeof base, ext, sizeof ext), nullptr);
    EXPECT_STREQ(base, "Warm Lead");
    EXPECT_STREQ(ext, "tbprg");
    EXPECT_EQ(l.getEntry(-1), nullptr);
    EXPECT_EQ(l.getEntry(l.getCount()), nullptr);
    // Small buffers get a cut, terminated name.
    char tiny[4];
    // A four-byte buffer gets three characters and the terminator.
    l.getEntry(0, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "War");

    // A dot in a folder name is not the file's extension.
    CFileList any;
    // The only dot is in the folder name, so a match here would mean the extension was taken from
    // the path rather than from the file name.
    any.addExtension("dir/noext", false);
    ASSERT_TRUE(any.scanFolder((tmp.path() + "/dotted.dir").c_str()));
    EXPECT_EQ(any.getCount(), 0);
}

TEST(FileList, MissingFolderEmptiesTheListAndFails)
{
    tbtest::TempFolder tmp;
    tmp.write("a.tbprg", std::string("x"));
    CFileList l;
    ASSERT_TRUE(l.scanFolder(tmp.path().c_str()));
    ASSERT_EQ(l.getCount(), 1);
    EXPECT_FALSE(l.scanFolder(tmp.file("nope").c_str()));
    EXPECT_EQ(l.getCount(), 0);
    EXPECT_EQ(l.getEntry(0), nullptr);
    EXPECT_FALSE(l.scanFolder(nullptr));
}

TEST(FileList, RefusedArgumentsKeepTheListAsItWas)
{
    tbtest::TempFolder tmp;
    tmp.write("a.tbprg", std::string("x"));
    CFileList l;
    ASSERT_TRUE(l.scanFolder(tmp.path().c_str()));
    const char* const withNull[] = {tmp.path().c_str(), nullptr};
    EXPECT_FALSE(l.scanFolder(nullptr));
    EXPECT_FALSE(l.scanFolders(nullptr, 1));
    EXPECT_FALSE(l.scanFolders(withNull, 2));
    // A count of zero is refused too, even though the array itself is valid.
    EXPECT_FALSE(l.scanFolders(withNull, 0));
    EXPECT_EQ(l.getCount(), 1);
}

TEST(FileList, BaseNameTakesTheLastComponentCutAtItsLastDot)
{
    char out[64];
    fileBaseName("/x/y.z/Clean.v2.tbprg", out, sizeof out);
    EXPECT_STREQ(out, "Clean.v2");
    fileBaseName("noext", out, sizeof out);
    EXPECT_STREQ(out, "noext");
    fileBaseName("/dir.d/file", out, sizeof out);
    EXPECT_STREQ(out, "file");
}

}  // namespace
