// velmo_session_save / _get / _clear. The token never appears in a log or an error.
#include "session/session_commands.hpp"

#include "session/secret_text.hpp"

namespace velmo::host {
namespace {

constexpr std::string_view save_command = "velmo_session_save";
constexpr std::string_view get_command = "velmo_session_get";
constexpr std::string_view clear_command = "velmo_session_clear";

constexpr std::string_view unavailable_text = "Windows Credential Manager is unavailable";
constexpr std::string_view invalid_token_text = "Invalid Velmo session token";
constexpr std::string_view save_failed_text = "Windows could not save the Velmo sign-in";
constexpr std::string_view read_failed_text = "Unable to read the saved Velmo sign-in";
constexpr std::string_view clear_failed_text = "Unable to clear the saved Velmo sign-in";

// Both limits are inclusive, and saving and reading share them. If only one side changed, a token
// could be saved and then read back as none.
constexpr std::size_t shortest_token = 40;
constexpr std::size_t longest_token = 256;

// Plain ASCII ranges, so the answer does not depend on the locale as std::isalnum would.
bool is_token_byte(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The token is checked before the store is opened, so a missing or refused token never touches
// what is saved. Each path answers the responder once.
void save(PageCall& call, CredentialStore& store) {
  auto token = string_argument(call, "token");
  if (!token) return call.responder.reject(token.error());
  if (!is_acceptable_session_token(token.value())) return call.responder.reject(std::string(invalid_token_text));
  auto entry = open_session_entry(store);
  if (!entry) return call.responder.reject(entry.error());
  // An accepted token is ASCII, so the encoding cannot fail.
  const auto secret = utf8_to_utf16le(token.value());
  // The order matters: the write runs only when there is an encoded secret to dereference.
  if (!secret || entry.value()->write(*secret) != StoreStatus::ok) {
    return call.responder.reject(std::string(save_failed_text));
  }
  call.responder.resolve(nullptr);
}

// The page sees three outcomes: the token, null when there is no entry or its length is out of
// range, and an error when the store fails or the bytes are not valid UTF-16.
void get(PageCall& call, CredentialStore& store) {
  auto entry = open_session_entry(store);
  if (!entry) return call.responder.reject(entry.error());
  const StoreRead read = entry.value()->read();
  if (read.status == StoreStatus::no_entry) return call.responder.resolve(nullptr);
  // The bytes mean something only with ok. A failed read and undecodable bytes both end as nothing
  // here, so they share one error text that tells no detail of the secret.
  const auto text = read.status == StoreStatus::ok ? utf16le_to_utf8(read.bytes) : std::nullopt;
  if (!text) return call.responder.reject(std::string(read_failed_text));
  // A secret of the wrong size is left in place: another program may own it.
  if (text->size() < shortest_token || text->size() > longest_token) return call.responder.resolve(nullptr);
  call.responder.resolve(*text);
}

void clear(PageCall& call, CredentialStore& store) {
  auto entry = open_session_entry(store);
  if (!entry) return call.responder.reject(entry.error());
  // Having nothing to remove counts as success, so clearing twice in a row resolves both times.
  if (entry.value()->remove() == StoreStatus::failed) return call.responder.reject(std::string(clear_failed_text));
  call.responder.resolve(nullptr);
}

}  // namespace

// Length is counted in bytes, which equals characters because only ASCII passes. This is what lets
// save rely on the encoding.
bool is_acceptable_session_token(std::string_view token) noexcept {
  if (token.size() < shortest_token || token.size() > longest_token) return false;
  for (const char c : token) {
    if (!is_token_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Turns the store's null into an error, so a successful result holds an entry that the commands
// can use without testing it for null.
Result<std::unique_ptr<CredentialEntry>> open_session_entry(CredentialStore& store) {
  auto entry = store.open_entry(session_service, session_account);
  if (!entry) return fail(std::string(unavailable_text));
  return entry;
}

// True means the name was one of the three and the call has been answered, even if with a
// rejection. On false the responder is untouched and the call still needs an answer from
// elsewhere.
bool answer_session_command(PageCall& call, CredentialStore& store) {
  // Exact byte comparison: names differing in case or by a trailing space are not ours.
  if (call.name == save_command) {
    save(call, store);
  } else if (call.name == get_command) {
    get(call, store);
  } else if (call.name == clear_command) {
    clear(call, store);
  } else {
    return false;
  }
  return true;
}

}  // namespace velmo::host
