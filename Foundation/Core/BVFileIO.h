// Small whole-file helpers on POSIX: read with a size cap, write atomically, make folders.
// Each answers success as a boolean and puts the reason into `error` on failure: a POSIX-domain
// error whose description says what was attempted ("cannot open PATH: reason").
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "Foundation/Core/BVError.h"

namespace BVFileIO {

[[nodiscard]] bool readFile(const std::string& path, std::string& contents, size_t maximumBytes, BVError* error = nullptr);
// Writes to a temporary file beside `path`, flushes it and renames it over `path`.
[[nodiscard]] bool writeFileAtomically(const std::string& path, const std::string& contents, BVError* error = nullptr);
// Creates `path` and every missing parent (mode 0755), like `mkdir -p`.
[[nodiscard]] bool createDirectories(const std::string& path, BVError* error = nullptr);

std::string parentPath(const std::string& path);
std::string lastPathComponent(const std::string& path);
std::string pathExtension(const std::string& path);
// Joins with exactly one slash between the parts.
std::string appendPathComponent(const std::string& base, const std::string& component);
// An absolute path written the one way: repeated slashes, "." components and a trailing slash
// dropped, ".." folded into its parent by the text alone (as a person means it when typing
// "~/.cache/../.cache/foo"); none when `path` is not absolute.
[[nodiscard]] std::optional<std::string> lexicallyNormalPath(const std::string& path);
// True when `path` lies inside `folder` (not equal to it), both normal absolute paths.
[[nodiscard]] bool isPathInside(const std::string& path, const std::string& folder);

}  // namespace BVFileIO
