// The real environment, and what it hands out. `make` is what the command line calls once with
// the paths of the run; nothing else makes the real services. Safe from any thread.
#pragma once

#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "KnowledgeBase/BVKnowledgeBaseWrapper.h"

namespace BVEnvironmentServices {

// The POSIX services for `paths`: the safe file manager, the defaults file of that home, the
// system clock, the /proc workspace knowing the knowledge base's applications, the mount table,
// the knowledge base of those paths (its databases open on first use), the system's privileged
// performer (none when authorisation cannot be created, and none under a root prefix other than
// "/": the agent acts on the real system only), the read-only view of it that scans get, and a
// file remover on them. Its canned classes are none: the caller registers its modules' ones.
std::shared_ptr<BVEnvironment> make(std::shared_ptr<const BVPaths> paths);

// Makes the environment's paths, knowledge base, performer and remover the process's shared
// instances, so that `sharedInstance` of each answers this run's. The entry point calls it once.
void install(const BVEnvironment& environment);

// A handle on the environment's knowledge base for one scanner, with its default scope.
std::shared_ptr<BVKnowledgeBaseWrapper> knowledgeBase(const BVEnvironment& environment, BVScannerIdentifier scanner);

}  // namespace BVEnvironmentServices
