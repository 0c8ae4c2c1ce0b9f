// BVKnowledgeBasedFeedURLProvider: one of the updater's sources of update feeds: the feed the
// knowledge base records for an application's bundle identifier. Safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KnowledgeBase/BVKnowledgeBase.h"

class BVKnowledgeBasedFeedURLProvider {
public:
    explicit BVKnowledgeBasedFeedURLProvider(BVKnowledgeBasePtr knowledgeBase) : knowledgeBase_(std::move(knowledgeBase)) {}
    std::optional<std::string> feedURLForApplication(const std::string& bundleID) const {
        return knowledgeBase_->updateFeedURLForApplicationBundleIdentifier(bundleID);
    }

private:
    BVKnowledgeBasePtr knowledgeBase_;
};
