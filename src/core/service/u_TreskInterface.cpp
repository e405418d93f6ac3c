#include "core/service/u_TreskInterface.h"

#include "core/common/u_Settings.h"
#include "core/common/u_Utility.h"
#include "core/service/ProxySupport.h"
#include "core/service/SoapClient.h"
#include "platform/Text.h"

namespace tresk {

std::string GetWSDL() {
    const std::string fileName = "WSDL.txt";
    if (FileExists(fileName)) return TUtility::LoadTextFile(fileName);
    return kDefaultEndpoint;
}

std::shared_ptr<ITreskWebservice> GetITreskWebservice(const std::string& endpoint) {
    // WSDL.txt leaves a line end on the text; it is no part of the URL.
    const std::string url = platform::Trim(endpoint);
    auto client = std::make_shared<TSoapClient>();
    client->HTTPWebNode().SetProxy(TransferProxyOf(ReadProxySettings()));
    client->HTTPWebNode().SetCAFile(GetCAFile());
    client->SetURL(url.empty() ? kLoopbackEndpoint : url);
    return client;
}

}  // namespace tresk
