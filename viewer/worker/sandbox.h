// What a decode worker does to itself before it reads a byte of any file: no new privileges, a
// seccomp filter, Landlock folders, resource limits, a clean environment, no stray descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/worker/inheritance.h"

// AddressSanitizer reserves terabytes of address space and stops threads with ptrace for its leak
// check: a worker built with it goes without an address-space limit and without that check.
#if defined(__SANITIZE_ADDRESS__)
#define LUMO_WORKER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_WORKER_ASAN 1
#endif
#endif

namespace lumo::worker {

// Standard input and output from /dev/null, standard error and the channel kept, everything else
// closed.
void CloseInheritedDescriptors();

struct SandboxPlan {
    // Folders (or single files) the worker may read, besides the system's libraries and fonts.
    std::vector<std::string> readFolders;
    // Folders it may create, write and remove files in.
    std::vector<std::string> writeFolders;
};

struct SandboxResult {
    uint32_t missing = 0;     // worker::Protection bits
    uint32_t landlockAbi = 0; // what the kernel offered (0: none)
};

// Applies everything it can and says what it could not. Irreversible for the process.
SandboxResult ApplySandbox(const SandboxPlan& plan);

// The one line a worker writes on standard error when protections are missing; empty when none is.
std::string MissingProtectionsLine(uint32_t missing);

// The folders every worker reads: the libraries, the system's fonts and fontconfig's files.
std::vector<std::string> SystemReadFolders();

} // namespace lumo::worker
