// Release description parsing. Absent and null optional fields mean the same.
#include "updater/release_description.hpp"

#include <nlohmann/json.hpp>

#include "updater/rfc3339.hpp"

namespace velmo::updater {
namespace {

using host::fail;
using nlohmann::json;

// Turns the release JSON into a checked ReleaseDescription and picks the installer from it.
// Parsing stops at the first failed check and returns its message, so a caller never sees a
// half-filled description. The result holds either a platform map or a top-level asset, and
// has_platforms tells the choice of installer which one to read.
constexpr const char* kPlatformNames[] = {"windows-x86_64-nsis", "windows-x86_64"};

// The pointer leads into the given object and is valid only as long as that object is.
const json* field(const json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A missing field is a success holding an empty optional; only a value of another type fails.
host::Result<std::optional<std::string>> optional_string(const json& object, const char* name) {
  const json* value = field(object, name);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return fail(std::string("the release description's \"") + name + "\" is not text");
  return std::optional<std::string>(value->get<std::string>());
}

// Both texts are required, though an empty one passes. The suffix in `where` tells the reader of
// the error which kind of entry was at fault.
host::Result<InstallerAsset> read_asset(const json& object, const std::string& where) {
  InstallerAsset asset;
  for (auto [name, out] : {std::pair{"url", &asset.url}, std::pair{"signature", &asset.signature}}) {
    const json* value = field(object, name);
    if (!value || !value->is_string()) {
      return fail("the release description has no \"" + std::string(name) + "\" text" + where);
    }
    *out = value->get<std::string>();
  }
  return asset;
}

host::Result<SemVer> read_version(const json& object) {
  const json* value = field(object, "version");
  // A null version with the name "v1.2.3" gives 1.2.3. A version of the wrong type does not fall
  // back to the name.
  if (!value) value = field(object, "name");
  if (!value) return fail("the release description has no version");
  if (!value->is_string()) return fail("the release description's version is not text");
  return parse_release_version(value->get_ref<const std::string&>());
}

}  // namespace

host::Result<ReleaseDescription> parse_release_description(std::string_view json_text) {
  if (json_text.size() > kMaxReleaseDescriptionBytes) return fail("the release description is too large");
  // The JSON reader stops at a raw NUL as if the text ended there; valid JSON never has one.
  json document = json::parse(json_text, nullptr, false);
  if (document.is_discarded() || json_text.find('\0') != std::string_view::npos)
    return fail("the release description is not valid JSON");
  if (!document.is_object()) return fail("the release description is not a JSON object");

  ReleaseDescription release;
  auto version = read_version(document);
  if (!version) return fail(version.error());
  release.version = std::move(version).value();

  auto notes = optional_string(document, "notes");
  if (!notes) return fail(notes.error());
  release.notes = std::move(notes).value();

  auto pub_date = optional_string(document, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (pub_date.value() && !is_rfc3339_date_time(*pub_date.value())) {
    return fail("the release description's \"pub_date\" is not an RFC 3339 time");
  }
  release.pub_date = std::move(pub_date).value();

  // A null platforms field leads to the top-level asset, but an empty object counts as having
  // platforms and later matches no installer.
  if (const json* platforms = field(document, "platforms")) {
    if (!platforms->is_object()) return fail("the release description's \"platforms\" is not an object");
    release.has_platforms = true;
    // Entries for other platforms are checked as well, so one malformed entry refuses the whole
    // description.
    for (const auto& [name, entry] : platforms->items()) {
      if (!entry.is_object()) return fail("the release description's platform entries must be objects");
      auto asset = read_asset(entry, " for a platform");
      if (!asset) return fail(asset.error());
      release.platforms.emplace(name, std::move(asset).value());
    }
  } else {
    auto asset = read_asset(document, "");
    if (!asset) return fail(asset.error());
    release.top_level = std::move(asset).value();
  }
  return release;
}

host::Result<InstallerAsset> installer_for_this_build(const ReleaseDescription& release) {
  // Parsing fills top_level whenever has_platforms is false; a description built by hand must do
  // the same.
  if (!release.has_platforms) return *release.top_level;
  // Tried in array order, so the nsis entry wins when both exist.
  for (const char* name : kPlatformNames) {
    if (auto it = release.platforms.find(name); it != release.platforms.end()) return it->second;
  }
  return fail("the release has no installer for the platform windows-x86_64-nsis or windows-x86_64");
}

}  // namespace velmo::updater
