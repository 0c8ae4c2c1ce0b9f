// Rows removed by what they hold, not by their number alone. A browser gives the number of a row
// it deleted to the next row it stores, so between a scan and a clean "cookie 3" may have become
// another site's cookie. A removal therefore reads the chosen rows again inside its transaction,
// with the store's identity statement (the row's "id" and the columns that tell rows apart: a
// cookie's host, name, path and creation time; a page's address and last visit; a form value's
// field and text; ...), and removes only the rows that still hold what the scan saw. The others
// are left as they are and reported as changed. Identifiers are numbers made by the program, so
// nothing a store holds is ever formatted into a statement. Pure apart from `check`; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Core/BVError.h"
#include "Foundation/Core/BVValue.h"

class BVPrivacyDatabaseController;

namespace BVPrivacyRowIdentity {

struct Check {
    std::vector<int64_t> unchanged;  // in the order of the scanned rows
    std::set<int64_t> changed;       // gone from the store, or holding other values now
};

// The scanned rows (each with its "id") against the rows the identity statement reads now: a row
// is unchanged when the store still holds its id and every column the statement reads holds the
// value the scan saw (a number compared by value, whether stored as an integer or not).
Check compare(const std::vector<BVDictionary>& scanned, const std::vector<BVDictionary>& current);

// Reads the scanned rows again with the statement stored under `key` ("%1$@" takes their
// identifiers) and compares them; none with the controller's error when the statement is
// missing (`missing` is the description then) or cannot run. Run it inside the transaction that
// removes the rows, so nothing changes between the check and the removal.
std::optional<Check> check(BVPrivacyDatabaseController& database, const char* key, const char* missing,
                           const std::vector<BVDictionary>& scanned);

// The error of an entry `changed` of whose `total` records were left: "changed since the scan".
BVError changedError(size_t changed, size_t total, const std::string& unit, const std::string& units,
                     const std::string& application);

}  // namespace BVPrivacyRowIdentity
