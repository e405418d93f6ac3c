#include "Licences.h"

#include <sstream>

#include "Printable.h"
#include "StoreError.h"
#include "platform/QuotedValue.h"
#include "platform/Text.h"

namespace tresk::store {

std::optional<std::string> NormalLicence(const std::string& text) {
    const std::string licence = platform::UpperCase(platform::Trim(text));
    if (licence.size() > kMaxLicenceBytes || Printable(licence) != licence) return std::nullopt;
    return licence;
}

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
        const std::optional<std::string> normal = NormalLicence(licence);
        if (prefix.empty() || (words >> extra) || !normal) {
            throw EStoreError(origin + ":" + std::to_string(lineNumber) +
                              ": a licence and its prefix are expected");
        }
        list.prefixByLicence[*normal] = platform::UpperCase(prefix);
    }
    return list;
}

std::optional<std::string> LicenceRefusal(const TLicenceList& list, const std::string& licence,
                                          const std::optional<std::string>& prefix) {
    auto found = list.prefixByLicence.find(licence);
    if (found == list.prefixByLicence.end()) {
        return "Licentie \"" + licence + "\" is niet bekend bij deze updateserver.";
    }
    if (prefix && found->second != platform::UpperCase(platform::Trim(*prefix))) {
        return "Licentie \"" + licence + "\" hoort niet bij applicatie \"" +
               platform::QuotedValue(Printable(*prefix)) + "\".";
    }
    return std::nullopt;
}

}  // namespace tresk::store
