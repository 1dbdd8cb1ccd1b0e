// The virtual screen's cells as the terminal shows them: through ncurses while the program
// runs, and as bytes for the picture it leaves behind.
#pragma once

#include "screen/console.hpp"
#include "translation/colours.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skein {

class Presenter {
  public:
    // `utf8`: whether the locale shows Unicode; otherwise ASCII and the line-drawing set.
    // The colours are the terminal's, once ncurses has started them, and the environment's
    // COLORTERM and SKEINPORT_PALETTE.
    explicit Presenter(bool utf8);

    // The terminal's content is unknown (a child ran, the size changed): repaint it all.
    void invalidate() { repaint_ = true; }
    // Copies the top `rows` cells that changed into ncurses, places the cursor and rings the
    // bells the screen asked for.
    void present(Console& screen, int rows);
    // Bytes that draw the top `rows` of the screen on a terminal ncurses has left, the cursor
    // left where the screen has it.
    std::string picture(const Console& screen, int rows) const;
    ColourForm colour_form() const { return form_; }

  private:
    // A character as the terminal takes it, `alternate` when from its line-drawing set,
    // `reverse` when drawn in reverse video.
    struct Glyph {
        char32_t ch;
        bool alternate;
        bool reverse = false;
    };
    Glyph glyph_of(std::uint8_t ch) const;
    // Nothing for a cell the program never wrote, which keeps the terminal's own look.
    std::optional<TermColours> colours_of(const Cell& cell) const;
    // What of the attributes the terminal was last given is still on.
    struct SetAttributes {
        bool colours = false;
        bool modes = false; // bold, blink or reverse
    };
    // The bytes that change the terminal's attributes from `set` to a cell's; `set` follows.
    std::string attribute_bytes(const Cell& cell, const Glyph& g, SetAttributes& set) const;
    // Bytes that draw the cells of the top `rows` that differ from `shown`, which they update,
    // or all of them when it is null, from attributes reset; they are reset after.
    std::string cell_bytes(const Console& screen, int rows, std::vector<Cell>* shown) const;
    void present_through_ncurses(const Console& screen, int rows);
    void put(int row, int col, const Cell& cell);
    int pair_for(int fg, int bg);

    bool utf8_;
    ColourForm form_;
    // What shows a blinking cell: ncurses' attribute and the terminfo capability that set it.
    std::uint32_t blink_attribute_ = 0;
    const char* blink_capability_ = nullptr;
    bool repaint_ = true;
    std::vector<Cell> shown_; // what the terminal holds, as far as we know
    unsigned long presented_changes_ = 0;
    std::map<std::pair<int, int>, int> pairs_;
};

} // namespace skein
