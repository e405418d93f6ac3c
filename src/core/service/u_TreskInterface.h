// ITreskWebservice: the operations of the update service, and how a client for them is
// found (the endpoint) and built (with the proxy of ProxySetting.ini).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tresk {

// Texts go to and come from the service through Windows-1252: what it lacks arrives as "?".
// Every operation raises ESoapFault, ESoapHttpError or ESoapResponseError on failure.
class ITreskWebservice {
public:
    virtual ~ITreskWebservice() = default;

    virtual std::string TestMe() = 0;
    virtual void initEx(const std::string& aLicentie, const std::string& aApplicatiePrefix,
                        int32_t aVersion) = 0;
    virtual std::string getApplication(const std::string& aLicentie,
                                       const std::string& aPrefix) = 0;
    virtual std::string getAppEx(const std::string& aLicentie, const std::string& aPrefix,
                                 int32_t aVersieIndex) = 0;
    virtual void log(const std::string& aLicentie, const std::string& aPrefix,
                     const std::string& aMessage) = 0;
    virtual void MailTheLog(const std::string& aLicentie, const std::string& AOmschrijving,
                            const std::string& ALogFile, const std::string& AExtra) = 0;
};

constexpr const char* kDefaultEndpoint =
    "http://updates.omnar.nl/scripts/VadadoViz2010.exe/soap/ITreskWebservice";
constexpr const char* kLoopbackEndpoint = "http://127.0.0.1:44235/soap/ITreskWebservice";

// The whole text of WSDL.txt in the current working folder (each line with CR LF), or the
// update server's endpoint when there is no such file. Read anew at every call.
std::string GetWSDL();

// A new client for the endpoint text (the loopback service when it is blank), with the
// proxy of ProxySetting.ini on its transport.
std::shared_ptr<ITreskWebservice> GetITreskWebservice(const std::string& endpoint);

}  // namespace tresk
