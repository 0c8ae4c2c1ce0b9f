/*
 * Keeps observers in a map keyed by an increasing token, so iterating the map gives registration
 * order. A post copies the matching observers under the lock and calls them after releasing it. An
 * observer may therefore add or remove observers, or post again, without blocking on the centre.
 */
#include "Foundation/Core/BVNotificationCenter.h"

BVNotificationCenter& BVNotificationCenter::defaultCenter() {
    static BVNotificationCenter* center = new BVNotificationCenter();
    return *center;
}

BVNotificationCenter::Token BVNotificationCenter::addObserver(const std::string& name, Observer observer) {
    BVLockGuard lock(mutex_);
    // Tokens start at 1 and only increase, so none is handed out twice.
    Token token = next_++;
    observers_.emplace(token, std::make_pair(name, std::make_shared<Observer>(std::move(observer))));
    return token;
}

void BVNotificationCenter::removeObserver(Token token) {
    BVLockGuard lock(mutex_);
    observers_.erase(token);
}

void BVNotificationCenter::postNotification(const BVNotification& notification) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        BVLockGuard lock(mutex_);
        for (const auto& [token, entry] : observers_)
            if (entry.first == notification.name) matching.push_back(entry.second);
    }
    // The shared pointers keep each observer alive for this post even if it is removed meanwhile.
    for (const auto& o : matching) (*o)(notification);
}

void BVNotificationCenter::postNotificationName(const std::string& name, BVDictionary userInfo) {
    postNotification(BVNotification{name, nullptr, std::move(userInfo)});
}
