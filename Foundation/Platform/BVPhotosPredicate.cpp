/*
 * Builds predicate trees and evaluates them, by recursion, against one object's property
 * dictionary.
 */
#include "Foundation/Platform/BVPhotos.h"

BVPhotosPredicatePtr BVPhotosPredicate::predicateWithProperty(std::string property, BVValue value) {
    return std::make_shared<const BVPhotosPredicate>(Kind::Equals, std::move(property), std::move(value),
                                                     std::vector<BVPhotosPredicatePtr>{});
}

BVPhotosPredicatePtr BVPhotosPredicate::andPredicate(std::vector<BVPhotosPredicatePtr> parts) {
    return std::make_shared<const BVPhotosPredicate>(Kind::And, std::string(), BVValue(), std::move(parts));
}

BVPhotosPredicatePtr BVPhotosPredicate::orPredicate(std::vector<BVPhotosPredicatePtr> parts) {
    return std::make_shared<const BVPhotosPredicate>(Kind::Or, std::string(), BVValue(), std::move(parts));
}

// Equals holds only when the property is present and equal to the value. And holds unless some
// non-null part fails, so an empty AND holds for every object. Or needs one non-null part to hold,
// so an empty OR holds for none. Null parts are skipped in both.
bool BVPhotosPredicate::evaluate(const BVDictionary& properties) const {
    switch (kind_) {
        case Kind::Equals: {
            auto found = properties.find(property_);
            return found != properties.end() && found->second == value_;
        }
        case Kind::And:
            for (const auto& p : parts_)
                if (p && !p->evaluate(properties)) return false;
            return true;
        case Kind::Or:
            for (const auto& p : parts_)
                if (p && p->evaluate(properties)) return true;
            return false;
    }
    return false;
}
