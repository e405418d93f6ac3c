// An independent SOAP peer for the service client: a gSOAP server generated from the
// service's contract (RPC style, section 5 encoding), on an ephemeral loopback port in a
// thread of the test. It records every call and answers with a set text or a fault.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tresk::test {

struct RecordedCall {
    std::string operation;
    std::vector<std::string> args;  // as received, UTF-8
    std::string soapAction;
    std::string via;  // the Via header a proxy adds
};

class TestSoapServer {
public:
    TestSoapServer();
    ~TestSoapServer();
    TestSoapServer(const TestSoapServer&) = delete;
    TestSoapServer& operator=(const TestSoapServer&) = delete;

    int Port() const { return port_; }
    std::string Url() const;

    // The text TestMe, getApplication and getAppEx return.
    void SetResult(const std::string& text);
    // Every call answers with this faultstring; empty: no fault.
    void SetFault(const std::string& faultString);
    std::vector<RecordedCall> Calls() const;
    // Runs in the server's thread after a call is recorded and before it is answered: a
    // test can hold an answer back.
    void SetBeforeAnswer(std::function<void(const RecordedCall&)> hook);

    // Used by the generated operations.
    void Record(RecordedCall call);
    std::string Result() const;
    void BeforeAnswer(const RecordedCall& call);
    std::string Fault() const;

private:
    void Serve();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string result_;
    std::string fault_;
    std::vector<RecordedCall> calls_;
    std::function<void(const RecordedCall&)> beforeAnswer_;
    std::thread thread_;
};

}  // namespace tresk::test
