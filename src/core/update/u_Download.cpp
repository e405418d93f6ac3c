/*
 * Downloads one update entry into its download folder, either on a worker thread while the calling
 * thread pumps messages, or inline. DownloadPhase resets the per-file state, runs _DownloadFile
 * and waits until the shared session state leaves osRunning. It then records the received SHA-256
 * and runs the CRC check in CheckContent. _DownloadFile probes the folder and calls Transfer,
 * which makes one attempt for a nonzero method or up to three through TryDownloadFromHTTP. Accept
 * and RefuseOverCap compare each result with the expected size and hash, and empty a refused copy.
 * Files of at least kResumableBytes are received into a part file whose validator lets later
 * attempts and sessions go on from it.
 */
#include "core/update/u_Download.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Debug.h"
#include "core/common/u_Settings.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/ProxySupport.h"
#include "core/update/PartialDownload.h"
#include "core/update/UpdateServer.h"
#include "core/update/u_FilePaths.h"
#include "core/update/u_ReportOSError.h"
#include "platform/Clock.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// TryDownloadFromHTTP's limit on attempts; its log numbers a retry as 4 minus the attempts left,
// so the retries show as #2 and #3.
constexpr int kAttempts = 3;
// Passed to every request as its read timeout by RequestOptions.
constexpr int kReadTimeoutMs = 10'000;
// ShowPerFile redraws the per-file progress at most once in this many milliseconds.
constexpr uint32_t kDisplayIntervalMs = 250;
// A small file's answer kept in memory ahead of its turn; a larger one is fetched anew then.
constexpr uint64_t kKeptAheadBytes = 2 * kResumableBytes;
// Body cap used when no expected content is known: four times the listed size plus the slack, with
// a negative size counted as zero. For example, Filesize 1000 and slack 4096 give 8096 bytes, and
// Filesize -5 gives just 4096.
uint64_t BodyCap(const TFileItem& entry, uint64_t slack) {
    return 4 * static_cast<uint64_t>(std::max<int32_t>(entry.Filesize(), 0)) + slack;
}

// Searching again from just past each inserted text keeps a replacement that contains the searched
// text from being replaced again. For example, replacing "a" with "aa" in "ab" yields "aab" and
// then stops.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// The cast to unsigned makes a negative CRC print as eight hex digits, so -1 shows as FFFFFFFF
// instead of a signed value.
std::string Hex8(int32_t value) {
    return Format("%08X", static_cast<uint32_t>(value));
}

// A name that holds a path would put the copy outside the download folder.
bool IsPlainFileName(const std::string& name) {
    // Checks the name literally: either slash kind, or exactly "." or "..", makes it unusable as a
    // file name here.
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

// The descriptor, for the caller to own at once. Readable too: the diagnostics read back
// the start of what arrived.
int CreateFile(const std::string& path) {
    using namespace platform;
    // The flags empty an existing file, and with kOpenNoFollow they refuse a symbolic link in the
    // last step instead of writing through it.
    const int fd = OpenFile(path, kOpenReadWrite | kOpenCreate | kOpenTruncate | kOpenNoFollow);
    if (fd < 0) {
        // errno is read straight after the failed open, before anything else can change it.
        throw EInOutError(Format("Kan bestand \"%s\" niet aanmaken: %s", path,
                                 std::string(std::strerror(errno))));
    }
    return fd;
}

// The part a stopped download left is opened as it is, to go on from; anything else is
// created empty.
int OpenCopy(const std::string& path, bool toContinue) {
    // When the part cannot be opened to continue, the fallback creates it empty, so the transfer
    // starts over rather than failing.
    if (toContinue) {
        const int fd = platform::OpenFile(path, platform::kOpenReadWrite | platform::kOpenNoFollow);
        if (fd >= 0) return fd;
    }
    return CreateFile(path);
}

// A failed transfer reports the operating system's error it met, none left over from the
// steps before it (a probe, a file that was not there to delete).
void ClearOSError() {
    errno = 0;
}

// A refused copy keeps none of its bytes, and no attempt goes on from them: the next one
// asks for the file from its first byte.
void ForgetCopy(int fd, TResumePoint* resume) {
    // Emptying the file and moving back to offset 0 together make the next write land at byte 0;
    // truncating alone would leave the file position past the end.
    if (!platform::TruncateFile(fd, 0) || platform::SeekFile(fd, 0, SEEK_SET) != 0) {
        throw EInOutError(std::strerror(errno));
    }
    // Clearing the validator and reporting an empty one makes Transfer's part handling discard the
    // part instead of resuming from refused bytes.
    if (!resume) return;
    resume->validator.clear();
    if (resume->onValidator) resume->onValidator("");
}

}  // namespace

