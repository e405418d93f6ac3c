/*
 * Turns each POSTed SOAP body into one of six operations. Handle parses the body and maps every
 * failure to a SOAP fault. Dispatch reads the parameters, checks the licence, records the call,
 * stores a helpdesk report or answers with release definitions. Definitions takes one catalog
 * snapshot and picks the window of active releases the caller's index gets. It then answers either
 * from a per-window template with the prefix spliced in, or from a full answer keyed by window and
 * prefix. StartPreparing runs a thread that makes the templates ahead of the first request, and
 * the destructor stops that thread.
 */
#include "SoapEndpoint.h"

#include <microhttpd.h>

#include <charconv>
#include <cstdio>

#include "AnswerTemplate.h"
#include "core/service/SoapErrors.h"
#include "platform/QuotedValue.h"
#include "platform/Text.h"
#include "store/CumulativeSet.h"
#include "store/DiskSpace.h"
#include "store/Printable.h"
#include "store/Reports.h"
#include "store/StoreError.h"

namespace tresk::service {

namespace {

// A call the service refuses: the caller's fault, told in the caller's language.
class ERefused : public Exception {
public:
    explicit ERefused(const std::string& message) : Exception(message, "ERefused") {}
};

// A missing parameter refuses the call with a Dutch message naming the parameter and the
// operation. An empty value is returned as it is.
std::string Text(const TSoapCall& call, const std::string& name) {
    std::optional<std::string> value = call.Param(name);
    if (!value) throw ERefused("Parameter " + name + " ontbreekt bij " + call.operation + ".");
    return *value;
}

// The caller's licence in the form the store keeps it.
std::string Licence(const TSoapCall& call) {
    const std::string text = Text(call, "aLicentie");
    // Only a licence that NormalLicence accepts goes on, in its normalised form. The refusal
    // quotes the text through Printable and QuotedValue, so control characters from the caller are
    // not echoed raw.
    if (std::optional<std::string> licence = store::NormalLicence(text)) return *licence;
    throw ERefused("Licentie \"" + platform::QuotedValue(store::Printable(text)) +
                   "\" is ongeldig.");
}

int32_t Int(const TSoapCall& call, const std::string& name) {
    // The value is trimmed first, and from_chars must consume all of it. " 12 " gives 12, while
    // "12a", "" and anything out of int32_t range are refused.
    const std::string text = platform::Trim(Text(call, name));
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw ERefused("Parameter " + name + " van " + call.operation + " is geen getal: \"" +
                       text + "\".");
    }
    return value;
}

THttpReply Xml(unsigned status, std::string body) {
    return THttpReply::Text(status, std::move(body), "text/xml; charset=\"utf-8\"");
}

}  // namespace

TSoapEndpoint::TSoapEndpoint(store::TStorePaths paths,
                             std::shared_ptr<store::TReleaseCatalog> catalog, std::string filesUrl,
                             TStoreLimits limits, std::shared_ptr<TServiceMetrics> metrics,
                             std::unique_ptr<store::TFleetDatabase> fleet,
                             std::unique_ptr<store::TFleetDatabase> reports)
    : paths_(paths),
      filesUrl_(std::move(filesUrl)),
      limits_(limits),
      catalog_(std::move(catalog)),
      metrics_(std::move(metrics)),
      licences_(paths.Licences()),
      contacts_(std::move(fleet), limits.keepContacts,
                [this](const std::string& message) {
                    // Runs when a contact-log write fails: the failure is counted in the metrics
                    // and logged on standard error, and the request itself goes on.
                    metrics_->DatabaseError();
                    std::fprintf(stderr, "tresk-service: %s\n", message.c_str());
                }),
      reportsDatabase_(std::move(reports)) {}

