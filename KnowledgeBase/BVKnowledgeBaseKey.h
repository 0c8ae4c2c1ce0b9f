// BVKnowledgeBaseKey: the passphrase of the application knowledge base.
//
// The passphrase is not kept as one literal in the binary: it is assembled at run time from short
// pieces and then rotated (the characters from position 19 on, followed by the first 19), so
// a plain search of the executable's strings does not show it. The build's knowledge-base
// generator uses the same function, so the shipped file always opens. Stateless; any thread.
//
// The key is derived from the passphrase with few rounds. The passphrase ships inside the
// program, so rounds make nothing harder to guess: the encryption only keeps the rules from
// being read or edited in passing. The library's default (64,000 rounds) cost about 30 ms at
// every open, on every command that reads the rules. Files written before this count was set
// used the default and still open (FMEncryptedDatabase tries the default when the count fails).
// Nothing here protects a user's secret: the user database is not encrypted at all.
#pragma once

#include <string>

namespace BVKnowledgeBaseKey {
std::string passphrase();
// The rotation applied to the assembled pieces (exposed for its test).
std::string rotate(const std::string& assembled);

// The key-derivation rounds of the databases this program writes.
inline constexpr int kKeyDerivationRounds = 64;
// The library's default count, which older files were written with (0: leave the library's).
inline constexpr int kLibraryDefaultRounds = 0;
}  // namespace BVKnowledgeBaseKey
