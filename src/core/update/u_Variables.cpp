/*
 * Supplies and applies the $NAME$ variables. AddSystemVariables appends the built-in installation
 * folders that a list lacks, ExpandVariableValues expands the values among themselves in one pass,
 * and ExpandVariables and ExpandFileItem substitute them into text and into an entry's folder and
 * URL. Built-in name matching and placeholder replacement ignore letter case by comparing
 * upper-cased copies.
 */
#include "core/update/u_Variables.h"

#include <functional>

#include "core/common/u_Utility.h"
#include "core/database/DatabaseConnectie.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Case-insensitive replacement of every occurrence; ASCII case mapping keeps the byte
// offsets of the upper-cased copy valid for the original.
std::string ReplaceAllNoCase(const std::string& text, const std::string& pattern,
                             const std::string& value) {
    // The search runs over the upper-cased original only, so a replacement value is never
    // rescanned within this call. For example, "$ExeDir$/bin" with pattern "$EXEDIR$" and value
    // "C:/App" gives "C:/App/bin".
    const std::string upperText = platform::UpperCase(text);
    const std::string upperPattern = platform::UpperCase(pattern);
    std::string result;
    size_t from = 0;
    for (size_t at = upperText.find(upperPattern); at != std::string::npos;
         at = upperText.find(upperPattern, from)) {
        result.append(text, from, at - from);
        result += value;
        // Matching resumes after the whole match, so overlapping occurrences are not replaced.
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

// The folder above a folder, without trailing delimiter.
std::string ParentFolder(const std::string& folder) {
    // Appends "../" and canonicalises it, so the result names the folder one level up.
    return ExcludeTrailingPathDelimiter(TUtility::CanonicalPath(folder + "../"));
}

constexpr const char* kSystemVariableNames[] = {
    "OMNARROOT", "DATADIR",      "EXEDIR",  "DESKTOP",    "DESKTOPALL", "PROGRAMFILES",
    "STARTMENU", "STARTMENUALL", "STARTUP", "STARTUPALL", "SYSTEMDIR",
};

}  // namespace

bool IsSystemVariableName(std::string_view name) {
    const std::string upper = platform::UpperCase(name);
    for (const char* builtIn : kSystemVariableNames) {
        if (upper == builtIn) return true;
    }
    return false;
}

void AddSystemVariables(TVariableCollection& list) {
    using enum TSpecialFolder;
    // Values are computed only for the variables that are missing: the data folder reads
    // the registry store and the ODBC data sources.
    const std::pair<const char*, std::function<std::string()>> builtIns[] = {
        {"OMNARROOT", [] { return ParentFolder(TUtility::ExeDir()); }},
        {"DATADIR", [] { return ParentFolder(GetDataMap()); }},
        {"EXEDIR", [] { return ExcludeTrailingPathDelimiter(TUtility::ExeDir()); }},
        {"DESKTOP", [] { return TUtility::SpecialFolder(sfDesktop); }},
        {"DESKTOPALL", [] { return TUtility::SpecialFolder(sfCommonDesktop); }},
        {"PROGRAMFILES", [] { return TUtility::SpecialFolder(sfProgramFiles); }},
        {"STARTMENU", [] { return TUtility::SpecialFolder(sfStartMenu); }},
        {"STARTMENUALL", [] { return TUtility::SpecialFolder(sfStartMenu); }},
        {"STARTUP", [] { return TUtility::SpecialFolder(sfStartup); }},
        {"STARTUPALL", [] { return TUtility::SpecialFolder(sfCommonStartup); }},
        {"SYSTEMDIR", [] { return TUtility::SpecialFolder(sfSystem); }},
    };
    for (const auto& [name, value] : builtIns) {
        // An existing variable is kept, and its built-in value is never computed.
        if (list.FindByName(name)) continue;
        TVariableItem& item = list.Add();
        item.SetVarName(name);
        item.SetVarValue(value());
    }
}

std::string ExpandVariables(const std::string& text, const TVariableCollection& list) {
    // Text without '$' holds no placeholder and is returned unchanged.
    if (text.find('$') == std::string::npos) return text;
    std::string result = text;
    // Variables apply in list order, so placeholders left by an earlier value are expanded by
    // later variables, but not the reverse.
    for (int i = 0; i < list.Count(); ++i) {
        const TVariableItem& item = list.Items(i);
        result = ReplaceAllNoCase(result, "$" + item.VarName() + "$", item.VarValue());
    }
    return result;
}

void ExpandVariableValues(TVariableCollection& list) {
    for (int i = 0; i < list.Count(); ++i) {
        TVariableItem& item = list.Items(i);
        // The value is stored back in place, so later items expand with this item's expanded
        // value.
        item.SetVarValue(ExpandVariables(item.VarValue(), list));
    }
}

void ExpandFileItem(const TVariableCollection& list, TFileItem& entry) {
    // Trimming comes before expansion, and the native delimiter is applied to the expanded result.
    const std::string folder =
        ToNativePath(ExpandVariables(platform::Trim(entry.DestinationDir()), list));
    entry.SetDestinationDir(IncludeTrailingPathDelimiter(folder));
    entry.SetSourceURL(ExpandVariables(platform::Trim(entry.SourceURL()), list));
}

}  // namespace tresk
