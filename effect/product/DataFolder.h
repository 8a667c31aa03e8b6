#pragma once

#include <cstddef>

// Where the plug-in finds its "Gfx" and "Presets" folders.
namespace datafolder {

// Reads the value of the key "rootFolder" from one "key=value" file, which
// must be a regular file of at most 64 KiB. Returns false (and leaves out
// alone) when the file, the key or a usable value is missing, or when the
// value does not fit into outSize.
bool readRootFolderFrom(const char* confPath, char* out, size_t outSize);

// Looks for Ostravelin/Tambrell.conf under $XDG_CONFIG_HOME (else ~/.config),
// then under each folder of $XDG_CONFIG_DIRS (else /etc/xdg), first hit wins.
bool findConfiguredRoot(char* out, size_t outSize);

// The folder of the binary this code is linked into (the plug-in library).
bool libraryFolder(char* out, size_t outSize);

// The whole rule: the native host format (id 3) always uses the library's own
// folder; other formats take the configured root and fall back to it.
void findRootFolder(int formatId, char* out, size_t outSize);

// Where a user's own presets go when the presets folder cannot take them:
// $XDG_DATA_HOME/Tambrell/Presets, with $HOME/.local/share standing in for an
// XDG_DATA_HOME that is unset, empty, not absolute or so long that the folder
// and a '/' after it do not fit into outSize. False when HOME cannot serve
// either.
bool userPresetsFolder(char* out, size_t outSize);

// Whether this process (its effective user) can make files in folder, or in
// the nearest folder above it that exists when folder does not exist yet.
bool canMakeFilesIn(const char* folder);

// Makes folder and each missing folder above it (mode 0755, less the umask).
// True when folder exists afterwards; otherwise errno says why not.
bool makeFolders(const char* folder);

enum class FolderFault {
    None,
    Missing,  // it does not exist and cannot be made
    Unreadable,  // it cannot be listed
    Unwritable,  // it takes no new files
};
struct FolderCheck {
    FolderFault fault = FolderFault::None;
    int error = 0;  // the system's error number behind the fault
};

// Whether presets saved into folder will be listed from it, for this
// process's effective user: makes it when missing, then it must be listed and
// take new files.
FolderCheck readyForPresets(const char* folder);

// "<root>/<leaf>", cut to outSize - 1 characters.
void joinFolder(const char* root, const char* leaf, char* out, size_t outSize);

}  // namespace datafolder
