/*
 * Builds the lines shown on the board when saving presets. problem() asks datafolder whether the
 * dialog's starting folder can take presets and turns the fault into a sentence. unlistedNote()
 * runs after a save and checks whether the preset list, which the save scans again, now holds the
 * saved file. It compares files by device and inode rather than by path text.
 */
#include "effect/product/SaveFolder.h"

#include "effect/product/CDrive.h"
#include "effect/product/DataFolder.h"
#include "effect/product/PresetFiles.h"
#include "framework/util/CFileList.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace savefolder {

namespace {

    std::string reasonOf(int error)
    {
        char text[256] = {};
        // The returned pointer may point into text or to a fixed message. Either way it is copied
        // into the std::string before text goes out of scope.
        return ::strerror_r(error, text, sizeof text);
    }

    const char* leafOf(const char* path)
    {
        const char* slash = std::strrchr(path, '/');
        return slash != nullptr ? slash + 1 : path;
    }

    // The same file, by identity: the list may name it through another
    // spelling of its folder (a link, a doubled '/').
    bool listed(CDrive& engine, const char* path)
    {
        struct stat saved { };
        // If the saved file cannot be stat'ed, nothing can be compared. The answer is "listed", so
        // no false "not listed" note is shown.
        if (::stat(path, &saved) != 0)
            return true;  // nothing to compare; no claim is made
        const char* leaf = leafOf(path);
        // The cheap leaf-name comparison runs first, so only entries whose last path component
        // matches pay for a stat. For example, "/a//b/x.ext" and "/a/b/x.ext" share the leaf
        // "x.ext" and then match by st_dev and st_ino.
        for (const CFileList::FileEntry* e = engine.getPresetList().firstFile; e != nullptr; e = e->next) {
            struct stat entry { };
            if (e->path != nullptr && std::strcmp(leafOf(e->path), leaf) == 0 && ::stat(e->path, &entry) == 0
                && entry.st_dev == saved.st_dev && entry.st_ino == saved.st_ino)
                return true;
        }
        return false;
    }

}  // namespace

std::string problem(CDrive& engine)
{
    const char* folder = engine.getDialogFolder();
    const datafolder::FolderCheck check = datafolder::readyForPresets(folder);
    if (check.fault == datafolder::FolderFault::None)
        return {};
    // Any fault other than None, Missing or Unreadable is worded as a folder that takes no new
    // files.
    const char* what = check.fault == datafolder::FolderFault::Missing ? "cannot be made"
        : check.fault == datafolder::FolderFault::Unreadable           ? "cannot be read"
                                                                       : "takes no new files";
    std::string text = "Presets are saved in \"" + std::string(folder) + "\", which " + what + ": "
        + reasonOf(check.error) + ". Nothing was saved.";
    // The user's own folder is what stands in for a folder of the install.
    char own[CDrive::kFolderCapacity];
    // The extra sentence appears only when all three hold: the folder is unwritable, no user
    // folder is set on the engine, and datafolder cannot derive one from the environment into own.
    if (check.fault == datafolder::FolderFault::Unwritable && engine.getUserPresetsFolder()[0] == 0
        && !datafolder::userPresetsFolder(own, sizeof own))
        text += " A folder of your own would stand in, but HOME and XDG_DATA_HOME name none that is absolute and "
                "short enough.";
    return text;
}

std::string unlistedNote(CDrive& engine, const char* path)
{
    // A null path gives "", the same as a listed file, so no note is shown.
    if (path == nullptr || listed(engine, path))
        return {};
    // For example, this gives: Saved as "/x/y.ext", but the program menu does not list it: it
    // lists the .ext files in "<presets folder>". The user folder is appended when one is set.
    std::string text = "Saved as \"" + std::string(path) + "\", but the program menu does not list it: it lists the ."
        + presetfiles::kExtension + " files in \"" + engine.getPresetsFolder() + "\"";
    if (engine.getUserPresetsFolder()[0] != 0)
        text += " and \"" + std::string(engine.getUserPresetsFolder()) + "\"";
    return text + ".";
}

}  // namespace savefolder