// Download and proxy settings are read once per downloader. ahead_ is given StartAhead as the way
// to start an entry's transfer ahead of its turn.
TFileDownloader::TFileDownloader(TSessionState& state, TDownloadCopies& copies,
                                 std::function<std::string()> productName, uint64_t bodySlack)
    : state_(state),
      copies_(copies),
      settings_(ReadDownloadSettings()),
      proxy_(ReadProxySettings()),
      productName_(std::move(productName)),
      bodySlack_(bodySlack),
      ahead_(settings_.transfers, [this](const TFileItem& entry) { return StartAhead(entry); }) {}

template <typename... Args>
void TFileDownloader::DiagLog(const std::string& format, const Args&... args) {
    // Writes only while the diagnostics setting is on.
    if (settings_.diag) TCacheLog::LogFmt(format, "DiagLog", args...);
}

// For a download, the loop pumps messages every 5 ms until _DownloadFile sets a final state. When
// run inline, that state is already final, so the loop ends at once.
void TFileDownloader::DownloadPhase(TFileItem& entry) {
    state_.SetLastMessage("");
    state_.SetOperationState(osRunning);
    if (!entry.Flags().Contains(TFileFlag::ffDelete)) {
        const bool threaded = settings_.threaded;
        // Tells DownloadInterceptReceive whether progress may be drawn from the receiving thread.
        onWorker_ = threaded;
        perFileMax_ = entry.Filesize();
        // Reset per entry, so a previous entry's completion and hash never carry over to this one.
        receivedWhole_ = false;
        receivedSha256_.clear();
        if (threaded) {
            StartSimpleThread(worker_, [this, &entry] { _DownloadFile(entry); });
        } else {
            _DownloadFile(entry);
        }
        while (state_.OperationState() == osRunning) {
            state_.loop.ProcessMessages();
            state_.loop.Sleep(5);
            if (threaded) ShowPerFile();
        }
        worker_.Join();
        if (threaded) ShowPerFile();
        // Set only when Transfer finished successfully, so only a whole, accepted copy gets its
        // hash recorded.
        if (receivedWhole_) {
            copies_.SetReceivedSha256(entry, receivedSha256_);
            // A large copy goes to the disk while the next files arrive, so that the
            // placement need not wait for it. Small ones are flushed together before the
            // placement: flushes in between hold up the creation of the next files behind
            // journal commits, which costs more than the flushes save.
            if (static_cast<uint64_t>(std::max<int32_t>(entry.Filesize(), 0)) >= kResumableBytes) {
                state_.placementSync.FlushLater(ToNativePath(copies_.CopyOf(entry)));
            }
        }
    } else {
        // An entry to delete has nothing to fetch and counts as succeeded.
        state_.SetOperationState(osSucceeded);
    }
    // The user's interruption ends a running transfer; that is the interruption, which the
    // run ends quietly, not a failed download that fails the run.
    if (state_.abortRequested && state_.OperationState() == osFailed) {
        entry.SetFileStatus(TFileStatus::fsError);
        return;
    }
    // Runs after a successful download as well. It throws by itself on a CRC mismatch when the
    // file check is enabled.
    CheckContent(entry);
    if (state_.OperationState() == osFailed) {
        entry.SetFileStatus(TFileStatus::fsError);
        state_.activity.AddActivityFmt("!Download van %sbestand %s is mislukt!",
                                       entry.IsExtern() ? "-extern- " : "", entry.Filename());
        state_.activity.AddActivityFmt("! Zadovev: %s", state_.LastMessage());
        throw Exception(
            Format("Updaten van %s is mislukt, neem contact op uw beheerder! Zadovev: \"%s\"",
                   productName_(), state_.LastMessage()));
    }
}

