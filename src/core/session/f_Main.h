// Tfrm_Main: the updater's main window as a toolkit-free controller: it drives one update
// session after another (locks, service, definitions, the run, the close) through a view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/service/ServiceFailure.h"
#include "core/session/SessionEnd.h"
#include "core/update/SessionState.h"
#include "core/update/SynchedThreads.h"
#include "core/update/u_DownloadFolder.h"

namespace tresk {

class ETrustError;
class ITreskWebservice;
class TUpdateDefinities;
class TUpdateRun;

class Tfrm_Main {
public:
    static constexpr int kClientWidth = 560;
    static constexpr int kClientHeight = 388;
    static constexpr const char* kWindowClassName = "{A43374F5-32E8-4058-897E-B948691DAB1B}";

    Tfrm_Main(IMainView& view, IEventLoop& loop);
    ~Tfrm_Main();
    Tfrm_Main(const Tfrm_Main&) = delete;
    Tfrm_Main& operator=(const Tfrm_Main&) = delete;

    // Window life and the user's actions: what a handler lets escape ends in AppException.
    void FormCreate();
    bool FormCloseQuery();
    void FormDestroy();
    void btn_CloseClick();
    void lbl_TitleDblClick();
    void HeaderDblClick();  // lblOS and lbl_CustomerCode
    void btnSendMailClick();
    // The user interrupts (SIGINT, SIGTERM, SIGHUP): the abort flag, then the close.
    void Interrupt();
    // Whatever a handler let escape: "!Fatale fout! %s (%s)".
    void AppException(const std::exception& e);

    // The session (public for the front-ends and the tests that drive it).
    void WMStartSession();
    void StartSession();
    void CheckLocks();
    bool IsLockedByOther();
    void StartEventTimer(int count, void (Tfrm_Main::*handler)());
    void StartCountdownTick();
    void CloseCountdownTick();
    void ShowLastSession();
    void DoUpdate();
    bool DoExecuteUpdate(TUpdateDefinities& set);

    // Service connection and connectivity.
    std::shared_ptr<ITreskWebservice> GetWebService();
    void ConnectToService();
    std::string GetUpdateDefinitions();
    bool IsInternetAvailable(const std::string& host);
    void ProxyTestTimer();
    void DoProxyTest();

    // Installation facts.
    std::string GetProductName();
    bool IsProductRunning();
    std::string GetCustomerCode();
    std::string GetApplicationPrefix();
    double GetlaatsteSessie();
    void SetlaatsteSessie(double value);

    bool AbortRequested() const { return state_.abortRequested; }
    bool CreateFailed() const { return end_ == TSessionEnd::StartFailed; }
    bool Terminated() const { return end_ == TSessionEnd::Skipped; }
    TSessionEnd SessionEnd() const { return end_; }
    int ExitStatus() const { return RuleOf(end_).exitStatus; }
    int32_t MinimumVersionIndex() const { return minVersionIndex_; }
    TSessionState& State() { return state_; }

private:
    struct TXfer {
        std::string text;
    };
    // What the connection's worker reads, handed over before it starts, and the client it
    // builds, which this thread takes over only once the worker has ended.
    struct TConnectXfer {
        std::string endpoint, code, prefix;
        std::shared_ptr<ITreskWebservice> service;
    };
    void _ConnectToService(TConnectXfer& xfer);
    void AwaitConnection();
    void _GetUpdateDefinitions(TXfer& xfer, ITreskWebservice& service, const std::string& code,
                               const std::string& prefix, int32_t minVersionIndex);
    void RunWorker(std::function<void()> routine);
    void WaitWhileLockedByOther();
    void ShowCreateFailure(const std::exception& e);
    void BeginSession();
    bool CloseQuery();
    bool Confirm(const std::string& text, TMsgResult defaultButton);
    void EndAs(TSessionEnd end);
    void FinishSession();
    void ArmClose();
    void AddServiceFailureLine();
    void DoUpdateSteps();
    void RunDefinitions();
    bool RefuseRollback(int32_t answerIndex);
    void ReportTrustRefusal(const ETrustError& refusal);
    // Tells the service how the session ended, when it answered with definitions; a
    // failure to tell it changes nothing.
    void ReportOutcome();

    IMainView& view_;
    IEventLoop& loop_;
    TSessionState state_;
    TSimpleThread worker_;

    bool busy_ = false;
    bool runResult_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    TSessionEnd end_ = TSessionEnd::Open;
    int timerCount_ = 0;
    void (Tfrm_Main::*tickHandler_)() = nullptr;
    int32_t minVersionIndex_ = 0;
    std::string definitionsText_;
    // The answer's file entries, the failed ones, the update code: for ReportOutcome.
    int outcomeFiles_ = 0;
    int outcomeFailures_ = 0;
    std::optional<int> outcomeCode_;
    std::shared_ptr<ITreskWebservice> service_;
    // Why the last service call failed; a worker writes it before the final state.
    TServiceFailure serviceFailure_ = TServiceFailure::None;
    std::unique_ptr<TConnectXfer> connecting_;  // while a connection is under way
    TDownloadCopies copies_;
};

}  // namespace tresk
