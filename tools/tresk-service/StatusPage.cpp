/*
 * Renders a TFleetStatus as one self-contained HTML page. The page has a header line with the
 * newest active release and the time given, then three tables (workstations, licences, releases),
 * each built by appending one string row per record. Every text taken from the status goes through
 * Html before it reaches a cell or link. Column headers and CSS class names are literals inserted
 * as they are. Cell colours come from the classes ok, bad and wait defined in the inline style.
 */
#include "StatusPage.h"

#include <cstdio>

namespace tresk::service {

namespace {

// Escapes the five characters that are special in HTML text and attribute values. Other control
// bytes (below 0x20, and 0x7F) are written as visible text instead of being passed through: a tab
// byte 0x09 becomes the four characters \x09. Bytes 0x80 and above are copied unchanged, so UTF-8
// sequences survive intact.
std::string Html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Iterating as unsigned char keeps bytes above 0x7F from comparing as negative, so the c <
    // 0x20 test below catches only real control bytes.
    for (unsigned char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    // A backslash, x, two hex digits and the terminator take 5 bytes, well within
                    // 8.
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// css is inserted without escaping, so only literal class names belong here; nullptr gives a cell
// with no class attribute.
std::string Cell(const std::string& text, const char* css = nullptr) {
    return css ? "<td class=\"" + std::string(css) + "\">" + Html(text) + "</td>"
               : "<td>" + Html(text) + "</td>";
}

// Header names are inserted without escaping, so only literal texts may be passed.
std::string Heads(std::initializer_list<const char*> names) {
    std::string row = "<tr>";
    for (const char* name : names) row += "<th>" + std::string(name) + "</th>";
    return row + "</tr>\n";
}

// The report links of a licence: the newest first, each named by its time.
std::string ReportLinks(const TFleetStatus::TLicence& licence) {
    // The cell opens with the count from licence.reports, which is kept apart from the links that
    // follow; walking reportLinks backwards lists the last stored link first.
    std::string cell = "<td>" + std::to_string(licence.reports);
    for (auto link = licence.reportLinks.rbegin(); link != licence.reportLinks.rend(); ++link)
        cell += " <a href=\"" + Html(link->path) + "\">" + Html(link->label) + "</a>";
    return cell + "</td>";
}

}  // namespace

std::string StatusPageHtml(const TFleetStatus& status, const std::string& now) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"nl\"><head><meta charset=\"utf-8\">"
        "<title>Tresk - stand van de werkplekken</title><style>"
        "body{font-family:sans-serif;margin:1.5em;color:#222}"
        "table{border-collapse:collapse;margin-bottom:2em}"
        "th,td{border:1px solid #bbb;padding:.25em .6em;text-align:left}"
        "th{background:#eee}.bad{background:#fdd}.ok{background:#dfd}.wait{background:#ffd}"
        "</style></head><body>\n<h1>Tresk - stand van de werkplekken</h1>\n<p>Nieuwste "
        "actieve release: " +
        (status.newest ? std::to_string(*status.newest) : std::string("geen")) +
        " &middot; opgesteld " + Html(now) + " (UTC)</p>\n";

    page += "<h2>Werkplekken</h2>\n<table id=\"workstations\">\n" +
            Heads({"Licentie", "Werkplek", "Laatste sessie", "Afloop", "Exit", "Code", "Index",
                   "Bij", "Mislukt/bestanden", "Slechte sessies (7 dagen)"});
    for (const store::TWorkstation& w : status.workstations) {
        // With no active release, every workstation counts as current. Otherwise it must be at or
        // above the newest: with newest 12, index 12 shows ja and index 11 shows nee.
        const bool current = !status.newest || w.last.index >= *status.newest;
        char code[8] = "-";
        // Without a code the cell shows "-"; a code of 0x1A shows as 001A.
        if (w.last.code) std::snprintf(code, sizeof code, "%04X", *w.last.code);
        // A non-zero exit status or any failed file colours the Afloop cell red, otherwise green.
        const bool bad = w.last.exitStatus != 0 || w.last.failures > 0;
        page += "<tr>" + Cell(w.licence) + Cell(w.workstation) + Cell(w.time) +
                Cell(w.last.end, bad ? "bad" : "ok") + Cell(std::to_string(w.last.exitStatus)) +
                Cell(code) + Cell(std::to_string(w.last.index)) +
                Cell(current ? "ja" : "nee", current ? "ok" : "bad") +
                Cell(std::to_string(w.last.failures) + "/" + std::to_string(w.last.files)) +
                Cell(std::to_string(w.troubledLastWeek), w.troubledLastWeek ? "bad" : nullptr) +
                "</tr>\n";
    }
    page += "</table>\n<h2>Licenties</h2>\n<table id=\"licences\">\n" +
            Heads({"Licentie", "Laatste contact", "Index", "Bij", "Meldingen"});
    for (const TFleetStatus::TLicence& l : status.licences) {
        // Maps the upToDate strings of FleetLine to colours: "yes" is green, "offered" is yellow,
        // and anything else, including "no", is red.
        const char* css = l.line.upToDate == "yes"       ? "ok"
                          : l.line.upToDate == "offered" ? "wait"
                                                         : "bad";
        // A licence whose lastContact is empty is shown as nooit.
        page += "<tr>" + Cell(l.licence) + Cell(l.lastContact.empty() ? "nooit" : l.lastContact) +
                Cell(l.line.index) + Cell(l.line.upToDate, css) + ReportLinks(l) + "</tr>\n";
    }
    page += "</table>\n<h2>Releases</h2>\n<table id=\"releases\">\n" +
            Heads({"Release", "Actief vanaf", "Stand", "Omschrijving", "Werkplekken op of boven"});
    for (const TFleetStatus::TRelease& r : status.releases) {
        page += "<tr>" + Cell(std::to_string(r.index)) + Cell(r.activate) +
                Cell(r.active ? "actief" : "wacht", r.active ? "ok" : "wait") +
                Cell(r.description) + Cell(std::to_string(r.workstationsAtOrAbove)) + "</tr>\n";
    }
    // Closes the releases table, the last one opened, together with the document.
    return page + "</table>\n</body></html>\n";
}

}  // namespace tresk::service
