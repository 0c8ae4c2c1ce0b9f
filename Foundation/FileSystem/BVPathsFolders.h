// The well-known folders by name, for `BVPaths::folder`: one enumerator per row of
// BVPathsFolders.def. Only code that names a folder includes this header, so adding a folder to
// the table rebuilds those files and not everything that holds a BVPaths.
#pragma once

#include "Foundation/FileSystem/BVPaths.h"

enum class BVFolder : int {
#define BV_FOLDER(name, mac, lin) name,
#include "Foundation/FileSystem/BVPathsFolders.def"
#undef BV_FOLDER
};
