// What a clean promised holds for start-up items too: an item whose file is removed by its
// manager (not by the file remover, which checks this itself) must still be the item that was
// listed. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "Foundation/Core/BVError.h"

class BVFileRemover;

namespace BVStartupRemovalCheck {
// During a clean that recorded `path` (its remover holds the guard), the refusal when something else is there now (a file
// swapped for a link, another file renamed into its place); none otherwise.
std::optional<BVError> refusal(const BVFileRemover& remover, const std::string& path);
}
