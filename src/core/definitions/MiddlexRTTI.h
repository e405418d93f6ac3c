// The reflective object reader: fills a target object's published properties, nested
// objects, string lists, collections and owned components from a definitions text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/definitions/MiddlexRTTI_Notifier.h"
#include "core/definitions/QuickRTTI_Objects.h"
#include "core/definitions/middlex_Budget.h"
#include "core/definitions/middlex_Node.h"

namespace tresk {

// The target, its property index and its sub-object index.
class TRTTIEnabler {
public:
    TRTTIEnabler() = default;
    virtual ~TRTTIEnabler();
    TRTTIEnabler(const TRTTIEnabler&) = delete;
    TRTTIEnabler& operator=(const TRTTIEnabler&) = delete;

    TPersistent* RTTIObject() const { return target_; }
    virtual void SetRTTIObject(TPersistent* object);

    const std::string& TagName() const { return tagName_; }
    void SetTagName(std::string name) { tagName_ = std::move(name); }
    const std::string& TagClassType() const { return tagClassType_; }
    TTypeKinds FindTypes() const { return findTypes_; }
    void SetFindTypes(TTypeKinds kinds) { findTypes_ = kinds; }
    TTypeKind LastKind() const { return lastKind_; }

protected:
    // One kept property of the target; for an object-typed one also the object it held
    // when the target was assigned.
    struct IndexEntry {
        const TPropInfo* property;
        TPersistent* object;
    };

    TTypeKind lastKind_ = TTypeKind::tkUnknown;
    TPersistent* target_ = nullptr;
    // Properties whose kind is in FindTypes, ancestors' first, in declaration order. The
    // object-typed ones form the sub-object index.
    std::vector<IndexEntry> propertyIndex_;
    std::string tagName_;
    std::string tagClassType_ = "nil";
    TTypeKinds findTypes_ = kDataTypeKinds;
};

class TCustomXMLRTTI : public TRTTIEnabler {
public:
    const std::string& ObjectID() const { return objectID_; }
    void SetObjectID(std::string id) { objectID_ = std::move(id); }
    const std::string& InTagProperties() const { return inTagProperties_; }
    void SetInTagProperties(std::string p) { inTagProperties_ = std::move(p); }
    bool ShowType() const { return showType_; }
    void SetShowType(bool value) { showType_ = value; }

    virtual std::string XML() const = 0;
    virtual void SetXML(std::string_view text) = 0;
    virtual std::string Schema() const = 0;
    virtual void SetSchema(std::string_view schema) = 0;

private:
    std::string objectID_;
    std::string inTagProperties_;
    bool showType_ = true;
};

class TMiddleXQuickRTTI : public TCustomXMLRTTI {
public:
    // How an element that holds a nested object is read: by walking its subtree (where
    // that equals re-reading its text form) or always by re-reading its text form.
    enum class TNestedReading { Walk, Reparse };

    // Objects nested deeper than this are refused (EReadError); the model needs eight.
    static constexpr int kMaxDepth = 64;

    TMiddleXQuickRTTI();
    ~TMiddleXQuickRTTI() override;

    // Reading XML gives the target in canonical form.
    std::string XML() const override;
    void SetXML(std::string_view text) override;
    // As SetXML, without copying the text: the text must outlive the reader.
    void SetXMLBorrowed(std::string_view text);
    std::string Schema() const override { return "<Not Supported/>"; }
    void SetSchema(std::string_view) override {}

    const TMiddleXNode& RootNode() const { return root_; }
    void SetNotifier(IReadNotifier* notifier) { notifier_ = notifier; }
    void SetNestedReading(TNestedReading mode) { nestedReading_ = mode; }

private:
    void StartRead(std::string_view text);
    void ReadNode(const TMiddleXNode& root);
    // Charges text forms built during the read against the read's budget (EReadError).
    void Spend(size_t bytes);
    void ReadProperties(const TMiddleXNode& root);
    void ReadLines(TStringList& list, const TMiddleXNode& root);
    void ReadItems(TCollection& collection, const TMiddleXNode& root);
    void ReadComponents(TComponent& owner, const TMiddleXNode& root);
    void ReadNested(TPersistent& object, const TMiddleXNode& element, std::string_view tagName);
    void AssignPropertyText(const TPropInfo& property, std::string_view text);
    TMiddleXQuickRTTI& SubReader();

    TMiddleXNode root_;
    std::unique_ptr<TMiddleXQuickRTTI> subReader_;
    IReadNotifier* notifier_ = &TDebugReadNotifier::Instance();
    TNestedReading nestedReading_ = TNestedReading::Walk;
    int depth_ = 0;
    // Shared by the sub-readers of one read: what the whole read may still build.
    TReadBudget ownBudget_;
    TReadBudget* budget_ = &ownBudget_;
    std::vector<const TMiddleXNode*> found_;  // first element per property index entry
};

}  // namespace tresk