THttpReply TSoapEndpoint::Handle(const THttpRequest& request) {
    // Anything other than POST gets 405 with an Allow header, before the body is looked at.
    if (request.method != "POST") {
        THttpReply reply =
            THttpReply::Text(MHD_HTTP_METHOD_NOT_ALLOWED, "SOAP calls are POSTed.\n");
        reply.headers.emplace_back("Allow", "POST");
        return reply;
    }
    try {
        const TSoapCall call = ParseSoapRequest(request.body);
        THttpReply reply = Dispatch(call, request.remote);
        // The label names the operation for the metrics and request log; only calls that reach
        // this line have one.
        reply.label = call.operation;  // one of the six: Dispatch refuses any other
        reply.headers.emplace_back("Content-Type", "text/xml; charset=\"utf-8\"");
        return reply;
    } catch (const ESoapRequestError& e) {
        // Faults go out with HTTP 500. A malformed envelope's message is sent as it is, while a
        // refusal's message is passed through the same code page as the definitions.
        return Xml(MHD_HTTP_INTERNAL_SERVER_ERROR, BuildSoapFault("Client", e.Message()));
    } catch (const ERefused& e) {
        return Xml(MHD_HTTP_INTERNAL_SERVER_ERROR,
                   BuildSoapFault("Client", platform::ThroughCp1252(e.Message())));
    } catch (const std::exception& e) {
        // Unexpected errors are logged here in full; the caller gets only a generic Server fault
        // without the detail.
        std::fprintf(stderr, "tresk-service: %s\n", e.what());
        return Xml(MHD_HTTP_INTERNAL_SERVER_ERROR,
                   BuildSoapFault("Server", "De updateserver kan de aanvraag nu niet verwerken."));
    }
}

THttpReply TSoapEndpoint::Dispatch(const TSoapCall& call, const std::string& remote) {
    const std::string& op = call.operation;
    // Builds the SOAP response of op with an optional result; std::nullopt gives an answer with no
    // result value.
    auto answer = [&op](std::optional<std::string> result) {
        THttpReply reply;
        reply.body = std::make_shared<const std::string>(BuildSoapResponse(op, result));
        return reply;
    };
    if (op == "TestMe") return answer(std::string("Tresk update service " TRESK_VERSION));
    if (op == "initEx") {
        // Every parameter is read and validated before the licence check, so a missing or
        // malformed parameter is refused first. Record runs only after the check passes, so
        // refused calls are never recorded.
        const std::string licence = Licence(call);
        const std::string prefix = Text(call, "aApplicatiePrefix");
        const int32_t version = Int(call, "aVersion");
        CheckLicence(licence, prefix);
        Record({licence, prefix, op, remote, version, "", std::nullopt, std::nullopt});
        return answer(std::nullopt);
    }
    if (op == "getApplication") {
        const std::string licence = Licence(call);
        const std::string prefix = Text(call, "aPrefix");
        CheckLicence(licence, prefix);
        // getApplication asks with index -1 and is not recorded.
        return Definitions(op, prefix, -1);
    }
    if (op == "getAppEx") {
        const std::string licence = Licence(call);
        const std::string prefix = Text(call, "aPrefix");
        const int32_t index = Int(call, "aVersieIndex");
        CheckLicence(licence, prefix);
        std::optional<int32_t> offered;
        THttpReply definitions = Definitions(op, prefix, index, &offered);
        Record({licence, prefix, op, remote, index, "", offered, std::nullopt});
        return definitions;
    }
    if (op == "log") {
        const std::string licence = Licence(call);
        const std::string prefix = Text(call, "aPrefix");
        const std::string message = Text(call, "aMessage");
        CheckLicence(licence, prefix);
        // The updater's message is both recorded and read for an outcome; a contact with an
        // outcome is recorded with a wait in Record.
        Record({licence, prefix, op, remote, std::nullopt, message, std::nullopt,
                ReadOutcome(message)});
        return answer(std::nullopt);
    }
    if (op == "MailTheLog") {
        store::TReport report;
        report.licence = Licence(call);
        report.omschrijving = Text(call, "AOmschrijving");
        report.logFile = Text(call, "ALogFile");
        report.extra = Text(call, "AExtra");
        report.remote = remote;
        // A report carries no prefix, so the licence is checked without one.
        CheckLicence(report.licence, std::nullopt);
        StoreReport(report);
        Record({report.licence, "", op, remote, std::nullopt, "", std::nullopt, std::nullopt});
        return answer(std::nullopt);
    }
    // Any other operation name is refused, which is why Handle's label is always one of the six.
    throw ERefused("Onbekende bewerking \"" + op + "\".");
}

