// THttpTransport: the HTTP side of the service client; one POST per call, through the
// configured proxy, within limits that keep a dead or runaway server from holding the
// updater.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tresk {

struct TTransportLimits {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // A transfer that moves no byte for this long (also while waiting for the answer) is
    // given up.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    // Far above any definitions text the service sends.
    size_t maxResponseBytes = size_t{64} * 1024 * 1024;
};

struct THttpResponse {
    long status = 0;
    std::string reason;  // of the status line, e.g. "Internal Server Error"
    std::string body;
};

class THttpTransport {
public:
    void SetURL(const std::string& url) { FURL = url; }
    const std::string& URL() const { return FURL; }
    // "server" or "server:port"; empty: no proxy at all (also none from the environment).
    void SetProxy(const std::string& proxy) { FProxy = proxy; }
    const std::string& Proxy() const { return FProxy; }
    void SetUserName(const std::string& userName) { FUserName = userName; }
    const std::string& UserName() const { return FUserName; }
    void SetPassword(const std::string& password) { FPassword = password; }
    const std::string& Password() const { return FPassword; }
    void SetLimits(const TTransportLimits& limits) { FLimits = limits; }

    // Posts a SOAP 1.1 request. Any HTTP answer is returned; raises ESoapHttpError when no
    // answer came (connection, name, proxy, limits).
    THttpResponse Post(const std::string& soapAction, const std::string& body) const;

private:
    std::string FURL;
    std::string FProxy;
    std::string FUserName;
    std::string FPassword;
    TTransportLimits FLimits;
};

}  // namespace tresk
