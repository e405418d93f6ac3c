// treskctl expand: what a definitions document means for this installation, computed by the
// updater's own steps (built-in variables, expanded values, each entry prepared for both
// phases), without fetching or changing anything.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"
#include "Document.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/update/u_FilePaths.h"
#include "core/update/u_UpdateRun.h"
#include "core/update/u_Variables.h"
#include "platform/FsPath.h"
#include "platform/Program.h"

namespace treskctl {
namespace {

constexpr const char* kUsage = "usage: treskctl expand [--program FOLDER] FILE|-\n";

// Maps the two folder flags to a word: program only gives "program", both give "program data", and
// neither gives "none".
std::string Folders(bool exe, bool data) {
    if (exe && data) return "program data";
    if (exe) return "program";
    return data ? "data" : "none";
}

void PrintEntry(const tresk::TPackageItem& package, const tresk::TFileItem& entry,
                const std::string& downloadFolders) {
    // These are the flags after the second PrepareFileItem; downloadFolders holds those after the
    // first.
    std::string folders = Folders(entry.InExeDir(), entry.InDataDir());
    // The download phase decides on the folder as delivered; an entry it did not count as
    // concerning a folder is not fetched for it.
    if (folders != downloadFolders) folders += " (download phase: " + downloadFolders + ")";
    // Prints four lines per entry: description and file name, then destination, URL and folders,
    // with the values aligned.
    std::printf("%s: %s\n  destination %s\n  url         %s\n  folders     %s\n",
                package.Omschrijving().c_str(), entry.Filename().c_str(),
                tresk::DestinationPath(entry).c_str(), tresk::FileURL(entry).c_str(),
                folders.c_str());
}

int Run(const std::vector<std::string>& args) {
    std::string program;
    std::vector<std::string> files;
    // --program takes the next word only if one follows and it is not empty. A --program at the
    // end, or followed by an empty word, clears files so that the count check below prints the
    // usage.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--program" && i + 1 < args.size() && !args[i + 1].empty()) {
            program = args[++i];
        } else if (args[i] == "--program") {
            files.clear();
            break;
        } else {
            files.push_back(args[i]);
        }
    }
    // Exactly one document is allowed: "expand a b" also ends in the usage and exit status 2.
    if (files.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!program.empty()) {
        // The updater takes its folder from its own file: the folder stands in for it.
        const std::string folder = tresk::platform::Utf8Path(
            std::filesystem::absolute(tresk::platform::FsPath(program)).lexically_normal());
        tresk::platform::SetProgramPathOverride(tresk::IncludeTrailingPathDelimiter(folder) +
                                                "tresk");
    }
    try {
        tresk::TUpdateDefinities set;
        LoadDocument(files[0], set);
        // Excluded files are removed first, and system variables are added before expansion so
        // that values referring to them can expand; variables are then printed as NAME=value in
        // collection order.
        set.RemoveExcludedFiles();
        tresk::AddSystemVariables(set.Variables());
        tresk::ExpandVariableValues(set.Variables());
        for (int i = 0; i < set.Variables().Count(); ++i) {
            const tresk::TVariableItem& item = set.Variables().Items(i);
            std::printf("%s=%s\n", item.VarName().c_str(), item.VarValue().c_str());
        }
        // Only the first application's packages are shown; a document with no application prints
        // only the variables.
        if (set.Applicaties().Count() > 0) {
            const tresk::TFolderRoots roots = tresk::FolderRoots(set);
            tresk::TPackageCollection& packages = set.Applicaties().Items(0).Packages();
            for (int p = 0; p < packages.Count(); ++p) {
                tresk::TFileCollection& entries = packages.Items(p).Bestanden();
                for (int f = 0; f < entries.Count(); ++f) {
                    tresk::TFileItem& entry = entries.Items(f);
                    // Prepared twice on the same entry: the flags after the first call stand for
                    // the download phase and those after the second for the final folders;
                    // PrintEntry notes where they differ.
                    tresk::PrepareFileItem(set, roots, entry);
                    const std::string downloadFolders =
                        Folders(entry.InExeDir(), entry.InDataDir());
                    tresk::PrepareFileItem(set, roots, entry);
                    // A blank line sets each entry apart from the variables and from the previous
                    // entry.
                    std::printf("\n");
                    PrintEntry(packages.Items(p), entry, downloadFolders);
                }
            }
        }
        // A failed flush of stdout gives exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        // Output already printed is flushed before the error, so the error follows it.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace
}  // namespace treskctl

// Registers the command as "expand".
TRESKCTL_COMMAND(expand, "expand",
                 "print the variables, destinations and URLs of a definitions document "
                 "(FILE or -) for this installation",
                 treskctl::Run);
