#include "Licences.h"

#include <sstream>

#include "StoreError.h"
#include "platform/Text.h"

namespace tresk::store {

TLicenceList ParseLicenceList(const std::string& text, const std::string& origin) {
    TLicenceList list;
    int lineNumber = 0;
    for (const std::string& raw : platform::SplitTextLines(text)) {
        ++lineNumber;
        const std::string line = platform::Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string licence, prefix, extra;
        words >> licence >> prefix;
        if (prefix.empty() || (words >> extra)) {
            throw EStoreError(origin + ":" + std::to_string(lineNumber) +
                              ": a licence and its prefix are expected");
        }
        list.prefixByLicence[platform::UpperCase(licence)] = platform::UpperCase(prefix);
    }
    return list;
}

std::optional<std::string> LicenceRefusal(const TLicenceList& list, const std::string& licence,
                                          const std::optional<std::string>& prefix) {
    auto found = list.prefixByLicence.find(platform::UpperCase(platform::Trim(licence)));
    if (found == list.prefixByLicence.end()) {
        return "Licentie \"" + licence + "\" is niet bekend bij deze updateserver.";
    }
    if (prefix && found->second != platform::UpperCase(platform::Trim(*prefix))) {
        return "Licentie \"" + licence + "\" hoort niet bij applicatie \"" + *prefix + "\".";
    }
    return std::nullopt;
}

}  // namespace tresk::store
