#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDrive;

// Preset files: one 460-byte program chunk per file, extension "tbprg", kept
// in the engine's presets folder. The program takes the file's base name
// whenever a file is loaded or saved. All of it runs on the editor's thread.
namespace presetfiles {

inline constexpr char kExtension[] = "tbprg";
inline constexpr char kFileType[] = "Tambrell Program";

enum class LoadResult {
    NotRead,  // missing, unreadable or empty: nothing changed
    Refused,  // read, but the engine refused the content: values and name kept
    Accepted,  // the program holds the file's values and is named after it
};

// Hands the file's bytes (at most one chunk's worth; a shorter file of
// another version whole) to the engine's setProgramChunk, which selects the
// program unless the engine is loading its start-up preset, and names the
// program baseName (null: the file's base name) when the chunk was taken.
// The engine's start-up, the program menu and previous/next all load so.
LoadResult load(CDrive& engine, const char* path, const char* baseName);

// The note for a preset that was picked but could not be loaded.
std::string unreadNote(const char* baseName);

enum class SaveResult {
    Saved,
    Failed,  // the old file, the program's name and the preset list are unchanged
};

// Writes the current program to path through a temporary file in the same
// folder that is renamed into place, so a failed write never leaves a cut
// preset behind. When saved, the program is named after the file and the
// preset folders are scanned again. A failure leaves the system's error
// number in *error when given (EISDIR or EINVAL for a name that is taken by a
// folder or by anything else that is not a regular file).
SaveResult save(CDrive& engine, const char* path, int* error = nullptr);

enum class StepResult { NoMatch, AtEnd, Accepted };

struct StepOutcome {
    StepResult result = StepResult::NoMatch;
    // Base names of the presets passed over, in the order they were tried.
    std::vector<std::string> skipped;
};

// The previous (-1) or next (+1) preset of the list that can be loaded,
// counted from the entry whose base name is the program's name (byte for
// byte). A preset that cannot be read, is empty, is refused by the engine or
// whose base name does not fit into a program name (255 characters) is passed
// over, so one broken file never hides the ones beyond it. The list does not
// wrap: AtEnd when nothing loadable lies that way.
StepOutcome step(CDrive& engine, int direction);

// The note that names the presets a step passed over ("" for none).
std::string skippedNote(const std::vector<std::string>& skipped);

// The program menu, item by item in order: the program's name ("<none>" when
// empty), the titled commands, then the base name of every listed preset
// file, highlighted when it is the program's name ("<none>" for an empty list).
enum ItemKind : int32_t { kNormal = 0, kCommand = 1, kSeparator = 2, kTitle = 3 };
inline constexpr int32_t kSavePosition = 2;
inline constexpr int32_t kLoadPosition = 3;
inline constexpr int32_t kResetPosition = 4;
inline constexpr int32_t kFirstPresetPosition = 6;

void buildMenu(CDrive& engine, const std::function<void(const char* text, int32_t kind, bool highlighted)>& add);

}  // namespace presetfiles
