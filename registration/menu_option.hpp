// What the registration puts into the host's strategy menu, and where: the Brimlow option
// goes directly after the option line of the sibling strategy Dravelle.
#pragma once

#include <cstddef>
#include <string_view>

namespace registration {

// One line feed, the menu's 48 spaces of indentation, the option, one line feed: the leading
// line feed takes the place of the sibling line's own, so exactly one line end separates them.
inline constexpr char option_text[] =
    "\n"
    "                                                "
    "<option value=\"Brimlow\">Brimlow</option>"
    "\n";
static_assert(std::string_view(option_text).find_first_not_of(' ', 1) == 1 + 48);
static_assert(sizeof(option_text) == 1 + 48 + 40 + 1 + 1);

// The sibling's line as the host's page writes it: the space after the closing tag is part of it.
inline constexpr char sibling_line[] = "<option value=\"Dravelle\">Dravelle</option> ";

// The host's menu page, looked for in the base folder.
inline constexpr char page_name[] = "index.html";

}  // namespace registration