void TFileDownloader::CheckContent(TFileItem& entry) {
    // A CRC of 0 means no check, and a missing copy is left for other steps to report. A mismatch
    // always counts as an error and is logged. Only with the fileCheck setting does it fail the
    // entry and raise.
    if (entry.CRC() == 0 || entry.Flags().Contains(TFileFlag::ffDelete)) return;
    const std::string copy = copies_.CopyOf(entry);
    if (!FileExists(copy)) return;
    const int32_t crc = ReadFileCRC(copy);
    if (crc == entry.CRC()) return;
    ++state_.errorCount;
    const int32_t size = TUtility::FileSize(copy);
    TDebug::LogFmt(
        "Failed download \"%s\" from \"%s\" to \"%s\".\r\n#  Filesize in bytes: %d (Server: %d), "
        "CRC: %s (Server: %s)\r\n#  Using temp folder: %s",
        "ProcessFileItem", entry.Filename(), entry.SourceURL(), entry.DestinationDir(), size,
        entry.Filesize(), Hex8(crc), Hex8(entry.CRC()), copies_.FolderOf(entry));
    if (!settings_.fileCheck) return;
    entry.SetFileStatus(TFileStatus::fsError);
    state_.activity.AddActivityFmt("!Download van bestand %s is mislukt, bestand is %s!",
                                   entry.Filename(), TUtility::FormatSize(size));
    state_.activity.AddActivityFmt(
        "!Ongeldig CRC voor %s (%s <> %s), omvang: %s <> %s", entry.Filename(), Hex8(crc),
        Hex8(entry.CRC()), TUtility::FormatSize(size), TUtility::FormatSize(entry.Filesize()));
    state_.activity.AddActivity("!Dit kan onstaan door firewalls, geen of onstabiele verbinding!");
    throw Exception(Format("Updaten van %s (%s) is mislukt, neem contact op met uw beheerder!",
                           entry.Filename(), TUtility::FormatSize(size)));
}

void TFileDownloader::_DownloadFile(TFileItem& entry) {
    // Starts as failed, so any path that never reaches a successful Transfer ends with the cleanup
    // below.
    bool failed = true;
    state_.SetOperationState(osRunning);
    state_.SetLastMessage("");
    std::string local;
    std::string baseURL = entry.SourceURL();
    if (baseURL.empty() || baseURL.back() != '/') baseURL += '/';
    try {
        std::string folder = DownloadFolderPath();
        // A name holding a path keeps the general download folder, is never deleted there and
        // fails the probe below.
        bool usable = IsPlainFileName(entry.Filename());
        try {
            if (usable) folder = copies_.FolderOf(entry);
        } catch (const std::exception& e) {
            TCacheLog::Log(Format("Downloadmap niet bruikbaar: %s", std::string(e.what())));
            usable = false;
        }
        local = folder + entry.Filename();
        // An old copy is removed before the probe, which would otherwise truncate it anyway, and
        // before the new transfer.
        if (usable) TUtility::DeleteFileIfExists(local);
        // The probe creates and deletes the file itself, once per folder (see CanCreateFileIn).
        if (!usable || !CanCreateFileIn(folder, local)) {
            TCacheLog::Log(Format("Kan bestand niet opslaan: \"%s\"", local));
            TCacheLog::Log(" Onvoldoende toegang, controleer deze map!");
            state_.Finish(osFailed, Format("Kan bestand %s niet opslaan in \"%s\"!",
                                           ExtractFileName(local), ExtractFilePath(local)));
        } else {
            const std::string target = SpacesFromPercent20(local);
            const std::string url = FileURL(entry);
            try {
                // Transfer returns true or throws, so failure arrives here through the catch
                // below.
                failed = !Transfer(entry, url, target);
                if (!failed) state_.SetOperationState(osSucceeded);
            } catch (const std::exception& first) {
                TCacheLog::Log(Format("Kan bestand \"%s\" niet downloaden, melding: \"%s\" (%s)",
                                      EncodeSpaces(entry.Filename()), std::string(first.what()),
                                      ExceptionClassName(first)));
                // The log keeps the real cause, while the user sees a fixed, generic message.
                const Exception replaced("Kan het benodigde bestand niet downloaden!");
                TCacheLog::Log(
                    Format("Kan bestand \"%s\" niet downloaden van \"%s\", melding: \"%s\" (%s)",
                           entry.Filename(), baseURL, replaced.Message(), replaced.ClassName()));
                state_.Finish(osFailed, replaced.Message());
            }
        }
    } catch (const std::exception& e) {
        // Whatever happens, the waiting caller must see a final state.
        state_.Finish(osFailed, e.what());
    }
    // Makes sure the state is failed even when only the flag says so, reports errno from the
    // failing step, and removes both spellings of the copy.
    if (failed || state_.OperationState() == osFailed) {
        if (state_.OperationState() != osFailed) state_.Finish(osFailed, state_.LastMessage());
        ReportOSError("download", errno);
        // The name is checked again so that cleanup never deletes a path taken from a name that is
        // not plain.
        if (!local.empty() && IsPlainFileName(entry.Filename())) {
            TUtility::DeleteFileIfExists(local);
            // The transfer wrote the name with spaces; left behind, a partial copy would
            // fail the content check in place of the download failure.
            TUtility::DeleteFileIfExists(SpacesFromPercent20(local));
        }
    }
}

