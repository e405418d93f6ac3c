// tresk-service over HTTPS: which protocol versions a client may connect with.
#include <gtest/gtest.h>

#include <string>

#include "platform/Curl.h"
#include "support/TestAuthority.h"
#include "support/TlsServer.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct Handshake {
    CURLcode result = CURLE_OK;
    long status = 0;
};

// A GET with exactly one protocol version offered, its legacy ciphers allowed too, so that
// the server alone decides whether the version is good enough.
Handshake GetWith(long version, const std::string& url, const std::string& caFile) {
    platform::CurlEasy curl = platform::NewCurlEasy();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_SSLVERSION, version);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    Handshake handshake;
    handshake.result = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &handshake.status);
    return handshake;
}

// TLS 1.0 and 1.1 are refused in the handshake, 1.2 and 1.3 get their answer. A peer that
// still takes the old versions shows that the client really offered them.
TEST(ServiceTls, OnlyTls12AndNewerConnect) {
    test::TestAuthority authority;
    test::TempDir store;
    test::ServiceProcess service(store.path(), {"--tls-cert", authority.ServerCertificate(),
                                                "--tls-key", authority.ServerKey()});
    ASSERT_EQ(service.Url().rfind("https://", 0), 0u) << service.FirstLine();
    test::TlsServer legacy(test::TlsServer::Mode::StatusPage,
                           {"-no_tls1_2", "-no_tls1_3", "-cipher", "DEFAULT:@SECLEVEL=0"});
    struct Case {
        const char* name;
        long lowest;  // the versions offered
        long highest;
        bool served;
    };
    const Case cases[] = {
        {"TLS 1.0", CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0, false},
        {"TLS 1.1", CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1, false},
        {"TLS 1.2", CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2, true},
        {"TLS 1.3", CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handshake answer =
            GetWith(c.lowest | c.highest, service.Url() + "/files/none", authority.CaFile());
        if (c.served) {
            EXPECT_EQ(answer.result, CURLE_OK) << curl_easy_strerror(answer.result);
            EXPECT_EQ(answer.status, 404);
            continue;
        }
        EXPECT_EQ(answer.result, CURLE_SSL_CONNECT_ERROR) << curl_easy_strerror(answer.result);
        EXPECT_EQ(answer.status, 0);
        const Handshake control = GetWith(c.lowest | c.highest, legacy.Url(), legacy.CaFile());
        EXPECT_EQ(control.result, CURLE_OK) << curl_easy_strerror(control.result);
        EXPECT_EQ(control.status, 200);
    }
}

}  // namespace
}  // namespace tresk
