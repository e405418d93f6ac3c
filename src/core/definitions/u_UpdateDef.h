// The update definition model: the applications, packages, files and variables of one
// update, read from the service's definitions text, and the content hash of a file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/definitions/MiddlexRTTI_Notifier.h"
#include "core/definitions/QuickRTTI_Objects.h"

namespace tresk {

enum class TFileFlag : uint8_t {
    ffPreExec,
    ffPostExec,
    ffUnregisterAX,
    ffRegisterAX,
    ffDelete,
    ffOverwrite,
    ffSQL,
    ffUnZip,
    ffIsAccessSQL,
    ffIsMSSQL,
    ffTemporary
};

// A set of TFileFlag: bit n stands for the member with ordinal n.
class TFileFlags {
public:
    constexpr TFileFlags() = default;
    constexpr TFileFlags(std::initializer_list<TFileFlag> flags) {
        for (TFileFlag f : flags) Include(f);
    }
    static constexpr TFileFlags FromBits(uint16_t bits) {
        TFileFlags f;
        f.bits_ = bits;
        return f;
    }
    constexpr uint16_t Bits() const { return bits_; }
    constexpr bool Contains(TFileFlag f) const { return (bits_ & Bit(f)) != 0; }
    constexpr void Include(TFileFlag f) { bits_ = static_cast<uint16_t>(bits_ | Bit(f)); }
    constexpr void Exclude(TFileFlag f) { bits_ = static_cast<uint16_t>(bits_ & ~Bit(f)); }
    constexpr bool operator==(const TFileFlags&) const = default;

private:
    static constexpr uint16_t Bit(TFileFlag f) {
        return static_cast<uint16_t>(1u << static_cast<unsigned>(f));
    }
    uint16_t bits_ = 0;
};

enum class TFileStatus : uint8_t { fsNone, fsError, fsOk, fsSkipped };

class TUpdateDefinities;
class TApplicationItem;
class TPackageItem;
class TFileItem;
class TVariableItem;

// The common base of definition roots; adds nothing to the component.
class TBaseClass : public TComponent {
public:
    explicit TBaseClass(TComponent* owner = nullptr) : TComponent(owner) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();
};

class TFileItem : public TCollectionItem {
public:
    explicit TFileItem(TCollection& collection);
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    int32_t VersieIndex() const { return versieIndex_; }
    void SetVersieIndex(int32_t v) { versieIndex_ = v; }
    bool IsExtern() const { return isExtern_; }
    void SetIsExtern(bool v) { isExtern_ = v; }
    const std::string& Filename() const { return filename_; }
    void SetFilename(std::string v) { filename_ = std::move(v); }
    const std::string& SourceURL() const { return sourceURL_; }
    void SetSourceURL(std::string v) { sourceURL_ = std::move(v); }
    const std::string& DestinationDir() const { return destinationDir_; }
    void SetDestinationDir(std::string v) { destinationDir_ = std::move(v); }
    const std::string& DateTime() const { return dateTime_; }
    void SetDateTime(std::string v) { dateTime_ = std::move(v); }
    int32_t Filesize() const { return filesize_; }
    void SetFilesize(int32_t v) { filesize_ = v; }
    const std::string& Versie() const { return versie_; }
    void SetVersie(std::string v) { versie_ = std::move(v); }
    TFileFlags Flags() const { return flags_; }
    void SetFlags(TFileFlags v) { flags_ = v; }
    int32_t CRC() const { return crc_; }
    void SetCRC(int32_t v) { crc_ = v; }
    TStringList& Prefixen() const { return prefixen_; }
    TFileStatus FileStatus() const { return fileStatus_; }
    void SetFileStatus(TFileStatus v) { fileStatus_ = v; }

