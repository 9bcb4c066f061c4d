// Which addresses the updater accepts as HTTPS before any transfer starts.
#include <gtest/gtest.h>

#include <string>

#include "updater/https_client.hpp"

namespace velmo::updater {
namespace {

using namespace std::string_literals;

TEST(HttpsUrl, AcceptsHttpsAddressesWithAHost) {
  const std::string accepted[] = {"https://example.com", "https://example.com/v1/desktop/update?x=1",
                                  "HTTPS://Example.com/", "https://user:secret@host:8443/p", "https://[::1]:8443/",
                                  "https://127.0.0.1:8443/v1/desktop/update", "https://host#part"};
  for (const std::string& url : accepted) EXPECT_TRUE(is_https_url(url)) << url;
}

TEST(HttpsUrl, RefusesOtherSchemesMissingHostsAndMalformedText) {
  const std::string refused[] = {"", "http://example.com", "ftp://example.com", "httpsx://example.com", "https:/x",
                                 "https://", "https:///path", "https://:8443/", "https://user@/p", "https://[]/",
                                 "https://[::1", "https://exa mple.com", "https://example.com/\n", "not a url",
                                 "https://example.com/\0x"s};
  for (const std::string& url : refused) EXPECT_FALSE(is_https_url(url)) << url;
}

}  // namespace
}  // namespace velmo::updater
