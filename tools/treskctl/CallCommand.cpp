// treskctl call: one operation of the update service, called as the updater calls it
// (endpoint from WSDL.txt in the working folder, proxy from ProxySetting.ini beside
// treskctl), so that support can check from a workstation that the service answers.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "core/service/u_TreskInterface.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace treskctl {
namespace {

using tresk::ITreskWebservice;
using Args = std::vector<std::string>;

// One row of the operation table. The name is matched without regard to case, count is the exact
// number of arguments required, and call runs the operation on the service.
struct Operation {
    const char* name;
    const char* parameters;  // for the usage text
    size_t count;
    // Returns the result text, or nothing for a procedure.
    bool (*call)(ITreskWebservice&, const Args&, std::string&);
};

// Text that TryStrToInt rejects raises instead of becoming 0, so a mistyped number never reaches
// the service.
int32_t Int(const std::string& text) {
    int32_t value = 0;
    if (!tresk::platform::TryStrToInt(text, value)) {
        throw tresk::EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

// Row order is the order of the usage text. Each lambda returns true only when the operation
// yields a result for Run to print.
const Operation kOperations[] = {
    {"TestMe", "", 0,
     [](ITreskWebservice& s, const Args&, std::string& out) {
         out = s.TestMe();
         return true;
     }},
    {"initEx", "aLicentie aApplicatiePrefix aVersion", 3,
     [](ITreskWebservice& s, const Args& a, std::string&) {
         // Int(a[2]) is evaluated before initEx is entered, so a bad number means no call is made
         // at all.
         s.initEx(a[0], a[1], Int(a[2]));
         return false;
     }},
    {"getApplication", "aLicentie aPrefix", 2,
     [](ITreskWebservice& s, const Args& a, std::string& out) {
         out = s.getApplication(a[0], a[1]);
         return true;
     }},
    {"getAppEx", "aLicentie aPrefix aVersieIndex", 3,
     [](ITreskWebservice& s, const Args& a, std::string& out) {
         out = s.getAppEx(a[0], a[1], Int(a[2]));
         return true;
     }},
    {"log", "aLicentie aPrefix aMessage", 3,
     [](ITreskWebservice& s, const Args& a, std::string&) {
         s.log(a[0], a[1], a[2]);
         return false;
     }},
    {"MailTheLog", "aLicentie AOmschrijving ALogFile AExtra", 4,
     [](ITreskWebservice& s, const Args& a, std::string&) {
         s.MailTheLog(a[0], a[1], a[2], a[3]);
         return false;
     }},
};

// Returns 2 so that every caller can return it directly as the exit status.
int Usage() {
    std::fputs("usage: treskctl call OPERATION [ARGUMENT...]\n\noperations:\n", stderr);
    for (const auto& operation : kOperations) {
        std::fprintf(stderr, "  %s %s\n", operation.name, operation.parameters);
    }
    return 2;
}

int Run(const Args& args) {
    if (args.empty()) return Usage();
    const Operation* operation = nullptr;
    for (const auto& candidate : kOperations) {
        // The loop does not stop at a match; because the names are distinct, at most one row can
        // match.
        if (tresk::platform::SameText(candidate.name, args[0])) operation = &candidate;
    }
    const Args arguments(args.begin() + 1, args.end());
    // An unknown operation and a wrong argument count both print the usage and give exit status 2.
    if (!operation || arguments.size() != operation->count) return Usage();
    try {
        auto service = tresk::GetITreskWebservice(tresk::GetWSDL());
        std::string result;
        // Procedures print nothing; a function's result is printed followed by a newline.
        if (operation->call(*service, arguments, result)) std::printf("%s\n", result.c_str());
        return 0;
    } catch (const tresk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
}

}  // namespace
}  // namespace treskctl

// Registers the command as "call" while static objects are initialized.
TRESKCTL_COMMAND(call, "call", "call one operation of the update service as the updater does",
                 treskctl::Run);
