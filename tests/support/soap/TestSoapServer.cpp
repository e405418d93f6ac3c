/*
 * Runs a gSOAP server on an ephemeral loopback port in its own thread, serving one request per
 * accepted connection. Each generated ns__ operation calls Answer, which fills in the SOAPAction
 * and the Via header, records the call, runs the test's hook, and then answers either normally or
 * with the set fault. soap->user points at a RequestContext that links gSOAP's callbacks back to
 * the server. The result, fault, calls and hook are shared with the test thread under mutex_.
 */
#include "support/soap/TestSoapServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "ITreskWebservice.nsmap"
#include "soapH.h"

namespace tresk::test {

namespace {

// What the generated operations reach through soap->user: the server, and the headers of
// the request being served.
struct RequestContext {
    TestSoapServer* server = nullptr;
    std::string via;
    // gSOAP's own header parser, saved so that ParseHeader can pass every header on to it.
    int (*defaultParser)(struct soap*, const char*, const char*) = nullptr;
};

int ParseHeader(struct soap* soap, const char* key, const char* value) {
    auto* context = static_cast<RequestContext*>(soap->user);
    // Only the Via value is kept here; every header, Via included, still goes through gSOAP's
    // parser.
    if (!soap_tag_cmp(key, "Via")) context->via = value;
    return context->defaultParser(soap, key, value);
}

}  // namespace

struct TestSoapServer::Impl {
    struct soap* soap = nullptr;
    RequestContext context;
};

namespace {

TestSoapServer& ServerOf(struct soap* soap) {
    return *static_cast<RequestContext*>(soap->user)->server;
}

// The call is recorded before the hook runs, so a hook already sees it in Calls. The fault is read
// after the hook, so a hook can set a fault for this very call. soap_strdup puts the fault text in
// gSOAP's memory, because the local string ends before the response is sent.
int Answer(struct soap* soap, RecordedCall call) {
    auto* context = static_cast<RequestContext*>(soap->user);
    call.soapAction = soap->action ? soap->action : "";
    call.via = context->via;
    TestSoapServer& server = ServerOf(soap);
    server.Record(call);
    server.BeforeAnswer(call);
    const std::string fault = server.Fault();
    if (!fault.empty()) return soap_sender_fault(soap, soap_strdup(soap, fault.c_str()), nullptr);
    return SOAP_OK;
}

}  // namespace

TestSoapServer::TestSoapServer() : impl_(std::make_unique<Impl>()) {
    impl_->soap = soap_new1(SOAP_C_UTFSTRING);
    struct soap* soap = impl_->soap;
    soap->bind_flags = SO_REUSEADDR;
    // Five-second timeouts stop one stalled client from holding the only serving thread forever.
    soap->recv_timeout = 5;
    soap->send_timeout = 5;
    soap->user = &impl_->context;
    impl_->context.server = this;
    impl_->context.defaultParser = soap->fparsehdr;
    soap->fparsehdr = ParseHeader;
    // Port 0 lets the kernel choose the port, and getsockname below reads which one it chose.
    if (!soap_valid_socket(soap_bind(soap, "127.0.0.1", 0, 16))) {
        soap_free(soap);
        throw std::runtime_error("the gSOAP test server could not bind");
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(soap->master, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the socket is bound and port_ is set.
    thread_ = std::thread([this] { Serve(); });
}

TestSoapServer::~TestSoapServer() {
    // stop_ is set before the wake connection, so Serve sees it once accept returns and stops
    // without serving that connection. The join comes before the gSOAP context is freed.
    stop_ = true;
    // Wakes the accept with a connection of our own.
    const int wake = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    thread_.join();
    close(wake);
    soap_destroy(impl_->soap);
    soap_end(impl_->soap);
    soap_free(impl_->soap);
}

void TestSoapServer::Serve() {
    struct soap* soap = impl_->soap;
    while (!stop_) {
        // A failed accept loops back to check stop_ again.
        if (!soap_valid_socket(soap_accept(soap))) continue;
        if (stop_) break;
        // Cleared for each connection, so a Via header from an earlier request is not recorded for
        // this one.
        impl_->context.via.clear();
        soap_serve(soap);
        // Frees the data gSOAP allocated for this request before the next accept.
        soap_destroy(soap);
        soap_end(soap);
    }
}

std::string TestSoapServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/soap/ITreskWebservice";
}

void TestSoapServer::SetResult(const std::string& text) {
    std::lock_guard lock(mutex_);
    result_ = text;
}

void TestSoapServer::SetFault(const std::string& faultString) {
    std::lock_guard lock(mutex_);
    fault_ = faultString;
}

std::vector<RecordedCall> TestSoapServer::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void TestSoapServer::Record(RecordedCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::string TestSoapServer::Result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

void TestSoapServer::SetBeforeAnswer(std::function<void(const RecordedCall&)> hook) {
    std::lock_guard lock(mutex_);
    beforeAnswer_ = std::move(hook);
}

// The hook is copied under the lock and run without it, so it can block or call Calls, SetFault
// and the other locked methods without a deadlock.
void TestSoapServer::BeforeAnswer(const RecordedCall& call) {
    std::function<void(const RecordedCall&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = beforeAnswer_;
    }
    if (hook) hook(call);
}

std::string TestSoapServer::Fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
}

}  // namespace tresk::test

using tresk::test::RecordedCall;

int ns__TestMe(struct soap* soap, std::string& return_) {
    // return_ is filled before Answer; when a fault is set, gSOAP sends the fault in place of this
    // value.
    return_ = tresk::test::ServerOf(soap).Result();
    return tresk::test::Answer(soap, {"TestMe", {}, {}, {}});
}

int ns__initEx(struct soap* soap, std::string aLicentie, std::string aApplicatiePrefix,
               int aVersion, struct ns__initExResponse&) {
    // Integer arguments are recorded as decimal text beside the string arguments.
    return tresk::test::Answer(
        soap, {"initEx", {aLicentie, aApplicatiePrefix, std::to_string(aVersion)}, {}, {}});
}

int ns__getApplication(struct soap* soap, std::string aLicentie, std::string aPrefix,
                       std::string& return_) {
    return_ = tresk::test::ServerOf(soap).Result();
    return tresk::test::Answer(soap, {"getApplication", {aLicentie, aPrefix}, {}, {}});
}

int ns__getAppEx(struct soap* soap, std::string aLicentie, std::string aPrefix, int aVersieIndex,
                 std::string& return_) {
    return_ = tresk::test::ServerOf(soap).Result();
    return tresk::test::Answer(
        soap, {"getAppEx", {aLicentie, aPrefix, std::to_string(aVersieIndex)}, {}, {}});
}

int ns__log(struct soap* soap, std::string aLicentie, std::string aPrefix, std::string aMessage,
            struct ns__logResponse&) {
    return tresk::test::Answer(soap, {"log", {aLicentie, aPrefix, aMessage}, {}, {}});
}

int ns__MailTheLog(struct soap* soap, std::string aLicentie, std::string AOmschrijving,
                   std::string ALogFile, std::string AExtra, struct ns__MailTheLogResponse&) {
    return tresk::test::Answer(
        soap, {"MailTheLog", {aLicentie, AOmschrijving, ALogFile, AExtra}, {}, {}});
}
