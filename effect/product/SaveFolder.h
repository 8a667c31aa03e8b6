#pragma once

#include <string>

class CDrive;

// "Save Program" puts presets only where the preset list finds them again;
// these are the lines the board shows when that cannot be so. Editor thread.
namespace savefolder {

// Makes the folder the save dialog starts in when it is missing. "" when
// presets saved there will be listed; else the line that says where presets
// go and why they cannot go there.
std::string problem(CDrive& engine);

// "" when the preset list holds the file just saved at path (the list is
// scanned again by the save); else the line that says where it went and
// which files the program menu lists.
std::string unlistedNote(CDrive& engine, const char* path);

}  // namespace savefolder