namespace {

// Everything an answer depends on but the prefix; the activation dates only through the
// window.
std::string WindowKey(const std::string& operation, uint64_t generation, size_t activeCount,
                      store::TWindow window) {
    // Fields are separated by newlines. For example, getAppEx at generation 12 with 3 active
    // releases and window [0,3) gives "getAppEx\n12\n3\n0\n3".
    return operation + "\n" + std::to_string(generation) + "\n" + std::to_string(activeCount) +
           "\n" + std::to_string(window.begin) + "\n" + std::to_string(window.end);
}

}  // namespace

THttpReply TSoapEndpoint::Definitions(const std::string& operation, const std::string& prefix,
                                      int32_t versieIndex, std::optional<int32_t>* offered) {
    // One snapshot supplies both the releases and the generation, so the window and the key
    // describe the same catalog.
    const auto snapshot = catalog_->Current();
    const std::vector<const store::TRelease*> active =
        store::ActiveReleases(*snapshot, store::LocalStampNow());
    const store::TWindow window = windows_.Get(snapshot->generation, active, versieIndex);
    // window.end is exclusive, so the newest release offered is active[end - 1]. An empty window
    // leaves offered unset.
    if (offered && !window.empty()) *offered = active[window.end - 1]->index;
    const std::string key = WindowKey(operation, snapshot->generation, active.size(), window);
    THttpReply reply;
    // A plain prefix whose template holds the marker is answered in three pieces: the text before
    // the marker, the prefix and the text after it. Otherwise the answer is made whole for this
    // prefix.
    if (IsPlainPrefix(prefix)) {
        auto made = Template(key, operation, active, window);
        if (made->markerAt != std::string::npos) {
            struct THeld {
                std::shared_ptr<const TAnswerTemplate> made;
                std::string prefix;
            };
            // The middle piece is taken from held's copy of the prefix, and reply.keep keeps that
            // copy and the template alive as long as the reply.
            auto held = std::make_shared<const THeld>(THeld{made, prefix});
            reply.pieces = {made->Before(), held->prefix, made->After()};
            reply.keep = held;
            return reply;
        }
    }
    // Kept under the window key plus the prefix; the lambda makes the answer when asked for it.
    reply.body = answers_.Get(key + "\n" + prefix,
                              [&] { return Answer(operation, active, window, prefix); });
    return reply;
}

std::string TSoapEndpoint::Answer(const std::string& operation,
                                  const std::vector<const store::TRelease*>& active,
                                  store::TWindow window, const std::string& prefix) const {
    // What the updater receives passes through the Windows ANSI code page.
    return BuildSoapResponse(operation, platform::ThroughCp1252(store::BuildDefinitionsText(
                                            active, window, {filesUrl_, prefix})));
}

std::shared_ptr<const TAnswerTemplate> TSoapEndpoint::Template(
    const std::string& key, const std::string& operation,
    const std::vector<const store::TRelease*>& active, store::TWindow window) {
    return templates_.Get(key, [&] {
        // The marker stands in the prefix's place, so one template serves every plain prefix of
        // the window.
        return MakeAnswerTemplate(Answer(operation, active, window, std::string(kPrefixMarker)));
    });
}