    // Run-time flags of the update run; never read from or written to a document.
    bool InExeDir() const { return inExeDir_; }
    void SetInExeDir(bool v) { inExeDir_ = v; }
    bool InDataDir() const { return inDataDir_; }
    void SetInDataDir(bool v) { inDataDir_ = v; }

private:
    int32_t versieIndex_ = 0;
    bool isExtern_ = false;
    std::string filename_, sourceURL_, destinationDir_, dateTime_;
    int32_t filesize_ = 0;
    std::string versie_;
    TFileFlags flags_;
    int32_t crc_ = 0;
    mutable TStringList prefixen_;
    TFileStatus fileStatus_ = TFileStatus::fsNone;
    bool inExeDir_ = false;
    bool inDataDir_ = false;
};

class TFileCollection : public TCollection {
public:
    TFileCollection() : TCollection(TFileItem::StaticClass()) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();
    TFileItem& Items(int index) const { return static_cast<TFileItem&>(Item(index)); }
    TFileItem& Add() { return static_cast<TFileItem&>(AddItem()); }
    // Plain 32-bit sum of Filesize (it wraps as the service's sums do).
    int32_t TotalSize() const;
};

class TPackageItem : public TCollectionItem {
public:
    explicit TPackageItem(TCollection& collection);
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    const std::string& Omschrijving() const { return omschrijving_; }
    void SetOmschrijving(std::string v) { omschrijving_ = std::move(v); }
    TFileCollection& Bestanden() const { return *bestanden_; }
    // Bestanden is writable: the package takes the collection and frees the old one.
    void SetBestanden(std::unique_ptr<TFileCollection> bestanden);

private:
    std::string omschrijving_;
    std::unique_ptr<TFileCollection> bestanden_;
};

class TPackageCollection : public TCollection {
public:
    TPackageCollection() : TCollection(TPackageItem::StaticClass()) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();
    TPackageItem& Items(int index) const { return static_cast<TPackageItem&>(Item(index)); }
    TPackageItem& Add() { return static_cast<TPackageItem&>(AddItem()); }
};

class TApplicationItem : public TCollectionItem {
public:
    explicit TApplicationItem(TCollection& collection);
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    const std::string& AppID() const { return appID_; }
    void SetAppID(std::string v) { appID_ = std::move(v); }
    int32_t VersionIndex() const { return versionIndex_; }
    void SetVersionIndex(int32_t v) { versionIndex_ = v; }
    const std::string& Omschrijving() const { return omschrijving_; }
    void SetOmschrijving(std::string v) { omschrijving_ = std::move(v); }
    const std::string& LaatsteUpdate() const { return laatsteUpdate_; }
    void SetLaatsteUpdate(std::string v) { laatsteUpdate_ = std::move(v); }
    const std::string& ActivatieDatum() const { return activatieDatum_; }
    void SetActivatieDatum(std::string v) { activatieDatum_ = std::move(v); }
    const std::string& Versie() const { return versie_; }
    void SetVersie(std::string v) { versie_ = std::move(v); }
    TPackageCollection& Packages() const { return *packages_; }

    int32_t FileCount() const;
    int32_t TotalSize() const;

private:
    std::string appID_;
    int32_t versionIndex_ = 0;
    std::string omschrijving_, laatsteUpdate_, activatieDatum_, versie_;
    std::unique_ptr<TPackageCollection> packages_;
};

class TApplicationCollection : public TCollection {
public:
    explicit TApplicationCollection(TUpdateDefinities* owner)
        : TCollection(TApplicationItem::StaticClass()), owner_(owner) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();
    TApplicationItem& Items(int index) const { return static_cast<TApplicationItem&>(Item(index)); }
    TApplicationItem& Add() { return static_cast<TApplicationItem&>(AddItem()); }
    TUpdateDefinities* Owner() const { return owner_; }

private:
    TUpdateDefinities* owner_;
};

class TVariableItem : public TCollectionItem {
public:
    explicit TVariableItem(TCollection& collection) : TCollectionItem(collection) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    const std::string& VarName() const { return varName_; }
    void SetVarName(std::string v) { varName_ = std::move(v); }
    const std::string& VarValue() const { return varValue_; }
    void SetVarValue(std::string v) { varValue_ = std::move(v); }

private:
    std::string varName_, varValue_;
};

class TVariableCollection : public TCollection {
public:
    explicit TVariableCollection(TUpdateDefinities* owner)
        : TCollection(TVariableItem::StaticClass()), owner_(owner) {}
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();
    TVariableItem& Items(int index) const { return static_cast<TVariableItem&>(Item(index)); }
    TVariableItem& Add() { return static_cast<TVariableItem&>(AddItem()); }
    // The first item whose VarName in upper case equals name; name is taken as given.
    TVariableItem* FindByName(const std::string& name) const;
    TUpdateDefinities* Owner() const { return owner_; }

private:
    TUpdateDefinities* owner_;
};

class TUpdateDefinities : public TBaseClass {
public:
    explicit TUpdateDefinities(TComponent* owner = nullptr);
    ~TUpdateDefinities() override;
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    TApplicationCollection& Applicaties() const { return *applicaties_; }
    TVariableCollection& Variables() const { return *variables_; }

    // The largest definitions text read: the largest answer the service transport accepts.
    static constexpr size_t kMaxDocumentBytes = size_t{64} * 1024 * 1024;
    // Raises EReadError for a text of more than kMaxDocumentBytes bytes.
    static void CheckDocumentSize(size_t bytes);

    // Fills the set from a definitions text; errors of the text reach the caller and
    // may leave the set partly filled. Values that cannot be set go to the notifier
    // (by default the debug channel).
    void LoadFromXML(const std::string& text, IReadNotifier* notifier = nullptr);
    // Removes the entries of files the updater must never replace.
    void RemoveExcludedFiles();
    // The names RemoveExcludedFiles drops, without regard to case.
    static bool IsExcludedFileName(const std::string& name);

private:
    bool enabled_ = false;
    std::unique_ptr<TApplicationCollection> applicaties_;
    std::unique_ptr<TVariableCollection> variables_;
};

// Registers the nine definition classes in the class registry (once per process).
void RegisterDefinitionClasses();

// Content hash of a file as the CRC field of an entry holds it; 0 when the file is
// missing, empty or unreadable. Never raises.
int32_t ReadFileCRC(const std::string& fileName);

// The ELF hash over 16-bit code units.
uint32_t TextHash(const char16_t* units, size_t count);

// A date text of the definitions (YYYYMMDD or YYYYMMDDHHNNSS) as a date-time: days since
// 30 December 1899. EConvertError when a piece is no number or the date is invalid.
double DefinitionDateToDateTime(const std::string& text);

}  // namespace tresk
