// The service connection, the fetch of the definitions and the proxy-test mode: the
// workers run on a TSimpleThread when "Threaded" is on, and the window polls their state.
#include "core/common/u_CacheLog.h"
#include "core/common/u_Settings.h"
#include "core/service/ProxySupport.h"
#include "core/service/u_TreskInterface.h"
#include "core/session/f_Main.h"
#include "core/update/BusyCursor.h"
#include "core/update/UpdateServer.h"
#include "platform/Clock.h"
#include "platform/Exception.h"

namespace tresk {

namespace {

constexpr const char* kProxyTestCode = "ZRT-PROXYTEST-A";
constexpr const char* kProxyTestPrefix = "ZRT";

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// What the user is told when the service gave no answer; an interruption needs no words.
std::string ServiceFailureLine(TServiceFailure failure) {
    switch (failure) {
        case TServiceFailure::NoNetwork:
            return "!Er is geen internet verbinding aanwezig!";
        case TServiceFailure::Unreachable:
            return "!De updateserver is niet bereikbaar!";
        case TServiceFailure::Refused:
            return "!De licentie is door de updateserver geweigerd!";
        case TServiceFailure::None:
        case TServiceFailure::Interrupted:
            break;
    }
    return {};
}

}  // namespace

void Tfrm_Main::RunWorker(std::function<void()> routine) {
    if (IsThreadedDownload()) {
        StartSimpleThread(worker_, std::move(routine));
    } else {
        routine();
    }
}

std::shared_ptr<ITreskWebservice> Tfrm_Main::GetWebService() {
    // A click handled while the connection is under way (the wait handles messages) waits
    // for that connection rather than opening a second one.
    if (connecting_) {
        AwaitConnection();
    } else if (!service_) {
        ConnectToService();
    }
    // The client could not even be built (an endpoint text it cannot use): say why rather
    // than calling through nothing.
    if (!service_) throw Exception(state_.LastMessage(), "ESoapHttpError");
    return service_;
}

void Tfrm_Main::ConnectToService() {
    state_.activity.AddActivity("Bezig met verbinden, een ogenblik geduld aub.");
    {
        BusyCursor cursor(view_);
        connecting_ = std::make_unique<TConnectXfer>(
            TConnectXfer{GetWSDL(), GetCustomerCode(), GetApplicationPrefix(), nullptr});
        RunWorker([this, &xfer = *connecting_] { _ConnectToService(xfer); });
        AwaitConnection();
    }
    state_.activity.AddActivity("---");
    if (state_.OperationState() == osFailed) {
        view_.ShowWindow();
        AddServiceFailureLine();
    }
    const TProxySettings proxy = ReadProxySettings();
    if (proxy.Active && !proxy.Server.empty()) {
        const std::string name =
            proxy.Port >= 0 ? Format("%s:%d", proxy.Server, proxy.Port) : proxy.Server;
        state_.activity.AddActivityFmt("Verbinding via proxyserver \"%s\"", name);
        TCacheLog::Log(Format("Proxy \"%s\" wordt gebruikt", name));
    }
}

void Tfrm_Main::AddServiceFailureLine() {
    const std::string line = ServiceFailureLine(serviceFailure_);
    if (!line.empty()) state_.activity.AddActivity(line);
}

// The worker never touches service_: the client is taken over here, after the join, so
// that a reader on this thread never meets it half written.
void Tfrm_Main::AwaitConnection() {
    while (state_.OperationState() == osRunning) {
        loop_.ProcessMessages();
        loop_.Sleep(5);
    }
    worker_.Join();
    if (!connecting_) return;  // taken over by a wait nested in the one above
    service_ = std::move(connecting_->service);
    connecting_.reset();
}

void Tfrm_Main::_ConnectToService(TConnectXfer& xfer) {
    state_.SetOperationState(osRunning);
    state_.SetLastMessage("");
    serviceFailure_ = TServiceFailure::None;
    try {
        xfer.service = GetITreskWebservice(xfer.endpoint);
        xfer.service->initEx(xfer.code, xfer.prefix, 0);
        state_.Finish(osSucceeded);
    } catch (const std::exception& e) {
        serviceFailure_ = ServiceFailureOf(e);
        state_.Finish(osFailed, e.what());
    } catch (...) {
        serviceFailure_ = TServiceFailure::Unreachable;
        state_.Finish(osFailed, "Onbekende fout");
    }
}

std::string Tfrm_Main::GetUpdateDefinitions() {
    uint32_t lastDot = platform::TickCount32();
    TXfer xfer;
    BusyCursor cursor(view_);
    state_.SetOperationState(osRunning);
    state_.activity.AppendActivityDot();
    // The worker gets everything it reads now, so nothing it reads changes under it.
    const std::string code = GetCustomerCode();
    const std::string prefix = GetApplicationPrefix();
    const std::shared_ptr<ITreskWebservice> service = GetWebService();
    RunWorker([this, &xfer, service, code, prefix, index = minVersionIndex_] {
        _GetUpdateDefinitions(xfer, *service, code, prefix, index);
    });
    while (state_.OperationState() == osRunning) {
        loop_.ProcessMessages();
        loop_.Sleep(0);
        if (platform::TickCount32() - lastDot >= 650) {
            state_.activity.AppendActivityDot();
            lastDot = platform::TickCount32();
        }
    }
    worker_.Join();
    return xfer.text;
}

void Tfrm_Main::_GetUpdateDefinitions(TXfer& xfer, ITreskWebservice& service,
                                      const std::string& code, const std::string& prefix,
                                      int32_t minVersionIndex) {
    state_.SetOperationState(osRunning);
    state_.SetLastMessage("");
    serviceFailure_ = TServiceFailure::None;
    try {
        xfer.text = service.getAppEx(code, prefix, minVersionIndex);
        state_.Finish(IsBlank(xfer.text) ? osFailed : osSucceeded);
    } catch (const std::exception& e) {
        serviceFailure_ = ServiceFailureOf(e);
        state_.Finish(osFailed, e.what());
    } catch (...) {
        serviceFailure_ = TServiceFailure::Unreachable;
        state_.Finish(osFailed, "Onbekende fout");
    }
}

bool Tfrm_Main::IsInternetAvailable(const std::string&) {
    return true;
}

void Tfrm_Main::ProxyTestTimer() {
    loop_.StopTimer();
    --timerCount_;
    if (timerCount_ == 0) {
        try {
            DoProxyTest();
            state_.SetOperationState(osRunning);
            GetWebService()->initEx(kProxyTestCode, kProxyTestPrefix, 1);
            state_.activity.AddActivity("ProxyTest voltooid");
            GetWebService()->log(kProxyTestCode, kProxyTestPrefix, "Proxytest voltooid!!");
            EndAs(TSessionEnd::ProxyTestDone);
        } catch (const std::exception& e) {
            state_.activity.AddActivityFmt("ProxyTest mislukt: %s", std::string(e.what()));
            state_.Finish(osFailed, e.what());
            EndAs(TSessionEnd::ProxyTestFailed);
        }
        // The test is the whole session: the window closes by itself, successful or not.
        FinishSession();
    }
    if (timerCount_ > 0 && !loop_.TimerEnabled()) StartEventTimer(timerCount_, tickHandler_);
}

void Tfrm_Main::DoProxyTest() {
    if (!IsProxyTestMode()) {
        throw Exception("!Proxy test kan niet uitgevoerd worden. Verkeerde parameters aanwezig!");
    }
    ShowLastSession();
    view_.SetCloseButton("Sluiten", false);
    state_.SetOperationState(osRunning);
    IsInternetAvailable(kUpdateServerHost);
    state_.SetOperationState(osSucceeded);
}

}  // namespace tresk
