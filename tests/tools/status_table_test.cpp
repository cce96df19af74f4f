// SPDX-License-Identifier: Zlib
// The converters' status constants against the status tables of
// docs/formats.md (and zekchr's against docs/pictures.md): each constant is
// the number of its row, and the row gives the message the tool prints (the
// tools' own tables check the messages).
#include "zekbmp.h"
#include "zekchr.h"
#include "zekwav.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The status tables in the order the document has them: each row's message
// column by status.
std::vector<std::map<int, std::string>> statusTables(const char* doc = ZEK_DOCS_FORMATS)
{
    // A document that does not open ends the loop at once and gives an empty list, which the size
    // assertions of the tests then report.
    std::ifstream in(doc);
    std::vector<std::map<int, std::string>> tables;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 can match only at the start of the line, so this asks whether the
        // line begins with the header cell.
        if (line.rfind("| status |", 0) == 0) {
            tables.emplace_back();
            // From here tables.back() exists, which the row branch below relies on.
            inTable = true;
        } else if (line.rfind("|", 0) != 0) {
            // The first line that is not a table row closes the table, so numbered rows of a table
            // with another header are not added to this one.
            inTable = false;
        } else if (inTable && line.size() > 2 && std::isdigit((unsigned char)line[2])) {
            // Finds the separator before the last cell; the row has to end in " |" exactly. An
            // escaped "\|" inside a message has a backslash before its bar, not a space, so it
            // does not split the cell.
            const size_t last = line.rfind(" | ", line.size() - 3);
            // The 5 is the separator's three characters plus the closing two. For "| 3 | abc |",
            // size 11 and last 3, this takes 3 characters from index 6, "abc", and stoi stops at
            // the space after 3. A repeated status keeps its later row.
            tables.back()[std::stoi(line.substr(2))] = line.substr(last + 3, line.size() - last - 5);
        }
    }
    return tables;
}

// One expected row; the message is the cell's raw text, backquotes included.
struct Row {
    int status;
    const char* message;
};

// Compares in both directions: the sizes expose a documented row without a constant, the loop a
// constant without a row.
void expectTable(const std::map<int, std::string>& table, const std::vector<Row>& rows)
{
    EXPECT_EQ(table.size(), rows.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        // Stops here because at() would throw for an absent status.
        ASSERT_EQ(table.count(r.status), 1u);
        EXPECT_EQ(table.at(r.status), r.message);
    }
}

TEST(StatusTable, ZekwavConstantsAreTheRowsOfTheirMessages)
{
    const auto tables = statusTables();
    // Must stop the test on failure, since the table is picked by index below.
    ASSERT_EQ(tables.size(), 2u);
    using namespace zek::wav;
    // One status may stand for two messages: the length and the samples both fail with kWriteData,
    // so their row names both.
    expectTable(tables[0], {{kDone, "none"},
                            {kUsage, "`usage: zekwav input(wav) output(pcm)`"},
                            {kOpenInput, "`ERROR: Could not open: <input>`"},
                            {kShortHeader, "`ERROR: Invalid file header.`"},
                            {kNotRiff, "`ERROR: Not RIFF format.`"},
                            {kNotWave, "`ERROR: Not WAVE format.`"},
                            {kNotFmt, "`ERROR: Invalid format.`"},
                            {kNotData, "`ERROR: Invalid data.`"},
                            {kBadRate, "`ERROR: Sampling rate is not 22050Hz.`"},
                            {kNotMono, "`ERROR: Sampling channel is not 1(mono).`"},
                            {kNot16Bit, "`ERROR: Sampling bit rate is not 16bit.`"},
                            {kBadByteRate, "`ERROR: Invalid transform-rate(byte/sec).`"},
                            {kNoMemory, "`ERROR: Memory allocation error.`"},
                            {kShortData, "`ERROR: Could not read PCM data.`"},
                            {kOpenOutput, "`ERROR: Could not open: <output>`"},
                            {kWriteTag, "`ERROR: Could not write header.`"},
                            {kWriteData, "`ERROR: Could not write size.` or `ERROR: Could not write data.`"}});
}

TEST(StatusTable, ZekbmpConstantsAreTheRowsOfTheirMessages)
{
    const auto tables = statusTables();
    ASSERT_EQ(tables.size(), 2u);
    using namespace zek::bmp;
    // Three statuses share the header message, so only the number tells their rows apart. Text is
    // compared character by character, "pallete" included.
    expectTable(tables[1], {{kDone, "none"},
                            {kUsage, "`usage: zekbmp input(bmp) output(chr)`"},
                            {kOpenInput, "`ERROR: Could not open: <input>`"},
                            {kShortFileHeader, "`ERROR: Invalid file header.`"},
                            {kNotBm, "`ERROR: Invalid file header.`"},
                            {kShortInfoHeader, "`ERROR: Invalid file header.`"},
                            {kBadSize, "`ERROR: Size too large. (MAX:256x256)`"},
                            {kNot8Bit, "`ERROR: This program supports only 8bit color.`"},
                            {kCompressed, "`ERROR: This program supports only none-compress type.`"},
                            {kNoMemory, "`ERROR: Memory allocation error.`"},
                            {kShortPalette, "`ERROR: Could not read pallete data.`"},
                            {kShortPixels, "`ERROR: Could not read graphic data.`"},
                            {kOpenOutput, "`ERROR: Could not open: <output>`"},
                            {kWriteHead, "`ERROR: Could not write size data.`"},
                            {kWritePalette, "`ERROR: Could not write palette data.`"},
                            {kWritePixels, "`ERROR: Could not write graphic data.`"}});
}

TEST(StatusTable, ZekchrConstantsAreTheRowsOfTheirMessages)
{
    const auto tables = statusTables(ZEK_DOCS_PICTURES);
    ASSERT_EQ(tables.size(), 1u);
    using namespace zek::chr;
    // These cells hold sample messages with concrete values, compared as documented. In the
    // kNotChr row, 1036 is 4 bytes of head, 1024 of palette and 4 x 2 pixels. The doubled
    // backslash is C++ escaping for the single one in the document.
    expectTable(tables[0],
                {{kDone, "none (or warnings)"},
                 {kUsage, "`usage: zekchr [--scale N] [--sheet [--frame WxH]] [--transparent N] input.chr output.png "
                          "\\| ...`"},
                 {kUnreadable, "`hero.chr: error: cannot open: No such file or directory`"},
                 {kNotWritten, "`out/hero.png: error: cannot write: No such file or directory`"},
                 {kNotChr, "`hero.chr: error: 1034 bytes, but the head's 4 x 2 picture takes 1036`"},
                 {kBrokenPng, "`hero.png: error: damaged PNG: IDAT: CRC error`"},
                 {kNotIndexed, "`hero.png: error: not an indexed PNG: its pixels are RGB of 300 colours, more than the "
                               "256 a palette holds; save it with a palette of at most 256 (indexed colour)`"},
                 {kTooLarge, "`hero.png: error: 257 x 1 is larger than 256 x 256`"},
                 {kNoPng, "`zekchr: error: PNG support is not built in (this zekchr was built without libpng)`"},
                 {kPalette, "`hero.png: error: 1 colour is missing from master.png's palette: #010203 (entry 1 here)`"},
                 {kAnimated, "`hero.png: error: an animated PNG (2 frames): zekchr reads one picture; export the "
                             "frames as pictures of their own, or side by side as one sheet`"}});
}

}  // namespace
