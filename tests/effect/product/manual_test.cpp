// The manual and the README quote the plug-in's own texts; these keep the
// quotes true when a text in the code changes.
#include "effect/product/CDriveProgram.h"
#include "effect/product/ProgramCommands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// The file's text with its tags left out and every run of blanks and line
// ends as one blank, as a reader sees it.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    bool inTag = false;
    for (const char c : raw) {
        if (c == '<' || c == '>') {
            inTag = c == '<';
            continue;
        }
        const bool blank = c == ' ' || c == '\n';
        if (!inTag && !(blank && (text.empty() || text.back() == ' ')))
            text += blank ? ' ' : c;
    }
    return text;
}

const std::string kManual = TB_SOURCE_DIR "/host/desktop/Tambrell.html";
const std::string kReadme = TB_SOURCE_DIR "/README.md";

}  // namespace

// A host's generic controls show these names: a quote in the manual that is
// no name leads the player to look for a control that does not exist.
TEST(Manual, QuotesOnlyParameterNamesForOtherHosts)
{
    const std::string manual = readText(kManual);
    const size_t start = manual.find("In other hosts Tambrell plays");
    ASSERT_NE(start, std::string::npos);
    const std::string part = manual.substr(start, manual.find(" The board shows", start) - start);
    CDriveProgram program;
    std::set<std::string> names;
    for (int i = 0; i < drive::kPublishedCount; ++i) {
        char text[kParameterTextCapacity] = {};
        program.getParameterName(i, text);
        names.insert(text);
    }
    int quotes = 0;
    for (size_t open = part.find('"'); open != std::string::npos; open = part.find('"', open)) {
        const size_t close = part.find('"', open + 1);
        ASSERT_NE(close, std::string::npos);
        EXPECT_TRUE(names.count(part.substr(open + 1, close - open - 1))) << part.substr(open, close - open + 1);
        ++quotes;
        open = close + 1;
    }
    EXPECT_GE(quotes, 8);
}

TEST(Manual, BothTextsQuoteTheNoteShownWithoutADialogProgram)
{
    EXPECT_NE(readText(kManual).find(ProgramCommands::kNoDialogProgram), std::string::npos);
    EXPECT_NE(readText(kReadme).find(ProgramCommands::kNoDialogProgram), std::string::npos);
}
