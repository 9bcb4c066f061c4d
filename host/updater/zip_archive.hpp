// Installers may arrive packed in a ZIP archive that holds the setup program.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace velmo::updater {

bool is_zip_archive(const std::filesystem::path& file);

// Writes the archive's one file (folders aside) to `destination`; an archive with
// no file or several is refused, as are encrypted and ZIP64 archives. Entry names
// are never used as paths.
host::Status extract_setup_program(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                   std::uint64_t max_bytes);

}  // namespace velmo::updater
