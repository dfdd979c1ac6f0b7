/*
 * Draws two short error messages into one-bit images while the program starts up. A static object
 * calls render once per message, and render looks up each character in a small font and sets one
 * bit per lit pixel.
 */
#include "ErrorImages.h"

#include <map>
#include <string>
#include <vector>

uint32_t corruptDataMsg[45];
uint32_t badVersionMsg[45];

namespace {

// A small proportional font: capitals 9 rows high from row 0, lower case from
// row 3, descenders to row 11. '#' is a lit pixel.
struct Glyph {
    int top;
    std::vector<std::string> rows;
};

const std::map<char, Glyph>& font()
{
    // A static inside the function is built on first use, so the font is ready when the
    // initialiser below asks for it during startup.
    static const std::map<char, Glyph> glyphs = {
        {'C', {0, {" #### ", "#    #", "#     ", "#     ", "#     ", "#     ", "#     ", "#    #", " #### "}}},
        {'D', {0, {"##### ", "#    #", "#    #", "#    #", "#    #", "#    #", "#    #", "#    #", "##### "}}},
        {'B', {0, {"##### ", "#    #", "#    #", "#    #", "##### ", "#    #", "#    #", "#    #", "##### "}}},
        {'o', {3, {" ### ", "#   #", "#   #", "#   #", "#   #", " ### "}}},
        {'r', {3, {"# ##", "##  ", "#   ", "#   ", "#   ", "#   "}}},
        {'u', {3, {"#   #", "#   #", "#   #", "#   #", "#   #", " ####"}}},
        {'p', {3, {"#### ", "#   #", "#   #", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}}},
        {'t', {1, {" #  ", " #  ", "####", " #  ", " #  ", " #  ", " #  ", "  ##"}}},
        {'a', {3, {" ### ", "    #", " ####", "#   #", "#   #", " ####"}}},
        {'d', {0, {"    #", "    #", "    #", " ####", "#   #", "#   #", "#   #", "#   #", " ####"}}},
        {'v', {3, {"#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}}},
        {'e', {3, {" ### ", "#   #", "#####", "#    ", "#   #", " ### "}}},
        {'s', {3, {" ####", "#    ", " ### ", "    #", "    #", "#### "}}},
        {'i', {1, {"#", " ", "#", "#", "#", "#", "#", "#"}}},
        {'n', {3, {"# ## ", "##  #", "#   #", "#   #", "#   #", "#   #"}}},
        {' ', {0, {"   "}}},
    };
    return glyphs;
}

void render(const std::string& text, int firstColumn, uint32_t words[45])
{
    int column = firstColumn;
    for (char ch : text) {
        // at() throws for a character the font lacks, so a new message may need new glyphs.
        const Glyph& glyph = font().at(ch);
        for (size_t r = 0; r < glyph.rows.size(); ++r)
            for (size_t c = 0; c < glyph.rows[r].size(); ++c)
                if (glyph.rows[r][c] == '#') {
                    // The first 'C' starts at column 1; its left pixel in row 1 is bit 120 + 1 =
                    // 121, which is bit 25 of word 3.
                    const int bit = (glyph.top + int(r)) * kErrorImageWidth + column + int(c);
                    // Bits are only ever added, which relies on the global arrays starting out as
                    // zero.
                    words[bit / 32] |= uint32_t(1) << (bit % 32);
                }
        // The first row gives the glyph's width, and one blank column follows it.
        column += int(glyph.rows.front().size()) + 1;
    }
}

struct ErrorImagesInitialiser {
    ErrorImagesInitialiser()
    {
        render("Corrupt Data", 1, corruptDataMsg);
        render("Bad version", 6, badVersionMsg);
    }
};

[[maybe_unused]] ErrorImagesInitialiser initialiser;

}