TFetchOptions TFileDownloader::RequestOptions(const TFileItem& entry) {
    TFetchOptions options;
    options.readTimeoutMs = kReadTimeoutMs;
    const TExpectedContent* expected = ExpectedFor(entry);
    // With expected content, the cap is its exact size (a negative size becomes 0); otherwise it
    // is BodyCap's looser bound.
    options.maxBytes = expected ? static_cast<uint64_t>(std::max<int64_t>(expected->size, 0))
                                : BodyCap(entry, bodySlack_);
    // Rates are set in KiB, so for example 50 becomes 51200 bytes per second.
    options.floorBytesPerSecond = static_cast<uint64_t>(settings_.minRateKiB) * 1024;
    options.floorWindow = std::chrono::seconds(settings_.minRateWindowSeconds);
    options.caFile = settings_.caFile;
    options.channel = &channel_;
    options.maxBytesPerSecond = static_cast<uint64_t>(settings_.maxRateKiB) * 1024;
    // Method 0 uses the configured proxy when active. Methods 2 and 4 take the proxy from the
    // environment, and 4 also requires one to be present. Any other nonzero method uses no proxy.
    const int method = settings_.method;
    if (method != 0) {
        using Kind = platform::TransferProxy::Kind;
        options.proxy.kind = method == 2 || method == 4 ? Kind::Environment : Kind::None;
        options.requireEnvironmentProxy = method == 4;
    } else if (proxy_.Active) {
        options.proxy = TransferProxyOf(proxy_);
    }
    return options;
}

// Only a small file's first attempt starts ahead: a large one is received into its part,
// whose validator its turn looks at, and each retry's request depends on the one before.
std::unique_ptr<platform::TransferAhead> TFileDownloader::StartAhead(const TFileItem& entry) {
    // Entries to delete, names that are not plain, and files of resumable size are left to their
    // own turn.
    if (entry.Flags().Contains(TFileFlag::ffDelete) || !IsPlainFileName(entry.Filename()) ||
        std::max<int32_t>(entry.Filesize(), 0) >= static_cast<int64_t>(kResumableBytes)) {
        return nullptr;
    }
    std::string url = FileURL(entry);
    // As the HTTP client's first attempt asks for it.
    if (settings_.method == 0) url = ReplaceAll(url, kUpdateServerAddress, kUpdateServerHost);
    // At most kKeptAheadBytes of the answer is kept in memory until the entry's turn.
    return FetchAhead(url, RequestOptions(entry), kKeptAheadBytes);
}

