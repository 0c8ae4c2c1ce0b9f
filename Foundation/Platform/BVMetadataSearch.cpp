/*
 * Records each found item twice: once in search order, and once in the list for its content type.
 */
#include "Foundation/Platform/BVMetadataSearch.h"

void BVMetadataSearchResult::add(const std::string& type, BVMetadataItemPtr item) {
    groupedObjects[type].push_back(item);
    objects.push_back(std::move(item));
}
