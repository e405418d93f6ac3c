/*
 * Extracts a downloaded zip entry into its destination folder, reports progress to the activity
 * list and the cache log, and sets the entry's status to ok or error. After a successful
 * extraction the archive goes to keepArchive when one is given and is deleted otherwise. An
 * extraction failure is caught and recorded, and no exception leaves DoUnzip.
 */
#include "core/update/u_Unzip.h"

#include "core/common/u_CacheLog.h"
#include "core/common/u_Utility.h"
#include "core/update/u_FilePaths.h"
#include "platform/Text.h"

namespace tresk {

namespace {

using enum TFileStatus;

// Only zsInvalid and zsIdle have their own lines; zsBusy and every non-zip exception share the
// last line.
const char* StatusLine(TZipStatus status) {
    switch (status) {
        case TZipStatus::zsInvalid:
            return "Zip Engine: Ongeldig zip-formaat";
        case TZipStatus::zsIdle:
            return "Zip Engine: wachten";
        case TZipStatus::zsBusy:
            break;
    }
    return "Zip Engine: bezig";
}

}  // namespace

void DoUnzip(TActivityList& activity, TFileItem& entry, const TZipLimits& limits,
             const std::function<void(const std::string&)>& keepArchive) {
    const std::string archive = DestinationPath(entry);
    // A missing archive is only logged; the run goes on to the extension check and the extraction
    // attempt.
    if (!FileExists(archive)) {
        TCacheLog::LogFmt("Kan bestand \"%s\" niet vinden om uit te pakken", "DoUnzip", archive);
    }
    const size_t zipAt = platform::UpperCase(archive).find(".ZIP");
    // ".ZIP" must appear in any case somewhere after the first character: "data.zip" passes, while
    // ".zip" alone or "data.tar" is rejected without changing the entry's status.
    if (zipAt == std::string::npos || zipAt == 0) {
        TCacheLog::LogFmt("\"%s\" is geen geldig zip bestand!", "DoUnzip", archive);
        activity.AddActivityFmt("Geen geldig bestand! (%s)", entry.Filename());
        return;
    }

    int64_t count = 0;
    bool extracted = false;
    try {
        TZipExtractor zip(archive);
        TCacheLog::LogFmt("Uitpakken van zip \"%s\" naar \"%s\"", "DoUnzip", entry.Filename(),
                          entry.DestinationDir());
        count = zip.MemberCount();
        activity.AddActivityFmt("Uitpakken van %d bestand(en) uit %s", count, entry.Filename());
        zip.ExtractAll(ExcludeTrailingPathDelimiter(ToNativePath(entry.DestinationDir())), limits);
        // Set only after ExtractAll returns, so any throw above leaves the entry on the error
        // path.
        extracted = true;
    } catch (const std::exception& e) {
        activity.AddActivityFmt("!Error: [%s] %s", ExceptionClassName(e), e.what());
        TCacheLog::LogFmt("Error extracting \"%s\": [%s] %s", "DoUnzip", entry.Filename(),
                          ExceptionClassName(e), e.what());
        entry.SetFileStatus(fsError);
        const auto* zipError = dynamic_cast<const EZipError*>(&e);
        // Non-zip exceptions report the busy status line.
        activity.AddActivity(StatusLine(zipError ? zipError->Status() : TZipStatus::zsBusy));
    }

    if (extracted) {
        // The count comes from the member count read before extraction.
        if (count == 1) {
            activity.AddActivityFmt("  Uitpakken van \"%s\" voltooid!", entry.Filename());
        } else {
            activity.AddActivityFmt("  Uitpakken van %d bestanden uit \"%s\" voltooid!", count,
                                    entry.Filename());
        }
        entry.SetFileStatus(fsOk);
        // The archive is deleted only when no keeper is given; a failed delete is logged, and the
        // entry stays ok.
        if (keepArchive) {
            keepArchive(archive);
        } else if (!TUtility::DeleteFileIfExists(archive)) {
            TCacheLog::Log("Zip bestand is uitgepakt maar kan niet verwijderd worden");
        }
    } else {
        TCacheLog::LogFmt("Uitpakken van %s is mislukt!", "DoUnzip", archive);
        entry.SetFileStatus(fsError);
    }
    // A blank line closes this entry's activity block on both the success and the failure path.
    activity.AddActivity("");
}

}  // namespace tresk
