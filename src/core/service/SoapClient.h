// TSoapClient: ITreskWebservice over SOAP 1.1 and HTTP; every call is one independent
// exchange, so one client may serve one thread after another.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/service/HttpTransport.h"
#include "core/service/SoapEnvelope.h"
#include "core/service/u_TreskInterface.h"

namespace tresk {

class TSoapClient : public ITreskWebservice {
public:
    // Returns the transport itself rather than a copy, so GetITreskWebservice can set the proxy
    // and CA file on it before the first call.
    THttpTransport& HTTPWebNode() { return FTransport; }
    void SetURL(const std::string& url) { FTransport.SetURL(url); }
    const std::string& URL() const { return FTransport.URL(); }

    std::string TestMe() override;
    void initEx(const std::string& aLicentie, const std::string& aApplicatiePrefix,
                int32_t aVersion) override;
    std::string getApplication(const std::string& aLicentie, const std::string& aPrefix) override;
    std::string getAppEx(const std::string& aLicentie, const std::string& aPrefix,
                         int32_t aVersieIndex) override;
    void log(const std::string& aLicentie, const std::string& aPrefix,
             const std::string& aMessage) override;
    void MailTheLog(const std::string& aLicentie, const std::string& AOmschrijving,
                    const std::string& ALogFile, const std::string& AExtra) override;

private:
    std::optional<std::string> Call(const std::string& operation,
                                    const std::vector<TSoapParam>& params);
    std::string CallFunction(const std::string& operation, const std::vector<TSoapParam>& params);

    // Holds all of the client's state: SetURL and URL forward to it, and the proxy and CA file set
    // through HTTPWebNode stay on it for every later call.
    THttpTransport FTransport;
};

}  // namespace tresk
