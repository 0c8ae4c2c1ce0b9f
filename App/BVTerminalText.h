// BVTerminalText: a name as a terminal may show it. File names can hold any byte but "/" and
// NUL: an escape sequence in a cache file's name would retitle the window, move the cursor or
// erase lines of the confirmation the user is reading, and a newline would split a listing line
// in two. Every name and message that reaches a human listing goes through here: control
// characters (C0, DEL and the C1 range), the direction overrides that reorder what is shown, a
// backslash, and bytes that are not UTF-8 are written visibly as escapes ("\e", "\n", "\x9b",
// "\u202e", "\\"), the way `ls -b` shows them. JSON keeps the exact text. Pure; any thread.
#pragma once

#include <string>

std::string BVTerminalText(const std::string& text);
