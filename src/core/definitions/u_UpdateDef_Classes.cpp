// The published properties of the definition classes, one table per class in
// declaration order, and the registration of the classes.
#include <mutex>

#include "core/definitions/QuickRTTI_Registry.h"
#include "core/definitions/u_UpdateDef.h"

namespace tresk {

namespace {

// The array is indexed by ordinal, so its order must match TFileFlag and bit n of TFileFlags. The
// range 0 to 10 in kFileFlagsType covers all 11 names.
constexpr std::string_view kFileFlagNames[] = {
    "ffPreExec", "ffPostExec", "ffUnregisterAX", "ffRegisterAX", "ffDelete",   "ffOverwrite",
    "ffSQL",     "ffUnZip",    "ffIsAccessSQL",  "ffIsMSSQL",    "ffTemporary"};
// The same rule holds for TFileStatus: four names, range 0 to 3.
constexpr std::string_view kFileStatusNames[] = {"fsNone", "fsError", "fsOk", "fsSkipped"};

constexpr TTypeInfo kFileFlagsType{"TFileFlags", TTypeKind::tkSet, 0, 10, kFileFlagNames};
constexpr TTypeInfo kFileStatusType{"TFileStatus", TTypeKind::tkEnumeration, 0, 3,
                                    kFileStatusNames};
// These entries only name a class. The object properties that use them have a getter and no
// setter.
constexpr TTypeInfo kStringListType{"TStringList", TTypeKind::tkClass};
constexpr TTypeInfo kApplicationCollectionType{"TApplicationCollection", TTypeKind::tkClass};
constexpr TTypeInfo kPackageCollectionType{"TPackageCollection", TTypeKind::tkClass};
constexpr TTypeInfo kFileCollectionType{"TFileCollection", TTypeKind::tkClass};
constexpr TTypeInfo kVariableCollectionType{"TVariableCollection", TTypeKind::tkClass};

// This is the creator stored in each item class's info. It builds the item bound to collection,
// hands ownership to that collection through Adopt, and returns the adopted item.
template <typename T>
TCollectionItem& CreateItem(TCollection& collection) {
    return collection.Adopt(std::make_unique<T>(collection));
}

// This is the creator stored in component class infos. The new component gets owner as its owner
// and is inserted into owner's components, which then hold it.
template <typename T>
TComponent& CreateComponent(TComponent& owner) {
    return owner.InsertComponent(std::make_unique<T>(&owner));
}

}  // namespace

const TClassInfo& TBaseClass::StaticClass() {
    // TBaseClass has no properties and no item creator. It is not in the list
    // RegisterDefinitionClasses registers, so it appears only as a parent.
    static const TClassInfo info{
        "TBaseClass", &TComponent::StaticClass(), {}, nullptr, &CreateComponent<TBaseClass>};
    return info;
}

const TClassInfo& TUpdateDefinities::StaticClass() {
    using C = TUpdateDefinities;
    // Applicaties and Variables have getters only, so a read can reach the constructor's
    // collections but never replace them.
    static constexpr TPropInfo kProperties[] = {
        OrdinalProperty<&C::Enabled, &C::SetEnabled>("Enabled", kBooleanType),
        ObjectProperty<&C::Applicaties>("Applicaties", kApplicationCollectionType),
        ObjectProperty<&C::Variables>("Variables", kVariableCollectionType),
    };
    // Function-local statics are built on the first call, once even under concurrent calls, so
    // every caller gets the same info object.
    static const TClassInfo info{"TUpdateDefinities", &TBaseClass::StaticClass(), kProperties,
                                 nullptr, &CreateComponent<TUpdateDefinities>};
    return info;
}

const TClassInfo& TApplicationCollection::StaticClass() {
    // Collection infos give only a name and a parent: no properties and no creator.
    static const TClassInfo info{"TApplicationCollection", &TCollection::StaticClass()};
    return info;
}

const TClassInfo& TApplicationItem::StaticClass() {
    using C = TApplicationItem;
    // VersionIndex is the one ordinal property here. The rest are strings plus the owned package
    // collection.
    static constexpr TPropInfo kProperties[] = {
        StringProperty<&C::AppID, &C::SetAppID>("AppID"),
        OrdinalProperty<&C::VersionIndex, &C::SetVersionIndex>("VersionIndex", kIntegerType),
        StringProperty<&C::Omschrijving, &C::SetOmschrijving>("Omschrijving"),
        StringProperty<&C::LaatsteUpdate, &C::SetLaatsteUpdate>("LaatsteUpdate"),
        StringProperty<&C::ActivatieDatum, &C::SetActivatieDatum>("ActivatieDatum"),
        StringProperty<&C::Versie, &C::SetVersie>("Versie"),
        ObjectProperty<&C::Packages>("Packages", kPackageCollectionType),
    };
    // Item classes pass their creator in the fourth slot and leave the component creator empty.
    static const TClassInfo info{"TApplicationItem", &TCollectionItem::StaticClass(), kProperties,
                                 &CreateItem<TApplicationItem>};
    return info;
}

const TClassInfo& TFileCollection::StaticClass() {
    static const TClassInfo info{"TFileCollection", &TCollection::StaticClass()};
    return info;
}

const TClassInfo& TFileItem::StaticClass() {
    using C = TFileItem;
    // InExeDir and InDataDir have no entry, which keeps those run-time flags out of any document.
    // Prefixen is a mutable member, so its const getter still hands out a list that can be
    // changed.
    static constexpr TPropInfo kProperties[] = {
        OrdinalProperty<&C::VersieIndex, &C::SetVersieIndex>("VersieIndex", kIntegerType),
        OrdinalProperty<&C::IsExtern, &C::SetIsExtern>("IsExtern", kBooleanType),
        StringProperty<&C::Filename, &C::SetFilename>("Filename"),
        StringProperty<&C::SourceURL, &C::SetSourceURL>("SourceURL"),
        StringProperty<&C::DestinationDir, &C::SetDestinationDir>("DestinationDir"),
        StringProperty<&C::DateTime, &C::SetDateTime>("DateTime"),
        OrdinalProperty<&C::Filesize, &C::SetFilesize>("Filesize", kIntegerType),
        StringProperty<&C::Versie, &C::SetVersie>("Versie"),
        OrdinalProperty<&C::Flags, &C::SetFlags>("Flags", kFileFlagsType),
        OrdinalProperty<&C::CRC, &C::SetCRC>("CRC", kIntegerType),
        ObjectProperty<&C::Prefixen>("Prefixen", kStringListType),
        OrdinalProperty<&C::FileStatus, &C::SetFileStatus>("FileStatus", kFileStatusType),
    };
    static const TClassInfo info{"TFileItem", &TCollectionItem::StaticClass(), kProperties,
                                 &CreateItem<TFileItem>};
    return info;
}

const TClassInfo& TPackageCollection::StaticClass() {
    static const TClassInfo info{"TPackageCollection", &TCollection::StaticClass()};
    return info;
}

const TClassInfo& TPackageItem::StaticClass() {
    using C = TPackageItem;
    static constexpr TPropInfo kProperties[] = {
        StringProperty<&C::Omschrijving, &C::SetOmschrijving>("Omschrijving"),
        ObjectProperty<&C::Bestanden>("Bestanden", kFileCollectionType, true),
    };
    static const TClassInfo info{"TPackageItem", &TCollectionItem::StaticClass(), kProperties,
                                 &CreateItem<TPackageItem>};
    return info;
}

const TClassInfo& TVariableCollection::StaticClass() {
    static const TClassInfo info{"TVariableCollection", &TCollection::StaticClass()};
    return info;
}

const TClassInfo& TVariableItem::StaticClass() {
    using C = TVariableItem;
    static constexpr TPropInfo kProperties[] = {
        StringProperty<&C::VarName, &C::SetVarName>("VarName"),
        StringProperty<&C::VarValue, &C::SetVarValue>("VarValue"),
    };
    static const TClassInfo info{"TVariableItem", &TCollectionItem::StaticClass(), kProperties,
                                 &CreateItem<TVariableItem>};
    return info;
}

void RegisterDefinitionClasses() {
    // call_once makes repeated calls (one per TUpdateDefinities constructor) and concurrent calls
    // register the nine classes a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        // TComponent, TCollection, TCollectionItem and TBaseClass are not registered here; their
        // infos are only referred to as parents.
        for (const TClassInfo* info :
             {&TUpdateDefinities::StaticClass(), &TApplicationCollection::StaticClass(),
              &TApplicationItem::StaticClass(), &TFileCollection::StaticClass(),
              &TFileItem::StaticClass(), &TPackageCollection::StaticClass(),
              &TPackageItem::StaticClass(), &TVariableCollection::StaticClass(),
              &TVariableItem::StaticClass()}) {
            TClassRegistry::RegisterClass(*info);
        }
    });
}

}  // namespace tresk
