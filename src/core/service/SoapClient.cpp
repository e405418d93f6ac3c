/*
 * Sends each service operation as one SOAP request through the transport and turns the answer into
 * a value or an exception. Parameters are typed as xsd strings or ints, and string values and
 * function results pass through the Windows code page conversion. Operations without a result
 * (initEx, log, MailTheLog) use Call and drop the answer; the others use CallFunction.
 */
#include "core/service/SoapClient.h"

#include "core/service/SoapErrors.h"
#include "platform/Text.h"
#include "platform/TransferError.h"

namespace tresk {

namespace {

// The service speaks the Windows ANSI code page; the wire itself is UTF-8 XML.
TSoapParam String(const char* name, const std::string& value) {
    return {name, "xsd:string", platform::ThroughCp1252(value)};
}

TSoapParam Int(const char* name, int32_t value) {
    // Written in decimal, with a leading minus for negative values.
    return {name, "xsd:int", std::to_string(value)};
}

}  // namespace

std::optional<std::string> TSoapClient::Call(const std::string& operation,
                                             const std::vector<TSoapParam>& params) {
    // The SOAPAction header and the envelope are both derived from the operation name.
    const THttpResponse response =
        FTransport.Post(SoapAction(operation), BuildSoapRequest(operation, params));
    if (response.status != 200) {
        // A non-200 answer is checked for a SOAP fault first, so a fault the service sent with an
        // error status is raised as that fault; only otherwise does the status become an
        // ESoapHttpError.
        ThrowIfSoapFault(response.body);
        throw ESoapHttpError(platform::HttpStatusMessage(response.status, response.reason));
    }
    return ParseSoapResponse(operation, response.body);
}

std::string TSoapClient::CallFunction(const std::string& operation,
                                      const std::vector<TSoapParam>& params) {
    // An answer with no return value gives an empty string rather than an error.
    return platform::ThroughCp1252(Call(operation, params).value_or(std::string()));
}

std::string TSoapClient::TestMe() {
    return CallFunction("TestMe", {});
}

void TSoapClient::initEx(const std::string& aLicentie, const std::string& aApplicatiePrefix,
                         int32_t aVersion) {
    Call("initEx", {String("aLicentie", aLicentie), String("aApplicatiePrefix", aApplicatiePrefix),
                    Int("aVersion", aVersion)});
}

std::string TSoapClient::getApplication(const std::string& aLicentie, const std::string& aPrefix) {
    return CallFunction("getApplication",
                        {String("aLicentie", aLicentie), String("aPrefix", aPrefix)});
}

std::string TSoapClient::getAppEx(const std::string& aLicentie, const std::string& aPrefix,
                                  int32_t aVersieIndex) {
    return CallFunction("getAppEx", {String("aLicentie", aLicentie), String("aPrefix", aPrefix),
                                     Int("aVersieIndex", aVersieIndex)});
}

void TSoapClient::log(const std::string& aLicentie, const std::string& aPrefix,
                      const std::string& aMessage) {
    Call("log", {String("aLicentie", aLicentie), String("aPrefix", aPrefix),
                 String("aMessage", aMessage)});
}

void TSoapClient::MailTheLog(const std::string& aLicentie, const std::string& AOmschrijving,
                             const std::string& ALogFile, const std::string& AExtra) {
    Call("MailTheLog", {String("aLicentie", aLicentie), String("AOmschrijving", AOmschrijving),
                        String("ALogFile", ALogFile), String("AExtra", AExtra)});
}

}  // namespace tresk