void TSoapEndpoint::StartPreparing() {
    // The lock is held only around the check of stopping_ and the wait, never during the work, so
    // the destructor can set stopping_ while answers are being made.
    preparer_ = std::thread([this] {
        uint64_t prepared = 0;
        size_t preparedActive = 0;
        std::unique_lock<std::mutex> lock(preparingMutex_);
        while (!stopping_) {
            lock.unlock();
            try {
                const auto snapshot = catalog_->Current();
                const auto active = store::ActiveReleases(*snapshot, store::LocalStampNow());
                // Work is redone only when a publish changes the generation or an activation date
                // changes how many releases are active; otherwise each wake-up just rechecks.
                if (snapshot->generation != prepared || active.size() != preparedActive) {
                    prepared = snapshot->generation;
                    preparedActive = active.size();
                    // A new installation, and one at the release before the newest.
                    std::vector<int32_t> indexes = {0};
                    // Index 0 stands for a new installation. The second index is that of the
                    // release before the newest, added only when two or more are active.
                    if (active.size() >= 2) indexes.push_back(active[active.size() - 2]->index);
                    for (int32_t index : indexes) {
                        const store::TWindow window = windows_.Get(prepared, active, index);
                        Template(WindowKey("getAppEx", prepared, active.size(), window), "getAppEx",
                                 active, window);
                    }
                }
            } catch (const std::exception& e) {
                // A failure is logged and the loop goes on; the next change or wake-up tries
                // again.
                std::fprintf(stderr, "tresk-service: cannot prepare the answers: %s\n", e.what());
            }
            lock.lock();
            // Wakes every second to look for changes, or at once when the destructor sets
            // stopping_.
            preparingWake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
    });
}

TSoapEndpoint::~TSoapEndpoint() {
    {
        std::lock_guard<std::mutex> lock(preparingMutex_);
        // stopping_ is set under the mutex, so the thread cannot check the predicate and then miss
        // the notify.
        stopping_ = true;
    }
    preparingWake_.notify_all();
    if (preparer_.joinable()) preparer_.join();
}

void TSoapEndpoint::CheckLicence(const std::string& licence,
                                 const std::optional<std::string>& prefix) {
    const auto list = licences_.Current();
    // With no licence list, every licence is accepted.
    if (!list) return;
    if (auto refusal = store::LicenceRefusal(*list, licence, prefix)) throw ERefused(*refusal);
}

void TSoapEndpoint::StoreReport(const store::TReport& report) {
    // The size counts the three text fields only.
    const uint64_t size = report.omschrijving.size() + report.logFile.size() + report.extra.size();
    // The reserve keeps the store's own disk free; a database server's disk is not its care.
    if (!reportsDatabase_ && !Room(size)) {
        throw ERefused("De updateserver neemt nu geen rapporten aan: te weinig schijfruimte.");
    }
    // The disk check above runs before this lock; writes, whether to the database or to the
    // reports folder, run one at a time under it.
    std::lock_guard<std::mutex> lock(reportsMutex_);
    try {
        if (reportsDatabase_) {
            reportsDatabase_->WriteReport(report, limits_.reports, std::time(nullptr));
            return;
        }
        store::WriteReport(paths_.Reports(), report, limits_.reports);
    } catch (const store::EReportsFull& e) {
        std::fprintf(stderr, "tresk-service: report of %s refused: %s\n", report.licence.c_str(),
                     e.Message().c_str());
        // A full store is logged with the licence and the caller is told the maximum was reached;
        // other write errors reach Handle's generic Server fault.
        throw ERefused("De updateserver neemt nu geen rapporten aan: het maximum is bereikt.");
    }
}

bool TSoapEndpoint::Room(uint64_t bytes) {
    const uint64_t free = store::FreeBytes(paths_.Root());
    // free is compared with the reserve first, so the subtraction never wraps. With 600 MB free
    // and a 512 MB reserve, 100 MB more is refused, since only 88 MB would be left above the
    // reserve.
    const bool room = free >= limits_.diskReserve && free - limits_.diskReserve >= bytes;
    // exchange stores whether the disk is short and returns the old value. The message is printed
    // only when that value flips, so it appears once per change, not on every call.
    if (short_.exchange(!room) == room) {
        std::fprintf(stderr,
                     room ? "tresk-service: the store has room again; reports and calls are "
                            "written\n"
                          : "tresk-service: the store's disk is down to its reserve; reports are "
                            "refused and calls not recorded\n");
    }
    return room;
}

void TSoapEndpoint::Record(store::TContact contact) {
    // The calls are for the people who run the service; losing one never fails the call.
    try {
        // The estimate is the message plus a margin of 256 bytes. When the disk is short, or
        // checking it throws, the call goes unrecorded but is still answered.
        if (!Room(contact.message.size() + 256)) return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tresk-service: cannot record a call of %s: %s\n",
                     contact.licence.c_str(), e.what());
        return;
    }
    // A workstation's outcome is sent once per session: it is not to be lost when this
    // machine fails right after answering (the updater does not send it again).
    if (contact.outcome) {
        // A contact carrying an outcome waits up to one second for the log. Any other contact is
        // handed over without waiting.
        contacts_.RecordAndWait(std::move(contact), std::chrono::seconds(1));
    } else {
        contacts_.Record(std::move(contact));
    }
    // Counted once the contact is handed to the log, whether or not its later write succeeds;
    // failures are counted separately through the constructor's callback.
    metrics_->ContactRecorded();
}

}  // namespace tresk::service
