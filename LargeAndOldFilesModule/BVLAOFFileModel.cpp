/*
 * Builds large-file models from metadata items or from canned JSON dictionaries, and formats them
 * for debugging. From a metadata item it reads size, content type, type tree and last-used date,
 * and leaves each optional unset when the attribute is missing or of the wrong kind. The JSON form
 * reads the same fields from keys, takes the date as an age relative to now, and keeps a canned
 * removal error. Its remove reports that error, or success, without touching the disk.
 */
#include "LargeAndOldFilesModule/BVLAOFFileModel.h"

#include "Foundation/FileSystem/BVFileManager.h"
#include "LargeAndOldFilesModule/BVLAOFMetadataQuery.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

namespace {

// A missing or non-array value gives nullopt, meaning no tree is known. For an array, only the
// string elements are kept, so an array with no strings gives an empty list rather than nullopt.
std::optional<std::vector<std::string>> stringList(const std::optional<BVValue>& value) {
    if (!value || !value->isArray()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& v : value->arrayValue())
        if (v.isString()) list.push_back(v.stringValue());
    return list;
}

}  // namespace

std::shared_ptr<BVLAOFFileModel> BVLAOFFileModel::modelWithMetadataItem(const BVMetadataItem& item, const BVURLPtr& url,
                                                                        bool isAutoselected, const BVFileManager& fileManager) {
    auto size = item.valueForAttribute(kBVMDItemFSSize);
    // The attribute must be an integer to be used; otherwise the size is measured on disk at the
    // URL's path.
    uint64_t bytes = size && size->isInteger() ? size->uint64Value() : fileManager.itemSizeAtPath(url->path());
    auto model = BVEntity::model<BVLAOFFileModel>(url, bytes, isAutoselected);
    auto type = item.valueForAttribute(kBVMDItemContentType);
    if (type && type->isString()) model->setContentType(type->stringValue());
    model->setContentTypeTree(stringList(item.valueForAttribute(kBVMDItemContentTypeTree)));
    auto date = item.valueForAttribute(kBVMDItemLastUsedDate);
    if (date && date->isDate()) model->setLastUsedDate(date->dateValue());
    return model;
}

std::shared_ptr<BVLAOFFileModel> BVLAOFFileModel::brk_fromJSONDictionary(const BVValue& dictionary) {
    return BVLAOFFileJSONModel::brk_fromJSONDictionary(dictionary);
}

std::string BVLAOFFileModel::description() const {
    std::string tree;
    // Joins the tree with ", ", so a missing tree prints as "()".
    for (const auto& t : contentTypeTree_.value_or(std::vector<std::string>{})) tree += (tree.empty() ? "" : ", ") + t;
    auto u = url();
    return BVFileModel::description() + " " + (u ? u->path() : std::string("(null)")) + " [" +
           contentType_.value_or("(null)") + "] (" + tree + ")";
}

std::shared_ptr<BVLAOFFileJSONModel> BVLAOFFileJSONModel::brk_fromJSONDictionary(const BVValue& d) {
    if (!d.isDictionary()) return nullptr;
    auto model = BVEntity::model<BVLAOFFileJSONModel>(BVURL::fileURLWithPath(d["url"].stringValue()),
                                                      d["size"].uint64Value(), d["autoselected"].boolValue());
    if (d["contentType"].isString()) model->setContentType(d["contentType"].stringValue());
    // A missing key gives nullopt, and so does a present key that is not an array, through
    // stringList.
    model->setContentTypeTree(stringList(d.contains("contentTypeTree") ? std::optional<BVValue>(d["contentTypeTree"])
                                                                       : std::nullopt));
    if (d["lastUsedDate"].isNumber())
        model->setLastUsedDate(BVDate{BVDate::now().secondsSince1970 - d["lastUsedDate"].doubleValue()});
    if (d["removal_error"].isString()) model->removalError_ = d["removal_error"].stringValue();
    return model;
}

// The remover is never used; the result depends only on whether the record carried
// "removal_error".
BVRemovalResultPtr BVLAOFFileJSONModel::remove(BVFileRemover&) {
    if (removalError_)
        return BVRemovalResult::failedResultWithModel(
            shared_from_this(),
            BVError(BVLAOFJSONRemovalErrorDomain, 0, BVDictionary{{BVLocalizedDescriptionKey, BVValue(*removalError_)}}));
    return BVRemovalResult::successfulResultWithModel(shared_from_this());
}
