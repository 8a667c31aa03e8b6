#pragma once
#include <cstddef>
#include <cstdint>

// The entries of a folder (or of several, as one list) whose extension is in
// an extension list, sorted by base name (the name cut at its last dot) with
// letter case ignored, then by base name bytewise, then by the whole name, so
// that "first" and prev/next stepping are the same on every file system.
class CFileList {
public:
    struct ExtensionEntry {
        char extension[32];  // without the dot; empty matches everything of its kind
        bool folders;  // true: selects folders, false: selects files
        ExtensionEntry* next;
    };
    struct FileEntry {
        char* path;  // folder + name, heap copy of exactly the needed length
        bool isFolder;
        FileEntry* next;
    };

    CFileList() noexcept = default;
    virtual ~CFileList();
    CFileList(const CFileList&) = delete;
    CFileList& operator=(const CFileList&) = delete;

    // Appends an extension entry (the owner's way of saying what to list).
    bool addExtension(const char* extension, bool folders) noexcept;

    // Lists the folder afresh; false (and an empty list) when it cannot be
    // read. A null folder returns false at once and keeps the list as it was.
    bool scanFolder(const char* folder) noexcept;
    // Lists several folders afresh as one sorted list. A name found in a later
    // folder stands for the same name in an earlier one, which is left out.
    // False (and an empty list) when none of them can be read. A null array,
    // a null folder in it or a count of 0 or below returns false at once and
    // keeps the list as it was.
    bool scanFolders(const char* const* folders, int32_t folderCount) noexcept;

    // The entry's path (owned by the list) or null when index is out of range.
    // Base name (file name cut at its last dot) and extension are written, bounded,
    // only where a buffer is given.
    const char* getEntry(int32_t index, char* baseName = nullptr, size_t baseNameSize = 0, char* extension = nullptr,
        size_t extensionSize = 0, bool* isFolder = nullptr) const noexcept;

    int32_t getCount() const noexcept { return count; }

    // Frees an entry's path, and the entry itself when asked.
    static void freeNode(FileEntry* entry, bool deleteObject) noexcept;

    ExtensionEntry* extensions = nullptr;
    FileEntry* firstFile = nullptr;
    FileEntry* lastFile = nullptr;
    int32_t count = 0;

private:
    void freeFiles() noexcept;
    bool scan(const char* const* folders, int32_t folderCount);
    bool wanted(const char* path, bool isFolder) const noexcept;
};

// Base name of a path: the text after the last '/', cut at its last dot.
void fileBaseName(const char* path, char* out, size_t outSize) noexcept;
