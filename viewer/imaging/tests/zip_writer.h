// ZIP files for the archive tests, written with minizip.
#pragma once

#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumo::test {

// `entries` (member name, bytes) in that order, deflated; a name ending in "/" with no bytes is a
// folder entry. False when any step fails.
inline bool WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK) {
            ok = false;
            break;
        }
        if (!data.empty() && zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK)
            ok = false;
        if (zipCloseFileInZip(zip) != ZIP_OK)
            ok = false;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace lumo::test
