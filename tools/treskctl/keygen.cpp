// treskctl keygen: makes a publisher's Ed25519 key pair: DIR/release.key (secret, 0600)
// and DIR/release.pub (what workstations pin). With --successor-of OLD the old secret key
// signs the new public key (DIR/successor.sig), so that workstations pinning the old key
// come to trust the new one.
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

// Written once, never over an existing key: losing a key is not to be done by accident.
// The mode counts where files have permission bits; on Windows the file takes the rights
// of its folder.
bool WriteNew(const std::string& path, const std::string& text, unsigned mode) {
    tresk::platform::FileDescriptor fd(
        tresk::platform::OpenFile(path,
                                  tresk::platform::kOpenWrite | tresk::platform::kOpenCreate |
                                      tresk::platform::kOpenExclusive,
                                  mode));
    if (!fd.valid()) {
        std::perror(("treskctl keygen: " + path).c_str());
        return false;
    }
    return tresk::platform::WriteAll(fd.get(), text) && tresk::platform::SyncFile(fd.get()) &&
           fd.Close();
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
        std::filesystem::create_directories(tresk::platform::FsPath(dir));
        const tresk::TSecretKey key = tresk::GenerateSecretKey();
        const std::string folder = dir.back() == '/' ? dir : dir + "/";
        if (!WriteNew(folder + "release.key", tresk::SecretKeyText(key), 0600) ||
            !WriteNew(folder + "release.pub", tresk::PublicKeyText(key.Public()), 0644)) {
            return 1;
        }
        if (!predecessor.empty()) {
            std::string text;
            if (!tresk::platform::ReadWholeFile(predecessor, text)) {
                std::fprintf(stderr, "treskctl keygen: %s is missing\n", predecessor.c_str());
                return 1;
            }
            const tresk::TSecretKey old = tresk::ReadSecretKeyText(text);
            if (!WriteNew(folder + "successor.sig",
                          tresk::SignText(tresk::SuccessorText(key.Public()), old), 0644)) {
                return 1;
            }
        }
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
