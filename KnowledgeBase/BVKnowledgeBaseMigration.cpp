/*
 * Runs the previous-generation takeover at most once per user defaults, unless the always flag is
 * set. The knowledge base is asked to take the legacy database over, and ignore entries get their
 * display information only after a copy. The flag is recorded whatever happened, and the answer is
 * whether a copy took place.
 */
#include "KnowledgeBase/BVKnowledgeBaseMigration.h"

#include "Foundation/Core/BVLogger.h"

namespace BVKnowledgeBaseMigration {

bool migrateFromPreviousGenerationIfNeeded(BVUserDefaults& defaults, BVKnowledgeBase& knowledgeBase) {
    if (defaults.boolForKey("Migrated settings from BRK3") && !defaults.boolForKey("Always Migrate settings from BRK3"))
        return false;
    bool copied = knowledgeBase.migrateLegacyUserDatabase();
    if (copied && !knowledgeBase.migrateAllBRK3IgnoreInformation())
        BVLogger::warning("The ignore list was taken over without all of its display information");
    BVError error;
    if (!defaults.setObject("Migrated settings from BRK3", true, &error))
        BVLogger::warning(fmt::format("Could not record the knowledge-base migration: {}", error.localizedDescription()));
    return copied;
}

}  // namespace BVKnowledgeBaseMigration
