#pragma once
// The block catalogue: every block, as one table (`allBlocks`), fixed data built once (the formula
// tokens' table, with their display names, is formulaTokens.h). The stored names with their families
// (blockNames.h, read by the import and held against the builder's translations) are this table's
// rows; the editor draws from the same rows.
//
// A template tells whether the block is an event head, which picture it is drawn on (a file under
// the resources' blocks/ folder, with its pixel size), what its rows show (captions, formula cells
// and choice boxes, left to right), and how it nests (plain, opens a body, closes the innermost
// open body). The k-th parameter of a stored record belongs to the k-th item that is no caption,
// rows top to bottom.
//
// Captions are indices into the words table; this file needs nothing but the
// standard library, so the resource generator draws the pictures from the same table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/blockNames.h"

namespace lurvando {

enum class LayoutType : std::uint8_t { Text, Cell, Choice };

struct LayoutItem {
    LayoutType type = LayoutType::Text;
    int word = 0;             // Text: the caption's words index
    double width = 0;         // Cell: the cell's width in tenths of the content width
    std::string_view choice;  // Choice: one of the 17 layout choice kinds
};
using LayoutRow = std::vector<LayoutItem>;

// The nesting flag: false (plain block or head), true (opens a body), "end" (closes one), or
// "middle" for `else`, which is neither true nor false: it splits a body, so it is never lifted,
// copied, deleted, switched or marked by itself, only together with its `if`.
enum class Nesting : std::uint8_t { Plain, Opens, Closes, Middle };

struct BlockTemplate {
    std::string_view name;
    bool event = false;       // kind "event" (a head that starts a script); else "block"
    std::string picture;      // "blocks/....png" under the resources
    int pictureWidth = 0;     // pixels; also the number of one-pixel columns of the picture
    int pictureHeight = 0;    // pixels
    std::vector<LayoutRow> rows;
    Nesting nesting = Nesting::Plain;
    std::string_view colour;  // the colour word of the picture ("brown", "orange", ...)
    std::string_view closer;  // an opener's closer ("endRepeat"); empty for every other block
    BlockFamily family = BlockFamily::control;  // the builder's family of the block
    bool stored = true;       // false for the palette-only "if (2)", which no script holds

    std::string_view kind() const { return event ? "event" : "block"; }
    // The items that take a parameter, in parameter order.
    std::vector<const LayoutItem*> parameterItems() const;
    std::size_t parameterCount() const { return parameterItems().size(); }
};

// allBlocks: every template, in catalogue order. Built once; never changes.
const std::vector<BlockTemplate>& allBlocks();
// allBlocks[name]; null for a name the catalogue does not hold. Cost: one hash lookup.
const BlockTemplate* findTemplate(std::string_view name);

// The 17 choice kinds a layout item can name.
const std::vector<std::string_view>& layoutChoiceKinds();
bool isLayoutChoiceKind(std::string_view kind);

// The pictures the catalogue and the category rows draw on: each distinct block picture with its
// size, and the band pictures "blocks/block_<colour>_2.png" (109 x 142) of the category rows.
struct BlockPicture {
    std::string path;
    int width = 0, height = 0;
    std::string_view colour;
    bool event = false;
    bool band = false;
};
std::vector<BlockPicture> blockPictures();

// The colour words of the category bands.
const std::vector<std::string_view>& bandColours();

}  // namespace lurvando