bool TFileDownloader::Transfer(const TFileItem& entry, const std::string& url,
                               const std::string& target) {
    TFetchOptions options = RequestOptions(entry);
    // The transfer started ahead for this entry, if any; it is owned here and released when
    // Transfer ends.
    const std::unique_ptr<platform::TransferAhead> ahead = ahead_.TurnOf(entry);
    options.ahead = ahead.get();
    // received_ takes in the bytes received, and Accept reads its digest.
    options.hash = &received_;
    options.aborted = [this] {
        return state_.abortRequested.load() || platform::InterruptRequested();
    };
    // Every attempt goes on from the bytes the one before it received. A large file is
    // received beside its name, so that a later session can go on with it too.
    TResumePoint resume;
    options.resume = &resume;
    const TPartialDownload partial(target, url);
    // Sizes of zero or below never count as large.
    const bool large =
        entry.Filesize() > 0 && static_cast<uint64_t>(entry.Filesize()) >= kResumableBytes;
    if (large) {
        resume.validator = partial.Validator();
        // A part without a validator cannot be continued, so it is discarded before anything opens
        // it.
        if (resume.validator.empty()) partial.Discard();
        // Captured by reference; it is only called while the fetch below runs, inside this scope.
        resume.onValidator = [&partial](const std::string& validator) {
            partial.SaveValidator(validator);
        };
    }
    const std::string into = large ? partial.PartPath() : target;
    // A part without a validator cannot be continued, by this session or a later one; one
    // whose copy was refused has none. Before the descriptor below, so that it is closed first.
    struct DropPartWithoutValidator {
        bool large;
        const TResumePoint& resume;
        const TPartialDownload& partial;
        ~DropPartWithoutValidator() {
            try {
                if (large && resume.validator.empty()) partial.Discard();
            } catch (const std::exception&) {
                // Left for the next session, which discards a part without a validator.
            }
        }
    } dropUnusable{large, resume, partial};
    // A nonzero method makes a single attempt with no retries. A failure of kind Other propagates,
    // and other transfer failures only log an over-cap refusal.
    if (settings_.method != 0) {
        platform::FileDescriptor fd(OpenCopy(into, !resume.validator.empty()));
        ClearOSError();
        bool ok = false;
        try {
            ok = FetchedWhole(FetchUrlToFile(url, fd.get(), options)) &&
                 Accept(entry, fd.get(), options);
        } catch (const platform::ETransferError& e) {
            if (e.Kind() == platform::TransferFailure::Other) throw;
            RefuseOverCap(entry, e, fd.get(), options);
            ok = false;
        }
        // A failing close also fails the transfer, since buffered bytes may not have reached the
        // file.
        if (!fd.Close()) ok = false;
        if (!ok) throw Exception("Fout tijdens downloaden!");
        // For a large file, finishing the part must also succeed, or the download fails with
        // errno's message.
        if (large && !partial.Complete()) throw EInOutError(std::strerror(errno));
        receivedWhole_ = true;
        return true;
    }
    if (proxy_.Active) {
        TCacheLog::Log(Format("Gebruikte proxyserver: %s:%d", proxy_.Server, proxy_.Port));
    }
    // Progress is drawn by the receiving thread only when it is not the worker.
    options.onReceive = [this](size_t bytes) { DownloadInterceptReceive(bytes, !onWorker_); };
    state_.fileBytes = 0;
    platform::FileDescriptor fd(OpenCopy(into, !resume.validator.empty()));
    ClearOSError();
    std::string attemptUrl = url;
    // Throws when every attempt fails, so reaching the next line means success.
    TryDownloadFromHTTP(entry, options, attemptUrl, fd.get());
    if (!fd.Close()) throw EInOutError(Format("Kan bestand \"%s\" niet schrijven", target));
    if (large && !partial.Complete()) {
        throw EInOutError(Format("Kan bestand \"%s\" niet schrijven", target));
    }
    receivedWhole_ = true;
    return true;
}

