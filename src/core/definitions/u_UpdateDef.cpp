/*
 * Holds the working logic of the definition model: totals over the application, package and file
 * tree, variable lookup, setup and teardown of the root, loading a text, and pruning file entries.
 * The root owns the application and variable collections, each application owns its packages and
 * each package owns its files, so every total walks that chain downward. Loading checks the text's
 * size first and only then binds a local reader to this root.
 */
#include "core/definitions/u_UpdateDef.h"

#include "core/common/Format.h"
#include "core/definitions/MiddlexRTTI.h"
#include "core/definitions/QuickRTTI_Errors.h"
#include "platform/Text.h"

namespace tresk {

TFileItem::TFileItem(TCollection& collection) : TCollectionItem(collection) {}

int32_t TFileCollection::TotalSize() const {
    // Summing in uint32_t makes overflow wrap instead of being undefined: two files of
    // 2,000,000,000 bytes give 4,000,000,000, which is returned as -294,967,296.
    uint32_t sum = 0;
    for (int i = 0; i < Count(); ++i) sum += static_cast<uint32_t>(Items(i).Filesize());
    return static_cast<int32_t>(sum);
}

TPackageItem::TPackageItem(TCollection& collection)
    : TCollectionItem(collection), bestanden_(std::make_unique<TFileCollection>()) {}

void TPackageItem::SetBestanden(std::unique_ptr<TFileCollection> bestanden) {
    // A null argument is ignored, so a package always keeps a file collection. Otherwise the move
    // destroys the old collection.
    if (bestanden) bestanden_ = std::move(bestanden);
}

TApplicationItem::TApplicationItem(TCollection& collection)
    : TCollectionItem(collection), packages_(std::make_unique<TPackageCollection>()) {}

int32_t TApplicationItem::FileCount() const {
    uint32_t count = 0;
    for (int p = 0; p < packages_->Count(); ++p) {
        count += static_cast<uint32_t>(packages_->Items(p).Bestanden().Count());
    }
    return static_cast<int32_t>(count);
}

int32_t TApplicationItem::TotalSize() const {
    uint32_t sum = 0;
    for (int p = 0; p < packages_->Count(); ++p) {
        sum += static_cast<uint32_t>(packages_->Items(p).Bestanden().TotalSize());
    }
    return static_cast<int32_t>(sum);
}

TVariableItem* TVariableCollection::FindByName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        // Only the item's name is upper-cased: an item named Path is found by PATH but not by
        // Path.
        if (platform::UpperCase(Items(i).VarName()) == name) return &Items(i);
    }
    return nullptr;
}

TUpdateDefinities::TUpdateDefinities(TComponent* owner)
    : TBaseClass(owner),
      applicaties_(std::make_unique<TApplicationCollection>(this)),
      variables_(std::make_unique<TVariableCollection>(this)) {
    RegisterDefinitionClasses();
    InitName("DEFINITIONS");
}

TUpdateDefinities::~TUpdateDefinities() {
    // Frees the applications before the variables, which is the reverse of the order default
    // member destruction would use.
    applicaties_.reset();
    variables_.reset();
}

void TUpdateDefinities::CheckDocumentSize(size_t bytes) {
    if (bytes > kMaxDocumentBytes) {
        throw EReadError(Format("The document is larger than %d bytes", kMaxDocumentBytes));
    }
}

void TUpdateDefinities::LoadFromXML(const std::string& text, IReadNotifier* notifier) {
    // Numbers are read with "." by the reader itself, so no process-wide number
    // setting is touched here.
    CheckDocumentSize(text.size());
    TMiddleXQuickRTTI reader;
    if (notifier) reader.SetNotifier(notifier);
    reader.SetRTTIObject(this);
    // The reader lives only for this call, so it may refer to the caller's text.
    reader.SetXMLBorrowed(text);
}

bool TUpdateDefinities::IsExcludedFileName(const std::string& name) {
    const std::string upper = platform::UpperCase(name);
    return upper == "ZADOVEV.EXE" || upper == "ZADOVEV1.EXE" || upper == "PELMAR.NU";
}

void TUpdateDefinities::RemoveExcludedFiles() {
    // All loops run backwards, so deleting file f shifts only entries already visited. Packages
    // and applications left empty stay in place.
    for (int a = applicaties_->Count() - 1; a >= 0; --a) {
        TPackageCollection& packages = applicaties_->Items(a).Packages();
        for (int p = packages.Count() - 1; p >= 0; --p) {
            TFileCollection& files = packages.Items(p).Bestanden();
            for (int f = files.Count() - 1; f >= 0; --f) {
                if (IsExcludedFileName(files.Items(f).Filename())) files.Delete(f);
            }
        }
    }
}

}  // namespace tresk
