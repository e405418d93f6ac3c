// treskctl keygen: makes a publisher's Ed25519 key pair: DIR/release.key (secret, 0600)
// and DIR/release.pub (what workstations pin). With --successor-of OLD the old secret key
// signs the new public key (DIR/successor.sig), so that workstations pinning the old key
// come to trust the new one. The files are written all or none, and never into a folder
// that holds any of them.
#include <cstdio>
#include <filesystem>

#include "Command.h"
#include "core/trust/KeyRing.h"
#include "core/trust/Signature.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/FsPath.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: treskctl keygen DIR [--successor-of OLD_SECRET_KEY]\n");
    return 2;
}

struct KeyFile {
    std::string path;
    std::string text;
    unsigned mode;
};

// Written once, never over an existing key: losing a key is not to be done by accident.
// The mode counts where files have permission bits; on Windows the file takes the rights
// of its folder. A file left half written is removed, so that no truncated key is kept.
bool WriteNew(const KeyFile& file) {
    tresk::platform::FileDescriptor fd(
        tresk::platform::OpenFile(file.path,
                                  tresk::platform::kOpenWrite | tresk::platform::kOpenCreate |
                                      tresk::platform::kOpenExclusive,
                                  file.mode));
    if (!fd.valid()) {
        std::perror(("treskctl keygen: " + file.path).c_str());
        return false;
    }
    if (tresk::platform::WriteAll(fd.get(), file.text) && tresk::platform::SyncFile(fd.get()) &&
        fd.Close()) {
        return true;
    }
    std::perror(("treskctl keygen: " + file.path).c_str());
    fd.Close();
    tresk::platform::RemoveFile(file.path);
    return false;
}

// A key is never written beside another one's files. successor.sig counts even when no
// succession is asked for: publish takes it from beside the key, and one left there by an
// earlier key names another key than this one.
bool FolderIsFree(const std::string& folder) {
    for (const char* name : {"release.key", "release.pub", "successor.sig"}) {
        tresk::platform::FileInfo info;
        if (tresk::platform::StatLinkBrief(folder + name, info)) {
            std::fprintf(stderr,
                         "treskctl keygen: %s%s exists already; keygen writes no key beside "
                         "another (choose an empty folder)\n",
                         folder.c_str(), name);
            return false;
        }
    }
    return true;
}

// The files go together or not at all: a secret key without its public key (or a pair
// without the succession asked for) would be taken for a finished key, and the next run
// would refuse to write beside it.
bool WriteAllOrNone(const std::vector<KeyFile>& files) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (WriteNew(files[i])) continue;
        for (size_t written = 0; written < i; ++written)
            tresk::platform::RemoveFile(files[written].path);
        return false;
    }
    return true;
}

int RunKeygen(const std::vector<std::string>& args) {
    std::string dir, predecessor;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--successor-of" && i + 1 < args.size()) {
            predecessor = args[++i];
        } else if (args[i].rfind("--", 0) != 0 && dir.empty()) {
            dir = args[i];
        } else {
            return Usage();
        }
    }
    if (dir.empty()) return Usage();
    try {
        const std::string folder = dir.back() == '/' ? dir : dir + "/";
        const tresk::TSecretKey key = tresk::GenerateSecretKey();
        std::vector<KeyFile> files = {
            {folder + "release.key", tresk::SecretKeyText(key), 0600},
            {folder + "release.pub", tresk::PublicKeyText(key.Public()), 0644}};
        if (!predecessor.empty()) {
            std::string text;
            if (!tresk::platform::ReadWholeFile(predecessor, text)) {
                std::fprintf(stderr, "treskctl keygen: %s is missing\n", predecessor.c_str());
                return 1;
            }
            const tresk::TSecretKey old = tresk::ReadSecretKeyText(text);
            files.push_back({folder + "successor.sig",
                             tresk::SignText(tresk::SuccessorText(key.Public()), old), 0644});
        }
        std::filesystem::create_directories(tresk::platform::FsPath(dir));
        if (!FolderIsFree(folder) || !WriteAllOrNone(files)) return 1;
        std::printf(
            "key %s: secret key %srelease.key (keep it off the server), public key "
            "%srelease.pub\n",
            key.Public().Id().c_str(), folder.c_str(), folder.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl keygen: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(keygen, "keygen", "make a key pair for signing releases (DIR)", RunKeygen);