bool TFileDownloader::TryDownloadFromHTTP(const TFileItem& entry, const TFetchOptions& options,
                                          std::string& url, int fd) {
    // Byte counters as they stood before the first attempt; a failed attempt's progress is rolled
    // back to them.
    const int64_t fileBytes = state_.fileBytes;
    const int64_t totalBytes = state_.totalBytes;
    int attemptsLeft = kAttempts;
    bool success = false;
    bool goOn = true;
    bool anyError = false;
    while (!success && attemptsLeft > 0 && goOn) {
        if (attemptsLeft < kAttempts) {
            TCacheLog::Log(Format("# Fout tijdens downloaden, poging #%d", 4 - attemptsLeft));
        }
        // The rewritten URL is written back through url, so the caller sees the address actually
        // asked.
        url = ReplaceAll(url, kUpdateServerAddress, kUpdateServerHost);
        DiagLog("Retrieving from URL: %s", url);
        try {
            const platform::TransferResponse result = FetchUrlToFile(url, fd, options);
            DiagLog("HTTP-code: %d (%s), Omvang: %s", result.status, result.reason,
                    TUtility::FormatSize(static_cast<int64_t>(result.bodyBytes)));
            // Logs the start of the copy read as little-endian UTF-16: up to 1024 bytes, at most
            // 512 units, stopping at the first zero unit.
            if (settings_.diag) {
                char buffer[1024] = {};
                const int64_t n = platform::ReadAt(fd, buffer, sizeof buffer, 0);
                std::u16string units;
                for (int64_t i = 0; i + 1 < n && units.size() < 512; i += 2) {
                    const char16_t unit =
                        static_cast<char16_t>(static_cast<uint8_t>(buffer[i]) |
                                              (static_cast<uint8_t>(buffer[i + 1]) << 8));
                    if (unit == 0) break;
                    units.push_back(unit);
                }
                DiagLog("First 512 bytes: %s", platform::Utf16ToUtf8(units));
            }
            // An incomplete answer is handled like an HTTP status failure, so it is retried.
            if (!FetchedWhole(result)) {
                throw platform::ETransferError::HttpStatus(result.status, result.reason);
            }
            success = Accept(entry, fd, options);
            anyError = anyError || !success;
        } catch (const platform::ETransferError& e) {
            anyError = true;
            // HTTP status failures are retried. Transport failures are retried unless they came
            // from an interruption. Every other failure stops the attempts at once.
            if (e.Kind() == platform::TransferFailure::HttpStatus) {
                TCacheLog::Log(Format("# HTTP fout %d, %s", e.Status(), e.Reason()));
            } else if (e.Kind() == platform::TransferFailure::Transport) {
                TCacheLog::Log(Format("# Overige HTTP fout: %s", e.Message()));
                RefuseOverCap(entry, e, fd, options);
                if (e.WasAborted()) goOn = false;
            } else {
                TCacheLog::Log(Format("# Andere fout: %s (%s)", e.Message(), e.ClassName()));
                goOn = false;
            }
        } catch (const std::exception& e) {
            TCacheLog::Log(
                Format("# Andere fout: %s (%s)", std::string(e.what()), ExceptionClassName(e)));
            anyError = true;
            goOn = false;
        }
        // After a failure the attempt is counted and progress restored, and an interruption
        // request stops further attempts.
        if (!success) {
            DiagLog("Download failed, retrying %d", attemptsLeft);
            --attemptsLeft;
            state_.fileBytes = fileBytes;
            state_.totalBytes = totalBytes;
            if (state_.abortRequested) goOn = false;
        }
    }
    if (success && attemptsLeft < kAttempts) {
        TCacheLog::Log("# Bestand is gedownload na meerdere pogingen");
    }
    if (success) return true;
    throw Exception(anyError ? "# Het bestand kan niet worden gedownload door onbekende oorzaak!"
                             : "# bestand kan door onbekende reden niet worden gedownload!");
}

const TExpectedContent* TFileDownloader::ExpectedFor(const TFileItem& entry) const {
    // Without an expected_ callback nothing is known about the content, and Accept lets every
    // complete copy pass.
    return expected_ ? expected_(entry) : nullptr;
}

bool TFileDownloader::Accept(const TFileItem& entry, int fd, const TFetchOptions& options) {
    // The digest is recorded even without expected content, for DownloadPhase to store with the
    // copy.
    receivedSha256_ = received_.HexDigest();
    const TExpectedContent* expected = ExpectedFor(entry);
    if (!expected) return true;
    // Seeking to the end yields the copy's length and leaves the file position there.
    const int64_t size = platform::SeekFile(fd, 0, SEEK_END);
    if (size < 0) throw EInOutError(std::strerror(errno));
    std::string refusal;
    // For example, expected 1000 bytes with 900 received is refused as "kleiner" without computing
    // a hash comparison.
    if (size != expected->size) {
        // Only a short one gets here: a longer one was cut at the expected size.
        refusal = Format(
            "Bestand %s is %s dan ondertekend: %d bytes ontvangen, ondertekend is %d "
            "bytes",
            entry.Filename(), size < expected->size ? "kleiner" : "groter", size, expected->size);
    } else if (receivedSha256_ != expected->sha256) {
        refusal = Format(
            "Bestand %s wijkt af van het ondertekende bestand: SHA-256 %s, ondertekend is %s",
            entry.Filename(), receivedSha256_, expected->sha256);
    } else {
        return true;
    }
    TCacheLog::Log("# " + refusal);
    // A refused copy is emptied and its digest dropped, so neither a retry nor DownloadPhase uses
    // it.
    ForgetCopy(fd, options.resume);
    receivedSha256_.clear();
    return false;
}

