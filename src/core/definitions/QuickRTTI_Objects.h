// The class-library bases of the definition model: persistent objects, string lists,
// collections with their items, and named components that own components.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/definitions/QuickRTTI_Types.h"

namespace tresk {

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    std::string_view ClassName() const { return ClassType().name; }
    static const TClassInfo& StaticClass();
};

class TStringList : public TPersistent {
public:
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& Strings(int index) const { return lines_.at(static_cast<size_t>(index)); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

class TCollection;

class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollection& collection) : collection_(&collection) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();
    TCollection& Collection() const { return *collection_; }

private:
    TCollection* collection_;
};

// Owns its items; creates them from its item class or, for the reader, from any class
// that descends from it.
class TCollection : public TPersistent {
public:
    explicit TCollection(const TClassInfo& itemClass) : itemClass_(&itemClass) {}
    ~TCollection() override;
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    const TClassInfo& ItemClass() const { return *itemClass_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
    TCollectionItem& AddItem() { return AddItemOfClass(*itemClass_); }
    // Raises EInvalidCast when the class does not descend from the item class.
    TCollectionItem& AddItemOfClass(const TClassInfo& itemClass);
    void Delete(int index);
    void Clear();

    // Used by the class factories: takes the new item into the collection.
    TCollectionItem& Adopt(std::unique_ptr<TCollectionItem> item);

private:
    const TClassInfo* itemClass_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A named component. The owner passed to the constructor is recorded; components the
// owner holds are handed to it explicitly (InsertComponent) and freed with it.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
    ~TComponent() override;
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    const std::string& Name() const { return name_; }
    // Empty or an identifier, unique among the owner's components (EComponentError).
    void SetName(std::string name);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }
    TComponent* Owner() const { return owner_; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent& Components(int index) const { return *components_.at(static_cast<size_t>(index)); }
    TComponent& InsertComponent(std::unique_ptr<TComponent> component);

protected:
    // The name a class gives its new objects; not checked against the owner's others.
    void InitName(std::string name) { name_ = std::move(name); }

private:
    // How many of the components held name each upper-cased name (empty names not
    // counted): a new name is checked in constant time, however many there are.
    void CountName(const std::string& name, int change);
    bool NameTaken(const std::string& name, const TComponent& except) const;

    TComponent* owner_;
    std::string name_;
    int32_t tag_ = 0;
    bool held_ = false;  // in the owner's components, so its name is counted there
    std::vector<std::unique_ptr<TComponent>> components_;
    std::unordered_map<std::string, int> nameCounts_;
};

}  // namespace tresk
