// The update service's contract as gSOAP declares it, for the independent test peer:
// SOAP 1.1, RPC style, section 5 encoding, the service's own namespace.
// gsoap ns service name: ITreskWebservice
// gsoap ns service style: rpc
// gsoap ns service encoding: encoded
// gsoap ns service namespace: urn:u_UpdWebsvcIntf-ITreskWebservice
// gsoap ns service location: http://127.0.0.1/soap/ITreskWebservice
// gsoap ns schema namespace: urn:u_UpdWebsvcIntf-ITreskWebservice

struct ns__initExResponse {};
struct ns__logResponse {};
struct ns__MailTheLogResponse {};

int ns__TestMe(std::string& return_);
int ns__initEx(std::string aLicentie, std::string aApplicatiePrefix, int aVersion,
               struct ns__initExResponse& out);
int ns__getApplication(std::string aLicentie, std::string aPrefix, std::string& return_);
int ns__getAppEx(std::string aLicentie, std::string aPrefix, int aVersieIndex,
                 std::string& return_);
int ns__log(std::string aLicentie, std::string aPrefix, std::string aMessage,
            struct ns__logResponse& out);
int ns__MailTheLog(std::string aLicentie, std::string AOmschrijving, std::string ALogFile,
                   std::string AExtra, struct ns__MailTheLogResponse& out);