void TFileDownloader::RefuseOverCap(const TFileItem& entry, const platform::ETransferError& failure,
                                    int fd, const TFetchOptions& options) {
    const TExpectedContent* expected = ExpectedFor(entry);
    // Only a body cut off at the expected size is reported and emptied here; other transport
    // failures keep their bytes.
    if (!expected || !failure.WasOverCap()) return;
    // What the copy holds, and what arrived after it and was refused.
    const int64_t size = platform::SeekFile(fd, 0, SEEK_END);
    // The copy stops at the cap, so the total adds the refused bytes. For example, 1000 bytes
    // written plus 24 refused are reported as 1024 received.
    const uint64_t received =
        static_cast<uint64_t>(std::max<int64_t>(size, 0)) + failure.RefusedBytes();
    std::string line = Format(
        "# Bestand %s is groter dan ondertekend: %d bytes ontvangen, "
        "ondertekend is %d bytes",
        entry.Filename(), received, expected->size);
    // A negative announced size means the server gave none.
    if (failure.AnnouncedBytes() >= 0) {
        line += Format("; de server kondigt %d bytes aan", failure.AnnouncedBytes());
    }
    TCacheLog::Log(line);
    ForgetCopy(fd, options.resume);
}

bool TFileDownloader::CanCreateFileIn(const std::string& folder, const std::string& path) {
    // Folders that passed once are remembered, so later entries in the same folder skip the probe
    // file.
    if (creatableFolders_.contains(folder)) return true;
    if (!CanCreateFile(path)) return false;
    creatableFolders_.insert(folder);
    return true;
}

bool TFileDownloader::CanCreateFile(const std::string& path) {
    try {
        {
            // The probe creates the file, writes one byte and closes it inside this block, so the
            // descriptor is closed before the delete below.
            platform::FileDescriptor fd(CreateFile(path));
            if (!platform::WriteAll(fd.get(), "\x31") || !fd.Close()) {
                throw EInOutError(std::strerror(errno));
            }
        }
        TUtility::DeleteFileIfExists(path);
        return true;
    } catch (const std::exception& e) {
        // errno is saved before logging, which could change it.
        const int code = errno;
        TCacheLog::Log(Format(
            "Gebruiker heeft onvoldoende toegang om bestanden aan te maken: \"%s\" in \"%s\", "
            "melding: \"%s\" (%s).",
            ExtractFileName(path), ExtractFilePath(path), std::string(e.what()),
            ExceptionClassName(e)));
        ReportOSError("test file-create", code);
        return false;
    }
}

void TFileDownloader::DownloadInterceptReceive(size_t bytes, bool onUserInterfaceThread) {
    // Both counters grow together; TryDownloadFromHTTP rolls them back after a failed attempt.
    state_.fileBytes += static_cast<int64_t>(bytes);
    state_.totalBytes += static_cast<int64_t>(bytes);
    // A worker leaves the drawing to the user-interface thread's wait loop.
    if (onUserInterfaceThread) ShowPerFile();
}

void TFileDownloader::ShowPerFile() {
    const uint32_t now = platform::TickCount32();
    // Unsigned subtraction still gives the right interval when the 32-bit tick count wraps.
    // displayed_ forces the first draw.
    if (displayed_ && now - lastDisplay_ < kDisplayIntervalMs) return;
    state_.view.SetPerFileProgress(state_.fileBytes, perFileMax_);
    state_.loop.ProcessMessages();
    displayed_ = true;
    // The time is taken after pumping messages, so the interval counts from the end of the redraw.
    lastDisplay_ = platform::TickCount32();
}

}  // namespace tresk
